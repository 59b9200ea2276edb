// SPDX-License-Identifier: GPL-2.0-or-later
// The size and extent of EMF and WMF files read from their headers, and the files refused.

#include <gtest/gtest.h>

#include <string>

#include "platform/Errors.h"
#include "tests/metafile/MetafileBytes.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace metafiletest;

// Builds a WMF without a placeable header: WmfHeader's 18 bytes, then each record in the order
// given, then by default the 6-byte EOF record. Passing eof as false gives a file whose records
// simply run out.
Bytes Wmf(std::initializer_list<std::pair<std::uint16_t, std::initializer_list<int>>> records, bool eof = true) {
  Bytes b = WmfHeader();
  for (const auto& [function, params] : records) Record(b, function, params);
  if (eof) Record(b, kEof, {});
  return b;
}

using testsupport::Concat;

TEST(MetafileHeader, SizesAndExtents) {
  const Bytes eofOnly = Wmf({});
  // Parameters go in file order, y before x: the origin is x 10, y 20 and the extent is 100 wide,
  // 80 high.
  const Bytes window = Wmf({{kSetMapMode, {8}}, {kSetWindowOrg, {20, 10}}, {kSetWindowExt, {80, 100}}});
  struct Case {
    const char* name;
    Bytes bytes;
    bool enhanced;
    int width, height;
    // The bytes the metafile takes up, which is less than bytes.size() where a row adds trailing
    // data.
    std::size_t size;
  };
  // Sizes come out at 96 pixels per inch. EMF frames count 0.01 mm, so 2633 * 96 / 2540 = 99.52
  // gives 100 and 2632 gives 99.48, so 99. Placeable bounds divide by their units per inch: 1500 *
  // 96 / 1440 = 100. Bounds without a frame are inclusive, so 5 to 104 is 100 pixels. A placeable
  // header adds 22 bytes to the 24 of eofOnly, and one window extent record adds 10, hence 34.
  const Case cases[] = {
      {"EMF frame 2540 x 1270 (0.01 mm) is one inch by half", Emf({0, 0, 9, 9}, {0, 0, 2540, 1270}), true, 96, 48, 108},
      {"EMF frame rounds to nearest pixel", Emf({0, 0, 9, 9}, {0, 0, 2633, 2632}), true, 100, 99, 108},
      {"EMF frame away from the origin", Emf({0, 0, 9, 9}, {-1270, 500, 1270, 3040}), true, 96, 96, 108},
      {"EMF without frame extent falls back to the inclusive bounds", Emf({5, 5, 104, 84}, {0, 0, 0, 0}), true, 100, 80,
       108},
      {"EMF keeps only its own bytes of a longer file", Concat({Emf({0, 0, 9, 9}, {0, 0, 2540, 2540}), Bytes(40, 7)}),
       true, 96, 96, 108},
      {"EMF padded to its file size", Emf({0, 0, 9, 9}, {0, 0, 2540, 2540}, 4096), true, 96, 96, 4096},
      {"placeable WMF at 1440 units per inch", Placeable(0, 0, 1500, 1200, 1440, eofOnly), false, 100, 80, 22 + 24},
      {"placeable WMF bounds away from the origin", Placeable(-750, 100, 750, 1300, 1440, eofOnly), false, 100, 80, 46},
      {"placeable WMF rounds to nearest pixel", Placeable(0, 0, 1000, 1000, 1000, eofOnly), false, 96, 96, 46},
      {"WMF without placeable header: window extent, one unit a pixel", window, false, 100, 80, window.size()},
      {"WMF without placeable header: negative extent", Wmf({{kSetWindowExt, {80, -100}}}), false, 100, 80, 34},
      {"WMF keeps only its bytes up to the EOF record", Concat({Placeable(0, 0, 96, 96, 96, eofOnly), Bytes(10, 1)}),
       false, 96, 96, 46},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMetafileHeader h;
    // h is declared outside the macro so that the checks below can read it. A throw here ends the
    // whole test, not just this row.
    ASSERT_NO_THROW(h = ReadMetafileHeader(c.bytes.data(), c.bytes.size()));
    EXPECT_EQ(h.Enhanced, c.enhanced);
    EXPECT_EQ(h.Width, c.width);
    EXPECT_EQ(h.Height, c.height);
    EXPECT_EQ(h.Size, c.size);
  }

  const TMetafileHeader w = ReadMetafileHeader(window.data(), window.size());
  EXPECT_FALSE(w.Placeable);
  // The right and bottom edges are origin plus extent: 10 + 100 = 110 and 20 + 80 = 100.
  EXPECT_EQ(w.WindowLeft, 10);
  EXPECT_EQ(w.WindowTop, 20);
  EXPECT_EQ(w.WindowRight, 110);
  EXPECT_EQ(w.WindowBottom, 100);
}

TEST(MetafileHeader, DamagedFilesAreRefused) {
  // A good 108-byte EMF of 100 x 80 pixels; the variants below each change one field of a copy, so
  // that field alone is the reason for refusal.
  const Bytes emf = Emf({0, 0, 99, 79}, {0, 0, 2646, 2117});
  Bytes badRecordSize = emf;
  // Offset 4 holds the header record's own size, and an EMF header takes at least 88 bytes.
  Put(badRecordSize, 4, 80, 4);
  Bytes beyond = emf;
  // Offset 48 holds the file size, here 4 more than the bytes present.
  Put(beyond, 48, emf.size() + 4, 4);
  Bytes noSignature = emf;
  // The " EMF" signature starts at offset 40.
  noSignature[40] = 'X';
  const Bytes wmfEof = Wmf({});
  Bytes badVersion = wmfEof;
  Put(badVersion, 4, 0x0200, 2);
  Bytes tinyRecord = WmfHeader();
  // Put at the end of the vector appends. The record claims 2 words, less than the 3 that its size
  // and function fields take by themselves.
  Put(tinyRecord, tinyRecord.size(), 2, 4);
  Put(tinyRecord, tinyRecord.size(), 0, 4);
  Bytes longRecord = WmfHeader();
  Record(longRecord, 0x0103, {8});
  // The first record's size field follows the 18-byte header. 200 words are 400 bytes, while the
  // whole file has 32; the EOF record is still added so that its absence is not what gets refused.
  Put(longRecord, 18, 200, 4);
  Record(longRecord, kEof, {});
  struct Case {
    const char* name;
    Bytes bytes;
  };
  // The window beyond 16 bits starts at x 30000 and is 10000 wide, so its right edge would be
  // 40000, above 32767.
  const Case cases[] = {
      {"empty", {}},
      {"three bytes", {1, 0, 0}},
      {"text", Bytes({'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!', '!',
                      '!', '!', '!', '!', '!', '!', '!', '!', '!', '!', '!', '!', '!', '!'})},
      {"EMF cut short of its file size", Bytes(emf.begin(), emf.end() - 1)},
      {"EMF cut inside its header", Bytes(emf.begin(), emf.begin() + 60)},
      {"EMF header record smaller than a header", badRecordSize},
      {"EMF file size beyond the data", beyond},
      {"EMF type without signature (read as WMF)", noSignature},
      {"placeable WMF with a wrong checksum", Placeable(0, 0, 100, 80, 96, wmfEof, 1)},
      {"placeable WMF of 0 units per inch", Placeable(0, 0, 100, 80, 0, wmfEof)},
      {"placeable WMF with right < left", Placeable(100, 0, 0, 80, 96, wmfEof)},
      {"placeable key and nothing else", Bytes({0xD7, 0xCD, 0xC6, 0x9A})},
      {"WMF of an unknown version", badVersion},
      {"WMF without EOF record (truncated)", Wmf({{kSetWindowExt, {80, 100}}}, false)},
      {"WMF cut inside a record", Bytes(wmfEof.begin(), wmfEof.end() - 2)},
      {"WMF record of fewer than 3 words", tinyRecord},
      {"WMF record running past the data", longRecord},
      {"WMF without placeable header nor window extent", Wmf({{kSetWindowOrg, {0, 0}}})},
      {"WMF window extent of zero", Wmf({{kSetWindowExt, {0, 100}}})},
      {"WMF window beyond 16 bits", Wmf({{kSetWindowOrg, {0, 30000}}, {kSetWindowExt, {80, 10000}}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes& bytes = c.bytes;
    try {
      ReadMetafileHeader(bytes.data(), bytes.size());
      // Reached only when the read returned; an exception of another type is not caught here and
      // fails the test too.
      ADD_FAILURE() << "read";
    } catch (const EInvalidGraphic& e) {
      EXPECT_EQ(e.Message(), "Metafile is not valid");
    }
    // A refused load leaves the metafile as it was.
    TMetafile metafile;
    TMemoryStream stream;
    const Bytes good = Placeable(0, 0, 100, 80, 96, wmfEof);
    stream.WriteBuffer(good.data(), static_cast<std::int64_t>(good.size()));
    // Loading reads from the current position, which the write left at the end.
    stream.SetPosition(0);
    metafile.LoadFromStream(stream);
    TMemoryStream damaged;
    // data() of an empty vector may be null, so the empty case writes nothing and loads from an
    // empty stream.
    if (!bytes.empty()) damaged.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    damaged.SetPosition(0);
    EXPECT_THROW(metafile.LoadFromStream(damaged), EInvalidGraphic);
    EXPECT_EQ(metafile.Width(), 100);
    // The EMF variants are also 100 wide, so for them it is this check, not the width, that shows
    // the earlier WMF is still there.
    EXPECT_FALSE(metafile.Enhanced());
  }
}

TEST(MetafileReply, OnlyTheExactReplyIsAccepted) {
  // A 2 x 1 request: header "KMFR", 2, 1, 8, then 8 pixel bytes.
  Bytes good = {'K', 'M', 'F', 'R'};
  // Each offset equals the size reached so far, so these calls append: 4 + 4 + 4 + 8 + 8 = 28
  // bytes.
  Put(good, 4, 2, 4);
  Put(good, 8, 1, 4);
  Put(good, 12, 8, 8);
  Put(good, 20, 0x0102030405060708ull, 8);
  // The result points into the reply itself, past the 20-byte header, so it is usable only while
  // the reply lives.
  EXPECT_EQ(ParseMetafileReply(good, 2, 1), good.data() + 20);

  // Changes one field in a copy of the good reply; at offset 28, the end, it appends instead.
  const auto with = [&](std::size_t at, std::uint64_t v, int size) {
    Bytes b = good;
    Put(b, at, v, size);
    return b;
  };
  struct Case {
    const char* name;
    Bytes reply;
    int width, height;
  };
  // The wrapping count would become 8 again if cut to 32 bits. A 1 x 2 picture also needs 1 * 2 *
  // 4 = 8 bytes, so only comparing both dimensions tells it from 2 x 1. The 0 x 0 row has the
  // right length for no pixels, but its header still says 2 x 1.
  const Case cases[] = {
      {"empty", {}, 2, 1},
      {"header only", Bytes(good.begin(), good.begin() + 20), 2, 1},
      {"one pixel byte short", Bytes(good.begin(), good.end() - 1), 2, 1},
      {"one byte too many", with(28, 0, 1), 2, 1},
      {"another magic", with(0, 'X', 1), 2, 1},
      {"width differs", with(4, 1, 4), 2, 1},
      {"height differs", with(8, 2, 4), 2, 1},
      {"byte count differs", with(12, 9, 8), 2, 1},
      {"byte count wraps", with(12, 8 + (1ull << 32), 8), 2, 1},
      {"asked 1 x 2 (same byte count)", good, 1, 2},
      {"asked 0 x 0", Bytes(good.begin(), good.begin() + 20), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      ParseMetafileReply(c.reply, c.width, c.height);
      ADD_FAILURE() << "accepted";
    } catch (const EInvalidGraphic& e) {
      EXPECT_EQ(e.Message(), "Metafile could not be rendered");
    }
  }
}

}  // namespace
