// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/Icon.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "platform/Canvas.h"
#include "platform/Errors.h"
#include "platform/LittleEndian.h"
#include "platform/PngImage.h"
#include "platform/RasterImage.h"

namespace {

const std::string kKind = "Icon";

[[noreturn]] void Invalid() { rasterimage::RaiseInvalid(kKind); }

using littleendian::GetI32;
using littleendian::GetU16;
using littleendian::GetU32;
std::uint32_t BigU32(const std::uint8_t* p) { return (std::uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }

constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// One image of the file as its own header describes it (the directory's sizes and depths are often wrong).
struct TEntry {
  const std::uint8_t* Data = nullptr;
  std::size_t Size = 0;
  bool Png = false;
  std::int64_t Width = 0;
  std::int64_t Height = 0;
  int Bits = 0;
};

// Fills e from the image's header; false when the image cannot be one of ours.
bool ReadEntryHeader(TEntry& e) {
  const std::uint8_t* d = e.Data;
  if (e.Size >= 8 && std::memcmp(d, kPngSignature, 8) == 0) {
    // +8 chunk length u32be | +12 "IHDR" | +16 width u32be | +20 height u32be | +24 bit depth | +25 colour type
    if (e.Size < 26 || std::memcmp(d + 12, "IHDR", 4) != 0) return false;
    static constexpr int kChannels[7] = {1, 0, 3, 1, 2, 0, 4};  // by colour type; 0 = no such type
    const int type = d[25];
    if (type > 6 || kChannels[type] == 0) return false;
    e.Png = true;
    e.Width = BigU32(d + 16);
    e.Height = BigU32(d + 20);
    e.Bits = d[24] * kChannels[type];
    // Sides are at most 2^31 - 1, which also keeps the area inside 64 bits.
    return e.Width > 0 && e.Height > 0 && e.Width <= 0x7FFFFFFF && e.Height <= 0x7FFFFFFF;
  }
  // BITMAPINFOHEADER: +0 header size u32 | +4 width i32 | +8 height i32, twice the image's (colour rows, then
  // mask rows) | +12 planes u16 | +14 bits per pixel u16 | +16 compression u32 (0: none) | +32 colours used u32
  if (e.Size < 40) return false;
  const std::uint32_t headerSize = GetU32(d);
  const std::int32_t width = GetI32(d + 4), doubleHeight = GetI32(d + 8);
  const std::uint32_t bits = GetU16(d + 14);
  if (headerSize < 40 || headerSize > e.Size || GetU32(d + 16) != 0) return false;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return false;
  e.Width = width;
  e.Height = doubleHeight / 2;
  e.Bits = static_cast<int>(bits);
  return e.Width > 0 && e.Height > 0;
}

struct TDecoded {
  int Width = 0;
  int Height = 0;
  TMemoryBlock Pixels;  // blue, green, red, alpha
};

TMemoryBlock Allocate(std::size_t bytes) {
  TMemoryBlock block;
  try {
    block.resize(bytes);
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory(SOutOfMemory);
  }
  return block;
}

TDecoded DecodeBitmapEntry(const TEntry& e, const TPictureLimits& limits) {
  const std::uint8_t* d = e.Data;
  rasterimage::CheckPixelCount(kKind, e.Width, e.Height, limits);
  const auto width = static_cast<std::size_t>(e.Width), height = static_cast<std::size_t>(e.Height);
  const int bits = e.Bits;
  const std::size_t headerSize = GetU32(d);
  const std::uint32_t coloursUsed = GetU32(d + 32);
  if (coloursUsed > 256) Invalid();
  const std::size_t tableSize = bits <= 8 ? (coloursUsed != 0 ? coloursUsed : std::size_t(1) << bits) : coloursUsed;
  // Rows of both bitmaps are padded to four bytes and stored bottom-up; sides below 2^31, so no overflow.
  const std::size_t colourRow = (width * static_cast<std::size_t>(bits) + 31) / 32 * 4;
  const std::size_t maskRow = (width + 31) / 32 * 4;
  const std::size_t colourStart = headerSize + tableSize * 4;
  const std::size_t maskStart = colourStart + colourRow * height;
  if (maskStart + maskRow * height > e.Size) Invalid();

  // The colour table: blue, green, red, unused; indexes beyond it are black.
  std::uint8_t table[256][3] = {};
  if (bits <= 8)
    for (std::size_t i = 0; i < tableSize && i < (std::size_t(1) << bits); ++i)
      std::memcpy(table[i], d + headerSize + 4 * i, 3);

  TDecoded out;
  out.Width = static_cast<int>(width);
  out.Height = static_cast<int>(height);
  out.Pixels = Allocate(width * height * 4);
  bool anyAlpha = false;
  for (std::size_t y = 0; y < height; ++y) {
    const std::uint8_t* src = d + colourStart + (height - 1 - y) * colourRow;
    std::uint8_t* px = out.Pixels.data() + y * width * 4;
    for (std::size_t x = 0; x < width; ++x, px += 4) {
      switch (bits) {
        case 1:
        case 4:
        case 8: {
          const unsigned index = bits == 8   ? src[x]
                                 : bits == 4 ? (src[x >> 1] >> ((x & 1) ? 0 : 4)) & 15u
                                             : (src[x >> 3] >> (7 - (x & 7))) & 1u;
          std::memcpy(px, table[index], 3);
          px[3] = 255;
          break;
        }
        case 24:
          std::memcpy(px, src + 3 * x, 3);
          px[3] = 255;
          break;
        default:
          std::memcpy(px, src + 4 * x, 4);
          anyAlpha = anyAlpha || px[3] != 0;
          break;
      }
    }
  }
  // A 32-bit image whose alpha is all 0 predates alpha icons: its AND mask decides, as for the other depths.
  // With alpha, the AND mask is ignored.
  if (bits == 32 && anyAlpha) return out;
  for (std::size_t y = 0; y < height; ++y) {
    const std::uint8_t* mask = d + maskStart + (height - 1 - y) * maskRow;
    std::uint8_t* px = out.Pixels.data() + y * width * 4;
    for (std::size_t x = 0; x < width; ++x, px += 4) px[3] = ((mask[x >> 3] >> (7 - (x & 7))) & 1u) ? 0 : 255;
  }
  return out;
}

// Destination offset i (0 .. dstLen-1) to the source offset under its centre, floor((i + 1/2) * srcLen / dstLen).
std::int64_t MapOffset(std::int64_t i, std::int64_t srcLen, std::int64_t dstLen) {
  return (2 * i + 1) * srcLen / (2 * dstLen);
}

std::uint8_t Blend(unsigned c, unsigned d, unsigned a) {
  return static_cast<std::uint8_t>((c * a + d * (255 - a) + 127) / 255);
}

}  // namespace

void TIcon::SetWidth(int) { throw EInvalidGraphicOperation("Cannot change the size of an icon"); }
void TIcon::SetHeight(int) { throw EInvalidGraphicOperation("Cannot change the size of an icon"); }

void TIcon::LoadFromStream(TStream& stream) {
  const TMemoryBlock bytes = rasterimage::ReadRest(stream, kKind);
  const std::uint8_t* d = bytes.data();
  const std::size_t size = bytes.size();
  // ICONDIR: +0 reserved u16 = 0 | +2 type u16 = 1 (icon) | +4 image count u16, then the entries.
  if (size < 6 || GetU16(d) != 0 || GetU16(d + 2) != 1) Invalid();
  const std::size_t count = GetU16(d + 4);
  if (count == 0 || 6 + 16 * count > size) Invalid();

  // ICONDIRENTRY, 16 bytes: +0 width u8 | +1 height u8 | +2 colours u8 | +3 reserved | +4 planes u16 |
  // +6 bits per pixel u16 | +8 image bytes u32 | +12 image offset u32 from the file's start.
  TEntry best;
  bool found = false;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* entry = d + 6 + 16 * i;
    const std::size_t length = GetU32(entry + 8), offset = GetU32(entry + 12);
    if (offset > size || length > size - offset) continue;
    TEntry e;
    e.Data = d + offset;
    e.Size = length;
    if (!ReadEntryHeader(e)) continue;
    if (!found || e.Width * e.Height > best.Width * best.Height ||
        (e.Width * e.Height == best.Width * best.Height && e.Bits > best.Bits)) {
      best = e;
      found = true;
    }
  }
  if (!found) Invalid();

  TDecoded decoded;
  if (best.Png) {
    TBGRAPicture picture = DecodePng(best.Data, best.Size, kKind, PictureLimits());
    decoded.Width = picture.Width;
    decoded.Height = picture.Height;
    decoded.Pixels = std::move(picture.Pixels);
  } else {
    decoded = DecodeBitmapEntry(best, PictureLimits());
  }
  width_ = decoded.Width;
  height_ = decoded.Height;
  pixels_ = std::move(decoded.Pixels);
  Changed();
}

void TIcon::SaveToStream(TStream&) { throw EInvalidGraphicOperation("Saving icons is not supported"); }

bool TIcon::AssignTo(TGraphic& dest) const {
  if (auto* bitmap = dynamic_cast<TBitmap*>(&dest)) {
    TBitmap composed = rasterimage::CompositeOver(pixels_.data(), width_, height_, TransparentGround());
    bitmap->Assign(composed);
    return true;
  }
  if (auto* icon = dynamic_cast<TIcon*>(&dest)) {
    if (icon != this) {
      icon->width_ = width_;
      icon->height_ = height_;
      icon->pixels_ = pixels_;
    }
    icon->Changed();
    return true;
  }
  return false;
}

TBitmap TIcon::MaskBitmap() const {
  TBitmap mask(width_, height_, pf1bit);
  mask.SetColorTable({ColorEntry(clBlack), ColorEntry(clWhite)});
  for (int y = 0; y < height_; ++y) {
    std::uint8_t* out = mask.ScanLine(y);
    std::memset(out, 0, static_cast<std::size_t>(mask.RowBytes()));
    for (int x = 0; x < width_; ++x)
      if (Alpha(x, y) == 0) out[x >> 3] = static_cast<std::uint8_t>(out[x >> 3] | (0x80 >> (x & 7)));
  }
  return mask;
}

void TIcon::Draw(TCanvas& canvas, const TRect& rect) {
  TBitmap& target = canvas.Bitmap();
  const std::int64_t left = rect.Left, top = rect.Top, right = rect.Right, bottom = rect.Bottom;
  if (Empty() || right <= left || bottom <= top) return;
  const std::int64_t dw = right - left, dh = bottom - top;
  const int x0 = static_cast<int>(std::max<std::int64_t>(left, 0));
  const int x1 = static_cast<int>(std::min<std::int64_t>(right, target.Width()));
  const int y0 = static_cast<int>(std::max<std::int64_t>(top, 0));
  const int y1 = static_cast<int>(std::min<std::int64_t>(bottom, target.Height()));
  if (x0 >= x1 || y0 >= y1) return;

  std::vector<int> columns(static_cast<std::size_t>(x1 - x0));
  for (int x = x0; x < x1; ++x)
    columns[static_cast<std::size_t>(x - x0)] = static_cast<int>(MapOffset(x - left, width_, dw));
  const bool bytes24 = target.PixelFormat() == pf24bit || target.PixelFormat() == pfDevice;
  for (int y = y0; y < y1; ++y) {
    const int sy = static_cast<int>(MapOffset(y - top, height_, dh));
    std::uint8_t* row = bytes24 ? target.ScanLine(y) : nullptr;
    for (int x = x0; x < x1; ++x) {
      const std::uint8_t* px = pixels_.data() + Offset(columns[static_cast<std::size_t>(x - x0)], sy);
      const unsigned a = px[3];
      if (a == 0) continue;
      if (row != nullptr) {
        std::uint8_t* out = row + 3 * x;
        for (int c = 0; c < 3; ++c) out[c] = a == 255 ? px[c] : Blend(px[c], out[c], a);
        continue;
      }
      if (a == 255) {
        canvas.SetPixel(x, y, RGB(px[2], px[1], px[0]));
        continue;
      }
      const TColor under = canvas.Pixel(x, y);
      canvas.SetPixel(
          x, y,
          RGB(Blend(px[2], GetRValue(under), a), Blend(px[1], GetGValue(under), a), Blend(px[0], GetBValue(under), a)));
    }
  }
}
