// SPDX-License-Identifier: GPL-2.0-or-later
// Windows BMP reading and writing for TBitmap.
//
// File layout (all numbers little-endian):
//   BITMAPFILEHEADER, 14 bytes: +0 "BM" | +2 bfSize u32 | +6 reserved u16 x2 | +10 bfOffBits u32 (pixels, from
//   the first byte of the file)
//   then one info header, its size in its first u32:
//     12  BITMAPCOREHEADER (OS/2 1.x): +4 width u16 | +6 height u16 | +8 planes u16 | +10 bit count u16;
//         colour table of RGBTRIPLE (blue, green, red)
//     16, 64  OS/2 2.x: the first 16 (or 40) bytes as BITMAPINFOHEADER; compression 3 is Huffman 1D and 4 is
//         RLE24 there, both refused
//     40  BITMAPINFOHEADER: +4 width s32 | +8 height s32 (negative: top-down) | +12 planes u16 | +14 bit count
//         u16 | +16 compression u32 | +20 image size u32 | +24, +28 pixels per metre s32 | +32 colours used u32 |
//         +36 colours important u32; with BI_BITFIELDS three u32 masks (red, green, blue) follow the header,
//         with BI_ALPHABITFIELDS four (red, green, blue, alpha)
//     52, 56, 108 (V4), 124 (V5): BITMAPINFOHEADER followed by the red, green, blue (and alpha) masks at +40
//   then the colour table of RGBQUAD (blue, green, red, reserved), then the pixel rows, each padded to a multiple
//   of four bytes, bottom row first unless the height is negative.
//
// Loading never trusts the header: every size is checked against the bytes the stream actually holds before
// anything is allocated. A damaged file raises EInvalidGraphic "Bitmap image is not valid". A header whose size
// exceeds the bitmap's picture limits raises EInvalidGraphic "Picture is too large (...)" before the pixel data is
// looked at; one within them but beyond TBitmap::MaxPixels (a caller's raised limit) raises EOutOfResources "Out
// of system resources", as making any bitmap that large does.

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <new>
#include <utility>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/Errors.h"
#include "platform/LittleEndian.h"

namespace {

constexpr std::uint32_t BI_RGB = 0;
constexpr std::uint32_t BI_RLE8 = 1;
constexpr std::uint32_t BI_RLE4 = 2;
constexpr std::uint32_t BI_BITFIELDS = 3;
constexpr std::uint32_t BI_ALPHABITFIELDS = 6;

constexpr std::int64_t kFileHeaderSize = 14;
constexpr std::int64_t kInfoHeaderSize = 40;
// 96 dots per inch.
constexpr std::int32_t kPelsPerMeter = 3780;

// An RLE run gives at most 255 pixels for 2 bytes. Deltas and end-of-line/end-of-bitmap escapes can skip
// further; a file may lean on them for this many pixels beyond what its bytes could paint, no more, so that a
// few bytes cannot make us allocate a huge bitmap.
constexpr std::int64_t kRlePixelsPerByte = 128;
constexpr std::int64_t kRleFreePixels = 65536;

[[noreturn]] void Invalid() { throw EInvalidGraphic(SInvalidBitmap); }

using littleendian::GetI32;
using littleendian::GetU16;
using littleendian::GetU32;
using littleendian::PutU16;
using littleendian::PutU32;

void ReadExact(TStream& stream, void* buffer, std::int64_t count) {
  if (count > 0 && stream.Read(buffer, count) != count) Invalid();
}

// Bytes of a row of width pixels of bits each, padded to four bytes. width < 2^31, bits <= 32.
std::int64_t RowBytesOf(std::int64_t width, int bits) { return (width * bits + 31) / 32 * 4; }

// Zeroes the bits of a row past its last pixel, so that padding never carries stray data.
void ClearRowTail(std::uint8_t* row, std::int64_t width, int bits, std::int64_t rowBytes) {
  const std::int64_t usedBits = width * bits;
  std::int64_t full = usedBits / 8;
  if (const int rest = static_cast<int>(usedBits % 8); rest != 0) {
    row[full] = static_cast<std::uint8_t>(row[full] & (0xFF << (8 - rest)));
    ++full;
  }
  std::memset(row + full, 0, static_cast<std::size_t>(rowBytes - full));
}

// One colour channel of a bitfields layout: a contiguous run of bits.
struct Channel {
  std::uint32_t Mask = 0;
  int Shift = 0;
  std::uint64_t Max = 0;  // all ones of the channel's width; 0 for an absent channel
};

Channel MakeChannel(std::uint32_t mask, int bits) {
  Channel c;
  c.Mask = mask;
  if (mask == 0) return c;
  if (bits < 32 && (mask >> bits) != 0) Invalid();
  while (((mask >> c.Shift) & 1) == 0) ++c.Shift;
  const std::uint64_t run = std::uint64_t(mask) >> c.Shift;
  if ((run & (run + 1)) != 0) Invalid();  // not contiguous
  c.Max = run;
  return c;
}

// A channel's value scaled to 0..255, rounded to nearest.
std::uint8_t Expand(std::uint32_t pixel, const Channel& c) {
  if (c.Max == 0) return 0;
  const std::uint64_t v = (pixel & c.Mask) >> c.Shift;
  return static_cast<std::uint8_t>((v * 255 + c.Max / 2) / c.Max);
}

struct Decoded {
  int Width = 0;
  int Height = 0;
  TPixelFormat Format = pf24bit;
  int RowBytes = 0;
  TPixelMemory Pixels;
  std::vector<TPaletteEntry> Table;
};

// Decodes RLE8 or RLE4 data into top-down rows of 8 or 4 bits per pixel (untouched pixels stay index 0).
// Pixels past the end of a row or above the top row are dropped. Returns the bytes used up to and including
// the end-of-bitmap escape; running out of data before it is damage, unless every row was already finished.
std::int64_t DecodeRle(const std::uint8_t* in, std::int64_t size, bool rle4, Decoded& out) {
  const std::int64_t width = out.Width, height = out.Height;
  std::int64_t x = 0, y = 0;  // y counts rows from the bottom
  std::int64_t pos = 0;
  auto put = [&](std::int64_t px, unsigned index) {
    std::uint8_t* row = out.Pixels.data() + (height - 1 - y) * out.RowBytes;
    if (rle4)
      row[px >> 1] = static_cast<std::uint8_t>(row[px >> 1] | ((px & 1) ? index : index << 4));
    else
      row[px] = static_cast<std::uint8_t>(index);
  };
  // Writes count pixels from x on; pixel i has index value(i).
  auto run = [&](std::int64_t count, auto value) {
    if (y < height) {
      const std::int64_t end = std::min(x + count, width);
      for (std::int64_t px = x; px < end; ++px) put(px, value(px - x));
    }
    x += count;
  };
  for (;;) {
    if (size - pos < 2) {
      if (y >= height) return pos;
      Invalid();
    }
    const unsigned first = in[pos], second = in[pos + 1];
    pos += 2;
    if (first != 0) {
      // Encoded run: first pixels of colour second (RLE4: its two nibbles in turn).
      run(first, [&](std::int64_t i) { return rle4 ? ((i & 1) ? second & 15 : second >> 4) : second; });
      continue;
    }
    switch (second) {
      case 0:  // end of line
        x = 0;
        ++y;
        break;
      case 1:  // end of bitmap
        return pos;
      case 2:  // delta: right, up
        if (size - pos < 2) Invalid();
        x += in[pos];
        y += in[pos + 1];
        pos += 2;
        break;
      default: {  // absolute run of `second` pixels, padded to a 16-bit boundary
        const std::int64_t bytes = rle4 ? (second + 1) / 2 : second;
        const std::int64_t padded = (bytes + 1) & ~std::int64_t(1);
        if (size - pos < padded) Invalid();
        const std::uint8_t* data = in + pos;
        run(second, [&](std::int64_t i) {
          return rle4 ? ((i & 1) ? data[i >> 1] & 15u : unsigned(data[i >> 1] >> 4)) : unsigned(data[i]);
        });
        pos += padded;
        break;
      }
    }
  }
}

// What a file's headers say, checked: a layout this reader decodes.
struct THeader {
  std::uint32_t OffBits = 0;  // bfOffBits: where the pixels start, from the first byte of the file
  std::uint32_t Size = 0;     // of the info header
  bool Core = false;          // BITMAPCOREHEADER: its colour table entries are three bytes
  bool Os2 = false;           // an OS/2 2.x header
  std::int64_t Width = 0;
  std::int64_t Height = 0;  // as stored until CheckEncoding; then positive, TopDown telling the order of the rows
  bool TopDown = false;
  unsigned Planes = 0;
  int Bits = 0;
  std::uint32_t Compression = BI_RGB;
  std::uint32_t ColorsUsed = 0;
  bool Bitfields = false;
  bool Rle = false;
  std::uint32_t Masks[3] = {};  // red, green, blue, with bitfields
  std::int64_t TableStart = 0;  // the colour table's first byte, from the first byte of the file
};

bool KnownInfoHeaderSize(std::uint32_t size) {
  switch (size) {
    case 12:
    case 16:
    case 40:
    case 52:
    case 56:
    case 64:
    case 108:
    case 124: return true;
    default: return false;
  }
}

// The size, bit count and compression fields of the info header h (its size already in header.Size).
void ReadInfoFields(const std::uint8_t* h, THeader& header) {
  header.Core = header.Size == 12;
  header.Os2 = header.Size == 16 || header.Size == 64;
  if (header.Core) {
    header.Width = GetU16(h + 4);
    header.Height = GetU16(h + 6);
    header.Planes = GetU16(h + 8);
    header.Bits = GetU16(h + 10);
    return;
  }
  header.Width = GetI32(h + 4);
  header.Height = GetI32(h + 8);
  header.Planes = GetU16(h + 12);
  header.Bits = GetU16(h + 14);
  if (header.Size >= 40) {
    header.Compression = GetU32(h + 16);
    header.ColorsUsed = GetU32(h + 32);
  }
}

// Refuses sizes, bit counts and compressions that do not go together; the height becomes positive.
void CheckEncoding(THeader& header) {
  if (header.Width <= 0 || header.Height == 0 || header.Height == std::numeric_limits<std::int32_t>::min()) Invalid();
  header.TopDown = header.Height < 0;
  header.Height = header.TopDown ? -header.Height : header.Height;
  if (header.Planes != 1) Invalid();
  const int bits = header.Bits;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) Invalid();
  const std::uint32_t compression = header.Compression;
  header.Bitfields = compression == BI_BITFIELDS || compression == BI_ALPHABITFIELDS;
  header.Rle = compression == BI_RLE8 || compression == BI_RLE4;
  if (header.Os2 && compression != BI_RGB && !header.Rle) Invalid();
  if (compression == BI_RLE8 && bits != 8) Invalid();
  if (compression == BI_RLE4 && bits != 4) Invalid();
  if (header.Bitfields && bits != 16 && bits != 32) Invalid();
  if (compression != BI_RGB && !header.Rle && !header.Bitfields) Invalid();
  // Compressed bitmaps are always stored bottom-up.
  if (header.Rle && header.TopDown) Invalid();
}

// The file header, the info header and the masks; leaves the stream at the colour table.
THeader ReadHeader(TStream& stream) {
  std::array<std::uint8_t, kFileHeaderSize + 124> head{};
  ReadExact(stream, head.data(), kFileHeaderSize + 4);
  if (head[0] != 'B' || head[1] != 'M') Invalid();
  THeader header;
  header.OffBits = GetU32(&head[10]);
  const std::uint8_t* h = &head[kFileHeaderSize];
  header.Size = GetU32(h);
  if (!KnownInfoHeaderSize(header.Size)) Invalid();
  ReadExact(stream, &head[kFileHeaderSize + 4], header.Size - 4);
  ReadInfoFields(h, header);
  CheckEncoding(header);

  // Masks: inside the longer headers, otherwise right after a 40-byte one.
  std::int64_t maskBytes = 0;
  if (header.Bitfields) {
    if (header.Size == 40) {
      maskBytes = header.Compression == BI_ALPHABITFIELDS ? 16 : 12;
      ReadExact(stream, &head[kFileHeaderSize + 40], maskBytes);
    }
    for (int i = 0; i < 3; ++i) header.Masks[i] = GetU32(h + 40 + 4 * i);
  }
  header.TableStart = kFileHeaderSize + header.Size + maskBytes;
  return header;
}

// How the file's rows become ours: the format they decode to, whether they copy unchanged, and the channels of
// bitfields that are converted.
struct TLayout {
  TPixelFormat Format = pf24bit;
  bool Direct = false;
  Channel Red, Green, Blue;
};

// 16 bits with masks: 5-6-5 and 5-5-5 are our formats, any other layout converts to 24 bits.
TLayout SixteenBitFieldsLayout(const std::uint32_t (&masks)[3]) {
  TLayout layout;
  layout.Format = pf15bit;
  layout.Red = MakeChannel(masks[0], 16);
  layout.Green = MakeChannel(masks[1], 16);
  layout.Blue = MakeChannel(masks[2], 16);
  if (masks[0] == 0xF800 && masks[1] == 0x07E0 && masks[2] == 0x001F) {
    layout.Format = pf16bit;
    layout.Direct = true;
  } else if (masks[0] == 0x7C00 && masks[1] == 0x03E0 && masks[2] == 0x001F) {
    layout.Direct = true;
  } else {
    layout.Format = pf24bit;
  }
  return layout;
}

TLayout LayoutOf(const THeader& header) {
  TLayout layout;
  switch (header.Bits) {
    case 1:
      layout.Format = pf1bit;
      layout.Direct = true;
      break;
    case 4:
      layout.Format = pf4bit;
      layout.Direct = !header.Rle;
      break;
    case 8:
      layout.Format = pf8bit;
      layout.Direct = !header.Rle;
      break;
    case 24:
      layout.Format = pf24bit;
      layout.Direct = true;
      break;
    case 16:
      if (header.Bitfields) {
        layout = SixteenBitFieldsLayout(header.Masks);
      } else {
        layout.Format = pf15bit;
        layout.Direct = true;
      }
      break;
    default:
      layout.Format = pf32bit;
      layout.Direct = !header.Bitfields;
      if (header.Bitfields) {
        layout.Red = MakeChannel(header.Masks[0], 32);
        layout.Green = MakeChannel(header.Masks[1], 32);
        layout.Blue = MakeChannel(header.Masks[2], 32);
      }
      break;
  }
  const std::uint32_t* m = header.Masks;
  if (header.Bitfields && ((m[0] & m[1]) | (m[0] & m[2]) | (m[1] & m[2]) || (m[0] | m[1] | m[2]) == 0)) Invalid();
  return layout;
}

// The colour table: biClrUsed entries (0: 2^bits for indexed files), cut short by a sane bfOffBits; kept in table
// for indexed files. total is the bytes of the file the stream holds. Returns where the pixels start, from the
// first byte of the file.
std::int64_t ReadColorTable(TStream& stream, const THeader& header, std::int64_t total,
                            std::vector<TPaletteEntry>& table) {
  const std::int64_t entrySize = header.Core ? 3 : 4;
  const std::int64_t declared = header.ColorsUsed != 0 ? header.ColorsUsed
                                : header.Bits <= 8     ? std::int64_t(1) << header.Bits
                                                       : 0;
  std::int64_t entries = declared, pixelStart;
  if (header.OffBits >= header.TableStart && header.OffBits <= total) {
    entries = std::min(declared, (header.OffBits - header.TableStart) / entrySize);
    pixelStart = header.OffBits;
  } else {
    pixelStart = header.TableStart + declared * entrySize;
    if (pixelStart > total) Invalid();
  }
  if (header.Bits <= 8) {
    const std::int64_t kept = std::min(entries, std::int64_t(1) << header.Bits);
    if (kept == 0) Invalid();
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(kept * entrySize));
    ReadExact(stream, raw.data(), static_cast<std::int64_t>(raw.size()));
    table.resize(static_cast<std::size_t>(kept));
    for (std::size_t i = 0; i < table.size(); ++i) {
      const std::uint8_t* q = raw.data() + i * entrySize;
      table[i] = TPaletteEntry{q[2], q[1], q[0], 0};
    }
  }
  return pixelStart;
}

// The bytes of pixel data to read, checked before any pixel memory against the bytes available after the pixels'
// start: uncompressed rows (of fileRowBytes each) must all be in the stream; RLE data must be able to account for
// the picture's size.
std::int64_t PixelDataBytes(const THeader& header, std::int64_t available, std::int64_t fileRowBytes) {
  if (header.Rle) {
    if (header.Width * header.Height > kRleFreePixels + kRlePixelsPerByte * available) Invalid();
    return available;
  }
  if (header.Height > available / fileRowBytes) Invalid();
  return fileRowBytes * header.Height;
}

// Rows of the same layout as ours: read straight into the bitmap, each bottom-up row into its top-down place.
void ReadDirectRows(TStream& stream, const THeader& header, std::int64_t dataBytes, int outBits, Decoded& out) {
  const std::int64_t height = header.Height;
  out.Pixels = TPixelMemory(static_cast<std::size_t>(dataBytes));
  if (header.TopDown) {
    ReadExact(stream, out.Pixels.data(), dataBytes);
  } else {
    for (std::int64_t y = height - 1; y >= 0; --y)
      ReadExact(stream, out.Pixels.data() + y * out.RowBytes, out.RowBytes);
  }
  for (std::int64_t y = 0; y < height; ++y)
    ClearRowTail(out.Pixels.data() + y * out.RowBytes, header.Width, outBits, out.RowBytes);
}

// RLE8 or RLE4 data of dataBytes bytes; returns the bytes the runs used.
std::int64_t ReadRleRows(TStream& stream, const THeader& header, std::int64_t dataBytes, Decoded& out) {
  const std::size_t pixelBytes = static_cast<std::size_t>(out.RowBytes) * static_cast<std::size_t>(header.Height);
  std::vector<std::uint8_t> data(static_cast<std::size_t>(dataBytes));
  ReadExact(stream, data.data(), dataBytes);
  // Pixels the runs skip are index 0.
  out.Pixels = TPixelMemory(pixelBytes);
  std::memset(out.Pixels.data(), 0, pixelBytes);
  return DecodeRle(data.data(), dataBytes, header.Compression == BI_RLE4, out);
}

// Bitfields into 24-bit blue, green, red or 32-bit blue, green, red, 0, a row at a time; row padding is zero. The
// channels and sizes are copied into locals, so that the stores through byte pointers cannot make the compiler read
// them again for every pixel.
void ReadBitfieldRows(TStream& stream, const THeader& header, const TLayout& layout, std::int64_t fileRowBytes,
                      int outBits, Decoded& out) {
  const std::int64_t width = header.Width, height = header.Height;
  const bool topDown = header.TopDown;
  const Channel red = layout.Red, green = layout.Green, blue = layout.Blue;
  const std::size_t pixelBytes = static_cast<std::size_t>(out.RowBytes) * static_cast<std::size_t>(height);
  out.Pixels = TPixelMemory(pixelBytes);
  std::vector<std::uint8_t> fileRow(static_cast<std::size_t>(fileRowBytes));
  const int outBytes = outBits / 8;
  const int inBytes = header.Bits / 8;
  for (std::int64_t y = 0; y < height; ++y) {
    ReadExact(stream, fileRow.data(), fileRowBytes);
    const std::uint8_t* src = fileRow.data();
    std::uint8_t* dst = out.Pixels.data() + (topDown ? y : height - 1 - y) * out.RowBytes;
    std::memset(dst + width * outBytes, 0, static_cast<std::size_t>(out.RowBytes - width * outBytes));
    for (std::int64_t x = 0; x < width; ++x, src += inBytes, dst += outBytes) {
      const std::uint32_t pixel = inBytes == 2 ? GetU16(src) : GetU32(src);
      dst[0] = Expand(pixel, blue);
      dst[1] = Expand(pixel, green);
      dst[2] = Expand(pixel, red);
      if (outBytes == 4) dst[3] = 0;
    }
  }
}

// Reads one BMP file from the stream's position; on success leaves the stream at the end of the pixel data.
Decoded ReadBmp(TStream& stream, const TPictureLimits& limits) {
  const std::int64_t start = stream.Position();
  const std::int64_t total = stream.Size() - start;  // bytes of the file that the stream holds

  const THeader header = ReadHeader(stream);
  const TLayout layout = LayoutOf(header);
  Decoded out;
  const std::int64_t pixelStart = ReadColorTable(stream, header, total, out.Table);

  limits.Check(header.Width, header.Height);
  const std::int64_t fileRowBytes = RowBytesOf(header.Width, header.Bits);
  const std::int64_t dataBytes = PixelDataBytes(header, total - pixelStart, fileRowBytes);
  if (header.Width * header.Height > TBitmap::MaxPixels) throw EOutOfResources(SOutOfResources);

  out.Width = static_cast<int>(header.Width);
  out.Height = static_cast<int>(header.Height);
  out.Format = layout.Format;
  const int outBits = BitsOf(layout.Format);
  out.RowBytes = static_cast<int>(RowBytesOf(header.Width, outBits));
  stream.SetPosition(start + pixelStart);

  if (layout.Direct) {
    ReadDirectRows(stream, header, dataBytes, outBits, out);
  } else if (header.Rle) {
    const std::int64_t used = ReadRleRows(stream, header, dataBytes, out);
    stream.SetPosition(start + pixelStart + used);
  } else {
    ReadBitfieldRows(stream, header, layout, fileRowBytes, outBits, out);
  }
  return out;
}

}  // namespace

void TBitmap::LoadFromStream(TStream& stream) {
  Decoded d;
  try {
    d = ReadBmp(stream, PictureLimits());
  } catch (const EStreamError&) {
    Invalid();
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory(SOutOfMemory);
  }
  width_ = d.Width;
  height_ = d.Height;
  format_ = d.Format;
  rowBytes_ = d.RowBytes;
  pixels_ = std::move(d.Pixels);
  colorTable_ = std::move(d.Table);
  DropPaletteHandle();
  Changed();
}

void TBitmap::SaveToStream(TStream& stream) {
  if (Empty()) throw EInvalidGraphic("Cannot save an empty bitmap");
  const int bits = BitsOf(format_);
  std::vector<TPaletteEntry> table;
  if (bits <= 8) {
    table = colorTable_.empty() ? DefaultColorTable(format_) : colorTable_;
    table.resize(std::min(table.size(), std::size_t(1) << bits));
  }
  const bool masks = format_ == pf16bit;
  const std::uint32_t offBits =
      static_cast<std::uint32_t>(kFileHeaderSize + kInfoHeaderSize + (masks ? 12 : 0) + 4 * table.size());
  // At most MaxPixels * 4 bytes of pixels, well inside 32 bits.
  const std::uint32_t imageSize = static_cast<std::uint32_t>(rowBytes_) * static_cast<std::uint32_t>(height_);

  std::vector<std::uint8_t> head(offBits, 0);
  head[0] = 'B';
  head[1] = 'M';
  PutU32(&head[2], offBits + imageSize);
  PutU32(&head[10], offBits);
  std::uint8_t* h = &head[kFileHeaderSize];
  PutU32(h, kInfoHeaderSize);
  PutU32(h + 4, static_cast<std::uint32_t>(width_));
  PutU32(h + 8, static_cast<std::uint32_t>(height_));  // positive: bottom-up
  PutU16(h + 12, 1);
  PutU16(h + 14, static_cast<std::uint16_t>(bits));
  PutU32(h + 16, masks ? BI_BITFIELDS : BI_RGB);
  PutU32(h + 20, imageSize);
  PutU32(h + 24, kPelsPerMeter);
  PutU32(h + 28, kPelsPerMeter);
  PutU32(h + 32, static_cast<std::uint32_t>(table.size()));
  std::uint8_t* p = h + kInfoHeaderSize;
  if (masks) {
    PutU32(p, 0xF800);
    PutU32(p + 4, 0x07E0);
    PutU32(p + 8, 0x001F);
    p += 12;
  }
  for (const TPaletteEntry& e : table) {
    p[0] = e.peBlue;
    p[1] = e.peGreen;
    p[2] = e.peRed;
    p += 4;
  }
  stream.WriteBuffer(head.data(), static_cast<std::int64_t>(head.size()));

  std::vector<std::uint8_t> row(static_cast<std::size_t>(rowBytes_));
  for (int y = height_ - 1; y >= 0; --y) {
    std::memcpy(row.data(), ScanLine(y), row.size());
    ClearRowTail(row.data(), width_, bits, rowBytes_);
    stream.WriteBuffer(row.data(), rowBytes_);
  }
}
