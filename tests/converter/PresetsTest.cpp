// SPDX-License-Identifier: GPL-2.0-or-later
// Presets: the built-in ones and their names, applying one, the user's own saved, refused and remembered.

#include <gtest/gtest.h>

#include "converter/Presets.h"
#include "converter/SettingsSchema.h"
#include "converter/WindowSettings.h"
#include "gifimage/reduction/DitherMethods.h"
#include "platform/Errors.h"
#include "tests/support/TestSupport.h"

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

// Renaming keeps the preset's place and settings; a name another preset has, a built-in one's or a missing
// preset is refused by name, and the list stays as it was.
TEST(PresetsTest, RenamingKeepsThePlaceAndRefusesByName) {
  TRenderSettings soft;
  soft.Tone.Contrast = -20;
  std::vector<TPreset> presets;
  SavePreset(presets, "Soft", soft);
  SavePreset(presets, "Sharp", TRenderSettings{});
  RenamePreset(presets, "Soft", "Softer");
  ASSERT_EQ(presets.size(), 2u);
  EXPECT_EQ(presets[0].Name, "Softer");
  EXPECT_EQ(presets[0].Caption, "Softer");
  EXPECT_EQ(presets[0].Settings.Tone.Contrast, -20);
  RenamePreset(presets, "Softer", "Softer");
  struct Case {
    const char* from;
    const char* to;
    const char* message;
  };
  const Case cases[] = {
      {"Softer", "Sharp", "There is a preset \"Sharp\" already"},
      {"Softer", "best", "\"best\" is a built-in preset's name"},
      {"Softer", "", "A preset needs a name"},
      {"Gone", "New", "There is no preset \"Gone\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    const std::vector<TPreset> before = presets;
    try {
      RenamePreset(presets, c.from, c.to);
      ADD_FAILURE() << "no error";
    } catch (const EInvalidArgument& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    EXPECT_EQ(presets, before);
  }
}

// An exported preset reads back as the same preset for its device; the file holds no picture's settings (crop,
// turn), and a fault names the file, the line and the member.
TEST(PresetsTest, ThePresetFileReadsBackAndRefusesByPlace) {
  testsupport::TempDir dir;
  TRenderSettings s = BuiltInPreset("best")->Settings;
  s.Tone.Brightness = 12;
  s.BackgroundLevel = 192;
  s.CropOrigin = TPoint{3, 4};
  s.Rotate = 1;
  TPreset preset{"Night, soft", "Night, soft", {}};
  ApplyPreset(s, preset.Settings);
  const std::string file = dir.File("night.json");
  WritePresetFile(file, preset);
  EXPECT_EQ(ReadPresetFile(file), preset);
  const std::string text = PresetJson(preset);
  EXPECT_EQ(text.find("crop"), std::string::npos) << text;
  EXPECT_EQ(text.find("rotate"), std::string::npos) << text;

  struct Case {
    const char* name;
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {"another kind", R"({"kind": "korvana-wallpack", "version": 1, "name": "a", "settings": {}})",
       "line 1, column 10: \"kind\" must be \"korvana-preset\""},
      {"a built-in's name", R"({"kind": "korvana-preset", "version": 1, "name": "Best", "settings": {}})",
       "\"Best\" is a built-in preset's name"},
      {"a picture's setting", R"({"kind": "korvana-preset", "version": 1, "name": "a", "settings": {"crop": null}})",
       "unknown member \"crop\" in \"settings\""},
      {"an unknown member", R"({"kind": "korvana-preset", "version": 1, "name": "a", "settings": {}, "x": 1})",
       "unknown member \"x\""},
      {"a background the device lacks",
       "{\"kind\": \"korvana-preset\", \"version\": 1, \"name\": \"a\",\n \"settings\": {\"background\": 85}}",
       "line 2, column 29: \"background\" must be 0, 128, 192 or 255"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      ParsePresetJson(c.text, "p.json");
      ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
      const std::string what = e.what();
      EXPECT_EQ(what.rfind("p.json", 0), 0u) << what;
      EXPECT_NE(what.find(c.message), std::string::npos) << what;
    }
  }
  // The same background on a device that has it.
  TDeviceProfile even{"even", 200, 100, {0, 85, 170, 255}};
  EXPECT_EQ(ParsePresetJson(R"({"kind": "korvana-preset", "version": 1, "name": "a", "settings": {"background": 85}})",
                            "p.json", even)
                .Settings.BackgroundLevel,
            85);
}

}  // namespace
