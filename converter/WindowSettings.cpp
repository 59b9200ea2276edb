// SPDX-License-Identifier: GPL-2.0-or-later
#include "converter/WindowSettings.h"

#include <algorithm>
#include <charconv>

#include "converter/Choices.h"
#include "converter/Device.h"
#include "gifimage/reduction/DitherMethods.h"

namespace {

struct TIntKey {
  const char* Key;
  int TWindowSettings::*Field;
  int Min, Max;
};

struct TBoolKey {
  const char* Key;
  bool TWindowSettings::*Field;
};

constexpr TIntKey kIntKeys[] = {
    {"wall/width", &TWindowSettings::WallWidth, 1, DesignDevice.MaxWidth},
    {"wall/height", &TWindowSettings::WallHeight, 1, DesignDevice.MaxHeight},
    {"wall/fitting", &TWindowSettings::Fitting, 0, FittingCount - 1},
    {"wall/dither", &TWindowSettings::DesignDither, 0, DitherPlaceCount(dpDesignGroup) - 1},
    {"wall/filter", &TWindowSettings::Filter, 0, 6},
    {"wall/background", &TWindowSettings::Background, 0, static_cast<int>(TDeviceProfile::GreyCount) - 1},
    {"tone/brightness", &TWindowSettings::Brightness, -100, 100},
    {"tone/contrast", &TWindowSettings::Contrast, -100, 100},
    {"tone/gamma", &TWindowSettings::Gamma, 20, 500},
    {"dither/method", &TWindowSettings::MoreMethod, 0, DitherPlaceCount(dpMoreMethods)},
    {"dither/strength", &TWindowSettings::Strength, 0, 100},
    {"view/zoom", &TWindowSettings::Zoom, 0, 4},
};

constexpr TBoolKey kBoolKeys[] = {
    {"wall/keepProportions", &TWindowSettings::KeepProportions},
    {"tone/auto", &TWindowSettings::AutoTone},
    {"tone/luminance", &TWindowSettings::Luminance},
    {"tone/groundOnBackground", &TWindowSettings::GroundOnBackground},
    {"dither/linear", &TWindowSettings::LinearLight},
    {"view/grid", &TWindowSettings::Grid},
};

std::optional<int> ReadInt(const TSettingsStore& store, const std::string& key, int min, int max) {
  const std::optional<std::string> text = store.Read(key);
  if (!text) return std::nullopt;
  int value = 0;
  const char* end = text->data() + text->size();
  const auto [ptr, error] = std::from_chars(text->data(), end, value);
  if (error != std::errc() || ptr != end || value < min || value > max) return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::string> TMemorySettingsStore::Read(const std::string& key) const {
  const auto it = Values.find(key);
  if (it == Values.end()) return std::nullopt;
  return it->second;
}

const std::vector<std::string>& RememberedDialogs() {
  static const std::vector<std::string> names = {"OpenPictureDialog1", "SavePictureDialog1", "SaveGIFDialog"};
  return names;
}

TWindowSettings LoadWindowSettings(const TSettingsStore& store) {
  TWindowSettings settings;
  for (const TIntKey& k : kIntKeys)
    if (const auto value = ReadInt(store, k.Key, k.Min, k.Max)) settings.*k.Field = *value;
  for (const TBoolKey& k : kBoolKeys) {
    const std::optional<std::string> text = store.Read(k.Key);
    if (text == "true") settings.*k.Field = true;
    if (text == "false") settings.*k.Field = false;
  }
  for (const std::string& dialog : RememberedDialogs())
    if (const auto folder = store.Read("folders/" + dialog); folder && !folder->empty())
      settings.Folders[dialog] = *folder;
  const int count = ReadInt(store, "recent/count", 0, TWindowSettings::MaxRecentFiles).value_or(0);
  for (int i = 0; i < count; ++i) {
    const auto name = store.Read("recent/" + std::to_string(i));
    if (!name || name->empty()) continue;
    if (std::find(settings.RecentFiles.begin(), settings.RecentFiles.end(), *name) == settings.RecentFiles.end())
      settings.RecentFiles.push_back(*name);
  }
  return settings;
}

void SaveWindowSettings(TSettingsStore& store, const TWindowSettings& settings) {
  for (const TIntKey& k : kIntKeys) store.Write(k.Key, std::to_string(settings.*k.Field));
  for (const TBoolKey& k : kBoolKeys) store.Write(k.Key, settings.*k.Field ? "true" : "false");
  for (const auto& [dialog, folder] : settings.Folders) store.Write("folders/" + dialog, folder);
  const std::size_t count = std::min<std::size_t>(settings.RecentFiles.size(), TWindowSettings::MaxRecentFiles);
  store.Write("recent/count", std::to_string(count));
  for (std::size_t i = 0; i < count; ++i) store.Write("recent/" + std::to_string(i), settings.RecentFiles[i]);
}

void AddRecentFile(TWindowSettings& settings, const std::string& fileName) {
  auto& files = settings.RecentFiles;
  files.erase(std::remove(files.begin(), files.end(), fileName), files.end());
  files.insert(files.begin(), fileName);
  if (files.size() > static_cast<std::size_t>(TWindowSettings::MaxRecentFiles))
    files.resize(TWindowSettings::MaxRecentFiles);
}
