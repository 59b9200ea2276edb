// SPDX-License-Identifier: GPL-2.0-or-later
// Writes the pictures of compare-batch.sh: COUNT JPEG files (quality 90) of 2 to 6 megapixels, 4:3, each a
// different crop of one photo-like picture, so that no two files are alike and the run takes seconds, not minutes.
// Usage: make_batch_pictures DIR COUNT

#include <turbojpeg.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/BenchPictures.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_batch_pictures DIR COUNT\n");
    return 2;
  }
  const std::string dir = argv[1];
  const int count = std::atoi(argv[2]);
  constexpr int BaseWidth = 3000, BaseHeight = 2250;  // 6.75 megapixels
  const TBitmap base = PhotoLike(BaseWidth, BaseHeight);
  tjhandle jpeg = tjInitCompress();
  std::vector<unsigned char> rows;
  for (int i = 0; i < count; ++i) {
    // Widths 1640 (2.0 megapixels) to 2830 (6.0), spread over the files.
    const int width = 1640 + (count > 1 ? (2830 - 1640) * i / (count - 1) : 0);
    const int height = width * 3 / 4;
    const int left = (i * 37) % (BaseWidth - width + 1), top = (i * 53) % (BaseHeight - height + 1);
    rows.resize(static_cast<std::size_t>(width) * 3 * height);
    for (int y = 0; y < height; ++y) {
      const unsigned char* from = base.ScanLine(top + y) + 3 * left;
      std::copy(from, from + 3 * width, rows.begin() + static_cast<std::ptrdiff_t>(3) * width * y);
    }
    unsigned char* out = nullptr;
    unsigned long size = 0;
    if (tjCompress2(jpeg, rows.data(), width, 3 * width, height, TJPF_BGR, &out, &size, TJSAMP_420, 90, 0) != 0) {
      std::fprintf(stderr, "make_batch_pictures: %s\n", tjGetErrorStr2(jpeg));
      return 1;
    }
    char name[32];
    std::snprintf(name, sizeof name, "/p%03d.jpg", i);
    std::FILE* f = std::fopen((dir + name).c_str(), "wb");
    if (f == nullptr || std::fwrite(out, 1, size, f) != size || std::fclose(f) != 0) {
      std::perror((dir + name).c_str());
      return 1;
    }
    tjFree(out);
  }
  tjDestroy(jpeg);
  return 0;
}
