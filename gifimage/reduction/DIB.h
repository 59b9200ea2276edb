// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Row access to device-independent bitmaps (DIBs) for the colour reduction and the frame conversions: callers
// get the address of a whole row and walk its bytes themselves.
//
// Row layout: pf24bit pixels are blue, green, red; pf8bit pixels are one colour table index; pf4bit and pf1bit
// pack pixels from the most significant bits. Every row is AlignedRowBytes(width, bits, 32) bytes long.

#include <cstdint>
#include <memory>

#include "platform/Bitmap.h"
#include "platform/Gdi.h"
#include "platform/Palette.h"
#include "platform/Stream.h"
#include "platform/Types.h"

// Bytes of a row of count pixels of bitsPerPixel, padded to alignment bits (a power of two; callers pass 32).
// The arithmetic wraps at 32 bits, so a negative count gives a meaningless size that callers must not use.
constexpr std::uint32_t AlignedRowBytes(std::int32_t count, std::int32_t bitsPerPixel, std::int32_t alignment) {
  const std::uint32_t bits = static_cast<std::uint32_t>(count) * static_cast<std::uint32_t>(bitsPerPixel);
  const std::uint32_t a = static_cast<std::uint32_t>(alignment);
  return ((bits + a - 1) & ~(a - 1)) >> 3;
}

// Bits per pixel needed for colours colours: 0 for 0, otherwise the smallest b >= 1 with 2^b >= colours.
constexpr std::int32_t BitsPerPixelFor(std::int32_t colours) {
  if (colours == 0) return 0;
  std::int32_t bits = 1;
  for (std::int64_t n = 2; n < colours; n *= 2) ++bits;
  return bits;
}

// A bitmap seen row by row. The bitmap is referenced, never owned; it must outlive the object.
class TDIB {
 public:
  virtual ~TDIB() = default;
  TDIB(const TDIB&) = delete;
  TDIB& operator=(const TDIB&) = delete;

  TBitmap& Bitmap() const { return *bitmap_; }
  TPixelFormat PixelFormat() const { return pixelFormat_; }

  // Address of the first byte of row `row`, row 0 being the top row of the picture.
  virtual std::uint8_t* RowAddress(int row) = 0;

 protected:
  TDIB(TBitmap& bitmap, TPixelFormat pixelFormat) : bitmap_(&bitmap), pixelFormat_(pixelFormat) {}

 private:
  TBitmap* bitmap_;
  TPixelFormat pixelFormat_;
};

// Reads a bitmap in a chosen pixel format. Construction converts the bitmap in place, so it stays in that format
// after the reader is gone.
class TDIBReader : public TDIB {
 public:
  TDIBReader(TBitmap& bitmap, TPixelFormat pixelFormat);
  // The bitmap's scan line; out of range is the platform's EInvalidGraphicOperation.
  std::uint8_t* RowAddress(int row) override;
};

// Assembles a new 8- or 24-bit DIB in memory and stores it into the target bitmap when destroyed (or at Store).
// Nothing is allocated before the first RowAddress, and nothing reaches the target before the writer stores: a
// writer whose rows were never requested leaves the target untouched. New rows are zero-filled.
class TDIBWriter : public TDIB {
 public:
  // pixelFormat pf8bit or pf24bit, else GIFException "Unsupported PixelFormat"; width and height non-zero, else
  // GIFException "Invalid image dimensions". For pf8bit the first 256 entries of palette (may be nullptr; not
  // owned, must live until the first RowAddress) become the colour table.
  TDIBWriter(TBitmap& bitmap, TPixelFormat pixelFormat, std::int32_t width, std::int32_t height, HPALETTE palette);
  // Stores the picture when rows were requested, then frees the blocks. A destructor cannot raise: a failing
  // store (only when memory runs out) leaves the target untouched. Call Store to see such failures.
  ~TDIBWriter() override;

  // Allocates the DIB on first use. row outside 0..Height-1: EInvalidGraphicOperation "Scan line index out of
  // range". A pixel block that cannot be had: EOutOfMemory "Failed to allocate memory for GIF DIB".
  std::uint8_t* RowAddress(int row) override;

  // Stores the picture into the target now (when rows were requested) and frees the blocks, raising what the
  // target's loading raises. A later RowAddress starts a fresh, cleared DIB.
  void Store();

  std::int32_t Width() const { return width_; }
  std::int32_t Height() const { return height_; }
  HPALETTE Palette() const { return palette_; }
  // The blocks while allocated; nullptr and 0 otherwise. The header block is a BITMAPINFO of which the first
  // HeaderBlockSize() bytes are used: 1064 for pf8bit (header and 256 colours), 40 for pf24bit.
  const BITMAPINFO* HeaderBlock() const { return header_.get(); }
  std::int32_t HeaderBlockSize() const { return headerSize_; }
  const std::uint8_t* PixelBlock() const { return pixels_; }
  std::int64_t PixelBlockSize() const { return pixelSize_; }

 private:
  void EnsureDIB();
  void AllocateDIB();
  void StoreToBitmap();
  void ReleaseDIB();

  std::unique_ptr<BITMAPINFO> header_;
  // The BMP file image the target loads from: file header, header block, then the pixel block at pixels_.
  TMemoryBlock file_;
  std::uint8_t* pixels_ = nullptr;
  std::int32_t headerSize_ = 0;
  std::int64_t pixelSize_ = 0;
  HPALETTE palette_;
  std::int32_t height_;
  std::int32_t width_;
};

// Fills a 40-byte header describing bitmap in pixelFormat (1, 4, 8 or 24 bits): the bitmap's own header (or its
// size when it has none), BI_RGB, one plane, biSizeImage for rows padded to 32 bits. A bitmap that cannot be
// queried: GIFException "Bitmap image is not valid"; another format: GIFException "Unsupported PixelFormat".
void FillDIBHeader(HBITMAP bitmap, BITMAPINFOHEADER& info, TPixelFormat pixelFormat);

// Sizes of the buffers InternalGetDIB needs: the header with its colour table (40 + 4 * 2^bits for 8 bits or
// fewer, else 40) and the pixel rows. Errors as FillDIBHeader.
void InternalGetDIBSizes(HBITMAP bitmap, std::int32_t& infoHeaderSize, std::uint32_t& imageSize,
                         TPixelFormat pixelFormat);

// Copies the bitmap's header, colour table (from palette when given) and pixel rows, bottom-up, into the
// caller's buffers; bits must hold the image size InternalGetDIBSizes reports. Returns whether rows were copied.
// Errors as FillDIBHeader.
bool InternalGetDIB(HBITMAP bitmap, HPALETTE palette, BITMAPINFO& bitmapInfo, void* bits, TPixelFormat pixelFormat);
