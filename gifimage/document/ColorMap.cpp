// SPDX-License-Identifier: GPL-2.0-or-later
#include "gifimage/document/ColorMap.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "gifimage/common/Errors.h"
#include "gifimage/document/Extensions.h"
#include "gifimage/document/GIFImageDocument.h"
#include "gifimage/document/GIFItem.h"
#include "gifimage/document/QuickSort.h"
#include "gifimage/format/StreamHelpers.h"
#include "gifimage/reduction/DIB.h"

namespace {

// Quicksort on usage, largest first; ties end as the exact steps leave them.
void SortByUsage(TUsageCount* h, int left, int right) {
  // The sign decides the order: a negative result puts a first. Usages 7 for a and 2 for b give 2
  // - 7 = -5, so a comes first.
  ExactQuickSort(h, left, right, [](const TUsageCount& a, const TUsageCount& b) {
    return static_cast<std::int64_t>(b.Count) - a.Count;
  });
}

// Counts the pixels of frame into histogram; usage saturates instead of wrapping.
void CountPixels(const TGIFSubImage& frame, TUsageCount* histogram) {
  const std::uint8_t* p = frame.Data();
  if (!p) return;
  // The smaller of the frame's area and its stored bytes, so that a frame whose data is shorter
  // than its dimensions is not read past its end. The product is formed in 64 bits because two
  // large dimensions can exceed 32.
  const std::int64_t pixels = std::min<std::int64_t>(std::int64_t(frame.Width()) * frame.Height(), frame.DataSize());
  for (std::int64_t k = 0; k < pixels; ++k) {
    // A pixel byte indexes the histogram directly, so it needs all 256 entries whatever the
    // table's size. Transparent pixels are counted too, which keeps their entry among the used
    // ones.
    std::int32_t& usage = histogram[p[k]].Count;
    if (usage != INT32_MAX) ++usage;
  }
}

void MapFrame(TGIFSubImage& frame, const std::uint8_t* map) {
  if (std::uint8_t* p = frame.Data()) {
    const std::int64_t pixels = std::min<std::int64_t>(std::int64_t(frame.Width()) * frame.Height(), frame.DataSize());
    // Each pixel is looked up once, from its old value, so a map that swaps two indices works in
    // place.
    for (std::int64_t k = 0; k < pixels; ++k) p[k] = map[p[k]];
    frame.Compact();
  }
  // The transparent index goes through the same map as the pixels, otherwise another colour would
  // turn transparent. This does not depend on the frame having pixel data.
  if (frame.Transparent()) {
    if (TGIFGraphicControlExtension* gce = frame.GraphicControlExtension())
      gce->SetTransparentColorIndex(map[gce->GetTransparentColorIndex()]);
  }
}

}  // namespace

void TGIFColorMap::Clear() {
  colors_.reset();
  count_ = 0;
  capacity_ = 0;
  sorted_ = false;
}

void TGIFColorMap::SetCapacity(int n) {
  if (n < capacity_) return;
  // Asking for 17 gives (17 + 31) / 32 * 32 = 32, and 33 gives 64. Asking for 0 on a cleared table
  // still allocates 16.
  int capacity = n <= 16 ? 16 : (n + 31) / 32 * 32;
  capacity = std::min(capacity, MaxColors);
  auto colors = std::make_unique<TGIFColor[]>(static_cast<std::size_t>(capacity));
  if (count_ > 0) std::copy_n(colors_.get(), count_, colors.get());
  colors_ = std::move(colors);
  capacity_ = capacity;
}

int TGIFColorMap::Add(TColor color) {
  // This test must come before the growth: SetCapacity stops at 256 without raising, and the store
  // below would then fall outside the array.
  if (count_ >= MaxColors) RaiseGIFError(sTooManyColors);
  if (count_ >= capacity_) SetCapacity(count_ + 1);
  colors_[static_cast<std::size_t>(count_)] = Color2RGB(color);
  const int index = count_++;
  sorted_ = false;
  Changed();
  return index;
}

int TGIFColorMap::AddUnique(TColor color) {
  // A colour already present is answered even by a full table, and leaves the sorted flag and the
  // owner's palette alone.
  const int index = IndexOf(color);
  return index >= 0 ? index : Add(color);
}

int TGIFColorMap::IndexOf(TColor color) const {
  const TGIFColor rgb = Color2RGB(color);
  // The direction matters only for duplicates: with the same colour at 2 and 5, a sorted table
  // answers 2 and an unsorted one 5.
  if (sorted_) {
    for (int i = 0; i < count_; ++i)
      if (colors_[static_cast<std::size_t>(i)] == rgb) return i;
  } else {
    for (int i = count_ - 1; i >= 0; --i)
      if (colors_[static_cast<std::size_t>(i)] == rgb) return i;
  }
  return -1;
}

void TGIFColorMap::CheckIndex(int index) const {
  if (index < 0 || index >= count_) RaiseGIFError(sBadColorIndex);
}

void TGIFColorMap::Delete(int index) {
  CheckIndex(index);
  // The ranges overlap, but the target starts before the source, so a forward copy is correct.
  // Later entries move down by one and pixels are not remapped here; a caller whose frames use the
  // table must do that.
  std::copy(colors_.get() + index + 1, colors_.get() + count_, colors_.get() + index);
  --count_;
  sorted_ = false;
  Changed();
}

TColor TGIFColorMap::GetColor(int index) {
  if (index < 0 || index >= count_) {
    Warning(gsWarning, sBadColorIndex);
    // Entry 0 can stand in only if it exists, so the empty table has to be caught before the index
    // is replaced.
    if (count_ == 0) RaiseGIFError(sEmptyColorMap);
    index = 0;
  }
  return RGB2Color(colors_[static_cast<std::size_t>(index)]);
}

void TGIFColorMap::SetColor(int index, TColor color) {
  CheckIndex(index);
  colors_[static_cast<std::size_t>(index)] = Color2RGB(color);
  Changed();
}

int TGIFColorMap::GetBitsPerPixel() const { return BitsPerPixelFor(count_); }

void TGIFColorMap::ImportPalette(HPALETTE palette) {
  Clear();
  TPaletteEntry entries[MaxColors];
  const int n = GetPaletteEntries(palette, 0, MaxColors, entries);
  if (n <= 0) return;
  SetCapacity(n);
  for (int i = 0; i < n; ++i)
    colors_[static_cast<std::size_t>(i)] = {entries[i].peRed, entries[i].peGreen, entries[i].peBlue};
  count_ = n;
  Changed();
}

void TGIFColorMap::ImportColorMap(const TGIFColor* colors, int count) {
  // Checked before Clear, so a bad count leaves the table as it was. A count of 0 empties it and
  // returns without Changed.
  if (count < 0 || count > MaxColors) RaiseGIFError(sTooManyColors);
  // colors may be this table's own storage, which Clear frees. Only the entries taken are copied aside, so a
  // caller's shorter array is not read past count.
  TGIFColor copy[MaxColors];
  std::copy_n(colors, count, copy);
  Clear();
  if (count == 0) return;
  SetCapacity(count);
  std::copy_n(copy, count, colors_.get());
  count_ = count;
  Changed();
}

void TGIFColorMap::ImportColorTable(const RGBQUAD* table, int count) {
  if (count < 0 || count > MaxColors) RaiseGIFError(sTooManyColors);
  Clear();
  if (count == 0) return;
  SetCapacity(count);
  for (int i = 0; i < count; ++i)
    colors_[static_cast<std::size_t>(i)] = {table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue};
  count_ = count;
  Changed();
}

void TGIFColorMap::ImportDIBColors(HBITMAP bitmap) {
  Clear();
  // A 1024-byte buffer: 256 quads.
  auto quads = std::make_unique<RGBQUAD[]>(MaxColors);
  // Stays 0 for a missing or empty bitmap and for formats without a colour table, which makes the
  // import below just clear the table.
  int count = 0;
  if (bitmap && !bitmap->Empty()) {
    const TPixelFormat format = bitmap->PixelFormat();
    if (format == pf1bit || format == pf4bit || format == pf8bit) {
      const std::vector<TPaletteEntry>& table = bitmap->ColorTable();
      count = std::min<int>(static_cast<int>(table.size()), MaxColors);
      for (int i = 0; i < count; ++i)
        quads[static_cast<std::size_t>(i)] = {table[static_cast<std::size_t>(i)].peBlue,
                                              table[static_cast<std::size_t>(i)].peGreen,
                                              table[static_cast<std::size_t>(i)].peRed, 0};
    }
  }
  ImportColorTable(quads.get(), count);
  // ImportColorTable returns without calling Changed when count is 0, so the owner is told here
  // that the table has been emptied.
  Changed();
}

HPALETTE TGIFColorMap::ExportPalette() const {
  if (count_ == 0) return nullptr;
  std::vector<TPaletteEntry> entries(static_cast<std::size_t>(count_));
  for (int i = 0; i < count_; ++i) {
    const TGIFColor& c = colors_[static_cast<std::size_t>(i)];
    // PC_NOCOLLAPSE asks Windows to give the colour its own system palette entry while unused ones
    // remain, instead of matching it to an existing one.
    entries[static_cast<std::size_t>(i)] = {c.Red, c.Green, c.Blue, PC_NOCOLLAPSE};
  }
  return CreatePalette(entries);
}

void TGIFColorMap::Assign(const TPersistent& source) {
  const auto* other = dynamic_cast<const TGIFColorMap*>(&source);
  if (!other) {
    TPersistent::Assign(source);
    return;
  }
  // Assigning a table to itself must stop here, since Clear would free the entries before they are
  // copied.
  if (other == this) return;
  Clear();
  capacity_ = other->capacity_;
  count_ = other->count_;
  sorted_ = other->sorted_;
  if (capacity_ > 0) {
    colors_ = std::make_unique<TGIFColor[]>(static_cast<std::size_t>(capacity_));
    std::copy_n(other->colors_.get(), count_, colors_.get());
  }
  Changed();
}

void TGIFColorMap::SaveToStream(TStream& stream) const {
  if (count_ == 0) return;
  // The format stores tables with a power of two entries. Five colours need 3 bits, so 8 entries
  // or 24 bytes are written: 15 from the table and 9 zeros.
  const int entries = 1 << GetBitsPerPixel();
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(entries) * 3, 0);
  // Copies the entries as raw bytes, which relies on TGIFColor being exactly three bytes in the
  // order red, green, blue.
  std::memcpy(bytes.data(), colors_.get(), static_cast<std::size_t>(count_) * 3);
  stream.Write(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

void TGIFColorMap::LoadFromStream(TStream& stream, int count) {
  if (count < 0 || count > MaxColors) RaiseGIFError(sTooManyColors);
  Clear();
  SetCapacity(count);
  ReadExact(stream, colors_.get(), std::int64_t(count) * 3);
  count_ = count;
}

bool TGIFColorMap::DoOptimize() {
  if (count_ <= 1) return false;
  sorted_ = true;

  TUsageCount histogram[MaxColors];
  BuildHistogram(histogram);
  // Only the first count_ entries take part; those beyond stand for pixel values that have no
  // colour in the table.
  SortByUsage(histogram, 0, count_ - 1);

  bool unchanged = true;
  for (int i = 0; i < count_ && unchanged; ++i) unchanged = histogram[i].Index == i;
  // With every entry already in its place, no pixel is rewritten and Changed is not called.
  if (unchanged) return true;

  // Old index -> new position. Values beyond the table keep their value (they match no colour either way).
  std::uint8_t map[MaxColors];
  for (int i = 0; i < MaxColors; ++i) map[i] = static_cast<std::uint8_t>(i);
  // Inverts the sorted list. Usages 2, 9, 5 sort to old indices 1, 2, 0, so map[1] = 0, map[2] = 1
  // and map[0] = 2.
  for (int i = 0; i < count_; ++i) map[histogram[i].Index] = static_cast<std::uint8_t>(i);
  MapImages(map);

  // The reordering reads from a copy, because writing in place would overwrite colours that have
  // yet to move.
  std::vector<TGIFColor> old(colors_.get(), colors_.get() + count_);
  for (int i = 0; i < count_; ++i) colors_[map[i]] = old[static_cast<std::size_t>(i)];

  for (int i = 0; i < count_; ++i) {
    // Usage falls along the list, so the first unused entry marks the end of the used ones: usages
    // 9, 5, 0 leave two colours.
    if (histogram[i].Count == 0) {
      count_ = i;
      break;
    }
  }
  Changed();
  return true;
}

// ---- TGIFGlobalColorMap ----

namespace {

// A table without a header or document is allowed; the callers test for nullptr and then skip
// their work on the document.
TGIFImage* DocumentOf(const TGIFHeader* header) { return header ? header->Image() : nullptr; }

void ResetHistogram(TUsageCount* histogram) {
  for (int i = 0; i < TGIFColorMap::MaxColors; ++i) histogram[i] = {0, i};
}

}  // namespace

void TGIFGlobalColorMap::Warning(TGIFSeverity severity, const std::string& message) {
  if (TGIFImage* document = DocumentOf(header_)) document->Warning(this, severity, message);
}

void TGIFGlobalColorMap::BuildHistogram(TUsageCount* histogram) {
  ResetHistogram(histogram);
  TGIFImage* document = DocumentOf(header_);
  if (!document) return;
  for (int i = 0; i < document->Images().GetCount(); ++i) {
    TGIFSubImage* frame = document->Images().GetImage(i);
    // Compares addresses, not colours: a frame with a local table of the same colours is still
    // left out.
    if (&frame->GetActiveColorMap() == this) CountPixels(*frame, histogram);
  }
}

void TGIFGlobalColorMap::MapImages(const std::uint8_t* map) {
  TGIFImage* document = DocumentOf(header_);
  if (!document) return;
  for (int i = 0; i < document->Images().GetCount(); ++i) {
    TGIFSubImage* frame = document->Images().GetImage(i);
    if (&frame->GetActiveColorMap() == this) MapFrame(*frame, map);
  }
}

bool TGIFGlobalColorMap::Optimize() {
  TGIFImage* document = DocumentOf(header_);
  // Without frames every usage would be 0, and the order would have nothing to go by.
  if (!document || document->Images().GetCount() == 0) return false;
  return DoOptimize();
}

void TGIFGlobalColorMap::Changed() {
  if (TGIFImage* document = DocumentOf(header_)) document->SetPalette(nullptr);
}

// ---- TGIFLocalColorMap ----

void TGIFLocalColorMap::Warning(TGIFSeverity severity, const std::string& message) {
  if (frame_ && frame_->Image()) frame_->Image()->Warning(this, severity, message);
}

void TGIFLocalColorMap::BuildHistogram(TUsageCount* histogram) {
  ResetHistogram(histogram);
  // Without a frame all usages stay 0.
  if (frame_) CountPixels(*frame_, histogram);
}

void TGIFLocalColorMap::MapImages(const std::uint8_t* map) {
  if (frame_) MapFrame(*frame_, map);
}

bool TGIFLocalColorMap::Optimize() { return DoOptimize(); }

void TGIFLocalColorMap::Changed() {
  if (frame_) frame_->SetPalette(nullptr);
}
