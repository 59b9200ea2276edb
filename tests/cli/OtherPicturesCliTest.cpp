// SPDX-License-Identifier: GPL-2.0-or-later
// Every command that reads pictures reads every kind through the picture registry: convert and wallpack give the
// window's result, resize, reduce and gif encode what the registry reads.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "converter/Converter.h"
#include "converter/SettingsView.h"
#include "gifimage/document/GIFImageDocument.h"
#include "platform/Bitmap.h"
#include "platform/Graphic.h"
#include "platform/LetterCase.h"
#include "tests/cli/RunCli.h"
#include "tests/support/BmpBuilder.h"
#include "tests/support/GifBuilder.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::Result;
using testsupport::RunCli;

std::string Fixture(const std::string& name) { return testsupport::DataPath("pictures/" + name); }

class OtherPicturesCliTest : public ::testing::Test {
 protected:
  OtherPicturesCliTest() { GIFImageInitialize(); }
  testsupport::TempDir Dir;
};

TEST_F(OtherPicturesCliTest, ConvertWritesWhatTheWindowSaves) {
  for (const char* name : {"alpha.png", "photo.jpg", "cmyk.jpg", "photo.webp", "magick.ico", "png-entry.ico"}) {
    SCOPED_TRACE(name);
    // Upper case: the registry does not mind.
    const std::string input = Dir.File(UpperCase(name));
    fs::copy_file(Fixture(name), input, fs::copy_options::overwrite_existing);

    const std::string out = Dir.File("cli.bmp");
    const Result r = RunCli({"convert", input, out, "-q"});
    ASSERT_EQ(r.code, 0) << r.err;

    const std::string window = Dir.File("window.bmp");
    {
      TSettingsView view;
      TConverter converter(view);
      converter.WriteLibraryDefaults = false;
      converter.FormCreate(dmFloydSteinberg);
      converter.LoadPicture(input);
      converter.SaveWallpaper(window);
    }
    EXPECT_EQ(ReadFile(out), ReadFile(window));
  }
}

// The kinds decoded in the boxed child: convert gives the window's wallpaper, a TIFF's pages are frames for
// --frame all, and a damaged file is one line naming it.
TEST_F(OtherPicturesCliTest, BoxedKindsConvertAsTheWindowDoesPageByPage) {
  const auto window = [&](const std::string& input, int frame) {
    const std::string path = Dir.File("window.bmp");
    TSettingsView view;
    TConverter converter(view);
    converter.WriteLibraryDefaults = false;
    converter.FormCreate(dmFloydSteinberg);
    converter.LoadPicture(input, frame);
    converter.SaveWallpaper(path);
    return ReadFile(path);
  };
  for (const char* name : {"rgb.tif", "sized.svg", "ramp.heic", "ramp.avif", "ramp.jxl"}) {
    SCOPED_TRACE(name);
    const std::string input = testsupport::DataPath(std::string("boxed/") + name);
    const std::string out = Dir.File("cli.bmp");
    const Result r = RunCli({"convert", input, out, "-q"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(ReadFile(out), window(input, 0));
  }
  const std::string pages = testsupport::DataPath("boxed/pages.tif");
  const Result all = RunCli({"convert", pages, "--frame", "all", "--output-dir", Dir.File("pages"), "-q"});
  ASSERT_EQ(all.code, 0) << all.err;
  for (int frame = 0; frame < 3; ++frame) {
    SCOPED_TRACE(frame);
    EXPECT_EQ(ReadFile(Dir.File("pages/pages-00" + std::to_string(frame) + ".bmp")), window(pages, frame));
  }
  EXPECT_FALSE(fs::exists(Dir.File("pages/pages-003.bmp")));

  std::vector<std::uint8_t> cut = ReadFile(testsupport::DataPath("boxed/ramp.heic"));
  cut.resize(cut.size() / 2);
  const std::string damaged = Dir.File("cut.heic");
  testsupport::WriteFile(damaged, cut);
  const Result r = RunCli({"convert", damaged, Dir.File("cut.bmp"), "-q"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err.rfind("korvana: " + damaged + ": HEIF image could not be decoded: libheif: ", 0), 0u) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

TEST_F(OtherPicturesCliTest, WallpackTakesEveryKindAndDamagedFilesFail) {
  const std::string pack = Dir.File("pack.gif");
  const Result r = RunCli({"wallpack", Fixture("photo.png"), Fixture("progressive.jpg"), Fixture("photo.webp"),
                           Fixture("png-entry.ico"), "-o", pack, "-q"});
  ASSERT_EQ(r.code, 0) << r.err;
  TGIFImage gif;
  gif.LoadFromFile(pack);
  EXPECT_EQ(gif.Images().GetCount(), 4);

  const std::string cut = Dir.File("cut.png");
  fs::copy_file(Fixture("photo.png"), cut);
  fs::resize_file(cut, 40);
  const Result bad = RunCli({"convert", cut, Dir.File("wall.bmp")});
  EXPECT_EQ(bad.code, ExitFailure);
  EXPECT_NE(bad.err.find("PNG image is not valid"), std::string::npos) << bad.err;
  EXPECT_FALSE(fs::exists(Dir.File("wall.bmp")));
}

// Every pixel's colour, rows top first.
std::vector<TColor> Colours(const TBitmap& bitmap) {
  std::vector<TColor> colours;
  for (int y = 0; y < bitmap.Height(); ++y)
    for (int x = 0; x < bitmap.Width(); ++x) colours.push_back(bitmap.GetPixelColor(x, y));
  return colours;
}

TBitmap LoadBitmap(const std::string& file) {
  TBitmap bitmap;
  bitmap.LoadFromFile(file);
  return bitmap;
}

// resize with the box filter at the picture's own size and reduce --method none give the picture back as the
// registry reads it; gif encode gives the colours reduce gives it, or for an indexed picture its own. The GIF
// library is stopped while the commands run: the program starts it for itself, and leaves it as it found it.
TEST_F(OtherPicturesCliTest, ResizeReduceAndGifEncodeReadEveryKind) {
  const std::string bmp = Dir.File("random.bmp");
  testsupport::RandomBitmap(7, 5, 3).SaveToFile(bmp);
  struct Case {
    const char* name;
    std::string file;
    bool indexed;  // read as an 8-bit bitmap, which gif encode keeps as it is
  };
  const Case kCases[] = {
      {"gif", testsupport::DataPath("gif/bricks-nodither.gif"), true},
      {"bmp", bmp, false},
      {"png", Fixture("photo.png"), false},
      {"jpg", Fixture("photo.jpg"), false},
      {"webp", Fixture("photo.webp"), false},
      {"ico", Fixture("magick.ico"), false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TPicture picture;
    picture.LoadFromFile(c.file);
    TBitmap expected;
    expected.Assign(*picture.Graphic());
    const std::string size = std::to_string(expected.Width()) + "x" + std::to_string(expected.Height());

    GIFImageFinalize();
    const std::string resized = Dir.File("resized.bmp"), copied = Dir.File("copied.bmp"),
                      reduced = Dir.File("reduced.bmp"), encoded = Dir.File("encoded.gif");
    const std::vector<std::vector<std::string>> kRuns = {
        {"resize", c.file, resized, "--size", size, "--filter", "box"},
        {"reduce", c.file, copied, "--method", "none"},
        {"reduce", c.file, reduced},
        {"gif", "encode", encoded, c.file},
    };
    for (const std::vector<std::string>& args : kRuns) {
      const Result r = RunCli(args);
      EXPECT_EQ(r.code, 0) << ::testing::PrintToString(args) << ": " << r.err;
    }
    EXPECT_FALSE(GIFImageInitialized());
    GIFImageInitialize();

    EXPECT_EQ(Colours(LoadBitmap(resized)), Colours(expected));
    EXPECT_EQ(Colours(LoadBitmap(copied)), Colours(expected));
    const std::string frames = Dir.File("frames");
    ASSERT_EQ(RunCli({"gif", "decode", encoded, frames, "--overwrite"}).code, 0);  // the case before's frames
    const TBitmap frame = LoadBitmap(frames + "/frame-000.bmp");
    EXPECT_EQ(Colours(frame), c.indexed ? Colours(expected) : Colours(LoadBitmap(reduced)));
  }
  // A library someone else started stays started.
  ASSERT_EQ(RunCli({"reduce", bmp, Dir.File("again.bmp")}).code, 0);
  EXPECT_TRUE(GIFImageInitialized());
}

}  // namespace

TEST_F(OtherPicturesCliTest, EveryReadingCommandTakesMaxPixels) {
  const std::string png = Dir.File("photo.png");  // 24 x 16
  fs::copy_file(Fixture("photo.png"), png);
  const std::string gif = Dir.File("frame.gif");  // 4 x 3
  const std::vector<std::uint8_t> pixels(12, 1);
  testsupport::WriteFile(
      gif, testsupport::MinimalGif(4, 3, 1, false, testsupport::ImageData(1, testsupport::LiteralCodes(1, pixels))));
  testsupport::BmpBuilder bmp;  // 5 x 3
  bmp.Width = 5;
  bmp.Height = 3;
  bmp.Pixels = testsupport::PackDirect(24, {"RGBKW", "WKBGR", "YCMYC"});
  const std::string bitmap = Dir.File("frame.bmp");
  testsupport::WriteFile(bitmap, bmp.Build());
  bmp.Width = 6;  // 6 x 3, a palette picture larger than the picture reduced
  bmp.Pixels = testsupport::PackDirect(24, {"RGBKWK", "WKBGRR", "YCMYCM"});
  const std::string palette = Dir.File("palette.bmp");
  testsupport::WriteFile(palette, bmp.Build());
  const std::string out = Dir.File("out"), folder = Dir.File("frames");
  struct Case {
    std::vector<std::string> args;
    int width, height;
  };
  const Case cases[] = {
      {{"resize", png, out, "--size", "3x2"}, 24, 16},
      {{"resize", gif, out, "--size", "3x2"}, 4, 3},
      {{"reduce", png, out}, 24, 16},
      {{"reduce", gif, out}, 4, 3},
      {{"reduce", bitmap, out, "--palette", palette}, 6, 3},
      {{"convert", png, out}, 24, 16},
      {{"convert", gif, out}, 4, 3},
      {{"wallpack", bitmap, png, "-o", out}, 24, 16},
      {{"gif", "info", gif}, 4, 3},
      {{"gif", "decode", gif, folder}, 4, 3},
      {{"gif", "optimize", gif, out}, 4, 3},
      {{"gif", "encode", out, bitmap}, 5, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    const int pixels = c.width * c.height;
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-q", "--max-pixels", std::to_string(pixels)});
    Result r = RunCli(args);
    EXPECT_EQ(r.code, 0) << r.err;
    args.back() = std::to_string(pixels - 1);
    r = RunCli(args);
    EXPECT_EQ(r.code, 1);
    // gif encode names the file before the message.
    const std::string message = "Picture is too large (" + std::to_string(c.width) + " x " + std::to_string(c.height) +
                                "; the limit is " + std::to_string(pixels - 1) + " pixels)\n";
    EXPECT_TRUE(r.err.starts_with("korvana: ") && r.err.ends_with(message)) << r.err;
  }
  // 1 to 2^28, the most a bitmap holds.
  for (const char* value : {"0", "268435457", "-5", "many"}) {
    SCOPED_TRACE(value);
    EXPECT_EQ(RunCli({"resize", png, out, "--size", "3x2", "--max-pixels", value}).code, 2);
  }
  EXPECT_EQ(RunCli({"resize", png, out, "--size", "3x2", "-q", "--max-pixels", "268435456"}).code, 0);

  // Under the default limit the message gives it in millions, as the window does.
  const std::string huge = Dir.File("huge.bmp");
  std::vector<std::uint8_t> header = {'B', 'M', 154, 0, 0, 0,    0, 0, 0, 0,    54, 0, 0, 0,  // file header
                                      40,  0,   0,   0, 0, 0x40, 0, 0, 0, 0x40, 0,  0,        // 16384 x 16384
                                      1,   0,   24,  0, 0, 0,    0, 0};                       // planes, bits, BI_RGB
  header.resize(154, 0);
  testsupport::WriteFile(huge, header);
  const Result refused = RunCli({"convert", huge, out, "-q"});
  EXPECT_EQ(refused.code, 1);
  EXPECT_EQ(refused.err,
            "korvana: " + huge + ": Picture is too large (16384 x 16384; the limit is 134 million pixels)\n");
}

TEST_F(OtherPicturesCliTest, EveryCommandReadsGifFiles) {
  // The program starts the GIF library itself: resize and reduce read GIF files without convert having run first.
  const std::string gif = Dir.File("frame.gif");
  const std::vector<std::uint8_t> pixels(12, 1);
  testsupport::WriteFile(
      gif, testsupport::MinimalGif(4, 3, 1, false, testsupport::ImageData(1, testsupport::LiteralCodes(1, pixels))));
  GIFImageFinalize();
  const Result resized = RunCli({"resize", gif, Dir.File("resized.bmp"), "--size", "2x2", "-q"});
  EXPECT_EQ(resized.code, 0) << resized.err;
  GIFImageFinalize();
  const Result reduced = RunCli({"reduce", gif, Dir.File("reduced.bmp"), "-q"});
  EXPECT_EQ(reduced.code, 0) << reduced.err;
  GIFImageInitialize();
}
