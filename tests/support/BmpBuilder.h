// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Builds Windows BMP files byte by byte for decoder tests, without TBitmap's writer, so that a fault shared by our
// writer and our reader cannot hide. Pictures are rows of text, top row first, one letter per pixel:
// K black, W white, R red, G green (00FF00), B blue, Y yellow, C cyan, M magenta.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Types.h"

namespace testsupport {

using Picture = std::vector<std::string>;

TColor LegendColor(char letter);

struct BmpBuilder {
  std::uint32_t HeaderSize = 40;  // 12, 16, 40, 52, 56, 64, 108 or 124; the header's other bytes are zero
  std::int32_t Width = 1;
  std::int32_t Height = 1;  // negative: top-down
  std::uint16_t Planes = 1;
  std::uint16_t BitCount = 24;
  std::uint32_t Compression = 0;
  std::uint32_t ColorsUsed = 0;
  std::vector<std::uint32_t> Masks;      // at +40 of a 52-byte or longer header, else right after the header
  std::vector<TColor> Table;             // RGBQUAD entries, RGBTRIPLE with a 12-byte header
  std::vector<std::uint8_t> Gap;         // bytes between the table and the pixels
  std::vector<std::uint8_t> Pixels;      // exactly as stored in the file
  std::optional<std::uint32_t> OffBits;  // default: where the pixels really start

  std::vector<std::uint8_t> Build() const;
};

// The colours of letters, in order: TableOf("KW") is black, white.
std::vector<TColor> TableOf(const std::string& letters);

// Pixel rows of an indexed picture (1, 4 or 8 bits); a pixel's index is the position of its letter in
// `letters`. Rows are padded to four bytes and stored bottom row first unless topDown.
std::vector<std::uint8_t> PackIndexed(int bits, const Picture& rows, const std::string& letters, bool topDown = false);

// Pixel rows of a direct-colour picture. 24 bits: blue, green, red. 16 and 32 bits: little-endian words with each
// colour scaled into its mask (red, green, blue); no masks means 5-5-5 for 16 bits and 8-8-8 for 32.
std::vector<std::uint8_t> PackDirect(int bits, const Picture& rows, std::vector<std::uint32_t> masks = {},
                                     bool topDown = false);

}  // namespace testsupport
