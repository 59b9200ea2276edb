// SPDX-License-Identifier: GPL-2.0-or-later
#include "gifimage/reduction/Palettes.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace {

// Builds fixed palettes by filling a list of entries in index order and passing it to
// CreatePalette; the halftone palette comes ready made from the platform and only has its handle
// checked. The short grey palettes share this helper, whose levels must lie in 0 to 255 because
// each is cut to a byte.
HPALETTE Greys(std::initializer_list<int> levels) {
  std::vector<TPaletteEntry> entries;
  for (int v : levels) {
    const auto level = static_cast<std::uint8_t>(v);
    entries.push_back(TPaletteEntry{level, level, level, PC_NOCOLLAPSE});
  }
  return CreatePalette(entries);
}

}  // namespace

HPALETTE WebPalette() {
  std::vector<TPaletteEntry> entries;
  entries.reserve(216);
  // Blue runs fastest and red slowest, which fixes the index: r = 1, g = 2, b = 3 lands at 36 + 12
  // + 3 = 51 and holds (51, 102, 153).
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b)
        entries.push_back(TPaletteEntry{static_cast<std::uint8_t>(51 * r), static_cast<std::uint8_t>(51 * g),
                                        static_cast<std::uint8_t>(51 * b), 0});
  return CreatePalette(entries);
}

HPALETTE MakeFourGrayPalette() { return Greys({0, 128, 192, 255}); }

HPALETTE MakeBlackWhitePalette() { return Greys({0, 255}); }

HPALETTE MakeGrayRampPalette() {
  std::vector<TPaletteEntry> entries(256);
  for (int i = 0; i < 256; ++i) {
    const auto level = static_cast<std::uint8_t>(i);
    entries[i] = TPaletteEntry{level, level, level, PC_NOCOLLAPSE};
  }
  return CreatePalette(entries);
}

HPALETTE MakeHalftonePalette() {
  // No screen device context to get and release: this platform has one screen and no contexts.
  return EnsureGDIHandle(CreateHalftonePalette());
}
