// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Builds Windows icon files byte by byte for decoder tests. Bitmap images are written with BmpBuilder's
// legend (K W R G B Y C M), one letter per pixel, top row first; '.' marks a pixel of the AND mask, whose colour
// bits are black.

#include <cstdint>
#include <vector>

#include "tests/support/BmpBuilder.h"

namespace testsupport {

struct IconBitmapBuilder {
  int Bits = 24;  // 1, 4, 8 (a colour table of the picture's letters in order of appearance), 24 or 32
  Picture Rows;
  // 32 bits: one hex digit per pixel, alpha = digit * 17 (0 clear, F opaque); empty leaves every alpha 0.
  Picture Alpha;

  // BITMAPINFOHEADER with the height doubled, colour table, colour rows, AND mask rows (both bottom-up, rows
  // padded to four bytes).
  std::vector<std::uint8_t> Build() const;
};

// An icon file of the images in order (bitmap images or whole PNG files). The directory's width, height and
// depth bytes are left 0, as some writers leave them, so that a reader must look at the images themselves.
std::vector<std::uint8_t> IcoFile(const std::vector<std::vector<std::uint8_t>>& images);

}  // namespace testsupport
