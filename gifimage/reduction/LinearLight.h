// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Linear light for the ditherers: a colour lookup that compares colours in linear light, and the greys of a
// palette by the light they give. Light is held as SrgbLight.h holds it, 0 to LinearWhite.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Palette.h"
#include "platform/SrgbLight.h"

// The palette entry nearest to a colour in linear light (sum of the squared differences of the three channels,
// the lowest index winning ties). Palettes of greys only are answered exactly from the sum of the three channels:
// for a grey g that distance orders as |3g - sum| does. Other palettes of up to ExactEntries entries are searched
// for every query; larger ones keep one answer per cell of 32 x 32 x 32 sRGB-encoded colours, the first query of
// a cell deciding it, as TFastColorLookup does in sRGB. The ditherers ask it for palettes with colours; palettes
// of greys they match by luminance (TGreyLevels).
class TLinearLookup {
 public:
  static constexpr int ExactEntries = 16;

  // Copies entries 0 to 255 of palette (none for nullptr). Raises EOutOfMemory when the cache cannot be allocated.
  explicit TLinearLookup(HPALETTE palette);
  explicit TLinearLookup(const std::vector<TPaletteEntry>& entries);

  int EntryCount() const { return static_cast<int>(FEntries.size()); }

  // red, green and blue linear light 0 to 65535; returns the index and writes the entry's linear light.
  std::uint8_t Match(int red, int green, int blue, int& outRed, int& outGreen, int& outBlue) {
    std::uint8_t index;
    if (!FGreys.empty()) {
      index = MatchGrey(red + green + blue);
    } else if (!FCache) {
      index = Search(red, green, blue);
    } else {
      const int cell = (FCellOf[blue >> 6] << 10) | (FCellOf[green >> 6] << 5) | FCellOf[red >> 6];
      std::int16_t& cached = FCache[cell];
      if (cached < 0) cached = Search(red, green, blue);
      index = static_cast<std::uint8_t>(cached);
    }
    const TLinearEntry& e = FEntries[index];
    outRed = e.Red, outGreen = e.Green, outBlue = e.Blue;
    return index;
  }
  // The sRGB colour of an entry.
  const TPaletteEntry& Entry(int index) const { return FEntries[index].Colour; }

 private:
  struct TLinearEntry {
    int Red, Green, Blue;  // linear light
    TPaletteEntry Colour;
  };

  std::uint8_t Search(int red, int green, int blue) const;
  // sum: red + green + blue in linear light.
  std::uint8_t MatchGrey(int sum) const {
    std::size_t i = 0;
    while (i + 1 < FGreys.size() && sum > FGreys[i].Above) ++i;
    if (i + 1 < FGreys.size() && sum == FGreys[i].Above && FGreys[i].ExactTie) return FGreys[i].TieIndex;
    return FGreys[i].Index;
  }

  std::vector<TLinearEntry> FEntries;
  // For a palette of greys: its distinct greys ascending, each with its lowest index. Above a sum of the channels
  // of 3 x (this + next) / 2 (rounded down) the next grey is nearer; when that half is whole (ExactTie), a sum
  // equal to it is as near to both and takes TieIndex, the lower index of the two.
  struct TGreyStep {
    int Above;
    bool ExactTie;
    std::uint8_t Index, TieIndex;
  };
  std::vector<TGreyStep> FGreys;
  // For palettes above ExactEntries: 32768 cells, -1 until answered; FCellOf maps linear light / 64 to the
  // 5 high bits of its sRGB encoding.
  std::unique_ptr<std::int16_t[]> FCache;
  std::array<std::uint8_t, 1024> FCellOf{};
};

// The luminance of a colour in linear light (each channel 0 to LinearWhite), by Rec. 709's weights (the sRGB
// primaries'): (2126 red + 7152 green + 722 blue) / 10000, rounded half up. The weights add up to 10000, so a grey
// (red = green = blue) is its own luminance.
constexpr int LinearLuminance(int red, int green, int blue) {
  return (2126 * red + 7152 * green + 722 * blue + 5000) / 10000;
}

// The greys of a palette of greys only, by the light each gives: light[i] for entry i where the list holds it,
// else the sRGB decoding of its code value. Linear light matches a pixel's luminance against them.
class TGreyLevels {
 public:
  // One level per distinct light, ascending, with the lowest index that gives it.
  struct TLevel {
    int Light;
    std::uint8_t Index;
  };

  // entries: at most 256, all greys (AllGreys), at least one; light: as above, 0 to LinearWhite.
  TGreyLevels(const std::vector<TPaletteEntry>& entries, const std::vector<std::uint16_t>& light);

  // True for a palette of at least one entry whose entries are all greys.
  static bool AllGreys(const std::vector<TPaletteEntry>& entries);

  const std::vector<TLevel>& Levels() const { return FLevels; }
  const TPaletteEntry& Entry(int index) const { return FEntries[static_cast<std::size_t>(index)]; }

  // The entry whose light is nearest to y (beyond the ends the nearest end; at an exact tie between two levels the
  // lower index of the two), and its light.
  std::uint8_t Nearest(int y, int& outLight) const {
    // The first level whose step to the next one lies at or above y; the last level if none.
    std::size_t low = 0, high = FSteps.size();
    while (low < high) {
      const std::size_t middle = (low + high) / 2;
      if (y > FSteps[middle].Above)
        low = middle + 1;
      else
        high = middle;
    }
    const bool tie = low < FSteps.size() && y == FSteps[low].Above && FSteps[low].ExactTie &&
                     FLevels[low + 1].Index < FLevels[low].Index;
    const TLevel& level = FLevels[tie ? low + 1 : low];
    outLight = level.Light;
    return level.Index;
  }

 private:
  std::vector<TPaletteEntry> FEntries;
  std::vector<TLevel> FLevels;
  // Between level i and i + 1 (one fewer than the levels): above (a + b) / 2, rounded down, the next level is
  // nearer; when that half is whole (ExactTie), a y equal to it is as near to both and takes the level of the
  // lower index.
  struct TStep {
    int Above;
    bool ExactTie;
  };
  std::vector<TStep> FSteps;
};
