// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/Devices.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <memory>
#include <ostream>
#include <string>

#include "converter/DevicePresets.h"

namespace {

// Text already as long as width comes back whole, so an overlong value shifts the rest of its line
// instead of being cut.
std::string Padded(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

// One line a preset: its name, its largest wallpaper, its greys and the files its firmware reads,
// "epd-4.2           400x300    0,128,192,255   raw2 c bmp4".
void ListDevices(std::ostream& out) {
  // Starts at the length of the heading "name", and a first pass over the presets widens it,
  // because the heading line already needs the final width.
  std::size_t nameWidth = 4;
  for (const TDevicePreset& preset : DevicePresets()) nameWidth = std::max(nameWidth, preset.Device.Name.size());
  // Nine characters hold sizes up to "9999x9999"; "400x300" gets two spaces of padding before the
  // two-space gap.
  out << Padded("name", nameWidth) << "  " << Padded("size", 9) << "  greys / files\n";
  for (const TDevicePreset& preset : DevicePresets()) {
    const TDeviceProfile& device = preset.Device;
    std::string greys;
    // std::to_string takes the byte as an integer, so grey 128 prints as "128" and not as a
    // character.
    for (std::uint8_t grey : device.Greys) greys += (greys.empty() ? "" : ",") + std::to_string(grey);
    std::string kinds;
    // Each kind brings its own leading space, so the "/" printed before them has none after it.
    for (const std::string& kind : preset.Kinds) kinds += " " + kind;
    out << Padded(device.Name, nameWidth) << "  "
        << Padded(std::to_string(device.MaxWidth) + "x" + std::to_string(device.MaxHeight), 9) << "  " << greys << " /"
        << kinds << "\n";
  }
}

}  // namespace

TCommand AddDevicesCommand(CLI::App& app) {
  CLI::App* command = app.add_subcommand(
      "devices",
      "List the device presets that --device takes by name: each one's name, largest wallpaper (WxH), grey levels "
      "(code values, darkest first) and the files its firmware reads");
  command->footer("Example: korvana devices\n         korvana convert photo.jpg --device epd-4.2 -o wall.png");
  // The presets are read when this function is called, not while the command is being registered.
  return TCommand{command, [](const TCommandContext& context) { ListDevices(context.Out); }};
}
