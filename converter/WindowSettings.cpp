// SPDX-License-Identifier: GPL-2.0-or-later
#include "converter/WindowSettings.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

#include "converter/Device.h"
#include "converter/DeviceFile.h"
#include "converter/DevicePresets.h"
#include "converter/SettingsSchema.h"
#include "gifimage/reduction/DitherMethods.h"
#include "platform/Bitmap.h"

namespace {

// The window's own settings beside its render settings.
struct TIntKey {
  // The store's key. ReadRender looks up the first row of kIntKeys by position, so a row put
  // before "wall/dither" would change what it reads and writes.
  const char* Key;
  int TWindowSettings::*Field;
  // Both ends count as valid. ReadInt treats a stored number outside them as missing instead of
  // clamping it.
  int Min, Max;
};

struct TBoolKey {
  const char* Key;
  bool TWindowSettings::*Field;
};

constexpr TIntKey kIntKeys[] = {
    {"wall/dither", &TWindowSettings::DesignDither, 0, DitherPlaceCount(dpDesignGroup) - 1},
    {"view/zoom", &TWindowSettings::Zoom, 0, 4},
};

constexpr TBoolKey kBoolKeys[] = {
    {"view/grid", &TWindowSettings::Grid},
    {"view/seen", &TWindowSettings::Seen},
};

// The whole text has to be a decimal number from min to max, both included. "3x" is refused
// because parsing stops before the end, and so are an empty text, "+3" and " 3", which
// std::from_chars does not accept.
std::optional<int> ReadInt(const TSettingsStore& store, const std::string& key, int min, int max) {
  const std::optional<std::string> text = store.Read(key);
  if (!text) return std::nullopt;
  int value = 0;
  const char* end = text->data() + text->size();
  const auto [ptr, error] = std::from_chars(text->data(), end, value);
  if (error != std::errc() || ptr != end || value < min || value > max) return std::nullopt;
  return value;
}

// A missing key needs no test of its own: an empty optional equals neither text and falls through
// to the last return. Other spellings, such as "1" or "True", count as missing too.
std::optional<bool> ReadBool(const TSettingsStore& store, const std::string& key) {
  const std::optional<std::string> text = store.Read(key);
  if (text == "true") return true;
  if (text == "false") return false;
  return std::nullopt;
}

// The range of a row's stored whole number, for a wallpaper made for device.
std::pair<int, int> StoredRange(const TSettingRow& row, const TDeviceProfile& device) {
  switch (row.Store) {
    case sfHundredths:
      // Rounded, not cut: 0.29 * 100 is slightly below 29 in binary floating point, and a plain
      // cast would make the bound 28.
      return {static_cast<int>(std::lround(row.Min * 100)), static_cast<int>(std::lround(row.Max * 100))};
    case sfGreyIndex: return {0, static_cast<int>(device.GreyCount()) - 1};
    // No "- 1" here, unlike the design group's row in kIntKeys: item 0 stands for the design's
    // group, so the further methods take 1 up to their count.
    case sfMoreItem: return {0, DitherPlaceCount(dpMoreMethods)};
    case sfNone:
    case sfValue:
    case sfChoiceBool: break;
  }
  return {static_cast<int>(row.Min), static_cast<int>(row.MaxFor(device))};
}

// A row's value from the store, or nothing for a value missing or out of range (the setting keeps its default).
std::optional<double> ReadRow(const TSettingsStore& store, const TSettingRow& row, const TDeviceProfile& device) {
  if (row.Store == sfChoiceBool || (row.Store == sfValue && row.Type == stBool)) {
    const std::optional<bool> value = ReadBool(store, row.StoreKey);
    if (!value) return std::nullopt;
    return *value ? 1 : 0;
  }
  // The range depends on the device, so a value stored for one device can count as missing for
  // another: grey index 9 is refused on a device of 4 greys. This check also guards the array
  // access below.
  const auto [min, max] = StoredRange(row, device);
  const std::optional<int> value = ReadInt(store, row.StoreKey, min, max);
  if (!value) return std::nullopt;
  switch (row.Store) {
    case sfHundredths: return *value / 100.0;
    case sfGreyIndex: return device.Greys[static_cast<std::size_t>(*value)];
    case sfMoreItem:
      // 0, the design's group, is the radio group's item (wall/dither).
      if (*value == 0) return std::nullopt;
      // Takes back the 1 that MoreMethodItem adds: a stored 2 is place 1 among the further
      // methods.
      return DitherModeAt(dpMoreMethods, *value - 1).value_or(dmNearest);
    case sfNone:
    case sfValue:
    case sfChoiceBool: break;
  }
  return *value;
}

// The inverse of ReadRow; a change to how one of them treats a kind of row needs the same change
// in the other. It takes the whole window settings because the swatch and the "More methods" item
// are worked out by their methods and not from the row's value.
std::string StoredText(const TWindowSettings& settings, const TSettingRow& row) {
  const double value = row.Get(settings.Render);
  if (row.Store == sfChoiceBool || (row.Store == sfValue && row.Type == stBool)) return value != 0 ? "true" : "false";
  switch (row.Store) {
    case sfHundredths: return std::to_string(std::lround(value * 100));
    case sfGreyIndex: return std::to_string(settings.BackgroundSwatch());
    case sfMoreItem: return std::to_string(settings.MoreMethodItem());
    case sfNone:
    case sfValue:
    case sfChoiceBool: break;
  }
  // Made a whole number first: std::to_string of the double 3 would give "3.000000", which ReadInt
  // refuses at the point.
  return std::to_string(static_cast<long long>(value));
}

// A store seen through a prefix of its keys: a user's preset keeps its settings under the window's own keys.
class TPrefixedStore : public TSettingsStore {
 public:
  // Neither store is owned, so both must outlive this object. writes may be null for a view that
  // is just read; Write must not be called on such a one.
  TPrefixedStore(const TSettingsStore& reads, TSettingsStore* writes, std::string prefix)
      : reads_(reads), writes_(writes), prefix_(std::move(prefix)) {}
  std::optional<std::string> Read(const std::string& key) const override { return reads_.Read(prefix_ + key); }
  void Write(const std::string& key, const std::string& value) override { writes_->Write(prefix_ + key, value); }
  // Does nothing, since clearing the store underneath would also forget the keys outside the
  // prefix.
  void Clear() override {}

 private:
  const TSettingsStore& reads_;
  TSettingsStore* writes_;
  std::string prefix_;
};

// Presets are numbered from 0, so the third one's dither item is kept under
// "presets/2/wall/dither".
std::string PresetPrefix(std::size_t index) { return "presets/" + std::to_string(index) + "/"; }

// The render settings and the design group's item as the store keeps them.
void ReadRender(const TSettingsStore& store, TWindowSettings& settings) {
  // The design group's item comes before the rows. It gives DitherMode a value first, and a stored
  // further method then replaces it, while a stored item 0 makes ReadRow return nothing and leaves
  // the mode as set here.
  if (const auto value = ReadInt(store, kIntKeys[0].Key, kIntKeys[0].Min, kIntKeys[0].Max))
    settings.DesignDither = *value;
  settings.Render.DitherMode = DitherModeAt(dpDesignGroup, settings.DesignDither).value_or(dmFloydSteinberg);
  for (const TSettingRow& row : RenderSettingRows())
    if (row.Store != sfNone)
      if (const auto value = ReadRow(store, row, settings.Render.Device)) row.Set(settings.Render, *value);
}

// Writes what ReadRender reads. The store may be the window's own or a TPrefixedStore over it,
// which is how presets share these keys.
void WriteRender(TSettingsStore& store, const TWindowSettings& settings) {
  for (const TSettingRow& row : RenderSettingRows())
    if (row.Store != sfNone) store.Write(row.StoreKey, StoredText(settings, row));
  store.Write(kIntKeys[0].Key, std::to_string(settings.DesignItem()));
}

// The user's presets as kept, their values checked for device; one without a name, of a name refused (a
// built-in's) or a second of one name is left out, as a value out of range counts as missing.
std::vector<TPreset> ReadPresets(const TSettingsStore& store, const TDeviceProfile& device) {
  std::vector<TPreset> presets;
  // A count above MaxUserPresets is refused, not cut down, so no preset is read then.
  const int count = ReadInt(store, "presets/count", 0, static_cast<int>(MaxUserPresets)).value_or(0);
  for (int i = 0; i < count; ++i) {
    const TPrefixedStore kept(store, nullptr, PresetPrefix(static_cast<std::size_t>(i)));
    const auto name = kept.Read("name");
    // An empty answer from CheckPresetName means the name is accepted. Skipping an entry does not
    // end the loop, so the presets after it are still read.
    if (!name || !CheckPresetName(*name, presets).empty()) continue;
    if (std::any_of(presets.begin(), presets.end(), [&](const TPreset& p) { return p.Name == *name; })) continue;
    // Fresh settings for each preset, so a key missing from one falls back to the default and not
    // to the previous preset's value. The device is set before ReadRender, which checks the values
    // against it.
    TWindowSettings settings;
    settings.Render.Device = device;
    ReadRender(kept, settings);
    presets.push_back({*name, *name, settings.Render});
  }
  return presets;
}

void WritePresets(TSettingsStore& store, const std::vector<TPreset>& presets) {
  // Cut to the limit ReadPresets accepts, as a larger count would make it drop them all. Entries
  // left from an earlier, longer save stay in the store but lie beyond the count and are not read.
  const std::size_t count = std::min(presets.size(), MaxUserPresets);
  store.Write("presets/count", std::to_string(count));
  for (std::size_t i = 0; i < count; ++i) {
    TPrefixedStore kept(store, &store, PresetPrefix(i));
    kept.Write("name", presets[i].Name);
    TWindowSettings settings;
    settings.ChooseDitherMode(presets[i].Settings.DitherMode);
    // Replaces the whole Render, device included, so the background's swatch is worked out among
    // the greys of the preset's own device.
    settings.Render = presets[i].Settings;
    WriteRender(kept, settings);
  }
}

}  // namespace

int TWindowSettings::DesignItem() const {
  return DitherMethodOf(Render.DitherMode).Place == dpDesignGroup ? DitherPlaceItem(Render.DitherMode) : DesignDither;
}

int TWindowSettings::MoreMethodItem() const {
  // The 1 added keeps 0 free for the design's group: the first further method, at place 0, is item
  // 1.
  return DitherMethodOf(Render.DitherMode).Place == dpMoreMethods ? DitherPlaceItem(Render.DitherMode) + 1 : 0;
}

void TWindowSettings::ChooseDitherMode(TDitherMode mode) {
  Render.DitherMode = mode;
  // DesignItem looks at the mode just set, so the order matters. For a further method it returns
  // DesignDither itself, which leaves the radio group's item unchanged.
  DesignDither = DesignItem();
}

int TWindowSettings::BackgroundSwatch() const { return std::max(Render.Device.GreyIndex(Render.BackgroundLevel), 0); }

std::optional<std::string> TMemorySettingsStore::Read(const std::string& key) const {
  const auto it = Values.find(key);
  if (it == Values.end()) return std::nullopt;
  return it->second;
}

const std::vector<std::string>& RememberedDialogs() {
  // These names are part of the store's keys ("folders/OpenPictureDialog1"), so renaming one loses
  // the folder remembered for it.
  static const std::vector<std::string> names = {"OpenPictureDialog1", "SavePictureDialog1", "SaveGIFDialog",
                                                 "OpenDeviceDialog"};
  return names;
}

TWindowSettings LoadWindowSettings(const TSettingsStore& store, std::string* deviceProblem) {
  TWindowSettings settings;
  if (deviceProblem) deviceProblem->clear();
  // First: the sizes and the background swatch are read for the device.
  if (const auto file = store.Read("device/file"); file && !file->empty()) {
    try {
      // DeviceFile is set after the read has succeeded. When ReadDeviceFile throws, both fields
      // keep their defaults and the device and its path still agree. The preset's branch is not
      // tried then, as a file name that is not empty rules it out.
      settings.Render.Device = ReadDeviceFile(*file);
      settings.DeviceFile = *file;
    } catch (const Exception& e) {
      if (deviceProblem) *deviceProblem = std::string(e.what()) + "; the design's device is used";
    }
  } else if (const auto name = store.Read("device/preset"); name && !name->empty()) {
    if (const TDevicePreset* preset = DevicePresetNamed(*name)) {
      settings.Render.Device = preset->Device;
      settings.DevicePreset = preset->Device.Name;
    }
  }
  for (const TIntKey& k : kIntKeys)
    if (const auto value = ReadInt(store, k.Key, k.Min, k.Max)) settings.*k.Field = *value;
  for (const TBoolKey& k : kBoolKeys)
    if (const auto value = ReadBool(store, k.Key)) settings.*k.Field = *value;
  if (const auto value = ReadBool(store, "read/auto-orient")) settings.Reading.AutoOrient = *value;
  if (const auto value = ReadBool(store, "read/colour-management")) settings.Reading.ColourManagement = *value;
  if (const auto value = store.Read("view/splitter")) settings.Splitter = *value;
  if (const auto value = ReadInt(store, "read/max-pixels", 1, static_cast<int>(TBitmap::MaxPixels)))
    settings.MaxPixels = *value;
  // Needs Render.Device settled above: the presets' sizes and swatches are checked for the
  // window's device, as ReadRender does for the window's own settings.
  settings.Presets = ReadPresets(store, settings.Render.Device);
  ReadRender(store, settings);
  for (const std::string& dialog : RememberedDialogs())
    if (const auto folder = store.Read("folders/" + dialog); folder && !folder->empty())
      settings.Folders[dialog] = *folder;
  const int count = ReadInt(store, "recent/count", 0, TWindowSettings::MaxRecentFiles).value_or(0);
  for (int i = 0; i < count; ++i) {
    const auto name = store.Read("recent/" + std::to_string(i));
    if (!name || name->empty()) continue;
    // Keeps the first of two equal names, the more recent one, so the list holds no name twice
    // even if the store does.
    if (std::find(settings.RecentFiles.begin(), settings.RecentFiles.end(), *name) == settings.RecentFiles.end())
      settings.RecentFiles.push_back(*name);
  }
  return settings;
}

void SaveWindowSettings(TSettingsStore& store, const TWindowSettings& settings) {
  store.Write("device/file", settings.DeviceFile);
  store.Write("device/preset", settings.DevicePreset);
  for (const TSettingRow& row : RenderSettingRows())
    if (row.Store != sfNone) store.Write(row.StoreKey, StoredText(settings, row));
  store.Write("wall/dither", std::to_string(settings.DesignItem()));
  // DesignDither is left out because "wall/dither" was written above from DesignItem, which
  // prefers the item of the current mode; the plain field could overwrite it with an older choice.
  for (const TIntKey& k : kIntKeys)
    if (k.Field != &TWindowSettings::DesignDither) store.Write(k.Key, std::to_string(settings.*k.Field));
  for (const TBoolKey& k : kBoolKeys) store.Write(k.Key, settings.*k.Field ? "true" : "false");
  store.Write("read/auto-orient", settings.Reading.AutoOrient ? "true" : "false");
  store.Write("read/colour-management", settings.Reading.ColourManagement ? "true" : "false");
  // An empty state is not written, so one already in the store stays as it is.
  if (!settings.Splitter.empty()) store.Write("view/splitter", settings.Splitter);
  store.Write("read/max-pixels", std::to_string(settings.MaxPixels));
  for (const auto& [dialog, folder] : settings.Folders) store.Write("folders/" + dialog, folder);
  // The same limit bounds the count when loading, where a larger number would be refused and leave
  // the list empty.
  const std::size_t count = std::min<std::size_t>(settings.RecentFiles.size(), TWindowSettings::MaxRecentFiles);
  store.Write("recent/count", std::to_string(count));
  for (std::size_t i = 0; i < count; ++i) store.Write("recent/" + std::to_string(i), settings.RecentFiles[i]);
  WritePresets(store, settings.Presets);
}

void AddRecentFile(TWindowSettings& settings, const std::string& fileName) {
  auto& files = settings.RecentFiles;
  // Removing the name before inserting it moves a known file to the front without a second entry.
  // With 8 names kept, a new one makes 9 and the last, the oldest, is cut; a known one leaves the
  // list at 8.
  files.erase(std::remove(files.begin(), files.end(), fileName), files.end());
  files.insert(files.begin(), fileName);
  if (files.size() > static_cast<std::size_t>(TWindowSettings::MaxRecentFiles))
    files.resize(TWindowSettings::MaxRecentFiles);
}
