// SPDX-License-Identifier: GPL-2.0-or-later
#include "converter/Presets.h"

#include <algorithm>

#include "converter/SettingsSchema.h"
#include "platform/Errors.h"
#include "platform/LetterCase.h"

namespace {

// The device's best: colours to grey by their luminance, resampling in linear light by pixel areas, direct binary
// search in the device's light, and the fitted side filling the wallpaper.
TRenderSettings BestSettings() {
  TRenderSettings s;
  s.Tone.GreyMode = gmLuminance;
  s.DitherOptions.LinearLight = true;
  s.RoundFit = true;
  s.ResampleLight = TResampleLight::Linear;
  s.ResampleAlign = TResampleAlign::Areas;
  s.DitherMode = dmDbs;
  return s;
}

const std::vector<TPreset>& Presets() {
  static const std::vector<TPreset> presets = {
      {"design", "Design's choice", TRenderSettings{}},
      {"best", "Best for the device", BestSettings()},
  };
  return presets;
}

bool SameName(const std::string& a, const std::string& b) { return LowerCase(a) == LowerCase(b); }

}  // namespace

std::span<const TPreset> BuiltInPresets() { return Presets(); }

const TPreset* BuiltInPreset(std::string_view name) {
  for (const TPreset& preset : Presets())
    if (SameName(preset.Name, std::string(name))) return &preset;
  return nullptr;
}

std::vector<std::string> PresetNames() {
  std::vector<std::string> names;
  for (const TPreset& preset : Presets()) names.push_back(preset.Name);
  return names;
}

void ApplyPreset(const TRenderSettings& preset, TRenderSettings& target) {
  for (const TSettingRow& row : RenderSettingRows())
    if (row.Get != nullptr && row.Set != nullptr && !row.OfPicture) row.Set(target, row.Get(preset));
}

std::string CheckPresetName(const std::string& name, const std::vector<TPreset>& presets) {
  if (name.empty()) return "A preset needs a name";
  if (name.size() > MaxPresetName)
    return "A preset's name has at most " + std::to_string(MaxPresetName) + " bytes, not " +
           std::to_string(name.size());
  if (std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
    return "A preset's name cannot hold control characters";
  for (const TPreset& preset : Presets())
    if (SameName(name, preset.Name) || SameName(name, preset.Caption))
      return "\"" + name + "\" is a built-in preset's name";
  const bool present = std::any_of(presets.begin(), presets.end(), [&](const TPreset& p) { return p.Name == name; });
  if (!present && presets.size() >= MaxUserPresets)
    return "At most " + std::to_string(MaxUserPresets) + " presets can be saved; delete one first";
  return "";
}

void SavePreset(std::vector<TPreset>& presets, const std::string& name, const TRenderSettings& settings) {
  const std::string why = CheckPresetName(name, presets);
  if (!why.empty()) throw EInvalidArgument(why);
  TRenderSettings kept;
  ApplyPreset(settings, kept);
  for (TPreset& preset : presets) {
    if (preset.Name == name) {
      preset.Settings = kept;
      return;
    }
  }
  presets.push_back({name, name, kept});
}

bool DeletePreset(std::vector<TPreset>& presets, const std::string& name) {
  const auto it = std::find_if(presets.begin(), presets.end(), [&](const TPreset& p) { return p.Name == name; });
  if (it == presets.end()) return false;
  presets.erase(it);
  return true;
}
