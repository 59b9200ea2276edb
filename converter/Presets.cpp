// SPDX-License-Identifier: GPL-2.0-or-later
#include "converter/Presets.h"

#include <algorithm>
#include <memory>

#include "converter/Json.h"
#include "converter/SettingsSchema.h"
#include "converter/WallpackProject.h"
#include "platform/Errors.h"
#include "platform/LetterCase.h"
#include "platform/Stream.h"

namespace {

// The device's best: colours to grey by their luminance, resampling in linear light by pixel areas, direct binary
// search in the device's light, and the fitted side filling the wallpaper.
TRenderSettings BestSettings() {
  // What is not set here keeps the defaults of TRenderSettings, which are the "design" preset.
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
  // Built at the first call and kept unchanged until the program ends, so the spans and pointers
  // handed out by BuiltInPresets and BuiltInPreset stay valid.
  static const std::vector<TPreset> presets = {
      {"design", "Design's choice", TRenderSettings{}},
      {"best", "Best for the device", BestSettings()},
  };
  return presets;
}

// Used for the built-in presets only; saved presets are compared exactly, so two of them may
// differ in letter case alone.
bool SameName(const std::string& a, const std::string& b) { return LowerCase(a) == LowerCase(b); }

constexpr const char* PresetKind = "korvana-preset";
// 64 * 1024 = 65536 bytes.
constexpr std::int64_t MaxPresetFileBytes = 64 << 10;

// A setting a preset holds: what ApplyPreset sets.
bool HeldByPreset(const TSettingRow& row) { return row.Get != nullptr && row.Set != nullptr && !row.OfPicture; }

[[noreturn]] void Fail(const TJsonValue& at, const std::string& what) {
  throw EConvertError("line " + std::to_string(at.Line) + ", column " + std::to_string(at.Column) + ": " + what);
}

// Checks the whole file before any setting is taken over. Kind and version come first, so a
// different sort of file is refused for that and not for some member it holds. Unknown members are
// refused at both levels, which shows a misspelt setting instead of dropping it.
TPreset PresetFromJson(const TJsonValue& root, const TDeviceProfile& device) {
  if (root.Kind != jkObject) Fail(root, "a preset file must be a JSON object");
  const TJsonValue* kind = root.Find("kind");
  // A wrong member is reported at its own position, a missing one at the start of the document.
  if (kind == nullptr || kind->Kind != jkString || kind->Text != PresetKind)
    Fail(kind ? *kind : root, std::string("\"kind\" must be \"") + PresetKind + "\"");
  const TJsonValue* version = root.Find("version");
  if (version == nullptr || version->Kind != jkNumber || version->Number != PresetFileVersion)
    Fail(version ? *version : root, "\"version\" must be " + std::to_string(PresetFileVersion));
  const TJsonValue* name = root.Find("name");
  if (name == nullptr || name->Kind != jkString) Fail(name ? *name : root, "\"name\" must be a string");
  // With an empty list only the name itself and the built-in names are checked; a clash with a
  // saved preset is left to the caller.
  if (const std::string why = CheckPresetName(name->Text, {}); !why.empty()) Fail(*name, why);
  const TJsonValue* settings = root.Find("settings");
  if (settings == nullptr || settings->Kind != jkObject)
    Fail(settings ? *settings : root, "\"settings\" must be an object");
  for (const TJsonMember& member : root.Members)
    if (member.Name != "kind" && member.Name != "version" && member.Name != "name" && member.Name != "settings")
      Fail(member.Value, "unknown member \"" + member.Name + "\"");
  for (const TJsonMember& member : settings->Members) {
    const TSettingRow* row = SettingRowNamed(member.Name);
    if (row == nullptr || !HeldByPreset(*row))
      Fail(member.Value, "unknown member \"" + member.Name + "\" in \"settings\"");
  }
  // The name serves as the caption too, as in SavePreset.
  TPreset preset{name->Text, name->Text, {}};
  preset.Settings.Device = device;
  // Copied through ApplyPreset, not assigned whole, so that only the settings a preset holds are
  // taken over.
  ApplyPreset(FrameSettingsFromJson(*settings, device), preset.Settings);
  return preset;
}

std::string ReadPresetText(const std::string& fileName) {
  const auto tooLarge = [] { return EConvertError("A preset file holds at most 64 KiB"); };
  std::unique_ptr<TFileStream> opened;
  try {
    // The limit is given to the opening as well, so a file over it can be refused there; both ways
    // end in the same message.
    opened = std::make_unique<TFileStream>(fileName, fmOpenRead, MaxPresetFileBytes);
  } catch (const EFileTooLarge&) {
    throw tooLarge();
  }
  const std::int64_t size = opened->Size();
  // Tested before the string is made, so the size of the file cannot ask for more memory than the
  // limit.
  if (size > MaxPresetFileBytes) throw tooLarge();
  std::string text(static_cast<std::size_t>(size), '\0');
  opened->ReadBuffer(text.data(), size);
  return text;
}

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

// Copies setting by setting through the rows' Get and Set; whatever has no such row, or belongs to
// the picture, stays as it is in target. The condition must remain that of HeldByPreset, or a
// preset file could hold a setting that is accepted but not applied.
void ApplyPreset(const TRenderSettings& preset, TRenderSettings& target) {
  for (const TSettingRow& row : RenderSettingRows())
    if (row.Get != nullptr && row.Set != nullptr && !row.OfPicture) row.Set(target, row.Get(preset));
}

// Returns "" for a usable name, else the reason. A name already in presets is accepted, because
// SavePreset then replaces that preset; RenamePreset has to refuse it on its own.
std::string CheckPresetName(const std::string& name, const std::vector<TPreset>& presets) {
  if (name.empty()) return "A preset needs a name";
  if (name.size() > MaxPresetName)
    return "A preset's name has at most " + std::to_string(MaxPresetName) + " bytes, not " +
           std::to_string(name.size());
  // The cast keeps the bytes of UTF-8 letters, negative where char is signed, from counting as
  // control characters.
  if (std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
    return "A preset's name cannot hold control characters";
  for (const TPreset& preset : Presets())
    if (SameName(name, preset.Name) || SameName(name, preset.Caption))
      return "\"" + name + "\" is a built-in preset's name";
  // Replacing a preset does not lengthen the list, so the limit holds only for a new name.
  const bool present = std::any_of(presets.begin(), presets.end(), [&](const TPreset& p) { return p.Name == name; });
  if (!present && presets.size() >= MaxUserPresets)
    return "At most " + std::to_string(MaxUserPresets) + " presets can be saved; delete one first";
  return "";
}

void SavePreset(std::vector<TPreset>& presets, const std::string& name, const TRenderSettings& settings) {
  const std::string why = CheckPresetName(name, presets);
  if (!why.empty()) throw EInvalidArgument(why);
  // Starts from the defaults, so settings a preset does not hold are not saved along with it.
  TRenderSettings kept;
  ApplyPreset(settings, kept);
  for (TPreset& preset : presets) {
    if (preset.Name == name) {
      // Replaced in place, so the preset keeps its position in the list.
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

void RenamePreset(std::vector<TPreset>& presets, const std::string& from, const std::string& to) {
  const auto it = std::find_if(presets.begin(), presets.end(), [&](const TPreset& p) { return p.Name == from; });
  if (it == presets.end()) throw EInvalidArgument("There is no preset \"" + from + "\"");
  // Comes after the search, so renaming a preset that does not exist is an error even when both
  // names are equal.
  if (to == from) return;
  // The check runs against the list without the renamed preset. That leaves one place free, so a
  // full list does not stop a rename.
  std::vector<TPreset> others = presets;
  others.erase(others.begin() + (it - presets.begin()));
  std::string why = CheckPresetName(to, others);
  if (why.empty() && std::any_of(others.begin(), others.end(), [&](const TPreset& p) { return p.Name == to; }))
    why = "There is a preset \"" + to + "\" already";
  if (!why.empty()) throw EInvalidArgument(why);
  // it points into presets, not into the copy, and is still valid because presets has not been
  // changed so far.
  it->Name = to;
  it->Caption = to;
}

std::string PresetJson(const TPreset& preset) {
  // Refuses a name that PresetFromJson would refuse, so that no file is written that cannot be
  // read back for its name.
  if (const std::string why = CheckPresetName(preset.Name, {}); !why.empty()) throw EInvalidArgument(why);
  TJsonValue root = TJsonValue::Object();
  root.Add("kind", TJsonValue::Of(PresetKind));
  root.Add("version", TJsonValue::Of(PresetFileVersion));
  root.Add("name", TJsonValue::Of(preset.Name));
  // The reference holds only while nothing more is added to root, so "settings" must stay the last
  // member.
  TJsonValue& settings = root.Add("settings", TJsonValue::Object());
  for (TJsonMember& member : FrameSettingsToJson(preset.Settings).Members) {
    const TSettingRow* row = SettingRowNamed(member.Name);
    // Leaves out members that a preset does not hold; PresetFromJson would refuse them as unknown.
    if (row != nullptr && HeldByPreset(*row)) settings.Add(member.Name, std::move(member.Value));
  }
  return WriteJson(root);
}

TPreset ParsePresetJson(const std::string& text, const std::string& fileNameForMessages, const TDeviceProfile& device) {
  return NamingFile(fileNameForMessages, [&] { return PresetFromJson(ParseJson(text), device); });
}

TPreset ReadPresetFile(const std::string& fileName, const TDeviceProfile& device) {
  // Only the reading is wrapped here, since ParsePresetJson wraps the parsing itself.
  return ParsePresetJson(NamingFile(fileName, [&] { return ReadPresetText(fileName); }), fileName, device);
}

void WritePresetFile(const std::string& fileName, const TPreset& preset) {
  // Made before the file is touched, so a refused name throws with nothing written.
  const std::string text = PresetJson(preset);
  WriteFileSafely(
      fileName, [&text](TStream& stream) { stream.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size())); });
}
