// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The device-independent bitmap records of the graphics device interface and the calls that read a bitmap's
// pixels through them.
//
// Records are laid out as stored in Windows BMP files: little-endian fields, no padding, so a record's bytes can
// be written to a file as they are. A bitmap handle is the address of a platform bitmap; nullptr is a handle
// that cannot be queried.

#include <bit>
#include <cstddef>
#include <cstdint>

#include "platform/Palette.h"

class TBitmap;
using HBITMAP = TBitmap*;

static_assert(std::endian::native == std::endian::little, "the DIB records are stored as they lie in memory");

// +0 biSize u32 | +4 biWidth i32 | +8 biHeight i32 (positive: rows bottom-up; negative: top-down) |
// +12 biPlanes u16 | +14 biBitCount u16 | +16 biCompression u32 | +20 biSizeImage u32 | +24 biXPelsPerMeter i32 |
// +28 biYPelsPerMeter i32 | +32 biClrUsed u32 | +36 biClrImportant u32
struct BITMAPINFOHEADER {
  std::uint32_t biSize = 0;
  std::int32_t biWidth = 0;
  std::int32_t biHeight = 0;
  std::uint16_t biPlanes = 0;
  std::uint16_t biBitCount = 0;
  std::uint32_t biCompression = 0;
  std::uint32_t biSizeImage = 0;
  std::int32_t biXPelsPerMeter = 0;
  std::int32_t biYPelsPerMeter = 0;
  std::uint32_t biClrUsed = 0;
  std::uint32_t biClrImportant = 0;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

// One colour table entry of a DIB: blue, green, red, zero.
struct RGBQUAD {
  std::uint8_t rgbBlue = 0;
  std::uint8_t rgbGreen = 0;
  std::uint8_t rgbRed = 0;
  std::uint8_t rgbReserved = 0;
  friend bool operator==(const RGBQUAD&, const RGBQUAD&) = default;
};
static_assert(sizeof(RGBQUAD) == 4);

// A header followed by room for the largest colour table (256 entries): 1064 bytes. A DIB of more than 8 bits
// per pixel uses only the header.
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[256];
};
static_assert(sizeof(BITMAPINFO) == 1064);
static_assert(offsetof(BITMAPINFO, bmiColors) == 40);

inline constexpr std::uint32_t BI_RGB = 0;

// What a query on a bitmap answers: its size and depth (bmBits is always nullptr here: rows are reached through
// TBitmap::ScanLine).
struct BITMAP {
  std::int32_t bmType = 0;
  std::int32_t bmWidth = 0;
  std::int32_t bmHeight = 0;
  std::int32_t bmWidthBytes = 0;
  std::uint16_t bmPlanes = 0;
  std::uint16_t bmBitsPixel = 0;
  void* bmBits = nullptr;
};

// The answer for a DIB section: the BITMAP part, then the section's own header.
struct DIBSECTION {
  BITMAP dsBm;
  BITMAPINFOHEADER dsBmih;
  std::uint32_t dsBitfields[3] = {0, 0, 0};
  void* dshSection = nullptr;
  std::uint32_t dsOffset = 0;
};

// Copies at most size bytes of the bitmap's description into buffer and returns how many were copied; 0 for a
// handle that cannot be queried (nullptr, or an empty bitmap, which has no image). A pfDevice bitmap is
// device-dependent and answers only its BITMAP part; every other format is a DIB section and answers a whole
// DIBSECTION whose header is bottom-up (positive biHeight), biClrUsed = the colour table size for 1, 4 and 8 bits.
int GetObject(HBITMAP bitmap, int size, void* buffer);

// Copies lines DIB rows of bitmap, starting at DIB row startLine, into bits in the format info->bmiHeader asks
// for: biBitCount 1, 4, 8 or 24, BI_RGB, rows padded to whole 32-bit words, bottom-up when biHeight is positive
// (DIB row 0 is the bitmap's bottom row) and top-down when it is negative. biWidth and |biHeight| must be the
// bitmap's size. For 8 bits or fewer the colour table info->bmiColors (2^bits entries) is filled: from palette
// when one is given (entries past its end are zero), else from the bitmap's own table when the bitmap has that
// depth, else from DefaultColorTable of that depth. Pixels keep their indexes when the table is the bitmap's own,
// and otherwise go to the nearest table entry by colour. Returns the number of rows copied (rows outside the
// bitmap are skipped); with bits == nullptr only the colour table is filled and the result is the number of rows
// that would have been copied. 0 when nothing can be done (no bitmap, no info, an unsupported format, a size
// that differs from the bitmap's).
int GetDIBits(HBITMAP bitmap, HPALETTE palette, int startLine, int lines, void* bits, BITMAPINFO* info);

// Finishes pending drawing; drawing here is always finished, so there is nothing to wait for.
inline void GdiFlush() {}
