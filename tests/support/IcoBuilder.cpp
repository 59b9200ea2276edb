// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/IcoBuilder.h"

#include <string>

namespace testsupport {

namespace {

// Encodes icon images and the file around them, low byte first. Build splits a letter picture into
// a colour picture and a mask picture, lets BmpBuilder lay out both as one bitmap and cuts off the
// file header. IcoFile works on finished images, whatever their encoding, and derives each
// directory offset from the sizes before it.
void PutU16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(std::uint8_t(v));
  out.push_back(std::uint8_t(v >> 8));
}
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  PutU16(out, v & 0xFFFF);
  PutU16(out, v >> 16);
}

}  // namespace

std::vector<std::uint8_t> IconBitmapBuilder::Build() const {
  const int height = static_cast<int>(Rows.size());
  // The first row sets the width, so the other rows, and Alpha when given, must be at least as
  // long.
  const int width = height == 0 ? 0 : static_cast<int>(Rows[0].size());
  Picture colours = Rows, mask = Rows;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const bool masked = Rows[y][x] == '.';
      // A set mask bit keeps the background and the colour is then XORed onto it, so only black
      // leaves it unchanged.
      if (masked) colours[y][x] = 'K';
      mask[y][x] = masked ? 'W' : 'K';
    }

  BmpBuilder bmp;
  bmp.Width = width;
  bmp.Height = 2 * height;
  bmp.BitCount = static_cast<std::uint16_t>(Bits);
  if (Bits <= 8) {
    // One letter list feeds both the table and the packing, so indices agree. Rows "R." and "GR"
    // give "RKG": a masked pixel can add black.
    std::string letters;
    for (const std::string& row : colours)
      for (char c : row)
        if (letters.find(c) == std::string::npos) letters += c;
    bmp.Table = TableOf(letters);
    bmp.ColorsUsed = static_cast<std::uint32_t>(letters.size());
    bmp.Pixels = PackIndexed(Bits, colours, letters);
  } else if (Bits == 24) {
    bmp.Pixels = PackDirect(24, colours);
  } else {
    // Blue, green, red, alpha; rows of 4-byte pixels need no padding.
    for (int y = height - 1; y >= 0; --y)
      for (int x = 0; x < width; ++x) {
        const TColor c = LegendColor(colours[y][x]);
        const char digit = Alpha.empty() ? '0' : Alpha[y][x];
        // Hex letters must be uppercase: '8' gives 136, 'F' gives 255.
        const int alpha = (digit <= '9' ? digit - '0' : digit - 'A' + 10) * 17;
        for (std::uint8_t b : {GetBValue(c), GetGValue(c), GetRValue(c), std::uint8_t(alpha)}) bmp.Pixels.push_back(b);
      }
  }
  const std::vector<std::uint8_t> maskRows = PackIndexed(1, mask, "KW");
  bmp.Pixels.insert(bmp.Pixels.end(), maskRows.begin(), maskRows.end());
  std::vector<std::uint8_t> file = bmp.Build();
  // An icon's bitmap has no 14-byte file header.
  file.erase(file.begin(), file.begin() + 14);
  return file;
}

std::vector<std::uint8_t> IcoFile(const std::vector<std::vector<std::uint8_t>>& images) {
  std::vector<std::uint8_t> out;
  PutU16(out, 0);
  PutU16(out, 1);
  PutU16(out, static_cast<std::uint32_t>(images.size()));
  // Image data begins after the 6-byte header and 16 bytes per entry, so at 38 for two images.
  std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
  for (const auto& image : images) {
    for (int i = 0; i < 4; ++i) out.push_back(0);  // width, height, colours, reserved
    PutU16(out, 1);                                // planes
    PutU16(out, 0);                                // bits per pixel
    PutU32(out, static_cast<std::uint32_t>(image.size()));
    PutU32(out, offset);
    offset += static_cast<std::uint32_t>(image.size());
  }
  for (const auto& image : images) out.insert(out.end(), image.begin(), image.end());
  return out;
}

}  // namespace testsupport
