// SPDX-License-Identifier: GPL-2.0-or-later
// The zoomed device view: whole squares of exact colours, the grid only on the squares' first row and column, and
// the fit factor.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "converter/DevicePreview.h"
#include "tests/converter/ConverterFixture.h"

namespace {

using convertertest::Grey;
using convertertest::Picture;

TEST(DevicePreviewTest, EveryPixelBecomesASquareOfItsColour) {
  // Four greys in a 5 x 3 pattern, and an 8-bit copy of it: the palette's colours come out the same.
  const TBitmap wall = Picture(5, 3, [](int x, int y) {
    return Grey(x == y ? 0 : x > y ? 128 : (x + y) % 2 ? 192 : 255);
  });
  TBitmap eight;
  eight.Assign(wall);
  eight.SetPixelFormat(pf8bit);
  struct Case {
    const TBitmap* wall;
    int zoom;
    bool grid;
  };
  const Case cases[] = {{&wall, 1, false}, {&wall, 2, true}, {&wall, 3, false}, {&wall, 4, true}, {&eight, 3, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "zoom " << c.zoom << (c.grid ? " grid" : ""));
    const TBitmap out = DevicePreview(*c.wall, c.zoom, c.grid);
    ASSERT_EQ(out.Width(), 5 * c.zoom);
    ASSERT_EQ(out.Height(), 3 * c.zoom);
    // The grid shows from 3x on; below that it would leave no square its colour.
    const bool grid = c.grid && c.zoom >= 3;
    for (int y = 0; y < out.Height(); ++y)
      for (int x = 0; x < out.Width(); ++x) {
        const bool line = grid && (x % c.zoom == 0 || y % c.zoom == 0);
        const TColor square = wall.GetPixelColor(x / c.zoom, y / c.zoom);
        ASSERT_EQ(out.GetPixelColor(x, y), line ? PreviewGridLine(square) : square) << x << "," << y;
      }
  }
  EXPECT_TRUE(DevicePreview(TBitmap(), 3, true).Empty());
  EXPECT_TRUE(DevicePreview(wall, 0, false).Empty());
}

// The grid is a thin translucent line: each grey moved a quarter of the way to the far end, so it shows on every
// grey, no line is saturated, and at 3x the squares keep their grey. Covered area: the share of the picture the
// lines replace, weighted by how far they move the grey (an opaque line counts whole).
TEST(DevicePreviewTest, GridLinesAreNeutralAndLeaveTheGreysReadable) {
  struct Case {
    int grey, line;
  };
  const Case cases[] = {{0, 63}, {64, 111}, {127, 159}, {128, 96}, {192, 144}, {255, 192}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.grey);
    EXPECT_EQ(PreviewGridLine(Grey(c.grey)), Grey(c.line));
  }
  // A colour is moved as a whole, by its lightness: this orange is dark, every channel goes toward white.
  EXPECT_EQ(PreviewGridLine(RGB(200, 100, 40)), RGB(213, 138, 93));

  const TBitmap wall = Picture(8, 8, [](int x, int y) {
    return Grey((x + y) % 4 == 0 ? 0 : (x + y) % 4 == 1 ? 128 : (x + y) % 4 == 2 ? 192 : 255);
  });
  const TBitmap out = DevicePreview(wall, 3, true);
  double covered = 0;
  for (int y = 0; y < out.Height(); ++y)
    for (int x = 0; x < out.Width(); ++x) {
      const int square = GetRValue(wall.GetPixelColor(x / 3, y / 3));
      const int shown = GetRValue(out.GetPixelColor(x, y));
      // How much of the way to the far end (black or white) the pixel was moved.
      covered += std::abs(shown - square) / static_cast<double>(std::max(square, 255 - square));
    }
  covered /= out.Width() * out.Height();
  // 5 of 9 pixels are lines; at a quarter each that is about 14 % of the area (an opaque line: 56 %).
  EXPECT_LT(covered, 0.15);
  EXPECT_GT(covered, 0.10);
}

TEST(DevicePreviewTest, FitTakesTheLargestWholeZoom) {
  struct Case {
    int width, height, spaceWidth, spaceHeight, zoom;
  };
  const Case cases[] = {
      {96, 92, 288, 276, 3},  {96, 92, 287, 400, 2}, {96, 92, 400, 275, 2},
      {10, 10, 288, 276, 27}, {96, 92, 50, 50, 1},   {0, 0, 288, 276, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " in " << c.spaceWidth << "x" << c.spaceHeight);
    EXPECT_EQ(FitPreviewZoom(c.width, c.height, c.spaceWidth, c.spaceHeight), c.zoom);
  }
}

}  // namespace
