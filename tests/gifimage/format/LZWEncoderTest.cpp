// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <set>

#include "gifimage/common/Errors.h"
#include "gifimage/format/LZWDecoder.h"
#include "gifimage/format/LZWEncoder.h"
#include "gifimage/format/LZWEncoderDetail.h"
#include "tests/support/GifBuilder.h"
#include "tests/support/Pillow.h"
#include "tests/support/TestSupport.h"

using testsupport::Bytes;
using testsupport::LZWCode;
using namespace lzw_detail;

namespace {

enum Kind { kLZW, kRLE };
const char* KindName(Kind k) { return k == kLZW ? "LZW" : "RLE"; }

// Returns the whole image data: the code size byte, the sub-blocks and the zero terminator. Pixel
// values from limit upward are refused by the encoders, so the default of 256 lets through
// whatever a byte can hold.
Bytes Encode(Kind kind, const Bytes& pixels, int width, int height, int bits, bool interlaced = false,
             int limit = 256) {
  TMemoryStream out;
  const TEncodeSource source{pixels.data(), width, height, interlaced, bits, limit};
  if (kind == kLZW) {
    CompressLZW(out, source);
  } else {
    CompressRLE(out, source);
  }
  return out.Release();
}

// The checking half of the round trips: it runs DecompressLZW over the encoder's output and
// expects no warnings. Pixels the data did not reach hold the fill value 0xEE, which shows up in
// the caller's comparison.
Bytes Decode(const Bytes& data, int width, int height, bool interlaced = false) {
  Bytes pixels(static_cast<std::size_t>(width) * height);
  TBytesStream stream(data.data(), data.size());
  std::vector<std::string> warnings;
  DecompressLZW(stream, {pixels.data(), width, height, interlaced, 0xEE},
                [&](const std::string& m) { warnings.push_back(m); });
  // The message after << is evaluated only when the expectation fails, so front() is not called on
  // an empty vector.
  EXPECT_TRUE(warnings.empty()) << warnings.front();
  // The decoder stops after the terminator, or in front of it when the data ends with a clear code and the end
  // code: the code after a clear is taken as a value, so nothing skips to the terminator (the frame reader skips
  // zero bytes between blocks).
  const std::int64_t size = static_cast<std::int64_t>(data.size());
  EXPECT_TRUE(stream.Position() == size || (stream.Position() == size - 1 && data.back() == 0));
  return pixels;
}

// The width a decoder reads its next code with, given its next free code.
int DecoderWidth(int nextFree, int minCodeSize) {
  // With minCodeSize 2 and nextFree 7 the width is 3; at nextFree 8 it becomes 4, because 8 no
  // longer fits in 3 bits. The cap of 12 holds even when nextFree reaches 4096.
  int width = minCodeSize + 1;
  while (width < 12 && nextFree >= (1 << width)) ++width;
  return width;
}

// A picture of runs whose lengths are drawn up to maxRun (1: noise).
Bytes RandomPicture(std::mt19937& rng, std::size_t count, int bits, int maxRun) {
  Bytes pixels;
  while (pixels.size() < count) {
    const auto value = static_cast<std::uint8_t>(rng() % (1u << bits));
    // A length from 1 to maxRun. The insert below trims the last run so the picture has exactly
    // count pixels. Two runs in a row may draw the same value and join, so a visible run can be
    // longer than maxRun.
    const std::size_t run = 1 + rng() % static_cast<unsigned>(maxRun);
    pixels.insert(pixels.end(), std::min(run, count - pixels.size()), value);
  }
  return pixels;
}

// Row numbers in the order of the four interlace passes. Height 10 gives 0, 8, then 4, then 2, 6,
// then 1, 3, 5, 7, 9. A pass whose start is not below the height adds nothing, so small heights
// work as well.
std::vector<int> InterlaceOrder(int height) {
  std::vector<int> rows;
  const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass)
    for (int r = start[pass]; r < height; r += step[pass]) rows.push_back(r);
  return rows;
}

// The data sub-block lengths after the code size byte; terminated tells whether a zero length ended them.
std::vector<int> BlockLengths(const Bytes& data, bool& terminated) {
  std::vector<int> lengths;
  // Skips the code size byte. Data holding nothing else gives no lengths and leaves terminated
  // false.
  std::size_t at = 1;
  terminated = false;
  while (at < data.size()) {
    const int n = data[at];
    if (n == 0) {
      // A zero length counts as the terminator only when it is the last byte; anything after it
      // leaves terminated false.
      terminated = at + 1 == data.size();
      break;
    }
    lengths.push_back(n);
    // Steps over the length byte and its n data bytes. A block that claims more bytes than there
    // are puts at beyond the end, which the EXPECT_LE after the loop reports.
    at += 1 + static_cast<std::size_t>(n);
  }
  EXPECT_LE(at, data.size());
  return lengths;
}

}  // namespace

TEST(LZWEncoder, WritesTheWorkedExamples) {
  // RLE, 1000 pixels of value 2, 4 colours: clear, a literal, codes 6..48 for runs of 2..44, code 14 for the last
  // 10, the clear that follows a long run, end. Counted code k is read by a decoder whose next free code is
  // 6 + (k - 2).
  std::vector<LZWCode> rle{{4, 3}};
  // Runs of 1, 2, ... 44 add up to 990 pixels, which leaves 10 for k = 45. As a traced step, k =
  // 12 sends code 16 while the decoder's next free code is 16, so it takes 5 bits.
  for (int k = 1; k <= 45; ++k) {
    const int code = k == 1 ? 2 : k <= 44 ? 6 + k - 2 : 6 + 10 - 2;
    rle.push_back({code, DecoderWidth(6 + std::max(0, k - 2), 2)});
  }
  rle.push_back({4, DecoderWidth(6 + 44, 2)});
  // The clear before it was still sent in 6 bits, for next free code 50; after it the width is
  // back to 3.
  rle.push_back({5, 3});
  const Bytes rleBytes = testsupport::ImageData(2, rle);
  // The codes take 241 bits: 4 of 3 bits, 8 of 4, 16 of 5, and 19 of 6 including the clear, then
  // the end code in 3. That is 31 bytes, plus the code size byte, one block length and the
  // terminator.
  ASSERT_EQ(rleBytes.size(), 34u);

  struct Case {
    const char* name;
    Kind kind;
    Bytes pixels;
    int width, bits, limit;
    Bytes expected;
  };
  // The bytes 0x44 0x01 are clear 4, value 0 and end 5 in 3 bits each, lowest bits first: 4 + (0
  // << 3) + (5 << 6) = 324 = 0x144. Without pixels no clear is sent, just the end code 5.
  const Case cases[] = {
      {"1x1, 2 colours, LZW", kLZW, {0}, 1, 1, 2, {0x02, 0x02, 0x44, 0x01, 0x00}},
      {"1x1, 2 colours, RLE", kRLE, {0}, 1, 1, 2, {0x02, 0x02, 0x44, 0x01, 0x00}},
      {"1000x1 of one value, RLE", kRLE, Bytes(1000, 2), 1000, 2, 4, rleBytes},
      {"no pixels", kLZW, {}, 0, 2, 4, {0x02, 0x01, 0x05, 0x00}},
      {"bits 0 become 2", kLZW, {0}, 1, 0, 1, {0x02, 0x02, 0x44, 0x01, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The empty picture gets height 0 and has its bytes compared without being decoded.
    const int height = c.width > 0 ? 1 : 0;
    const Bytes out = Encode(c.kind, c.pixels, c.width, height, c.bits, false, c.limit);
    EXPECT_EQ(out, c.expected);
    if (height > 0) {
      EXPECT_EQ(Decode(out, c.width, 1), c.pixels);
    }
  }
}

TEST(LZWEncoder, CodeSizeByteFollowsBitsPerPixel) {
  struct Case {
    int bits;
    int expected;
  };
  // One bit per pixel still gives a code size of 2; from 2 to 8 bits the byte equals the bit
  // count. Nine bits are refused with EInvalidArgument.
  for (const Case& c : {Case{1, 2}, Case{2, 2}, Case{3, 3}, Case{4, 4}, Case{7, 7}, Case{8, 8}}) {
    SCOPED_TRACE(c.bits);
    for (Kind kind : {kLZW, kRLE}) EXPECT_EQ(Encode(kind, {1, 1, 0}, 3, 1, c.bits)[0], c.expected);
  }
  EXPECT_THROW(Encode(kLZW, {0}, 1, 1, 9), EInvalidArgument);
}

TEST(LZWEncoder, PixelOutsideTheColourTableStopsTheData) {
  std::mt19937 rng(3);
  Bytes late = RandomPicture(rng, 2000, 2, 1);
  late.back() = 3;
  struct Case {
    const char* name;
    Bytes pixels;
    int limit;
    std::size_t size;  // 0: only check that no terminator was written
  };
  const Case cases[] = {
      {"first pixel, nothing but the code size byte", {3}, 3, 1},
      {"last of 2000 pixels", late, 3, 0},
  };
  for (const Case& c : cases) {
    for (Kind kind : {kLZW, kRLE}) {
      SCOPED_TRACE(std::string(c.name) + ", " + KindName(kind));
      TMemoryStream out;
      const TEncodeSource source{c.pixels.data(), static_cast<int>(c.pixels.size()), 1, false, 2, c.limit};
      try {
        kind == kLZW ? CompressLZW(out, source) : CompressRLE(out, source);
        ADD_FAILURE() << "no exception";
      } catch (const GIFException& e) {
        EXPECT_STREQ(e.what(), "Color not in color table");
      }
      // The exception leaves the stream usable, so what was written before it can be examined. The
      // code size byte is already there, since it goes out before a pixel is looked at.
      const Bytes data = out.Release();
      ASSERT_FALSE(data.empty());
      EXPECT_EQ(data[0], 2);
      if (c.size != 0) {
        EXPECT_EQ(data.size(), c.size);
      }
      // Starts as true so that the expectation below depends on BlockLengths setting it. That call
      // also checks that the blocks written before the stop are complete.
      bool terminated = true;
      BlockLengths(data, terminated);
      EXPECT_FALSE(terminated);
    }
  }
}

TEST(LZWEncoder, WriterCutsSubBlocksOf255) {
  struct Case {
    int count;
    std::vector<int> lengths;
  };
  // No bytes give no block at all, and exact multiples of 255 give no empty block at the end,
  // since a zero length would read as the terminator.
  const Case cases[] = {{0, {}},         {1, {1}},          {254, {254}},         {255, {255}},
                        {256, {255, 1}}, {510, {255, 255}}, {600, {255, 255, 90}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    TMemoryStream out;
    Bytes data(static_cast<std::size_t>(c.count));
    // 31 is odd, so the pattern repeats after 256 bytes, one more than a full block. A block
    // copied from the start of the previous one would therefore not match.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 31 + 1);
    {
      TGIFWriter writer(out);
      writer.Write(data.data(), c.count);
      // Finish sends the partly filled last block, such as the 90 bytes left of 600. It adds no
      // zero length; the expected bytes hold none.
      writer.Finish();
    }
    Bytes expected{0};  // BlockLengths skips a leading code size byte
    // at must grow by the current length before i moves on; the comma operator guarantees that
    // order.
    for (std::size_t at = 0, i = 0; i < c.lengths.size(); at += static_cast<std::size_t>(c.lengths[i]), ++i) {
      expected.push_back(static_cast<std::uint8_t>(c.lengths[i]));
      expected.insert(expected.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                      data.begin() + static_cast<std::ptrdiff_t>(at + c.lengths[i]));
    }
    const Bytes written = out.Release();
    // Drops the leading placeholder, which the writer does not produce. For 600 bytes this leaves
    // 603: the data and three length bytes.
    EXPECT_EQ(Bytes(expected.begin() + 1, expected.end()), written);
  }
}

TEST(LZWEncoder, GIFStreamOnlyWrites) {
  TMemoryStream out;
  TGIFStream plain(out);
  TGIFWriter writer(out);
  std::uint8_t byte = 0;
  // The plain stream refuses writing too, while the writer refuses reading, seeking and resizing.
  // Each call has to throw by itself, so they are kept apart and tried one by one.
  const std::function<void()> calls[] = {
      [&] { plain.Write(&byte, 1); }, [&] { plain.Read(&byte, 1); },      [&] { plain.Seek(0, soBeginning); },
      [&] { writer.Read(&byte, 1); }, [&] { writer.Seek(0, soCurrent); }, [&] { writer.SetSize(0); },
  };
  for (const auto& call : calls) {
    try {
      call();
      ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), "Invalid stream operation");
    }
  }
}

TEST(LZWEncoder, InterlacedSourcesAreSentInPassOrder) {
  for (int height = 1; height <= 17; ++height) {
    Bytes pixels;
    // Each row holds its own number in its three pixels, so a decoded row tells where it came
    // from. The largest number, 16, fits the 5 bits used below.
    for (int r = 0; r < height; ++r) pixels.insert(pixels.end(), 3, static_cast<std::uint8_t>(r));
    const std::vector<int> order = InterlaceOrder(height);
    for (Kind kind : {kLZW, kRLE}) {
      SCOPED_TRACE(std::to_string(height) + " rows, " + KindName(kind));
      // Read back without deinterlacing: the k-th row sent is the k-th row stored.
      const Bytes sent = Decode(Encode(kind, pixels, 3, height, 5, true), 3, height, false);
      for (int k = 0; k < height; ++k) EXPECT_EQ(sent[3 * static_cast<std::size_t>(k)], order[k]);
      EXPECT_EQ(Decode(Encode(kind, pixels, 3, height, 5, true), 3, height, true), pixels);
    }
  }
}

TEST(LZWEncoder, RoundTripsRandomPictures) {
  // The fixed seed makes a failing picture come back on the next run. Sizes and pixels share this
  // generator, so adding or reordering draws changes the later pictures.
  std::mt19937 rng(2024);
  for (int bits = 1; bits <= 8; ++bits) {
    for (bool interlaced : {false, true}) {
      for (int maxRun : {1, 3, 50, 5000}) {
        const int width = 1 + static_cast<int>(rng() % 300);
        const int height = 1 + static_cast<int>(rng() % 60);
        const Bytes pixels = RandomPicture(rng, static_cast<std::size_t>(width) * height, bits, maxRun);
        for (Kind kind : {kLZW, kRLE}) {
          SCOPED_TRACE(std::string(KindName(kind)) + " bits " + std::to_string(bits) + " " + std::to_string(width) +
                       "x" + std::to_string(height) + (interlaced ? " interlaced" : "") + " runs up to " +
                       std::to_string(maxRun));
          // A limit of 1 << bits is the smallest that accepts every value RandomPicture can draw.
          const Bytes out = Encode(kind, pixels, width, height, bits, interlaced, 1 << bits);
          EXPECT_EQ(Decode(out, width, height, interlaced), pixels);
        }
      }
    }
  }
}

// Long runs drive the RLE encoder through its table repeats, its fresh restarts and the dictionary limit.
TEST(LZWEncoder, RoundTripsLongRuns) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> runs;  // value, length
    int bits;
  };
  const Case cases[] = {
      {"one value, 300x400", {{1, 120000}}, 2},
      {"one value, 8 bits", {{200, 120000}}, 8},
      {"a run, a pixel, the same run again", {{1, 5000}, {0, 1}, {1, 5000}, {0, 1}, {1, 90000}}, 2},
      {"growing runs", {{0, 1}, {1, 2}, {0, 3}, {1, 4}, {0, 100}, {1, 1000}, {0, 10000}, {1, 20000}}, 1},
      {"pairs", {{3, 2}, {3, 2}, {5, 2}, {3, 2}, {5, 2}, {5, 4}, {3, 3}}, 4},
  };
  for (const Case& c : cases) {
    Bytes pixels;
    for (auto [value, length] : c.runs) pixels.insert(pixels.end(), static_cast<std::size_t>(length), value);
    for (Kind kind : {kLZW, kRLE}) {
      SCOPED_TRACE(std::string(c.name) + ", " + KindName(kind));
      const int width = static_cast<int>(pixels.size());
      EXPECT_EQ(Decode(Encode(kind, pixels, width, 1, c.bits), width, 1), pixels);
    }
  }
}

namespace {
// Notes the codes together with their widths while still passing them on, so the output remains
// decodable and can be checked as well.
class RecordingLZWEncoder : public TLZWEncoder {
 public:
  std::vector<LZWCode> Codes;

 protected:
  void EmitCode(int code) override {
    // Recorded ahead of the base call, so a width changed inside that call is not credited to this
    // code.
    Codes.push_back({code, bitsPerCode_});
    TLZWEncoder::EmitCode(code);
  }
};
}  // namespace

// 8-bit noise fills the dictionary again and again: after each clear the codes up to 4094 are assigned, the next
// code is followed by a clear, and no code is wider than 12 bits.
TEST(LZWEncoder, DictionaryIsClearedWhenFull) {
  std::mt19937 rng(5);
  const Bytes pixels = RandomPicture(rng, 256 * 150, 8, 1);
  RecordingLZWEncoder encoder;
  TMemoryStream out;
  encoder.Encode(out, {pixels.data(), 256, 150, false, 8, 256});
  const std::vector<LZWCode>& codes = encoder.Codes;
  ASSERT_EQ(codes.front().Code, 256);
  std::vector<std::size_t> clears;
  for (std::size_t i = 0; i < codes.size(); ++i) {
    EXPECT_LE(codes[i].Width, 12);
    if (codes[i].Code == 256) clears.push_back(i);
  }
  // The first clear opens the data. Three or more mean that the loop below checks at least two
  // complete fillings of the dictionary.
  ASSERT_GE(clears.size(), 3u);
  for (std::size_t k = 1; k < clears.size(); ++k) {
    // Codes 258 to 4094 are 3837 assignments, and the one further code makes 3838 between two
    // clears.
    EXPECT_EQ(clears[k] - clears[k - 1] - 1, 4095u - 258u + 1u);  // codes 258..4094 assigned, one more sent
    EXPECT_EQ(codes[clears[k]].Width, 12);
    // After a clear the width drops to 9, one more than the 8-bit code size; the clear itself
    // still went out in 12 bits.
    EXPECT_EQ(codes[clears[k] + 1].Width, 9);
  }
  EXPECT_EQ(Decode(out.Release(), 256, 150), pixels);
}

// The probe sequence from slot s is s, 2s, 4s, ... mod 8009 and covers about half of the slots. Keys whose hash
// falls on one such cycle fill it; after that adding fails and looking up a missing key still ends.
TEST(LZWEncoder, HashTableProbingAlwaysEnds) {
  std::set<int> cycle;
  // The insert fails when a slot comes up again, which ends the loop. Slot 0 doubles to itself and
  // is not part of this cycle.
  for (int s = 1; cycle.insert(s).second; s = 2 * s % THashTable::kSlots) {
  }
  std::vector<std::uint32_t> keys;
  // The expression has to match the table's own hash, or the keys would land off the cycle. Key 17
  // gives (1 ^ 17) = 16, a power of two and so on the cycle. Two keys more than there are slots
  // are collected: one to be refused and one that is not offered at all.
  for (std::uint32_t key = 0; keys.size() < cycle.size() + 2; ++key)
    if (cycle.count(static_cast<int>(((key >> 4) ^ key) % THashTable::kSlots))) keys.push_back(key);

  THashTable table;
  std::size_t added = 0;
  while (added < keys.size() && table.AddEntry(keys[added], static_cast<int>(added % 4096))) ++added;
  EXPECT_EQ(added, cycle.size());
  for (std::size_t i = 0; i < added; ++i) ASSERT_EQ(table.FindEntry(keys[i]), static_cast<int>(i % 4096));
  // The last key was not added, and its probe path has no free slot to stop at, so the search has
  // to notice that it has come round.
  EXPECT_EQ(table.FindEntry(keys.back()), -1);
  table.Reset();
  EXPECT_EQ(table.FindEntry(keys[0]), -1);
}

TEST(LZWEncoder, TriangleCodes) {
  struct Case {
    // 64 bits are needed: the largest count below, 65535 * 65535, does not fit a signed 32-bit
    // integer.
    std::int64_t count, limit, codes;
  };
  // Successive codes cover 1, 2, 3, ... pixels up to limit, then start again at 1. With limit 10,
  // 55 pixels take 10 codes, 56 take 11 and 110 take 20. In the last row 513 full rounds of
  // 8362005 pixels leave 5127660, which need 3202 codes, as 3201 cover just 5124801.
  const Case cases[] = {{0, 10, 0},
                        {1, 10, 1},
                        {2, 10, 2},
                        {3, 10, 2},
                        {4, 10, 3},
                        {55, 10, 10},
                        {56, 10, 11},
                        {110, 10, 20},
                        {111, 10, 21},
                        {1000, 4089, 45},
                        {990, 4089, 44},
                        {8362005, 4089, 4089},
                        {4294836225, 4089, 4089 * 513 + 3202}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.count) + " over " + std::to_string(c.limit));
    EXPECT_EQ(TriangleCodes(c.count, c.limit), c.codes);
  }
}

TEST(LZWEncoder, PillowReadsWhatWeWrote) {
  if (!testsupport::PillowAvailable()) GTEST_SKIP() << "/usr/bin/python3 has no PIL";
  testsupport::TempDir dir;
  struct Case {
    const char* name;
    Kind kind;
    int width, height, bits, maxRun;
    bool interlaced;
  };
  const Case cases[] = {
      {"lzw1", kLZW, 13, 7, 1, 1, false},        {"lzw2", kLZW, 300, 40, 2, 3, true},
      {"lzw4", kLZW, 64, 64, 4, 1, false},       {"lzw8", kLZW, 256, 150, 8, 1, false},
      {"lzw8runs", kLZW, 200, 90, 8, 400, true}, {"rle1", kRLE, 13, 7, 1, 1, false},
      {"rle2", kRLE, 1000, 30, 2, 9000, false},  {"rle3", kRLE, 77, 50, 3, 20, true},
      {"rle8", kRLE, 256, 150, 8, 1, false},     {"rle8runs", kRLE, 300, 100, 8, 3000, false},
  };
  std::mt19937 rng(99);
  std::vector<Bytes> sources;
  for (const Case& c : cases) {
    // sources keeps the order of cases, because the comparison at the end pairs them by index.
    sources.push_back(RandomPicture(rng, static_cast<std::size_t>(c.width) * c.height, c.bits, c.maxRun));
    const Bytes data = Encode(c.kind, sources.back(), c.width, c.height, c.bits, c.interlaced, 1 << c.bits);
    const Bytes gif = testsupport::MinimalGif(c.width, c.height, c.bits, c.interlaced, data);
    // The temporary stream is destroyed at the end of this statement, so the file is flushed and
    // closed before Python opens it.
    std::ofstream(dir.File(std::string(c.name) + ".gif"), std::ios::binary)
        .write(reinterpret_cast<const char*>(gif.data()), static_cast<std::streamsize>(gif.size()));
  }
  // The mode check makes sure that getdata returns palette indices and not colours. A failed
  // assert ends Python with a nonzero status, which the ASSERT_EQ below catches.
  const char* script = R"(
import glob, sys
from PIL import Image
for f in glob.glob(sys.argv[1] + '/*.gif'):
    im = Image.open(f)
    im.load()
    assert im.mode == 'P', im.mode
    open(f[:-4] + '.idx', 'wb').write(bytes(im.getdata()))
)";
  ASSERT_EQ(testsupport::RunPython(script, {dir.Path().string()}), 0);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    std::ifstream in(dir.File(std::string(cases[i].name) + ".idx"), std::ios::binary);
    // The empty braces make the end-of-stream iterator. If the file is missing the result is empty
    // and does not match the source.
    EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(in), {}), sources[i]);
  }
}
