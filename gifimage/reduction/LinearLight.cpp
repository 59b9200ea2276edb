// SPDX-License-Identifier: GPL-2.0-or-later
#include "gifimage/reduction/LinearLight.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>

#include "platform/Errors.h"

namespace {

// Prepares palettes for matching in linear light, so that a query needs only integer work. The
// constructors decode each entry once and then settle which way Match answers: filled grey steps
// come first, a missing cache means a full search, and otherwise the cache is filled as queries
// arrive. The grey classes reduce a palette to its distinct lights in ascending order with the
// midpoints between neighbours, which turns a nearest match into a comparison with thresholds.
// Here a count of zero or below from the palette call becomes an empty list.
std::vector<TPaletteEntry> EntriesOf(HPALETTE palette) {
  std::vector<TPaletteEntry> entries(256);
  entries.resize(static_cast<std::size_t>(std::max(GetPaletteEntries(palette, 0, 256, entries.data()), 0)));
  return entries;
}

}  // namespace

TLinearLookup::TLinearLookup(HPALETTE palette) : TLinearLookup(EntriesOf(palette)) {}

// Stops at 256 entries because an index is handed back as one byte.
TLinearLookup::TLinearLookup(const std::vector<TPaletteEntry>& entries) {
  for (std::size_t i = 0; i < entries.size() && i < 256; ++i) {
    const TPaletteEntry& e = entries[i];
    FEntries.push_back({SRGBToLinear[e.peRed], SRGBToLinear[e.peGreen], SRGBToLinear[e.peBlue], e});
  }
  const bool greys = !FEntries.empty() && std::all_of(FEntries.begin(), FEntries.end(), [](const TLinearEntry& e) {
    return e.Colour.peRed == e.Colour.peGreen && e.Colour.peGreen == e.Colour.peBlue;
  });
  if (greys) {
    // Distinct greys ascending, each with its lowest index: (linear light, index).
    std::vector<std::pair<int, int>> levels;
    for (std::size_t i = 0; i < FEntries.size(); ++i) {
      // Red stands for all three channels, which are equal in a grey.
      const int light = FEntries[i].Red;
      if (std::none_of(levels.begin(), levels.end(), [&](const auto& l) { return l.first == light; }))
        levels.emplace_back(light, static_cast<int>(i));
    }
    std::sort(levels.begin(), levels.end());
    for (std::size_t i = 0; i < levels.size(); ++i) {
      TGreyStep step{0, false, static_cast<std::uint8_t>(levels[i].second),
                     static_cast<std::uint8_t>(levels[i].second)};
      if (i + 1 < levels.size()) {
        // Squared distances to greys a and b are equal where the channel sum is 3(a + b) / 2.
        // Lights 100 and 201 give 903, so Above is 451 with no tie: a sum of 451 stays with 100
        // and 452 goes to 201. The last step keeps Above at 0, which MatchGrey never reads.
        const int twice = 3 * (levels[i].first + levels[i + 1].first);
        step.Above = twice / 2;
        step.ExactTie = twice % 2 == 0;
        step.TieIndex = static_cast<std::uint8_t>(std::min(levels[i].second, levels[i + 1].second));
      }
      FGreys.push_back(step);
    }
    return;
  }
  // Leaving FCache null is what sends Match to Search on every query.
  if (FEntries.size() <= ExactEntries) return;
  try {
    FCache = std::make_unique_for_overwrite<std::int16_t[]>(32768);
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory(SOutOfMemory);
  }
  // The allocation leaves its memory uninitialised, so the cells must be marked before Match reads
  // one.
  std::fill_n(FCache.get(), 32768, std::int16_t{-1});
  // The middle of each step of 64 goes to the sRGB byte whose linear light is nearest below or at it.
  for (int step = 0; step < 1024; ++step) {
    const int middle = step * 64 + 32;
    const auto above = std::upper_bound(SRGBToLinear.begin(), SRGBToLinear.end(), middle);
    const int byte = static_cast<int>(above - SRGBToLinear.begin()) - 1;
    FCellOf[static_cast<std::size_t>(step)] = static_cast<std::uint8_t>(std::max(byte, 0) >> 3);
  }
}

std::uint8_t TLinearLookup::Search(int red, int green, int blue) const {
  std::int64_t best = INT64_MAX;
  int index = 0;
  for (std::size_t i = 0; i < FEntries.size(); ++i) {
    const TLinearEntry& e = FEntries[i];
    // 64 bits are needed: one squared difference can reach 65535 x 65535 = 4294836225, beyond a
    // 32-bit int.
    const std::int64_t dr = e.Red - red, dg = e.Green - green, db = e.Blue - blue;
    const std::int64_t d = dr * dr + dg * dg + db * db;
    // Strictly less, so the lowest index keeps a tie.
    if (d < best) {
      best = d;
      index = static_cast<int>(i);
    }
  }
  return static_cast<std::uint8_t>(index);
}

bool TGreyLevels::AllGreys(const std::vector<TPaletteEntry>& entries) {
  return !entries.empty() && std::all_of(entries.begin(), entries.end(), [](const TPaletteEntry& e) {
    return e.peRed == e.peGreen && e.peGreen == e.peBlue;
  });
}

// Scanning upwards and skipping lights already held leaves each level its lowest index. The sort
// must come before the steps are built, since they pair neighbours and Nearest does a binary
// search over them.
TGreyLevels::TGreyLevels(const std::vector<TPaletteEntry>& entries, const std::vector<std::uint16_t>& light)
    : FEntries(entries.begin(),
               entries.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(entries.size(), 256))) {
  for (std::size_t i = 0; i < FEntries.size(); ++i) {
    const int l = i < light.size() ? light[i] : SRGBToLinear[FEntries[i].peRed];
    if (std::none_of(FLevels.begin(), FLevels.end(), [&](const TLevel& level) { return level.Light == l; }))
      FLevels.push_back({l, static_cast<std::uint8_t>(i)});
  }
  std::sort(FLevels.begin(), FLevels.end(), [](const TLevel& a, const TLevel& b) { return a.Light < b.Light; });
  for (std::size_t i = 0; i + 1 < FLevels.size(); ++i) {
    // Lights 100 and 200 give 300, so Above is 150 and an exact tie; 100 and 201 also give 150,
    // but 150 is then nearer to 100.
    const int twice = FLevels[i].Light + FLevels[i + 1].Light;
    FSteps.push_back({twice / 2, twice % 2 == 0});
  }
}
