// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The wallpack's project file: JSON holding, for each frame, its source picture, its settings and its crop frame,
// so that a pack can be opened again and rendered afresh from the originals. The format (README, "The wallpack
// project file"):
//
//   { "kind": "korvana-wallpack", "version": 1,
//     "pack": "pack.gif",                      optional: the pack written with the project
//     "device": { "name": ..., "width": ... }, optional: the device the frames are made for, the members of a device
//                                              file (converter/DeviceFile.h); the design's device if left out
//     "loop": 0,                               optional: the pack's loop count, 0 for ever (none if left out)
//     "frames": [ { "source": "photos/a.jpg",  a string, or null for a frame that lives only in the pack
//                   "frame": 3,                 optional: a later frame of an animated GIF (0, the first, if left out)
//                   "delay": 50,                optional: hundredths of a second the frame stays (none if left out)
//                   "width": 96, "height": 92, "keepProportions": true, "fit": "width",
//                   "filter": "lanczos3", "dither": "floydsteinberg", "strength": 100, "linear": false,
//                   "background": 0, "brightness": 0, "contrast": 0, "gamma": 1, "autoTone": false,
//                   "grey": "nearest", "transparentOn": "white",
//                   "crop": null or { "left": 120, "top": 0 } }, ... ] }
//
// A relative path is relative to the project file's folder. Frame i of the project is frame i of the pack. A
// member left out takes the value of a fresh window; an unknown member, a wrong type or a value out of range is an
// error that names the project file, the line and the column.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "converter/Json.h"
#include "converter/SettingsView.h"
#include "converter/Wallpack.h"

inline constexpr int WallpackProjectVersion = 1;

struct TWallpackProjectLoad {
  // The pack the project names, resolved against its folder; "" when it names none.
  std::string PackFile;
  // Sources that were not found, as resolved, whose frames were kept from the pack as fixed wallpapers.
  std::vector<std::string> Missing;
  // The readers' warnings, a file at a time.
  std::vector<TFileWarnings> Warnings;
  // The pack's loop count, as the project gives it.
  std::optional<int> Loops;
};

// Writes the project of pack to projectFile (replaced only once complete). packFile, when not empty, is the GIF the
// pack is (or will be) written to: recorded so that frames without a source, or whose source goes missing, can be
// taken from it. Sources inside the project's folder are written relative to it, others as absolute paths. The
// frames with a source must be made for one device (written as "device" unless it is the design's); frames for
// two devices raise EInvalidGraphicOperation naming projectFile, and nothing is written.
void SaveWallpackProject(const TWallpack& pack, const std::string& projectFile, const std::string& packFile = "");

// Reads projectFile and renders its frames into pack in place of the frames it held. A source that does not exist
// is kept as frame i of the project's pack when that pack can be read and holds as many frames as the project, and
// is named in Missing; otherwise the load fails. Any failure leaves pack as it was and raises an exception naming
// the file at fault (the project, a source, or the pack).
// progress, when given, hears (frames rendered or kept, frames of the project) after each frame.
TWallpackProjectLoad OpenWallpackProject(TWallpack& pack, const std::string& projectFile,
                                         const std::function<void(std::size_t done, std::size_t total)>& progress = {});

// The frame settings as the project file writes them (without the device, which is the project's), and back for a
// frame made for device, whose sizes and background they are checked against (a fault raises EConvertError with
// the line and column of the value at fault, without the file's name).
TJsonValue FrameSettingsToJson(const TRenderSettings& settings);
TRenderSettings FrameSettingsFromJson(const TJsonValue& object, const TDeviceProfile& device = DesignDevice);
