// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/Bitmap.h"
#include "platform/Canvas.h"
#include "platform/Errors.h"
#include "platform/PixelMemory.h"
#include "platform/RasterImage.h"
#include "tests/support/TestSupport.h"

TEST(Bitmap, RowsArePaddedToFourBytes) {
  struct Case {
    TPixelFormat format;
    int width;
    int rowBytes;
  };
  const Case cases[] = {{pf1bit, 33, 8}, {pf4bit, 9, 8},   {pf8bit, 5, 8},  {pf8bit, 96, 96},
                        {pf15bit, 3, 8}, {pf24bit, 5, 16}, {pf32bit, 3, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << int(c.format) << " width " << c.width);
    TBitmap b(c.width, 2, c.format);
    EXPECT_EQ(b.RowBytes(), c.rowBytes);
    EXPECT_EQ(b.ScanLine(1) - b.ScanLine(0), c.rowBytes);
  }
}

TEST(Bitmap, ScanLineOutOfRange) {
  TBitmap b(4, 1, pf24bit);
  try {
    b.ScanLine(1);
    FAIL();
  } catch (const EInvalidGraphicOperation& e) {
    EXPECT_EQ(e.Message(), "Scan line index out of range");
  }
  EXPECT_THROW(b.ScanLine(-1), EInvalidGraphicOperation);
}

TEST(Bitmap, NewPixelsAreWhiteAndResizeKeepsOldOnes) {
  TBitmap b(2, 2, pf24bit);
  EXPECT_EQ(b.GetPixelColor(1, 1), clWhite);
  b.SetPixelColor(1, 1, clRed);
  b.SetSize(3, 3);
  EXPECT_EQ(b.GetPixelColor(1, 1), clRed);
  EXPECT_EQ(b.GetPixelColor(2, 2), clWhite);
  TBitmap indexed(3, 1, pf4bit);
  EXPECT_EQ(indexed.GetPixelColor(2, 0), clWhite);
}

// Decoders and format changes write the pixels of a bitmap made without the white fill; what lies past the last
// whole byte of pixels in each row must still be what a filled bitmap has there, or saved files would change.
TEST(Bitmap, RowTailsMatchAFilledBitmapWhenThePixelsAreLeftToTheCaller) {
  for (const TPixelFormat format : {pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit}) {
    for (const int width : {1, 2, 3, 5, 33}) {
      SCOPED_TRACE(testing::Message() << "format " << int(format) << " width " << width);
      const TBitmap filled(width, 3, format);
      const TBitmap unfilled(width, 3, format, TBitmap::Unfilled);
      TBitmap converted(width, 3, format == pf8bit ? pf24bit : pf8bit);
      converted.SetPixelFormat(format);
      ASSERT_EQ(unfilled.RowBytes(), filled.RowBytes());
      EXPECT_EQ(unfilled.ColorTable(), filled.ColorTable());
      const int from = width * BitsOf(format) / 8;
      for (int y = 0; y < 3; ++y) {
        const std::uint8_t* tail = filled.ScanLine(y) + from;
        const std::uint8_t* end = filled.ScanLine(y) + filled.RowBytes();
        EXPECT_TRUE(std::equal(tail, end, unfilled.ScanLine(y) + from)) << "unfilled, row " << y;
        EXPECT_TRUE(std::equal(tail, end, converted.ScanLine(y) + from)) << "converted, row " << y;
      }
    }
  }
}

TEST(Bitmap, EightToTwentyFourGoesThroughThePalette) {
  TBitmap b(3, 1, pf8bit);
  b.SetColorTable({ColorEntry(RGB(1, 2, 3)), ColorEntry(RGB(200, 100, 50)), ColorEntry(clWhite)});
  b.ScanLine(0)[0] = 1;
  b.ScanLine(0)[1] = 0;
  b.ScanLine(0)[2] = 2;
  b.SetPixelFormat(pf24bit);
  EXPECT_EQ(b.PixelFormat(), pf24bit);
  const std::uint8_t* row = b.ScanLine(0);
  EXPECT_EQ((std::vector<int>(row, row + 9)), (std::vector<int>{50, 100, 200, 3, 2, 1, 255, 255, 255}));
}

TEST(Bitmap, RoundTripThroughEveryFormatKeepsPaletteColours) {
  // Colours of the 16-colour table survive every direct format and come back to the same indexes.
  TBitmap b(16, 1, pf4bit);
  for (int x = 0; x < 16; ++x) b.SetPixelColor(x, 0, EntryColor(DefaultColorTable(pf4bit)[x]));
  for (TPixelFormat f : {pf8bit, pf24bit, pf32bit, pfDevice, pf4bit}) {
    b.SetPixelFormat(f);
    for (int x = 0; x < 16; ++x) EXPECT_EQ(b.GetPixelColor(x, 0), EntryColor(DefaultColorTable(pf4bit)[x])) << int(f);
  }
}

TEST(Bitmap, CanvasSurvivesFormatChangeAndAssign) {
  TBitmap b(2, 2, pf8bit);
  TCanvas& canvas = b.Canvas();
  b.SetPixelFormat(pf24bit);
  TBitmap other(1, 1, pf24bit);
  b.Assign(other);
  canvas.Brush.Color = clRed;
  canvas.FillRect(Rect(0, 0, 1, 1));
  EXPECT_EQ(b.GetPixelColor(0, 0), clRed);
}

TEST(Bitmap, RefusesHugeSizesBeforeChanging) {
  TBitmap b(2, 2, pf24bit);
  EXPECT_THROW(b.SetSize(1 << 16, 1 << 16), EOutOfResources);
  EXPECT_THROW(b.SetSize(-1, 2), EInvalidGraphic);
  EXPECT_EQ(b.Width(), 2);
  EXPECT_EQ(b.Height(), 2);
}

// A decoded picture of 4-byte pixels composited in its own memory gives the bitmap the copying composite gives:
// narrow pictures (row padding of 0 to 3 bytes, rows that end up in place), and one whose block is mapped on its
// own and then shrunk to the bitmap.
TEST(Bitmap, CompositeInPlaceEqualsTheCopy) {
  for (const TPoint size : {TPoint{1, 3}, TPoint{2, 2}, TPoint{3, 4}, TPoint{5, 7}, TPoint{1100, 1000}}) {
    SCOPED_TRACE(testing::Message() << size.X << " x " << size.Y);
    const std::size_t bytes = std::size_t(size.X) * 4 * size.Y;
    TPixelMemory bgra(bytes);
    std::uint32_t state = 12345;
    for (std::size_t i = 0; i < bytes; ++i) bgra.data()[i] = std::uint8_t((state = state * 1103515245 + 12345) >> 16);
    const TBitmap copied = rasterimage::CompositeOver(bgra.data(), size.X, size.Y, 0x204060);
    const TBitmap inPlace = rasterimage::CompositeInPlace(std::move(bgra), size.X, size.Y, 0x204060);
    ASSERT_EQ(inPlace.Width(), size.X);
    ASSERT_EQ(inPlace.Height(), size.Y);
    ASSERT_EQ(inPlace.RowBytes(), copied.RowBytes());
    EXPECT_TRUE(std::equal(copied.Bits(), copied.Bits() + copied.RowBytes() * size.Y, inPlace.Bits()));
  }
  TPixelMemory small(10);
  EXPECT_THROW(TBitmap(2, 2, std::move(small), TBitmap::Unfilled), EInvalidArgument);
}
