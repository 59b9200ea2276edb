// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "gifimage/common/Errors.h"
#include "gifimage/reduction/Quantizer.h"
#include "platform/Bitmap.h"
#include "platform/Palette.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::ExpectRaises;

// A 24-bit picture of one row holding the pixels in order (0 x 0 when there are none).
TBitmap Row(const std::vector<TColor>& pixels) {
  const int n = static_cast<int>(pixels.size());
  TBitmap b(n, n ? 1 : 0, pf24bit);
  for (int x = 0; x < n; ++x) b.SetPixelColor(x, 0, pixels[x]);
  return b;
}

std::vector<TColor> Repeat(TColor c, int n) { return std::vector<TColor>(n, c); }

std::vector<TColor> Join(std::initializer_list<std::vector<TColor>> parts) {
  std::vector<TColor> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

std::vector<TPaletteEntry> EntriesOf(HPALETTE palette) {
  std::vector<TPaletteEntry> out(GetPaletteEntryCount(palette));
  GetPaletteEntries(palette, 0, static_cast<int>(out.size()), out.data());
  return out;
}

// Palette entries of colours (flags 0) followed by black up to count.
std::vector<TPaletteEntry> Expected(const std::vector<TColor>& colours, int count) {
  std::vector<TPaletteEntry> out(count);
  for (std::size_t i = 0; i < colours.size(); ++i) out[i] = ColorEntry(colours[i]);
  return out;
}

std::vector<TPaletteEntry> Quantize(TBitmap& picture, int colors, int colorBits, bool systemColors = false) {
  TDIBReader reader(picture, pf24bit);
  PaletteHandle palette(QuantizeToPalette(reader, colors, colorBits, systemColors));
  return EntriesOf(palette.get());
}

// Red, green and blue bits interleaved from the most significant: the order of the octree's leaves.
std::uint32_t TreeKey(const RGBQUAD& q) {
  std::uint32_t key = 0;
  for (int bit = 7; bit >= 0; --bit)
    key = key << 3 | ((q.rgbRed >> bit) & 1u) << 2 | ((q.rgbGreen >> bit) & 1u) << 1 | ((q.rgbBlue >> bit) & 1u);
  return key;
}

// The pixels of pictures, top row first, left to right, in one row.
TBitmap AllPixels(const std::vector<TBitmap*>& pictures) {
  std::vector<TColor> pixels;
  for (const TBitmap* p : pictures)
    for (int y = 0; y < p->Height(); ++y)
      for (int x = 0; x < p->Width(); ++x) pixels.push_back(p->GetPixelColor(x, y));
  return Row(pixels);
}

const TColor kBlack = RGB(0, 0, 0);
const TColor kWhite = RGB(255, 255, 255);

}  // namespace

TEST(Quantizer, PaletteFromPixels) {
  struct Case {
    const char* name;
    std::vector<TColor> pixels;
    int colors, colorBits;
    std::vector<TColor> palette;  // leaves in tree order; the rest of the `colors` entries are black
  };
  const Case cases[] = {
      {"distinct colours come back exactly, in tree order",
       {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(1, 0, 0), kBlack, RGB(128, 128, 128)},
       8,
       8,
       {kBlack, RGB(1, 0, 0), RGB(0, 0, 255), RGB(0, 255, 0), RGB(255, 0, 0), RGB(128, 128, 128)}},
      {"one colour gives one leaf", Repeat(RGB(10, 20, 30), 5), 4, 8, {RGB(10, 20, 30)}},
      {"black (child 0) before white (child 7)", {kWhite, kBlack, kWhite}, 2, 8, {kBlack, kWhite}},
      // (0,0,0) and (0,0,1) share level-7 node X; (0,0,2) and (0,0,3) share the newer level-7 node Y, which holds
      // more pixels. The fifth pixel makes four leaves: Y is merged (9 div 4 = 2), X is kept.
      {"the newest node of the deepest level merges first",
       Join({{kBlack, RGB(0, 0, 1)}, Repeat(RGB(0, 0, 2), 3), {RGB(0, 0, 3)}}),
       3,
       8,
       {kBlack, RGB(0, 0, 1), RGB(0, 0, 2)}},
      // (250,250,250) leaves white's path at level 5: single-child nodes merge from level 7 up until white's
      // level-5 node folds white, (254,254,254) and the first 250 into one leaf, which gathers the nine later
      // pixels: 3009 div 12 = 250.
      {"merges climb until a leaf goes; the merged leaf gathers later pixels",
       Join({{kBlack, kWhite, RGB(254, 254, 254)}, Repeat(RGB(250, 250, 250), 10)}),
       2,
       8,
       {kBlack, RGB(250, 250, 250)}},
      // The fourth pixel folds the four dark leaves into one, so the two light ones later fit as leaves of their own.
      // Merging only once the picture is in would fold the newer light node first.
      {"merging follows every pixel",
       {kBlack, RGB(0, 0, 1), RGB(0, 1, 0), RGB(0, 1, 1), kWhite, RGB(255, 255, 254)},
       3,
       8,
       {kBlack, RGB(255, 255, 254), kWhite}},
      {"single-child nodes merge down to the root", {kBlack, kWhite}, 1, 8, {RGB(127, 127, 127)}},
      {"level 0 is the deepest level with one colour bit", {kBlack, kWhite, kWhite}, 1, 1, {RGB(170, 170, 170)}},
      {"two colour bits gather a region",
       {kBlack, RGB(63, 62, 61), RGB(64, 0, 0), RGB(0, 0, 1)},
       4,
       2,
       {RGB(21, 20, 20), RGB(64, 0, 0)}},
      {"an empty picture gives black entries", {}, 3, 8, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TBitmap picture = Row(c.pixels);
    EXPECT_EQ(Quantize(picture, c.colors, c.colorBits), Expected(c.palette, c.colors));
  }
}

// Over random pixels: the tree ends with at most the allowed leaves, and the exported averages lie in disjoint
// regions visited in tree order, so their keys rise strictly.
TEST(Quantizer, LeavesStayWithinLimitAndExportInTreeOrder) {
  TBitmap picture = testsupport::RandomBitmap(61, 47, 7);
  struct Case {
    int colors, colorBits;
  };
  const Case cases[] = {{1, 8}, {2, 8}, {16, 8}, {255, 8}, {256, 8}, {256, 1}, {5, 3}, {64, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.colors << " colours, " << c.colorBits << " bits");
    TColorQuantizer quantizer(c.colors, c.colorBits);
    TDIBReader reader(picture, pf24bit);
    EXPECT_TRUE(quantizer.AddImage(reader));
    EXPECT_GE(quantizer.LeafCount(), 1);
    EXPECT_LE(quantizer.LeafCount(), c.colors);
    std::array<RGBQUAD, 256> table{};
    ASSERT_EQ(quantizer.ExportColors(table), quantizer.LeafCount());
    for (int i = 1; i < quantizer.LeafCount(); ++i) EXPECT_LT(TreeKey(table[i - 1]), TreeKey(table[i])) << i;
  }
}

// AddImage skips the walk for runs of one colour; it must match inserting and merging pixel by pixel.
TEST(Quantizer, AddImageMatchesPixelByPixelInsertion) {
  std::mt19937 rng(5);
  TBitmap picture(97, 61, pf24bit);
  for (int y = 0; y < picture.Height(); ++y) {
    std::uint8_t* p = picture.ScanLine(y);
    for (int x = 0; x < picture.Width();) {
      // Runs of 1 to 8 pixels; colours either from a few or from all.
      const std::uint32_t c = rng() % 4 ? rng() % 24 * 0x0A0B0C : rng();
      for (int run = 1 + int(rng() % 8); run > 0 && x < picture.Width(); --run, ++x, p += 3) {
        p[0] = std::uint8_t(c);
        p[1] = std::uint8_t(c >> 8);
        p[2] = std::uint8_t(c >> 16);
      }
    }
  }
  const int colorCounts[] = {1, 7, 40, 256};
  for (int colors : colorCounts) {
    SCOPED_TRACE(testing::Message() << colors << " colours");
    TColorQuantizer fast(colors, 8), slow(colors, 8);
    TDIBReader reader(picture, pf24bit);
    fast.AddImage(reader);
    for (int y = 0; y < picture.Height(); ++y) {
      const std::uint8_t* p = picture.ScanLine(y);
      for (int x = 0; x < picture.Width(); ++x, p += 3) {
        slow.InsertColor(slow.Root(), p[2], p[1], p[0], 0);
        while (slow.LeafCount() > colors) slow.MergeDeepestNode();
      }
    }
    std::array<RGBQUAD, 256> fastTable{}, slowTable{};
    EXPECT_EQ(fast.ExportColors(fastTable), slow.ExportColors(slowTable));
    EXPECT_EQ(fastTable, slowTable);
  }
}

TEST(Quantizer, SystemColoursFrameQuantizedColours) {
  const std::vector<TPaletteEntry>& system = SystemPaletteEntries();
  struct Case {
    const char* name;
    TBitmap picture;
  };
  Case cases[] = {
      {"three colours", Row({kWhite, RGB(9, 8, 7), kBlack})},
      {"many colours", testsupport::RandomBitmap(64, 64, 3)},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The colour count is replaced by 236.
    const std::vector<TPaletteEntry> palette = Quantize(c.picture, 4, 8, true);
    const std::vector<TPaletteEntry> alone = Quantize(c.picture, 236, 8);
    ASSERT_EQ(palette.size(), 256u);
    for (int i = 0; i < 10; ++i) {
      EXPECT_EQ(palette[i], system[i]) << i;
      EXPECT_EQ(palette[246 + i], system[10 + i]) << 246 + i;
    }
    EXPECT_EQ(std::vector<TPaletteEntry>(palette.begin() + 10, palette.begin() + 246), alone);
  }
  TBitmap three = Row({kWhite, RGB(9, 8, 7), kBlack});
  const std::vector<TPaletteEntry> palette = Quantize(three, 256, 8, true);
  EXPECT_EQ(std::vector<TPaletteEntry>(palette.begin() + 10, palette.begin() + 246),
            Expected({kBlack, RGB(9, 8, 7), kWhite}, 236));
}

TEST(Quantizer, ManyBitmapsEqualOnePictureOfAllTheirPixels) {
  struct Case {
    int colors;
    bool systemColors;
  };
  const Case cases[] = {{16, false}, {256, false}, {1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.colors << " colours, system colours " << c.systemColors);
    TBitmap first = testsupport::RandomBitmap(7, 5, 11);
    TBitmap second = testsupport::RandomBitmap(4, 3, 12);
    TBitmap third = Row({RGB(40, 40, 40), RGB(41, 41, 41), RGB(200, 200, 200)});
    std::vector<TBitmap*> list = {&first, &second, &third};
    TBitmap all = AllPixels(list);
    PaletteHandle many(CreateOptimizedPaletteFromManyBitmaps(&list, c.colors, 8, c.systemColors));
    EXPECT_EQ(EntriesOf(many.get()), Quantize(all, c.colors, 8, c.systemColors));
  }
}

TEST(Quantizer, BitmapsAreReadAt24Bits) {
  const TPixelFormat formats[] = {pf1bit, pf4bit, pf8bit, pf24bit};
  for (TPixelFormat format : formats) {
    SCOPED_TRACE(testing::Message() << "format " << int(format));
    TBitmap picture(3, 2, format);
    picture.SetPixelColor(1, 1, kBlack);
    PaletteHandle one(BuildOptimizedPalette(picture, 2, 8, false));
    EXPECT_EQ(picture.PixelFormat(), pf24bit);
    EXPECT_EQ(EntriesOf(one.get()), Expected({kBlack, kWhite}, 2));

    TBitmap other(1, 1, format);
    std::vector<TBitmap*> list = {&other};
    PaletteHandle many(CreateOptimizedPaletteFromManyBitmaps(&list, 2, 8, false));
    EXPECT_EQ(other.PixelFormat(), pf24bit);
    EXPECT_EQ(EntriesOf(many.get()), Expected({kWhite}, 2));
  }
}

// The sums of one leaf run past 2^31: 9 million whites sum to 2295000000 per channel.
TEST(Quantizer, LeafSumsHoldMillionsOfPixels) {
  TColorQuantizer quantizer(1, 8);
  for (int i = 0; i < 9000000; ++i) quantizer.InsertColor(quantizer.Root(), 255, 255, 255, 0);
  std::array<RGBQUAD, 256> table{};
  ASSERT_EQ(quantizer.ExportColors(table), 1);
  EXPECT_EQ(table[0], (RGBQUAD{255, 255, 255, 0}));
}

TEST(Quantizer, Refusals) {
  TBitmap indexed(2, 2, pf8bit);
  TBitmap fine(2, 2, pf24bit);
  const std::vector<TBitmap*> empty;
  const std::vector<TBitmap*> withNull = {&indexed, nullptr};
  struct Case {
    const char* name;
    std::function<void()> call;
    std::string message;
  };
  const Case cases[] = {
      {"no list", [&] { CreateOptimizedPaletteFromManyBitmaps(nullptr, 256, 8, false); }, sInvalidBitmapList},
      {"empty list", [&] { CreateOptimizedPaletteFromManyBitmaps(&empty, 256, 8, true); }, sInvalidBitmapList},
      {"list holding nullptr", [&] { CreateOptimizedPaletteFromManyBitmaps(&withNull, 256, 8, false); },
       sInvalidBitmapList},
      {"no colours", [&] { BuildOptimizedPalette(indexed, 0, 8, false); }, sQuantizerColors},
      {"257 colours", [&] { BuildOptimizedPalette(indexed, 257, 8, false); }, sQuantizerColors},
      {"0 colour bits", [&] { BuildOptimizedPalette(indexed, 256, 0, true); }, sQuantizerColorBits},
      {"9 colour bits", [&] { BuildOptimizedPalette(indexed, 256, 9, false); }, sQuantizerColorBits},
      {"9 colour bits, many",
       [&] {
         std::vector<TBitmap*> list = {&fine};
         CreateOptimizedPaletteFromManyBitmaps(&list, 2, 9, false);
       },
       sQuantizerColorBits},
      {"quantizer of 0 colours", [&] { TColorQuantizer q(0, 8); }, sQuantizerColors},
      {"reader at 8 bits",
       [&] {
         TBitmap b(2, 2, pf8bit);
         TDIBReader reader(b, pf8bit);
         TColorQuantizer(4, 8).AddImage(reader);
       },
       sInvalidPixelFormat},
      {"bitmap changed to 8 bits behind its reader",
       [&] {
         TBitmap b(2, 2, pf24bit);
         TDIBReader reader(b, pf24bit);
         b.SetPixelFormat(pf8bit);
         TColorQuantizer(4, 8).AddImage(reader);
       },
       sInvalidPixelFormat},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectRaises<GIFException>(c.call, c.message);
    // A refused call converts nothing.
    EXPECT_EQ(indexed.PixelFormat(), pf8bit);
  }
}
