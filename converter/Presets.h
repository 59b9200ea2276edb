// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Presets: named bundles of render settings. Two are built in: "design", the design's defaults (TRenderSettings{}),
// and "best", what shows a picture best on the device. The command line takes one with --preset NAME and sets the
// options it is given on top; the window offers both beside the user's own presets, which it remembers
// (TWindowSettings::Presets).
//
// A preset holds a value of every setting of the schema (converter/SettingsSchema.h). Applying one sets each of
// them and leaves alone what is not a setting of the schema: the crop frame's corner and the device.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "converter/RenderSettings.h"

struct TPreset {
  std::string Name;     // the command line's name (lower case) of a built-in one; the user's own name
  std::string Caption;  // as the window shows it
  TRenderSettings Settings;

  friend bool operator==(const TPreset&, const TPreset&) = default;
};

// "design" and "best", in that order.
std::span<const TPreset> BuiltInPresets();
// The built-in preset of a name, letter case not counting; nullptr for a name that is none of them.
const TPreset* BuiltInPreset(std::string_view name);
// The built-in presets' names: "design", "best".
std::vector<std::string> PresetNames();

// Every setting of the schema set to the preset's; target's crop corner, turn (OfPicture) and device stay.
void ApplyPreset(const TRenderSettings& preset, TRenderSettings& target);

// The user's presets: at most MaxUserPresets, each name 1 to MaxPresetName bytes without control characters, no
// two the same and none a built-in preset's name or caption (letter case not counting there).
inline constexpr std::size_t MaxUserPresets = 32;
inline constexpr std::size_t MaxPresetName = 64;
// Why name cannot name a new preset among presets ("" when it can); a name already among them can, since saving
// under it replaces that one.
std::string CheckPresetName(const std::string& name, const std::vector<TPreset>& presets);
// Saves settings under name: replaces the preset of that name, else adds one at the end. Raises EInvalidArgument
// with CheckPresetName's message for a name it refuses, or when the list is full.
void SavePreset(std::vector<TPreset>& presets, const std::string& name, const TRenderSettings& settings);
// Removes the preset of that name; returns whether there was one.
bool DeletePreset(std::vector<TPreset>& presets, const std::string& name);
// Gives the preset named from the name to, in its place. Raises EInvalidArgument when there is no preset from,
// or with CheckPresetName's message when to is refused or another preset's.
void RenamePreset(std::vector<TPreset>& presets, const std::string& from, const std::string& to);

// The preset file: one preset, exported from the window or written by hand, that --preset FILE.json takes
// (README, "The preset file"):
//
//   { "kind": "korvana-preset", "version": 1,
//     "name": "Soft greys",                 a name CheckPresetName takes
//     "settings": { "filter": "lanczos3", "dither": "dbs", ... } }
//                                           the members of a wallpack project's frame (converter/WallpackProject.h)
//                                           that a preset holds: no crop, turn, mirror or crop zoom; one left out
//                                           takes the design's default
//
// The reading is as strict as the project file's, each fault naming the file, the line and the column.
inline constexpr int PresetFileVersion = 1;
// The preset in text, and back; the settings are checked against device (its sizes and greys).
std::string PresetJson(const TPreset& preset);
TPreset ParsePresetJson(const std::string& text, const std::string& fileNameForMessages,
                        const TDeviceProfile& device = DesignDevice);
// Reads a preset file (at most 64 KiB) and writes one (replaced only once complete); every failure raises an
// exception naming the file.
TPreset ReadPresetFile(const std::string& fileName, const TDeviceProfile& device = DesignDevice);
void WritePresetFile(const std::string& fileName, const TPreset& preset);
