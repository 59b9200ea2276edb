// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The wallpack as an editable list of frames. Each frame is either a source picture with its own settings, rendered
// by a converter exactly as the window renders it, or a fixed wallpaper (a frame of an opened pack, or one kept from
// the project's pack because its source was missing). The pack is written as TConverter::MakeWallpack writes it:
// one GIF87a document of the frames' wallpapers, one shared optimized colour table, no extensions. Frames made with
// the window's settings and left unedited give the very file MakeWallpack gives.
//
// Plain C++: the window's wallpack editor and `korvana wallpack --project` drive it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "converter/Converter.h"
#include "converter/RenderSettings.h"
#include "converter/SettingsView.h"
#include "converter/Tone.h"
#include "gifimage/common/DitherOptions.h"
#include "gifimage/common/Enums.h"
#include "platform/Bitmap.h"
#include "platform/Graphic.h"
#include "platform/Types.h"

// The settings the converter renders with now: the view's fields as the converter reads them, the converter's own
// fields, and no crop origin (a new frame starts with the frame the fitting places, as the design's wallpack does).
TRenderSettings CurrentSettings(const TConverter& converter, const TConverterView& view);

// A fresh window with settings in its controls, as the user would set them before "Open", for a converter that
// shows nothing (the command line, a frame's render): settings travel as values, nothing is painted and a JPEG's
// rows are decoded as they are resampled. The crop origin is left to PlaceCropFrame, after the load.
void ConfigureHeadless(TSettingsView& view, TConverter& converter, const TRenderSettings& settings);
// Puts a movable crop frame's top-left corner at origin (picture pixels) as a drag ends: held inside the picture,
// then the wallpaper rendered. Returns false, doing nothing, while the frame cannot move.
bool PlaceCropFrame(TConverter& converter, TPoint origin);

struct TWallpackFrame {
  // The picture's file as the caller named it; "" for a frame of an opened pack, which has no source.
  std::string Source;
  // Which frame of Source is the picture: 0, or a later frame of an animated GIF (composited as a viewer shows it).
  int SourceFrame = 0;
  TRenderSettings Settings;
  // The wallpaper is not rendered from Source: a frame of an opened pack, or one kept from the project's pack
  // because Source was missing. Setting new settings on a fixed frame with a Source renders it again.
  bool Fixed = false;
  // 8-bit, the four greys (a fixed frame: as the pack held it), WallWidth x WallHeight.
  TBitmap Wallpaper;
  // Where the last render placed the crop frame, in picture pixels, and whether it can move; the picture's size.
  TRect CropRect{0, 0, 0, 0};
  bool FrameActive = false;
  TPoint PictureSize{0, 0};
  // The reader's warnings at the last render, in order; empty for a clean load.
  std::vector<std::string> Warnings;
  // Hundredths of a second the frame stays (0 to MaxFrameDelay), written as the frame's graphic control extension;
  // nothing writes none, as the design's pack has. Kept through new settings, a new picture and the window's renders.
  std::optional<int> Delay;
};

// Renders source as the window renders it with settings (a fresh converter on a settings view, load, the crop
// origin applied as a drag would, reduction to the four greys); sourceFrame picks a frame of an animated GIF as
// TConverter::LoadPicture(file, frame) does; reading says whether orientation and colour profile are applied. Raises
// the converter's exception, naming the file.
TWallpackFrame RenderFrame(const std::string& source, const TRenderSettings& settings,
                           const TPictureLimits& limits = {}, int sourceFrame = 0, const TPictureReading& reading = {});

// How many frames a wallpack may hold: the pack built, a pack opened, a project read. Travels as a value beside
// TPictureLimits (TWallpack holds both; the wallpack command's --max-frames sets it, the window takes the default).
struct TWallpackLimits {
  // A pack of 10,000 wallpapers is a GIF of some 14 MB that takes a few seconds and some 400 MB to build, far past
  // any pack a device holds; a hostile project of a few megabytes must not ask for gigabytes.
  static constexpr std::int64_t DefaultMaxFrames = 10000;
  // Frames a pack may hold; positive.
  std::int64_t MaxFrames = DefaultMaxFrames;

  // "" when count frames are within the limit, else "<count> frames; the limit is <MaxFrames>", for a message that
  // says whose frames they are.
  std::string Excess(std::size_t count) const;
  // Raises EInvalidGraphicOperation "The wallpack would have N frames; the limit is M" when count exceeds the limit.
  void Check(std::size_t count) const;
};

class TWallpack {
 public:
  explicit TWallpack(const TPictureLimits& limits = {}, const TWallpackLimits& frameLimits = {})
      : limits_(limits), frameLimits_(frameLimits) {}

  std::size_t Count() const { return frames_.size(); }
  const TWallpackFrame& Frame(std::size_t index) const;
  const TPictureLimits& Limits() const { return limits_; }
  // How the frames' pictures are read (orientation, colour profile); set before frames are rendered.
  TPictureReading Reading;
  // How often players run the pack (0 to MaxLoopCount, 0 for ever): a loop extension on the first frame; nothing
  // writes none, as the design's pack has.
  std::optional<int> Loops;
  // Add and Insert refuse a frame past MaxFrames (TWallpackLimits::Check) before they render anything; Open
  // refuses a GIF of more frames ("<file>: The pack has N frames; the limit is M").
  const TWallpackLimits& FrameLimits() const { return frameLimits_; }

  // Renders source with settings and inserts the frame before index (at the end by default). A picture that cannot
  // be read raises the converter's exception naming the file, and nothing is added. Returns the frame's index.
  // sourceFrame: which frame of an animated GIF.
  std::size_t Add(const std::string& source, const TRenderSettings& settings,
                  std::optional<std::size_t> index = std::nullopt, int sourceFrame = 0);
  // Inserts a frame as it is (a fixed wallpaper, or one rendered elsewhere).
  std::size_t Insert(TWallpackFrame frame, std::optional<std::size_t> index = std::nullopt);
  void Remove(std::size_t index);
  // Takes the frame at from out and puts it back so that it ends at index to (both within 0 .. Count() - 1).
  void Move(std::size_t from, std::size_t to);
  // A new picture for a frame, rendered with settings (the frame's own when not given) less the crop origin: the
  // new picture starts with the frame its fitting places, and with its first frame. A failure leaves the frame as
  // it was.
  void Replace(std::size_t index, const std::string& source, std::optional<TRenderSettings> settings = std::nullopt);
  // New settings for a frame with a source, rendered at once (a fixed frame with a source is rendered from it
  // again). A frame without a source takes only its settings, its wallpaper stays. A failure leaves the frame as it
  // was.
  void SetSettings(std::size_t index, const TRenderSettings& settings);
  // A frame's delay (TWallpackFrame::Delay).
  void SetDelay(std::size_t index, std::optional<int> delay);
  // Puts a frame rendered elsewhere (the window's render of the same source and settings) in place of frame index.
  void Set(std::size_t index, TWallpackFrame frame);
  void Clear() { frames_.clear(); }

  // Reads a GIF (a wallpack, or any GIF) and puts its frames, each frame's own picture, as fixed wallpapers in place
  // of the frames held, with the file's delays and loop count (Loops). A file that cannot be read raises its exception
  // naming the file and changes nothing; a GIF without frames raises "The picture is empty". The reader's warnings are
  // returned.
  std::vector<std::string> Open(const std::string& fileName);
  // Writes the frames as one GIF as the design's wallpack is written, with the frames' delays and Loops where set;
  // an existing file is replaced only when the new one is complete. A pack without frames raises
  // EInvalidGraphicOperation "The wallpack has no frames". progress, when given, hears the percent done as the work
  // goes: the frames taken into the document (to 20), its colour table (to 50), the frames written (to 100), about the
  // shares of the time each takes.
  void SaveToFile(const std::string& fileName, const std::function<void(int percent)>& progress = {}) const;

 private:
  void CheckIndex(std::size_t index) const;

  TPictureLimits limits_;
  TWallpackLimits frameLimits_;
  std::vector<TWallpackFrame> frames_;
};

// The timing a GIF holds: each frame's delay (nothing for a frame without a graphic control extension) and the
// loop count of its first loop extension.
struct TPackTiming {
  std::vector<std::optional<int>> Delays;
  std::optional<int> Loops;
};

// The frames of a GIF file as 8-bit bitmaps, each frame's own picture, in order; its warnings go to warnings, its
// timing to timing. A file of more frames than frameLimits allow raises EInvalidGraphic "<file>: The pack has N
// frames; the limit is M" before any is copied.
std::vector<TBitmap> ReadPackFrames(const std::string& fileName, const TPictureLimits& limits,
                                    std::vector<std::string>* warnings = nullptr,
                                    const TWallpackLimits& frameLimits = {}, TPackTiming* timing = nullptr);
