// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gifimage/common/Errors.h"
#include "gifimage/format/StreamHelpers.h"
#include "tests/support/TestSupport.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies the stream from its first byte whatever the current position is, so output can be checked
// right after writing, with no seek back.
Bytes Written(TMemoryStream& s) { return Bytes(s.Memory(), s.Memory() + s.Size()); }

using testsupport::Concat;

// One sub-block as the stream holds it: the length byte, then that many copies of c. The vector is
// filled with c first and its first byte overwritten, so Block(45, 'c') is 46 bytes long.
Bytes Block(std::uint8_t length, char c) {
  Bytes b(std::size_t(length) + 1, static_cast<std::uint8_t>(c));
  b[0] = length;
  return b;
}

}  // namespace

TEST(StreamHelpers, SingleBytesAndTheEndOfTheStream) {
  TMemoryStream s;
  PutByte(s, 0xAB);
  s.SetPosition(0);
  EXPECT_EQ(GetByte(s), 0xAB);
  // Nothing left: GetByte gives 0 (a terminator to every caller), TryReadByte says so.
  EXPECT_EQ(GetByte(s), 0);
  // Starts non-zero, so the check below shows that a failed read stores 0 instead of leaving the
  // variable alone.
  std::uint8_t b = 7;
  EXPECT_FALSE(TryReadByte(s, b));
  EXPECT_EQ(b, 0);
  EXPECT_EQ(s.Position(), 1);
}

TEST(StreamHelpers, ReadExactRaisesWhenTheDataEndsEarly) {
  const std::uint8_t data[] = {1, 2, 3};
  TBytesStream s(data, sizeof data);
  std::uint8_t buffer[4] = {};
  ReadExact(s, buffer, 2);
  EXPECT_EQ(buffer[1], 2);
  try {
    // One byte is left and two are asked for; the buffer has room for both, so only the data runs
    // short.
    ReadExact(s, buffer, 2);
    FAIL() << "no exception";
  } catch (const GIFException& e) {
    EXPECT_STREQ(e.what(), "Premature end of data");
  }
}

// A length must fit one byte, hence the cut at 255. An empty line has to be skipped, because its
// zero length would read back as the end of the run.
TEST(StreamHelpers, WriteTextBlocks) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    Bytes expected;
  };
  const Case cases[] = {
      {"no lines", {}, {0x00}},
      {"empty lines write nothing", {"a", "", "b"}, {0x01, 'a', 0x01, 'b', 0x00}},
      {"a line of 255 is one block", {std::string(255, 'x')}, Concat({Block(255, 'x'), {0x00}})},
      {"a line of 300 is cut at 255", {std::string(300, 'c')}, Concat({Block(255, 'c'), Block(45, 'c'), {0x00}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMemoryStream s;
    WriteTextBlocks(s, c.lines);
    EXPECT_EQ(Written(s), c.expected);
  }
}

TEST(StreamHelpers, ReadTextBlocks) {
  struct Case {
    const char* name;
    Bytes data;
    std::vector<std::string> lines;
    // Just past the terminator: 256 + 46 + 1 = 303 for the long comment, which leaves the 0x3B
    // unread.
    std::int64_t endPosition;
  };
  const Case cases[] = {
      {"300-byte comment comes back as two lines",
       Concat({Block(255, 'c'), Block(45, 'c'), {0x00, 0x3B}}),
       {std::string(255, 'c'), std::string(45, 'c')},
       303},
      {"a zero byte ends the line inside its block", {0x03, 'a', 0x00, 'b', 0x01, 'z', 0x00}, {"a", "z"}, 7},
      {"the end of the stream ends the run", {0x02, 'h', 'i'}, {"hi"}, 3},
      {"a zero length at once", {0x00, 0x21}, {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TBytesStream s(c.data.data(), c.data.size());
    // The old line must be gone afterwards, even when no line is read.
    std::vector<std::string> lines{"old"};
    ReadTextBlocks(s, lines);
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(s.Position(), c.endPosition);
  }
}

TEST(StreamHelpers, ReadTextBlocksRaisesOnACutBlock) {
  const Bytes data{0x01, 'a', 0x05, 'b', 'c'};
  TBytesStream s(data.data(), data.size());
  std::vector<std::string> lines;
  EXPECT_THROW(
      {
        try {
          ReadTextBlocks(s, lines);
        } catch (const GIFException& e) {
          EXPECT_STREQ(e.what(), "Premature end of data");
          throw;
        }
      },
      GIFException);
  // The block completed before the cut one stays in the list.
  EXPECT_EQ(lines, std::vector<std::string>{"a"});
}
