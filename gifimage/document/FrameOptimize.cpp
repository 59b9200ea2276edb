// SPDX-License-Identifier: GPL-2.0-or-later
// Frame optimization: TGIFImage::Optimize and FullOptimize, TGIFSubImage::Crop and Merge.
//
// The passes change what is stored, not what the animation shows: each rule keeps the picture on screen after
// every frame as it was (timing aside where a deleted frame's delay has nowhere to go).

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "gifimage/common/Errors.h"
#include "gifimage/document/Extensions.h"
#include "gifimage/document/GIFImageDocument.h"
#include "gifimage/document/GIFItem.h"
#include "gifimage/document/Progress.h"
#include "platform/Arithmetic.h"
#include "platform/Errors.h"
#include "platform/ScopeExit.h"

namespace {

constexpr const char* sOptimizing = "Optimizing...";

// Progress of one run: starting 0 on creation; running MulDiv(steps, 100, total) on Report. The ending stage is a
// TEndingProgress made after it.
class TOptimizeProgress {
 public:
  TOptimizeProgress(TGIFImage& image, int total) : image_(image), total_(total) {
    if (image_.OnProgress) image_.OnProgress(image_, psStarting, 0, false, TRect{}, sOptimizing);
  }

  void Step(int count = 1) { steps_ += count; }
  void Report() {
    if (image_.OnProgress)
      image_.OnProgress(image_, psRunning, MulDiv(steps_, 100, total_), false, TRect{}, sOptimizing);
  }

 private:
  TGIFImage& image_;
  std::int64_t steps_ = 0;
  std::int64_t total_;  // 6 x frames at the start, > 0
};

TDisposalMethod DisposalOf(const TGIFSubImage& frame) {
  const TGIFGraphicControlExtension* gce = frame.GraphicControlExtension();
  return gce ? gce->GetDisposal() : dmNone;
}

// The transparent index of a frame whose transparent flag is set; -1 otherwise.
int TransparentIndexOf(const TGIFSubImage& frame) {
  const TGIFGraphicControlExtension* gce = frame.GraphicControlExtension();
  return frame.Transparent() && gce ? gce->GetTransparentColorIndex() : -1;
}

// Pixels that can be walked row by row (TGIFSubImage::Row).
bool HasPixels(const TGIFSubImage& frame) { return !frame.GetEmpty() && frame.PixelsKept(); }

// Whether the held rows or the fill rows beyond them (see TGIFSubImage::HeldRows) hold index.
bool Contains(const TGIFSubImage& frame, int index) {
  if (!HasPixels(frame)) return false;
  if (frame.HeldRows() < frame.Height() && frame.Fill() == index) return true;
  const std::uint8_t* begin = frame.Row(0);
  const std::uint8_t* end = begin + std::size_t(frame.HeldRows()) * std::size_t(frame.Width());
  return frame.HeldRows() > 0 && std::find(begin, end, index) != end;
}

bool HoldsOnly(const TGIFSubImage& frame, int index) {
  if (!HasPixels(frame)) return false;
  if (frame.HeldRows() < frame.Height() && frame.Fill() != index) return false;
  if (frame.HeldRows() == 0) return true;
  const std::uint8_t* begin = frame.Row(0);
  const std::uint8_t* end = begin + std::size_t(frame.HeldRows()) * std::size_t(frame.Width());
  return std::all_of(begin, end, [index](std::uint8_t p) { return p == index; });
}

// A transparent frame whose pixels use a transparent index beyond its colour table (the reader fills a frame its
// data does not reach with that index) cannot be written: no table holds the index. It takes the first index of
// its table that none of its pixels uses, else a black entry appended to the table; what it shows stays the same.
void BringTransparentIndexIntoTable(TGIFSubImage& frame) {
  const int t = TransparentIndexOf(frame);
  if (t < 0 || !HasPixels(frame)) return;
  TGIFColorMap& map = frame.GetActiveColorMap();
  if (map.Count() == 0 || t < map.Count() || !Contains(frame, t)) return;
  bool used[256] = {};
  const std::size_t held = std::size_t(frame.HeldRows()) * std::size_t(frame.Width());
  if (held > 0)
    for (const std::uint8_t* p = frame.Row(0); p != frame.Row(0) + held; ++p) used[*p] = true;
  if (frame.HeldRows() < frame.Height()) used[frame.Fill()] = true;
  int free = 0;
  while (free < map.Count() && used[free]) ++free;
  if (free == map.Count()) {
    if (map.Count() >= TGIFColorMap::MaxColors) return;
    free = map.Add(clBlack);
  }
  frame.ReplaceIndex(static_cast<std::uint8_t>(t), static_cast<std::uint8_t>(free));
  frame.GraphicControlExtension()->SetTransparentColorIndex(free);
}

// A frame's place on the logical screen; Right and Bottom exclusive.
struct TArea {
  int Left, Top, Right, Bottom;
  bool Empty() const { return Left >= Right || Top >= Bottom; }
  friend bool operator==(const TArea&, const TArea&) = default;
};

TArea AreaOf(const TGIFSubImage& frame) {
  return {frame.Left(), frame.Top(), frame.Left() + frame.Width(), frame.Top() + frame.Height()};
}

TArea Intersection(const TArea& a, const TArea& b) {
  return {std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right), std::min(a.Bottom, b.Bottom)};
}

template <class T>
bool Is(const TGIFExtension* extension) {
  return dynamic_cast<const T*>(extension) != nullptr;
}

// Merge's target for a frame without a table of its own, from shared: of the indices below colors (its active
// table's count) that another frame is transparent with and that none of its pixels holds, the one whose first
// such frame comes earliest; -1 when none.
int SharedTransparentIndex(const TGIFSubImage& frame, int colors, const TGIFSharedTransparency& shared) {
  int best = -1;
  for (int index = 0; index < colors && index < 256; ++index) {
    const int first = shared.FirstFrame[static_cast<std::size_t>(index)];
    if (first == INT_MAX || first == shared.Self) continue;
    if ((best < 0 || first < shared.FirstFrame[static_cast<std::size_t>(best)]) && !Contains(frame, index))
      best = index;
  }
  return best;
}

// The same target found by walking the document's frames: the transparent index of the first other frame
// without a table of its own that lies within colors and that none of the frame's pixels holds; -1 when none.
int OtherFramesTransparentIndex(const TGIFSubImage& frame, const TGIFImage& document, int colors) {
  const TGIFImageList& frames = document.Images();
  for (int i = 0; i < frames.GetCount(); ++i) {
    const TGIFSubImage* other = frames.GetImage(i);
    if (other == &frame || other->ColorMap().Count() != 0) continue;
    const int index = TransparentIndexOf(*other);
    if (index >= 0 && index < colors && !Contains(frame, index)) return index;
  }
  return -1;
}

// The transparent index a frame that was not transparent takes in Merge: the transparent index of another frame
// that shares the global colours, unless the frame's pixels use that value as a colour (they would vanish with
// it); else a new black entry of its active table.
int NewTransparentIndex(TGIFSubImage& frame, const TGIFSharedTransparency* shared) {
  TGIFColorMap& map = frame.GetActiveColorMap();
  if (frame.ColorMap().Count() == 0) {
    int index = -1;
    if (shared)
      index = SharedTransparentIndex(frame, map.Count(), *shared);
    else if (frame.Image())
      index = OtherFramesTransparentIndex(frame, *frame.Image(), map.Count());
    if (index >= 0) return index;
  }
  return map.Add(clBlack);
}

// The pixels of frame within area (pixels: its whole buffer) that show the colour previous shows at their place
// become target; a negative target is set by newTarget() at the first such pixel. Returns whether a pixel changed.
// The target is kept in a local while the rows are written, so that the stores through a byte pointer cannot make
// the compiler read it again for every pixel.
template <class TNewTarget>
bool ReplaceRepeatedPixels(std::uint8_t* pixels, TGIFSubImage& frame, TGIFSubImage& previous, const TArea& area,
                           int& target, const TNewTarget& newTarget) {
  TGIFColorMap& map = frame.GetActiveColorMap();
  TGIFColorMap& previousMap = previous.GetActiveColorMap();
  const int previousTransparent = TransparentIndexOf(previous);
  const bool sameMap = &map == &previousMap;
  const int colors = map.Count(), previousColors = previousMap.Count();
  int t = target;
  bool changed = false;
  for (int y = area.Top; y < area.Bottom; ++y) {
    std::uint8_t* p = pixels + std::size_t(y - frame.Top()) * frame.Width() + std::size_t(area.Left - frame.Left());
    const std::uint8_t* q = previous.Row(y - previous.Top()) + std::size_t(area.Left - previous.Left());
    for (int x = area.Left; x < area.Right; ++x, ++p, ++q) {
      if (*p == t || *q == previousTransparent) continue;
      // Indices beyond their table stand for no colour; the same index of one table is the same colour anyway.
      const bool same = (sameMap && *p == *q) || (*p < colors && *q < previousColors && map[*p] == previousMap[*q]);
      if (!same) continue;
      if (t < 0) t = newTarget();
      *p = static_cast<std::uint8_t>(t);
      changed = true;
    }
  }
  target = t;
  return changed;
}

}  // namespace

// ---- TGIFSubImage ----

void TGIFSubImage::Crop() {
  if (!HasPixels(*this) || !transparent_ || !gce_) return;
  const std::uint8_t t = static_cast<std::uint8_t>(gce_->GetTransparentColorIndex());
  const int width = Width(), height = Height();

  // The bounds of the pixels other than t, in one pass over the rows; the same rectangle as searching columns
  // from the left and right, then rows between them from the top and bottom. Rows beyond the held ones are all
  // the fill value: wholly opaque or wholly transparent.
  int left = width, right = -1, top = -1, bottom = -1;
  for (int y = 0; y < heldRows_; ++y) {
    const std::uint8_t* row = data_.data() + std::size_t(y) * std::size_t(width);
    int first = 0;
    while (first < width && row[first] == t) ++first;
    if (first == width) continue;
    int last = width - 1;
    while (row[last] == t) --last;
    left = std::min(left, first);
    right = std::max(right, last);
    if (top < 0) top = y;
    bottom = y;
  }
  if (heldRows_ < height && fill_ != t) {
    left = 0;
    right = width - 1;
    if (top < 0) top = heldRows_;
    bottom = height - 1;
  }
  if (top < 0) {
    Clear();
    return;
  }
  const int newWidth = right - left + 1, newHeight = bottom - top + 1;
  if (newWidth == width && newHeight == height) return;

  // The held rows within the new bounds; the fill rows stay fill rows.
  const int newHeld = std::clamp(heldRows_ - top, 0, newHeight);
  std::vector<std::uint8_t> cropped;
  try {
    cropped.resize(std::size_t(newWidth) * std::size_t(newHeld));
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory(SOutOfMemory);
  }
  for (int y = 0; y < newHeld; ++y) {
    const std::uint8_t* from = data_.data() + std::size_t(top + y) * std::size_t(width) + std::size_t(left);
    std::copy_n(from, newWidth, cropped.data() + std::size_t(y) * std::size_t(newWidth));
  }
  data_ = std::move(cropped);
  heldRows_ = newHeld;
  imageDescriptor_.Left = static_cast<std::uint16_t>(imageDescriptor_.Left + left);
  imageDescriptor_.Top = static_cast<std::uint16_t>(imageDescriptor_.Top + top);
  imageDescriptor_.Width = static_cast<std::uint16_t>(newWidth);
  imageDescriptor_.Height = static_cast<std::uint16_t>(newHeight);
  bitmap_.reset();
  FreeMask();
}

void TGIFSubImage::ReplaceIndex(std::uint8_t from, std::uint8_t to) {
  CheckPixelsKept();
  std::replace(data_.begin(), data_.end(), from, to);
  if (fill_ == from) fill_ = to;
  bitmap_.reset();
  FreeMask();
}

bool TGIFSubImage::Merge(TGIFSubImage* previous, TGIFSharedTransparency* shared) {
  if (!previous || previous == this || !HasPixels(*this) || !HasPixels(*previous)) return false;
  const TDisposalMethod previousDisposal = DisposalOf(*previous);
  if (previousDisposal == dmBackground || previousDisposal == dmPrevious) return false;
  const TArea area = Intersection(AreaOf(*this), AreaOf(*previous));
  if (area.Empty()) return false;

  TGIFColorMap& map = GetActiveColorMap();
  const bool wasTransparent = transparent_ && gce_;
  // The target index; -1 until the first pixel needs it.
  int d = wasTransparent ? gce_->GetTransparentColorIndex() : -1;
  if (!wasTransparent && (map.Count() < 1 || map.Count() > 255)) return false;

  // Written in place: the frame's rows are completed first and given back where they end uniform.
  Expand();
  const TScopeExit compact([this] { Compact(); });
  const bool changed = ReplaceRepeatedPixels(data_.data(), *this, *previous, area, d,
                                             [&] { return NewTransparentIndex(*this, shared); });

  if (!wasTransparent && d >= 0) {
    // The extension makes itself the frame's graphic control reference.
    if (!gce_) extensions_.Add(std::make_unique<TGIFGraphicControlExtension>(*this));
    gce_->SetTransparentColorIndex(d);
    gce_->SetTransparent(true);
    if (shared && colorMap_.Count() == 0 && d < 256) {
      int& first = shared->FirstFrame[static_cast<std::size_t>(d)];
      first = std::min(first, shared->Self);
    }
  }
  bitmap_.reset();
  FreeMask();
  return changed;
}

// ---- TGIFImage ----

namespace {

// The passes of TGIFImage::Optimize, in the order it runs them. Each takes one progress step per frame and reports
// after each frame it changed; ooCleanup runs two passes before the merge and one at the end.

TGIFSubImage& FrameAt(const TGIFImageList& frames, int i) { return *frames.GetImage(i); }

// ooColorMap: the global table and every local one ordered by use.
void OptimizeColorMaps(TGIFGlobalColorMap& global, const TGIFImageList& frames, TOptimizeProgress& progress) {
  if (global.Count() > 0) global.Optimize();
  for (int i = 0; i < frames.GetCount(); ++i) {
    progress.Step();
    TGIFLocalColorMap& local = FrameAt(frames, i).ColorMap();
    if (local.Count() > 0 && local.Optimize()) progress.Report();
  }
}

// ooCleanup: a frame whose pixels never hold its transparent index stops being transparent.
void DropUnusedTransparency(const TGIFImageList& frames, TOptimizeProgress& progress) {
  for (int i = 0; i < frames.GetCount(); ++i) {
    progress.Step();
    TGIFSubImage& f = FrameAt(frames, i);
    const int t = TransparentIndexOf(f);
    if (t < 0 || Contains(f, t)) continue;
    f.GraphicControlExtension()->SetTransparent(false);
    progress.Report();
  }
}

// ooCleanup: a disposal matters only while its area stays uncovered: when the next frame is opaque and covers this
// one's whole area, what the disposal would leave is painted over anyway. The next frame must not restore the
// picture under itself (dmPrevious), which would bring this frame's disposal result back.
void DropCoveredDisposals(const TGIFImageList& frames, TOptimizeProgress& progress) {
  for (int i = 0; i < frames.GetCount(); ++i) {
    progress.Step();
    if (i + 1 >= frames.GetCount()) continue;
    TGIFSubImage& f = FrameAt(frames, i);
    TGIFSubImage& next = FrameAt(frames, i + 1);
    TGIFGraphicControlExtension* gce = f.GraphicControlExtension();
    if (!gce || (gce->GetDisposal() != dmBackground && gce->GetDisposal() != dmPrevious)) continue;
    if (next.Transparent() || next.GetEmpty() || DisposalOf(next) == dmPrevious) continue;
    const TArea area = AreaOf(f);
    if (area.Empty() || Intersection(area, AreaOf(next)) != area) continue;
    gce->SetDisposal(dmNone);
    progress.Report();
  }
}

// ooMerge: each frame against the one whose picture is on screen when it is drawn (the frame before it, passing
// over frames that restore the picture under them). From the last frame back, so that each frame is compared
// with the previous frame's original pixels.
void MergeFrames(const TGIFImageList& frames, TOptimizeProgress& progress) {
  TGIFSharedTransparency shared;
  shared.FirstFrame.fill(INT_MAX);
  for (int i = frames.GetCount() - 1; i >= 0; --i) {
    const int t = TransparentIndexOf(FrameAt(frames, i));
    if (t >= 0 && FrameAt(frames, i).ColorMap().Count() == 0) shared.FirstFrame[static_cast<std::size_t>(t)] = i;
  }
  for (int k = frames.GetCount() - 1; k >= 0; --k) {
    progress.Step();
    if (k == 0) continue;
    int j = k - 1;
    while (j > 0 && DisposalOf(FrameAt(frames, j)) == dmPrevious && FrameAt(frames, j).GraphicControlExtension()) --j;
    shared.Self = k;
    if (FrameAt(frames, k).Merge(&FrameAt(frames, j), &shared)) progress.Report();
  }
}

// Whether the crop pass leaves frame i as it is; imagesLeft counts the frames not empty and not yet deleted.
bool CropKeeps(const TGIFImageList& frames, int i, int imagesLeft) {
  TGIFSubImage& f = FrameAt(frames, i);
  // Disposal to background clears the frame's whole area afterwards; a smaller area would clear less.
  if (f.GetEmpty() || !f.Transparent() || DisposalOf(f) == dmBackground) return true;
  // The last image stays even when it shows nothing (a transparent spacer): a file without one has no version and
  // cannot be written.
  if (imagesLeft == 1 && HoldsOnly(f, TransparentIndexOf(f))) return true;
  // A blank frame after one disposed to the background or to the picture before it is what shows that disposal's
  // result for its delay: deleted, that picture would never be seen.
  const TDisposalMethod before = i > 0 ? DisposalOf(FrameAt(frames, i - 1)) : dmNone;
  return (before == dmBackground || before == dmPrevious) && HoldsOnly(f, TransparentIndexOf(f));
}

// A deleted frame's delay goes to the frame before it when that one is transparent and has a graphic control. The
// delay field holds 16 bits; a longer sum stays at the longest delay.
void PassDelayBack(const TGIFImageList& frames, int i, int delay) {
  if (i == 0 || !FrameAt(frames, i - 1).Transparent()) return;
  TGIFGraphicControlExtension* gce = FrameAt(frames, i - 1).GraphicControlExtension();
  if (gce) gce->SetDelay(std::min(gce->GetDelay() + delay, 0xFFFF));
}

// ooCrop: transparent borders cut, frames left empty deleted. Frames left empty are marked and freed together
// after the pass: deleting each one where it stands would move every frame after it, quadratic in a file of many
// frames. The pass looks only at frames before i.
void CropFrames(TGIFImageList& frames, TOptimizeProgress& progress) {
  std::vector<bool> doomed(static_cast<std::size_t>(frames.GetCount()), false);
  int imagesLeft = 0;
  for (int i = 0; i < frames.GetCount(); ++i) imagesLeft += FrameAt(frames, i).GetEmpty() ? 0 : 1;
  for (int i = frames.GetCount() - 1; i >= 0; --i) {
    progress.Step();
    if (CropKeeps(frames, i, imagesLeft)) continue;
    TGIFSubImage& f = FrameAt(frames, i);
    const TArea area = AreaOf(f);
    const int delay = f.GraphicControlExtension() ? f.GraphicControlExtension()->GetDelay() : 0;
    f.Crop();
    if (f.GetEmpty()) {
      PassDelayBack(frames, i, delay);
      doomed[static_cast<std::size_t>(i)] = true;
      --imagesLeft;
      progress.Report();
    } else if (AreaOf(f) != area) {
      progress.Report();
    }
  }
  frames.DeleteMarked(doomed);
}

// Deletes the comments, plain texts, unknown application extensions and loop extensions of a frame, all but a loop
// extension when keepLoop; returns whether one went.
bool DeleteTextAndApplicationExtensions(TGIFExtensionList& extensions, bool keepLoop) {
  bool changed = false;
  for (int e = extensions.GetCount() - 1; e >= 0; --e) {
    const TGIFExtension* extension = extensions.GetExtension(e);
    if (Is<TGIFCommentExtension>(extension) || Is<TGIFTextExtension>(extension) ||
        Is<TGIFUnknownAppExtension>(extension) || (Is<TGIFAppExtNSLoop>(extension) && !keepLoop)) {
      extensions.Delete(e);
      changed = true;
    }
  }
  return changed;
}

// Deletes a frame's graphic control extension where it says nothing: no delay, not transparent, no user input and
// no disposal; of the only frame left (single), delay and disposal do not count. Returns whether it went.
bool DeleteIdleGraphicControl(TGIFSubImage& frame, bool single) {
  const TGIFGraphicControlExtension* gce = frame.GraphicControlExtension();
  if (!gce) return false;
  const TDisposalMethod disposal = gce->GetDisposal();
  if ((gce->GetDelay() == 0 || single) && !gce->GetTransparent() && !gce->GetUserInput() &&
      (disposal == dmNone || disposal == dmNoDisposal || single)) {
    frame.Extensions().Delete(frame.Extensions().IndexOf(gce));
    return true;
  }
  return false;
}

// ooCleanup, last: extensions that change nothing shown deleted, and frames left with neither pixels nor
// extensions. As in the crop pass, frames are freed together afterwards; remaining counts those not marked.
void DeleteIdleItems(TGIFImageList& frames, TOptimizeProgress& progress) {
  std::vector<bool> doomed(static_cast<std::size_t>(frames.GetCount()), false);
  int remaining = frames.GetCount();
  for (int i = frames.GetCount() - 1; i >= 0; --i) {
    progress.Step();
    TGIFSubImage& f = FrameAt(frames, i);
    // The loop extension stays in the first frame of an animation.
    bool changed = DeleteTextAndApplicationExtensions(f.Extensions(), i == 0 && remaining > 1);
    if (DeleteIdleGraphicControl(f, remaining == 1)) changed = true;
    if (f.GetEmpty() && f.Extensions().GetCount() == 0) {
      doomed[static_cast<std::size_t>(i)] = true;
      --remaining;
      changed = true;
    }
    if (changed) progress.Report();
  }
  frames.DeleteMarked(doomed);
}

}  // namespace

void TGIFImage::FullOptimize() { Optimize({ooCrop, ooMerge}, rmNone, dmNearest, 0); }

void TGIFImage::Optimize(TGIFOptimizeOptions options, TColorReduction colorReduction, TDitherMode, std::int32_t) {
  const int frameCount = images_.GetCount();
  if (frameCount == 0) return;
  PaintStop();
  auto painters = painters_.LockList();
  // Six passes of one step per frame: colour tables, unused transparency, disposal, merge, crop, final cleanup.
  TOptimizeProgress progress(*this, 6 * frameCount);
  const TEndingProgress ending(this, sOptimizing);

  for (int i = 0; i < images_.GetCount(); ++i) BringTransparentIndexIntoTable(FrameAt(images_, i));
  if (options.Contains(ooColorMap)) OptimizeColorMaps(GetColorMap(), images_, progress);
  if (options.Contains(ooCleanup)) {
    DropUnusedTransparency(images_, progress);
    DropCoveredDisposals(images_, progress);
  } else {
    progress.Step(2 * frameCount);
  }
  if (options.Contains(ooMerge))
    MergeFrames(images_, progress);
  else
    progress.Step(frameCount);
  if (options.Contains(ooCrop))
    CropFrames(images_, progress);
  else
    progress.Step(frameCount);
  if (options.Contains(ooCleanup))
    DeleteIdleItems(images_, progress);
  else
    progress.Step(frameCount);

  if (!options.Contains(ooCleanup) && options.Contains(ooReduceColors) && colorReduction == rmPalette)
    RaiseGIFError(sInvalidReduction);
}
