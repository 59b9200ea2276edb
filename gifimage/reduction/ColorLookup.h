// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Colour lookups: which entry of a target palette represents a 24-bit colour.
//
// Every lookup answers with the palette index and writes that entry's own red, green and blue, which the
// ditherers need to measure the error they diffuse. TFastColorLookup serves any palette and caches one answer
// per 5-5-5 colour cell; the three fixed lookups compute the index for palettes of a known layout (the 216-colour
// web cube, the 256-grey ramp, black and white).
//
// The concrete classes are final so that callers that know the class (the ditherers' row loops) call MatchColor
// without virtual dispatch and can inline it.

#include <cstdint>
#include <memory>

#include "platform/Palette.h"

class TColorLookup {
 public:
  // Every lookup is built from a palette handle, so that lookups can be made by class; only TFastColorLookup
  // reads it, and only during construction.
  explicit TColorLookup(HPALETTE /*palette*/) {}
  virtual ~TColorLookup() = default;
  TColorLookup(const TColorLookup&) = delete;
  TColorLookup& operator=(const TColorLookup&) = delete;

  // How many indexes MatchColor can return; 0 means the lookup is unusable and must not be asked.
  int EntryCount() const { return FEntryCount; }

  // Returns the palette index for (red, green, blue) and writes the colour of that entry to the out bytes.
  virtual std::uint8_t MatchColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t& outRed,
                                  std::uint8_t& outGreen, std::uint8_t& outBlue) = 0;

 protected:
  int FEntryCount = 0;
};

// Nearest entry by city-block distance, the lowest index winning ties, with one cached answer per colour cell.
// The cache is seeded with the palette's own colours and filled by the queries, so a colour whose cell was
// answered before gets that answer even when another entry is nearer: the answers depend on the query order.
class TFastColorLookup final : public TColorLookup {
 public:
  static constexpr int CellCount = 32768;

  // Copies entries 0 to 255 of palette (none for nullptr); the caller keeps and may delete the palette.
  // Raises EOutOfMemory when the copy or the cache cannot be allocated.
  explicit TFastColorLookup(HPALETTE palette);

  // The five high bits of each channel, blue in the highest bits: 0 to 32767.
  static constexpr int CellOf(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    return (blue >> 3) << 10 | (green >> 3) << 5 | (red >> 3);
  }

  std::uint8_t MatchColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t& outRed,
                          std::uint8_t& outGreen, std::uint8_t& outBlue) override {
    const int cell = CellOf(red, green, blue);
    std::uint32_t answer = FIndexCache[cell];
    if (answer == FEmptyCell) answer = Search(red, green, blue, cell);
    return Unpack(answer, outRed, outGreen, outBlue);
  }

  // MatchColor for row loops: the cache and entry addresses are held by value, so that the caller's byte stores
  // (which may alias anything) do not force them to be reloaded for every pixel. The same answers as MatchColor;
  // valid while the lookup lives.
  class TRowMatcher {
   public:
    explicit TRowMatcher(TFastColorLookup& lookup)
        : FLookup(&lookup), FCache(lookup.FIndexCache.get()), FEmpty(lookup.FEmptyCell) {}
    // red, green and blue 0 to 255, taken as int so that no narrowing lies on a ditherer's dependency chain.
    std::uint8_t MatchColor(int red, int green, int blue, std::uint8_t& outRed, std::uint8_t& outGreen,
                            std::uint8_t& outBlue) const {
      // CellOf: 5 bits of blue at bit 10, of green at bit 5, of red at bit 0.
      const int cell = (blue & 0xF8) << 7 | (green & 0xF8) << 2 | red >> 3;
      std::uint32_t answer = FCache[cell];
      if (answer == FEmpty) [[unlikely]]
        answer = FLookup->Search(red, green, blue, cell);
      return Unpack(answer, outRed, outGreen, outBlue);
    }

   private:
    TFastColorLookup* FLookup;
    const std::uint32_t* FCache;
    std::uint32_t FEmpty;
  };

 private:
  // A cell holds its answer whole, index in bits 0-7 and the entry's red, green and blue in bits 8-31, so that a
  // ditherer's dependency chain has one memory read per pixel, not two.
  static std::uint32_t Pack(int index, const TPaletteEntry& e) {
    return std::uint32_t(index) | std::uint32_t(e.peRed) << 8 | std::uint32_t(e.peGreen) << 16 |
           std::uint32_t(e.peBlue) << 24;
  }
  static std::uint8_t Unpack(std::uint32_t answer, std::uint8_t& red, std::uint8_t& green, std::uint8_t& blue) {
    red = static_cast<std::uint8_t>(answer >> 8);
    green = static_cast<std::uint8_t>(answer >> 16);
    blue = static_cast<std::uint8_t>(answer >> 24);
    return static_cast<std::uint8_t>(answer);
  }

  // Linear search over the entries; stores the packed answer in the cell and returns it.
  std::uint32_t Search(int red, int green, int blue, int cell);

  // 256 entries as the platform returned them (unused ones zero); 32768 cells, each FEmptyCell or a packed
  // answer. FEmptyCell is index 0 with a colour that differs from entry 0's, which no answer can be.
  std::unique_ptr<TPaletteEntry[]> FPalette;
  std::unique_ptr<std::uint32_t[]> FIndexCache;
  std::uint32_t FEmptyCell = 0;
};

// The 216-colour web cube: index red level x 36 + green level x 6 + blue level, level = (value + 3) div 51.
class TNetscapeColorLookup final : public TColorLookup {
 public:
  explicit TNetscapeColorLookup(HPALETTE palette) : TColorLookup(palette) { FEntryCount = 216; }

  std::uint8_t MatchColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t& outRed,
                          std::uint8_t& outGreen, std::uint8_t& outBlue) override {
    const int r = (red + 3) / 51, g = (green + 3) / 51, b = (blue + 3) / 51;
    outRed = static_cast<std::uint8_t>(r * 51);
    outGreen = static_cast<std::uint8_t>(g * 51);
    outBlue = static_cast<std::uint8_t>(b * 51);
    return static_cast<std::uint8_t>(r * 36 + g * 6 + b);
  }
};

// The 256-grey ramp: index = luminance with weights 77, 150, 29 (sum 256).
class TGrayScaleLookup final : public TColorLookup {
 public:
  explicit TGrayScaleLookup(HPALETTE palette) : TColorLookup(palette) { FEntryCount = 256; }

  std::uint8_t MatchColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t& outRed,
                          std::uint8_t& outGreen, std::uint8_t& outBlue) override {
    const auto grey = static_cast<std::uint8_t>((red * 77 + green * 150 + blue * 29) >> 8);
    outRed = outGreen = outBlue = grey;
    return grey;
  }
};

// Black (index 0) and white (index 1), split at a weighted luminance above 127 x 256.
class TMonochromeLookup final : public TColorLookup {
 public:
  explicit TMonochromeLookup(HPALETTE palette) : TColorLookup(palette) { FEntryCount = 2; }

  std::uint8_t MatchColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t& outRed,
                          std::uint8_t& outGreen, std::uint8_t& outBlue) override {
    const bool white = red * 77 + green * 150 + blue * 29 > 127 * 256;
    outRed = outGreen = outBlue = white ? 255 : 0;
    return white ? 1 : 0;
  }
};
