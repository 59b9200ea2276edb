// SPDX-License-Identifier: GPL-2.0-or-later
#include "bench/BenchPictures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

// Makes a repeatable test picture and writes bitmaps as PPM files for other programs to read. The
// picture is a sum of slow sine waves over coordinates scaled to 0..1, so another size shows the
// same shapes, with noise from a small generator on top. Both functions go through the bitmap row
// by row with ScanLine, in blue, green, red order.
TBitmap PhotoLike(int width, int height) {
  TBitmap bitmap(width, height, pf24bit);
  std::uint32_t state = 12345;
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = bitmap.ScanLine(y);
    const double v = double(y) / height;
    for (int x = 0; x < width; ++x) {
      const double u = double(x) / width;
      const double base[3] = {
          120 + 90 * std::sin(3.1 * u + 1.7 * v) * std::cos(2.3 * v),
          110 + 80 * std::cos(4.2 * u - 2.1 * v) + 30 * std::sin(17 * u * v),
          100 + 100 * std::sin(1.3 * u * u + 5.1 * v) * std::sin(2.9 * u),
      };
      for (int c = 0; c < 3; ++c) {
        // A linear congruential generator that relies on unsigned wraparound. Its low bits repeat
        // after a few steps, so the noise takes the top four.
        state = state * 1664525u + 1013904223u;
        const int noise = static_cast<int>(state >> 28) - 8;  // -8..7
        // The waves of the second and third channel can come down to 0, where noise of -8 would
        // wrap to a bright 248 without the clamp.
        row[3 * x + c] = static_cast<std::uint8_t>(std::clamp(static_cast<int>(base[c]) + noise, 0, 255));
      }
    }
  }
  return bitmap;
}

bool WritePpm(const TBitmap& bitmap, const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    std::perror(path.c_str());
    return false;
  }
  const int width = bitmap.Width(), height = bitmap.Height();
  std::fprintf(f, "P6\n%d %d\n255\n", width, height);
  std::vector<std::uint8_t> rgb(3 * static_cast<std::size_t>(width));
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = bitmap.ScanLine(y);
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c) rgb[3 * x + c] = row[3 * x + 2 - c];  // blue green red -> red green blue
    std::fwrite(rgb.data(), 1, rgb.size(), f);
  }
  return std::fclose(f) == 0;
}
