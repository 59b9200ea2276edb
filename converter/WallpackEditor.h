// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The wallpack editor's session: a TWallpack, the frame chosen in it, and the tie between that frame and the
// picture the window shows. The window shows the chosen frame's picture with its settings; each render the window
// makes of it then becomes that frame (its wallpaper, settings and crop frame). Plain C++: the window's wallpack
// dialog drives it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "converter/Converter.h"
#include "converter/UndoStack.h"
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

// A frame with its own copy of the wallpaper (bitmaps are copied only on purpose).
TWallpackFrame CopyFrame(const TWallpackFrame& frame);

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
  // A frame's delay in hundredths of a second (0 to MaxFrameDelay), or none. The same delay again is no edit; the
  // changes of one gesture (non-zero: a spin box stepped) are one step to undo.
  void SetDelay(std::size_t index, std::optional<int> delay, std::uint64_t gesture = 0);
  // The window rendered the marked frame's picture: that render becomes the frame. Not an edit when it is the
  // frame as it was (the first render of a frame just chosen). The renders of one gesture of the user (non-zero:
  // a slider dragged, a setting typed) are one step to undo.
  void TakeRender(TWallpackFrame rendered, std::uint64_t gesture = 0);

  // In place of every frame: the frames of a pack (fixed wallpapers), or a project's. Each returns what the model
  // returns; a failure changes nothing.
  std::vector<std::string> OpenPack(const std::string& fileName);
  TWallpackProjectLoad OpenProject(const std::string& fileName);
  // The pack a project opened, or the pack file opened: recorded in a project saved afterwards.
  const std::string& PackFile() const { return packFile_; }
  void SaveProject(const std::string& fileName) const { SaveWallpackProject(pack_, fileName, packFile_); }
  void SavePack(const std::string& fileName) const { pack_.SaveToFile(fileName); }

  // Every edit above (adding, removing, moving, replacing, a delay, a render taken, a pack or project opened) is a
  // step: undo puts back the frames, the mark and whether they were edited as they were before it; redo does it
  // again. Each returns false when there was nothing to undo (redo). The frames made (Made) and marks are no steps.
  bool CanUndo() const { return history_.CanUndo(); }
  bool CanRedo() const { return history_.CanRedo(); }
  bool Undo();
  bool Redo();
  // The most steps kept: each holds a copy of every frame's wallpaper (some 9 KB for the design's device).
  static constexpr std::size_t UndoDepth = 50;

 private:
  // What an undo step puts back.
  struct TSnapshot {
    std::vector<TWallpackFrame> Frames;
    std::optional<std::size_t> Selected;
    bool Edited = false;
    std::string PackFile;
    std::optional<int> Loops;
    TSnapshot() = default;
    TSnapshot(const TSnapshot& other);
    TSnapshot& operator=(const TSnapshot& other);
    TSnapshot(TSnapshot&&) = default;
    TSnapshot& operator=(TSnapshot&&) = default;
  };
  TSnapshot Snapshot() const;
  void Restore(const TSnapshot& snapshot);
  // Before an edit: the history's present state is the state now (it is read lazily: made frames and marks
  // change it without a step). After it: the step.
  void BeginEdit();
  void EndEdit(std::uint64_t gesture = 0);

  TUndoStack<TSnapshot> history_{TSnapshot{}, UndoDepth};
  // The state changed since the history's present was taken.
  bool presentStale_ = false;

  TWallpack pack_;
  std::optional<std::size_t> selected_;
  bool edited_ = false;
  std::string packFile_;
};
