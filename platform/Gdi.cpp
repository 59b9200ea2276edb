// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/Gdi.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "platform/Bitmap.h"

namespace {

bool IsIndexed(TPixelFormat f) { return f == pf1bit || f == pf4bit || f == pf8bit; }

RGBQUAD Quad(const TPaletteEntry& e) { return RGBQUAD{e.peBlue, e.peGreen, e.peRed, 0}; }

// Index of a pixel of an indexed row; pixels are packed from the most significant bits.
unsigned IndexAt(const std::uint8_t* row, int x, int bits) {
  // The high bits hold the leftmost pixel. At 1 bit, x = 10 is in byte 1, shifted right by 5; at 4
  // bits, x = 5 is the low half of byte 2.
  switch (bits) {
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1u;
    case 4: return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15u;
    default: return row[x];
  }
}

// The packed depths OR the index in, so the row must be zero beforehand and each pixel written
// once; GetDIBits clears every row for this.
void PutIndex(std::uint8_t* row, int x, int bits, unsigned index) {
  switch (bits) {
    case 1: row[x >> 3] = std::uint8_t(row[x >> 3] | ((index & 1u) << (7 - (x & 7)))); break;
    case 4: row[x >> 1] = std::uint8_t(row[x >> 1] | ((index & 15u) << ((x & 1) ? 0 : 4))); break;
    default: row[x] = std::uint8_t(index); break;
  }
}

}  // namespace

int GetObject(HBITMAP bitmap, int size, void* buffer) {
  if (bitmap == nullptr || bitmap->Empty() || buffer == nullptr || size <= 0) return 0;
  DIBSECTION section;
  section.dsBm.bmWidth = bitmap->Width();
  section.dsBm.bmHeight = bitmap->Height();
  section.dsBm.bmWidthBytes = bitmap->RowBytes();
  section.dsBm.bmPlanes = 1;
  section.dsBm.bmBitsPixel = static_cast<std::uint16_t>(bitmap->BitsPerPixel());
  // BITMAP is the first member of DIBSECTION, so one local record serves both answers and only the
  // copied length differs.
  std::size_t answer = sizeof(BITMAP);
  if (bitmap->PixelFormat() != pfDevice) {
    BITMAPINFOHEADER& h = section.dsBmih;
    h.biSize = sizeof(BITMAPINFOHEADER);
    h.biWidth = bitmap->Width();
    h.biHeight = bitmap->Height();
    h.biPlanes = 1;
    h.biBitCount = static_cast<std::uint16_t>(bitmap->BitsPerPixel());
    h.biCompression = BI_RGB;
    // Multiplied in 64 bits so that the product cannot overflow a signed int before it is
    // narrowed.
    h.biSizeImage = static_cast<std::uint32_t>(static_cast<std::uint64_t>(bitmap->RowBytes()) * bitmap->Height());
    if (IsIndexed(bitmap->PixelFormat())) h.biClrUsed = static_cast<std::uint32_t>(bitmap->ColorTable().size());
    answer = sizeof(DIBSECTION);
  }
  // A short buffer gets a leading part: a caller passing sizeof(BITMAP) for a DIB section receives
  // just that record.
  const std::size_t n = std::min(answer, static_cast<std::size_t>(size));
  std::memcpy(buffer, &section, n);
  return static_cast<int>(n);
}

int GetDIBits(HBITMAP bitmap, HPALETTE palette, int startLine, int lines, void* bits, BITMAPINFO* info) {
  if (bitmap == nullptr || info == nullptr || bitmap->Empty()) return 0;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  const int depth = h.biBitCount;
  if ((depth != 1 && depth != 4 && depth != 8 && depth != 24) || h.biCompression != BI_RGB) return 0;
  // Widened before abs, because the lowest 32-bit value has no positive counterpart in 32 bits.
  const std::int64_t height = std::abs(static_cast<std::int64_t>(h.biHeight));
  if (h.biWidth != bitmap->Width() || height != bitmap->Height()) return 0;

  // The colour table handed out, and whether the bitmap's own indexes are valid in it.
  std::vector<TPaletteEntry> table;
  bool ownTable = false;
  if (depth <= 8) {
    const std::size_t size = std::size_t(1) << depth;
    if (palette != nullptr) {
      // Cut to 2^depth entries so that a nearest-entry search cannot yield an index too wide for
      // the pixel: at 4 bits, 256 entries become 16.
      table.assign(palette->Entries.begin(),
                   palette->Entries.begin() + static_cast<std::ptrdiff_t>(std::min(size, palette->Entries.size())));
    } else if (bitmap->BitsPerPixel() == depth && IsIndexed(bitmap->PixelFormat())) {
      table = bitmap->ColorTable();
    } else {
      table = DefaultColorTable(depth == 1 ? pf1bit : depth == 4 ? pf4bit : pf8bit);
    }
    // Compared by content, so a given palette equal to the bitmap's table also keeps the indexes.
    // Entries of the same colour then stay distinct, which a search by colour would merge.
    ownTable = bitmap->BitsPerPixel() == depth && IsIndexed(bitmap->PixelFormat()) && table == bitmap->ColorTable();
    for (std::size_t i = 0; i < size; ++i) info->bmiColors[i] = i < table.size() ? Quad(table[i]) : RGBQUAD{};
  }

  const std::int64_t first = std::max<std::int64_t>(startLine, 0);
  const std::int64_t last = std::min<std::int64_t>(static_cast<std::int64_t>(startLine) + std::max(lines, 0), height);
  if (last <= first) return 0;
  if (bits == nullptr) return static_cast<int>(last - first);

  const std::size_t rowBytes =
      AlignedBytes(static_cast<std::uint32_t>(h.biWidth), static_cast<std::uint32_t>(depth), 32);
  // Pictures repeat colours: one nearest-entry search per distinct colour.
  std::unordered_map<TColor, unsigned> nearest;
  auto lookup = [&](TColor c) {
    auto it = nearest.find(c);
    if (it != nearest.end()) return it->second;
    const unsigned i =
        table.empty() ? 0u : static_cast<unsigned>(NearestEntry(table.data(), static_cast<int>(table.size()), c));
    // The cache stops growing at 65,536 colours; further colours are searched each time, with the
    // same result.
    if (nearest.size() < (1u << 16)) nearest.emplace(c, i);
    return i;
  };
  for (std::int64_t line = first; line < last; ++line) {
    // Offset from startLine, not first: with startLine -2, DIB row 0 lands two rows into bits and
    // the space before it is left untouched.
    std::uint8_t* out = static_cast<std::uint8_t*>(bits) + static_cast<std::size_t>(line - startLine) * rowBytes;
    // Also zeroes the padding at the row's end.
    std::memset(out, 0, rowBytes);
    const int y = static_cast<int>(h.biHeight > 0 ? height - 1 - line : line);
    const std::uint8_t* in = bitmap->ScanLine(y);
    for (int x = 0; x < h.biWidth; ++x) {
      if (depth == 24) {
        const TColor c = bitmap->GetPixelColor(x, y);
        out[3 * x] = GetBValue(c);
        out[3 * x + 1] = GetGValue(c);
        out[3 * x + 2] = GetRValue(c);
      } else if (ownTable) {
        PutIndex(out, x, depth, IndexAt(in, x, depth));
      } else {
        PutIndex(out, x, depth, lookup(bitmap->GetPixelColor(x, y)));
      }
    }
  }
  return static_cast<int>(last - first);
}
