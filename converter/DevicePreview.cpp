// SPDX-License-Identifier: GPL-2.0-or-later
#include "converter/DevicePreview.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

int FitPreviewZoom(int width, int height, int spaceWidth, int spaceHeight) {
  if (width <= 0 || height <= 0) return 1;
  // Integer division rounds down and the smaller quotient fits both ways: 96 x 92 in 300 x 200
  // gives min(3, 2) = 2. A space smaller than the picture gives 0, which the outer max raises to
  // 1.
  return std::max(1, std::min(spaceWidth / width, spaceHeight / height));
}

TColor PreviewGridLine(TColor c) {
  const int r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
  // Rec. 601 weights in thousandths: the lightness that decides the side the line goes to.
  const bool light = 299 * r + 587 * g + 114 * b >= 128 * 1000;
  const auto mix = [light](int v) { return static_cast<std::uint8_t>(light ? v - v / 4 : v + (255 - v) / 4); };
  return RGB(mix(r), mix(g), mix(b));
}

TBitmap DevicePreview(const TBitmap& wallpaper, int zoom, bool grid) {
  const int width = wallpaper.Width(), height = wallpaper.Height();
  if (width <= 0 || height <= 0 || zoom < 1) return TBitmap();
  grid = grid && zoom >= 3;
  TBitmap out(width * zoom, height * zoom, pf24bit);
  // One wallpaper row is widened once into a row of blue, green, red (and, with the grid, a row of its lines),
  // then copied zoom times.
  const std::size_t rowBytes = static_cast<std::size_t>(width) * zoom * 3;
  std::vector<std::uint8_t> row(rowBytes), lines(grid ? rowBytes : 0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const TColor c = wallpaper.GetPixelColor(x, y);
      const std::uint8_t pixel[3] = {GetBValue(c), GetGValue(c), GetRValue(c)};
      const TColor l = PreviewGridLine(c);
      const std::uint8_t linePixel[3] = {GetBValue(l), GetGValue(l), GetRValue(l)};
      for (int i = 0; i < zoom; ++i) {
        const std::size_t at = (static_cast<std::size_t>(x) * zoom + i) * 3;
        std::memcpy(&row[at], grid && i == 0 ? linePixel : pixel, 3);
        if (grid) std::memcpy(&lines[at], linePixel, 3);
      }
    }
    for (int i = 0; i < zoom; ++i)
      std::memcpy(out.ScanLine(y * zoom + i), grid && i == 0 ? lines.data() : row.data(), rowBytes);
  }
  return out;
}
