// SPDX-License-Identifier: GPL-2.0-or-later
// The window's remembered settings: an empty store is the design's window, every value goes round, a value that
// is damaged or out of range counts as its default, and the recent files stay short and without repeats.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "converter/DeviceFile.h"
#include "converter/DevicePresets.h"
#include "converter/WindowSettings.h"
#include "gifimage/reduction/DitherMethods.h"
#include "tests/support/TestSupport.h"

namespace {

TEST(WindowSettingsTest, EmptyStoreGivesTheDesignsDefaults) {
  const TWindowSettings settings = LoadWindowSettings(TMemorySettingsStore());
  EXPECT_EQ(settings, TWindowSettings());
  EXPECT_EQ(settings.Render.WallWidth, 96);
  EXPECT_EQ(settings.Render.WallHeight, 92);
  EXPECT_TRUE(settings.Render.KeepProportions);
  EXPECT_EQ(settings.Render.Fitting, 0);
  EXPECT_EQ(settings.DesignDither, 1);
  EXPECT_EQ(settings.Render.Filter, 5);
  EXPECT_EQ(settings.Render.BackgroundLevel, 0);
  EXPECT_EQ(settings.Render.Tone.Gamma, 1.0);
  EXPECT_EQ(settings.Render.DitherOptions.Strength, 100);
}

TEST(WindowSettingsTest, EveryValueGoesRound) {
  TWindowSettings settings;
  settings.Render.WallWidth = 5;
  settings.Render.WallHeight = 1;
  settings.Render.KeepProportions = false;
  settings.Render.Fitting = 2;
  settings.DesignDither = 6;
  settings.Render.Filter = 0;
  settings.Render.BackgroundLevel = 255;
  settings.Render.Tone.Brightness = -100;
  settings.Render.Tone.Contrast = 100;
  settings.Render.Tone.Gamma = 0.2;
  settings.Render.Tone.Auto = settings.Render.Tone.TransparentOnBackground = settings.Render.DitherOptions.LinearLight =
      settings.Grid = settings.Seen = true;
  settings.Render.Tone.GreyMode = gmLuminance;
  settings.Render.DitherMode = dmBayer8;  // "More methods" item 5
  settings.Render.DitherOptions.Strength = 0;
  settings.Zoom = 4;
  settings.Reading = {.AutoOrient = false, .ColourManagement = false};
  settings.Folders = {{"OpenPictureDialog1", "/pictures"}, {"SaveGIFDialog", "/packs with spaces"}};
  settings.RecentFiles = {"/a.jpg", "/b c.png"};
  TMemorySettingsStore store;
  SaveWindowSettings(store, settings);
  EXPECT_EQ(LoadWindowSettings(store), settings);
  // Saving again over the store changes nothing.
  const auto values = store.Values;
  SaveWindowSettings(store, LoadWindowSettings(store));
  EXPECT_EQ(store.Values, values);
}

TEST(WindowSettingsTest, DamagedValuesCountAsDefaults) {
  struct Case {
    const char* key;
    const char* value;
  };
  // One past the last item of "More methods" (item 0 being the design's choice).
  const std::string pastMoreMethods = std::to_string(DitherPlaceCount(dpMoreMethods) + 1);
  const Case cases[] = {
      {"wall/width", "0"},
      {"wall/width", "97"},
      {"wall/height", "93"},
      {"wall/fitting", "3"},
      {"wall/dither", "-1"},
      {"wall/filter", "7"},
      {"wall/background", "x"},
      {"tone/brightness", "101"},
      {"tone/gamma", "19"},
      {"tone/gamma", "1.5"},
      {"dither/method", pastMoreMethods.c_str()},
      {"dither/strength", " 50"},
      {"view/zoom", "5"},
      {"wall/keepProportions", "0"},
      {"tone/auto", "yes"},
      {"view/seen", "1"},
      {"read/auto-orient", "0"},
      {"read/colour-management", "off"},
      {"wall/width", ""},
      {"wall/width", "99999999999999999999"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.value);
    TMemorySettingsStore store;
    store.Write(c.key, c.value);
    EXPECT_EQ(LoadWindowSettings(store), TWindowSettings());
  }
  // Recent files: the count bounds the list, empty and repeated names are dropped.
  TMemorySettingsStore store;
  store.Values = {{"recent/count", "4"}, {"recent/0", "/a"}, {"recent/1", ""}, {"recent/2", "/a"}, {"recent/3", "/b"}};
  EXPECT_EQ(LoadWindowSettings(store).RecentFiles, (std::vector<std::string>{"/a", "/b"}));
  store.Values["recent/count"] = "9";
  EXPECT_TRUE(LoadWindowSettings(store).RecentFiles.empty());
}

TEST(WindowSettingsTest, RecentFilesKeepTheLatestFirst) {
  TWindowSettings settings;
  // Each name goes to the front and the list holds eight, so ten additions push out "/f0" and
  // "/f1".
  for (int i = 0; i < 10; ++i) AddRecentFile(settings, "/f" + std::to_string(i));
  EXPECT_EQ(settings.RecentFiles, (std::vector<std::string>{"/f9", "/f8", "/f7", "/f6", "/f5", "/f4", "/f3", "/f2"}));
  // A name already listed moves from fifth place to the front, so nothing drops off the end.
  AddRecentFile(settings, "/f5");
  EXPECT_EQ(settings.RecentFiles, (std::vector<std::string>{"/f5", "/f9", "/f8", "/f7", "/f6", "/f4", "/f3", "/f2"}));
}

}  // namespace

// The device is remembered as its file, read again at the next start before the sizes and the background swatch,
// which are read for it; a file that has gone or gone bad gives the design's device and says why.
// A device preset is remembered by its name; a file goes before it, and a name that is no preset's gives the
// design's device.
TEST(WindowSettingsTest, TheDevicePresetIsRememberedByName) {
  TWindowSettings settings;
  settings.Render.Device = DevicePresetNamed("epd-7.5")->Device;
  settings.DevicePreset = "epd-7.5";
  settings.Render.WallWidth = 800;
  settings.Render.WallHeight = 480;
  TMemorySettingsStore store;
  SaveWindowSettings(store, settings);
  EXPECT_EQ(store.Values.at("device/preset"), "epd-7.5");
  EXPECT_EQ(LoadWindowSettings(store), settings);
  store.Values["device/preset"] = "epd-99";
  const TWindowSettings unknown = LoadWindowSettings(store);
  EXPECT_EQ(unknown.Render.Device, DesignDevice);
  EXPECT_EQ(unknown.DevicePreset, "");
  EXPECT_EQ(unknown.Render.WallWidth, 96);
  testsupport::TempDir dir;
  const TDeviceProfile own{"own", 300, 200, {0, 100, 255}};
  WriteDeviceFile(dir.File("own.json"), own);
  store.Values["device/preset"] = "epd-7.5";
  store.Values["device/file"] = dir.File("own.json");
  EXPECT_EQ(LoadWindowSettings(store).Render.Device, own);
}

TEST(WindowSettingsTest, TheDeviceFileIsRememberedAndReadAgain) {
  testsupport::TempDir dir;
  const std::string file = dir.File("device.json");
  TWindowSettings settings;
  settings.DeviceFile = file;
  settings.Render.Device = TDeviceProfile{"six", 1200, 800, {0, 50, 100, 150, 200, 250}};
  WriteDeviceFile(file, settings.Render.Device);
  settings.Render.WallWidth = 1000;
  settings.Render.WallHeight = 700;
  settings.Render.BackgroundLevel = 200;
  TMemorySettingsStore store;
  SaveWindowSettings(store, settings);
  EXPECT_EQ(store.Values.at("device/file"), file);
  EXPECT_EQ(store.Values.at("wall/background"), "4");
  std::string problem = "left over";
  EXPECT_EQ(LoadWindowSettings(store, &problem), settings);
  EXPECT_EQ(problem, "");

  struct Case {
    const char* name;
    std::function<void()> spoil;
    std::string problem;
  };
  const Case cases[] = {
      {"bad", [&] { std::ofstream(file) << R"({"name": "six"})"; },
       file + ": width is missing; the design's device is used"},
      {"gone", [&] { std::filesystem::remove(file); },
       "Cannot open file \"" + file + "\". No such file or directory; the design's device is used"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.spoil();
    const TWindowSettings back = LoadWindowSettings(store, &problem);
    EXPECT_EQ(problem, c.problem);
    EXPECT_EQ(back.Render.Device, DesignDevice);
    EXPECT_EQ(back.DeviceFile, "");
    // Sizes and a swatch past the design's count as their defaults.
    EXPECT_EQ(back.Render.WallWidth, 96);
    EXPECT_EQ(back.Render.BackgroundLevel, 0);
  }
}
