// SPDX-License-Identifier: GPL-2.0-or-later
// --device FILE on the commands that render: the wallpaper is the converter's for that device, and the other
// options are checked against it, wherever they stand on the line.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "converter/Converter.h"
#include "converter/DeviceFile.h"
#include "converter/DevicePresets.h"
#include "converter/SettingsView.h"
#include "converter/Wallpack.h"
#include "gifimage/document/GIFImageDocument.h"
#include "platform/Bitmap.h"
#include "tests/cli/RunCli.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::ReadFile;
using testsupport::Result;
using testsupport::RunCli;
namespace fs = std::filesystem;

std::string Rose() { return testsupport::DataPath("photo/rose.bmp"); }

TDeviceProfile FiveGreys() {
  TDeviceProfile device{"five", 160, 120, {20, 70, 130, 190, 250}};
  device.LightKnown = true;
  device.Light = {0.01, 0.08, 0.25, 0.55, 0.97};
  return device;
}

class DeviceCliTest : public ::testing::Test {
 protected:
  DeviceCliTest() {
    GIFImageInitialize();
    WriteDeviceFile(DeviceFile, FiveGreys());
  }
  // The converter's own file for settings, as the window would save it.
  std::vector<std::uint8_t> ConverterResult(const TRenderSettings& settings, const std::string& name) {
    TSettingsView view;
    TConverter converter(view);
    ConfigureHeadless(view, converter, settings);
    converter.LoadPicture(Rose());
    converter.SaveWallpaper(Dir.File(name));
    return ReadFile(Dir.File(name));
  }
  testsupport::TempDir Dir;
  const std::string DeviceFile = Dir.File("device.json");
};

// Without --size the wallpaper is the device's largest; with it, any size up to that; the background default
// becomes the device's darkest grey. Each file is the converter's for the same settings.
TEST_F(DeviceCliTest, ConvertMakesTheWallpaperForTheDevice) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    int width, height, background;
  };
  const Case cases[] = {
      {"the device's largest", {}, 160, 120, 20},
      {"a size past the design's", {"--size", "150x110"}, 150, 110, 20},
      {"--size before --device", {"--size", "150x110", "--background", "190"}, 150, 110, 190},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* kind : {"bmp", "png", "gif"}) {
      const std::string out = Dir.File(std::string("wall.") + kind);
      std::vector<std::string> args = {"convert", Rose(), out};
      args.insert(args.end(), c.options.begin(), c.options.end());
      args.insert(args.end(), {"--device", DeviceFile});
      const Result r = RunCli(args);
      ASSERT_EQ(r.code, 0) << r.err;
      TRenderSettings settings;
      settings.Device = FiveGreys();
      settings.WallWidth = c.width;
      settings.WallHeight = c.height;
      settings.BackgroundLevel = c.background;
      EXPECT_EQ(ReadFile(out), ConverterResult(settings, std::string("expected.") + kind)) << kind;
    }
  }
  // The design's device is the same file as none.
  WriteDeviceFile(Dir.File("design.json"), DesignDevice);
  ASSERT_EQ(RunCli({"convert", Rose(), Dir.File("a.bmp")}).code, 0);
  ASSERT_EQ(RunCli({"convert", Rose(), Dir.File("b.bmp"), "--device", Dir.File("design.json")}).code, 0);
  EXPECT_EQ(ReadFile(Dir.File("a.bmp")), ReadFile(Dir.File("b.bmp")));
}

TEST_F(DeviceCliTest, WallpackFramesAreMadeForTheDevice) {
  const std::string pack = Dir.File("pack.gif");
  ASSERT_EQ(RunCli({"wallpack", Rose(), Rose(), "-o", pack, "--device", DeviceFile, "--size", "140x100"}).code, 0);
  TGIFImage gif;
  gif.LoadFromFile(pack);
  ASSERT_EQ(gif.Images().GetCount(), 2);
  EXPECT_EQ(gif.Width(), 140);
  EXPECT_EQ(gif.Height(), 100);
  // The project written with the pack carries the device, and builds the same pack again.
  const std::string project = Dir.File("pack.json");
  ASSERT_EQ(RunCli({"wallpack", Rose(), "-o", pack, "--device", DeviceFile, "--save-project", project}).code, 0);
  ASSERT_EQ(RunCli({"wallpack", "--project", project, Dir.File("again.gif")}).code, 0);
  EXPECT_EQ(ReadFile(Dir.File("again.gif")), ReadFile(pack));
}

// The sizes and greys the device takes are the ranges --size and --background are checked against; a bad device
// file fails the run (exit 1) naming the file and the member.
TEST_F(DeviceCliTest, OptionsAreCheckedAgainstTheDevice) {
  const std::string out = Dir.File("never.bmp");
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string message;
  };
  const std::string bad = Dir.File("bad.json");
  std::ofstream(bad) << R"({"name": "x", "width": 96, "height": 92, "greys": [0, 192, 128]})";
  const Case cases[] = {
      {{"--size", "161x120"}, ExitUsage, "the width may be 1 to 160 and the height 1 to 120"},
      {{"--background", "0"}, ExitUsage, "background must be 20, 70, 130, 190 or 250, not \"0\""},
      {{"--background", "128"}, ExitUsage, "background must be 20, 70, 130, 190 or 250"},
      {{"--device", bad}, ExitFailure, bad + ": greys must rise: 128 after 192"},
      {{"--device", Dir.File("none.json")}, ExitFailure, Dir.File("none.json")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> args = {"convert", Rose(), out};
    args.insert(args.end(), c.args.begin(), c.args.end());
    if (c.args.front() != "--device") args.insert(args.end(), {"--device", DeviceFile});
    const Result r = RunCli(args);
    EXPECT_EQ(r.code, c.code);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  // The device file is an input: it cannot be the wallpaper written.
  const Result same = RunCli({"convert", Rose(), DeviceFile, "--device", DeviceFile});
  EXPECT_EQ(same.code, ExitUsage);
  EXPECT_NE(same.err.find("are the same file"), std::string::npos) << same.err;
  EXPECT_EQ(ReadDeviceFile(DeviceFile), FiveGreys());
  EXPECT_FALSE(fs::exists(out));
}

// --device NAME: a preset's size and greys reach the file (an 8-bit BMP of the even-grey panel holds exactly its
// four values), on every command that takes --device; `korvana devices` lists each preset.
TEST_F(DeviceCliTest, PresetsAreDevicesByName) {
  const std::string out = Dir.File("wall.bmp");
  const Result r = RunCli({"convert", Rose(), out, "--device", "epd-2.13", "-q"});
  ASSERT_EQ(r.code, 0) << r.err;
  TBitmap wall;
  wall.LoadFromFile(out);
  ASSERT_EQ(wall.Width(), 250);
  ASSERT_EQ(wall.Height(), 122);
  std::set<TColor> seen;
  for (int y = 0; y < wall.Height(); ++y)
    for (int x = 0; x < wall.Width(); ++x) seen.insert(wall.GetPixelColor(x, y));
  EXPECT_EQ(seen, (std::set<TColor>{0x000000, 0x555555, 0xAAAAAA, 0xFFFFFF}));
  // The same as the converter's for the preset's profile.
  TRenderSettings settings;
  settings.Device = DevicePresetNamed("epd-2.13")->Device;
  settings.WallWidth = 250;
  settings.WallHeight = 122;
  EXPECT_EQ(ReadFile(out), ConverterResult(settings, "expected.bmp"));

  // A preset's name is checked before a file of that name; the design's by name is the default's file.
  ASSERT_EQ(RunCli({"convert", Rose(), Dir.File("a.bmp")}).code, 0);
  ASSERT_EQ(RunCli({"convert", Rose(), Dir.File("b.bmp"), "--device", "design"}).code, 0);
  EXPECT_EQ(ReadFile(Dir.File("a.bmp")), ReadFile(Dir.File("b.bmp")));
  const Result big = RunCli({"convert", Rose(), out, "--device", "epd-4.2", "--size", "401x300"});
  EXPECT_EQ(big.code, ExitUsage);
  EXPECT_NE(big.err.find("the width may be 1 to 400 and the height 1 to 300"), std::string::npos) << big.err;
  const std::string pack = Dir.File("pack.gif");
  ASSERT_EQ(RunCli({"wallpack", Rose(), "-o", pack, "--device", "epd-2.9", "-q"}).code, 0);
  TGIFImage gif;
  gif.LoadFromFile(pack);
  EXPECT_EQ(gif.Width(), 296);
  EXPECT_EQ(gif.Height(), 128);
  const std::string profile = Dir.File("even.json");
  ASSERT_EQ(RunCli({"calibrate", "--device", "epd-2.13", "--matches", "4,9", "-o", profile}).code, 0);
  EXPECT_EQ(ReadDeviceFile(profile).Greys, (TPerGrey<std::uint8_t>{0, 85, 170, 255}));

  const Result list = RunCli({"devices"});
  ASSERT_EQ(list.code, 0) << list.err;
  EXPECT_NE(list.out.find("design "), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("96x92"), std::string::npos) << list.out;
  for (const TDevicePreset& preset : DevicePresets()) {
    SCOPED_TRACE(preset.Device.Name);
    const std::string size = std::to_string(preset.Device.MaxWidth) + "x" + std::to_string(preset.Device.MaxHeight);
    const std::size_t at = list.out.find("\n" + preset.Device.Name + " ");
    ASSERT_NE(at, std::string::npos) << list.out;
    const std::string line = list.out.substr(at + 1, list.out.find('\n', at + 1) - at - 1);
    EXPECT_NE(line.find(" " + size + " "), std::string::npos) << line;
    EXPECT_NE(line.find(" 0," + std::to_string(preset.Device.Greys[1]) + ","), std::string::npos) << line;
  }
}

}  // namespace
