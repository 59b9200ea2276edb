#include <gtest/gtest.h>

#include <fstream>

#include "platform/Errors.h"
#include "platform/Stream.h"
#include "tests/support/TestSupport.h"

TEST(Stream, MemoryStreamReadWriteSeek) {
  TMemoryStream s;
  s.WriteBuffer("abcdef", 6);
  EXPECT_EQ(s.Size(), 6);
  EXPECT_EQ(s.Position(), 6);
  s.SetPosition(2);
  char buf[8] = {};
  EXPECT_EQ(s.Read(buf, 8), 4);
  EXPECT_STREQ(buf, "cdef");
  s.SetPosition(4);
  EXPECT_THROW(s.ReadBuffer(buf, 3), EReadError);
  EXPECT_THROW(s.Seek(-1, soBeginning), EStreamError);
  s.Seek(-2, soEnd);
  EXPECT_EQ(s.Position(), 4);
  s.SetSize(3);
  EXPECT_EQ(s.Position(), 3);
}

// Regrown bytes must read as zero, also where a shrink left old content within the block's capacity.
TEST(Stream, MemoryStreamGrowthReadsAsZero) {
  struct Case {
    const char* name;
    void (*grow)(TMemoryStream&);
    std::string expected;
  };
  const Case cases[] = {
      {"SetSize", [](TMemoryStream& s) { s.SetSize(6); }, std::string("ab\0\0\0\0", 6)},
      {"write past the end", [](TMemoryStream& s) { s.SetPosition(5), s.WriteBuffer("z", 1); },
       std::string("ab\0\0\0z", 6)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMemoryStream s;
    s.WriteBuffer("abcdef", 6);
    s.SetSize(2);
    c.grow(s);
    const std::vector<std::uint8_t> bytes = s.Release();
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.expected);
    EXPECT_EQ(s.Size(), 0);
  }
}

TEST(Stream, MemoryStreamTakesOverAPreparedBlock) {
  TMemoryBlock block(4);
  EXPECT_EQ(std::string(block.begin(), block.end()), std::string(4, '\0'));
  block[1] = 'x';
  TMemoryStream s(std::move(block));
  EXPECT_EQ(s.Size(), 4);
  EXPECT_EQ(s.Position(), 0);
  char buf[4];
  s.ReadBuffer(buf, 4);
  EXPECT_EQ(std::string(buf, 4), std::string("\0x\0\0", 4));
}

TEST(Stream, FileStreamErrorsNameTheFile) {
  testsupport::TempDir dir;
  try {
    TFileStream s(dir.File("missing.bmp"), fmOpenRead);
    FAIL();
  } catch (const EFOpenError& e) {
    EXPECT_NE(e.Message().find("Cannot open file \"" + dir.File("missing.bmp") + "\""), std::string::npos);
  }
  EXPECT_THROW(TFileStream(dir.File("no/such/dir/x"), fmCreate), EFCreateError);
}

TEST(Stream, SafeWriterReplacesOnlyOnCommit) {
  testsupport::TempDir dir;
  const std::string target = dir.File("out.bin");
  { std::ofstream(target) << "old"; }
  {
    TSafeFileWriter writer(target);
    writer.Stream().WriteBuffer("new content", 11);
    // Dropped without Commit, as after an exception.
  }
  auto read = [&] {
    std::ifstream in(target);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_EQ(read(), "old");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1) << "temporary file left behind";
  WriteFileSafely(target, [](TStream& s) { s.WriteBuffer("new", 3); });
  EXPECT_EQ(read(), "new");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}
