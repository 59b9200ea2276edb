// SPDX-License-Identifier: GPL-2.0-or-later
// korvana convert and korvana wallpack, end to end on real pictures, against the converter that the window runs.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/Commands.h"
#include "cli/Convert.h"
#include "converter/Converter.h"
#include "converter/SettingsView.h"
#include "gifimage/document/GIFImageDocument.h"
#include "tests/cli/RunCli.h"
#include "tests/support/Pillow.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::ReadFile;
using testsupport::Result;
using testsupport::RunCli;
using testsupport::WriteFile;

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

using testsupport::PixelsOf;

// The input of most tests here. As a function, it asks DataPath when a test runs and not while
// static objects are being set up.
std::string Rose() { return testsupport::DataPath("photo/rose.bmp"); }

// The window's result for a file: a fresh converter with the settings of view, "Open", "Save". The library defaults
// are left alone; the converter's documents take its settings, not them.
Bytes WindowResult(TSettingsView& view, int dither, int background, const std::string& input,
                   const std::string& output) {
  // The result goes through a real file and is read back, because SaveWallpaper picks the format
  // from the name of output. Pass a path with the same extension as the command's, but not the
  // same path, or a comparison would read one file twice.
  TConverter converter(view);
  converter.WriteLibraryDefaults = false;
  converter.FormCreate(dither);
  converter.BackgroundLevel = background;
  converter.LoadPicture(input);
  converter.SaveWallpaper(output);
  return ReadFile(output);
}

// gtest builds a new fixture object for each test, so GIFImageInitialize runs once per test and
// has to bear repeated calls in one process.
class ConvertCliTest : public ::testing::Test {
 protected:
  ConvertCliTest() { GIFImageInitialize(); }
  // Each test has a Dir of its own, so names such as out.bmp and wall.bmp can recur between tests.
  // Within one test, a loop that reuses a name overwrites the file of the case before.
  testsupport::TempDir Dir;
};

// Each option does what the same setting does in the window: the files are byte for byte the window's.
TEST_F(ConvertCliTest, ConvertWritesWhatTheWindowSaves) {
  // One row pairs command line options with the window settings that should give the same file.
  // Width and height are text because the view holds them as edit fields.
  struct Case {
    const char* name;
    std::vector<std::string> options;
    const char* width;
    const char* height;
    bool keep;
    int fitting, filter, dither, background;
  };
  // The fitting index is 0 for width, 1 for height and 2 for custom. Stretch is no fourth index:
  // it is keep set to false, with fitting left at 0. The mixed spellings (1X1, STRETCH, JaJuNI)
  // check that values are matched without regard to case.
  const Case cases[] = {
      {"defaults", {}, "96", "92", true, 0, 5, dmFloydSteinberg, 0},
      {"size", {"--size", "48x40"}, "48", "40", true, 0, 5, dmFloydSteinberg, 0},
      {"one pixel size", {"--size", "1X1"}, "1", "1", true, 0, 5, dmFloydSteinberg, 0},
      {"fit height", {"--fit", "Height"}, "96", "92", true, 1, 5, dmFloydSteinberg, 0},
      {"custom fit", {"--fit", "custom"}, "96", "92", true, 2, 5, dmFloydSteinberg, 0},
      {"stretch", {"--fit", "STRETCH"}, "96", "92", false, 0, 5, dmFloydSteinberg, 0},
      {"filter", {"-f", "B-Spline"}, "96", "92", true, 0, 4, dmFloydSteinberg, 0},
      {"dither and background", {"-d", "JaJuNI", "-b", "192"}, "96", "92", true, 0, 5, dmJaJuNI, 192},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = Dir.File("out.bmp"), expected = Dir.File("expected.bmp");
    // Read before the command and compared after both it and WindowResult have run, so a change by
    // either one fails the case.
    const TDitherMode before = GIFImageDefaultDitherMode;
    std::vector<std::string> args{"convert", Rose(), out, "-q"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const Result r = RunCli(args);
    // ASSERT and not EXPECT: out.bmp is shared by the cases, so after a failed run the comparison
    // would read the wallpaper of the previous row.
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    TSettingsView view;
    view.WidthField = c.width;
    view.HeightField = c.height;
    view.KeepProportionsChecked = c.keep;
    view.Fitting = c.fitting;
    view.Filter = c.filter;
    EXPECT_EQ(ReadFile(out), WindowResult(view, c.dither, c.background, Rose(), expected));
    // The command leaves the library defaults alone.
    EXPECT_EQ(GIFImageDefaultDitherMode, before);
  }
}

// --report-quality prints the score the window shows for the same wallpaper, one line on stdout, and nothing
// without it.
TEST_F(ConvertCliTest, ReportQualityPrintsTheWindowsScoreOfTheWallpaper) {
  // Only dither and background vary, so the view below can keep its default fields in both cases.
  struct Case {
    const char* name;
    std::vector<std::string> options;
    int dither, background;
  };
  const Case cases[] = {
      {"defaults", {}, dmFloydSteinberg, 0},
      {"dither and background", {"-d", "stucki", "-b", "192"}, dmStucki, 192},
  };
  // The two raw strings join into one pattern. It accepts, for example, "quality: WSNR 12.34 dB,
  // tone error +0.56 %, SSIM 0.789, greys: 0 25 %, 128 25 %, 192 25 %, 255 25 %" and a newline.
  // The tone error must carry a sign even when positive. regex_match covers the whole of stdout,
  // so a second line would fail.
  const std::regex line(
      R"(quality: WSNR -?[0-9]+\.[0-9]{2} dB, tone error [+-][0-9]+\.[0-9]{2} %, SSIM -?[0-9]\.[0-9]{3}, greys: )"
      R"(0 [0-9]+ %, 128 [0-9]+ %, 192 [0-9]+ %, 255 [0-9]+ %\n)");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = Dir.File("out.bmp");
    // With -q given as well, the test also shows that quiet does not suppress the quality line.
    std::vector<std::string> args{"convert", Rose(), out, "-q", "--report-quality"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const Result r = RunCli(args);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(std::regex_match(r.out, line)) << r.out;
    // The score is taken from a converter that has loaded the picture but saved nothing, so these
    // steps stop before SaveWallpaper, unlike WindowResult.
    TSettingsView view;
    TConverter converter(view);
    converter.WriteLibraryDefaults = false;
    converter.FormCreate(c.dither);
    converter.BackgroundLevel = c.background;
    converter.LoadPicture(Rose());
    // The pattern above checks only the shape of the line; this checks its numbers. QualityLine
    // returns the text without a newline, which the command adds.
    EXPECT_EQ(r.out, QualityLine(WallpaperScore(converter)) + "\n");
  }
  const Result plain = RunCli({"convert", Rose(), Dir.File("plain.bmp"), "-q"});
  ASSERT_EQ(plain.code, 0) << plain.err;
  EXPECT_EQ(plain.out, "");
}

// --offset puts the frame's top-left corner on source pixels and clamps it like a drag. The picture is in the
// four greys already, so every dithering method copies it exactly.
TEST_F(ConvertCliTest, OffsetMovesTheCustomFrame) {
  // The tiles are 7 columns wide and 3 rows high: pixel (7, 3) gets (1 + 1) % 4 = 2, so 0xC0C0C0.
  // The pattern repeats after 28 columns or 12 rows, so two offsets that differ by such a multiple
  // look the same; choose new cases accordingly.
  TBitmap picture(200, 150, pf24bit);
  const TColor greys[] = {0x000000, 0x808080, 0xC0C0C0, 0xFFFFFF};
  for (int y = 0; y < 150; ++y)
    for (int x = 0; x < 200; ++x) picture.SetPixelColor(x, y, greys[(x / 7 + y / 3) % 4]);
  const std::string in = Dir.File("grid.bmp"), out = Dir.File("wall.bmp");
  picture.SaveToFile(in);
  struct Case {
    const char* offset;
    int left, top;
  };
  // The frame is 96x92 and the picture 200x150, so the corner can reach 200 - 96 = 104 and 150 -
  // 92 = 58 at most. That turns 150,100 into 104,58, and -20 becomes 0 while the valid 3 beside it
  // stays.
  const Case cases[] = {{"10,5", 10, 5}, {"150,100", 104, 58}, {"-20,3", 0, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    // The value is joined with = here and is a separate argument in the last run of this test, so
    // both spellings are covered.
    const Result r = RunCli({"convert", in, out, "--fit", "custom", "--offset=" + std::string(c.offset), "-q"});
    ASSERT_EQ(r.code, 0) << r.err;
    TBitmap wall;
    wall.LoadFromFile(out);
    ASSERT_EQ(wall.Width(), 96);
    // Custom fitting copies at scale 1, so wallpaper pixel (0, 0) for offset 10,5 must be source
    // pixel (10, 5). ASSERT stops at the first wrong pixel; a shifted frame could otherwise report
    // thousands of them.
    for (int y = 0; y < 92; ++y)
      for (int x = 0; x < 96; ++x)
        ASSERT_EQ(wall.GetPixelColor(x, y), picture.GetPixelColor(x + c.left, y + c.top)) << x << ", " << y;
  }

  // A frame that cannot move (fit width of a picture that fits) ignores the offset and says so.
  const Result r = RunCli({"convert", in, out, "--offset", "10,5"}, false, testsupport::SlowClock());
  // No --fit means fit to width: 200x150 becomes 96x72, and 72 rows fit into 92, so there is
  // nothing to move. The run leaves out -q and uses the slow clock so that the progress text
  // appears on stderr.
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.err.find("--offset not used"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Converting... 100%"), std::string::npos) << r.err;
}

// Checks only the form of the result: whatever the size of the GIF, the wallpaper is 96x92 with 8
// bits per pixel. The pixels of two of these files are compared in the wallpack test below.
TEST_F(ConvertCliTest, GifPicturesConvert) {
  for (const char* name :
       {"bricks-nodither.gif", "hippopotamus.regular.gif", "hippopotamus.interlaced.gif", "muybridge.gif"}) {
    SCOPED_TRACE(name);
    const std::string out = Dir.File("wall.bmp");
    const Result r = RunCli({"convert", testsupport::DataPath(std::string("gif/") + name), out, "-q"});
    ASSERT_EQ(r.code, 0) << r.err;
    TBitmap wall;
    wall.LoadFromFile(out);
    EXPECT_EQ(wall.Width(), 96);
    EXPECT_EQ(wall.Height(), 92);
    EXPECT_EQ(wall.PixelFormat(), pf8bit);
  }
}

TEST_F(ConvertCliTest, WrongArgumentsExitWithTwo) {
  // The cases share this one name and none may create it, so a single check after the loop covers
  // them all.
  const std::string out = Dir.File("never.bmp");
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // Messages are matched as parts of stderr, some by the option name alone. The sizes step just
  // past each limit: 97 wide, 93 high, 0 wide. The offset 2000000000 still fits a 32-bit int, so
  // it is refused by a range limit and not by overflow. "nan" compares false with both gamma
  // bounds, so a check written as "below 0.2 or above 5" would accept it. The value -90 must be
  // read as a value and not as an option.
  const Case cases[] = {
      {{"convert", Rose(), out, "--size", "97x92"}, "the width may be 1 to 96 and the height 1 to 92"},
      {{"convert", Rose(), out, "--size", "96x93"}, "out of range"},
      {{"convert", Rose(), out, "--size", "0x5"}, "out of range"},
      {{"convert", Rose(), out, "--size", "96"}, "expected WxH"},
      {{"convert", Rose(), out, "--fit", "diagonal"}, "unknown fitting \"diagonal\""},
      {{"convert", Rose(), out, "--filter", "sinc"}, "unknown filter \"sinc\""},
      {{"convert", Rose(), out, "--dither", "ordered"}, "unknown dither \"ordered\""},
      {{"convert", Rose(), out, "--background", "100"}, "background must be 0, 128, 192 or 255"},
      {{"convert", Rose(), out, "--offset", "ten,5"}, "expected X,Y"},
      {{"convert", Rose(), out, "--offset", "5,2000000000"}, "out of range"},
      {{"convert", Rose()}, "OUT is required"},
      {{"wallpack", Rose()}, "--output is required"},
      {{"wallpack", Rose(), "-o", out, "--offset", "1,1"}, "--offset"},
      {{"convert", Rose(), out, "--brightness", "101"}, "--brightness"},
      {{"convert", Rose(), out, "--contrast", "-101"}, "--contrast"},
      {{"convert", Rose(), out, "--gamma", "0.1"}, "gamma must be 0.2 to 5"},
      {{"convert", Rose(), out, "--gamma", "nan"}, "gamma must be 0.2 to 5"},
      {{"convert", Rose(), out, "--auto-tone", "--gamma", "2"}, "excludes"},
      {{"convert", Rose(), out, "--grey", "average"}, "unknown grey mode \"average\""},
      {{"convert", Rose(), out, "--transparent-on", "black"}, "unknown ground \"black\""},
      {{"convert", Rose(), out, "--resample-light", "gamma"}, "unknown resample light \"gamma\""},
      {{"convert", Rose(), out, "--resample-align", "middle"}, "unknown resample alignment \"middle\""},
      {{"convert", Rose(), out, "--rotate", "45"}, "--rotate: unknown rotation \"45\"; choose one of 0, 90, 180, 270"},
      {{"convert", Rose(), out, "--rotate", "-90"}, "unknown rotation \"-90\""},
  };
  for (const Case& c : cases) {
    // The last argument names the case, as that is where most rows put the wrong value.
    SCOPED_TRACE(c.args.back());
    const Result r = RunCli(c.args);
    EXPECT_EQ(r.code, ExitUsage);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  EXPECT_FALSE(fs::exists(out));
}

// The tone options at their neutral values change no byte; other values are the converter's with the same tone.
TEST_F(ConvertCliTest, ToneOptionsAreTheConvertersTone) {
  // Neutral is 0 for brightness and contrast but 1 for gamma. A new tone option belongs in this
  // list with its own neutral value, so that the byte comparisons below cover it.
  const std::vector<std::string> neutral = {"--brightness", "0",       "--contrast",       "0",    "--gamma", "1",
                                            "--grey",       "nearest", "--transparent-on", "white"};
  const std::string plain = Dir.File("plain.bmp"), explicitly = Dir.File("explicit.bmp");
  ASSERT_EQ(RunCli({"convert", Rose(), plain, "-q"}).code, 0);
  std::vector<std::string> args = {"convert", Rose(), explicitly, "-q"};
  args.insert(args.end(), neutral.begin(), neutral.end());
  ASSERT_EQ(RunCli(args).code, 0);
  EXPECT_EQ(ReadFile(explicitly), ReadFile(plain));
  // The same check for wallpack, with two frames, so that the neutral values are shown to change
  // nothing for either command.
  const std::string pack = Dir.File("plain.gif"), packExplicitly = Dir.File("explicit.gif");
  ASSERT_EQ(RunCli({"wallpack", Rose(), Rose(), "-o", pack, "-q"}).code, 0);
  args = {"wallpack", Rose(), Rose(), "-o", packExplicitly, "-q"};
  args.insert(args.end(), neutral.begin(), neutral.end());
  ASSERT_EQ(RunCli(args).code, 0);
  EXPECT_EQ(ReadFile(packExplicitly), ReadFile(pack));

  // The arguments and the tone must say the same thing. Fields not set below keep the defaults of
  // TToneSettings, just as options not given do.
  struct Case {
    std::vector<std::string> args;
    TToneSettings tone;
  };
  TToneSettings toned;
  toned.Brightness = -20;
  toned.Contrast = 35;
  toned.Gamma = 1.4;
  TToneSettings automatic;
  automatic.Auto = true;
  automatic.GreyMode = gmLuminance;
  TToneSettings ground;
  ground.TransparentOnBackground = true;
  const Case cases[] = {
      {{"--brightness", "-20", "--contrast", "35", "--gamma", "1.4"}, toned},
      {{"--auto-tone", "--grey", "luminance"}, automatic},
      {{"--transparent-on", "background"}, ground},
  };
  const std::string input = testsupport::DataPath("pictures/alpha.png");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    // One opaque picture and one with transparency, since --transparent-on can only show on the
    // second.
    for (const std::string& picture : {Rose(), input}) {
      const std::string out = Dir.File("toned.bmp");
      // Background 128 differs from white, the neutral ground, so transparent pixels placed on it
      // can change the result.
      args = {"convert", picture, out, "-q", "-b", "128"};
      args.insert(args.end(), c.args.begin(), c.args.end());
      ASSERT_EQ(RunCli(args).code, 0);
      TSettingsView view;
      TConverter converter(view);
      converter.WriteLibraryDefaults = false;
      converter.FormCreate(dmFloydSteinberg);
      converter.BackgroundLevel = 128;
      converter.Tone = c.tone;
      converter.LoadPicture(picture);
      converter.SaveWallpaper(Dir.File("window.bmp"));
      EXPECT_EQ(ReadFile(out), ReadFile(Dir.File("window.bmp")));
      // The rose has no transparent pixels; everything else changes.
      const std::string untoned = Dir.File("untoned.bmp");
      ASSERT_EQ(RunCli({"convert", picture, untoned, "-q", "-b", "128"}).code, 0);
      // Compares two truth values, so one line demands equality in one case and a difference in
      // the rest. Of the six combinations only the rose with --transparent-on background must
      // match the untoned file; the other five must differ, which shows that the option had an
      // effect at all.
      EXPECT_EQ(ReadFile(out) == ReadFile(untoned), picture == Rose() && c.tone.TransparentOnBackground);
    }
  }
}

TEST_F(ConvertCliTest, FailuresExitWithOneAndKeepTheOldFile) {
  // The stream below stands in its own braces so that it is closed, and its text on disk, before
  // the first command runs.
  const std::string out = Dir.File("wall.bmp");
  { std::ofstream(out) << "previous"; }
  const std::string badGif = Dir.File("bad.gif"), emptyGif = Dir.File("empty.gif");
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file.
  std::ofstream(badGif) << "this is not a GIF file";
  // A logical screen and no frame: reads without error, holds no pixels.
  WriteFile(emptyGif, {'G', 'I', 'F', '8', '9', 'a', 10, 0, 10, 0, 0, 0, 0, 0x3B});
  const std::string missing = Dir.File("missing.bmp");
  struct Case {
    std::vector<std::string> args;
    std::string message;  // the whole error line: each names the file it is about, once
  };
  // notes.txt is not created, yet the error is about its extension, so the extension is checked
  // before the file is opened. In the wallpack rows good pictures stand before the bad one: a
  // single failure gives up the whole pack, and the frames already converted are not written.
  const Case cases[] = {
      {{"convert", missing, out}, "korvana: Cannot open file \"" + missing + "\". No such file or directory\n"},
      {{"convert", badGif, out}, "korvana: " + badGif + ": Invalid GIF signature\n"},
      {{"convert", Dir.File("notes.txt"), out},
       "korvana: " + Dir.File("notes.txt") + ": Unknown picture file extension (.txt)\n"},
      {{"convert", emptyGif, out}, "korvana: " + emptyGif + ": The picture is empty\n"},
      {{"wallpack", Rose(), badGif, Rose(), "-o", out}, "korvana: " + badGif + ": Invalid GIF signature\n"},
      {{"wallpack", Rose(), emptyGif, "-o", out}, "korvana: " + emptyGif + ": The picture is empty\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const Result r = RunCli(c.args);
    EXPECT_EQ(r.code, ExitFailure);
    // These runs are not quiet, so stderr may hold progress text too; the line is searched for and
    // not compared with the whole.
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // The first and the last match are at the same place only if the prefix occurs once. The check
    // before this one rules out that it is absent.
    EXPECT_EQ(r.err.find("korvana:"), r.err.rfind("korvana:")) << r.err;  // one error line
    // The old content must survive each case, so OUT may not be opened for writing until the input
    // has been converted.
    EXPECT_EQ(ReadFile(out), Bytes({'p', 'r', 'e', 'v', 'i', 'o', 'u', 's'}));
  }
}

// OUT's extension chooses the kind as the window's "Save" does: the same bytes for .bmp, .png and .gif. Another
// extension is refused before the picture is read (even a missing one) and nothing is written.
TEST_F(ConvertCliTest, ConvertWritesTheKindTheOutputNames) {
  for (const char* name : {"wall.bmp", "wall.png", "wall.gif", "noext"}) {
    SCOPED_TRACE(name);
    // The prefix goes before the name so that both files keep the same extension, or the same lack
    // of one, as that decides the format.
    const std::string out = Dir.File(std::string("cli-") + name), window = Dir.File(std::string("window-") + name);
    const Result r = RunCli({"convert", Rose(), out, "-q"});
    ASSERT_EQ(r.code, 0) << r.err;
    TSettingsView view;
    EXPECT_EQ(ReadFile(out), WindowResult(view, dmFloydSteinberg, 0, Rose(), window));
  }
  // With the missing input, a command that read the picture first would report that it cannot open
  // the file. Getting the same extension message for both inputs fixes the order of the checks.
  for (const std::string& input : {Rose(), Dir.File("missing.bmp")}) {
    const std::string out = Dir.File("wall.jpg");
    const Result r = RunCli({"convert", input, out});
    EXPECT_EQ(r.code, ExitFailure);
    // The whole of stderr is compared although -q is not given, so no progress may be printed
    // before the refusal either.
    EXPECT_EQ(
        r.err,
        "korvana: " + out +
            ": Cannot save a wallpaper as \".jpg\" files; use a name ending in .bmp, .png, .gif, .raw, .h or .pgm\n");
    EXPECT_FALSE(fs::exists(out));
  }
}

// OUT through a symbolic link replaces the file it points to; a device or FIFO is written in place; a socket is
// refused. A FIFO as input is read whole; a device as input is refused.
TEST_F(ConvertCliTest, SpecialFilesAsInputAndOutput) {
  // The reference for the link and for both directions of the FIFO.
  const std::string plain = Dir.File("plain.bmp");
  ASSERT_EQ(RunCli({"convert", Rose(), plain}).code, 0);
  const Bytes expected = ReadFile(plain);

  const std::string real = Dir.File("real.bmp");
  { std::ofstream(real) << "old"; }
  // The target is relative, so it is resolved from the directory of the link and not from the
  // working directory of the test.
  fs::create_symlink("real.bmp", Dir.Path() / "link.bmp");
  Result r = RunCli({"convert", Rose(), Dir.File("link.bmp")});
  EXPECT_EQ(r.code, 0) << r.err;
  // Renaming a finished file over OUT would replace the link itself and leave real.bmp old. The
  // link must still be one and the new bytes must be in its target.
  EXPECT_TRUE(fs::is_symlink(Dir.Path() / "link.bmp"));
  EXPECT_EQ(ReadFile(real), expected);

  r = RunCli({"convert", Rose(), "/dev/null"});
  EXPECT_EQ(r.code, 0) << r.err;
  // The device node must still be there: replacing it by a rename, as for a regular file, would
  // turn it into an ordinary file.
  EXPECT_TRUE(fs::is_character_file("/dev/null"));

  const std::string fifo = Dir.File("fifo.bmp");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  Bytes received;
  // Opening a FIFO blocks until the other end is opened, so the reader needs a thread of its own,
  // started before the command. The join must come before received is used, because the thread
  // fills it.
  std::thread reader([&] { received = ReadFile(fifo); });
  r = RunCli({"convert", Rose(), fifo});
  reader.join();
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(received, expected);

  // Now the test writes and the command reads. A FIFO has no size to ask for and cannot be
  // rewound, so the command has to read to the end of the data before it decodes. The name still
  // ends in .bmp, as the extension selects the reader.
  std::thread writer([&] { WriteFile(fifo, ReadFile(Rose())); });
  const std::string fromFifo = Dir.File("from-fifo.bmp");
  r = RunCli({"convert", fifo, fromFifo});
  writer.join();
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(ReadFile(fromFifo), expected);

  // /dev/zero has no end, so reading it whole would not finish; it has to be refused on its type.
  // The link gives it a .bmp name, so the extension is not what gets it refused.
  fs::create_symlink("/dev/zero", Dir.Path() / "zero.bmp");
  r = RunCli({"convert", Dir.File("zero.bmp"), plain, "-q"});
  EXPECT_EQ(r.code, ExitFailure);
  EXPECT_EQ(r.err, "korvana: Cannot open file \"" + Dir.File("zero.bmp") + "\". Is a device\n");

  const std::string socketName = Dir.File("socket.bmp");
  // The socket stays open during the run. Closing it later does not remove its name from the
  // directory, so the last check can still find it there.
  const int sock = testsupport::BindUnixSocket(socketName);
  ASSERT_GE(sock, 0);
  r = RunCli({"convert", Rose(), socketName, "-q"});
  ::close(sock);
  EXPECT_EQ(r.code, ExitFailure);
  EXPECT_EQ(r.err, "korvana: Cannot create file \"" + socketName + "\". Not a regular file\n");
  EXPECT_TRUE(fs::is_socket(socketName));
}

// A damaged picture that loads with warnings converts (exit 0) and says so on stderr, a line per file naming it,
// also under --quiet; a clean file adds no line.
TEST_F(ConvertCliTest, ReaderWarningsAreShownAndTheRunSucceeds) {
  const std::string cut = testsupport::DataPath("gif/hippopotamus.interlaced.truncated.gif");
  const std::string good = testsupport::DataPath("gif/hippopotamus.regular.gif");
  const std::string warning = "korvana: warning: " + cut + ": Premature end of data\n";
  const std::string out = Dir.File("wall.bmp"), pack = Dir.File("pack.gif");
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // Each expected text is the end of stderr. The second row puts the warning after the final
  // progress line. In the wallpack row the damaged file is given twice and warns twice, while the
  // good one between adds nothing.
  const Case cases[] = {
      {{"convert", cut, out, "-q"}, warning},
      {{"convert", cut, out}, "Saving... 100%\n" + warning},
      {{"convert", good, out, "-q"}, ""},
      {{"wallpack", good, cut, good, cut, "-o", pack, "-q"}, warning + warning},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args.back());
    // The slow clock shows progress, so the warning is seen to come after the progress line.
    const Result r = RunCli(c.args, false, testsupport::SlowClock());
    EXPECT_EQ(r.code, 0) << r.err;
    // Must come before the substr below: with a shorter stderr the unsigned subtraction would wrap
    // round and substr would throw.
    ASSERT_GE(r.err.size(), c.err.size()) << r.err;
    EXPECT_EQ(r.err.substr(r.err.size() - c.err.size()), c.err) << r.err;
    // An empty text is the end of any string, so the comparison above proves nothing for the clean
    // file and the word itself is looked for.
    if (c.err.empty()) {
      EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
    }
  }
}

// The wallpack holds one frame per file, in order, each the wallpaper that convert writes for that file.
TEST_F(ConvertCliTest, WallpackWritesOneFramePerPictureInOrder) {
  // Three different pictures, so frames in the wrong order would fail the comparison below.
  const std::vector<std::string> inputs = {Rose(), testsupport::DataPath("gif/bricks-nodither.gif"),
                                           testsupport::DataPath("gif/hippopotamus.regular.gif")};
  const std::string pack = Dir.File("pack.gif");
  std::vector<std::string> args{"wallpack"};
  args.insert(args.end(), inputs.begin(), inputs.end());
  args.insert(args.end(), {"-o", pack, "--dither", "stucki", "--background", "128"});
  const Result r = RunCli(args, false, testsupport::SlowClock());
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("Saving... 100%"), std::string::npos) << r.err;

  TGIFImage gif;
  gif.LoadFromFile(pack);
  // ASSERT, because the loop asks for images 0 to 2 and must not go past the end of a shorter
  // list.
  ASSERT_EQ(gif.Images().GetCount(), 3);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(inputs[i]);
    const std::string one = Dir.File("one.bmp");
    // The dither and background must be those given to wallpack, since the two results are
    // compared pixel by pixel.
    ASSERT_EQ(RunCli({"convert", inputs[i], one, "-q", "-d", "stucki", "-b", "128"}).code, 0);
    TBitmap expected, frame;
    expected.LoadFromFile(one);
    // The frame is copied into a TBitmap so that both sides can be compared as pixels; the files
    // themselves are a GIF and a BMP, and their bytes cannot match.
    frame.Assign(*gif.Images().GetImage(i)->GetBitmap());
    EXPECT_EQ(PixelsOf(frame), PixelsOf(expected));
  }

  // The skip comes last on purpose: the frames have been compared by now, and only the check with
  // a second reader needs Pillow.
  if (!testsupport::PillowAvailable()) GTEST_SKIP() << "Pillow is not installed";
  // A failed assert ends Python with a non-zero status, which fails the test. The lines of the
  // script must stay at the left margin, since Python takes indentation as syntax.
  EXPECT_EQ(testsupport::RunPython(R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1])
assert im.size == (96, 92) and im.n_frames == 3, (im.size, im.n_frames)
)",
                                   {pack}),
            0);
}

}  // namespace

namespace {

// A damaged JPEG converts with one warning naming it; the reading flags keep a file's stored pixels.
TEST_F(ConvertCliTest, DamagedJpegWarnsAndTheReadingFlagsKeepTheStoredPixels) {
  // Here the inputs themselves are made with Pillow, so without it nothing can be tested and the
  // skip comes first.
  if (!testsupport::PillowAvailable()) GTEST_SKIP() << "Pillow is not available";
  // cut.jpg keeps the first six tenths of whole.jpg: of 10000 bytes, 6000. turned.jpg stores the
  // 64x96 picture a quarter turn anticlockwise, as 96x64, with an Exif tag that tells readers to
  // turn it back. The fixed seed gives the same noise in each run.
  const std::string script =
      "import sys, random\n"
      "from PIL import Image\n"
      "random.seed(3)\n"
      "im = Image.new('RGB', (64, 96))\n"
      "im.putdata([((x * 4 + random.randint(0, 47)) % 256, (y * 2) % 256, (x + y) % 256)\n"
      "            for y in range(96) for x in range(64)])\n"
      "im.save(sys.argv[1] + '/whole.jpg', quality=90)\n"
      "data = open(sys.argv[1] + '/whole.jpg', 'rb').read()\n"
      "open(sys.argv[1] + '/cut.jpg', 'wb').write(data[:len(data) * 6 // 10])\n"
      "exif = Image.Exif()\n"
      "exif[0x0112] = 6\n"
      "im.transpose(Image.Transpose.ROTATE_90).save(sys.argv[1] + '/turned.jpg', quality=90, exif=exif)\n";
  ASSERT_EQ(testsupport::RunPython(script, {Dir.Path().string()}), 0);
  const std::string cut = Dir.File("cut.jpg"), out = Dir.File("wall.bmp");
  const Result r = RunCli({"convert", cut, out, "-q"});
  EXPECT_EQ(r.code, 0) << r.err;
  // rfind from position 0 can only match at the very start, so this is a "starts with" check. What
  // follows "only" depends on how much could be decoded and is left open.
  EXPECT_EQ(r.err.rfind("korvana: warning: " + cut + ": JPEG image is damaged: only ", 0), 0u) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;

  const std::string turned = Dir.File("turned.jpg");
  std::vector<std::vector<std::uint8_t>> walls;
  // The order matters, as walls is read by index below: 0 is without flags, 1 without orientation,
  // 2 without colour management.
  for (const std::vector<std::string>& flags :
       {std::vector<std::string>{}, {"--no-auto-orient"}, {"--no-colour-management"}}) {
    // Stretch fills the frame for an upright and for a sideways picture alike, so the wallpapers
    // differ by their content and not just by their margins.
    std::vector<std::string> args = {"convert", turned, out, "-q", "--fit", "stretch"};
    args.insert(args.end(), flags.begin(), flags.end());
    const Result run = RunCli(args);
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    walls.push_back(ReadFile(out));
  }
  EXPECT_NE(walls[1], walls[0]);  // stored on its side
  EXPECT_EQ(walls[2], walls[0]);  // no profile: nothing to convert
}

// --rotate turns clockwise as ImageMagick's -rotate, --mirror mirrors left to right first as its -flop: the
// wallpaper of the turned picture equals that of ImageMagick's turn of it converted as it stands.
TEST_F(ConvertCliTest, RotateAndMirrorTurnThePictureAsImageMagickDoes) {
  // Tests the same absolute path that the command below runs, so PATH plays no part.
  if (!fs::exists("/usr/bin/convert")) GTEST_SKIP() << "ImageMagick is not installed";
  struct Case {
    std::vector<std::string> ours;
    const char* magick;
  };
  // The last row fixes the order of the two steps, because they do not commute. Mirrored and then
  // turned by 90, the top left corner goes to the top right and on to the bottom right; turned
  // first, it would end at the top left.
  const Case cases[] = {
      {{"--rotate", "90"}, "-rotate 90"},
      {{"--rotate", "180"}, "-rotate 180"},
      {{"--rotate", "270"}, "-rotate 270"},
      {{"--rotate", "0", "--mirror"}, "-flop"},
      {{"--mirror", "--rotate", "90"}, "-flop -rotate 90"},
  };
  const std::string turnedByMagick = Dir.File("magick.bmp"), ours = Dir.File("ours.bmp"),
                    theirs = Dir.File("theirs.bmp");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.magick);
    // BMP3 asks for the plain version 3 header, and TrueColor keeps ImageMagick from writing a
    // palette. The single quotes keep a path with spaces in one piece.
    const std::string command =
        "/usr/bin/convert '" + Rose() + "' " + c.magick + " -type TrueColor 'BMP3:" + turnedByMagick + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    // Both conversions use the same fitting, so the turn is the only thing that can make the files
    // differ.
    std::vector<std::string> args = {"convert", Rose(), ours, "-q", "--fit", "height"};
    args.insert(args.end(), c.ours.begin(), c.ours.end());
    const Result r = RunCli(args);
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_EQ(RunCli({"convert", turnedByMagick, theirs, "-q", "--fit", "height"}).code, 0);
    EXPECT_EQ(ReadFile(ours), ReadFile(theirs));
  }
  // 0 and no mirror are every byte of a plain conversion.
  ASSERT_EQ(RunCli({"convert", Rose(), ours, "-q", "--rotate", "0"}).code, 0);
  // The names are used again: theirs now holds the plain conversion and no longer the one of
  // ImageMagick's picture.
  ASSERT_EQ(RunCli({"convert", Rose(), theirs, "-q"}).code, 0);
  EXPECT_EQ(ReadFile(ours), ReadFile(theirs));
}

}  // namespace
