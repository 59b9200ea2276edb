// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>

#include "gifimage/common/Errors.h"
#include "gifimage/format/LZWDecoder.h"
#include "tests/support/GifBuilder.h"
#include "tests/support/Pillow.h"
#include "tests/support/TestSupport.h"

using testsupport::Bytes;
using testsupport::ImageData;
using testsupport::LZWCode;
using testsupport::PackCodes;

namespace {

constexpr std::uint8_t F = 0xEE;  // fill value: marks pixels the data did not reach
const char* const kUnderrun = "Decoder bit buffer under-run";
const char* const kPremature = "Premature end of data";

struct Decoded {
  Bytes Pixels;
  std::vector<std::string> Warnings;
  std::int64_t Position = 0;  // of the stream afterwards
};

Decoded Decode(const Bytes& data, int width, int height, bool interlaced = false) {
  Decoded d;
  d.Pixels.assign(static_cast<std::size_t>(width) * height, 0x55);  // overwritten by the fill value
  TBytesStream stream(data.data(), data.size());
  const TLZWDecodeTarget target{d.Pixels.data(), width, height, interlaced, F};
  DecompressLZW(stream, target, [&](const std::string& m) { d.Warnings.push_back(m); });
  d.Position = stream.Position();
  return d;
}

using testsupport::Concat;

const Bytes kTrailer{0x3B};

using testsupport::ReadFile;

// Rows in the order an interlaced frame sends them.
std::vector<int> InterlaceOrder(int height) {
  std::vector<int> rows;
  const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass)
    for (int r = start[pass]; r < height; r += step[pass]) rows.push_back(r);
  return rows;
}

}  // namespace

TEST(LZWDecoder, DecodesHandBuiltCodeStreams) {
  struct Case {
    const char* name;
    Bytes data;
    int width, height;
    Bytes pixels;
    std::int64_t position;  // -1: just before the trailer byte appended to data
  };
  // Minimum code size 2: clear 4, end 5, first free code 6, 3-bit codes until 8 is free.
  const Bytes endInOwnBlock = Concat({{2, 2}, PackCodes({{4, 3}, {1, 3}, {5, 3}}), {3, 9, 9, 9, 0}});
  const Case cases[] = {
      {"clear, 0, end in a 1x1 frame", ImageData(2, {{4, 3}, {0, 3}, {5, 3}}), 1, 1, {0}, -1},
      {"code equal to the next free code", ImageData(2, {{4, 3}, {1, 3}, {6, 3}, {5, 3}}), 3, 1, {1, 1, 1}, -1},
      {"width grows when 8 becomes free",
       ImageData(2, {{4, 3}, {0, 3}, {1, 3}, {2, 3}, {3, 4}, {5, 4}}),
       4,
       1,
       {0, 1, 2, 3},
       -1},
      {"string codes", ImageData(2, {{4, 3}, {1, 3}, {2, 3}, {6, 3}, {7, 4}, {5, 4}}), 6, 1, {1, 2, 1, 2, 2, 1}, -1},
      {"end code skips the sub-blocks after it", endInOwnBlock, 3, 1, {1, F, F}, -1},
      {"end code ending exactly at a block end",
       ImageData(2, {{4, 3}, {1, 3}, {2, 3}, {3, 3}, {5, 4}}),
       3,
       1,
       {1, 2, 3},
       -1},
      // Two values too many: the one extra value is taken, nothing is skipped, the terminator stays unread.
      {"more data than the frame needs",
       ImageData(2, {{4, 3}, {1, 3}, {2, 3}, {3, 3}, {0, 4}, {5, 4}}),
       2,
       1,
       {1, 2},
       5},
      {"clears inside the data",
       ImageData(2, {{4, 3}, {1, 3}, {4, 3}, {2, 3}, {4, 3}, {4, 3}, {3, 3}, {5, 3}}),
       3,
       1,
       {1, 2, 3},
       -1},
      // After the clear, undefined 6 is a value and then expands through an emptied entry 6.
      {"entries are forgotten at a clear",
       ImageData(2, {{4, 3}, {1, 3}, {2, 3}, {4, 3}, {6, 3}, {6, 3}, {5, 3}}),
       6,
       1,
       {1, 2, 6, 0, 0, 6},
       -1},
      {"minimum code size 1", ImageData(1, {{2, 2}, {1, 2}, {0, 2}, {4, 3}, {3, 3}}), 4, 1, {1, 0, 1, 0}, -1},
      {"minimum code size 0", ImageData(0, {{1, 1}, {0, 1}, {0, 1}, {3, 2}, {2, 3}}), 4, 1, {0, 0, 0, 0}, -1},
      // Values above 255 keep their low 8 bits.
      {"minimum code size 11", ImageData(11, {{2048, 12}, {5, 12}, {2047, 12}, {2049, 12}}), 2, 1, {5, 0xFF}, -1},
      {"interlaced, height 10",
       ImageData(4, testsupport::LiteralCodes(4, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9})),
       1,
       10,
       {0, 5, 3, 6, 2, 7, 4, 8, 1, 9},
       -1},
      {"interlaced, height 3", ImageData(2, {{4, 3}, {0, 3}, {1, 3}, {4, 3}, {2, 3}, {5, 3}}), 1, 3, {0, 2, 1}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes data = Concat({c.data, kTrailer});
    const bool interlaced = std::string(c.name).rfind("interlaced", 0) == 0;
    const Decoded d = Decode(data, c.width, c.height, interlaced);
    EXPECT_EQ(d.Pixels, c.pixels);
    EXPECT_TRUE(d.Warnings.empty());
    EXPECT_EQ(d.Position, c.position < 0 ? static_cast<std::int64_t>(data.size()) - 1 : c.position);
  }
}

TEST(LZWDecoder, DamagedDataKeepsTheFillValue) {
  struct Case {
    const char* name;
    Bytes data;
    int width;
    Bytes pixels;
    std::vector<std::string> warnings;
    std::int64_t position;
  };
  // clear, 1, 2, 3 in 3 bits and 0 in 4 bits fill exactly two bytes.
  const Bytes twoBytes = PackCodes({{4, 3}, {1, 3}, {2, 3}, {3, 3}, {0, 4}});
  // Minimum code size 3: clear and seven literals in 4 bits, an eighth in 5 bits, 3 bits of padding.
  const Bytes partial = ImageData(3, {{8, 4}, {1, 4}, {2, 4}, {3, 4}, {4, 4}, {5, 4}, {6, 4}, {7, 4}, {2, 5}});
  const Case cases[] = {
      {"no minimum code size byte", {}, 3, {F, F, F}, {}, 0},
      {"zero-length first block", {2, 0}, 3, {F, F, F}, {kUnderrun}, 2},
      // The code after a clear is taken as a value whatever it is; decoding always starts with a clear.
      // The one extra value is then the 0 made of padding bits, and the terminator stays unread.
      {"end code first", ImageData(2, {{5, 3}}), 1, {5}, {}, 3},
      // The last code ends where the bytes end; the refill before it finds nothing, so it is not taken.
      {"sub-block longer than the stream", Concat({{2, 10}, twoBytes}), 5, {1, 2, 3, F, F}, {kPremature}, 4},
      {"stream ends without terminator",
       ImageData(2, {{4, 3}, {1, 3}, {2, 3}, {3, 3}, {0, 4}, {1, 4}}, 255, false),
       6,
       {1, 2, 3, 0, 1, F},
       {},
       5},
      {"no end code, no bit left",
       ImageData(2, {{4, 3}, {1, 3}, {2, 3}, {3, 3}, {0, 4}}),
       6,
       {1, 2, 3, 0, F, F},
       {kUnderrun},
       5},
      {"frame full, no end code",
       ImageData(2, {{4, 3}, {1, 3}, {2, 3}, {3, 3}, {0, 4}}),
       4,
       {1, 2, 3, 0},
       {kUnderrun},
       5},
      {"no end code, part of a code left", partial, 10, {1, 2, 3, 4, 5, 6, 7, 2, F, F}, {}, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Decoded d = Decode(c.data, c.width, 1);
    EXPECT_EQ(d.Pixels, c.pixels);
    EXPECT_EQ(d.Warnings, c.warnings);
    EXPECT_EQ(d.Position, c.position);
  }
}

TEST(LZWDecoder, RefusesBadTablesAndCodeSizes) {
  struct Case {
    const char* name;
    Bytes data;
    const char* message;
  };
  const Case cases[] = {
      {"minimum code size 12", ImageData(12, {{4096, 13}, {0, 13}, {4097, 13}}), "Invalid GIF data"},
      {"minimum code size 255", {255, 1, 0, 0}, "Invalid GIF data"},
      // 7 becomes entry 7 with prefix 7.
      {"entry that is its own prefix", ImageData(2, {{4, 3}, {7, 3}, {7, 3}, {7, 3}, {7, 4}, {5, 4}}),
       "Circular decoder table entry"},
      // Entry 6 gets prefix 7 while 7 is undefined, then entry 7 gets prefix 6.
      {"two entries pointing at each other", ImageData(2, {{4, 3}, {7, 3}, {6, 3}, {0, 3}, {6, 4}, {5, 4}}),
       "Circular decoder table entry"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes pixels(16, 0x55);
    TBytesStream stream(c.data.data(), c.data.size());
    try {
      DecompressLZW(stream, {pixels.data(), 16, 1, false, F}, nullptr);
      ADD_FAILURE() << "no exception";
    } catch (const GIFException& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    if (std::string(c.message) == "Invalid GIF data") {
      EXPECT_EQ(pixels, Bytes(16, F));
      EXPECT_EQ(stream.Position(), 1);  // refused before any code is read
    }
  }
}

// Every code a literal, no clear: the width climbs at each power of two up to 12 bits and stays there after the
// table is full; a clear brings it back to 3 bits.
TEST(LZWDecoder, CodeWidthGrowsTo12AndTheTableFreezes) {
  std::vector<LZWCode> codes{{4, 3}};
  Bytes expected;
  int nextFree = 6;
  for (int i = 0; i < 5000; ++i) {
    int width = 3;
    while (width < 12 && nextFree >= (1 << width)) ++width;
    const int value = (i * 7 + i / 5) % 4;
    codes.push_back({value, width});
    expected.push_back(static_cast<std::uint8_t>(value));
    if (i > 0 && nextFree < 4096) ++nextFree;
  }
  codes.push_back({4, 12});
  codes.push_back({3, 3});
  codes.push_back({5, 3});
  expected.push_back(3);
  const Bytes data = ImageData(2, codes);
  const Decoded d = Decode(data, static_cast<int>(expected.size()), 1);
  EXPECT_EQ(d.Pixels, expected);
  EXPECT_TRUE(d.Warnings.empty());
  EXPECT_EQ(d.Position, static_cast<std::int64_t>(data.size()));
}

TEST(LZWDecoder, SubBlocksShorterThanACode) {
  std::mt19937 rng(7);
  Bytes pixels(700);
  for (auto& p : pixels) p = static_cast<std::uint8_t>(rng());
  const std::vector<LZWCode> codes = testsupport::LiteralCodes(8, pixels);
  for (int blockSize : {1, 2, 3, 255}) {
    SCOPED_TRACE(blockSize);
    const Bytes data = ImageData(8, codes, blockSize);
    const Decoded d = Decode(data, 35, 20);
    EXPECT_EQ(d.Pixels, pixels);
    EXPECT_TRUE(d.Warnings.empty());
    EXPECT_EQ(d.Position, static_cast<std::int64_t>(data.size()));
  }
}

TEST(LZWDecoder, InterlacedRowsComeInPassOrder) {
  for (int height = 1; height <= 33; ++height) {
    SCOPED_TRACE(height);
    Bytes values;  // the k-th row sent holds k in both of its pixels
    for (int k = 0; k < height; ++k) values.insert(values.end(), 2, static_cast<std::uint8_t>(k));
    const Decoded d = Decode(ImageData(6, testsupport::LiteralCodes(6, values)), 2, height, true);
    const std::vector<int> order = InterlaceOrder(height);
    for (int k = 0; k < height; ++k) {
      EXPECT_EQ(d.Pixels[2 * order[k]], k);
      EXPECT_EQ(d.Pixels[2 * order[k] + 1], k);
    }
  }
}

TEST(LZWDecoder, MatchesTheIndicesOfAWuffsFixture) {
  const Bytes gif = ReadFile(testsupport::DataPath("gif/bricks-nodither.gif"));
  const Bytes indices = ReadFile(testsupport::DataPath("gif/bricks-nodither.indexes"));
  ASSERT_FALSE(gif.empty());
  const testsupport::GifFrameInfo frame = testsupport::FindFirstFrame(gif);
  ASSERT_EQ(static_cast<std::size_t>(frame.Width) * frame.Height, indices.size());
  const Bytes data(gif.begin() + static_cast<std::ptrdiff_t>(frame.DataOffset), gif.end());
  const Decoded d = Decode(data, frame.Width, frame.Height, frame.Interlaced);
  EXPECT_EQ(d.Pixels, indices);
  EXPECT_TRUE(d.Warnings.empty());
  EXPECT_EQ(data[static_cast<std::size_t>(d.Position)], 0x3B);  // just after the terminator: the trailer
}

TEST(LZWDecoder, ReadsWhatPillowWrote) {
  if (!testsupport::PillowAvailable()) GTEST_SKIP() << "/usr/bin/python3 has no PIL";
  testsupport::TempDir dir;
  // name, width, height, bits: random indices, saved by Pillow (which interlaces frames of 16 rows or more).
  const char* script = R"(
import random, sys
from PIL import Image
out = sys.argv[1]
for name, w, h, bits in [('a', 1, 1, 1), ('b', 17, 5, 2), ('c', 40, 33, 4), ('d', 300, 20, 8), ('e', 64, 64, 8),
                         ('f', 7, 120, 3), ('g', 255, 3, 5)]:
    rnd = random.Random(name)
    im = Image.new('P', (w, h))
    n = 1 << bits
    im.putpalette(sum(([i, 255 - i, (i * 7) % 256] for i in range(n)), []))
    # Runs and noise, so the dictionary holds long strings as well as short ones.
    data = []
    while len(data) < w * h:
        data += [rnd.randrange(n)] * rnd.choice([1, 1, 2, 9, 40])
    im.putdata(data[:w * h])
    im.save(f'{out}/{name}.gif', optimize=False)
    back = Image.open(f'{out}/{name}.gif')
    open(f'{out}/{name}.idx', 'wb').write(bytes(back.getdata()))
)";
  ASSERT_EQ(testsupport::RunPython(script, {dir.Path().string()}), 0);
  for (const char* name : {"a", "b", "c", "d", "e", "f", "g"}) {
    SCOPED_TRACE(name);
    const Bytes gif = ReadFile(dir.File(std::string(name) + ".gif"));
    const Bytes indices = ReadFile(dir.File(std::string(name) + ".idx"));
    const testsupport::GifFrameInfo frame = testsupport::FindFirstFrame(gif);
    const Bytes data(gif.begin() + static_cast<std::ptrdiff_t>(frame.DataOffset), gif.end());
    const Decoded d = Decode(data, frame.Width, frame.Height, frame.Interlaced);
    EXPECT_EQ(d.Pixels, indices);
    EXPECT_TRUE(d.Warnings.empty());
    EXPECT_EQ(data[static_cast<std::size_t>(d.Position)], 0x3B);
  }
}

// Random bytes after a valid code size: whatever the decoder makes of them, it stays inside the frame and the
// stream, and the only failure is one of its own.
TEST(LZWDecoder, RandomDataNeverEscapes) {
  std::mt19937 rng(11);
  for (int trial = 0; trial < 300; ++trial) {
    Bytes data{static_cast<std::uint8_t>(rng() % 12)};
    const int blocks = static_cast<int>(rng() % 4);
    for (int b = 0; b < blocks; ++b) {
      const int n = static_cast<int>(rng() % 256);
      data.push_back(static_cast<std::uint8_t>(n));
      for (int i = 0; i < n && rng() % 300 != 0; ++i) data.push_back(static_cast<std::uint8_t>(rng()));
    }
    try {
      const Decoded d =
          Decode(data, 1 + static_cast<int>(rng() % 50), 1 + static_cast<int>(rng() % 50), rng() % 2 == 0);
      EXPECT_LE(d.Position, static_cast<std::int64_t>(data.size()) + 255);
    } catch (const GIFException& e) {
      EXPECT_STREQ(e.what(), "Circular decoder table entry");
    }
  }
}
