// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gifimage/GIFImage.h"
#include "platform/Bitmap.h"
#include "platform/Errors.h"
#include "platform/Gdi.h"
#include "platform/Palette.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::ExpectRaises;

// The position in the list becomes the palette index, which the pixel values in the tests below
// rely on.
std::vector<TPaletteEntry> Entries(std::initializer_list<TColor> colours) {
  std::vector<TPaletteEntry> out;
  for (TColor c : colours) out.push_back(ColorEntry(c, PC_NOCOLLAPSE));
  return out;
}

// An 8-bit bitmap whose pixel (x, y) is index rows[y][x] of table.
TBitmap IndexedBitmap(const std::vector<std::vector<std::uint8_t>>& rows, std::vector<TPaletteEntry> table) {
  // The first row sets the width, so there must be at least one row and all must be equally long:
  // the copy below takes each row's own length and would run past the scan line if one were
  // longer.
  TBitmap b(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()), pf8bit);
  b.SetColorTable(std::move(table));
  for (std::size_t y = 0; y < rows.size(); ++y) std::memcpy(b.ScanLine(int(y)), rows[y].data(), rows[y].size());
  return b;
}

// Widened to int, so pixel bytes compare directly with plain lists of numbers.
std::vector<int> Bytes(const std::uint8_t* p, std::size_t n) { return std::vector<int>(p, p + n); }

}  // namespace

TEST(DIB, RowBytesAndBitsPerPixel) {
  struct Rows {
    int count, bits, bytes;
  };
  // Rows are padded up to whole 32-bit units. Five 24-bit pixels are 120 bits, rounded to 128, so
  // 16 bytes; 33 pixels of 1 bit need a second unit, so 8 bytes; nine of 4 bits are 36 bits, again
  // 8 bytes.
  const Rows rows[] = {{96, 8, 96}, {5, 24, 16}, {5, 8, 8}, {33, 1, 8}, {9, 4, 8}, {0, 8, 0}, {1, 24, 4}};
  for (const Rows& r : rows) {
    SCOPED_TRACE(testing::Message() << r.count << " pixels of " << r.bits << " bits");
    EXPECT_EQ(AlignedRowBytes(r.count, r.bits, 32), std::uint32_t(r.bytes));
  }
  struct Colours {
    int colours, bits;
  };
  // The smallest number of bits whose power of two reaches the count: 128 colours fit in 7 bits,
  // 129 need 8. One colour still takes a bit, and only zero colours give 0.
  const Colours colours[] = {{0, 0}, {1, 1},   {2, 1},   {3, 2},   {4, 2},  {5, 3},
                             {8, 3}, {128, 7}, {129, 8}, {256, 8}, {257, 9}};
  for (const Colours& c : colours) {
    SCOPED_TRACE(testing::Message() << c.colours << " colours");
    EXPECT_EQ(BitsPerPixelFor(c.colours), c.bits);
  }
}

TEST(DIB, WriterHeaderAndColourTable) {
  std::vector<TPaletteEntry> four = Entries({RGB(1, 2, 3), clRed, RGB(10, 20, 30), clWhite});
  std::vector<TPaletteEntry> many(300, ColorEntry(RGB(7, 8, 9)));
  PaletteHandle fourPalette(CreatePalette(four)), manyPalette(CreatePalette(many));
  struct Case {
    const char* name;
    TPixelFormat format;
    HPALETTE palette;
    int headerSize, bitCount, clrUsed, important;
  };
  // An 8-bit header block is 40 bytes plus 256 entries of 4, so 1064, however few colours the
  // palette has. The colours used are therefore given as 256, while the important ones count the
  // palette's own entries, capped at 256.
  const Case cases[] = {
      {"8 bits, four colours", pf8bit, fourPalette.get(), 1064, 8, 256, 4},
      {"8 bits, no palette", pf8bit, nullptr, 1064, 8, 256, 0},
      {"8 bits, 300 colours", pf8bit, manyPalette.get(), 1064, 8, 256, 256},
      {"24 bits ignore the palette", pf24bit, fourPalette.get(), 40, 24, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TBitmap target;
    TDIBWriter writer(target, c.format, 5, 3, c.palette);
    // The constructor allocates nothing; the first RowAddress call creates the blocks, so the
    // header can be read only after it.
    EXPECT_EQ(writer.HeaderBlock(), nullptr);
    writer.RowAddress(0);
    ASSERT_NE(writer.HeaderBlock(), nullptr);
    EXPECT_EQ(writer.HeaderBlockSize(), c.headerSize);
    const BITMAPINFOHEADER& h = writer.HeaderBlock()->bmiHeader;
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biWidth, 5);
    EXPECT_EQ(h.biHeight, 3);
    EXPECT_EQ(h.biPlanes, 1);
    EXPECT_EQ(h.biBitCount, c.bitCount);
    EXPECT_EQ(h.biCompression, BI_RGB);
    // Zero is allowed here for uncompressed BI_RGB pictures, whose size follows from the
    // dimensions.
    EXPECT_EQ(h.biSizeImage, 0u);
    EXPECT_EQ(h.biXPelsPerMeter, 0);
    EXPECT_EQ(h.biClrUsed, std::uint32_t(c.clrUsed));
    EXPECT_EQ(h.biClrImportant, std::uint32_t(c.important));
    // A 24-bit header block ends after its 40 bytes, so there is no colour table to read.
    if (c.format != pf8bit) continue;
    const HPALETTE p = c.palette;
    for (int i = 0; i < 256; ++i) {
      // RGBQUAD keeps blue first, while a palette entry keeps red first. Entries past the
      // palette's own are zero. With no palette the important count is 0, so the null handle is
      // never dereferenced.
      const RGBQUAD expected =
          i < c.important ? RGBQUAD{p->Entries[i].peBlue, p->Entries[i].peGreen, p->Entries[i].peRed, 0} : RGBQUAD{};
      ASSERT_EQ(writer.HeaderBlock()->bmiColors[i], expected) << "entry " << i;
    }
  }
}

TEST(DIB, WriterRowsAreBottomUpAndCleared) {
  struct Case {
    TPixelFormat format;
    int width, height, rowBytes;
  };
  const Case cases[] = {{pf8bit, 96, 4, 96}, {pf24bit, 5, 3, 16}, {pf8bit, 5, 3, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << int(c.format) << " width " << c.width);
    TBitmap target;
    TDIBWriter writer(target, c.format, c.width, c.height, nullptr);
    // This call has to come first, because it creates the pixel block that the checks below read.
    const std::uint8_t* top = writer.RowAddress(0);
    EXPECT_EQ(writer.PixelBlockSize(), std::int64_t(c.rowBytes) * c.height);
    // Row 0 is the top of the picture but the last row in memory: for 96 x 4 it starts at byte
    // 288, and each following row lies one row size lower.
    EXPECT_EQ(top, writer.PixelBlock() + (c.height - 1) * c.rowBytes);
    EXPECT_EQ(writer.RowAddress(c.height - 1), writer.PixelBlock());
    EXPECT_EQ(writer.RowAddress(0) - writer.RowAddress(1), c.rowBytes);
    // The whole block is zero, padding included, so a caller may leave pixels unwritten and still
    // get index 0 or black.
    EXPECT_EQ(Bytes(writer.PixelBlock(), std::size_t(writer.PixelBlockSize())),
              std::vector<int>(std::size_t(writer.PixelBlockSize()), 0));
  }
}

TEST(DIB, WriterErrors) {
  struct Construction {
    const char* name;
    TPixelFormat format;
    int width, height;
    const char* message;
  };
  // These are refused by the constructor itself, before a writer exists. Only a zero dimension is
  // refused there; negative ones pass and fail later, in RowAddress.
  const Construction constructions[] = {
      {"1 bit", pf1bit, 4, 4, "Unsupported PixelFormat"},    {"4 bits", pf4bit, 4, 4, "Unsupported PixelFormat"},
      {"32 bits", pf32bit, 4, 4, "Unsupported PixelFormat"}, {"device", pfDevice, 4, 4, "Unsupported PixelFormat"},
      {"width 0", pf8bit, 0, 4, "Invalid image dimensions"}, {"height 0", pf24bit, 4, 0, "Invalid image dimensions"},
  };
  for (const Construction& c : constructions) {
    SCOPED_TRACE(c.name);
    TBitmap target;
    ExpectRaises<GIFException>([&] { TDIBWriter writer(target, c.format, c.width, c.height, nullptr); }, c.message);
  }

  struct Row {
    const char* name;
    int width, height, row;
  };
  // Valid rows run from 0 to height - 1, so a height of 3 refuses row 3, and a negative height has
  // no valid row at all.
  const Row rows[] = {{"above the top", 4, 3, -1}, {"below the bottom", 4, 3, 3}, {"negative height", 4, -3, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TBitmap target;
    TDIBWriter writer(target, pf8bit, r.width, r.height, nullptr);
    ExpectRaises<EInvalidGraphicOperation>([&] { writer.RowAddress(r.row); }, "Scan line index out of range");
  }

  // Blocks that cannot be had: negative widths (whose 32-bit row size is empty or gigabytes) and pictures larger
  // than any bitmap. Nothing stays allocated and the target is untouched.
  struct Memory {
    const char* name;
    TPixelFormat format;
    int width, height;
  };
  // The last case has a negative height and asks for row 0, which is outside the picture, yet the
  // memory error is the one raised: the blocks are obtained before the row index is checked.
  // Compare the height of -3 above, where the allocation succeeds and the index error follows.
  const Memory memory[] = {{"width -1", pf8bit, -1, 4},
                           {"width -5", pf8bit, -5, 1},
                           {"width -2, 24 bits", pf24bit, -2, 2},
                           {"20000 x 20000", pf8bit, 20000, 20000},
                           {"70000 x -70000", pf24bit, 70000, -70000}};
  for (const Memory& m : memory) {
    SCOPED_TRACE(m.name);
    // A small target of known size and format, so that any change to it would show.
    TBitmap target(2, 1, pf24bit);
    {
      // The inner scope makes the writer's destructor run before the target is checked: after a
      // failed allocation it must have nothing to store.
      TDIBWriter writer(target, m.format, m.width, m.height, nullptr);
      ExpectRaises<EOutOfMemory>([&] { writer.RowAddress(0); }, "Failed to allocate memory for GIF DIB");
      EXPECT_EQ(writer.HeaderBlock(), nullptr);
      EXPECT_EQ(writer.PixelBlock(), nullptr);
    }
    EXPECT_EQ(target.Width(), 2);
    EXPECT_EQ(target.PixelFormat(), pf24bit);
  }
}

// Destroying a writer hands its picture to the target only if a row was asked for. Here none was,
// so no blocks exist and the 3 x 1 bitmap keeps its size, format and colours.
TEST(DIB, WriterWithoutRowsLeavesTargetUntouched) {
  TBitmap target = IndexedBitmap({{1, 0, 1}}, Entries({clBlack, clRed}));
  { TDIBWriter writer(target, pf24bit, 7, 5, nullptr); }
  EXPECT_EQ(target.Width(), 3);
  EXPECT_EQ(target.Height(), 1);
  EXPECT_EQ(target.PixelFormat(), pf8bit);
  EXPECT_EQ(target.GetPixelColor(0, 0), clRed);
}

TEST(DIB, WriterStoresIntoTarget) {
  const std::vector<TPaletteEntry> four = Entries({RGB(1, 2, 3), clRed, RGB(10, 20, 30), clWhite});
  PaletteHandle palette(CreatePalette(four));
  TBitmap target(9, 9, pf24bit);  // replaced entirely
  {
    // The picture is stored when this scope ends, so the target must outlive the writer.
    TDIBWriter writer(target, pf8bit, 3, 2, palette.get());
    const std::uint8_t rows[2][3] = {{0, 1, 2}, {3, 2, 1}};
    // Filled bottom row first: each address is worked out from the row number, so the order of the
    // calls does not matter.
    for (int y : {1, 0}) std::memcpy(writer.RowAddress(y), rows[y], 3);
    EXPECT_EQ(target.Width(), 9);  // nothing reaches the target before the writer goes
  }
  ASSERT_EQ(target.Width(), 3);
  ASSERT_EQ(target.Height(), 2);
  EXPECT_EQ(target.PixelFormat(), pf8bit);
  // A longer table is accepted, since an 8-bit header describes 256 entries; only the palette's
  // four are compared.
  ASSERT_GE(target.ColorTable().size(), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(EntryColor(target.ColorTable()[i]), EntryColor(four[i])) << i;
  // Scan lines count from the top, like RowAddress, so the bottom-up storage does not show here.
  EXPECT_EQ(Bytes(target.ScanLine(0), 3), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(Bytes(target.ScanLine(1), 3), (std::vector<int>{3, 2, 1}));

  // 24 bits: blue, green, red per pixel; Store hands the picture over at once and frees the blocks.
  TDIBWriter writer(target, pf24bit, 2, 3, nullptr);
  for (int y = 0; y < 3; ++y) {
    std::uint8_t* row = writer.RowAddress(y);
    for (int x = 0; x < 2; ++x) {
      // Values differ by row, column and channel, so swapped rows or channels would be noticed:
      // pixel (1, 2) holds blue 21, green 100, red 201.
      row[3 * x] = std::uint8_t(10 * y + x);  // blue
      row[3 * x + 1] = 100;
      row[3 * x + 2] = std::uint8_t(200 + x);  // red
    }
  }
  // Row addresses obtained earlier are no longer valid after this. The writer itself lives on to
  // the end of the test, and its destructor then finds no blocks left.
  writer.Store();
  EXPECT_EQ(writer.PixelBlock(), nullptr);
  ASSERT_EQ(target.Width(), 2);
  ASSERT_EQ(target.Height(), 3);
  EXPECT_EQ(target.PixelFormat(), pf24bit);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 2; ++x)
      EXPECT_EQ(target.GetPixelColor(x, y), RGB(std::uint8_t(200 + x), 100, std::uint8_t(10 * y + x)));
}

TEST(DIB, ReaderConvertsTheBitmapInPlace) {
  TBitmap bitmap = IndexedBitmap({{0, 1}, {1, 2}}, Entries({RGB(1, 2, 3), RGB(200, 100, 50), clWhite}));
  {
    // The constructor converts the caller's bitmap to the asked format, so an indexed bitmap loses
    // its indexes; a caller that still needs them must work on a copy.
    TDIBReader reader(bitmap, pf24bit);
    EXPECT_EQ(reader.PixelFormat(), pf24bit);
    // The reader hands out the bitmap's own scan lines, not a copy, so the address is usable only
    // as long as the bitmap keeps its pixels.
    EXPECT_EQ(reader.RowAddress(1), bitmap.ScanLine(1));
    // Index 0 is RGB(1, 2, 3), stored blue first as 3, 2, 1; index 1 becomes 50, 100, 200.
    EXPECT_EQ(Bytes(reader.RowAddress(0), 6), (std::vector<int>{3, 2, 1, 50, 100, 200}));
    ExpectRaises<EInvalidGraphicOperation>([&] { reader.RowAddress(2); }, "Scan line index out of range");
  }
  // The conversion stays after the reader is gone.
  EXPECT_EQ(bitmap.PixelFormat(), pf24bit);
  EXPECT_EQ(bitmap.GetPixelColor(1, 1), clWhite);
}

TEST(DIB, HeaderSizes) {
  struct Case {
    TPixelFormat bitmapFormat, asked;
    int headerSize;
    std::uint32_t imageSize;
  };
  // Both sizes follow the asked format, not the bitmap's own. The header is 40 bytes plus 4 for
  // each of 2^bits colours: 48 for 1 bit, 104 for 4 bits, 1064 for 8, and 40 alone for 24. A row
  // of five pixels takes 4, 4, 8 or 16 bytes, times three rows.
  const Case cases[] = {
      {pf24bit, pf8bit, 1064, 8 * 3}, {pf24bit, pf1bit, 48, 4 * 3},    {pf24bit, pf4bit, 104, 4 * 3},
      {pf24bit, pf24bit, 40, 16 * 3}, {pfDevice, pf8bit, 1064, 8 * 3}, {pf1bit, pf24bit, 40, 16 * 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "bitmap " << int(c.bitmapFormat) << " asked " << int(c.asked));
    TBitmap bitmap(5, 3, c.bitmapFormat);
    std::int32_t headerSize = -1;
    std::uint32_t imageSize = 0;
    InternalGetDIBSizes(&bitmap, headerSize, imageSize, c.asked);
    EXPECT_EQ(headerSize, c.headerSize);
    EXPECT_EQ(imageSize, c.imageSize);
  }

  // A DIB section gives its own header; a device bitmap only its size.
  TBitmap section(5, 3, pf8bit), device(5, 3, pfDevice);
  BITMAPINFOHEADER h;
  FillDIBHeader(&section, h, pf24bit);
  // The count of 256 comes from the section's own 8-bit header, while the bit count is replaced by
  // the asked format, so the two fields describe different formats here.
  EXPECT_EQ(h.biClrUsed, 256u);
  EXPECT_EQ(h.biBitCount, 24);
  FillDIBHeader(&device, h, pf24bit);
  EXPECT_EQ(h.biClrUsed, 0u);
  EXPECT_EQ(h.biSize, 40u);
  EXPECT_EQ(h.biWidth, 5);
  EXPECT_EQ(h.biHeight, 3);
  // Three rows of 16 bytes, worked out for the asked 24 bits.
  EXPECT_EQ(h.biSizeImage, 48u);

  struct Error {
    const char* name;
    TBitmap* bitmap;
    TPixelFormat asked;
    const char* message;
  };
  // A bitmap object that exists but has no size is refused with the same message as a null
  // pointer.
  TBitmap empty;
  const Error errors[] = {
      {"no bitmap", nullptr, pf8bit, "Bitmap image is not valid"},
      {"empty bitmap", &empty, pf8bit, "Bitmap image is not valid"},
      {"32 bits", &section, pf32bit, "Unsupported PixelFormat"},
      {"16 bits", &section, pf16bit, "Unsupported PixelFormat"},
      {"device", &section, pfDevice, "Unsupported PixelFormat"},
  };
  for (const Error& e : errors) {
    SCOPED_TRACE(e.name);
    std::int32_t headerSize;
    std::uint32_t imageSize;
    ExpectRaises<GIFException>([&] { InternalGetDIBSizes(e.bitmap, headerSize, imageSize, e.asked); }, e.message);
    BITMAPINFO info;
    std::uint8_t bits[64];
    // The copying function makes the same checks with the same messages as the size query, so it
    // may be called without asking for the sizes first.
    ExpectRaises<GIFException>([&] { InternalGetDIB(e.bitmap, nullptr, info, bits, e.asked); }, e.message);
  }
}

TEST(DIB, InternalGetDIBCopiesRowsBottomUp) {
  const std::vector<TPaletteEntry> table = Entries({clBlack, RGB(250, 250, 250), RGB(0, 0, 200), RGB(90, 90, 90)});
  TBitmap bitmap = IndexedBitmap({{0, 1, 2}, {3, 2, 1}}, table);
  // None of these greys equals a colour of the bitmap except black, so the palette case depends on
  // the nearest-colour search.
  const std::vector<TPaletteEntry> grey = Entries({clWhite, clBlack, RGB(128, 128, 128)});
  PaletteHandle greyPalette(CreatePalette(grey));

  struct Case {
    const char* name;
    TPixelFormat asked;
    HPALETTE palette;
    std::vector<int> bits;        // both rows, bottom row first
    std::vector<TColor> colours;  // expected colour table; the rest of 2^bits entries zero
  };
  // Rows of three 8-bit pixels are padded to 4 bytes, bottom row first. At 1 bit the bottom row is
  // dark, dark, light, so bits 001 in the high end of the byte, 0x20. With the grey palette blue
  // 200 goes to grey 128, not black: the squared distance is 128² + 128² + 72² = 37952 against
  // 40000.
  const Case cases[] = {
      {"own table keeps indexes",
       pf8bit,
       nullptr,
       {3, 2, 1, 0, 0, 1, 2, 0},
       {clBlack, RGB(250, 250, 250), RGB(0, 0, 200), RGB(90, 90, 90)}},
      {"24 bits",
       pf24bit,
       nullptr,
       {90, 90, 90, 200, 0, 0, 250, 250, 250, 0, 0, 0, 0, 0, 0, 250, 250, 250, 200, 0, 0, 0, 0, 0},
       {}},
      {"1 bit maps to black and white", pf1bit, nullptr, {0x20, 0, 0, 0, 0x40, 0, 0, 0}, {clBlack, clWhite}},
      {"palette maps by colour",
       pf8bit,
       greyPalette.get(),
       {2, 2, 0, 0, 1, 0, 2, 0},
       {clWhite, clBlack, RGB(128, 128, 128)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::int32_t headerSize;
    std::uint32_t imageSize;
    InternalGetDIBSizes(&bitmap, headerSize, imageSize, c.asked);
    // Must hold before the buffers are compared, because the buffer gets its size from this value.
    ASSERT_EQ(imageSize, c.bits.size());
    BITMAPINFO info;
    // Filled with a value no case expects, so padding bytes that were left unwritten would show
    // up.
    std::vector<std::uint8_t> bits(imageSize, 0xEE);
    EXPECT_TRUE(InternalGetDIB(&bitmap, c.palette, info, bits.data(), c.asked));
    EXPECT_EQ(info.bmiHeader.biHeight, 2);
    EXPECT_EQ(Bytes(bits.data(), bits.size()), c.bits);
    if (c.asked == pf24bit) continue;
    // The table always has 2^bits entries; those past the listed colours must be zero, which
    // equals black.
    for (int i = 0; i < (1 << info.bmiHeader.biBitCount); ++i) {
      const TColor colour = i < int(c.colours.size()) ? c.colours[i] : clBlack;
      EXPECT_EQ(info.bmiColors[i], (RGBQUAD{GetBValue(colour), GetGValue(colour), GetRValue(colour), 0}))
          << "entry " << i;
    }
  }
  // 4 bits without a palette: the 16 VGA colours; grey 90 goes to grey 128 (7), blue 200 to blue 255 (12).
  BITMAPINFO info;
  std::vector<std::uint8_t> bits(8, 0xEE);
  EXPECT_TRUE(InternalGetDIB(&bitmap, nullptr, info, bits.data(), pf4bit));
  // Two pixels share a byte, the left one in the high half: the bottom row 7, 12, 15 becomes 0x7C,
  // 0xF0 and the top row 0, 15, 12 becomes 0x0F, 0xC0, each padded to 4 bytes.
  EXPECT_EQ(Bytes(bits.data(), 8), (std::vector<int>{0x7C, 0xF0, 0, 0, 0x0F, 0xC0, 0, 0}));
}

TEST(DIB, GetDIBitsCopiesOnlyRowsInsideTheBitmap) {
  TBitmap bitmap = IndexedBitmap({{1}, {2}, {3}}, Entries({clBlack, clRed, clLime, clBlue}));
  BITMAPINFO info{};
  info.bmiHeader.biSize = 40;
  info.bmiHeader.biWidth = 1;
  info.bmiHeader.biHeight = 3;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 8;
  struct Case {
    const char* name;
    int start, lines, copied;
    std::vector<int> rows;
  };
  // With a positive height DIB row 0 is the bottom one, so rows 0, 1, 2 hold 3, 2, 1. Starting at
  // 1 with five lines finds only rows 1 and 2. Starting at -1 leaves the first buffer row
  // untouched and puts row 0 into the second: skipped rows keep their place in the buffer.
  const Case cases[] = {
      {"middle and top", 1, 5, 2, {2, 1, 0xEE}},
      {"before the first", -1, 2, 1, {0xEE, 3, 0xEE}},
      {"none", 3, 2, 0, {0xEE, 0xEE, 0xEE}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Room for four rows is enough even when five lines are asked for, because only rows that
    // exist are written.
    std::vector<std::uint8_t> bits(16, 0xEE);
    EXPECT_EQ(GetDIBits(&bitmap, nullptr, c.start, c.lines, bits.data(), &info), c.copied);
    // Row i of the buffer holds DIB row start + i; each row is 4 bytes.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(bits[4 * i], c.rows[i]) << "buffer row " << i;
  }
  // A negative height reverses the order, so the buffer now starts with the top row and reads 1,
  // 2, 3.
  info.bmiHeader.biHeight = -3;  // top-down
  std::vector<std::uint8_t> bits(12, 0xEE);
  EXPECT_EQ(GetDIBits(&bitmap, nullptr, 0, 3, bits.data(), &info), 3);
  EXPECT_EQ((std::vector<int>{bits[0], bits[4], bits[8]}), (std::vector<int>{1, 2, 3}));
  // The header's width no longer matches the one-pixel bitmap, and the call reports 0 rows copied
  // instead of raising.
  info.bmiHeader.biWidth = 2;
  EXPECT_EQ(GetDIBits(&bitmap, nullptr, 0, 3, bits.data(), &info), 0);
}
