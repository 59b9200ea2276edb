// SPDX-License-Identifier: GPL-2.0-or-later
#include "gifimage/reduction/ColorLookup.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "platform/Errors.h"

TFastColorLookup::TFastColorLookup(HPALETTE palette) : TColorLookup(palette) {
  try {
    FPalette = std::make_unique<TPaletteEntry[]>(256);
    FIndexCache = std::make_unique_for_overwrite<std::uint32_t[]>(CellCount);
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory(SOutOfMemory);
  }
  FEntryCount = GetPaletteEntries(palette, 0, 256, FPalette.get());
  // Flipping the lowest red bit gives index 0 a colour it does not have, so the marker cannot
  // equal a packed answer. Entry 0 must therefore be loaded first.
  TPaletteEntry notEntry0 = FPalette[0];
  notEntry0.peRed ^= 1;
  FEmptyCell = Pack(0, notEntry0);
  std::fill_n(FIndexCache.get(), CellCount, FEmptyCell);
  // Entries that share a cell leave it to the lowest index.
  for (int i = 0; i < FEntryCount; ++i) {
    const TPaletteEntry& e = FPalette[i];
    std::uint32_t& cell = FIndexCache[CellOf(e.peRed, e.peGreen, e.peBlue)];
    if (cell == FEmptyCell) cell = Pack(i, e);
  }
}

// Measures from the exact colour asked for, yet the answer then serves its whole cell: (8,0,0) and
// (15,0,0) share cell 1.
std::uint32_t TFastColorLookup::Search(int red, int green, int blue, int cell) {
  int best = 0x30000;  // above the largest distance, 3 x 255
  int index = 0;
  for (int i = 0; i < FEntryCount; ++i) {
    const TPaletteEntry& e = FPalette[i];
    const int d = std::abs(e.peRed - red) + std::abs(e.peGreen - green) + std::abs(e.peBlue - blue);
    // Strictly less, so the lowest index keeps a tie.
    if (d < best) {
      best = d;
      index = i;
    }
  }
  FIndexCache[cell] = Pack(index, FPalette[index]);
  return FIndexCache[cell];
}
