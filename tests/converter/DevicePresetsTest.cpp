// SPDX-License-Identifier: GPL-2.0-or-later
// The device presets: each one a profile a device file can hold, found by its name, and --device's order of
// looking (a preset's name first, then a file).

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <string>

#include "converter/DeviceFile.h"
#include "converter/DevicePresets.h"
#include "platform/Errors.h"
#include "platform/LetterCase.h"
#include "tests/support/TestSupport.h"

namespace {

TEST(DevicePresetsTest, EveryPresetIsADeviceAFileHolds) {
  const std::set<std::string> kinds = {"raw2", "raw4", "c", "bmp2", "bmp4", "bmp8", "pgm", "png", "gif"};
  ASSERT_FALSE(DevicePresets().empty());
  EXPECT_EQ(DevicePresets().front().Device, DesignDevice);
  std::set<std::string> names;
  for (const TDevicePreset& preset : DevicePresets()) {
    const TDeviceProfile& device = preset.Device;
    SCOPED_TRACE(device.Name);
    EXPECT_EQ(DeviceFault(device), "");
    EXPECT_TRUE(names.insert(device.Name).second) << "a second preset of the name";
    EXPECT_EQ(device.Name, LowerCase(device.Name));
    EXPECT_EQ(device.Name.find(' '), std::string::npos);
    EXPECT_FALSE(preset.Caption.empty());
    EXPECT_TRUE(device.GreyCount() == 4 || device.GreyCount() == 16) << device.GreyCount();
    EXPECT_EQ(device.Greys.front(), 0);
    EXPECT_EQ(device.Greys.back(), 255);
    EXPECT_FALSE(preset.Kinds.empty());
    for (const std::string& kind : preset.Kinds) EXPECT_TRUE(kinds.count(kind)) << kind;
    // Through the device file and back, as "Save device..." writes it.
    EXPECT_EQ(ParseDeviceJson(DeviceJson(device), "preset.json"), device);
    EXPECT_EQ(DevicePresetNamed(UpperCase(device.Name)), &preset);
  }
  EXPECT_EQ(DevicePresetNames().size(), DevicePresets().size());
  // The sizes the issue names, the largest panel among them.
  const auto* tenInch = DevicePresetNamed("epd-10.3-16grey");
  ASSERT_NE(tenInch, nullptr);
  EXPECT_EQ(tenInch->Device.MaxWidth, 1872);
  EXPECT_EQ(tenInch->Device.MaxHeight, 1404);
  const auto* even = DevicePresetNamed("epd-2.13");
  ASSERT_NE(even, nullptr);
  EXPECT_EQ(even->Device.Greys, (TPerGrey<std::uint8_t>{0, 85, 170, 255}));
}

TEST(DevicePresetsTest, ResolveTakesAPresetNameBeforeAFile) {
  testsupport::TempDir dir;
  TDeviceProfile own{"own", 200, 100, {10, 100, 240}};
  const std::string file = dir.File("own.json");
  WriteDeviceFile(file, own);
  struct Case {
    std::string text;
    TDeviceProfile device;
    std::string file;
  };
  const Case cases[] = {
      {"design", DesignDevice, ""},
      {"EPD-7.5", DevicePresetNamed("epd-7.5")->Device, ""},
      {file, own, file},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string read = "unset";
    EXPECT_EQ(ResolveDevice(c.text, &read), c.device);
    EXPECT_EQ(read, c.file);
  }
  // Neither a name nor a file: the file's error, naming it.
  const std::string missing = dir.File("epd-9.json");
  try {
    ResolveDevice(missing);
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_NE(std::string(e.what()).find(missing), std::string::npos) << e.what();
  }
}

}  // namespace
