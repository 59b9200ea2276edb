// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The wallpack editor's session: a TWallpack, the frame chosen in it, and the tie between that frame and the
// picture the window shows. The window shows the chosen frame's picture with its settings; each render the window
// makes of it then becomes that frame (its wallpaper, settings and crop frame). Plain C++: the window's wallpack
// dialog drives it.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "converter/Converter.h"
#include "converter/Wallpack.h"
#include "converter/WallpackProject.h"
#include "converter/WindowSettings.h"

// The window's controls showing a frame's settings: size fields, proportions, fitting, filter, dithering (a method
// beyond the design's seven goes to "More methods", the design's item then stays as it was), background and tone.
// What a frame does not hold (zoom, grid, folders, recent files) stays as in window.
TWindowSettings WindowSettingsFor(const TRenderSettings& frame, TWindowSettings window);

// The frame the converter shows now, made from source (frame sourceFrame): the settings as the converter reads
// them with the crop frame's corner where the frame can move, the wallpaper, crop frame and picture size.
TWallpackFrame FrameFromConverter(TConverter& converter, const TConverterView& view, const std::string& source,
                                  int sourceFrame);

class TWallpackEditor {
 public:
  explicit TWallpackEditor(const TPictureLimits& limits = {}) : pack_(limits) {}

  const TWallpack& Pack() const { return pack_; }
  // Whether the frames differ from those the window's wallpack made (Made): an edit, an open, a new render.
  bool Edited() const { return edited_; }
  // The frame marked in the dialog; nothing before a choice and after its removal.
  std::optional<std::size_t> Selected() const { return selected_; }
  // Marks a frame (nothing: none). An index past the frames raises EListError.
  void Select(std::optional<std::size_t> index);

  // A frame of the window's own wallpack, as made: appended, and not an edit.
  void Made(TWallpackFrame frame);
  // Renders source (frame sourceFrame of an animation) with settings at the end and marks it.
  std::size_t Add(const std::string& source, const TRenderSettings& settings, int sourceFrame = 0);
  // Removes a frame; the mark moves to the frame that takes its place (the one before it at the end).
  void Remove(std::size_t index);
  // Moves a frame by step places (-1 left, 1 right), held within the frames; the mark goes with it. Returns
  // where the frame is now.
  std::size_t MoveBy(std::size_t index, int step);
  void Replace(std::size_t index, const std::string& source);
  // The window rendered the marked frame's picture: that render becomes the frame. Not an edit when it is the
  // frame as it was (the first render of a frame just chosen).
  void TakeRender(TWallpackFrame rendered);

  // In place of every frame: the frames of a pack (fixed wallpapers), or a project's. Each returns what the model
  // returns; a failure changes nothing.
  std::vector<std::string> OpenPack(const std::string& fileName);
  TWallpackProjectLoad OpenProject(const std::string& fileName);
  // The pack a project opened, or the pack file opened: recorded in a project saved afterwards.
  const std::string& PackFile() const { return packFile_; }
  void SaveProject(const std::string& fileName) const { SaveWallpackProject(pack_, fileName, packFile_); }
  void SavePack(const std::string& fileName) const { pack_.SaveToFile(fileName); }

 private:
  TWallpack pack_;
  std::optional<std::size_t> selected_;
  bool edited_ = false;
  std::string packFile_;
};
