// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "gifimage/reduction/Palettes.h"
#include "tests/cli/RunCli.h"
#include "tests/support/BmpBuilder.h"
#include "tests/support/GifBuilder.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::ReadFile;
using testsupport::Result;
using testsupport::RunCli;
using testsupport::WriteFile;

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Runs the reduce command in-process on small generated pictures and checks the exit code, both
// output streams and the bytes of the file written. The builders make bitmap and GIF inputs, the
// fixture writes a fresh gradient for each test, and the result is decoded from fixed header
// offsets, with multi-byte numbers read lowest byte first. Tests of refusals and failures depend
// on the output path not existing beforehand, while the others overwrite it from case to case. The
// last test sends the dither options through the other commands that reduce colours as well.
std::uint32_t Get32(const Bytes& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t(b[at + 3]) << 24;
}

// A 24-bit picture of width x height with smooth gradients in all three channels: thousands of colours.
Bytes Gradient(int width, int height) {
  testsupport::BmpBuilder bmp;
  bmp.Width = width;
  bmp.Height = height;
  // Rows go in from the bottom up, the order in which a bitmap of positive height stores them.
  for (int y = height - 1; y >= 0; --y) {
    for (int x = 0; x < width; ++x) {
      // The sum x + y stays below width + height, so the value fits a byte: at the last pixel of a
      // 21 x 13 picture it is 255 * 32 / 34 = 240.
      bmp.Pixels.push_back(std::uint8_t(255 * (x + y) / (width + height)));  // blue
      bmp.Pixels.push_back(std::uint8_t(255 * y / height));                  // green
      bmp.Pixels.push_back(std::uint8_t(255 * x / width));                   // red
    }
    // Pads each row to a multiple of four bytes. Rounding the total size is enough because the
    // earlier rows are already padded: 21 pixels take 63 bytes and become 64, and the next row
    // ends at 127 and becomes 128.
    bmp.Pixels.resize((bmp.Pixels.size() + 3) / 4 * 4, 0);
  }
  return bmp.Build();
}

Bytes Letters24(const testsupport::Picture& rows) {
  testsupport::BmpBuilder bmp;
  // The first row alone gives the width, so there must be at least one row and all of them must be
  // equally long. KWK over WRW gives a 3 x 2 picture.
  bmp.Width = static_cast<int>(rows[0].size());
  bmp.Height = static_cast<int>(rows.size());
  bmp.Pixels = testsupport::PackDirect(24, rows);
  return bmp.Build();
}

// An 8-bit bitmap whose table holds the colours of letters and whose one pixel uses the first.
Bytes Table8(const std::string& letters) {
  testsupport::BmpBuilder bmp;
  bmp.BitCount = 8;
  // States the table's real length; without the count a reader would take an 8-bit table to have
  // 256 entries.
  bmp.ColorsUsed = static_cast<std::uint32_t>(letters.size());
  bmp.Table = testsupport::TableOf(letters);
  // Only the first colour occurs in the pixels, so a palette that also holds the others must have
  // come from the table.
  bmp.Pixels = testsupport::PackIndexed(8, {std::string(1, letters[0])}, letters);
  return bmp.Build();
}

// An 8-bit bottom-up bitmap file with a 40-byte header, read byte by byte.
struct Indexed {
  int bits = 0;
  std::uint32_t colorsUsed = 0;
  std::vector<TColor> table;
  std::vector<int> indexes;  // every pixel, in file order
};

Indexed ReadIndexed(const Bytes& bmp, int width, int height) {
  Indexed r;
  r.bits = bmp[28];
  // At another depth there is no 8-bit table to decode; the caller gets the depth with an empty
  // table and no indexes.
  if (r.bits != 8) return r;
  r.colorsUsed = Get32(bmp, 46);
  for (std::uint32_t i = 0; i < r.colorsUsed; ++i) {
    // The table follows the 14-byte file header and the 40-byte info header, four bytes an entry.
    const std::size_t at = 54 + 4 * i;
    // An entry is stored as blue, green, red and an unused byte, so the order is turned round for
    // RGB.
    r.table.push_back(RGB(bmp[at + 2], bmp[at + 1], bmp[at]));
  }
  // Rows of indexes are padded to four bytes too: 21 pixels occupy (21 + 3) & ~3 = 24 bytes. The
  // three padding bytes are skipped and never count as pixels.
  const std::size_t rowBytes = (width + 3) & ~3;
  for (int row = 0; row < height; ++row)
    for (int x = 0; x < width; ++x) r.indexes.push_back(bmp[Get32(bmp, 10) + row * rowBytes + x]);
  return r;
}

// Copies the colours out in entry order, so they can be compared directly with the start of a
// file's table.
std::vector<TColor> ColoursOf(HPALETTE palette) {
  PaletteHandle owned(palette);
  std::vector<TColor> colours;
  for (const TPaletteEntry& e : owned->Entries) colours.push_back(EntryColor(e));
  return colours;
}

class ReduceTest : public ::testing::Test {
 protected:
  void SetUp() override { WriteFile(in_, Gradient(kWidth, kHeight)); }

  // Red depends on x alone and green on y alone, so all 21 * 13 = 273 pixels differ in colour,
  // more than a 256-entry table can hold. The width is no multiple of four, so rows are padded at
  // 24 bits and at 8 bits alike.
  static constexpr int kWidth = 21, kHeight = 13;
  // Must stay declared before the two paths: members are initialised in order of declaration, and
  // both paths are built from it.
  testsupport::TempDir dir_;
  const std::string in_ = dir_.File("in.bmp");
  const std::string out_ = dir_.File("out.bmp");
};

TEST_F(ReduceTest, RefusesBadArgumentsWithExitTwo) {
  struct Case {
    std::vector<std::string> args;
    std::string message;  // the whole line after "korvana: "
  };
  // The numbers lie just outside each range, or are not plain numbers. "08" is refused although
  // its value would be within 1 to 8, so a leading zero is not accepted.
  const Case kCases[] = {
      {{"reduce", in_}, "OUT is required"},
      {{"reduce", in_, out_, "--method", "web"},
       "--method: unknown method \"web\"; choose one of none, windows20, windows256, windowsgray, monochrome, "
       "grayscale, netscape, quantize, quantizewindows"},
      {{"reduce", in_, out_, "--dither", "ordered"},
       "--dither: unknown dither \"ordered\"; choose one of nearest, floydsteinberg, stucki, sierra, jajuni, "
       "stevearche, burkes, atkinson, sierra2, sierralite, bayer4, bayer8, dbs"},
      {{"reduce", in_, out_, "--strength", "101"}, "--strength: expected a whole number from 0 to 100, not \"101\""},
      {{"reduce", in_, out_, "--strength", "half"}, "--strength: expected a whole number from 0 to 100, not \"half\""},
      {{"reduce", in_, out_, "--strength", "1000"}, "--strength: expected a whole number from 0 to 100, not \"1000\""},
      {{"reduce", in_, out_, "--bits", "0"}, "--bits: expected a whole number from 1 to 8, not \"0\""},
      {{"reduce", in_, out_, "--bits", "9"}, "--bits: expected a whole number from 1 to 8, not \"9\""},
      {{"reduce", in_, out_, "--bits", "two"}, "--bits: expected a whole number from 1 to 8, not \"two\""},
      {{"reduce", in_, out_, "--bits", "08"}, "--bits: expected a whole number from 1 to 8, not \"08\""},
      {{"reduce", in_, out_, "--palette", in_, "--method", "netscape"}, "--method excludes --palette"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const Result r = RunCli(c.args);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "");
    // Compares the whole of stderr, so the message has to be the only line, with no usage text
    // after it.
    EXPECT_EQ(r.err, "korvana: " + c.message + "\n");
    EXPECT_FALSE(fs::exists(out_));
  }
}

// One real reduction per method (names in any letter case): an 8-bit file with a 256-entry table that starts with
// the method's palette, and every index inside that palette; none writes a 24-bit copy.
TEST_F(ReduceTest, EveryMethodWritesItsPaletteAndIndexesInside) {
  struct Case {
    std::vector<std::string> options;
    int bits;
    std::vector<TColor> palette;  // the table's first entries
    int indexes;                  // indexes below this
  };
  const std::vector<TColor> web = ColoursOf(WebPalette());
  const std::vector<TColor> statics = ColoursOf(GetStockDefaultPalette());
  // The first case gives no options and expects the same four greys as windowsgray, which pins the
  // default method. An empty palette means the table's colours are not compared, since quantize
  // takes them from the picture; quantizewindows is held only to the first ten static colours.
  const Case kCases[] = {
      {{}, 8, ColoursOf(MakeFourGrayPalette()), 4},
      {{"--method", "WindowsGray", "--dither", "Stucki"}, 8, ColoursOf(MakeFourGrayPalette()), 4},
      {{"-m", "windows20", "-d", "nearest"}, 8, statics, 20},
      {{"--method=windows256", "--dither=sierra"}, 8, ColoursOf(MakeHalftonePalette()), 256},
      {{"--method", "monochrome", "--dither", "JAJUNI"}, 8, {clBlack, clWhite}, 2},
      {{"--method", "grayscale", "--dither", "stevearche"}, 8, ColoursOf(MakeGrayRampPalette()), 256},
      {{"--method", "netscape", "--dither", "burkes"}, 8, web, 216},
      {{"--dither", "Atkinson", "--strength", "60"}, 8, ColoursOf(MakeFourGrayPalette()), 4},
      {{"--dither", "sierra2", "--linear"}, 8, ColoursOf(MakeFourGrayPalette()), 4},
      {{"-m", "netscape", "-d", "sierralite", "--strength", "0", "--linear"}, 8, web, 216},
      {{"--dither", "bayer4", "--linear"}, 8, ColoursOf(MakeFourGrayPalette()), 4},
      {{"-m", "windows256", "-d", "BAYER8"}, 8, ColoursOf(MakeHalftonePalette()), 256},
      {{"--method", "quantize", "--bits", "3"}, 8, {}, 8},
      {{"--method", "quantize"}, 8, {}, 256},
      {{"--method", "quantizewindows", "--dither", "floydsteinberg"},
       8,
       std::vector<TColor>(statics.begin(), statics.begin() + 10),
       256},
      {{"--method", "none"}, 24, {}, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::PrintToString(c.options));
    std::vector<std::string> args{"reduce", in_, out_, "-q"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const Result r = RunCli(args);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out + r.err, "");
    const Bytes bmp = ReadFile(out_);
    ASSERT_GE(bmp.size(), 54u);
    EXPECT_EQ(Get32(bmp, 18), std::uint32_t(kWidth));
    EXPECT_EQ(Get32(bmp, 22), std::uint32_t(kHeight));
    // Stops the test on a wrong depth, because everything below reads the file according to it.
    ASSERT_EQ(bmp[28], c.bits);
    // Method none leaves the picture at 24 bits, so there is no table to check and only the file
    // size is compared with the input's.
    if (c.bits == 24) {
      EXPECT_EQ(ReadFile(in_).size(), bmp.size());
      continue;
    }
    const Indexed image = ReadIndexed(bmp, kWidth, kHeight);
    // The table is full length however few colours the method uses. This check also keeps the
    // iterator ranges below inside the table.
    ASSERT_EQ(image.colorsUsed, 256u);
    EXPECT_EQ(std::vector<TColor>(image.table.begin(), image.table.begin() + c.palette.size()), c.palette);
    // Entries past the method's own colours must be black: with 3 bits the first 8 are in use and
    // the other 248 are filler.
    if (c.indexes < 256) {
      EXPECT_EQ(std::vector<TColor>(image.table.begin() + c.indexes, image.table.end()),
                std::vector<TColor>(256 - c.indexes, clBlack));
    }
    for (int index : image.indexes) ASSERT_LT(index, c.indexes);
  }
}

// A one-pixel GIF whose global colour table holds the colours of letters (a power of two of them).
Bytes GifWithTable(const std::string& letters) {
  Bytes table;
  // A GIF table stores red, green, blue, the reverse of the order in a bitmap's table.
  for (TColor c : testsupport::TableOf(letters)) table.insert(table.end(), {GetRValue(c), GetGValue(c), GetBValue(c)});
  // Finds the smallest power of two that holds the letters, starting at 1 because a GIF table has
  // at least two colours. The header stores this number less one: RGBW gives 2 bits, so the flags
  // are 0x80 | 1.
  int bits = 1;
  while ((1u << bits) < letters.size()) ++bits;
  return testsupport::Concat({testsupport::GifStart("89a", 1, 1, 0x80 | (bits - 1), table),
                              testsupport::Descriptor(0, 0, 1, 1, 0),
                              testsupport::ImageData(2, testsupport::LiteralCodes(2, Bytes{0})), Bytes{0x3B}});
}

TEST_F(ReduceTest, PaletteFileGivesTheColours) {
  struct Case {
    const char* name;
    const char* file;
    Bytes palette;
    std::vector<TColor> table;  // the result's first entries; black after
  };
  // KWK and WRW together have six pixels but three colours, met as K, W, R when read from the
  // first row on; starting with the second row would give W, R, K. The GIF's ending is in
  // capitals, so the case also covers the letter case of the file name.
  const Case kCases[] = {
      {"the colour table of an 8-bit bitmap", "palette.bmp", Table8("RGBW"), testsupport::TableOf("RGBW")},
      {"the distinct colours of a 24-bit bitmap, first met first", "palette.bmp", Letters24({"KWK", "WRW"}),
       testsupport::TableOf("KWR")},
      {"the global colour table of a GIF", "palette.GIF", GifWithTable("RGBW"), testsupport::TableOf("RGBW")},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string palette = dir_.File(c.file);
    // Two cases use the same file name, so the palette is written anew before each run.
    WriteFile(palette, c.palette);
    const Result r = RunCli({"reduce", in_, out_, "-q", "--palette", palette, "--dither", "burkes"});
    ASSERT_EQ(r.code, 0) << r.err;
    const Indexed image = ReadIndexed(ReadFile(out_), kWidth, kHeight);
    std::vector<TColor> expected = c.table;
    expected.resize(256, clBlack);
    EXPECT_EQ(image.table, expected);
    // Filler entries must not be used: with the three-colour palette every index is 0, 1 or 2.
    for (int index : image.indexes) ASSERT_LT(index, static_cast<int>(c.table.size()));
  }
}

TEST_F(ReduceTest, FailuresExitOneAndWriteNothing) {
  const std::string many = dir_.File("many.bmp");
  // At 40 x 40 each column has its own red and each row its own green, which makes 1600 colours,
  // well past the limit of 256.
  WriteFile(many, Gradient(40, 40));
  const std::string broken = dir_.File("broken.bmp");
  // The file ends right after the signature, before a header could be read.
  WriteFile(broken, Bytes{'B', 'M', 0});
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string err;
  };
  const Case kCases[] = {
      {"damaged input", {"reduce", broken, out_}, "korvana: " + broken + ": Bitmap image is not valid\n"},
      {"palette picture of too many colours",
       {"reduce", in_, out_, "--palette", many},
       "korvana: The palette picture \"" + many +
           "\" has more than 256 colours; give an 8-bit bitmap or one of fewer colours\n"},
      {"no palette file",
       {"reduce", in_, out_, "--palette", dir_.File("none.bmp")},
       "korvana: Cannot open file \"" + dir_.File("none.bmp") + "\". No such file or directory\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Runs without -q, but on RunCli's default clock no time passes, so no progress is shown and
    // the error is all that stderr holds.
    const Result r = RunCli(c.args);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    EXPECT_FALSE(fs::exists(out_));
  }
}

TEST_F(ReduceTest, ReportsEachStage) {
  // The slow clock moves on a second at each reading, so even this quick run is past the delay at
  // its first report. The false says stderr is no terminal, which gives whole lines instead of a
  // redrawn one.
  const Result r = RunCli({"reduce", in_, out_}, false, testsupport::SlowClock());
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, "Loading... 0%\nLoading... 100%\nReducing... 0%\nReducing... 100%\nSaving... 0%\nSaving... 100%\n");
}

}  // namespace

// Every command that dithers takes --strength and --linear: given at their defaults they change no byte, and
// otherwise they reach the reduction. Strength 0 is nearest's result.
TEST_F(ReduceTest, DitherOptionsReachEveryCommand) {
  struct Command {
    std::string name;
    std::vector<std::string> args;  // writing out
    std::string out;
  };
  const std::string bmp = dir_.File("wall.bmp"), gif = dir_.File("pack.gif");
  // The argument lists hold positions and options of different shapes, and two commands write the
  // same GIF. Each run therefore has its bytes read back before the next one overwrites them.
  const Command commands[] = {
      {"reduce", {"reduce", in_, out_, "-q"}, out_},
      {"gif encode", {"gif", "encode", gif, in_, "-q"}, gif},
      {"convert", {"convert", in_, bmp, "-q"}, bmp},
      {"wallpack", {"wallpack", in_, in_, "-o", gif, "-q"}, gif},
  };
  const auto run = [](const Command& c, const std::vector<std::string>& options) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), options.begin(), options.end());
    const Result r = RunCli(args);
    // An EXPECT and not an ASSERT, since ASSERT returns without a value and this lambda returns
    // the file's bytes.
    EXPECT_EQ(r.code, 0) << r.err;
    return ReadFile(c.out);
  };
  for (const Command& c : commands) {
    SCOPED_TRACE(c.name);
    const Bytes plain = run(c, {});
    EXPECT_EQ(run(c, {"--strength", "100"}), plain);
    // Naming floydsteinberg changes nothing, which shows it is the default dither of all four
    // commands.
    EXPECT_EQ(run(c, {"--dither", "floydsteinberg", "--strength", "100"}), plain);
    EXPECT_NE(run(c, {"--strength", "40"}), plain);
    EXPECT_NE(run(c, {"--linear"}), plain);
    // At strength 0 no error is passed on to neighbouring pixels, so stucki has to give the same
    // bytes as nearest.
    EXPECT_EQ(run(c, {"--dither", "stucki", "--strength", "0"}), run(c, {"--dither", "nearest"}));
    EXPECT_NE(run(c, {"--dither", "bayer8"}), plain);

    std::vector<std::string> help = c.args;
    // Cuts the arguments down to the command's own words, two for gif encode and one for the
    // others, so that help is asked for without any files.
    help.resize(c.name == "gif encode" ? 2 : 1);
    help.push_back("--help");
    const Result r = RunCli(help);
    EXPECT_NE(r.out.find("--strength N=100"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("0 to 100"), std::string::npos);
    EXPECT_NE(r.out.find("--linear"), std::string::npos);
  }
}
