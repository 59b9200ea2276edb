// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Reading and writing pixels of any stored format as colours. Internal to the platform layer: the bitmap's
// conversions and the canvas share it, so that both read and write every format the same way.

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/Palette.h"

namespace pixelaccess {

inline bool IsIndexed(TPixelFormat f) { return f == pf1bit || f == pf4bit || f == pf8bit; }
inline bool Is24(TPixelFormat f) { return f == pf24bit || f == pfDevice; }

// Reads pixels of one bitmap as colours, with the same expansion as TBitmap::GetPixelColor (5-bit and 6-bit
// channels widened by repeating their top bits; indexes beyond the table read as black).
class PixelReader {
 public:
  explicit PixelReader(const TBitmap& bitmap) : format_(bitmap.PixelFormat()) {
    colours_.fill(clBlack);
    const auto& table = bitmap.ColorTable();
    if (IsIndexed(format_))
      for (std::size_t i = 0; i < table.size() && i < colours_.size(); ++i) colours_[i] = EntryColor(table[i]);
  }

  unsigned Index(const std::uint8_t* row, int x) const {
    switch (format_) {
      case pf1bit: return (row[x >> 3] >> (7 - (x & 7))) & 1u;
      case pf4bit: return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15u;
      case pfDevice:
      case pf8bit:
      case pf15bit:
      case pf16bit:
      case pf24bit:
      case pf32bit:
      case pfCustom: break;
    }
    return row[x];
  }

  TColor At(const std::uint8_t* row, int x) const {
    switch (format_) {
      case pf1bit:
      case pf4bit:
      case pf8bit: return colours_[Index(row, x)];
      case pf15bit: {
        const unsigned w = row[2 * x] | (row[2 * x + 1] << 8);
        const unsigned r = (w >> 10) & 31, g = (w >> 5) & 31, b = w & 31;
        return RGB(std::uint8_t((r << 3) | (r >> 2)), std::uint8_t((g << 3) | (g >> 2)),
                   std::uint8_t((b << 3) | (b >> 2)));
      }
      case pf16bit: {
        const unsigned w = row[2 * x] | (row[2 * x + 1] << 8);
        const unsigned r = (w >> 11) & 31, g = (w >> 5) & 63, b = w & 31;
        return RGB(std::uint8_t((r << 3) | (r >> 2)), std::uint8_t((g << 2) | (g >> 4)),
                   std::uint8_t((b << 3) | (b >> 2)));
      }
      case pf32bit: return RGB(row[4 * x + 2], row[4 * x + 1], row[4 * x]);
      case pfDevice:
      case pf24bit:
      case pfCustom: break;
    }
    return RGB(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
  }

 private:
  TPixelFormat format_;
  std::array<TColor, 256> colours_;
};

// Writes colours into one bitmap; indexed formats take the nearest entry of the bitmap's table (first of equals),
// remembered per colour because pictures repeat colours.
class PixelWriter {
 public:
  explicit PixelWriter(const TBitmap& bitmap) : format_(bitmap.PixelFormat()), table_(bitmap.ColorTable()) {}

  unsigned Nearest(TColor c) {
    if (c == lastColour_ && haveLast_) return lastIndex_;
    unsigned index;
    const auto it = cache_.find(c);
    if (it != cache_.end()) {
      index = it->second;
    } else {
      index = static_cast<unsigned>(NearestEntry(table_.data(), static_cast<int>(table_.size()), c));
      if (cache_.size() < (1u << 16)) cache_.emplace(c, index);
    }
    haveLast_ = true;
    lastColour_ = c;
    lastIndex_ = index;
    return index;
  }

  void PutIndex(std::uint8_t* row, int x, unsigned index) const {
    switch (format_) {
      case pf1bit: {
        const int shift = 7 - (x & 7);
        row[x >> 3] = std::uint8_t((row[x >> 3] & ~(1u << shift)) | ((index & 1u) << shift));
        break;
      }
      case pf4bit: {
        const int shift = (x & 1) ? 0 : 4;
        row[x >> 1] = std::uint8_t((row[x >> 1] & ~(15u << shift)) | ((index & 15u) << shift));
        break;
      }
      case pfDevice:
      case pf8bit:
      case pf15bit:
      case pf16bit:
      case pf24bit:
      case pf32bit:
      case pfCustom: row[x] = std::uint8_t(index); break;
    }
  }

  void Put(std::uint8_t* row, int x, TColor c) {
    const unsigned r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
    switch (format_) {
      case pf1bit:
      case pf4bit:
      case pf8bit: PutIndex(row, x, Nearest(c)); break;
      case pf15bit: {
        const unsigned w = ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
        row[2 * x] = std::uint8_t(w);
        row[2 * x + 1] = std::uint8_t(w >> 8);
        break;
      }
      case pf16bit: {
        const unsigned w = ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
        row[2 * x] = std::uint8_t(w);
        row[2 * x + 1] = std::uint8_t(w >> 8);
        break;
      }
      case pf32bit:
        row[4 * x] = std::uint8_t(b);
        row[4 * x + 1] = std::uint8_t(g);
        row[4 * x + 2] = std::uint8_t(r);
        row[4 * x + 3] = 0;
        break;
      case pfDevice:
      case pf24bit:
      case pfCustom:
        row[3 * x] = std::uint8_t(b);
        row[3 * x + 1] = std::uint8_t(g);
        row[3 * x + 2] = std::uint8_t(r);
        break;
    }
  }

 private:
  TPixelFormat format_;
  const std::vector<TPaletteEntry>& table_;
  std::unordered_map<TColor, unsigned> cache_;
  bool haveLast_ = false;
  TColor lastColour_ = 0;
  unsigned lastIndex_ = 0;
};

}  // namespace pixelaccess
