// SPDX-License-Identifier: GPL-2.0-or-later
// --preset on the rendering commands: the names, the help, and the options given on top of a preset.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "converter/Presets.h"
#include "gifimage/document/GIFImageDocument.h"
#include "tests/cli/RunCli.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::ReadFile;
using testsupport::RunCli;

std::string Rose() { return testsupport::DataPath("photo/rose.bmp"); }

class PresetCliTest : public ::testing::Test {
 protected:
  PresetCliTest() { GIFImageInitialize(); }
  // convert's wallpaper of the rose with the options.
  std::vector<std::uint8_t> Convert(const std::vector<std::string>& options) {
    const std::string out = Dir.File("wall.bmp");
    std::vector<std::string> args = {"convert", Rose(), out, "-q"};
    args.insert(args.end(), options.begin(), options.end());
    const testsupport::Result r = RunCli(args);
    EXPECT_EQ(r.code, 0) << r.err;
    return ReadFile(out);
  }
  testsupport::TempDir Dir;
};

TEST_F(PresetCliTest, NamesAreListedAndUnknownOnesRefusedByName) {
  for (const char* command : {"convert", "wallpack"}) {
    SCOPED_TRACE(command);
    const testsupport::Result help = RunCli({command, "--help"});
    EXPECT_NE(help.out.find("--preset NAME"), std::string::npos);
    EXPECT_NE(help.out.find("design, best"), std::string::npos);
  }
  const testsupport::Result r = RunCli({"convert", Rose(), Dir.File("w.bmp"), "--preset", "optimal"});
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("unknown preset \"optimal\"; choose one of design, best"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(Dir.File("w.bmp")));
}

// design is no option at all; best is its settings as single options; an option given changes its one setting
// on top of the preset, before or after it.
TEST_F(PresetCliTest, OptionsGivenChangeSingleSettingsOverThePreset) {
  const auto plain = Convert({});
  EXPECT_EQ(Convert({"--preset", "design"}), plain);
  EXPECT_EQ(Convert({"--preset", "DESIGN"}), plain);
  const std::vector<std::string> bestOptions = {"--grey",           "luminance", "--linear",         "--round-fit",
                                                "--dither",         "dbs",       "--resample-light", "linear",
                                                "--resample-align", "areas"};
  const auto best = Convert(bestOptions);
  EXPECT_NE(best, plain);
  EXPECT_EQ(Convert({"--preset", "best"}), best);
  // Turned back one by one, whatever the order.
  EXPECT_EQ(Convert({"--round-fit=false", "--preset", "best"}),
            Convert({"--grey", "luminance", "--linear", "--dither", "dbs", "--resample-light", "linear",
                     "--resample-align", "areas"}));
  EXPECT_EQ(Convert({"--preset", "best", "--grey", "nearest", "--linear=false", "--round-fit=false", "--dither",
                     "floydsteinberg", "--resample-light", "code", "--resample-align", "ends"}),
            plain);
  // Settings the preset leaves at their defaults, and --size and --fit.
  const std::vector<std::string> more = {"--filter", "mitchell", "-s", "80x70", "--fit", "height", "-b", "192"};
  std::vector<std::string> over = {"--preset", "best"};
  over.insert(over.end(), more.begin(), more.end());
  std::vector<std::string> single = bestOptions;
  single.insert(single.end(), more.begin(), more.end());
  EXPECT_EQ(Convert(over), Convert(single));
}

TEST_F(PresetCliTest, WallpackTakesThePresetButNotBesideAProject) {
  const std::string pack = Dir.File("pack.gif"), single = Dir.File("single.gif");
  ASSERT_EQ(RunCli({"wallpack", Rose(), "-o", pack, "-q", "--preset", "best"}).code, 0);
  ASSERT_EQ(RunCli({"wallpack", Rose(), "-o", single, "-q", "--grey", "luminance", "--linear", "--round-fit",
                    "--dither", "dbs", "--resample-light", "linear", "--resample-align", "areas"})
                .code,
            0);
  EXPECT_EQ(ReadFile(pack), ReadFile(single));
  const testsupport::Result r =
      RunCli({"wallpack", "--project", Dir.File("p.json"), "-o", Dir.File("o.gif"), "--preset", "best"});
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("--preset excludes --project"), std::string::npos) << r.err;
}

// --preset FILE.json: the preset the window exported, under the options given as a built-in one is; a file that
// is not there or not a preset fails naming it.
TEST_F(PresetCliTest, APresetFileIsTakenLikeABuiltInOne) {
  TPreset own{"Mine", "Mine", {}};
  ApplyPreset(BuiltInPreset("best")->Settings, own.Settings);
  own.Settings.Tone.Contrast = 15;
  const std::string file = Dir.File("mine.json");
  WritePresetFile(file, own);
  EXPECT_EQ(Convert({"--preset", file}), Convert({"--preset", "best", "--contrast", "15"}));
  EXPECT_EQ(Convert({"--preset", file, "--contrast", "0"}), Convert({"--preset", "best"}));
  struct Case {
    std::string file;
    std::string message;
  };
  std::ofstream(Dir.File("bad.json")) << R"({"kind": "korvana-preset", "version": 2})";
  const Case cases[] = {
      {Dir.File("none.json"), Dir.File("none.json")},
      {Dir.File("bad.json"), Dir.File("bad.json") + ": line 1, column 39: \"version\" must be 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const testsupport::Result r = RunCli({"convert", Rose(), Dir.File("w.bmp"), "--preset", c.file});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(Dir.File("w.bmp")));
  }
  // The preset file is an input, never the output.
  const testsupport::Result same = RunCli({"convert", Rose(), file, "--preset", file});
  EXPECT_EQ(same.code, 2);
  EXPECT_NE(same.err.find("are the same file"), std::string::npos) << same.err;
}

}  // namespace
