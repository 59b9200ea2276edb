// Every command that reads pictures reads every kind through the picture registry: convert and wallpack give the
// window's result, resize, reduce and gif encode what the registry reads.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "converter/Converter.h"
#include "converter/SettingsView.h"
#include "gifimage/document/GIFImageDocument.h"
#include "platform/Bitmap.h"
#include "platform/Graphic.h"
#include "tests/cli/RunCli.h"
#include "tests/support/DefaultsGuard.h"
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
  testsupport::DefaultsGuard Defaults;
  testsupport::TempDir Dir;
};

TEST_F(OtherPicturesCliTest, ConvertWritesWhatTheWindowSaves) {
  for (const char* name : {"alpha.png", "photo.jpg", "cmyk.jpg", "photo.webp", "magick.ico", "png-entry.ico"}) {
    SCOPED_TRACE(name);
    // Upper case: the registry does not mind.
    std::string upper = name;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    const std::string input = Dir.File(upper);
    fs::copy_file(Fixture(name), input, fs::copy_options::overwrite_existing);

    const std::string out = Dir.File("cli.bmp");
    const Result r = RunCli({"convert", input, out, "-q"});
    ASSERT_EQ(r.code, 0) << r.err;

    const std::string window = Dir.File("window.bmp");
    {
      testsupport::DefaultsGuard defaults;
      TSettingsView view;
      TConverter converter(view);
      converter.FormCreate(dmFloydSteinberg);
      converter.LoadPicture(input);
      converter.SaveWallpaper(window);
    }
    EXPECT_EQ(ReadFile(out), ReadFile(window));
  }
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
    ASSERT_EQ(RunCli({"gif", "decode", encoded, frames}).code, 0);
    const TBitmap frame = LoadBitmap(frames + "/frame-000.bmp");
    EXPECT_EQ(Colours(frame), c.indexed ? Colours(expected) : Colours(LoadBitmap(reduced)));
  }
  // A library someone else started stays started.
  ASSERT_EQ(RunCli({"reduce", bmp, Dir.File("again.bmp")}).code, 0);
  EXPECT_TRUE(GIFImageInitialized());
}

}  // namespace
