// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The devices the program knows by name: the design's handheld and common four-grey and sixteen-grey e-paper
// panels and e-readers. `--device NAME|FILE` takes one of these names before it tries a device file, `korvana
// devices` lists them and the window's "Device" box offers them. A preset is a device profile (converter/Device.h)
// and the output kinds the device's firmware reads, named as the wallpaper's file kinds are ("raw2", "raw4", "c",
// "bmp2", "bmp4", "bmp8", "pgm", "png", "gif").

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "converter/Device.h"

struct TDevicePreset {
  TDeviceProfile Device;  // Device.Name is the preset's name: lower case, no space
  std::string Caption;    // as the window's menu shows it
  // The file kinds the device's firmware reads, the one it reads best first.
  std::vector<std::string> Kinds;
};

// The presets, the design's device ("design") first.
std::span<const TDevicePreset> DevicePresets();
// The preset of a name, letter case not counting; nullptr for a name that is none of them.
const TDevicePreset* DevicePresetNamed(std::string_view name);
// The presets' names, in order.
std::vector<std::string> DevicePresetNames();

// What `--device NAME|FILE` names: a preset's name, else a device file, read (ReadDeviceFile's exceptions name the
// file). fileName is set to the file read, "" for a preset.
TDeviceProfile ResolveDevice(const std::string& nameOrFile, std::string* fileName = nullptr);
