// SPDX-License-Identifier: GPL-2.0-or-later
// giflib as the peer of bench_gif: a GIF file decoded from memory (DGifOpen + DGifSlurp + DGifCloseFile) and
// the decoded document encoded to memory (EGifOpen + EGifSpew), each timed in-process, single-threaded.
//
//   giflib_harness FILE [ROUNDS]      prints "decode_ms encode_ms encoded_bytes", the best of ROUNDS (default 5)
//
// The encoding is timed from EGifOpen to the end of EGifSpew; EGifSpew also closes the handle and frees the
// images it was handed, which the timing includes (as ours includes freeing its stream). giflib 5 sets a clear
// code when its 4096-code table fills, like our LZW encoder; its output is checked by decoding it once.

#include <gif_lib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace {

struct Input {
  const unsigned char* Data;
  std::size_t Size, Position;
};

int ReadInput(GifFileType* gif, GifByteType* buffer, int count) {
  auto* in = static_cast<Input*>(gif->UserData);
  const std::size_t n = std::min(static_cast<std::size_t>(count), in->Size - in->Position);
  std::memcpy(buffer, in->Data + in->Position, n);
  in->Position += n;
  return static_cast<int>(n);
}

int WriteOutput(GifFileType* gif, const GifByteType* buffer, int count) {
  auto* out = static_cast<std::vector<unsigned char>*>(gif->UserData);
  out->insert(out->end(), buffer, buffer + count);
  return count;
}

GifFileType* Slurp(const std::vector<unsigned char>& bytes) {
  Input in{bytes.data(), bytes.size(), 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&in, ReadInput, &error);
  if (!gif) {
    std::fprintf(stderr, "giflib_harness: DGifOpen: %s\n", GifErrorString(error));
    std::exit(1);
  }
  if (DGifSlurp(gif) != GIF_OK) {
    std::fprintf(stderr, "giflib_harness: DGifSlurp: %s\n", GifErrorString(gif->Error));
    std::exit(1);
  }
  gif->UserData = nullptr;  // `in` ends here
  return gif;
}

// Hands the decoded screen, colour table and images over to a new encoder, which writes and frees them.
std::vector<unsigned char> Spew(GifFileType* decoded) {
  std::vector<unsigned char> out;
  out.reserve(1 << 20);
  int error = 0;
  GifFileType* gif = EGifOpen(&out, WriteOutput, &error);
  if (!gif) {
    std::fprintf(stderr, "giflib_harness: EGifOpen: %s\n", GifErrorString(error));
    std::exit(1);
  }
  gif->SWidth = decoded->SWidth;
  gif->SHeight = decoded->SHeight;
  gif->SColorResolution = decoded->SColorResolution;
  gif->SBackGroundColor = decoded->SBackGroundColor;
  gif->AspectByte = decoded->AspectByte;
  gif->SColorMap = std::exchange(decoded->SColorMap, nullptr);
  gif->ImageCount = std::exchange(decoded->ImageCount, 0);
  gif->SavedImages = std::exchange(decoded->SavedImages, nullptr);
  if (EGifSpew(gif) != GIF_OK) {
    std::fprintf(stderr, "giflib_harness: EGifSpew failed\n");
    std::exit(1);
  }
  return out;
}

double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: giflib_harness FILE [ROUNDS]\n");
    return 2;
  }
  const int rounds = argc == 3 ? std::max(1, std::atoi(argv[2])) : 5;
  std::FILE* f = std::fopen(argv[1], "rb");
  if (!f) {
    std::perror(argv[1]);
    return 1;
  }
  std::vector<unsigned char> bytes;
  unsigned char chunk[65536];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
  std::fclose(f);

  double decode = std::numeric_limits<double>::infinity(), encode = decode;
  std::size_t encodedBytes = 0;
  for (int r = 0; r < rounds; ++r) {
    auto start = std::chrono::steady_clock::now();
    GifFileType* gif = Slurp(bytes);
    int error = 0;
    DGifCloseFile(gif, &error);
    decode = std::min(decode, Since(start));

    gif = Slurp(bytes);
    start = std::chrono::steady_clock::now();
    const std::vector<unsigned char> out = Spew(gif);
    encode = std::min(encode, Since(start));
    DGifCloseFile(gif, &error);
    encodedBytes = out.size();
    if (r == 0) {
      GifFileType* check = Slurp(out);
      DGifCloseFile(check, &error);
    }
  }
  std::printf("%.3f %.3f %zu\n", decode, encode, encodedBytes);
  return 0;
}
