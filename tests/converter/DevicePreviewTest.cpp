// SPDX-License-Identifier: GPL-2.0-or-later
// The zoomed device view: whole squares of exact colours, the grid only on the squares' first row and column, and
// the fit factor.

#include <gtest/gtest.h>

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
        ASSERT_EQ(out.GetPixelColor(x, y), line ? PreviewGridColour : wall.GetPixelColor(x / c.zoom, y / c.zoom))
            << x << "," << y;
      }
  }
  EXPECT_TRUE(DevicePreview(TBitmap(), 3, true).Empty());
  EXPECT_TRUE(DevicePreview(wall, 0, false).Empty());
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
