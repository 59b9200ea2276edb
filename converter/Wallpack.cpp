// SPDX-License-Identifier: GPL-2.0-or-later
#include "converter/Wallpack.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "converter/FrameTiming.h"
#include "converter/SettingsView.h"
#include "gifimage/document/Defaults.h"
#include "gifimage/document/Extensions.h"
#include "gifimage/document/GIFImageDocument.h"
#include "platform/Errors.h"

// Renders pictures into the frames of a wallpack and reads and writes the pack as a GIF.
// RenderFrame is the centre: it sets up a fresh converter on a windowless view, loads the picture,
// places the crop frame and moves the result out, and Add, Replace and SetSettings go through it.
// Open instead takes finished bitmaps from ReadPackFrames, so its frames have no source to render
// from again, and SaveToFile writes the stored wallpapers without rendering. CurrentSettings and
// ConfigureHeadless mirror each other, so a setting added to one belongs in the other; the crop
// corner is handled apart, by PlaceCropFrame.
TRenderSettings CurrentSettings(const TConverter& converter, const TConverterView& view) {
  TRenderSettings settings;
  settings.Rotate = converter.Rotate;
  settings.Mirror = converter.Mirror;
  settings.WallWidth = converter.ReadWallWidth();
  settings.WallHeight = converter.ReadWallHeight();
  settings.KeepProportions = view.KeepProportions();
  settings.Fitting = view.FittingIndex();
  settings.RoundFit = converter.RoundFit;
  settings.Filter = view.FilterIndex();
  settings.ResampleLight = converter.ResampleLight;
  settings.ResampleAlign = converter.ResampleAlign;
  settings.DitherMode = converter.DitherMode;
  settings.DitherOptions = converter.DitherOptions;
  settings.BackgroundLevel = converter.BackgroundLevel;
  settings.Tone = converter.Tone;
  settings.Device = converter.Device;
  settings.CropZoom = converter.CropZoom;
  settings.PassThrough = converter.PassThrough;
  return settings;
}

// Call it before the picture is loaded. CropOrigin is not applied here, because the frame it moves
// is known only after the load.
void ConfigureHeadless(TSettingsView& view, TConverter& converter, const TRenderSettings& settings) {
  // The size fields read back as the numbers written, so a render sees the sizes the window's fields gave.
  view.WidthField = std::to_string(settings.WallWidth);
  view.HeightField = std::to_string(settings.WallHeight);
  view.KeepProportionsChecked = settings.KeepProportions;
  view.Fitting = settings.Fitting;
  view.Filter = settings.Filter;
  converter.WriteLibraryDefaults = false;
  converter.MakeDisplay = false;
  converter.StreamRows = true;
  // The dithering method goes in as the argument here, which is why it is missing from the
  // assignments that follow.
  converter.FormCreate(settings.DitherMode);
  converter.RoundFit = settings.RoundFit;
  converter.Rotate = settings.Rotate;
  converter.Mirror = settings.Mirror;
  converter.DitherOptions = settings.DitherOptions;
  converter.ResampleLight = settings.ResampleLight;
  converter.ResampleAlign = settings.ResampleAlign;
  converter.BackgroundLevel = settings.BackgroundLevel;
  converter.Tone = settings.Tone;
  converter.Device = settings.Device;
  converter.CropZoom = settings.CropZoom;
  converter.PassThrough = settings.PassThrough;
}

// Moves the crop frame's corner to origin and keeps its size; without an active frame it changes
// nothing and returns false.
bool PlaceCropFrame(TConverter& converter, TPoint origin) {
  if (!converter.FrameActive) return false;
  TRect& crop = converter.CropRect;
  // The right side is worked out from the old rectangle before crop, a reference to the
  // converter's own, is overwritten. A 96 x 92 frame placed at (10, 20) becomes (10, 20, 106,
  // 112).
  crop = Rect(origin.X, origin.Y, origin.X + crop.Width(), origin.Y + crop.Height());
  const TPoint size = converter.SourceSize();
  // The corner may lie far outside the picture, for example when the settings were made for a
  // larger one, so the frame is fitted to the picture before the wallpaper is made from it.
  TConverter::ClampCropRect(crop, Rect(0, 0, size.X, size.Y));
  converter.FramePlaced = true;
  converter.ReduceWallpaper();
  return true;
}

// Each call works on its own converter, so nothing carries over from one frame to the next. The
// result's Delay is left at its default; callers that replace a frame put the old delay back.
TWallpackFrame RenderFrame(const std::string& source, const TRenderSettings& settings, const TPictureLimits& limits,
                           int sourceFrame, const TPictureReading& reading) {
  // The converter refers to the view, so the view is declared first and outlives it.
  TSettingsView view;
  TConverter converter(view, limits);
  converter.SetPictureReading(reading);
  ConfigureHeadless(view, converter, settings);
  converter.LoadPicture(source, sourceFrame);
  if (settings.CropOrigin) PlaceCropFrame(converter, *settings.CropOrigin);

  TWallpackFrame frame;
  frame.Source = source;
  frame.SourceFrame = sourceFrame;
  frame.Settings = settings;
  // Taken after the crop frame is placed, and moved rather than copied since the converter ends
  // with this call. Settings keeps the corner as it was asked for, while CropRect holds where the
  // frame really ended up.
  frame.Wallpaper = std::move(converter.Wallpaper());
  frame.CropRect = converter.CropRect;
  frame.FrameActive = converter.FrameActive;
  frame.PictureSize = converter.SourceSize();
  for (TFileWarnings& file : view.Warnings)
    for (std::string& message : file.Messages) frame.Warnings.push_back(std::move(message));
  return frame;
}

// Returns an empty string when count is within the limit, else the end of a sentence that the
// callers begin, such as "12 frames; the limit is 10".
std::string TWallpackLimits::Excess(std::size_t count) const {
  // A negative limit is raised to 0 before the cast, which would otherwise turn it into a huge
  // unsigned number and let every count pass.
  if (count <= static_cast<std::size_t>(std::max<std::int64_t>(MaxFrames, 0))) return "";
  return std::to_string(count) + " frames; the limit is " + std::to_string(MaxFrames);
}

void TWallpackLimits::Check(std::size_t count) const {
  const std::string excess = Excess(count);
  if (!excess.empty()) throw EInvalidGraphicOperation("The wallpack would have " + excess);
}

std::vector<TBitmap> ReadPackFrames(const std::string& fileName, const TPictureLimits& limits,
                                    std::vector<std::string>* warnings, const TWallpackLimits& frameLimits,
                                    TPackTiming* timing) {
  return NamingFile(fileName, [&] {
    TGIFImage gif;
    gif.SetPictureLimits(limits);
    if (warnings)
      gif.OnWarning = [warnings](TPersistent*, TGIFSeverity, const std::string& message) {
        warnings->push_back(message);
      };
    gif.LoadFromFile(fileName);
    // The handler writes through the caller's pointer, so it is detached once the load is over.
    gif.OnWarning = nullptr;
    if (gif.Images().GetCount() == 0) RaiseEmptyPicture(fileName);
    // The count is known only after the load, but the check still comes before a frame's bitmap is
    // copied.
    const std::string excess = frameLimits.Excess(static_cast<std::size_t>(gif.Images().GetCount()));
    if (!excess.empty()) throw EInvalidGraphic("The pack has " + excess);
    std::vector<TBitmap> frames;
    frames.reserve(static_cast<std::size_t>(gif.Images().GetCount()));
    for (int i = 0; i < gif.Images().GetCount(); ++i) {
      TGIFSubImage& image = *gif.Images().GetImage(i);
      TBitmap frame;
      // A frame of extensions only has no picture: it stands as an empty bitmap.
      if (const TBitmap* picture = image.GetBitmap()) frame.Assign(*picture);
      // The copy is the frame's; the document's cache of it and its pixels would only double what a pack holds.
      image.FreeBitmap();
      image.FreeMask();
      frames.push_back(std::move(frame));
      if (timing == nullptr) continue;
      const TGIFGraphicControlExtension* control = image.GraphicControlExtension();
      // One entry for each frame, empty where it has no control extension, so that Delays and the
      // returned bitmaps share their indices.
      timing->Delays.push_back(control ? std::optional<int>(control->GetDelay()) : std::nullopt);
      // The loop extension may hang on whichever frame; the first one found counts and ends the
      // search for the rest of the pack.
      for (int e = 0; e < image.Extensions().GetCount() && !timing->Loops; ++e)
        if (const auto* loop = dynamic_cast<const TGIFAppExtNSLoop*>(image.Extensions().GetItem(e)))
          timing->Loops = loop->Loops;
    }
    return frames;
  });
}

// The reference lasts until the frame list is next changed.
const TWallpackFrame& TWallpack::Frame(std::size_t index) const {
  CheckIndex(index);
  return frames_[index];
}

void TWallpack::CheckIndex(std::size_t index) const {
  if (index >= frames_.size()) {
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  }
}

std::size_t TWallpack::Add(const std::string& source, const TRenderSettings& settings, std::optional<std::size_t> index,
                           int sourceFrame) {
  // Checked before the render, so a full pack does not cost one; Insert checks again because it
  // can be called on its own.
  frameLimits_.Check(frames_.size() + 1);
  return Insert(RenderFrame(source, settings, limits_, sourceFrame, Reading), index);
}

std::size_t TWallpack::Insert(TWallpackFrame frame, std::optional<std::size_t> index) {
  frameLimits_.Check(frames_.size() + 1);
  const std::size_t at = index ? *index : frames_.size();
  // An index equal to the size is allowed and appends; a larger one makes CheckIndex throw.
  if (at > frames_.size()) CheckIndex(at);
  frames_.insert(frames_.begin() + static_cast<std::ptrdiff_t>(at), std::move(frame));
  return at;
}

void TWallpack::Remove(std::size_t index) {
  CheckIndex(index);
  frames_.erase(frames_.begin() + static_cast<std::ptrdiff_t>(index));
}

// The index to is the frame's place after the move: taking 0 to 2 in A B C D gives B C A D. After
// the erase the largest valid to equals the shortened size, which inserts at the end.
void TWallpack::Move(std::size_t from, std::size_t to) {
  CheckIndex(from);
  CheckIndex(to);
  TWallpackFrame frame = std::move(frames_[from]);
  frames_.erase(frames_.begin() + static_cast<std::ptrdiff_t>(from));
  frames_.insert(frames_.begin() + static_cast<std::ptrdiff_t>(to), std::move(frame));
}

void TWallpack::Replace(std::size_t index, const std::string& source, std::optional<TRenderSettings> settings) {
  CheckIndex(index);
  TRenderSettings chosen = settings ? *settings : frames_[index].Settings;
  // A crop corner belongs to the picture it was set on, so it is dropped even from settings passed
  // in.
  chosen.CropOrigin.reset();
  // The delay belongs to the place in the pack and not to the render, so it is carried over the
  // assignment below. If the render throws, the old frame is still whole.
  const std::optional<int> delay = frames_[index].Delay;
  frames_[index] = RenderFrame(source, chosen, limits_, 0, Reading);
  frames_[index].Delay = delay;
}

void TWallpack::SetSettings(std::size_t index, const TRenderSettings& settings) {
  CheckIndex(index);
  TWallpackFrame& frame = frames_[index];
  // A frame read from a pack has no picture to render again: the settings are stored and its
  // wallpaper stays as it is.
  if (frame.Source.empty()) {
    frame.Settings = settings;
    return;
  }
  const std::optional<int> delay = frame.Delay;
  // Source is passed from the very frame being replaced; the render has finished before the
  // assignment overwrites it.
  frame = RenderFrame(frame.Source, settings, limits_, frame.SourceFrame, Reading);
  frame.Delay = delay;
}

// No render is needed, as the delay matters only when the pack is saved; an empty value takes the
// frame's own delay away.
void TWallpack::SetDelay(std::size_t index, std::optional<int> delay) {
  CheckIndex(index);
  frames_[index].Delay = delay;
}

void TWallpack::Set(std::size_t index, TWallpackFrame frame) {
  CheckIndex(index);
  frames_[index] = std::move(frame);
}

// Replaces the whole pack and returns the reader's warnings. Everything is built in local
// variables first, so a file that cannot be read leaves the present frames and Loops untouched.
std::vector<std::string> TWallpack::Open(const std::string& fileName) {
  std::vector<std::string> warnings;
  TPackTiming timing;
  std::vector<TBitmap> bitmaps = ReadPackFrames(fileName, limits_, &warnings, frameLimits_, &timing);
  std::vector<TWallpackFrame> frames;
  for (TBitmap& bitmap : bitmaps) {
    TWallpackFrame frame;
    // The frame is not in the list yet, so the list's size is this bitmap's index.
    frame.Delay = timing.Delays[frames.size()];
    frame.Fixed = true;
    // The size is read before the bitmap is moved away below.
    frame.Settings.WallWidth = bitmap.Width();
    frame.Settings.WallHeight = bitmap.Height();
    frame.Wallpaper = std::move(bitmap);
    frames.push_back(std::move(frame));
  }
  frames_ = std::move(frames);
  Loops = timing.Loops;
  return warnings;
}

void TWallpack::SaveToFile(const std::string& fileName, const std::function<void(int percent)>& progress) const {
  if (frames_.empty()) throw EInvalidGraphicOperation("The wallpack has no frames");
  const auto report = [&progress](int percent) {
    if (progress) progress(percent);
  };
  // The wallpapers are 8-bit already, so no colours are reduced here; the settings choose the compression, which
  // is the library's default, as in the window's wallpack.
  TGIFImage gif(TGIFImageSettings{.ColorReduction = rmWindowsGray, .ReductionBits = 2});
  gif.Assign(nullptr);
  const std::size_t count = frames_.size();
  for (std::size_t i = 0; i < count; ++i) {
    gif.Add(frames_[i].Wallpaper);
    // Adding the frames covers the first 20 percent: three frames report 6, 13 and 20.
    report(static_cast<int>(20 * (i + 1) / count));
  }
  gif.OptimizeColorMap();
  TFrameTiming timing;
  timing.Loops = Loops;
  // The pack's timing goes on first, so that the frames' own delays, set next, win over it. Frames
  // were added in order, so image i is frame i.
  ApplyFrameTiming(gif, timing);
  for (std::size_t i = 0; i < count; ++i)
    if (frames_[i].Delay) SetFrameDelay(*gif.Images().GetImage(static_cast<int>(i)), *frames_[i].Delay);
  report(50);
  if (progress) {
    gif.OnProgress = [&report](TGraphic&, TProgressStage stage, int percent, bool, const TRect&, const std::string&) {
      // Writing the file fills the second half: 40 percent written reports as 70.
      if (stage == psRunning) report(50 + percent / 2);
    };
  }
  gif.SaveToFile(fileName);
}
