// SPDX-License-Identifier: GPL-2.0-or-later
// korvana calibrate: the pack, then the profile from the matches, end to end; refusals exit with 2.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "converter/Calibration.h"
#include "converter/Json.h"
#include "converter/Wallpack.h"
#include "gifimage/document/GIFImageDocument.h"
#include "tests/cli/RunCli.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::ReadFile;
using testsupport::RunCli;

// The constructor readies the GIF library before a test reads a pack back, and gtest builds a new
// fixture, with its own Dir, for each test.
class CalibrateCliTest : public ::testing::Test {
 protected:
  CalibrateCliTest() { GIFImageInitialize(); }
  testsupport::TempDir Dir;
};

TEST_F(CalibrateCliTest, ThePackThenTheProfile) {
  const std::string pack = Dir.File("calibration.gif");
  testsupport::Result r = RunCli({"calibrate", pack, "-q"});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::vector<TBitmap> frames = ReadPackFrames(pack, {});
  // Fatal on purpose, since the loop below uses the frame index on the drawn layouts too.
  ASSERT_EQ(frames.size(), 2u);
  // Seen on the device: the grey 128 frame's pattern 5 and the grey 192 frame's pattern 10 melt into their grey.
  const std::vector<TCalibrationFrame> drawn = CalibrationFrames(DesignDevice);
  // Samples one pixel, the top left corner of the patch at index 4, at the place the layout for
  // DesignDevice gives for that frame.
  for (std::size_t i = 0; i < frames.size(); ++i)
    EXPECT_EQ(frames[i].GetPixelColor(drawn[i].Patches[4].Square.Left, drawn[i].Patches[4].Square.Top), clWhite);

  const std::string profile = Dir.File("device.json");
  r = RunCli({"calibrate", "--matches", "5,10", "-o", profile});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::vector<std::uint8_t> bytes = ReadFile(profile);
  const TJsonValue file = ParseJson(std::string(bytes.begin(), bytes.end()));
  std::vector<double> light;
  for (const TJsonValue& v : file.Find("light")->Items) light.push_back(v.Number);
  // Two matches give four levels: 0 and 1 close the scale, and between them stand 5/16 = 0.3125
  // and 10/16 = 0.625. Both are exact in binary, so comparing doubles with == is sound here.
  EXPECT_EQ(light, (std::vector<double>{0, 5 / 16.0, 10 / 16.0, 1}));
  // The positional name serves as well.
  r = RunCli({"calibrate", "--matches", "5,10", Dir.File("again.json")});
  ASSERT_EQ(r.code, 0) << r.err;
  // Equal bytes also mean that the profile holds nothing that depends on its file name.
  EXPECT_EQ(ReadFile(Dir.File("again.json")), bytes);
}

TEST_F(CalibrateCliTest, WrongArgumentsExitWithTwoAndWriteNothing) {
  const std::string out = Dir.File("device.json");
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // Matches must rise with the greys: "10,5" would put grey 128 at 10/16 and the lighter grey 192
  // at 5/16.
  const Case cases[] = {
      {{"calibrate"}, "OUT is required"},
      {{"calibrate", "--matches", "10,5", "-o", out},
       "korvana: --matches: The greys' light must rise: grey 192 matches pattern 5, which is no lighter than "
       "pattern 10 of grey 128"},
      {{"calibrate", "--matches", "5", "-o", out}, "so it needs 2 matches, not 1"},
      {{"calibrate", "--matches", "5,x", "-o", out}, "\"x\" is not one"},
      {{"calibrate", "a.gif", "-o", out}, "OUT excludes --output"},
  };
  for (const Case& c : cases) {
    // The size test keeps the one-word case from reading past its arguments.
    SCOPED_TRACE(c.args.size() > 2 ? c.args[2] : c.args[0]);
    const testsupport::Result r = RunCli(c.args);
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // The cases share one path and nothing removes it between them, so a file written by one would
    // fail the later ones too.
    EXPECT_FALSE(std::filesystem::exists(out));
  }
  EXPECT_NE(RunCli({"calibrate", "--help"}).out.find("--matches A,B,..."), std::string::npos);
}

}  // namespace
