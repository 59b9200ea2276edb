// SPDX-License-Identifier: GPL-2.0-or-later
#include "gifimage/reduction/DIB.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

#include "gifimage/common/Errors.h"
#include "platform/Errors.h"
#include "platform/LittleEndian.h"
#include "platform/ScopeExit.h"
#include "platform/Stream.h"

namespace {

constexpr std::size_t kFileHeaderSize = 14;

using littleendian::PutU32;

}  // namespace

TDIBReader::TDIBReader(TBitmap& bitmap, TPixelFormat pixelFormat) : TDIB(bitmap, pixelFormat) {
  bitmap.SetPixelFormat(pixelFormat);
}

std::uint8_t* TDIBReader::RowAddress(int row) { return Bitmap().ScanLine(row); }

TDIBWriter::TDIBWriter(TBitmap& bitmap, TPixelFormat pixelFormat, std::int32_t width, std::int32_t height,
                       HPALETTE palette)
    : TDIB(bitmap, pixelFormat), palette_(palette), height_(height), width_(width) {
  if (pixelFormat != pf8bit && pixelFormat != pf24bit) RaiseGIFError(sInvalidPixelFormat);
  if (width == 0 || height == 0) RaiseGIFError(sBadDimension);
}

TDIBWriter::~TDIBWriter() {
  if (pixels_) {
    try {
      StoreToBitmap();
    } catch (...) {
      // Nothing can be raised from here; Store() reports the same failure to callers that want it.
    }
  }
  ReleaseDIB();
}

void TDIBWriter::Store() {
  if (!pixels_) return;
  try {
    StoreToBitmap();
  } catch (...) {
    ReleaseDIB();
    throw;
  }
  ReleaseDIB();
}

std::uint8_t* TDIBWriter::RowAddress(int row) {
  EnsureDIB();
  if (row < 0 || row >= height_) throw EInvalidGraphicOperation(SScanLine);
  GdiFlush();
  const BITMAPINFOHEADER& h = header_->bmiHeader;
  // A positive height is a bottom-up DIB: the picture's top row is the block's last.
  const std::int64_t memoryRow = h.biHeight > 0 ? std::int64_t(h.biHeight) - 1 - row : row;
  return pixels_ + static_cast<std::size_t>(memoryRow) * AlignedRowBytes(h.biWidth, h.biBitCount, 32);
}

void TDIBWriter::EnsureDIB() {
  if (!pixels_) AllocateDIB();
}

void TDIBWriter::AllocateDIB() {
  ReleaseDIB();
  try {
    const bool indexed = PixelFormat() == pf8bit;
    header_ = std::make_unique<BITMAPINFO>();  // every field and colour zero
    headerSize_ =
        indexed ? static_cast<std::int32_t>(sizeof(BITMAPINFO)) : static_cast<std::int32_t>(sizeof(BITMAPINFOHEADER));
    BITMAPINFOHEADER& h = header_->bmiHeader;
    h.biSize = sizeof(BITMAPINFOHEADER);
    h.biWidth = width_;
    h.biHeight = height_;
    h.biPlanes = 1;
    h.biCompression = BI_RGB;
    if (indexed) {
      h.biBitCount = 8;
      int count = GetPaletteEntryCount(palette_);
      if (count > 256) count = 256;
      if (count > 0) {
        TPaletteEntry entries[256];
        count = GetPaletteEntries(palette_, 0, count, entries);
        for (int i = 0; i < count; ++i)
          header_->bmiColors[i] = RGBQUAD{entries[i].peBlue, entries[i].peGreen, entries[i].peRed, 0};
      }
      h.biClrUsed = 256;
      h.biClrImportant = static_cast<std::uint32_t>(count);
    } else {
      h.biBitCount = 24;
    }
    // A negative width has no meaningful row size, and the target cannot take more than MaxPixels pixels: such
    // a block is as unobtainable as one the heap refuses.
    const std::int64_t rows = std::llabs(static_cast<std::int64_t>(height_));
    if (width_ <= 0 || static_cast<std::int64_t>(width_) * rows > TBitmap::MaxPixels) throw EOutOfMemory(sOutOfMemDIB);
    const std::int64_t size = static_cast<std::int64_t>(AlignedRowBytes(width_, h.biBitCount, 32)) * rows;
    // The whole file image in one zeroed block, so that storing needs no further copy; its header parts are
    // filled when the picture is stored.
    const std::size_t offBits = kFileHeaderSize + static_cast<std::size_t>(headerSize_);
    try {
      file_.resize(offBits + static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
      throw EOutOfMemory(sOutOfMemDIB);
    }
    pixels_ = file_.data() + offBits;
    pixelSize_ = size;
  } catch (...) {
    ReleaseDIB();
    throw;
  }
}

void TDIBWriter::StoreToBitmap() {
  // BITMAPFILEHEADER, 14 bytes little-endian: +0 bfType "BM" | +2 bfSize u32 (whole file) | +6 bfReserved1 u16 |
  // +8 bfReserved2 u16 | +10 bfOffBits u32 (start of the pixel rows). The header block follows, then the pixel
  // block, already in place.
  const std::uint32_t offBits = static_cast<std::uint32_t>(kFileHeaderSize) + static_cast<std::uint32_t>(headerSize_);
  const std::uint32_t fileSize = offBits + static_cast<std::uint32_t>(pixelSize_);
  std::uint8_t* file = file_.data();
  std::memset(file, 0, kFileHeaderSize);
  file[0] = 'B';
  file[1] = 'M';
  PutU32(file + 2, fileSize);
  PutU32(file + 10, offBits);
  std::memcpy(file + kFileHeaderSize, header_.get(), static_cast<std::size_t>(headerSize_));
  // The stream takes the block over; the writer's blocks are released after the store either way.
  TMemoryStream stream(std::move(file_));
  pixels_ = nullptr;
  // The picture was made here, not read from a user's file: only the bitmap's own size limit applies to it.
  TBitmap& target = Bitmap();
  const TPictureLimits kept = target.PictureLimits();
  const TScopeExit restore([&target, &kept] { target.SetPictureLimits(kept); });
  Bitmap().SetPictureLimits(TPictureLimits{TBitmap::MaxPixels});
  Bitmap().LoadFromStream(stream);
}

void TDIBWriter::ReleaseDIB() {
  header_.reset();
  file_ = TMemoryBlock();
  pixels_ = nullptr;
  headerSize_ = 0;
  pixelSize_ = 0;
}

void FillDIBHeader(HBITMAP bitmap, BITMAPINFOHEADER& info, TPixelFormat pixelFormat) {
  DIBSECTION section;
  const int answered = GetObject(bitmap, static_cast<int>(sizeof section), &section);
  if (answered == 0) RaiseGIFError(sInvalidBitmap);
  if (static_cast<std::size_t>(answered) >= offsetof(DIBSECTION, dsBitfields) &&
      section.dsBmih.biSize >= sizeof(BITMAPINFOHEADER)) {
    info = section.dsBmih;
  } else {
    // A device-dependent bitmap: only its size is known.
    info = BITMAPINFOHEADER{};
    info.biSize = sizeof(BITMAPINFOHEADER);
    info.biWidth = section.dsBm.bmWidth;
    info.biHeight = section.dsBm.bmHeight;
  }
  switch (pixelFormat) {
    case pf1bit: info.biBitCount = 1; break;
    case pf4bit: info.biBitCount = 4; break;
    case pf8bit: info.biBitCount = 8; break;
    case pf24bit: info.biBitCount = 24; break;
    case pfDevice:
    case pf15bit:
    case pf16bit:
    case pf32bit:
    case pfCustom: RaiseGIFError(sInvalidPixelFormat);
  }
  info.biPlanes = 1;
  info.biCompression = BI_RGB;
  info.biSizeImage =
      static_cast<std::uint32_t>(static_cast<std::uint64_t>(AlignedRowBytes(info.biWidth, info.biBitCount, 32)) *
                                 static_cast<std::uint64_t>(std::llabs(static_cast<std::int64_t>(info.biHeight))));
}

void InternalGetDIBSizes(HBITMAP bitmap, std::int32_t& infoHeaderSize, std::uint32_t& imageSize,
                         TPixelFormat pixelFormat) {
  BITMAPINFOHEADER info;
  FillDIBHeader(bitmap, info, pixelFormat);
  infoHeaderSize = static_cast<std::int32_t>(sizeof(BITMAPINFOHEADER));
  if (info.biBitCount <= 8) infoHeaderSize += static_cast<std::int32_t>(sizeof(RGBQUAD)) << info.biBitCount;
  imageSize = info.biSizeImage;
}

bool InternalGetDIB(HBITMAP bitmap, HPALETTE palette, BITMAPINFO& bitmapInfo, void* bits, TPixelFormat pixelFormat) {
  FillDIBHeader(bitmap, bitmapInfo.bmiHeader, pixelFormat);
  const int lines = static_cast<int>(std::llabs(static_cast<std::int64_t>(bitmapInfo.bmiHeader.biHeight)));
  return GetDIBits(bitmap, palette, 0, lines, bits, &bitmapInfo) != 0;
}
