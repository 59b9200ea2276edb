// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/Palette.h"

#include <algorithm>

// Keeps each palette as a heap object around a vector of entries, its handle being the plain
// pointer to it. Creating and copying allocate a new object that lives until DeleteObject, and the
// calls that take a handle test it for null first. The stock palette is one shared object
// recognised by its address, which is how changes and deletion pass it by. The static and halftone
// tables are built on first use, the second from the first, and then handed out by reference.
HPALETTE CreatePalette(const TPaletteEntry* entries, int count) {
  if (count < 1 || count > MaxPaletteEntries || entries == nullptr) return nullptr;
  auto* p = new PaletteObject;
  p->Entries.assign(entries, entries + count);
  return p;
}

HPALETTE CopyPalette(HPALETTE palette) {
  if (palette == nullptr) return nullptr;
  // The vector is copied with the object, so a copy of the stock palette can be changed and
  // deleted like any other.
  return new PaletteObject(*palette);
}

int GetPaletteEntryCount(HPALETTE palette) {
  return palette == nullptr ? 0 : static_cast<int>(palette->Entries.size());
}

int GetPaletteEntries(HPALETTE palette, int start, int count, TPaletteEntry* out) {
  if (palette == nullptr) return 0;
  const int size = static_cast<int>(palette->Entries.size());
  // Answered before start and count are looked at, so a size query may pass anything in them.
  if (out == nullptr) return size;
  if (start < 0 || start >= size || count <= 0) return 0;
  // Subtracting from size avoids the overflow start + count could run into; with 20 entries, start
  // 18 and count 5 give 2.
  const int n = std::min(count, size - start);
  std::copy_n(palette->Entries.begin() + start, n, out);
  return n;
}

int SetPaletteEntries(HPALETTE palette, int start, int count, const TPaletteEntry* entries) {
  if (palette == nullptr || entries == nullptr || palette == GetStockDefaultPalette()) return 0;
  const int size = static_cast<int>(palette->Entries.size());
  if (start < 0 || start >= size || count <= 0) return 0;
  const int n = std::min(count, size - start);
  std::copy_n(entries, n, palette->Entries.begin() + start);
  return n;
}

bool DeleteObject(HPALETTE palette) {
  if (palette == nullptr) return false;
  // Must come before the delete: a PaletteHandle holding the stock palette ends up here too.
  if (palette == GetStockDefaultPalette()) return true;
  delete palette;
  return true;
}

int NearestEntry(const TPaletteEntry* entries, int count, TColor colour) {
  const int r = GetRValue(colour), g = GetGValue(colour), b = GetBValue(colour);
  int best = 0;
  // Above the largest possible distance, 3 * 255 * 255 = 195075, so entry 0 is always taken first;
  // with count 0 the result is still 0.
  int bestDistance = 1 << 30;
  for (int i = 0; i < count; ++i) {
    const int dr = entries[i].peRed - r, dg = entries[i].peGreen - g, db = entries[i].peBlue - b;
    const int d = dr * dr + dg * dg + db * db;
    // Strictly less, so the earlier of two equally close entries stays.
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
      if (d == 0) break;
    }
  }
  return best;
}

int GetNearestPaletteIndex(HPALETTE palette, TColor colour) {
  if (palette == nullptr || palette->Entries.empty()) return 0;
  return NearestEntry(palette->Entries.data(), static_cast<int>(palette->Entries.size()), colour);
}

const std::vector<TPaletteEntry>& SystemPaletteEntries() {
  static const std::vector<TPaletteEntry> entries = {
      {0, 0, 0, 0},       {128, 0, 0, 0},     {0, 128, 0, 0},     {128, 128, 0, 0},   {0, 0, 128, 0},
      {128, 0, 128, 0},   {0, 128, 128, 0},   {192, 192, 192, 0}, {192, 220, 192, 0}, {166, 202, 240, 0},
      {255, 251, 240, 0}, {160, 160, 164, 0}, {128, 128, 128, 0}, {255, 0, 0, 0},     {0, 255, 0, 0},
      {255, 255, 0, 0},   {0, 0, 255, 0},     {255, 0, 255, 0},   {0, 255, 255, 0},   {255, 255, 255, 0},
  };
  return entries;
}

const std::vector<TPaletteEntry>& HalftonePaletteEntries() {
  static const std::vector<TPaletteEntry> entries = [] {
    std::vector<TPaletteEntry> e(256);
    const auto& system = SystemPaletteEntries();
    for (int i = 0; i < 10; ++i) {
      e[i] = system[i];
      e[246 + i] = system[10 + i];
    }
    // Blue runs fastest; the last cell, 5, 5, 5, lands at 10 + 180 + 30 + 5 = 225.
    for (int r = 0; r < 6; ++r)
      for (int g = 0; g < 6; ++g)
        for (int b = 0; b < 6; ++b)
          e[10 + 36 * r + 6 * g + b] =
              TPaletteEntry{std::uint8_t(51 * r), std::uint8_t(51 * g), std::uint8_t(51 * b), 0};
    // Greys between the cube's levels: four in each of the five gaps (at 1/5 steps of the 51-wide gap).
    for (int gap = 0; gap < 5; ++gap)
      for (int k = 1; k <= 4; ++k) {
        // The division drops the fraction: gap 1, k 2 gives 51 + 102 / 5 = 71.
        const auto v = std::uint8_t(51 * gap + (51 * k) / 5);
        e[226 + 4 * gap + (k - 1)] = TPaletteEntry{v, v, v, 0};
      }
    return e;
  }();
  return entries;
}

HPALETTE GetStockDefaultPalette() {
  // Never destroyed: handles to it may be held until the process ends.
  static PaletteObject* const stock = new PaletteObject{SystemPaletteEntries()};
  return stock;
}

HPALETTE CreateHalftonePalette() { return CreatePalette(HalftonePaletteEntries()); }
