// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// EXIF orientation: how the stored pixels are to be turned and mirrored to stand upright.

#include <cstddef>
#include <cstdint>

#include "platform/Bitmap.h"
#include "platform/PictureReading.h"

// The orientation EXIF data records (TIFF tag 0x0112 of IFD 0), 1 to 8: 1 upright, 2 mirrored left to right,
// 3 turned half round, 4 mirrored top to bottom, 5 mirrored along the main diagonal (transposed), 6 to be turned a
// quarter clockwise, 7 mirrored along the other diagonal, 8 to be turned a quarter counter-clockwise. exif is the
// APP1 payload ("Exif\0\0" and a TIFF structure) or a bare TIFF structure (PNG's eXIf, WebP's EXIF chunk); parsed
// with libexif. 1 for no data, damaged data or a value out of range.
int ExifOrientation(const std::uint8_t* exif, std::size_t size);

// Whether the orientation swaps width and height (5 to 8).
constexpr bool OrientationTransposes(int orientation) { return orientation >= 5 && orientation <= 8; }

// The eight orientations are the turns and mirrors of a rectangle: each is a left-to-right mirror or none, then
// 0 to 3 quarter turns clockwise (1: none, none; 2: mirror, none; 3: none, 2; 4: mirror, 2; 5: mirror, 3; 6: none,
// 1; 7: mirror, 1; 8: none, 3). Two in a row are one: since a mirror turns a turn the other way round, the second
// (m2, k2) after the first (m1, k1) is (m1 xor m2, k2 + k1 when m2 is none, else k2 - k1), quarters modulo 4.

// The orientation that applies first and then then (both 1 to 8; a value out of range counts as 1).
int ComposeOrientations(int first, int then);
// The orientation of a left-to-right mirror (when mirror) followed by quarterTurns quarter turns clockwise (taken
// modulo 4, so -1 is a quarter counter-clockwise).
int TurnOrientation(int quarterTurns, bool mirror);
// What a reader applies to a file that records orientation: the file's (when reading.AutoOrient), then
// reading.Turn.
inline int ReadOrientation(const TPictureReading& reading, int fileOrientation) {
  return ComposeOrientations(reading.AutoOrient ? fileOrientation : 1, reading.Turn);
}

// The 24-bit picture stood upright as orientation says: 1 (or any value out of range) hands it back untouched,
// 2 to 4 rework its own rows, 5 to 8 make a bitmap of the swapped size (the picture's memory twice, briefly).
TBitmap Orient(TBitmap picture, int orientation);

// Mirrors one row of width 3-byte pixels left to right in place.
void MirrorRow(std::uint8_t* row, int width);
