// SPDX-License-Identifier: GPL-2.0-or-later
// The render settings' schema: each setting is named once in each place, every value a row takes goes round the
// project file and the remembered settings unchanged, and the one range check of a row refuses what lies past it.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "converter/SettingsSchema.h"
#include "converter/WallpackProject.h"
#include "converter/WindowSettings.h"

namespace {

TEST(SettingsSchemaTest, EachSettingIsNamedOnceInEachPlace) {
  std::set<std::string> members, keys, flags;
  for (const TSettingRow& row : RenderSettingRows()) {
    SCOPED_TRACE(row.ProjectName);
    EXPECT_TRUE(members.insert(row.ProjectName).second);
    if (row.StoreKey) {
      EXPECT_TRUE(keys.insert(row.StoreKey).second);
    }
    if (row.Flags) {
      EXPECT_TRUE(flags.insert(row.Flags).second);
    }
    EXPECT_EQ(row.Cli == cfOwn, row.Flags != nullptr);
    EXPECT_EQ(SettingRowNamed(row.ProjectName), &row);
    // A fresh window's value is one the row takes.
    if (row.Type != stOrigin) {
      EXPECT_TRUE(row.Accepts(row.Default()));
    }
    if (row.Type == stChoice) {
      EXPECT_EQ(row.Names().size(), static_cast<std::size_t>(row.Max) + 1);
    }
  }
  EXPECT_EQ(SettingRowNamed("source"), nullptr);
}

// Each row at its least and its greatest value, the others at their defaults.
TEST(SettingsSchemaTest, BothEndsOfEveryRowGoRoundBothFiles) {
  for (const TSettingRow& row : RenderSettingRows()) {
    if (row.Type == stOrigin) continue;
    for (double value : {row.Min, row.Max}) {
      if (row.Type == stGrey) value = value == row.Min ? DesignDevice.Greys.front() : DesignDevice.Greys.back();
      SCOPED_TRACE(std::string(row.ProjectName) + " = " + NumberText(value));
      TRenderSettings settings;
      row.Set(settings, value);
      EXPECT_EQ(row.Get(settings), value);
      EXPECT_EQ(FrameSettingsFromJson(FrameSettingsToJson(settings)), settings);
      TWindowSettings window;
      window.ChooseDitherMode(settings.DitherMode);
      window.Render = settings;
      TMemorySettingsStore store;
      SaveWindowSettings(store, window);
      EXPECT_EQ(LoadWindowSettings(store).Render, settings);
    }
  }
}

TEST(SettingsSchemaTest, TheRangeCheckRefusesWhatLiesPast) {
  struct Case {
    const char* member;
    double value;
    bool accepted;
  };
  const Case cases[] = {
      {"width", 0, false},
      {"width", 96, true},
      {"width", 97, false},
      {"height", 92, true},
      {"height", 93, false},
      {"gamma", 0.2, true},
      {"gamma", 0.19, false},
      {"gamma", 5, true},
      {"gamma", 5.01, false},
      {"brightness", -101, false},
      {"contrast", 100, true},
      {"strength", 2.5, false},
      {"background", 128, true},
      {"background", 127, false},
      {"dither", DitherModeCount - 1, true},
      {"dither", DitherModeCount, false},
      {"fit", 3, false},
      {"resampleLight", 1, true},
      {"resampleLight", 2, false},
      {"resampleAlign", 1, true},
      {"resampleAlign", 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.member) + " " + NumberText(c.value));
    EXPECT_EQ(SettingRowNamed(c.member)->Accepts(c.value), c.accepted);
  }
  EXPECT_EQ(SettingRowNamed("gamma")->RangeText(), "0.2 to 5");
  EXPECT_EQ(SettingRowNamed("background")->RangeText(), "0, 128, 192 or 255");
}

}  // namespace
