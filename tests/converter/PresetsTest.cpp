// SPDX-License-Identifier: GPL-2.0-or-later
// Presets: the built-in ones and their names, applying one, the user's own saved, refused and remembered.

#include <gtest/gtest.h>

#include "converter/Presets.h"
#include "converter/SettingsSchema.h"
#include "converter/WindowSettings.h"
#include "gifimage/reduction/DitherMethods.h"
#include "platform/Errors.h"

namespace {

TEST(PresetsTest, TheBuiltInPresetsAndTheirNames) {
  ASSERT_EQ(PresetNames(), (std::vector<std::string>{"design", "best"}));
  EXPECT_EQ(BuiltInPreset("design")->Settings, TRenderSettings{});
  const TRenderSettings& best = BuiltInPreset("best")->Settings;
  EXPECT_EQ(best.Tone.GreyMode, gmLuminance);
  EXPECT_TRUE(best.DitherOptions.LinearLight);
  EXPECT_TRUE(best.RoundFit);
  EXPECT_EQ(BuiltInPreset("BEST"), BuiltInPreset("best"));
  for (const char* unknown : {"", "Best for the device", "bes", "best ", "optimal"}) {
    SCOPED_TRACE(unknown);
    EXPECT_EQ(BuiltInPreset(unknown), nullptr);
  }
}

// Every setting of the schema follows the preset; the crop corner, the picture's turn and the device are not
// settings of a preset.
TEST(PresetsTest, ApplyingSetsEverySettingButTheCropTheTurnAndTheDevice) {
  TRenderSettings preset;
  for (const TSettingRow& row : RenderSettingRows())
    if (row.Type != stOrigin) row.Set(preset, row.Type == stGrey ? DesignDevice.Greys.back() : row.Max);
  TRenderSettings target;
  target.CropOrigin = TPoint{5, 7};
  target.Device.Name = "other";
  ApplyPreset(preset, target);
  for (const TSettingRow& row : RenderSettingRows()) {
    if (row.Type != stOrigin) {
      EXPECT_EQ(row.Get(target), row.OfPicture ? row.Default() : row.Get(preset)) << row.ProjectName;
    }
  }
  EXPECT_EQ(target.Rotate, 0);
  EXPECT_FALSE(target.Mirror);
  EXPECT_EQ(target.CropOrigin, (TPoint{5, 7}));
  EXPECT_EQ(target.Device.Name, "other");
}

TEST(PresetsTest, SavingRefusesBadNamesByName) {
  std::vector<TPreset> presets;
  SavePreset(presets, "dark", BuiltInPreset("best")->Settings);
  struct Case {
    std::string name;
    const char* why;  // "" when saved
  };
  const Case cases[] = {
      {"", "A preset needs a name"},
      {"Design", "\"Design\" is a built-in preset's name"},
      {"best for the DEVICE", "\"best for the DEVICE\" is a built-in preset's name"},
      {std::string(65, 'x'), "A preset's name has at most 64 bytes, not 65"},
      {"tab\there", "A preset's name cannot hold control characters"},
      {std::string(64, 'x'), ""},
      {"dark", ""},  // replaces
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CheckPresetName(c.name, presets), c.why);
    if (*c.why != '\0') {
      EXPECT_THROW(SavePreset(presets, c.name, {}), EInvalidArgument);
    } else {
      SavePreset(presets, c.name, {});
    }
  }
  ASSERT_EQ(presets.size(), 2u);
  EXPECT_EQ(presets[0].Name, "dark");
  EXPECT_EQ(presets[0].Settings, TRenderSettings{});  // replaced in its place
  EXPECT_TRUE(DeletePreset(presets, "dark"));
  EXPECT_FALSE(DeletePreset(presets, "dark"));
  EXPECT_EQ(presets.size(), 1u);

  while (presets.size() < MaxUserPresets) SavePreset(presets, "p" + std::to_string(presets.size()), {});
  EXPECT_EQ(CheckPresetName("one more", presets), "At most 32 presets can be saved; delete one first");
  EXPECT_EQ(CheckPresetName("p1", presets), "");  // replacing is no more
}

// A saved preset keeps its settings without the crop corner and the device, and goes round the remembered
// settings; entries the store holds wrongly are left out.
TEST(PresetsTest, TheUsersPresetsAreRemembered) {
  TWindowSettings window;
  TRenderSettings own = BuiltInPreset("best")->Settings;
  own.WallWidth = 64;
  own.DitherMode = dmStucki;
  own.BackgroundLevel = 192;
  own.Tone.Gamma = 1.25;
  own.CropOrigin = TPoint{3, 4};
  SavePreset(window.Presets, "mine", own);
  SavePreset(window.Presets, "further", TRenderSettings{});
  window.Presets[1].Settings.DitherMode = DitherMethods[std::size(DitherMethods) - 1].Mode;
  EXPECT_EQ(window.Presets[0].Settings.CropOrigin, std::nullopt);
  TMemorySettingsStore store;
  SaveWindowSettings(store, window);
  EXPECT_EQ(store.Values.at("presets/0/name"), "mine");
  EXPECT_EQ(store.Values.at("presets/0/wall/width"), "64");
  EXPECT_EQ(LoadWindowSettings(store), window);
  // The window's own settings are not a preset's.
  EXPECT_EQ(LoadWindowSettings(store).Render, TRenderSettings{});

  store.Values["presets/0/tone/gamma"] = "9999";  // out of range: its default
  store.Values["presets/1/name"] = "Best";        // a built-in's name: left out
  store.Values["presets/count"] = "3";            // the third has no name: left out
  const TWindowSettings read = LoadWindowSettings(store);
  ASSERT_EQ(read.Presets.size(), 1u);
  EXPECT_EQ(read.Presets[0].Settings.Tone.Gamma, 1.0);
  EXPECT_EQ(read.Presets[0].Settings.DitherMode, dmStucki);
  store.Values["presets/count"] = "33";
  EXPECT_TRUE(LoadWindowSettings(store).Presets.empty());
}

}  // namespace
