// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The render settings' schema: one row per setting of TRenderSettings, in the order the project file writes them
// and the command line's help lists them. A row holds the setting's names in the three places it lives (the
// project file's member, the remembered settings' key, the command line's option), its type and range, how it is
// read from and written into the value, and its help. The project file's reader and writer
// (converter/WallpackProject), the remembered settings' reading, writing and checking (converter/WindowSettings)
// and the command line's options and checks (cli/Convert, and the man page and completions made from them) all
// walk this table; the default of a setting is its value in TRenderSettings{}.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "converter/RenderSettings.h"

enum TSettingType : std::uint8_t {
  stWhole,   // a whole number in Min .. Max
  stReal,    // a number in Min .. Max
  stBool,    // true or false; on the command line a flag
  stChoice,  // the index of one of Names(); the project file and the command line write the name
  stGrey,    // a grey level, one of the device's greys (Min .. Max the code values)
  stOrigin,  // the crop frame's corner, two whole numbers in Min .. Max or none (no Get or Set)
};

// How the remembered settings keep a setting's value.
enum TStoreForm : std::uint8_t {
  sfNone,        // not remembered
  sfValue,       // the value itself ("true"/"false", a whole number, a choice's index)
  sfHundredths,  // a number as its hundredths, a whole number
  sfGreyIndex,   // a grey as its swatch, 0 to the device's grey count - 1
  sfChoiceBool,  // a choice of two as "true" (the second) or "false"
  sfMoreItem,    // a dithering method as its "More methods" item: 0 for one of the design's group, else 1 ..
};

// The command line's option of a setting: one of its own, or one that sets two settings together.
enum TCliForm : std::uint8_t {
  cfNone,    // not an option (the remembered-only settings have none; --offset is convert's own)
  cfOwn,     // Flags, its type's option
  cfSize,    // --size WxH: the width row and the height row
  cfFitting  // --fit: the fitting's names, and stretch, which clears "keep proportions"
};

struct TSettingRow {
  const char* ProjectName;         // the project file's member of a frame
  const char* StoreKey = nullptr;  // the remembered settings' key; nullptr when not remembered
  TStoreForm Store = sfNone;
  TCliForm Cli = cfNone;
  const char* Flags = nullptr;  // the command line's option ("-d,--dither"), with cfOwn
  TSettingType Type = stWhole;
  double Min = 0, Max = 0;  // the one range of the setting, in its own unit (stChoice: 0 .. Names().size() - 1)
  // The sizes reach the device's largest wallpaper instead of Max (the design's).
  int TDeviceProfile::*DeviceMax = nullptr;
  double (*Get)(const TRenderSettings&) = nullptr;
  void (*Set)(TRenderSettings&, double) = nullptr;
  std::vector<std::string> (*Names)() = nullptr;  // stChoice, in the catalogue's order
  // The project file's message lists the names as "one of a, b, c" (else "a, b or c").
  bool OneOf = false;
  // The project file holds the member only where the value is not the default, so that projects that do not
  // use the setting read as they did before it.
  bool WrittenWhenSet = false;
  // A setting of the picture rather than of its rendering (its turn): a preset neither keeps nor applies it, as it
  // does not the crop frame's corner.
  bool OfPicture = false;
  // The command line's texts: help; for stChoice the noun of its errors and the note after the names; the type
  // name shown in the help ("N", "G", "MODE"; nullptr leaves the parser's).
  const char* Help = nullptr;
  const char* Noun = nullptr;
  const char* Note = "";
  const char* TypeName = nullptr;
  // A whole number's help shows its range after the type name ("INT in [-100 - 100]").
  bool ShowRange = true;

  // The range check for a wallpaper made for device: whether value is one this setting takes (a grey: one of the
  // device's greys; a size: up to the device's side).
  bool Accepts(double value, const TDeviceProfile& device = DesignDevice) const;
  // The range as messages write it: "0.2 to 5", "-100 to 100", "0, 128, 192 or 255".
  std::string RangeText(const TDeviceProfile& device = DesignDevice) const;
  // The largest value for device.
  double MaxFor(const TDeviceProfile& device) const { return DeviceMax ? device.*DeviceMax : Max; }
  // The default: the value of a fresh window.
  double Default() const;
};

// The crop frame's corner lies within +-MaxCropOrigin picture pixels, which keeps corner + frame size inside 32 bits.
inline constexpr int MaxCropOrigin = 1000000000;
// The crop zoom's range reaches past any picture's one-to-one frame (a side of MaxCropZoom wallpaper widths).
inline constexpr double MaxCropZoom = 1000000;

// Every render setting, in order.
std::span<const TSettingRow> RenderSettingRows();
// The row of a project-file member; nullptr for none.
const TSettingRow* SettingRowNamed(const std::string& projectName);

// A number as the messages and help write it: the shortest text that reads back as it ("0.2", "5", "100").
std::string NumberText(double value);
