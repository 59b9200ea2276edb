// SPDX-License-Identifier: GPL-2.0-or-later
#include "converter/WallpackEditor.h"

#include <algorithm>
#include <utility>

#include "converter/Device.h"
#include "gifimage/reduction/DitherMethods.h"

namespace {

// The same colour at every pixel (both the same size).
bool SamePixels(const TBitmap& a, const TBitmap& b) {
  // The bounds come from a alone, so TakeRender compares both sizes before it calls this.
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      if (a.GetPixelColor(x, y) != b.GetPixelColor(x, y)) return false;
  return true;
}

// A frame chosen but never moved holds no crop origin; its first render holds where the fitting put the frame.
bool SameSettingsButOrigin(const TWallpackFrame& a, const TWallpackFrame& b) {
  // Works on copies, so the frames keep their origins. A crop frame that moved still counts as a
  // change, because TakeRender compares CropRect itself.
  TRenderSettings left = a.Settings, right = b.Settings;
  left.CropOrigin.reset();
  right.CropOrigin.reset();
  return left == right;
}

}  // namespace

TWindowSettings WindowSettingsFor(const TRenderSettings& frame, TWindowSettings window) {
  window.Render = frame;
  window.Render.CropOrigin.reset();
  window.ChooseDitherMode(frame.DitherMode);
  return window;
}

TWallpackFrame FrameFromConverter(TConverter& converter, const TConverterView& view, const std::string& source,
                                  int sourceFrame) {
  TWallpackFrame frame;
  frame.Source = source;
  frame.SourceFrame = sourceFrame;
  frame.Settings = CurrentSettings(converter, view);
  // CurrentSettings gives no crop origin, so a frame that can move gets its corner here; one that
  // cannot keeps none.
  if (converter.FrameActive) frame.Settings.CropOrigin = TPoint{converter.CropRect.Left, converter.CropRect.Top};
  frame.Wallpaper.Assign(converter.Wallpaper());
  frame.CropRect = converter.CropRect;
  frame.FrameActive = converter.FrameActive;
  frame.PictureSize = converter.SourceSize();
  return frame;
}

// Copies field by field, and every snapshot and restore goes through here: a field added to
// TWallpackFrame but not here would be lost on undo.
TWallpackFrame CopyFrame(const TWallpackFrame& frame) {
  TWallpackFrame copy;
  copy.Source = frame.Source;
  copy.SourceFrame = frame.SourceFrame;
  copy.Settings = frame.Settings;
  copy.Fixed = frame.Fixed;
  copy.Wallpaper.Assign(frame.Wallpaper);
  copy.CropRect = frame.CropRect;
  copy.FrameActive = frame.FrameActive;
  copy.PictureSize = frame.PictureSize;
  copy.Warnings = frame.Warnings;
  copy.Delay = frame.Delay;
  return copy;
}

TWallpackEditor::TSnapshot::TSnapshot(const TSnapshot& other)
    : Selected(other.Selected), Edited(other.Edited), PackFile(other.PackFile), Loops(other.Loops) {
  Frames.reserve(other.Frames.size());
  for (const TWallpackFrame& frame : other.Frames) Frames.push_back(CopyFrame(frame));
}

TWallpackEditor::TSnapshot& TWallpackEditor::TSnapshot::operator=(const TSnapshot& other) {
  // The copy is completed in a temporary and then moved in, so an exception while copying leaves
  // this snapshot as it was.
  if (this != &other) *this = TSnapshot(other);
  return *this;
}

TWallpackEditor::TSnapshot TWallpackEditor::Snapshot() const {
  TSnapshot snapshot;
  snapshot.Frames.reserve(pack_.Count());
  for (std::size_t i = 0; i < pack_.Count(); ++i) snapshot.Frames.push_back(CopyFrame(pack_.Frame(i)));
  snapshot.Selected = selected_;
  snapshot.Edited = edited_;
  snapshot.PackFile = packFile_;
  snapshot.Loops = pack_.Loops;
  return snapshot;
}

void TWallpackEditor::Restore(const TSnapshot& snapshot) {
  pack_.Clear();
  // Inserts copies, since the history keeps the snapshot for a later undo or redo.
  for (const TWallpackFrame& frame : snapshot.Frames) pack_.Insert(CopyFrame(frame));
  selected_ = snapshot.Selected;
  edited_ = snapshot.Edited;
  packFile_ = snapshot.PackFile;
  pack_.Loops = snapshot.Loops;
}

void TWallpackEditor::BeginEdit() {
  // Must run before the pack changes. After three Made frames the history's present still holds
  // none; amending it to three lets the undo of a first Remove give back three, not an empty pack.
  if (presentStale_) history_.Amend(Snapshot());
  presentStale_ = false;
}

void TWallpackEditor::EndEdit(std::uint64_t gesture) { history_.Record(Snapshot(), gesture); }

bool TWallpackEditor::Undo() {
  if (!history_.CanUndo()) return false;
  BeginEdit();  // the mark as it is now is what redo gives back
  Restore(history_.Undo());
  return true;
}

bool TWallpackEditor::Redo() {
  if (!history_.CanRedo()) return false;
  // A mark set since the undo goes into the present first, so undoing this redo brings it back.
  BeginEdit();
  Restore(history_.Redo());
  return true;
}

void TWallpackEditor::Select(std::optional<std::size_t> index) {
  if (index) pack_.Frame(*index);  // raises for an index past the frames
  selected_ = index;
  presentStale_ = true;
}

void TWallpackEditor::Made(TWallpackFrame frame) {
  pack_.Insert(std::move(frame));
  // Only flags the change, so building a pack of many frames does not copy all of them at each
  // one.
  presentStale_ = true;
}

std::size_t TWallpackEditor::Add(const std::string& source, const TRenderSettings& settings, int sourceFrame) {
  BeginEdit();
  // A picture that cannot be read raises here, before the mark, edited_ or the history take a new
  // step.
  const std::size_t index = pack_.Add(source, settings, std::nullopt, sourceFrame);
  edited_ = true;
  selected_ = index;
  EndEdit();
  return index;
}

void TWallpackEditor::Remove(std::size_t index) {
  BeginEdit();
  pack_.Remove(index);
  edited_ = true;
  if (pack_.Count() == 0) {
    selected_.reset();
  } else if (selected_ && *selected_ >= index) {
    // Count() is already one less. With five frames, mark 3 and frame 1 removed, the mark becomes
    // 2; mark 4 and frame 4 removed gives 3; mark 2 and frame 2 removed stays 2, now the following
    // frame.
    if (*selected_ > index || *selected_ == pack_.Count()) selected_ = *selected_ - 1;
  }
  EndEdit();
}

std::size_t TWallpackEditor::MoveBy(std::size_t index, int step) {
  // Raises for an index past the frames, so Count() - 1 below cannot wrap round on an empty pack.
  pack_.Frame(index);
  const std::size_t last = pack_.Count() - 1;
  // Indices are unsigned, so the step left is cut to index before subtracting: index 1 with step
  // -3 gives 0, not a huge number.
  const std::size_t to = step < 0 ? index - std::min<std::size_t>(index, static_cast<std::size_t>(-step))
                                  : std::min(last, index + static_cast<std::size_t>(step));
  if (to == index) return index;
  BeginEdit();
  pack_.Move(index, to);
  edited_ = true;
  if (selected_) {
    if (*selected_ == index) {
      selected_ = to;
    } else if (index < *selected_ && *selected_ <= to) {
      selected_ = *selected_ - 1;
    } else if (to <= *selected_ && *selected_ < index) {
      selected_ = *selected_ + 1;
    }
  }
  EndEdit();
  return to;
}

void TWallpackEditor::Replace(std::size_t index, const std::string& source) {
  BeginEdit();
  pack_.Replace(index, source);
  edited_ = true;
  EndEdit();
}

void TWallpackEditor::SetDelay(std::size_t index, std::optional<int> delay, std::uint64_t gesture) {
  if (pack_.Frame(index).Delay == delay) return;
  BeginEdit();
  pack_.SetDelay(index, delay);
  edited_ = true;
  EndEdit(gesture);
}

void TWallpackEditor::TakeRender(TWallpackFrame rendered, std::uint64_t gesture) {
  if (!selected_) return;
  const TWallpackFrame& frame = pack_.Frame(*selected_);
  // A fixed frame never counts as the same, so a render taken for it is an edit. The size tests
  // stand before SamePixels, which relies on them.
  const bool same = !frame.Fixed && frame.Source == rendered.Source && frame.SourceFrame == rendered.SourceFrame &&
                    frame.Wallpaper.Width() == rendered.Wallpaper.Width() &&
                    frame.Wallpaper.Height() == rendered.Wallpaper.Height() && frame.CropRect == rendered.CropRect &&
                    SameSettingsButOrigin(frame, rendered) && SamePixels(frame.Wallpaper, rendered.Wallpaper);
  // FrameFromConverter fills in neither warnings nor delay; without these two lines a render would
  // wipe the frame's own.
  rendered.Warnings = frame.Warnings;
  rendered.Delay = frame.Delay;
  if (same) {
    // Stored even when the same, since the render may bring the crop origin the frame lacked; the
    // next BeginEdit carries it into the history without a step.
    pack_.Set(*selected_, std::move(rendered));
    presentStale_ = true;
    return;
  }
  BeginEdit();
  pack_.Set(*selected_, std::move(rendered));
  edited_ = true;
  EndEdit(gesture);
}

std::vector<std::string> TWallpackEditor::OpenPack(const std::string& fileName) {
  BeginEdit();
  // If this raises, the lines below are skipped, so the frames, mark and pack file stay as they
  // were.
  std::vector<std::string> warnings = pack_.Open(fileName);
  packFile_ = fileName;
  selected_.reset();
  edited_ = true;
  EndEdit();
  return warnings;
}

TWallpackProjectLoad TWallpackEditor::OpenProject(const std::string& fileName) {
  BeginEdit();
  TWallpackProjectLoad load = OpenWallpackProject(pack_, fileName);
  // Empty when the project names no pack, which also clears the name of a pack opened earlier.
  packFile_ = load.PackFile;
  selected_.reset();
  edited_ = true;
  EndEdit();
  return load;
}
