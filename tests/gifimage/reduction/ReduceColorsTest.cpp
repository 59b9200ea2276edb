// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "gifimage/GIFImage.h"
#include "gifimage/common/Errors.h"
#include "gifimage/reduction/Palettes.h"
#include "gifimage/reduction/Quantizer.h"
#include "gifimage/reduction/ReduceColors.h"
#include "platform/Gdi.h"
#include "platform/Graphic.h"
#include "platform/SrgbLight.h"
#include "tests/support/TestSupport.h"

namespace {

using Entries = std::vector<TPaletteEntry>;
using Grid = std::vector<std::string>;
using Cells = std::vector<std::vector<int>>;

Entries EntriesOf(HPALETTE palette) {
  Entries entries(GetPaletteEntryCount(palette));
  GetPaletteEntries(palette, 0, static_cast<int>(entries.size()), entries.data());
  return entries;
}

Entries Greys(std::initializer_list<int> levels, std::uint8_t flags) {
  Entries entries;
  for (int v : levels) entries.push_back({std::uint8_t(v), std::uint8_t(v), std::uint8_t(v), flags});
  return entries;
}

const Entries kFourGreys = Greys({0, 128, 192, 255}, PC_NOCOLLAPSE);

Entries Ramp() {
  Entries entries;
  for (int i = 0; i < 256; ++i) entries.push_back({std::uint8_t(i), std::uint8_t(i), std::uint8_t(i), PC_NOCOLLAPSE});
  return entries;
}

// Written out independently of WebPalette's loops: index 36r + 6g + b.
Entries WebCube() {
  Entries entries(216);
  for (int i = 0; i < 216; ++i)
    entries[i] = {std::uint8_t(51 * (i / 36)), std::uint8_t(51 * (i / 6 % 6)), std::uint8_t(51 * (i % 6)), 0};
  return entries;
}

// A grey picture from rows of numbers.
TBitmap GreyBitmap(const Grid& rows) {
  Cells cells;
  for (const std::string& row : rows) {
    std::istringstream in(row);
    cells.emplace_back();
    for (int v; in >> v;) cells.back().push_back(v);
  }
  TBitmap bitmap(static_cast<int>(cells[0].size()), static_cast<int>(cells.size()), pf24bit);
  for (int y = 0; y < bitmap.Height(); ++y)
    for (int x = 0; x < bitmap.Width(); ++x) {
      const auto v = std::uint8_t(cells[y][x]);
      bitmap.SetPixelColor(x, y, RGB(v, v, v));
    }
  return bitmap;
}

// Smooth gradients with a little noise, like a photo; the same picture for the same seed.
TBitmap PhotoLike(int width, int height, std::uint32_t seed = 7) {
  TBitmap bitmap(width, height, pf24bit);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = bitmap.ScanLine(y);
    for (int x = 0; x < width; ++x) {
      const int base[3] = {255 * x / width, 255 * y / height, 255 - 255 * (x + y) / (width + height)};
      for (int c = 0; c < 3; ++c) {
        seed = seed * 1664525u + 1013904223u;
        const int noise = static_cast<int>(seed >> 28) - 8;
        row[3 * x + c] = std::uint8_t(std::clamp(base[c] + noise, 0, 255));
      }
    }
  }
  return bitmap;
}

TBitmap Copy(const TBitmap& bitmap) {
  TBitmap copy;
  copy.Assign(bitmap);
  return copy;
}

Cells Indexes(TBitmap& bitmap) {
  Cells cells(bitmap.Height());
  for (int y = 0; y < bitmap.Height(); ++y) cells[y].assign(bitmap.ScanLine(y), bitmap.ScanLine(y) + bitmap.Width());
  return cells;
}

struct Rgb {
  int r, g, b;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};
std::ostream& operator<<(std::ostream& os, const Rgb& c) {
  return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}
std::vector<Rgb> ColoursOf(const Entries& entries) {
  std::vector<Rgb> colours;
  for (const TPaletteEntry& e : entries) colours.push_back({e.peRed, e.peGreen, e.peBlue});
  return colours;
}

// The palette's colours first, black after: the 256-entry table every reduction's result carries.
std::vector<Rgb> ResultTable(const Entries& palette) {
  std::vector<Rgb> table = ColoursOf(palette);
  table.resize(256, Rgb{0, 0, 0});
  return table;
}

// The header the platform reports for the result.
BITMAPINFOHEADER HeaderOf(TBitmap& bitmap) {
  DIBSECTION section;
  EXPECT_EQ(GetObject(&bitmap, sizeof section, &section), int(sizeof section));
  return section.dsBmih;
}

const TColorReduction kMethods[] = {rmWindows20, rmWindows256, rmWindowsGray,     rmMonochrome, rmGrayScale,
                                    rmNetscape,  rmQuantize,   rmQuantizeWindows, rmPalette};
const TDitherMode kModes[] = {dmNearest, dmFloydSteinberg, dmStucki,  dmSierra,     dmJaJuNI, dmSteveArche,
                              dmBurkes,  dmAtkinson,       dmSierra2, dmSierraLite, dmBayer4, dmBayer8};
const TDitherMode kDiffusingModes[] = {dmFloydSteinberg, dmStucki,   dmSierra,  dmJaJuNI,    dmSteveArche,
                                       dmBurkes,         dmAtkinson, dmSierra2, dmSierraLite};

}  // namespace

TEST(FixedPalettes, EntriesAndFlags) {
  struct Case {
    const char* name;
    HPALETTE (*make)();
    Entries expected;
  };
  const Case cases[] = {
      {"MakeFourGrayPalette", MakeFourGrayPalette, kFourGreys},
      {"MakeBlackWhitePalette", MakeBlackWhitePalette, Greys({0, 255}, PC_NOCOLLAPSE)},
      {"MakeGrayRampPalette", MakeGrayRampPalette, Ramp()},
      {"WebPalette", WebPalette, WebCube()},
      {"MakeHalftonePalette", MakeHalftonePalette, HalftonePaletteEntries()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PaletteHandle first(c.make());
    PaletteHandle second(c.make());
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, second) << "each call makes a palette of its own";
    EXPECT_EQ(EntriesOf(first.get()), c.expected);
  }
}

TEST(FixedPalettes, StockDefaultPaletteOutlivesDeletion) {
  const HPALETTE stock = GetStockDefaultPalette();
  EXPECT_EQ(EntriesOf(stock), SystemPaletteEntries());
  EXPECT_TRUE(DeleteObject(stock));
  const TPaletteEntry white{255, 255, 255, 0};
  EXPECT_EQ(SetPaletteEntries(stock, 0, 1, &white), 0);
  EXPECT_EQ(GetStockDefaultPalette(), stock);
  EXPECT_EQ(EntriesOf(stock), SystemPaletteEntries());
}

TEST(FixedPalettes, EnsureGDIHandle) {
  int object = 0;
  EXPECT_EQ(EnsureGDIHandle(&object), &object);
  EXPECT_EQ(EnsureGDIHandle(42), 42);
  try {
    EnsureGDIHandle(static_cast<HPALETTE>(nullptr));
    FAIL() << "no exception";
  } catch (const EOutOfResources& e) {
    EXPECT_STREQ(e.what(), "Out of system resources");
  }
}

// The wallpaper converter's path: the reduction bits play no part, and the result is exactly an 8-bit bitmap with
// the four greys and 252 black entries.
TEST(ReduceColors, WindowsGrayIgnoresReductionBits) {
  TBitmap reference = PhotoLike(23, 11);
  const std::unique_ptr<TBitmap> expected = ReduceColors(reference, rmWindowsGray, dmFloydSteinberg, 2, nullptr);
  for (int bits : {-1, 0, 1, 8, 9, 100}) {
    SCOPED_TRACE(bits);
    TBitmap source = PhotoLike(23, 11);
    const std::unique_ptr<TBitmap> result = ReduceColors(source, rmWindowsGray, dmFloydSteinberg, bits, nullptr);
    ASSERT_EQ(result->PixelFormat(), pf8bit);
    ASSERT_EQ(result->Width(), 23);
    ASSERT_EQ(result->Height(), 11);
    EXPECT_EQ(Indexes(*result), Indexes(*expected));
    EXPECT_EQ(ColoursOf(result->ColorTable()), ResultTable(kFourGreys));
    const BITMAPINFOHEADER header = HeaderOf(*result);
    EXPECT_EQ(header.biBitCount, 8);
    EXPECT_EQ(header.biClrUsed, 256u);
  }
}

// With dmNearest each pixel gets the lookup's answer for its own grey, and the first grey of a colour cell to be
// asked decides the whole cell; the second row runs right to left.
TEST(ReduceColors, WindowsGrayNearestThresholdsAndCacheOrder) {
  struct Case {
    const char* name;
    Grid picture;
    Grid indexes;
  };
  const Case cases[] = {
      {"last greys of each index, each first in its cell", {"64 160 223 255"}, {"0 1 2 3"}},
      {"first greys of each index, each first in its cell", {"0 65 161 224"}, {"0 1 2 3"}},
      {"the ends of the ramp", {"0 255"}, {"0 3"}},
      {"cells seeded by the palette", {"7 135 199 248"}, {"0 1 2 3"}},
      {"64 first: the rest of its cell follows", {"64 65 71"}, {"0 0 0"}},
      {"65 first: 64 follows it", {"65 64"}, {"1 1"}},
      {"serpentine: 64 of the second row is asked before 65", {"0 0", "65 64"}, {"0 0", "0 0"}},
      {"serpentine: 65 of the second row is asked before 64", {"0 0", "64 65"}, {"0 0", "1 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TBitmap source = GreyBitmap(c.picture);
    const std::unique_ptr<TBitmap> result = ReduceColors(source, rmWindowsGray, dmNearest, 2, nullptr);
    TBitmap expected = GreyBitmap(c.indexes);
    Cells want(expected.Height(), std::vector<int>(expected.Width()));
    for (int y = 0; y < expected.Height(); ++y)
      for (int x = 0; x < expected.Width(); ++x) want[y][x] = GetRValue(expected.GetPixelColor(x, y));
    EXPECT_EQ(Indexes(*result), want);
  }
}

TEST(ReduceColors, NoneCopiesAt24BitsAndLeavesTheSourceAlone) {
  TBitmap source = PhotoLike(9, 5);
  source.SetPixelFormat(pf8bit);
  const TBitmap before = Copy(source);
  const std::unique_ptr<TBitmap> result = ReduceColors(source, rmNone, dmFloydSteinberg, 8, nullptr);
  ASSERT_EQ(result->PixelFormat(), pf24bit);
  ASSERT_EQ(result->Width(), 9);
  ASSERT_EQ(result->Height(), 5);
  ASSERT_EQ(source.PixelFormat(), pf8bit);
  EXPECT_EQ(source.ColorTable(), before.ColorTable());
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 9; ++x) {
      EXPECT_EQ(result->GetPixelColor(x, y), before.GetPixelColor(x, y)) << x << "," << y;
      EXPECT_EQ(source.ScanLine(y)[x], before.ScanLine(y)[x]) << x << "," << y;
    }
}

// Nothing to reduce to: no exception, an empty result. A picture of more than 500000 pixels has its result set to
// 1 bit per pixel before the reduction, which shows when the reduction stops early.
TEST(ReduceColors, EmptyResultsWithoutException) {
  const HPALETTE none = nullptr;
  struct Case {
    const char* name;
    int width, height;
    int method, mode;
    TPixelFormat format;
  };
  const Case cases[] = {
      {"rmPalette with palette 0", 5, 3, rmPalette, dmFloydSteinberg, pfDevice},
      {"rmPalette with palette 0, 708 x 707", 708, 707, rmPalette, dmFloydSteinberg, pf1bit},
      {"rmPalette with palette 0, 707 x 707 (not over 500000)", 707, 707, rmPalette, dmNearest, pfDevice},
      {"method after rmPalette", 5, 3, rmPalette + 1, dmFloydSteinberg, pfDevice},
      {"method 255", 5, 3, 255, dmNearest, pfDevice},
      {"mode after the last", 5, 3, rmWindowsGray, DitherModeCount, pfDevice},
      {"mode 255", 5, 3, rmNetscape, 255, pfDevice},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TBitmap source(c.width, c.height, pf8bit);
    const std::unique_ptr<TBitmap> result =
        ReduceColors(source, static_cast<TColorReduction>(c.method), static_cast<TDitherMode>(c.mode), 8, none);
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(result->Empty());
    EXPECT_EQ(result->PixelFormat(), c.format);
    EXPECT_EQ(source.PixelFormat(), pf24bit) << "the reader converts the source before anything else";
  }
}

TEST(ReduceColors, LargePictureEndsAt8Bits) {
  TBitmap source = PhotoLike(708, 707);
  const std::unique_ptr<TBitmap> result = ReduceColors(source, rmWindowsGray, dmFloydSteinberg, 2, nullptr);
  EXPECT_EQ(result->PixelFormat(), pf8bit);
  EXPECT_EQ(result->Width(), 708);
  EXPECT_EQ(result->Height(), 707);
  EXPECT_EQ(ColoursOf(result->ColorTable()), ResultTable(kFourGreys));
}

TEST(ReduceColors, Refusals) {
  struct Case {
    const char* name;
    int width, height;
    TColorReduction method;
    int bits;
    std::string message;
    TPixelFormat sourceAfter;  // refused arguments leave the source alone; the writer's refusal comes later
  };
  const Case cases[] = {
      {"rmQuantize with 0 bits", 4, 4, rmQuantize, 0, sInvalidReductionBits, pf4bit},
      {"rmQuantize with 9 bits", 4, 4, rmQuantize, 9, sInvalidReductionBits, pf4bit},
      {"rmQuantize with -1 bits", 4, 4, rmQuantize, -1, sInvalidReductionBits, pf4bit},
      {"width 0", 0, 4, rmWindowsGray, 2, "Invalid image dimensions", pf24bit},
      {"height 0", 4, 0, rmNetscape, 8, "Invalid image dimensions", pf24bit},
      {"height 0, quantized", 4, 0, rmQuantize, 8, "Invalid image dimensions", pf24bit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TBitmap source(c.width, c.height, pf4bit);
    try {
      ReduceColors(source, c.method, dmFloydSteinberg, c.bits, nullptr);
      ADD_FAILURE() << "no exception";
    } catch (const GIFException& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
    EXPECT_EQ(source.PixelFormat(), c.sourceAfter);
  }
}

TEST(ReduceColors, MonochromeAndNetscapeIndexes) {
  TBitmap source = PhotoLike(31, 17);
  TBitmap original = Copy(source);
  std::unique_ptr<TBitmap> mono = ReduceColors(source, rmMonochrome, dmFloydSteinberg, 8, nullptr);
  EXPECT_EQ(ColoursOf(mono->ColorTable()), ResultTable(Greys({0, 255}, 0)));
  bool sawBlack = false, sawWhite = false;
  for (const auto& row : Indexes(*mono))
    for (int index : row) {
      ASSERT_LE(index, 1);
      (index == 0 ? sawBlack : sawWhite) = true;
    }
  EXPECT_TRUE(sawBlack && sawWhite);

  // Without dithering each pixel's own colour decides: level = (value + 3) div 51 per channel.
  std::unique_ptr<TBitmap> web = ReduceColors(source, rmNetscape, dmNearest, 8, nullptr);
  EXPECT_EQ(ColoursOf(web->ColorTable()), ResultTable(WebCube()));
  for (int y = 0; y < 17; ++y)
    for (int x = 0; x < 31; ++x) {
      const TColor c = original.GetPixelColor(x, y);
      const int level[3] = {(GetRValue(c) + 3) / 51, (GetGValue(c) + 3) / 51, (GetBValue(c) + 3) / 51};
      EXPECT_EQ(web->ScanLine(y)[x], level[0] * 36 + level[1] * 6 + level[2]) << x << "," << y;
    }
}

TEST(ReduceColors, CustomPaletteIsCopied) {
  PaletteHandle custom(CreatePalette(Entries{{255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 255, 0}}));
  TBitmap source = PhotoLike(12, 12);
  const std::unique_ptr<TBitmap> result = ReduceColors(source, rmPalette, dmSierra, 8, custom.get());
  EXPECT_EQ(ColoursOf(result->ColorTable()), ResultTable(EntriesOf(custom.get())));
  EXPECT_EQ(GetPaletteEntryCount(custom.get()), 3) << "the caller's palette stays the caller's";
}

// Every method with every mode on a small photo-like picture: an 8-bit result of the source's size whose indexes
// lie inside the method's palette and whose table is that palette followed by black; the source ends at 24 bits
// with its colours. The octree palettes are made independently from a copy of the source.
TEST(ReduceColors, EveryMethodAndModeKeepsIndexesInsideThePalette) {
  PaletteHandle custom(CreatePalette(Greys({30, 90, 150, 210, 250}, 0)));
  TBitmap rose;
  rose.LoadFromFile(testsupport::DataPath("photo/rose.bmp"));
  const TBitmap synthetic = PhotoLike(64, 48);
  for (const TBitmap* picture : {static_cast<const TBitmap*>(&rose), &synthetic}) {
    const TBitmap& photo = *picture;
    const int w = photo.Width(), h = photo.Height();
    SCOPED_TRACE(::testing::Message() << "picture " << w << " x " << h);
    auto expectedPalette = [&](TColorReduction method) -> Entries {
      TBitmap copy = Copy(photo);
      switch (method) {
        case rmWindows20: return SystemPaletteEntries();
        case rmWindows256: return HalftonePaletteEntries();
        case rmWindowsGray: return kFourGreys;
        case rmMonochrome: return Greys({0, 255}, 0);
        case rmGrayScale: return Ramp();
        case rmNetscape: return WebCube();
        case rmQuantize: return EntriesOf(PaletteHandle(BuildOptimizedPalette(copy, 16, 8, false)).get());
        case rmQuantizeWindows: return EntriesOf(PaletteHandle(BuildOptimizedPalette(copy, 256, 8, true)).get());
        default: return EntriesOf(custom.get());
      }
    };
    const int kQuantizeBits = 4;
    const TDitherOptions kOptions[] = {
        {}, {.Strength = 40}, {.LinearLight = true}, {.Strength = 70, .LinearLight = true}};
    for (TColorReduction method : kMethods) {
      const Entries palette = expectedPalette(method);
      ASSERT_FALSE(palette.empty());
      for (TDitherMode mode : kModes)
        for (const TDitherOptions& options : kOptions) {
          SCOPED_TRACE(::testing::Message() << "method " << int(method) << ", mode " << int(mode) << ", strength "
                                            << options.Strength << (options.LinearLight ? ", linear" : ""));
          TBitmap source = Copy(photo);
          source.SetPixelFormat(pf32bit);
          const std::unique_ptr<TBitmap> result =
              ReduceColors(source, method, mode, kQuantizeBits, custom.get(), options);
          ASSERT_EQ(result->PixelFormat(), pf8bit);
          ASSERT_EQ(result->Width(), w);
          ASSERT_EQ(result->Height(), h);
          EXPECT_EQ(ColoursOf(result->ColorTable()), ResultTable(palette));
          int outside = 0;
          for (const auto& row : Indexes(*result))
            for (int index : row) outside += index >= static_cast<int>(palette.size());
          EXPECT_EQ(outside, 0);
          ASSERT_EQ(source.PixelFormat(), pf24bit);
          EXPECT_EQ(source.GetPixelColor(w - 1, h - 1), photo.GetPixelColor(w - 1, h - 1));
        }
    }
  }
}

// A flat picture of one of the four greys is that grey's index everywhere, whatever the mode: no error is made,
// so none spreads.
TEST(ReduceColors, FlatFourGreysStayPut) {
  for (int grey = 0; grey < 4; ++grey) {
    const int level = kFourGreys[grey].peRed;
    for (TDitherMode mode : kModes) {
      SCOPED_TRACE(::testing::Message() << "grey " << level << ", mode " << int(mode));
      TBitmap source(37, 13, pf24bit);
      for (int y = 0; y < 13; ++y)
        for (int x = 0; x < 37; ++x) source.SetPixelColor(x, y, RGB(level, level, level));
      const std::unique_ptr<TBitmap> result = ReduceColors(source, rmWindowsGray, mode, 2, nullptr);
      EXPECT_EQ(Indexes(*result), Cells(13, std::vector<int>(37, grey)));
    }
  }
}

// With nothing diffused, every diffusing mode asks the lookup for the pixels' own colours in the same serpentine
// order as dmNearest, so the results are the same bytes.
TEST(ReduceColors, ZeroStrengthIsNearest) {
  for (TColorReduction method : {rmWindowsGray, rmQuantize, rmNetscape, rmGrayScale, rmWindows256}) {
    TBitmap nearestSource = PhotoLike(41, 29);
    const std::unique_ptr<TBitmap> nearest = ReduceColors(nearestSource, method, dmNearest, 4, nullptr);
    for (TDitherMode mode : kDiffusingModes) {
      SCOPED_TRACE(::testing::Message() << "method " << int(method) << ", mode " << int(mode));
      TBitmap source = PhotoLike(41, 29);
      const std::unique_ptr<TBitmap> result = ReduceColors(source, method, mode, 4, nullptr, {.Strength = 0});
      EXPECT_EQ(Indexes(*result), Indexes(*nearest));
    }
  }
}

// A flat grey k / n^2 of the way from 128 to 192 becomes 192 exactly where the map's index is below k, so the
// pictures for k = 0 ... n^2 - 1 spell out the map: each cell stays 128 for index + 1 of them.
TEST(ReduceColors, BayerMapsAreTheStandardIndexMatrices) {
  const Cells bayer4 = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  const Cells bayer8 = {{0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
                        {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
                        {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
                        {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21}};
  for (const auto& [mode, map] : {std::pair{dmBayer4, bayer4}, std::pair{dmBayer8, bayer8}}) {
    const int n = static_cast<int>(map.size());
    SCOPED_TRACE(n);
    Cells recovered(2 * n, std::vector<int>(2 * n, -1));
    for (int k = 0; k < n * n; ++k) {
      const int grey = 128 + 64 * k / (n * n);
      TBitmap source(2 * n, 2 * n, pf24bit);  // two tiles each way: the map repeats
      for (int y = 0; y < 2 * n; ++y)
        for (int x = 0; x < 2 * n; ++x) source.SetPixelColor(x, y, RGB(grey, grey, grey));
      const std::unique_ptr<TBitmap> result = ReduceColors(source, rmWindowsGray, mode, 2, nullptr);
      const Cells indexes = Indexes(*result);
      for (int y = 0; y < 2 * n; ++y) {
        for (int x = 0; x < 2 * n; ++x) {
          ASSERT_TRUE(indexes[y][x] == 1 || indexes[y][x] == 2) << "grey " << grey << " at " << x << ", " << y;
          recovered[y][x] += indexes[y][x] == 1;
        }
      }
    }
    for (int y = 0; y < 2 * n; ++y)
      for (int x = 0; x < 2 * n; ++x) EXPECT_EQ(recovered[y][x], map[y % n][x % n]) << x << ", " << y;
  }
}

// Ordered dithering on a colour palette offsets each channel by the threshold before the lookup: on a cube of
// three levels (0, 128, 255) a flat colour between two levels of each channel mixes just those two, in a pattern
// that repeats every n pixels, and strength and linear light leave it alone.
TEST(ReduceColors, BayerOnAColourPaletteMixesAdjacentLevels) {
  Entries cube;
  for (int i = 0; i < 27; ++i) {
    const std::uint8_t levels[] = {0, 128, 255};
    cube.push_back({levels[i / 9], levels[i / 3 % 3], levels[i % 3], 0});
  }
  PaletteHandle palette(CreatePalette(cube));
  for (TDitherMode mode : {dmBayer4, dmBayer8}) {
    const int n = mode == dmBayer4 ? 4 : 8;
    SCOPED_TRACE(n);
    TBitmap source(3 * n, 2 * n, pf24bit);
    for (int y = 0; y < 2 * n; ++y)
      for (int x = 0; x < 3 * n; ++x) source.SetPixelColor(x, y, RGB(80, 140, 220));
    TBitmap copy = Copy(source);
    const Cells indexes = Indexes(*ReduceColors(source, rmPalette, mode, 8, palette.get()));
    EXPECT_EQ(Indexes(*ReduceColors(copy, rmPalette, mode, 8, palette.get(), {.Strength = 10, .LinearLight = true})),
              indexes);
    std::set<int> reds, greens, blues;
    for (int y = 0; y < 2 * n; ++y) {
      for (int x = 0; x < 3 * n; ++x) {
        const int i = indexes[y][x];
        reds.insert(i / 9), greens.insert(i / 3 % 3), blues.insert(i % 3);
        EXPECT_EQ(i, indexes[y % n][x % n]) << x << ", " << y;
      }
    }
    EXPECT_EQ(reds, (std::set<int>{0, 1}));
    EXPECT_EQ(greens, (std::set<int>{1, 2}));
    EXPECT_EQ(blues, (std::set<int>{1, 2}));
  }
}

namespace {

double LinearOf(int srgb) {
  const double c = srgb / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The mean linear light (0 to 1) of the four-grey reduction of source, less that of source itself.
double MeanLightError(const TBitmap& source, TDitherMode mode, const TDitherOptions& options) {
  TBitmap copy = Copy(source);
  const std::unique_ptr<TBitmap> result = ReduceColors(copy, rmWindowsGray, mode, 2, nullptr, options);
  const Cells indexes = Indexes(*result);
  double difference = 0;
  for (int y = 0; y < source.Height(); ++y) {
    for (int x = 0; x < source.Width(); ++x)
      difference += LinearOf(kFourGreys[indexes[y][x]].peRed) - LinearOf(GetRValue(source.GetPixelColor(x, y)));
  }
  return difference / (source.Width() * double(source.Height()));
}

}  // namespace

// Plain diffusion keeps the mean of the sRGB values, which is not the mean light: a flat grey 96 comes out about
// 0.045 too bright. In linear light every mode that spreads the whole error, and the 8 x 8 map, keep the mean
// light within 0.01, on flat greys and on a ramp. Atkinson drops a quarter of every error and the 4 x 4 map has
// only 16 steps between two greys (up to 0.03 of light apart): they come nearer than plain, the map within half
// its step.
TEST(ReduceColors, LinearLightKeepsTheMeanLight) {
  std::vector<std::pair<std::string, TBitmap>> pictures;
  for (int grey : {40, 96, 110, 160, 224}) {
    TBitmap flat(128, 128, pf24bit);
    for (int y = 0; y < 128; ++y)
      for (int x = 0; x < 128; ++x) flat.SetPixelColor(x, y, RGB(grey, grey, grey));
    pictures.emplace_back("grey " + std::to_string(grey), std::move(flat));
  }
  TBitmap ramp(256, 64, pf24bit);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 256; ++x) ramp.SetPixelColor(x, y, RGB(x, x, x));
  pictures.emplace_back("ramp", std::move(ramp));

  EXPECT_GT(MeanLightError(pictures[1].second, dmFloydSteinberg, {}), 0.03) << "plain diffusion of grey 96";
  for (const auto& [name, picture] : pictures) {
    for (TDitherMode mode : kModes) {
      if (mode == dmNearest) continue;
      SCOPED_TRACE(::testing::Message() << name << ", mode " << int(mode));
      const double plain = MeanLightError(picture, mode, {});
      const double linear = MeanLightError(picture, mode, {.LinearLight = true});
      if (mode == dmAtkinson) {
        EXPECT_LT(std::abs(linear), std::abs(plain));
      } else {
        EXPECT_LT(std::abs(linear), mode == dmBayer4 ? 0.015 : 0.01);
      }
    }
  }
}

namespace {

// A picture file of tests/data as a 24-bit bitmap.
TBitmap PictureBitmap(const std::string& relative) {
  const std::string path = testsupport::DataPath(relative);
  TBitmap bitmap;
  if (relative.ends_with(".gif")) {
    TGIFImage gif;
    gif.LoadFromFile(path);
    bitmap.Assign(gif);
  } else {
    TPicture picture;
    picture.LoadFromFile(path);
    bitmap.Assign(*picture.Graphic());
  }
  bitmap.SetPixelFormat(pf24bit);
  return bitmap;
}

// FNV-1a, 64 bits, over the indexes of a result, continuing from hash.
std::uint64_t HashIndexes(TBitmap& result, std::uint64_t hash) {
  for (int y = 0; y < result.Height(); ++y)
    for (int x = 0; x < result.Width(); ++x) hash = (hash ^ result.ScanLine(y)[x]) * 0x100000001B3u;
  return hash;
}

}  // namespace

// Real grey pictures reduced in linear light to palettes of greys keep the bytes they were given when grey
// palettes were matched from the sum of the three channels: the hashes were recorded from that code. Each
// method's hash covers every picture, the four greys, black and white, the grey ramp and five greys of a custom
// palette listed out of order and twice, at full and at reduced strength.
TEST(ReduceColors, LinearLightKeepsTheBytesOfGreyPictures) {
  std::vector<std::pair<const char*, TBitmap>> pictures;
  for (const char* name : {"gif-corpus/wuffs/bricks-gray.gif", "gif-corpus/go/video-005.gray.gif", "gif/muybridge.gif",
                           "pictures/grey.jpg"})
    pictures.emplace_back(name, PictureBitmap(name));
  for (auto& [name, picture] : pictures) {
    SCOPED_TRACE(name);
    for (int y = 0; y < picture.Height(); ++y)
      for (int x = 0; x < picture.Width(); ++x) {
        const std::uint8_t* p = picture.ScanLine(y) + 3 * x;
        ASSERT_TRUE(p[0] == p[1] && p[1] == p[2]) << "not grey at " << x << ", " << y;
      }
  }
  PaletteHandle custom(CreatePalette(Greys({210, 30, 150, 90, 250, 30}, 0)));
  const struct {
    TDitherMode mode;
    std::uint64_t hash;
  } expected[] = {
      {dmNearest, 0xcc7fb11373a67fbdu},    {dmFloydSteinberg, 0xb70d24dd39ac4a69u}, {dmStucki, 0x597625e294adcccu},
      {dmSierra, 0xd0802d6096df4be6u},     {dmJaJuNI, 0xb7f1100fae394cdu},          {dmSteveArche, 0x2d4ee1d17e7cdfa6u},
      {dmBurkes, 0x5124da6d65dd11e9u},     {dmAtkinson, 0x8b91f1e129bd2c7eu},       {dmSierra2, 0xb415d95d5588a09u},
      {dmSierraLite, 0x356f685a0ee3cdb4u}, {dmBayer4, 0x6d79be17a1016a31u},         {dmBayer8, 0xd7c29082df4cc72du},
  };
  for (const auto& e : expected) {
    SCOPED_TRACE(::testing::Message() << "mode " << int(e.mode));
    std::uint64_t hash = 0xCBF29CE484222325u;
    for (auto& [name, picture] : pictures)
      for (TColorReduction method : {rmWindowsGray, rmMonochrome, rmGrayScale, rmPalette})
        for (int strength : {100, 60}) {
          TBitmap source = Copy(picture);
          const std::unique_ptr<TBitmap> result =
              ReduceColors(source, method, e.mode, 2, custom.get(), {.Strength = strength, .LinearLight = true});
          hash = HashIndexes(*result, hash);
        }
    EXPECT_EQ(hash, e.hash) << std::hex << "0x" << hash;
  }
}

namespace {

// The mean light (0 to 1) of the four-grey reduction of source, each index giving light[index] (0 to 65535; the
// sRGB decoding of the grey where light is empty), less the mean luminance of source in linear light.
double MeanLuminanceError(const TBitmap& source, TDitherMode mode, const TDitherOptions& options) {
  TBitmap copy = Copy(source);
  const Cells indexes = Indexes(*ReduceColors(copy, rmWindowsGray, mode, 2, nullptr, options));
  double difference = 0;
  for (int y = 0; y < source.Height(); ++y) {
    for (int x = 0; x < source.Width(); ++x) {
      const auto i = static_cast<std::size_t>(indexes[y][x]);
      const TColor c = source.GetPixelColor(x, y);
      difference +=
          (options.PaletteLight.empty() ? LinearOf(kFourGreys[i].peRed) : options.PaletteLight[i] / 65535.0) -
          (0.2126 * LinearOf(GetRValue(c)) + 0.7152 * LinearOf(GetGValue(c)) + 0.0722 * LinearOf(GetBValue(c)));
    }
  }
  return difference / (source.Width() * double(source.Height()));
}

TBitmap Flat(int width, int height, TColor colour) {
  TBitmap flat(width, height, pf24bit);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) flat.SetPixelColor(x, y, colour);
  return flat;
}

}  // namespace

// In linear light a colour becomes grey by its luminance, so a dithered area of it keeps that light. Grey palettes
// were once matched from the sum of the three channels, each channel's error spread on its own: a saturated colour
// then clamped its channels, and pure green, red and blue all stayed a flat 128 (0.216 of white, where green's
// luminance is 0.715 and blue's 0.072).
TEST(ReduceColors, LinearLightKeepsTheLuminanceOfColours) {
  const struct {
    const char* name;
    TColor colour;
  } colours[] = {{"red", RGB(255, 0, 0)},       {"green", RGB(0, 255, 0)},     {"blue", RGB(0, 0, 255)},
                 {"yellow", RGB(255, 255, 0)},  {"magenta", RGB(255, 0, 255)}, {"cyan", RGB(0, 255, 255)},
                 {"orange", RGB(230, 120, 40)}, {"skin", RGB(200, 150, 120)},  {"dark teal", RGB(10, 70, 60)}};
  for (const auto& c : colours) {
    const TBitmap flat = Flat(96, 92, c.colour);
    for (TDitherMode mode : kModes) {
      if (mode == dmNearest || mode == dmAtkinson) continue;
      SCOPED_TRACE(::testing::Message() << c.name << ", mode " << int(mode));
      EXPECT_LT(std::abs(MeanLuminanceError(flat, mode, {.LinearLight = true})), mode == dmBayer4 ? 0.015 : 0.01);
    }
  }
  // The rose, a real photograph: its mean luminance within 0.5 % of white.
  TBitmap rose;
  rose.LoadFromFile(testsupport::DataPath("photo/rose.bmp"));
  for (TDitherMode mode : {dmFloydSteinberg, dmStucki, dmSierraLite, dmBayer8}) {
    SCOPED_TRACE(::testing::Message() << "rose, mode " << int(mode));
    EXPECT_LT(std::abs(MeanLuminanceError(rose, mode, {.LinearLight = true})), 0.005);
  }
}

// With the device's light of each grey, linear light matches greys by that light: a flat grey that gives exactly
// the light of the device's second grey becomes that grey everywhere (by the sRGB decoding it lies between 128 and
// 192 and mixes them), and a ramp keeps its mean light as the device shows it. Palettes with colours do not read
// the light: their bytes stay as they are without it.
TEST(ReduceColors, LinearLightMatchesGreysByTheDevicesLight) {
  const std::vector<std::uint16_t> measured = {0, SRGBToLinear[150], 45000, 65535};
  for (TDitherMode mode : kModes) {
    if (mode == dmNearest) continue;
    SCOPED_TRACE(::testing::Message() << "mode " << int(mode));
    TBitmap flat = Flat(40, 30, RGB(150, 150, 150));
    EXPECT_EQ(
        Indexes(*ReduceColors(flat, rmWindowsGray, mode, 2, nullptr, {.LinearLight = true, .PaletteLight = measured})),
        Cells(30, std::vector<int>(40, 1)));
    TBitmap ramp(256, 64, pf24bit);
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 256; ++x) ramp.SetPixelColor(x, y, RGB(x, x, x));
    if (mode != dmAtkinson) {
      EXPECT_LT(std::abs(MeanLuminanceError(ramp, mode, {.LinearLight = true, .PaletteLight = measured})),
                mode == dmBayer4 ? 0.015 : 0.01);
    }
  }
  TBitmap rose;
  rose.LoadFromFile(testsupport::DataPath("photo/rose.bmp"));
  PaletteHandle colours(CreatePalette({{0, 0, 0, 0}, {255, 255, 255, 0}, {200, 30, 40, 0}, {60, 140, 90, 0}}));
  for (TColorReduction method : {rmPalette, rmNetscape, rmQuantize})
    for (TDitherMode mode : {dmFloydSteinberg, dmBurkes, dmBayer4}) {
      SCOPED_TRACE(::testing::Message() << "method " << int(method) << ", mode " << int(mode));
      TBitmap a = Copy(rose), b = Copy(rose);
      EXPECT_EQ(Indexes(*ReduceColors(a, method, mode, 4, colours.get(), {.LinearLight = true})),
                Indexes(*ReduceColors(b, method, mode, 4, colours.get(),
                                      {.LinearLight = true, .PaletteLight = {0, 9000, 20000, 30000, 65535}})));
    }
}
