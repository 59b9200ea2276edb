// korvana convert and wallpack on PNG, JPEG, WebP and icon files: they go through the picture registry and give
// the window's result.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "converter/Converter.h"
#include "converter/SettingsView.h"
#include "gifimage/document/GIFImageDocument.h"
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

}  // namespace
