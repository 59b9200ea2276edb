// SPDX-License-Identifier: GPL-2.0-or-later
#include "converter/DevicePreview.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

int FitPreviewZoom(int width, int height, int spaceWidth, int spaceHeight) {
  if (width <= 0 || height <= 0) return 1;
  return std::max(1, std::min(spaceWidth / width, spaceHeight / height));
}

TBitmap DevicePreview(const TBitmap& wallpaper, int zoom, bool grid) {
  const int width = wallpaper.Width(), height = wallpaper.Height();
  if (width <= 0 || height <= 0 || zoom < 1) return TBitmap();
  grid = grid && zoom >= 3;
  TBitmap out(width * zoom, height * zoom, pf24bit);
  // One wallpaper row is widened once into a row of blue, green, red, then copied zoom times.
  std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * zoom * 3);
  const std::uint8_t gridPixel[3] = {GetBValue(PreviewGridColour), GetGValue(PreviewGridColour),
                                     GetRValue(PreviewGridColour)};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const TColor c = wallpaper.GetPixelColor(x, y);
      const std::uint8_t pixel[3] = {GetBValue(c), GetGValue(c), GetRValue(c)};
      for (int i = 0; i < zoom; ++i)
        std::memcpy(&row[(static_cast<std::size_t>(x) * zoom + i) * 3], grid && i == 0 ? gridPixel : pixel, 3);
    }
    for (int i = 0; i < zoom; ++i) {
      std::uint8_t* line = out.ScanLine(y * zoom + i);
      if (grid && i == 0) {
        for (std::size_t p = 0; p < row.size(); p += 3) std::memcpy(line + p, gridPixel, 3);
      } else {
        std::memcpy(line, row.data(), row.size());
      }
    }
  }
  return out;
}
