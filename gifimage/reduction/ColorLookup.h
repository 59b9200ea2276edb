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
  static constexpr std::int16_t EmptyCell = -1;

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
    int index = FIndexCache[cell];
    if (index == EmptyCell) index = Search(red, green, blue, cell);
    const TPaletteEntry& entry = FPalette[index & 0xFF];
    outRed = entry.peRed;
    outGreen = entry.peGreen;
    outBlue = entry.peBlue;
    return static_cast<std::uint8_t>(index);
  }

  // MatchColor for row loops: the cache and entry addresses are held by value, so that the caller's byte stores
  // (which may alias anything) do not force them to be reloaded for every pixel. The same answers as MatchColor;
  // valid while the lookup lives.
  class TRowMatcher {
   public:
    explicit TRowMatcher(TFastColorLookup& lookup)
        : FLookup(&lookup), FCache(lookup.FIndexCache.get()), FEntries(lookup.FPalette.get()) {}
    // red, green and blue 0 to 255, taken as int so that no narrowing lies on a ditherer's dependency chain.
    std::uint8_t MatchColor(int red, int green, int blue, std::uint8_t& outRed, std::uint8_t& outGreen,
                            std::uint8_t& outBlue) const {
      // CellOf: 5 bits of blue at bit 10, of green at bit 5, of red at bit 0.
      const int cell = (blue & 0xF8) << 7 | (green & 0xF8) << 2 | red >> 3;
      int index = FCache[cell];
      if (index == EmptyCell) [[unlikely]]
        index = FLookup->Search(red, green, blue, cell);
      const TPaletteEntry& entry = FEntries[index & 0xFF];
      outRed = entry.peRed;
      outGreen = entry.peGreen;
      outBlue = entry.peBlue;
      return static_cast<std::uint8_t>(index);
    }

   private:
    TFastColorLookup* FLookup;
    const std::int16_t* FCache;
    const TPaletteEntry* FEntries;
  };

 private:
  // Linear search over the entries; stores the answer in the cell.
  int Search(int red, int green, int blue, int cell);

  // 256 entries as the platform returned them (unused ones zero); 32768 cells of -1 or an index.
  std::unique_ptr<TPaletteEntry[]> FPalette;
  std::unique_ptr<std::int16_t[]> FIndexCache;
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
