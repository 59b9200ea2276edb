// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/Errors.h"
#include "platform/LittleEndian.h"
#include "platform/Stream.h"
#include "tests/support/BmpBuilder.h"
#include "tests/support/TestSupport.h"

using testsupport::BmpBuilder;
using testsupport::PackDirect;
using testsupport::PackIndexed;
using testsupport::Picture;
using testsupport::TableOf;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Runs a whole file image through LoadFromStream and hands back the bitmap. It checks nothing
// itself: a refused file leaves as an exception and ends the calling test, so files meant to fail
// go through ExpectInvalid instead.
TBitmap Load(const Bytes& file) {
  TBytesStream stream(file.data(), file.size());
  TBitmap bitmap;
  bitmap.LoadFromStream(stream);
  return bitmap;
}

// Returns exactly the bytes SaveToStream wrote, so a test can look at header fields by their file
// offset and feed the same bytes back to a load.
Bytes Save(TBitmap& bitmap) {
  TMemoryStream stream;
  bitmap.SaveToStream(stream);
  return stream.Release();
}

using testsupport::ReadFile;

// Reads four bytes, low byte first, without a bounds check, so at + 3 must lie inside the file.
// The top byte is widened to unsigned before its shift, because a byte of 0x80 or more moved up by
// 24 does not fit a signed int.
std::uint32_t U32At(const Bytes& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t(b[at + 3]) << 24);
}
// Overwrites four bytes in place, low byte first, and keeps the length; the offset must already
// exist. Poking std::uint32_t(-3) at 22, for example, writes FD FF FF FF, which reads back as a
// height of -3.
void Poke32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(v >> (8 * i));
}
void Poke16(Bytes& b, std::size_t at, std::uint16_t v) {
  b[at] = std::uint8_t(v);
  b[at + 1] = std::uint8_t(v >> 8);
}

// Rows are given top first, one letter a pixel, and all as long as the first, which must exist.
// The two size assertions come before the loops since the loops index rows by the bitmap's own
// size. A failed assertion leaves only this helper; the calling test goes on.
void ExpectPicture(const TBitmap& bitmap, const Picture& rows) {
  ASSERT_EQ(bitmap.Height(), int(rows.size()));
  ASSERT_EQ(bitmap.Width(), int(rows[0].size()));
  for (int y = 0; y < bitmap.Height(); ++y)
    for (int x = 0; x < bitmap.Width(); ++x)
      EXPECT_EQ(bitmap.GetPixelColor(x, y), testsupport::LegendColor(rows[y][x])) << "pixel " << x << "," << y;
}

// A loaded row carries nothing past its last pixel: the bits after it up to the row's end are zero.
void ExpectZeroPadding(const TBitmap& bitmap) {
  // Counted in bits, because a row may end inside a byte: nine pixels at 1 bit use bits 0 to 8, so
  // the check starts at the second bit of the second byte.
  const int used = bitmap.Width() * bitmap.BitsPerPixel();
  for (int y = 0; y < bitmap.Height(); ++y) {
    const std::uint8_t* row = bitmap.ScanLine(y);
    // Bit i is counted from the left, the high bit of each byte first: bit 9 is in byte 1, shifted
    // down by 7 - 1 = 6.
    for (int i = used; i < 8 * bitmap.RowBytes(); ++i)
      ASSERT_EQ((row[i / 8] >> (7 - i % 8)) & 1, 0) << "row " << y << " bit " << i;
  }
}

// The pixel bits of every row (padding left out).
bool SamePixels(const TBitmap& a, const TBitmap& b) {
  // Size and depth are compared first, so that the bit loop below reads both rows within the same
  // bounds.
  if (a.Width() != b.Width() || a.Height() != b.Height() || a.BitsPerPixel() != b.BitsPerPixel()) return false;
  // Bits rather than bytes are compared so that leftover bits in a row's last byte cannot make
  // equal pictures differ. At 9 pixels of 1 bit, only the top bit of the second byte counts.
  const int bits = a.Width() * a.BitsPerPixel();
  for (int y = 0; y < a.Height(); ++y) {
    const std::uint8_t* p = a.ScanLine(y);
    const std::uint8_t* q = b.ScanLine(y);
    for (int i = 0; i < bits; ++i)
      if (((p[i / 8] >> (7 - i % 8)) & 1) != ((q[i / 8] >> (7 - i % 8)) & 1)) return false;
  }
  return true;
}

// Turns the colours a test writes down into the entry type ColorTable() is compared with. Order
// and duplicates are kept, as an entry's place is the pixel value that selects it.
std::vector<TPaletteEntry> Entries(const std::vector<TColor>& colours) {
  std::vector<TPaletteEntry> out;
  for (TColor c : colours) out.push_back(ColorEntry(c));
  return out;
}

// A binary PPM (P6, maxval 255) as width, height and red, green, blue bytes.
struct Ppm {
  int Width = 0, Height = 0;
  // Three bytes a pixel, top row first, with no row padding: pixel (x, y) starts at (y * Width +
  // x) * 3.
  Bytes Rgb;
};

// Problems are recorded as test failures without stopping, and a Ppm is returned all the same. If
// the file cannot be opened, both sizes are 0, so the size assertions in ExpectSameAsPeer then
// stop the comparison.
Ppm ReadPpm(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxval = 0;
  Ppm p;
  in >> magic >> p.Width >> p.Height >> maxval;
  // The number before it leaves the single whitespace byte that ends the header unread. Without
  // this step every colour byte would be shifted by one place.
  in.get();
  p.Rgb.resize(std::size_t(p.Width) * p.Height * 3);
  // Asking for just the expected count keeps the stream good when the pixels are complete, while a
  // short file sets the failure bits that the last check sees.
  in.read(reinterpret_cast<char*>(p.Rgb.data()), std::streamsize(p.Rgb.size()));
  EXPECT_EQ(magic, "P6");
  EXPECT_EQ(maxval, 255);
  EXPECT_TRUE(in.good()) << path;
  return p;
}

// Compares a bitmap with a peer's decoding, each channel within tolerance.
void ExpectSameAsPeer(const TBitmap& bitmap, const Ppm& peer, int tolerance) {
  // Both sizes must match before the loops, which run over the peer's size and use it to index its
  // bytes.
  ASSERT_EQ(bitmap.Width(), peer.Width);
  ASSERT_EQ(bitmap.Height(), peer.Height);
  for (int y = 0; y < peer.Height; ++y) {
    for (int x = 0; x < peer.Width; ++x) {
      const TColor c = bitmap.GetPixelColor(x, y);
      // The row number is widened before the multiplication, so the offset is worked out in
      // std::size_t and not in int.
      const std::uint8_t* q = &peer.Rgb[(std::size_t(y) * peer.Width + x) * 3];
      EXPECT_NEAR(GetRValue(c), q[0], tolerance) << "red at " << x << "," << y;
      EXPECT_NEAR(GetGValue(c), q[1], tolerance) << "green at " << x << "," << y;
      EXPECT_NEAR(GetBValue(c), q[2], tolerance) << "blue at " << x << "," << y;
    }
  }
}

// Loads a bad file into a bitmap that already holds a picture, and requires both the exact message
// and an untouched bitmap afterwards. Only EInvalidGraphic is caught; another exception type
// leaves the helper and fails the test that called it.
void ExpectInvalid(const Bytes& file, const std::string& message = SInvalidBitmap) {
  TBitmap bitmap = testsupport::RandomBitmap(3, 2, 7, pf8bit);
  // A table of the test's own is set so that a failed load that put back a default table, or
  // emptied it, would show in the last comparison.
  bitmap.SetColorTable(Entries(TableOf("KWR")));
  TBitmap before;
  // The copy is taken after the table is set and before the load, so it holds the state that a
  // refused load has to leave behind.
  before.Assign(bitmap);
  TBytesStream stream(file.data(), file.size());
  try {
    bitmap.LoadFromStream(stream);
    // Records the failure without leaving, so the checks on the bitmap's state below still run.
    ADD_FAILURE() << "loaded";
  } catch (const EInvalidGraphic& e) {
    EXPECT_EQ(e.Message(), message);
  }
  EXPECT_EQ(bitmap.PixelFormat(), before.PixelFormat());
  // SamePixels also compares width, height and depth, so a load that had already resized the
  // bitmap before failing is caught here.
  EXPECT_TRUE(SamePixels(bitmap, before));
  EXPECT_EQ(bitmap.ColorTable(), before.ColorTable());
}

// Nine pixels a row make a 1-bit row spill one pixel into a second byte, which exercises the
// partly used byte and the padding behind it.
const Picture kTwoColours = {"KWWKKWKWW", "WKKWKWWKK", "KKWWKWKKW"};
// Five pixels a row leave something to pad at several depths: a 4-bit row ends in half a byte (20
// bits), a 16-bit row takes 10 bytes and a 24-bit row 15, none a multiple of four.
const Picture kColours = {"RGBKW", "WKYCM", "MBGRK"};
// A letter's place is its colour index when this string is both the table and the packing key: K
// is 0, W is 1, R is 2, up to M at 7.
const std::string kLetters = "KWRGBYCM";

}  // namespace

// The headers' numbers: least significant byte first on any processor, signed ones in two's complement.
TEST(LittleEndian, ReadsAndWritesTheLowByteFirst) {
  // The bytes have high bits set where they matter: 01 80 must give 0x8001, FF FF must give -1 as
  // a signed value, and the last four, 00 00 00 80, give INT32_MIN when signed and 0x80000000 when
  // not.
  const std::uint8_t bytes[8] = {0x01, 0x80, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x80};
  EXPECT_EQ(littleendian::GetU16(bytes), 0x8001);
  EXPECT_EQ(littleendian::GetI16(bytes + 2), -1);
  EXPECT_EQ(littleendian::GetU32(bytes), 0xFFFF8001u);
  EXPECT_EQ(littleendian::GetI32(bytes + 4), INT32_MIN);
  EXPECT_EQ(littleendian::GetU64(bytes), 0x80000000FFFF8001u);
  std::uint8_t written[8] = {};
  // Three writes of two, two and four bytes rebuild the array that was read above, so reading and
  // writing are held to the same byte order.
  littleendian::PutU16(written, 0x8001);
  littleendian::PutU16(written + 2, 0xFFFF);
  littleendian::PutU32(written + 4, 0x80000000u);
  EXPECT_TRUE(std::equal(std::begin(written), std::end(written), std::begin(bytes)));
  // Each byte of this value differs, and byte i must come out as i + 1; a swapped or repeated byte
  // cannot go unnoticed.
  littleendian::PutU64(written, 0x0807060504030201u);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(written[i], i + 1);
}

// Saves a picture in each format, checks the file's header fields by offset and its row padding,
// then loads the file again and compares. Checking the raw bytes as well matters because a writer
// and reader that shared the same mistake would still agree with each other.
TEST(BitmapFile, RoundTripKeepsFormatPixelsAndTable) {
  struct Case {
    TPixelFormat format;
    int width, height;
    int tableSize;  // 0: the format's default table
    // The format the file comes back as. It differs from the saved one only for pfDevice, which is
    // written as 24 bits and so loads as pf24bit.
    TPixelFormat loaded;
    int bitCount;
    // The header's compression field: 0 is BI_RGB, 3 is BI_BITFIELDS. Only pf16bit needs 3,
    // because plain 16-bit BI_RGB means 5-5-5 and the 5-6-5 layout has to be spelled out in masks.
    std::uint32_t compression;
  };
  const Case cases[] = {
      {pf1bit, 13, 3, 0, pf1bit, 1, 0},   {pf1bit, 1, 1, 1, pf1bit, 1, 0},     {pf4bit, 9, 4, 0, pf4bit, 4, 0},
      {pf4bit, 3, 2, 5, pf4bit, 4, 0},    {pf8bit, 5, 3, 0, pf8bit, 8, 0},     {pf8bit, 6, 2, 3, pf8bit, 8, 0},
      {pf15bit, 3, 5, 0, pf15bit, 16, 0}, {pf16bit, 5, 2, 0, pf16bit, 16, 3},  {pf24bit, 7, 5, 0, pf24bit, 24, 0},
      {pf32bit, 3, 3, 0, pf32bit, 32, 0}, {pfDevice, 2, 2, 0, pf24bit, 24, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << int(c.format) << " " << c.width << "x" << c.height);
    TBitmap original = testsupport::RandomBitmap(c.width, c.height, 42, c.format);
    if (c.tableSize != 0) {
      std::vector<TPaletteEntry> table;
      // Every entry is different, so a lost or reordered one shows up. The largest table here has
      // 5 entries, which keeps i * 40 at 160 or less and within a byte.
      for (int i = 0; i < c.tableSize; ++i)
        table.push_back(TPaletteEntry{std::uint8_t(i * 40), std::uint8_t(255 - i), std::uint8_t(i * 7), 0});
      original.SetColorTable(table);
    }
    const Bytes file = Save(original);
    // The comparison acts as a factor of 1 or 0: a table is counted at four bytes an entry for 1,
    // 4 and 8 bits, and as nothing for direct colour.
    const std::size_t tableBytes = 4 * original.ColorTable().size() * (c.bitCount <= 8);
    // File header, info header, three 4-byte masks if present, then the table. The 4-bit case with
    // 5 entries gives 14 + 40 + 0 + 20 = 74; the 5-6-5 case gives 14 + 40 + 12 + 0 = 66.
    const std::size_t offBits = 14 + 40 + (c.compression == 3 ? 12 : 0) + tableBytes;
    // The offsets count from the start of the file, with the info header at 14: 2 is the file
    // size, 10 the start of the pixels, 14 the info header's size, 22 the height, 28 the bit
    // count, 30 the compression, 38 the horizontal resolution and 46 the colours used.
    EXPECT_EQ(U32At(file, 2), file.size());
    EXPECT_EQ(U32At(file, 10), offBits);
    EXPECT_EQ(file.size(), offBits + std::size_t(original.RowBytes()) * c.height);
    EXPECT_EQ(U32At(file, 14), 40u);
    // A positive height is expected, which in a BMP means that the rows are stored bottom-up.
    EXPECT_EQ(U32At(file, 22), std::uint32_t(c.height));
    EXPECT_EQ(file[28], c.bitCount);
    EXPECT_EQ(U32At(file, 30), c.compression);
    // In pixels per metre; 3780 comes to about 96 pixels per inch.
    EXPECT_EQ(U32At(file, 38), 3780u);
    // The count is written out even for a full table, where the format would also accept 0; direct
    // colour gives 0.
    EXPECT_EQ(U32At(file, 46), tableBytes / 4);

    // Row padding and the bits after a row's last pixel are written as zeros.
    const int usedBits = c.width * c.bitCount;
    // Rows are taken in file order, which is fine since the same rule holds for every row. With 7
    // pixels of 24 bits, 168 bits are used and the bits from 168 to the row's end must be zero.
    for (int y = 0; y < c.height; ++y) {
      const std::uint8_t* row = file.data() + offBits + std::size_t(y) * original.RowBytes();
      for (int i = usedBits; i < original.RowBytes() * 8; ++i)
        ASSERT_EQ((row[i / 8] >> (7 - i % 8)) & 1, 0) << "row " << y << " bit " << i;
    }

    TBytesStream stream(file.data(), file.size());
    TBitmap loaded;
    loaded.LoadFromStream(stream);
    // The load has to consume the file to its last byte, the final row's padding included.
    EXPECT_EQ(stream.Position(), std::int64_t(file.size()));
    EXPECT_EQ(loaded.PixelFormat(), c.loaded);
    EXPECT_TRUE(SamePixels(loaded, original));
    if (c.bitCount <= 8) {
      EXPECT_EQ(loaded.ColorTable(), original.ColorTable());
    }
  }
}

TEST(BitmapFile, SavingAnEmptyBitmapRaises) {
  // Covers no size at all and each dimension being zero alone, as a check on only one of them
  // would let another case through.
  for (auto [w, h] : {std::pair{0, 0}, std::pair{4, 0}, std::pair{0, 3}}) {
    SCOPED_TRACE(testing::Message() << w << "x" << h);
    TBitmap empty(w, h, pf8bit);
    TMemoryStream stream;
    try {
      empty.SaveToStream(stream);
      ADD_FAILURE() << "saved";
    } catch (const EInvalidGraphic& e) {
      EXPECT_EQ(e.Message(), "Cannot save an empty bitmap");
    }
    // Nothing may reach the stream before the refusal; a header written first and then abandoned
    // would be seen here.
    EXPECT_EQ(stream.Size(), 0);
  }
}

// Each case builds a file, loads it and checks four things: the chosen format, every pixel, zero
// bits behind each row, and the kept table entries for indexed files. A load that raises ends the
// whole test, so later cases are not reached.
TEST(BitmapFile, DecodesHandBuiltFiles) {
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas below can capture nothing and use only constants at
    // file scope, such as kColours.
    BmpBuilder (*make)();
    TPixelFormat format;
    // Always top row first, whichever order the file stores its rows in.
    Picture picture;
    int tableEntries;  // indexed files: how many of the builder's table entries the bitmap keeps
  };
  // One row a file, its builder kept on two lines beside the picture it must give.
  // clang-format off
  // RLE pictures: palette K W R G B; pixels no run reaches stay index 0 (black).
  const Case cases[] = {
      {"core header, 1 bit, RGBTRIPLE table",
       [] { BmpBuilder b; b.HeaderSize = 12; b.Width = 9; b.Height = 3; b.BitCount = 1; b.Table = TableOf("KW");
            b.Pixels = PackIndexed(1, kTwoColours, "KW"); return b; },
       pf1bit, kTwoColours, 2},
      {"1 bit, table of white then black",
       [] { BmpBuilder b; b.Width = 9; b.Height = 3; b.BitCount = 1; b.Table = TableOf("WK");
            // The same picture with the table turned round: black is now index 1. A loader that
            // took 0 for black without consulting the table would give the negative.
            b.Pixels = PackIndexed(1, kTwoColours, "WK"); return b; },
       pf1bit, kTwoColours, 2},
      {"1 bit, biClrUsed 5 keeps two entries, pixels after all five",
       [] { BmpBuilder b; b.Width = 9; b.Height = 3; b.BitCount = 1; b.ColorsUsed = 5; b.Table = TableOf("WKRGB");
            // One bit can select only two entries, yet all five lie in the file. The pixels
            // therefore start at 54 + 5 * 4 = 74, not at 62 as the two kept entries would suggest.
            b.Pixels = PackIndexed(1, kTwoColours, "WK"); return b; },
       pf1bit, kTwoColours, 2},
      {"4 bits bottom-up",
       [] { BmpBuilder b; b.Width = 5; b.Height = 3; b.BitCount = 4; b.ColorsUsed = 8; b.Table = TableOf(kLetters);
            b.Pixels = PackIndexed(4, kColours, kLetters); return b; },
       pf4bit, kColours, 8},
      {"4 bits top-down",
       [] { BmpBuilder b; b.Width = 5; b.Height = -3; b.BitCount = 4; b.ColorsUsed = 8; b.Table = TableOf(kLetters);
            // The negative height marks rows stored top-down, and the last argument packs them in
            // that order. The expected picture is the same as for the bottom-up file.
            b.Pixels = PackIndexed(4, kColours, kLetters, true); return b; },
       pf4bit, kColours, 8},
      {"4 bits, biClrUsed 0 and a bfOffBits that leaves room for 8 entries",
       [] { BmpBuilder b; b.Width = 5; b.Height = 3; b.BitCount = 4; b.Table = TableOf(kLetters);
            // With no count given, the table size has to come from the space before the pixels: 32
            // bytes make 8 entries, where 4 bits alone would suggest 16.
            b.Pixels = PackIndexed(4, kColours, kLetters); return b; },
       pf4bit, kColours, 8},
      {"8 bits, short table of 6",
       [] { BmpBuilder b; b.Width = 5; b.Height = 3; b.BitCount = 8; b.ColorsUsed = 6; b.Table = TableOf("MCBGRK");
            b.Pixels = PackIndexed(8, {"RGBKK", "KKBCM", "MBGRK"}, "MCBGRK"); return b; },
       pf8bit, {"RGBKK", "KKBCM", "MBGRK"}, 6},
      {"8 bits, biClrUsed 0 gives all 256 entries",
       [] { BmpBuilder b; b.Width = 5; b.Height = 3; b.BitCount = 8;
            // Eight colours followed by 248 whites make a complete table; only the first eight are
            // used by the picture.
            std::string letters = kLetters;
            while (letters.size() < 256) letters += 'W';
            b.Table = TableOf(letters); b.Pixels = PackIndexed(8, kColours, kLetters); return b; },
       pf8bit, kColours, 256},
      {"8 bits, OS/2 2.x 64-byte header",
       [] { BmpBuilder b; b.HeaderSize = 64; b.Width = 5; b.Height = 3; b.BitCount = 8; b.ColorsUsed = 8;
            b.Table = TableOf(kLetters); b.Pixels = PackIndexed(8, kColours, kLetters); return b; },
       pf8bit, kColours, 8},
      {"8 bits, gap before the pixels",
       [] { BmpBuilder b; b.Width = 5; b.Height = 3; b.BitCount = 8; b.ColorsUsed = 8; b.Table = TableOf(kLetters);
            // Table and header end at 14 + 40 + 32 = 86, and ten filler bytes push the pixels to
            // 96. Reading straight on after the table would pick up 0xEE as colour indexes.
            b.Gap = Bytes(10, 0xEE); b.Pixels = PackIndexed(8, kColours, kLetters); return b; },
       pf8bit, kColours, 8},
      {"8 bits, bfOffBits 0: pixels follow the table",
       [] { BmpBuilder b; b.Width = 5; b.Height = 3; b.BitCount = 8; b.ColorsUsed = 8; b.Table = TableOf(kLetters);
            // A zero offset carries no position, so the loader has to work out the start from the
            // header and table sizes, here 86.
            b.OffBits = 0; b.Pixels = PackIndexed(8, kColours, kLetters); return b; },
       pf8bit, kColours, 8},
      {"24 bits bottom-up",
       [] { BmpBuilder b; b.Width = 5; b.Height = 3; b.Pixels = PackDirect(24, kColours); return b; },
       pf24bit, kColours, 0},
      {"24 bits top-down",
       [] { BmpBuilder b; b.Width = 5; b.Height = -3; b.Pixels = PackDirect(24, kColours, {}, true); return b; },
       pf24bit, kColours, 0},
      {"24 bits with an optimization table that is skipped",
       [] { BmpBuilder b; b.Width = 5; b.Height = 3; b.ColorsUsed = 2; b.Table = TableOf("RG");
            // Two entries, 8 bytes, stand between header and pixels. They must be stepped over but
            // not kept, since direct colour has no use for a table.
            b.Pixels = PackDirect(24, kColours); return b; },
       pf24bit, kColours, 0},
      {"24 bits, OS/2 2.x 16-byte header",
       [] { BmpBuilder b; b.HeaderSize = 16; b.Width = 5; b.Height = 3; b.Pixels = PackDirect(24, kColours); return b; },
       pf24bit, kColours, 0},
      {"32 bits BI_RGB",
       [] { BmpBuilder b; b.Width = 5; b.Height = 3; b.BitCount = 32; b.Pixels = PackDirect(32, kColours); return b; },
       pf32bit, kColours, 0},
      {"16 bits BI_RGB is 5-5-5",
       [] { BmpBuilder b; b.Width = 5; b.Height = 3; b.BitCount = 16; b.Pixels = PackDirect(16, kColours); return b; },
       pf15bit, kColours, 0},
      {"16 bits bitfields 5-6-5 after a 40-byte header",
       [] { BmpBuilder b; b.Width = 5; b.Height = 3; b.BitCount = 16; b.Compression = 3; b.Masks = {0xF800, 0x07E0, 0x001F};
            b.Pixels = PackDirect(16, kColours, b.Masks); return b; },
       pf16bit, kColours, 0},
      {"16 bits bitfields 5-5-5",
       [] { BmpBuilder b; b.Width = 5; b.Height = 3; b.BitCount = 16; b.Compression = 3; b.Masks = {0x7C00, 0x03E0, 0x001F};
            b.Pixels = PackDirect(16, kColours, b.Masks); return b; },
       pf15bit, kColours, 0},
      {"16 bits bitfields 4-4-4 decode to 24 bits",
       [] { BmpBuilder b; b.Width = 5; b.Height = 3; b.BitCount = 16; b.Compression = 3; b.Masks = {0x0F00, 0x00F0, 0x000F};
            // No pixel format here holds 4-4-4, so the pixels are widened to 24 bits rather than
            // kept at 16.
            b.Pixels = PackDirect(16, kColours, b.Masks); return b; },
       pf24bit, kColours, 0},
      {"16 bits bitfields 5-6-5 in a V4 header, top-down",
       [] { BmpBuilder b; b.HeaderSize = 108; b.Width = 5; b.Height = -3; b.BitCount = 16; b.Compression = 3;
            b.Masks = {0xF800, 0x07E0, 0x001F, 0}; b.Pixels = PackDirect(16, kColours, b.Masks, true); return b; },
       pf16bit, kColours, 0},
      {"16 bits bitfields 1-5-5-5 in a 56-byte header",
       [] { BmpBuilder b; b.HeaderSize = 56; b.Width = 5; b.Height = 3; b.BitCount = 16; b.Compression = 3;
            // Red sits in the low five bits and the top bit is alpha, so this is not the 5-5-5
            // layout of pf15bit even though the channel widths match; it too is converted to 24
            // bits.
            b.Masks = {0x001F, 0x03E0, 0x7C00, 0x8000}; b.Pixels = PackDirect(16, kColours, b.Masks); return b; },
       pf24bit, kColours, 0},
      {"16 bits bitfields without a green channel in a 52-byte header",
       [] { BmpBuilder b; b.HeaderSize = 52; b.Width = 5; b.Height = 1; b.BitCount = 16; b.Compression = 3;
            // A zero green mask makes green read as 0, so the white pixel comes back as magenta.
            // This is why the expected row ends in M where the packed one ends in W.
            b.Masks = {0xFF00, 0, 0x00FF}; b.Pixels = PackDirect(16, {"RBMKW"}, b.Masks); return b; },
       pf24bit, {"RBMKM"}, 0},
      {"32 bits bitfields, red in the low byte",
       [] { BmpBuilder b; b.Width = 5; b.Height = 3; b.BitCount = 32; b.Compression = 3; b.Masks = {0xFF, 0xFF00, 0xFF0000};
            b.Pixels = PackDirect(32, kColours, b.Masks); return b; },
       pf32bit, kColours, 0},
      {"32 bits BI_ALPHABITFIELDS 10-10-10-2",
       [] { BmpBuilder b; b.Width = 5; b.Height = 3; b.BitCount = 32; b.Compression = 6;
            b.Masks = {0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000}; b.Pixels = PackDirect(32, kColours, b.Masks); return b; },
       pf32bit, kColours, 0},
      {"32 bits bitfields in a V5 header",
       [] { BmpBuilder b; b.HeaderSize = 124; b.Width = 5; b.Height = 3; b.BitCount = 32; b.Compression = 3;
            b.Masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}; b.Pixels = PackDirect(32, kColours, b.Masks); return b; },
       pf32bit, kColours, 0},
      {"V5 header, BI_RGB ignores its masks",
       [] { BmpBuilder b; b.HeaderSize = 124; b.Width = 5; b.Height = 3; b.BitCount = 32;
            // The pixels are packed in the standard order while the header's masks name red and
            // blue the other way round. If the masks were obeyed, those two channels would come
            // out swapped.
            b.Masks = {0xFF, 0xFF00, 0xFF0000, 0}; b.Pixels = PackDirect(32, kColours); return b; },
       pf32bit, kColours, 0},
      {"RLE8 runs, absolute run with padding, end of line, end of bitmap",
       [] { BmpBuilder b; b.Width = 5; b.Height = 3; b.BitCount = 8; b.Compression = 1; b.ColorsUsed = 5; b.Table = TableOf("KWRGB");
            // The bottom row comes first: 3,2 is three R, 1,4 one B, 1,1 one W, and 0,0 ends the
            // line. Then 0,3 announces three literal indexes, 2,1,3, with a zero to fill the
            // 16-bit word, and 1,3 adds one G. The final 0,1 ends the bitmap with the top row
            // unwritten.
            b.Pixels = {3, 2, 1, 4, 1, 1, 0, 0,  0, 3, 2, 1, 3, 0, 1, 3, 0, 0,  0, 1}; return b; },
       pf8bit, {"KKKKK", "RWGGK", "RRRBW"}, 5},
      {"RLE8 delta",
       [] { BmpBuilder b; b.Width = 5; b.Height = 3; b.BitCount = 8; b.Compression = 1; b.ColorsUsed = 5; b.Table = TableOf("KWRGB");
            // One R is drawn at the bottom left, leaving x at 1. The escape 0,2 with 1,2 moves one
            // right and two rows up, so 2,4 puts two B at columns 2 and 3 of the top row.
            b.Pixels = {1, 2, 0, 2, 1, 2, 2, 4, 0, 1}; return b; },
       pf8bit, {"KKBBK", "KKKKK", "RKKKK"}, 5},
      {"RLE8 runs past the row end are dropped; data may end once every row is done",
       [] { BmpBuilder b; b.Width = 5; b.Height = 3; b.BitCount = 8; b.Compression = 1; b.ColorsUsed = 5; b.Table = TableOf("KWRGB");
            // Seven pixels are offered to a row of five, first as a run and then as literals; the
            // extra two must not wrap into the next row. All seven literal bytes and the fill byte
            // are still consumed, or the following 0,0 would be misread. No 0,1 closes the data.
            b.Pixels = {7, 2, 0, 0,  0, 7, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0,  5, 3, 0, 0}; return b; },
       pf8bit, {"GGGGG", "WWWWW", "RRRRR"}, 5},
      {"RLE4 runs alternate nibbles, absolute run, end of line",
       [] { BmpBuilder b; b.Width = 5; b.Height = 3; b.BitCount = 4; b.Compression = 2; b.ColorsUsed = 5; b.Table = TableOf("KWRGB");
            // A run's two nibbles take turns, so 5,0x34 gives G B G B G. The literal run of three
            // needs two bytes, 0x21 and 0x20, which already fill a word, so no fill byte follows.
            b.Pixels = {4, 0x11, 1, 0x44, 0, 0,  0, 3, 0x21, 0x20, 0, 0,  5, 0x34, 0, 1}; return b; },
       pf4bit, {"GBGBG", "RWRKK", "WWWWB"}, 5},
      {"RLE4 odd absolute run padded to a word, delta",
       [] { BmpBuilder b; b.Width = 5; b.Height = 3; b.BitCount = 4; b.Compression = 2; b.ColorsUsed = 5; b.Table = TableOf("KWRGB");
            // Five literal nibbles, 0 1 2 3 4, take three bytes and one fill byte. After the end
            // of line, the move 2,1 goes two right and one up from the middle row, and 2,0x22 puts
            // two R in the top row.
            b.Pixels = {0, 5, 0x01, 0x23, 0x40, 0,  0, 0,  0, 2, 2, 1,  2, 0x22,  0, 1}; return b; },
       pf4bit, {"KKRRK", "KKKKK", "KWRGB"}, 5},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BmpBuilder builder = c.make();
    const TBitmap bitmap = Load(builder.Build());
    EXPECT_EQ(bitmap.PixelFormat(), c.format);
    ExpectPicture(bitmap, c.picture);
    ExpectZeroPadding(bitmap);
    if (c.tableEntries != 0) {
      // Expected entries are the first ones of the table that was put in the file. The comparison
      // also covers the count, so a table kept too long fails as well.
      std::vector<TColor> table(builder.Table.begin(), builder.Table.begin() + c.tableEntries);
      EXPECT_EQ(bitmap.ColorTable(), Entries(table));
    }
  }
}

// Gives red a mask of varying width and position, and checks its value scaled to 0..255. Values
// where truncating and rounding differ, such as 131.6 and 127.6, show which of the two is done.
TEST(BitmapFile, BitfieldChannelsScaleToTheNearestByte) {
  struct Case {
    std::uint16_t bits;
    std::uint32_t redMask;
    std::uint32_t pixel;
    std::uint8_t red;
  };
  const Case cases[] = {
      {16, 0x001F, 16, 132},              // 16 * 255 / 31 = 131.6
      {16, 0x0007, 3, 109},               // 3 * 255 / 7 = 109.3
      {16, 0x8000, 0x8000, 255},          // a single bit
      {16, 0x07E0, 1 << 5, 4},            // 255 / 63 = 4.05
      {32, 0x3FF00000, 512u << 20, 128},  // 512 * 255 / 1023 = 127.6
      {32, 0xFFFFFFFF, 0x80000000, 128},  // a whole word: 2^31 * 255 / (2^32 - 1) = 127.5000...
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "mask " << c.redMask << " pixel " << c.pixel);
    BmpBuilder b;
    b.BitCount = c.bits;
    b.Compression = 3;
    // Leaving green and blue without bits is allowed as long as one mask is set; all three at zero
    // is among the damaged files further down.
    b.Masks = {c.redMask, 0, 0};
    // BMP rows are padded to four bytes, so this is one full row for a single pixel of either
    // depth. A 16-bit pixel fills the first two bytes and the rest stay zero.
    b.Pixels = Bytes(4, 0);
    for (int i = 0; i < c.bits / 8; ++i) b.Pixels[i] = std::uint8_t(c.pixel >> (8 * i));
    EXPECT_EQ(GetRValue(Load(b.Build()).GetPixelColor(0, 0)), c.red);
  }
}

// A bitmap may sit in the middle of a longer stream. Its offsets count from where the load began,
// not from the stream's start, and the bytes behind it must be left for the next reader. Both
// plain and RLE data are tried, since the end is found from the sizes in one and from an end
// marker in the other.
TEST(BitmapFile, LoadReadsFromTheStreamPositionAndStopsAtTheEndOfTheBitmap) {
  BmpBuilder plain;
  plain.Width = 5;
  plain.Height = 3;
  plain.Pixels = PackDirect(24, kColours);
  BmpBuilder rle;
  rle.Width = 5;
  rle.Height = 3;
  rle.BitCount = 8;
  rle.Compression = 1;
  rle.ColorsUsed = 5;
  rle.Table = TableOf("KWRGB");
  // One red pixel and the end marker, far fewer than the 15 pixels of the picture, so the end
  // position can come only from reading the codes.
  rle.Pixels = {1, 2, 0, 1};
  for (const BmpBuilder* b : {&plain, &rle}) {
    SCOPED_TRACE(b->Compression);
    const Bytes file = b->Build();
    Bytes data(6 + file.size() + 4, 'x');  // 6 bytes before the file, 4 after it
    std::copy(file.begin(), file.end(), data.begin() + 6);
    TBytesStream stream(data.data(), data.size());
    stream.SetPosition(6);
    TBitmap bitmap;
    bitmap.LoadFromStream(stream);
    EXPECT_EQ(bitmap.Width(), 5);
    EXPECT_EQ(stream.Position(), std::int64_t(6 + file.size()));
  }
}

// Transparency is a setting of the bitmap and not part of the file, so it has to survive a load
// that replaces everything else.
TEST(BitmapFile, LoadReplacesSizeFormatAndTableAndKeepsTransparency) {
  TBitmap bitmap(2, 2, pf24bit);
  bitmap.SetTransparent(true);
  bitmap.SetTransparentColor(clRed);
  int changes = 0;
  // Attached after the transparency calls, so only notifications from the load are counted.
  // Exactly one is expected, although size, format, table and pixels all change.
  bitmap.OnChange = [&](TGraphic&) { ++changes; };
  BmpBuilder b;
  b.Width = 9;
  b.Height = 3;
  b.BitCount = 1;
  b.Table = TableOf("WK");
  b.Pixels = PackIndexed(1, kTwoColours, "WK");
  const Bytes file = b.Build();
  TBytesStream stream(file.data(), file.size());
  bitmap.LoadFromStream(stream);
  EXPECT_EQ(bitmap.PixelFormat(), pf1bit);
  EXPECT_EQ(bitmap.ColorTable(), Entries(TableOf("WK")));
  // Has to stop the test on null because the next line follows the pointer.
  ASSERT_NE(bitmap.Palette(), nullptr);
  EXPECT_EQ(bitmap.Palette()->Entries, Entries(TableOf("WK")));
  ExpectPicture(bitmap, kTwoColours);
  EXPECT_TRUE(bitmap.Transparent());
  EXPECT_EQ(bitmap.TransparentColor(), clRed);
  EXPECT_EQ(changes, 1);
}

TEST(BitmapFile, ReadsWhatPillowAndImageMagickWrote) {
  struct Case {
    const char* name;
    TPixelFormat format;
    // The largest difference allowed in each channel. Only the 5-6-5 file gets 1, because the two
    // ways of widening its short channels can differ by that much; everything else must match
    // exactly.
    int tolerance;
  };
  // Pillow widens 5- and 6-bit channels by v * 255 / max, truncated; we replicate the top bits.
  const Case cases[] = {
      {"pil-1bit", pf1bit, 0},   {"pil-8bit", pf8bit, 0},     {"pil-grey8", pf8bit, 0},
      {"pil-24bit", pf24bit, 0}, {"pil-32bit", pf32bit, 0},   {"im-4bit", pf4bit, 0},
      {"im-rle8", pf8bit, 0},    {"im-v5-24bit", pf24bit, 0}, {"im-565", pf16bit, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TBitmap bitmap;
    bitmap.LoadFromFile(testsupport::DataPath(std::string("bmp/") + c.name + ".bmp"));
    EXPECT_EQ(bitmap.PixelFormat(), c.format);
    // Each .bmp has a .ppm of the same name beside it holding the pixels expected from it, so this
    // test needs neither program installed.
    ExpectSameAsPeer(bitmap, ReadPpm(testsupport::DataPath(std::string("bmp/") + c.name + ".ppm")), c.tolerance);
  }
}

TEST(BitmapFile, PillowReadsWhatWeWrite) {
  // A trial import decides whether the test can run; without Python or Pillow it is reported as
  // skipped and not as failed.
  if (std::system("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no Pillow for /usr/bin/python3";
  testsupport::TempDir dir;
  struct Case {
    TPixelFormat format;
    int tolerance;
  };
  const Case cases[] = {{pf1bit, 0}, {pf4bit, 0}, {pf8bit, 0}, {pf15bit, 1}, {pf16bit, 1}, {pf24bit, 0}, {pf32bit, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << int(c.format));
    TBitmap bitmap = testsupport::RandomBitmap(11, 6, 9, c.format);
    // The same two names serve every format, so each round overwrites the files of the one before.
    const std::string bmp = dir.File("ours.bmp"), ppm = dir.File("pillow.ppm");
    bitmap.SaveToFile(bmp);
    const std::string command =
        "/usr/bin/python3 -c \"import sys; from PIL import Image; "
        "Image.open(sys.argv[1]).convert('RGB').save(sys.argv[2])\" '" +
        bmp + "' '" + ppm + "'";
    // Stops the test if Pillow fails; going on would compare this bitmap with the .ppm left by the
    // previous format.
    ASSERT_EQ(std::system(command.c_str()), 0);
    ExpectSameAsPeer(bitmap, ReadPpm(ppm), c.tolerance);
  }
}

TEST(BitmapFile, DamagedFilesAreRefusedAndLeaveTheBitmapUnchanged) {
  // Valid starting points: an 8-bit file with a 4-entry table (header at 14, table at 54, pixels at 70), a 16-bit
  // bitfields file (masks at 54) and an RLE8 file (pixels at 70).
  // One starting point a line, one damage a row.
  // clang-format off
  const auto indexed = [] {
    BmpBuilder b; b.Width = 5; b.Height = 3; b.BitCount = 8; b.ColorsUsed = 4; b.Table = TableOf("KWRG");
    // Rows of 5 bytes are padded to 8, so the file has 70 + 3 * 8 = 94 bytes. Dropping the last
    // one removes only padding, and the load is still expected to refuse the file.
    b.Pixels = PackIndexed(8, {"KWRGK", "GGRRW", "WWKKR"}, "KWRG");
    return b.Build();
  }();
  const auto fields = [] {
    // Red, green and blue masks lie at 54, 58 and 62. The overlap case sets green to 0x0FE0, which
    // shares bit 0x0800 with red's 0xF800.
    BmpBuilder b; b.Width = 5; b.Height = 3; b.BitCount = 16; b.Compression = 3; b.Masks = {0xF800, 0x07E0, 0x001F};
    b.Pixels = PackDirect(16, kColours, b.Masks);
    return b.Build();
  }();
  const auto rle = [] {
    BmpBuilder b; b.Width = 5; b.Height = 3; b.BitCount = 8; b.Compression = 1; b.ColorsUsed = 4; b.Table = TableOf("KWRG");
    // These 16 bytes lie at 70 to 85, and the cuts below depend on it. Cutting to 73 leaves 0,3,1,
    // a literal run without its last two indexes; cutting to 75 leaves all three indexes but not
    // the fill byte. Removing the last two bytes takes away the end marker. Changing this data
    // means working out those sizes again.
    b.Pixels = {0, 3, 1, 2, 3, 0, 0, 0, 5, 1, 0, 2, 1, 1, 0, 1};
    return b.Build();
  }();
  // A damage edits bytes in place, so it must keep its offsets inside the file; those that both
  // poke and shorten do the poke first.
  struct Case { const char* name; const Bytes* base; void (*damage)(Bytes&); };
  const Case cases[] = {
      {"empty", &indexed, [](Bytes& b) { b.clear(); }},
      {"cut in the file header", &indexed, [](Bytes& b) { b.resize(10); }},
      {"cut in the info header", &indexed, [](Bytes& b) { b.resize(30); }},
      {"cut in the colour table", &indexed, [](Bytes& b) { b.resize(60); }},
      {"last row one byte short", &indexed, [](Bytes& b) { b.pop_back(); }},
      {"no pixels at all", &indexed, [](Bytes& b) { b.resize(70); }},
      {"signature BA", &indexed, [](Bytes& b) { b[1] = 'A'; }},
      {"header size 0", &indexed, [](Bytes& b) { Poke32(b, 14, 0); }},
      {"header size 41", &indexed, [](Bytes& b) { Poke32(b, 14, 41); }},
      {"header size 4 GB", &indexed, [](Bytes& b) { Poke32(b, 14, 0xFFFFFFFF); }},
      {"header longer than the file", &indexed, [](Bytes& b) { Poke32(b, 14, 124); b.resize(100); }},
      {"width 0", &indexed, [](Bytes& b) { Poke32(b, 18, 0); }},
      {"negative width", &indexed, [](Bytes& b) { Poke32(b, 18, std::uint32_t(-5)); }},
      {"height 0", &indexed, [](Bytes& b) { Poke32(b, 22, 0); }},
      {"height INT_MIN", &indexed, [](Bytes& b) { Poke32(b, 22, std::uint32_t(INT_MIN)); }},
      {"planes 0", &indexed, [](Bytes& b) { Poke16(b, 26, 0); }},
      {"planes 2", &indexed, [](Bytes& b) { Poke16(b, 26, 2); }},
      {"bit count 0", &indexed, [](Bytes& b) { Poke16(b, 28, 0); }},
      {"bit count 2", &indexed, [](Bytes& b) { Poke16(b, 28, 2); }},
      {"bit count 48", &indexed, [](Bytes& b) { Poke16(b, 28, 48); }},
      {"compression BI_JPEG", &indexed, [](Bytes& b) { Poke32(b, 30, 4); }},
      {"compression BI_PNG", &indexed, [](Bytes& b) { Poke32(b, 30, 5); }},
      {"compression 7", &indexed, [](Bytes& b) { Poke32(b, 30, 7); }},
      {"compression 4 G", &indexed, [](Bytes& b) { Poke32(b, 30, 0xFFFFFFFF); }},
      {"RLE4 with 8 bits", &indexed, [](Bytes& b) { Poke32(b, 30, 2); }},
      {"bitfields with 8 bits", &indexed, [](Bytes& b) { Poke32(b, 30, 3); }},
      {"RLE8 with 24 bits", &rle, [](Bytes& b) { Poke16(b, 28, 24); }},
      {"RLE8 top-down", &rle, [](Bytes& b) { Poke32(b, 22, std::uint32_t(-3)); }},
      {"biClrUsed 4 G with bfOffBits 0", &indexed, [](Bytes& b) { Poke32(b, 46, 0xFFFFFFFF); Poke32(b, 10, 0); }},
      {"bfOffBits leaves no room for the table", &indexed, [](Bytes& b) { Poke32(b, 10, 54); }},
      {"bfOffBits past the end and no pixels after the table", &indexed, [](Bytes& b) { Poke32(b, 10, 9999); b.resize(70); }},
      {"masks overlap", &fields, [](Bytes& b) { Poke32(b, 58, 0x0FE0); }},
      {"mask not contiguous", &fields, [](Bytes& b) { Poke32(b, 54, 0xF0F0); }},
      {"mask wider than 16 bits", &fields, [](Bytes& b) { Poke32(b, 54, 0x1F0000); }},
      {"all masks zero", &fields, [](Bytes& b) { Poke32(b, 54, 0); Poke32(b, 58, 0); Poke32(b, 62, 0); }},
      {"masks cut off", &fields, [](Bytes& b) { b.resize(60); }},
      {"bitfields with 24 bits", &fields, [](Bytes& b) { Poke16(b, 28, 24); }},
      {"Huffman 1D in an OS/2 2.x header", &fields,
       [](Bytes& b) { Poke32(b, 14, 64); Bytes more(24, 0); b.insert(b.begin() + 54, more.begin(), more.end()); }},
      {"RLE8 without end of bitmap", &rle, [](Bytes& b) { b.resize(b.size() - 2); }},
      {"RLE8 absolute run cut", &rle, [](Bytes& b) { b.resize(73); }},
      {"RLE8 absolute run padding cut", &rle, [](Bytes& b) { b.resize(75); }},
      {"RLE8 delta cut", &rle, [](Bytes& b) { b.resize(b.size() - 2); b.insert(b.end(), {0, 2, 1}); }},
      {"RLE8 data too short for its size", &rle, [](Bytes& b) { Poke32(b, 18, 10000); Poke32(b, 22, 10000); }},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Damage is done to a copy because several cases share each base file.
    Bytes file = *c.base;
    c.damage(file);
    // Uses the default message, so every kind of damage has to be reported in the same words,
    // whichever check finds it.
    ExpectInvalid(file);
  }
}

// The message tells which check refused the file: one names the size and the limit, the other is
// the general one for a damaged file. The INT_MAX cases also need a pixel count wider than 32
// bits; (2^31 - 1) squared still fits in 64.
TEST(BitmapFile, HugeClaimsAreRefusedFromTheHeader) {
  // Beyond the picture limit: refused as too large from the header. Within it: refused as damaged, since the
  // data cannot hold the pixels.
  struct Case {
    const char* name;
    std::int32_t width, height;
    std::uint16_t bits;
    std::uint32_t compression;
    // How many zero bytes stand in for the pixels, tiny beside the claimed size: 11585 x 11585 at
    // 24 bits would need over 400 million.
    std::size_t dataBytes;
    const char* message;
  };
  const Case cases[] = {
      {"30000 x 30000, 24 bits, 100 bytes", 30000, 30000, 24, 0, 100,
       "Picture is too large (30000 x 30000; the limit is 134 million pixels)"},
      {"16384 x 16384, RLE8, 100 bytes", 16384, 16384, 8, 1, 100,
       "Picture is too large (16384 x 16384; the limit is 134 million pixels)"},
      {"2^31-1 x 2^31-1, 1 bit, 100 bytes", INT_MAX, INT_MAX, 1, 0, 100,
       "Picture is too large (2147483647 x 2147483647; the limit is 134 million pixels)"},
      {"2^31-1 x 1, 32 bits, 100 bytes", INT_MAX, 1, 32, 0, 100,
       "Picture is too large (2147483647 x 1; the limit is 134 million pixels)"},
      {"11585 x 11585 (within the limit), 24 bits, 100 bytes", 11585, 11585, 24, 0, 100, SInvalidBitmap},
      {"11585 x 11585 (within the limit), RLE8, 100 bytes", 11585, 11585, 8, 1, 100, SInvalidBitmap},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BmpBuilder b;
    b.Width = c.width;
    b.Height = c.height;
    b.BitCount = c.bits;
    b.Compression = c.compression;
    // Indexed depths get a complete two-entry table, so that the refusal is due to the claimed
    // size and not to a missing table.
    if (c.bits <= 8) b.Table = TableOf("KW"), b.ColorsUsed = 2;
    b.Pixels = Bytes(c.dataBytes, 0);
    ExpectInvalid(b.Build(), c.message);
  }
}

TEST(BitmapFile, BeyondThePixelLimitIsOutOfResources) {
  // 16385 x 16384 exceeds 2^28 pixels, the bitmap's own limit, though not the picture limit a caller raised;
  // RLE data of 2.2 MB could account for that many.
  BmpBuilder b;
  b.Width = 16385;
  b.Height = 16384;
  b.BitCount = 8;
  b.Compression = 1;
  b.ColorsUsed = 2;
  b.Table = TableOf("KW");
  // Enough to pass a check of data against size: 1.1 million byte pairs of at most 255 pixels each
  // cover 280.5 million, more than the 268,451,840 claimed. With less data the file could be
  // refused as damaged before the bitmap's own limit was met.
  b.Pixels = Bytes(2200000, 0);
  const Bytes file = b.Build();
  TBytesStream stream(file.data(), file.size());
  TBitmap bitmap(2, 2, pf24bit);
  // Raised to 2^29, about 537 million pixels, so the picture limit lets this size through and the
  // refusal has to come from the bitmap itself.
  bitmap.SetPictureLimits(TPictureLimits{std::int64_t(1) << 29});
  try {
    bitmap.LoadFromStream(stream);
    FAIL() << "loaded";
  } catch (const EOutOfResources& e) {
    EXPECT_EQ(e.Message(), "Out of system resources");
  }
  // The old picture's width shows that the refused size was not taken over.
  EXPECT_EQ(bitmap.Width(), 2);
}

// Replays saved files that once came out of fuzzing. Each .bmp must be refused with the usual
// message and leave the bitmap as it was, so a file that ought to load does not belong in this
// directory.
TEST(BitmapFile, FuzzerFindingsAreRefused) {
  const std::filesystem::path dir = testsupport::DataPath("regress");
  if (!std::filesystem::exists(dir)) GTEST_SKIP() << "no findings";
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    // Files with another extension are passed over, so the directory can hold findings for other
    // formats too.
    if (entry.path().extension() != ".bmp") continue;
    SCOPED_TRACE(entry.path().filename().string());
    ExpectInvalid(ReadFile(entry.path().string()));
  }
}
