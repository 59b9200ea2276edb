// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/BmpBuilder.h"

#include <stdexcept>

namespace testsupport {

namespace {

// Writes the low bytes of value least significant first, so 54 in four bytes becomes 36 00 00 00
// in hex. It overwrites in place and never grows the vector, so the range must already exist.
void Put(std::vector<std::uint8_t>& out, std::size_t at, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void Append(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
  // Growing first gives Put the room it needs; size minus bytes is then the old end.
  out.resize(out.size() + bytes);
  Put(out, out.size() - bytes, value, bytes);
}

// Rows padded to four bytes, in file order.
std::vector<std::uint8_t> StoreRows(const std::vector<std::vector<std::uint8_t>>& rows, bool topDown) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // A copy, so that padding leaves the caller's rows alone.
    std::vector<std::uint8_t> row = rows[topDown ? i : rows.size() - 1 - i];
    // Rounds up to a multiple of four: one 24-bit pixel, 3 bytes, becomes 4.
    row.resize((row.size() + 3) / 4 * 4, 0);
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

}  // namespace

TColor LegendColor(char letter) {
  switch (letter) {
    case 'K': return clBlack;
    case 'W': return clWhite;
    case 'R': return clRed;
    case 'G': return clLime;
    case 'B': return clBlue;
    case 'Y': return clYellow;
    case 'C': return clAqua;
    case 'M': return clFuchsia;
  }
  throw std::invalid_argument(std::string("no colour for letter ") + letter);
}

std::vector<TColor> TableOf(const std::string& letters) {
  std::vector<TColor> table;
  for (char c : letters) table.push_back(LegendColor(c));
  return table;
}

std::vector<std::uint8_t> BmpBuilder::Build() const {
  // The 14-byte file header and the info header start zeroed, so fields not set below stay zero.
  std::vector<std::uint8_t> out(14 + HeaderSize, 0);
  out[0] = 'B';
  out[1] = 'M';
  Put(out, 14, HeaderSize, 4);
  // The 12-byte header has 16-bit sizes, which moves planes and bit count to earlier offsets.
  if (HeaderSize == 12) {
    Put(out, 18, static_cast<std::uint16_t>(Width), 2);
    Put(out, 20, static_cast<std::uint16_t>(Height), 2);
    Put(out, 22, Planes, 2);
    Put(out, 24, BitCount, 2);
  } else {
    Put(out, 18, static_cast<std::uint32_t>(Width), 4);
    // A negative height goes out as two's complement: -2 is stored as FE FF FF FF.
    Put(out, 22, static_cast<std::uint32_t>(Height), 4);
    Put(out, 26, Planes, 2);
    Put(out, 28, BitCount, 2);
    // A 16-byte header ends at offset 30, so these fields would lie past it.
    if (HeaderSize >= 40) {
      Put(out, 30, Compression, 4);
      Put(out, 34, Pixels.size(), 4);
      Put(out, 46, ColorsUsed, 4);
    }
  }
  if (HeaderSize >= 52 && HeaderSize != 64) {
    // Stops at the header's end: 52 bytes hold three masks, 56 hold four, and further ones are not
    // written.
    for (std::size_t i = 0; i < Masks.size() && 40 + 4 * i + 4 <= HeaderSize; ++i)
      Put(out, 14 + 40 + 4 * i, Masks[i], 4);
  } else {
    for (std::uint32_t m : Masks) Append(out, m, 4);
  }
  for (TColor c : Table) {
    out.push_back(GetBValue(c));
    out.push_back(GetGValue(c));
    out.push_back(GetRValue(c));
    if (HeaderSize != 12) out.push_back(0);
  }
  out.insert(out.end(), Gap.begin(), Gap.end());
  // Must run between Gap and Pixels, while the size equals the pixel offset, 54 for a plain
  // 40-byte header. An explicit OffBits changes only this field, not where the pixels go.
  Put(out, 10, OffBits.value_or(static_cast<std::uint32_t>(out.size())), 4);
  out.insert(out.end(), Pixels.begin(), Pixels.end());
  // Comes last because it needs the final length.
  Put(out, 2, out.size(), 4);
  return out;
}

std::vector<std::uint8_t> PackIndexed(int bits, const Picture& rows, const std::string& letters, bool topDown) {
  std::vector<std::vector<std::uint8_t>> packed;
  for (const std::string& text : rows) {
    std::vector<std::uint8_t> row((text.size() * bits + 7) / 8, 0);
    for (std::size_t x = 0; x < text.size(); ++x) {
      // With a repeated letter the first position wins.
      const std::size_t index = letters.find(text[x]);
      if (index == std::string::npos) throw std::invalid_argument("letter not in the table");
      const std::size_t bit = x * bits;
      // The leftmost pixel takes the highest bits: at 4 bits, x = 0 shifts by 4 and x = 1 by 0. An
      // index must fit in the given bits or it spills into its neighbour.
      row[bit / 8] = static_cast<std::uint8_t>(row[bit / 8] | (index << (8 - bits - bit % 8)));
    }
    packed.push_back(row);
  }
  return StoreRows(packed, topDown);
}

std::vector<std::uint8_t> PackDirect(int bits, const Picture& rows, std::vector<std::uint32_t> masks, bool topDown) {
  if (masks.empty())
    masks = bits == 16 ? std::vector<std::uint32_t>{0x7C00, 0x03E0, 0x001F}
                       : std::vector<std::uint32_t>{0xFF0000, 0x00FF00, 0x0000FF};
  std::vector<std::vector<std::uint8_t>> packed;
  for (const std::string& text : rows) {
    std::vector<std::uint8_t> row;
    for (char letter : text) {
      const TColor c = LegendColor(letter);
      // Masks play no part at 24 bits.
      if (bits == 24) {
        row.push_back(GetBValue(c));
        row.push_back(GetGValue(c));
        row.push_back(GetRValue(c));
        continue;
      }
      const std::uint8_t channel[3] = {GetRValue(c), GetGValue(c), GetBValue(c)};
      std::uint64_t pixel = 0;
      for (int i = 0; i < 3; ++i) {
        // A zero mask has no set bit, so the search below would never end.
        if (masks[i] == 0) continue;
        int shift = 0;
        while (((masks[i] >> shift) & 1) == 0) ++shift;
        const std::uint64_t max = std::uint64_t(masks[i]) >> shift;
        // Scales 0..255 to 0..max with rounding: for mask 7C00, 255 gives (255 * 31 + 127) / 255 =
        // 31, shifted by 10.
        pixel |= ((channel[i] * max + 127) / 255) << shift;
      }
      Append(row, pixel, bits / 8);
    }
    packed.push_back(row);
  }
  return StoreRows(packed, topDown);
}

}  // namespace testsupport
