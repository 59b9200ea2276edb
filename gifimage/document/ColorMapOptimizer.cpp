// SPDX-License-Identifier: GPL-2.0-or-later
#include "gifimage/document/ColorMapOptimizer.h"

#include <cstdio>
#include <cstdlib>
#include <limits>

#include "gifimage/common/Errors.h"
#include "gifimage/document/ColorMap.h"
#include "gifimage/document/Extensions.h"
#include "gifimage/document/GIFImageDocument.h"
#include "gifimage/document/GIFItem.h"
#include "gifimage/document/QuickSort.h"
#include "platform/Errors.h"

namespace {

using TEntry = THistogram::TEntry;

// The ceiling for a colour's usage, both while pixels are counted and when equal colours of
// several tables are added up.
constexpr std::int32_t MaxCount = std::numeric_limits<std::int32_t>::max();

// Largest count first.
std::int64_t ByCount(const TEntry* a, const TEntry* b) { return static_cast<std::int64_t>(b->Count) - a->Count; }
// Largest colour number first.
std::int64_t ByColor(const TEntry* a, const TEntry* b) { return static_cast<std::int64_t>(b->Color) - a->Color; }

void Sort(std::vector<TEntry*>& list, std::int64_t (*compare)(const TEntry*, const TEntry*)) {
  // The last index is inclusive, so an empty list would pass -1; it is skipped instead.
  if (!list.empty()) ExactQuickSort(list.data(), 0, static_cast<std::int64_t>(list.size()) - 1, compare);
}

// Red is the lowest byte: (1, 2, 3) becomes 1 + 512 + 196608 = 197121. Optimize splits the number
// in the same order.
int ColorOf(const TGIFColor& c) { return c.Red + 256 * c.Green + 65536 * c.Blue; }

// The transparent index of a frame whose transparent flag is set; -1 otherwise.
int TransparentIndexOf(const TGIFSubImage& frame) {
  const TGIFGraphicControlExtension* gce = frame.GraphicControlExtension();
  // No pixel byte equals -1, so callers can compare pixels with the result without a separate
  // flag.
  return frame.Transparent() && gce != nullptr ? gce->GetTransparentColorIndex() : -1;
}

}  // namespace

// The entries are allocated once at their final size, because list_ and later the optimizer's
// combined list point into them. The histogram must therefore outlive both uses.
THistogram::THistogram(TGIFColorMap& map) : map_(map), entries_(new TEntry[static_cast<std::size_t>(map.Count())]) {
  list_.reserve(static_cast<std::size_t>(map.Count()));
  for (int i = 0; i < map.Count(); ++i) {
    TEntry& e = entries_[static_cast<std::size_t>(i)];
    e.TableIndex = i;
    e.Color = ColorOf(map[i]);
    list_.push_back(&e);
  }
}

bool THistogram::Count(TGIFSubImage& frame) {
  frames_.push_back(&frame);
  const int transparent = TransparentIndexOf(frame);
  const int colors = map_.Count();
  bool sawTransparent = false;
  std::uint8_t* pixel = frame.Data();
  std::uint8_t* const end = pixel + frame.DataSize();
  for (; pixel != end; ++pixel) {
    // Tested before the range check, so a transparent index beyond the table is not taken for a
    // bad colour. Such pixels are not counted and claim no colour.
    if (*pixel == transparent) {
      sawTransparent = true;
      continue;
    }
    if (*pixel >= colors) {
      *pixel = 0;
      frame.Warning(gsWarning, sColorNotInTable);
    }
    TEntry& e = entries_[*pixel];
    if (e.Count == MaxCount) break;
    ++e.Count;
  }
  // A frame marked transparent in which no such pixel was seen loses the mark, so it does not
  // claim the table's transparent entry.
  if (transparent >= 0 && !sawTransparent) {
    TGIFGraphicControlExtension* gce = frame.GraphicControlExtension();
    gce->SetTransparentColorIndex(0);
    gce->SetTransparent(false);
  }
  return sawTransparent;
}

void THistogram::Prune() {
  Sort(list_, ByCount);
  std::size_t used = 0;
  while (used < list_.size() && list_[used]->Count != 0) ++used;
  // Unused entries leave the list but still exist in entries_; -1 sets them apart from merged
  // colours, whose count becomes 0.
  for (std::size_t i = used; i < list_.size(); ++i) list_[i]->Count = -1;
  list_.resize(used);
}

void THistogram::MapImages(bool useTransparency, int transparentIndex) {
  std::uint8_t map[256] = {};
  for (const TEntry* e : list_) map[e->TableIndex] = static_cast<std::uint8_t>(e->NewIndex);
  for (TGIFSubImage* frame : frames_) {
    int transparent = -1;
    if (useTransparency && frame->Transparent() && frame->GraphicControlExtension() != nullptr) {
      // The old index is read before it is replaced, since the pixels still carry it.
      transparent = frame->GraphicControlExtension()->GetTransparentColorIndex();
      frame->GraphicControlExtension()->SetTransparentColorIndex(transparentIndex);
    }
    std::uint8_t* pixel = frame->Data();
    std::uint8_t* const end = pixel + frame->DataSize();
    if (transparent < 0) {
      for (; pixel != end; ++pixel) *pixel = map[*pixel];
    } else {
      // Transparent pixels are recognised before the map is applied; their index was not counted,
      // so the map may hold nothing meaningful for it.
      for (; pixel != end; ++pixel)
        *pixel = *pixel == transparent ? static_cast<std::uint8_t>(transparentIndex) : map[*pixel];
    }
    frame->Compact();
  }
}

void TColorMapOptimizer::Optimize() {
  image_.PaintStop();
  auto painters = image_.Painters().LockList();
  useTransparency_ = false;
  TGIFImageList& frames = image_.Images();

  // Histograms: the global table over the frames without local colours, then one per local table.
  TGIFGlobalColorMap& global = image_.GetColorMap();
  if (global.Count() > 0) {
    auto histogram = std::make_unique<THistogram>(global);
    for (int i = 0; i < frames.GetCount(); ++i) {
      TGIFSubImage& frame = *frames.GetImage(i);
      // The |= on a bool evaluates Count every time, unlike ||. That is needed because Count also
      // gathers the usage and records the frame for MapImages.
      if (!frame.GetEmpty() && frame.ColorMap().Count() == 0) useTransparency_ |= histogram->Count(frame);
    }
    if (histogram->HasFrames()) histograms_.push_back(std::move(histogram));
  }
  for (int i = 0; i < frames.GetCount(); ++i) {
    TGIFSubImage& frame = *frames.GetImage(i);
    if (frame.GetEmpty() || frame.ColorMap().Count() == 0) continue;
    histograms_.push_back(std::make_unique<THistogram>(frame.ColorMap()));
    useTransparency_ |= histograms_.back()->Count(frame);
  }

  // Colours in use, combined across tables; equal colours add up in one representative.
  for (auto& histogram : histograms_) {
    histogram->Prune();
    combined_.insert(combined_.end(), histogram->List().begin(), histogram->List().end());
  }
  // The merge below starts from combined_[0], so it needs at least one colour. The exception comes
  // before any table is replaced.
  if (combined_.empty()) {
    char message[64];
    std::snprintf(message, sizeof message, SListIndexError, 0);
    throw EListError(message);
  }
  // Sorting by colour puts equal colours side by side, so one pass that compares with the current
  // representative finds them all.
  Sort(combined_, ByColor);
  TEntry* representative = combined_[0];
  for (std::size_t i = 1; i < combined_.size(); ++i) {
    TEntry* e = combined_[i];
    if (e->Color != representative->Color) {
      representative = e;
      continue;
    }
    // Sums of many frames' counts saturate like the counts themselves.
    const std::int64_t sum = static_cast<std::int64_t>(representative->Count) + e->Count;
    representative->Count = sum > MaxCount ? MaxCount : static_cast<std::int32_t>(sum);
    // Counts 10 and 4 of one colour become 14 on the representative and 0 here; the zero moves
    // this entry behind all kept colours in the next sort.
    e->Count = 0;
    e->MergedInto = representative;
  }

  // The final table: the most used colours; the rest map onto a kept one.
  Sort(combined_, ByCount);
  // One place is held back for the transparent entry, which is appended after the kept colours.
  const std::size_t limit = useTransparency_ ? 255 : 256;
  std::size_t kept = 0;
  while (kept < combined_.size() && kept < limit && combined_[kept]->Count != 0) ++kept;
  for (std::size_t i = 0; i < kept; ++i) {
    combined_[i]->NewIndex = static_cast<int>(i);
    const std::int32_t c = combined_[i]->Color;
    table_[i] = {static_cast<std::uint8_t>(c & 0xFF), static_cast<std::uint8_t>((c >> 8) & 0xFF),
                 static_cast<std::uint8_t>(c >> 16)};
  }
  for (std::size_t i = kept; i < combined_.size(); ++i) {
    TEntry* e = combined_[i];
    if (e->Count == 0) {
      // The representative has a count above 0, so it sorts earlier and already has its new index,
      // whether it was kept or mapped to a near colour.
      e->NewIndex = e->MergedInto->NewIndex;
      continue;
    }
    // Nearest by the summed difference of the three channels; the first of equals wins.
    const int r = e->Color & 0xFF, g = (e->Color >> 8) & 0xFF, b = e->Color >> 16;
    int best = 765, bestIndex = 0;
    for (std::size_t k = 0; k < kept; ++k) {
      const int distance = std::abs((r - table_[k].Red) + (g - table_[k].Green) + (b - table_[k].Blue));
      if (distance < best) {
        best = distance;
        bestIndex = static_cast<int>(k);
      }
    }
    e->NewIndex = bestIndex;
  }
  count_ = static_cast<int>(kept);
  if (useTransparency_) {
    // The transparent entry takes the next free index: with 255 kept colours it is 255, and the
    // table then has 256 entries.
    transparentIndex_ = count_;
    table_[count_++] = {0, 0, 0};
  }

  // Tables, then pixels, then the caches made from the old colours.
  for (int i = 0; i < frames.GetCount(); ++i) frames.GetImage(i)->ColorMap().Clear();
  global.ImportColorMap(table_, count_);
  // Must follow the import, which resets the flag. The kept colours are already in falling order
  // of usage.
  global.SetSorted(true);
  // Works from the old indices stored in the histograms, so it can run after the tables themselves
  // have been replaced.
  for (auto& histogram : histograms_) histogram->MapImages(useTransparency_, transparentIndex_);
  for (int i = 0; i < frames.GetCount(); ++i) {
    TGIFSubImage* frame = frames.GetImage(i);
    frame->FreeBitmap();
    frame->SetPalette(nullptr);
  }
}
