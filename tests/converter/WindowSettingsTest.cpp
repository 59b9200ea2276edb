// SPDX-License-Identifier: GPL-2.0-or-later
// The window's remembered settings: an empty store is the design's window, every value goes round, a value that
// is damaged or out of range counts as its default, and the recent files stay short and without repeats.

#include <gtest/gtest.h>

#include "converter/WindowSettings.h"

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
      settings.Grid = true;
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
      {"dither/method", "6"},
      {"dither/strength", " 50"},
      {"view/zoom", "5"},
      {"wall/keepProportions", "0"},
      {"tone/auto", "yes"},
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
  for (int i = 0; i < 10; ++i) AddRecentFile(settings, "/f" + std::to_string(i));
  EXPECT_EQ(settings.RecentFiles, (std::vector<std::string>{"/f9", "/f8", "/f7", "/f6", "/f5", "/f4", "/f3", "/f2"}));
  AddRecentFile(settings, "/f5");
  EXPECT_EQ(settings.RecentFiles, (std::vector<std::string>{"/f5", "/f9", "/f8", "/f7", "/f6", "/f4", "/f3", "/f2"}));
}

}  // namespace
