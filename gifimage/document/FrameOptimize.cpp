// SPDX-License-Identifier: GPL-2.0-or-later
// Frame optimization: TGIFImage::Optimize and FullOptimize, TGIFSubImage::Crop and Merge.
//
// The passes change what is stored, not what the animation shows: each rule keeps the picture on screen after
// every frame as it was (timing aside where a deleted frame's delay has nowhere to go).

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>

#include "gifimage/common/Errors.h"
#include "gifimage/document/Extensions.h"
#include "gifimage/document/GIFImageDocument.h"
#include "gifimage/document/GIFItem.h"
#include "gifimage/document/Progress.h"
#include "platform/Arithmetic.h"
#include "platform/Errors.h"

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

// Pixels that can be walked row by row: a buffer of at least Width x Height bytes.
bool HasPixels(const TGIFSubImage& frame) {
  return !frame.GetEmpty() && frame.DataSize() >= std::int64_t(frame.Width()) * frame.Height();
}

bool Contains(const TGIFSubImage& frame, int index) {
  const std::uint8_t* begin = frame.Data();
  return begin && std::find(begin, begin + frame.DataSize(), index) != begin + frame.DataSize();
}

bool HoldsOnly(const TGIFSubImage& frame, int index) {
  const std::uint8_t* begin = frame.Data();
  return begin && std::all_of(begin, begin + frame.DataSize(), [index](std::uint8_t p) { return p == index; });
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

}  // namespace

// ---- TGIFSubImage ----

void TGIFSubImage::Crop() {
  if (!HasPixels(*this) || !transparent_ || !gce_) return;
  const std::uint8_t t = static_cast<std::uint8_t>(gce_->GetTransparentColorIndex());
  const int width = Width(), height = Height();

  // The bounds of the pixels other than t, in one pass over the rows; the same rectangle as searching columns
  // from the left and right, then rows between them from the top and bottom.
  int left = width, right = -1, top = -1, bottom = -1;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = data_.get() + std::size_t(y) * std::size_t(width);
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
  if (top < 0) {
    Clear();
    return;
  }
  const int newWidth = right - left + 1, newHeight = bottom - top + 1;
  if (newWidth == width && newHeight == height) return;

  std::unique_ptr<std::uint8_t[]> cropped(new (std::nothrow) std::uint8_t[std::size_t(newWidth) * newHeight]);
  if (!cropped) throw EOutOfMemory(SOutOfMemory);
  for (int y = 0; y < newHeight; ++y) {
    const std::uint8_t* from = data_.get() + std::size_t(top + y) * std::size_t(width) + std::size_t(left);
    std::copy_n(from, newWidth, cropped.get() + std::size_t(y) * std::size_t(newWidth));
  }
  data_ = std::move(cropped);
  dataSize_ = newWidth * newHeight;
  imageDescriptor_.Left = static_cast<std::uint16_t>(imageDescriptor_.Left + left);
  imageDescriptor_.Top = static_cast<std::uint16_t>(imageDescriptor_.Top + top);
  imageDescriptor_.Width = static_cast<std::uint16_t>(newWidth);
  imageDescriptor_.Height = static_cast<std::uint16_t>(newHeight);
  bitmap_.reset();
  FreeMask();
}

bool TGIFSubImage::Merge(TGIFSubImage* previous) {
  if (!previous || previous == this || !HasPixels(*this) || !HasPixels(*previous)) return false;
  const TDisposalMethod previousDisposal = DisposalOf(*previous);
  if (previousDisposal == dmBackground || previousDisposal == dmPrevious) return false;
  const TArea area = Intersection(AreaOf(*this), AreaOf(*previous));
  if (area.Empty()) return false;

  TGIFColorMap& map = GetActiveColorMap();
  TGIFColorMap& previousMap = previous->GetActiveColorMap();
  const bool wasTransparent = transparent_ && gce_;
  // The target index; -1 until the first pixel needs it.
  int d = wasTransparent ? gce_->GetTransparentColorIndex() : -1;
  if (!wasTransparent && (map.Count() < 1 || map.Count() > 255)) return false;

  // A non-transparent frame's target: the transparent index of another frame that shares the global colours,
  // unless this frame's pixels use that value as a colour (they would vanish with it); else a new black entry.
  auto findTarget = [&]() -> int {
    if (colorMap_.Count() == 0 && image_) {
      const TGIFImageList& frames = image_->Images();
      for (int i = 0; i < frames.GetCount(); ++i) {
        const TGIFSubImage* other = frames.GetImage(i);
        if (other == this || other->ColorMap().Count() != 0) continue;
        const int index = TransparentIndexOf(*other);
        if (index >= 0 && index < map.Count() && !Contains(*this, index)) return index;
      }
    }
    return map.Add(clBlack);
  };

  const int previousTransparent = TransparentIndexOf(*previous);
  const bool sameMap = &map == &previousMap;
  const int colors = map.Count(), previousColors = previousMap.Count();
  bool changed = false;
  for (int y = area.Top; y < area.Bottom; ++y) {
    std::uint8_t* p = data_.get() + std::size_t(y - Top()) * Width() + std::size_t(area.Left - Left());
    const std::uint8_t* q = previous->Data() + std::size_t(y - previous->Top()) * previous->Width() +
                            std::size_t(area.Left - previous->Left());
    for (int x = area.Left; x < area.Right; ++x, ++p, ++q) {
      if (*p == d || *q == previousTransparent) continue;
      // Indices beyond their table stand for no colour; the same index of one table is the same colour anyway.
      const bool same = (sameMap && *p == *q) || (*p < colors && *q < previousColors && map[*p] == previousMap[*q]);
      if (!same) continue;
      if (d < 0) d = findTarget();
      *p = static_cast<std::uint8_t>(d);
      changed = true;
    }
  }

  if (!wasTransparent && d >= 0) {
    // The extension makes itself the frame's graphic control reference.
    if (!gce_) extensions_.Add(std::make_unique<TGIFGraphicControlExtension>(*this));
    gce_->SetTransparentColorIndex(d);
    gce_->SetTransparent(true);
  }
  bitmap_.reset();
  FreeMask();
  return changed;
}

// ---- TGIFImage ----

void TGIFImage::FullOptimize() { Optimize({ooCrop, ooMerge}, rmNone, dmNearest, 0); }

void TGIFImage::Optimize(TGIFOptimizeOptions options, TColorReduction colorReduction, TDitherMode, std::int32_t) {
  const int frameCount = images_.GetCount();
  if (frameCount == 0) return;
  PaintStop();
  auto painters = painters_.LockList();
  // Six passes of one step per frame: colour tables, unused transparency, disposal, merge, crop, final cleanup.
  TOptimizeProgress progress(*this, 6 * frameCount);
  const TEndingProgress ending(this, sOptimizing);
  auto frame = [this](int i) -> TGIFSubImage& { return *images_.GetImage(i); };

  if (options.Contains(ooColorMap)) {
    TGIFGlobalColorMap& global = GetColorMap();
    if (global.Count() > 0) global.Optimize();
    for (int i = 0; i < images_.GetCount(); ++i) {
      progress.Step();
      TGIFLocalColorMap& local = frame(i).ColorMap();
      if (local.Count() > 0 && local.Optimize()) progress.Report();
    }
  }

  if (options.Contains(ooCleanup)) {
    for (int i = 0; i < images_.GetCount(); ++i) {
      progress.Step();
      TGIFSubImage& f = frame(i);
      const int t = TransparentIndexOf(f);
      if (t < 0 || Contains(f, t)) continue;
      f.GraphicControlExtension()->SetTransparent(false);
      progress.Report();
    }
    // A disposal matters only while its area stays uncovered: when the next frame is opaque and covers this one's
    // whole area, what the disposal would leave is painted over anyway. The next frame must not restore the
    // picture under itself (dmPrevious), which would bring this frame's disposal result back.
    for (int i = 0; i < images_.GetCount(); ++i) {
      progress.Step();
      if (i + 1 >= images_.GetCount()) continue;
      TGIFSubImage& f = frame(i);
      TGIFSubImage& next = frame(i + 1);
      TGIFGraphicControlExtension* gce = f.GraphicControlExtension();
      if (!gce || (gce->GetDisposal() != dmBackground && gce->GetDisposal() != dmPrevious)) continue;
      if (next.Transparent() || next.GetEmpty() || DisposalOf(next) == dmPrevious) continue;
      const TArea area = AreaOf(f);
      if (area.Empty() || Intersection(area, AreaOf(next)) != area) continue;
      gce->SetDisposal(dmNone);
      progress.Report();
    }
  } else {
    progress.Step(2 * frameCount);
  }

  if (options.Contains(ooMerge)) {
    // From the last frame back, so that each frame is compared with the previous frame's original pixels.
    for (int k = images_.GetCount() - 1; k >= 0; --k) {
      progress.Step();
      if (k == 0) continue;
      int j = k - 1;
      while (j > 0 && DisposalOf(frame(j)) == dmPrevious && frame(j).GraphicControlExtension()) --j;
      if (frame(k).Merge(&frame(j))) progress.Report();
    }
  } else {
    progress.Step(frameCount);
  }

  if (options.Contains(ooCrop)) {
    for (int i = images_.GetCount() - 1; i >= 0; --i) {
      progress.Step();
      TGIFSubImage& f = frame(i);
      // Disposal to background clears the frame's whole area afterwards; a smaller area would clear less.
      if (f.GetEmpty() || !f.Transparent() || DisposalOf(f) == dmBackground) continue;
      // A blank frame after one disposed to the background or to the picture before it is what shows that
      // disposal's result for its delay: deleted, that picture would never be seen.
      const TDisposalMethod before = i > 0 ? DisposalOf(frame(i - 1)) : dmNone;
      if ((before == dmBackground || before == dmPrevious) && HoldsOnly(f, TransparentIndexOf(f))) continue;
      const TArea area = AreaOf(f);
      const int delay = f.GraphicControlExtension() ? f.GraphicControlExtension()->GetDelay() : 0;
      f.Crop();
      if (f.GetEmpty()) {
        if (i > 0 && frame(i - 1).Transparent() && frame(i - 1).GraphicControlExtension()) {
          TGIFGraphicControlExtension* gce = frame(i - 1).GraphicControlExtension();
          // The delay field holds 16 bits; a longer sum stays at the longest delay.
          gce->SetDelay(std::min(gce->GetDelay() + delay, 0xFFFF));
        }
        images_.Delete(i);
        progress.Report();
      } else if (AreaOf(f) != area) {
        progress.Report();
      }
    }
  } else {
    progress.Step(frameCount);
  }

  if (options.Contains(ooCleanup)) {
    for (int i = images_.GetCount() - 1; i >= 0; --i) {
      progress.Step();
      TGIFSubImage& f = frame(i);
      TGIFExtensionList& extensions = f.Extensions();
      bool changed = false;
      for (int e = extensions.GetCount() - 1; e >= 0; --e) {
        const TGIFExtension* extension = extensions.GetExtension(e);
        const bool keptLoop = Is<TGIFAppExtNSLoop>(extension) && i == 0 && images_.GetCount() > 1;
        if (Is<TGIFCommentExtension>(extension) || Is<TGIFTextExtension>(extension) ||
            Is<TGIFUnknownAppExtension>(extension) || (Is<TGIFAppExtNSLoop>(extension) && !keptLoop)) {
          extensions.Delete(e);
          changed = true;
        }
      }
      const bool single = images_.GetCount() == 1;
      if (const TGIFGraphicControlExtension* gce = f.GraphicControlExtension()) {
        const TDisposalMethod disposal = gce->GetDisposal();
        if ((gce->GetDelay() == 0 || single) && !gce->GetTransparent() && !gce->GetUserInput() &&
            (disposal == dmNone || disposal == dmNoDisposal || single)) {
          extensions.Delete(extensions.IndexOf(gce));
          changed = true;
        }
      }
      if (f.GetEmpty() && extensions.GetCount() == 0) {
        images_.Delete(i);
        changed = true;
      }
      if (changed) progress.Report();
    }
  } else {
    progress.Step(frameCount);
  }

  if (!options.Contains(ooCleanup) && options.Contains(ooReduceColors) && colorReduction == rmPalette)
    RaiseGIFError(sInvalidReduction);
}
