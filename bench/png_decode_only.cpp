// SPDX-License-Identifier: GPL-2.0-or-later
// The PNG peer of compare-decode.sh: libpng's simplified reader decodes a file into one malloc'd buffer of rows of
// blue, green, red, each padded to four bytes (the layout of a 24-bit bitmap), and nothing else.
//   png_decode_only FILE      exit status 0 when the file decoded

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: png_decode_only FILE\n");
    return 2;
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, argv[1]) == 0) {
    std::fprintf(stderr, "png_decode_only: %s\n", image.message);
    return 1;
  }
  image.format = PNG_FORMAT_BGR;
  const png_int_32 stride = static_cast<png_int_32>((image.width * 3 + 3) & ~3u);
  void* pixels = std::malloc(static_cast<std::size_t>(stride) * image.height);
  if (pixels == nullptr) return 1;
  const int ok = png_image_finish_read(&image, nullptr, pixels, stride, nullptr);
  std::free(pixels);
  if (ok == 0) {
    std::fprintf(stderr, "png_decode_only: %s\n", image.message);
    return 1;
  }
  return 0;
}
