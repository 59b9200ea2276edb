// SPDX-License-Identifier: GPL-2.0-or-later
#include "converter/DevicePresets.h"

#include "converter/DeviceFile.h"
#include "platform/LetterCase.h"

namespace {

TDevicePreset Preset(std::string name, std::string caption, int width, int height, TPerGrey<std::uint8_t> greys,
                     double pitchMm, double distanceMm, std::vector<std::string> kinds) {
  TDeviceProfile device;
  device.Name = std::move(name);
  device.MaxWidth = width;
  device.MaxHeight = height;
  device.Greys = greys;
  device.PitchMm = pitchMm;
  device.DistanceMm = distanceMm;
  return {device, std::move(caption), std::move(kinds)};
}

// Sixteen even steps of 17: the 4-bit grey of the sixteen-grey panels' waveforms, code value 17 * n.
TPerGrey<std::uint8_t> SixteenGreys() {
  TPerGrey<std::uint8_t> greys;
  for (int i = 0; i < 16; ++i) greys.push_back(static_cast<std::uint8_t>(17 * i));
  return greys;
}

// Where the figures come from. Sizes and pitches are the panels' datasheet figures (the active area over the
// pixels); no preset's light is measured, so every one takes the sRGB decoding of its greys until calibrated
// (`korvana calibrate`). Viewing distances are estimates: 300 mm for what is held in the hand, 250 mm for an
// e-reader read close, 500 mm for a panel on a desk or a wall.
const std::vector<TDevicePreset>& Presets() {
  static const std::vector<TDevicePreset> presets = {
      // The design's handheld, as the design gives it.
      {DesignDevice, "Design's device (96 x 92)", {"bmp8", "gif", "png"}},
      // 4.2" four-grey e-paper, 400 x 300, active area 84.8 x 63.6 mm (0.212 mm). The common driver boards' grey
      // mode packs four pixels a byte and sorts the picture's code values 0x00, 0x80, 0xC0 and 0xFF into its four
      // greys, so those are the greys; the image-to-array tools give it a C array.
      Preset("epd-4.2", "4.2\" e-paper, four greys (400 x 300)", 400, 300, {0, 128, 192, 255}, 0.212, 500,
             {"raw2", "c", "bmp4"}),
      // 2.9" four-grey e-paper, 296 x 128, active area 66.89 x 29.05 mm (0.226 mm); greys and files as the 4.2".
      Preset("epd-2.9", "2.9\" e-paper, four greys (296 x 128)", 296, 128, {0, 128, 192, 255}, 0.226, 300,
             {"raw2", "c"}),
      // 2.13" four-grey e-paper, 250 x 122, active area 48.55 x 23.71 mm (0.194 mm). Firmware that takes its
      // images as 2-bit arrays (ESPHome's grey images, the microcontroller image tools) spreads them in even
      // steps, 0/85/170/255.
      Preset("epd-2.13", "2.13\" e-paper, four greys (250 x 122)", 250, 122, {0, 85, 170, 255}, 0.194, 300,
             {"c", "raw2"}),
      // 7.5" four-grey e-paper, 800 x 480, active area 163.2 x 97.92 mm (0.204 mm); greys and files as the 4.2".
      Preset("epd-7.5", "7.5\" e-paper, four greys (800 x 480)", 800, 480, {0, 128, 192, 255}, 0.204, 500,
             {"raw2", "c", "bmp4"}),
      // A 6" four-grey e-reader held upright, 480 x 800. Pitch an estimate from the diagonal (152.4 mm over 933
      // pixels, 0.163 mm). Its firmware shows 2-bit and 4-bit BMPs and a packed 2-bit file in even greys,
      // 0/85/170/255.
      Preset("ereader-4grey", "6\" e-reader, four greys (480 x 800)", 480, 800, {0, 85, 170, 255}, 0.163, 250,
             {"bmp2", "bmp4", "raw2"}),
      // A 6" sixteen-grey e-reader held upright, 1072 x 1448 at 300 pixels an inch (0.0847 mm).
      Preset("ereader-6-16grey", "6\" e-reader, sixteen greys (1072 x 1448)", 1072, 1448, SixteenGreys(), 0.0847, 250,
             {"png", "bmp8", "pgm"}),
      // 10.3" sixteen-grey e-paper, 1872 x 1404, active area 209.6 x 157.2 mm (0.112 mm); its controller boards
      // take 4-bit pixels, the readers built on it PNG and 8-bit BMP.
      Preset("epd-10.3-16grey", "10.3\" e-paper, sixteen greys (1872 x 1404)", 1872, 1404, SixteenGreys(), 0.112, 400,
             {"raw4", "png", "bmp8", "pgm"}),
  };
  return presets;
}

}  // namespace

std::span<const TDevicePreset> DevicePresets() { return Presets(); }

const TDevicePreset* DevicePresetNamed(std::string_view name) {
  const std::string wanted = LowerCase(std::string(name));
  for (const TDevicePreset& preset : Presets())
    if (preset.Device.Name == wanted) return &preset;
  return nullptr;
}

std::vector<std::string> DevicePresetNames() {
  std::vector<std::string> names;
  for (const TDevicePreset& preset : Presets()) names.push_back(preset.Device.Name);
  return names;
}

TDeviceProfile ResolveDevice(const std::string& nameOrFile, std::string* fileName) {
  if (const TDevicePreset* preset = DevicePresetNamed(nameOrFile)) {
    if (fileName) fileName->clear();
    return preset->Device;
  }
  TDeviceProfile device = ReadDeviceFile(nameOrFile);
  if (fileName) *fileName = nameOrFile;
  return device;
}
