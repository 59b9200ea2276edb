// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/Bitmap.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "platform/Canvas.h"
#include "platform/Errors.h"
#include "platform/PixelAccess.h"

namespace {

using pixelaccess::IsIndexed;
using pixelaccess::PixelReader;
using pixelaccess::PixelWriter;

// Every size computation goes through this check, so pfCustom, which has no fixed storage layout,
// is refused before its bit count is used.
int StoredBits(TPixelFormat f) {
  if (f == pfCustom) throw EInvalidGraphic("Invalid pixel format");
  return BitsOf(f);
}

}  // namespace

// An entry's position is the pixel value that selects it: in a 1-bit bitmap 0 is black and 1 is
// white.
std::vector<TPaletteEntry> DefaultColorTable(TPixelFormat format) {
  switch (format) {
    case pf1bit: return {ColorEntry(clBlack), ColorEntry(clWhite)};
    case pf4bit:
      return {ColorEntry(clBlack),  ColorEntry(clMaroon),  ColorEntry(clGreen), ColorEntry(clOlive),
              ColorEntry(clNavy),   ColorEntry(clPurple),  ColorEntry(clTeal),  ColorEntry(clGray),
              ColorEntry(clSilver), ColorEntry(clRed),     ColorEntry(clLime),  ColorEntry(clYellow),
              ColorEntry(clBlue),   ColorEntry(clFuchsia), ColorEntry(clAqua),  ColorEntry(clWhite)};
    case pf8bit: return HalftonePaletteEntries();
    case pfDevice:
    case pf15bit:
    case pf16bit:
    case pf24bit:
    case pf32bit:
    case pfCustom: break;
  }
  return {};
}

TBitmap::TBitmap() = default;

TBitmap::TBitmap(int width, int height, TPixelFormat format) {
  // The format is set while the bitmap is still 0 x 0, so there is nothing to convert and SetSize
  // allocates the pixels directly in their final format.
  SetPixelFormat(format);
  SetSize(width, height);
}

TBitmap::TBitmap(int width, int height, TPixelFormat format, TUnfilled) {
  SetPixelFormat(format);
  Reallocate(width, height, format_, false, false);
  Changed();
}

TBitmap::TBitmap(int width, int height, TPixelMemory pixels, TUnfilled) {
  SetPixelFormat(pf24bit);
  // The block is passed by address so that Reallocate takes it only once the size checks have
  // passed; if one throws, the parameter still owns the memory and frees it.
  Reallocate(width, height, format_, false, false, &pixels);
  Changed();
}

TBitmap::~TBitmap() = default;

TBitmap::TBitmap(TBitmap&& other) noexcept { *this = std::move(other); }

// The source keeps its format but becomes 0 x 0, so its size never promises pixels that have moved
// away.
TBitmap& TBitmap::operator=(TBitmap&& other) noexcept {
  if (this == &other) return *this;
  width_ = std::exchange(other.width_, 0);
  height_ = std::exchange(other.height_, 0);
  format_ = other.format_;
  rowBytes_ = std::exchange(other.rowBytes_, 0);
  pixels_ = std::move(other.pixels_);
  colorTable_ = std::move(other.colorTable_);
  paletteHandle_ = std::move(other.paletteHandle_);
  transparentColor_ = other.transparentColor_;
  SetTransparent(other.Transparent());
  // Each canvas stays with the bitmap object it draws on.
  return *this;
}

void TBitmap::DropPaletteHandle() { paletteHandle_.reset(); }

// The new block is prepared aside and the size, format and pixel members are replaced only at the
// end, so a refused size or a failed pixel allocation leaves the current image intact.
void TBitmap::Reallocate(int width, int height, TPixelFormat format, bool keep, bool fill, TPixelMemory* adopt) {
  if (width < 0 || height < 0) throw EInvalidGraphic("Invalid image size");
  // The product is taken in 64 bits because an int could not hold it for large sizes: 65536 x
  // 65536 is 2^32, far above MaxPixels (2^28).
  if (static_cast<std::int64_t>(width) * height > MaxPixels) throw EOutOfResources(SOutOfResources);
  const int bits = StoredBits(format);
  // For example, 10 pixels of 24 bits are 240 bits, rounded up to 256, which makes a row of 32
  // bytes.
  const int rowBytes =
      static_cast<int>(AlignedBytes(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(bits), 32));
  const std::size_t size = static_cast<std::size_t>(rowBytes) * static_cast<std::size_t>(height);
  TPixelMemory pixels;
  if (adopt != nullptr) {
    // The size is compared before the move, so a block that is too small stays with the caller.
    // After the move its contents are the image, hence neither old pixels nor a fill may overwrite
    // them.
    if (adopt->size() < size) throw EInvalidArgument("Pixel memory too small for the bitmap");
    pixels = std::move(*adopt);
    pixels.Shrink(size);
    keep = fill = false;
  } else {
    try {
      pixels = TPixelMemory(size);
    } catch (const std::bad_alloc&) {
      throw EOutOfMemory(SOutOfMemory);
    }
  }
  // The table must exist before the search for white below, which looks up an index in it.
  if (IsIndexed(format) && colorTable_.empty()) colorTable_ = DefaultColorTable(format);
  // New pixels are white, as the platform fills a new bitmap: even bytes get white[0], odd ones white[1].
  std::uint8_t white[2] = {0xFF, 0xFF};
  if (IsIndexed(format)) {
    const unsigned index =
        static_cast<unsigned>(NearestEntry(colorTable_.data(), static_cast<int>(colorTable_.size()), clWhite));
    // One byte covers several pixels in the packed formats, so the index is repeated across it: at
    // 4 bits index 15 gives 15 * 0x11 = 0xFF, two pixels; at 1 bit index 1 gives 0xFF, eight
    // pixels.
    white[0] = format == pf8bit   ? std::uint8_t(index)
               : format == pf1bit ? std::uint8_t(index ? 0xFF : 0x00)
                                  : std::uint8_t(index * 0x11);
    white[1] = white[0];
  } else if (format == pf15bit) {
    // White in 5-5-5 is 0x7FFF, stored low byte first as FF 7F, with the unused top bit clear.
    white[1] = 0x7F;
  }
  // Fills bytes from..to-1 of block (from even when the two patterns differ).
  const auto paint = [&white](std::uint8_t* block, std::size_t from, std::size_t to) {
    if (from >= to) return;
    if (white[0] == white[1]) {
      std::memset(block + from, white[0], to - from);
    } else {
      for (std::size_t i = from; i + 1 < to; i += 2) {
        block[i] = white[0];
        block[i + 1] = white[1];
      }
    }
  };
  if (fill) {
    paint(pixels.data(), 0, pixels.size());
  } else {
    // Bytes wholly taken by pixels are the caller's; the rest of each row is as a filled bitmap has it.
    const std::size_t used = static_cast<std::size_t>(width) * static_cast<std::size_t>(bits) / 8;
    // A byte only partly covered by pixels counts as tail. With 10 pixels of 1 bit, used is 10 / 8
    // = 1, so bytes 1 to 3 are painted, including the one holding pixels 8 and 9; a later write of
    // single bits then finds defined neighbours.
    for (int y = 0; y < height; ++y) {
      const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(rowBytes);
      paint(pixels.data(), row + used, row + static_cast<std::size_t>(rowBytes));
    }
  }
  // Old pixels are carried over only within one format, because their stored values are copied
  // without conversion; SetPixelFormat does its own rewriting.
  if (keep && !pixels_.empty() && format == format_) {
    const int rows = std::min(height, height_);
    const int bytes = static_cast<int>(
        AlignedBytes(static_cast<std::uint32_t>(std::min(width, width_)), static_cast<std::uint32_t>(bits), 8));
    for (int y = 0; y < rows; ++y) {
      std::uint8_t* dst = pixels.data() + static_cast<std::size_t>(y) * rowBytes;
      const std::uint8_t* src = pixels_.data() + static_cast<std::size_t>(y) * rowBytes_;
      if (bits >= 8) {
        std::memcpy(dst, src, static_cast<std::size_t>(bytes));
      } else {
        // Packed pixels are copied singly, since a byte copy would also bring the old row's
        // padding: widening a 1-bit row from 3 to 8 pixels would overwrite the five new white
        // ones. Format and table are the same for both blocks here, so this object can describe
        // either.
        const PixelReader reader(*this);
        const PixelWriter writer(*this);
        for (int x = 0; x < std::min(width, width_); ++x) writer.PutIndex(dst, x, reader.Index(src, x));
      }
    }
  }
  width_ = width;
  height_ = height;
  format_ = format;
  rowBytes_ = rowBytes;
  pixels_ = std::move(pixels);
}

void TBitmap::SetSize(int width, int height) {
  // An unchanged size needs no work, unless the size calls for pixels and there is no memory
  // behind it.
  if (width == width_ && height == height_ && !(pixels_.empty() && width * height != 0)) return;
  Reallocate(width, height, format_, true);
  Changed();
}

void TBitmap::SetPixelFormat(TPixelFormat format) {
  if (format == format_) return;
  // Called only for its exception, so that pfCustom is refused before any member changes.
  StoredBits(format);
  const TPixelFormat from = format_;
  if (Empty()) {
    if (IsIndexed(format)) {
      // With no pixels to convert, an indexed table that fits is kept: 2 entries survive a change
      // from 1 to 8 bits, while 200 entries are replaced on a change to 4 bits. A palette attached
      // to a non-indexed format gives way to the default table here, unlike in the conversion
      // below.
      if (!IsIndexed(from) || colorTable_.size() > (std::size_t(1) << BitsOf(format)))
        colorTable_ = DefaultColorTable(format);
    }
    format_ = format;
    Reallocate(width_, height_, format, false);
    Changed();
    return;
  }
  // Keep the old pixels aside and rewrite them in the new format. The canvas stays: it draws on this object.
  TBitmap old;
  old.width_ = width_;
  old.height_ = height_;
  old.format_ = format_;
  old.rowBytes_ = rowBytes_;
  old.pixels_ = std::move(pixels_);
  // Copied rather than moved: the old pixels are read through this table, while the bitmap's own
  // may stay on as the target palette.
  old.colorTable_ = colorTable_;
  if (IsIndexed(format)) {
    const std::size_t limit = std::size_t(1) << BitsOf(format);
    // The table is settled before Reallocate and the writer, which both search it for nearest
    // colours.
    if (colorTable_.empty() || colorTable_.size() > limit) colorTable_ = DefaultColorTable(format);
  }
  // Every pixel is written below; whole bytes of pixels need no fill first (a sub-byte writer keeps the bits of
  // its neighbours, so those rows start white).
  Reallocate(width_, height_, format, false, BitsOf(format) < 8);
  const PixelReader reader(old);
  PixelWriter writer(*this);
  // With equal tables the indexes are copied as they are. Going through colours could merge
  // entries that share a colour, say 3 and 7, into one index.
  const bool sameTable = IsIndexed(from) && IsIndexed(format) && old.colorTable_ == colorTable_;
  for (int y = 0; y < height_; ++y) {
    const std::uint8_t* src = old.ScanLine(y);
    std::uint8_t* dst = ScanLine(y);
    if (sameTable) {
      for (int x = 0; x < width_; ++x) writer.PutIndex(dst, x, reader.Index(src, x));
    } else {
      for (int x = 0; x < width_; ++x) writer.Put(dst, x, reader.At(src, x));
    }
  }
  DropPaletteHandle();
  Changed();
}

// The address goes stale as soon as the pixel block is replaced, for instance by SetSize,
// SetPixelFormat or Assign.
std::uint8_t* TBitmap::ScanLine(int row) {
  if (row < 0 || row >= height_) throw EInvalidGraphicOperation(SScanLine);
  return pixels_.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(rowBytes_);
}

const std::uint8_t* TBitmap::ScanLine(int row) const {
  if (row < 0 || row >= height_) throw EInvalidGraphicOperation(SScanLine);
  return pixels_.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(rowBytes_);
}

// Pixel values are not touched, so a new table recolours an indexed image instead of remapping it
// to the nearest colours.
void TBitmap::SetColorTable(std::vector<TPaletteEntry> table) {
  if (IsIndexed(format_)) {
    const std::size_t limit = std::size_t(1) << BitsOf(format_);
    if (table.size() > limit) table.resize(limit);
    if (table.empty()) table = DefaultColorTable(format_);
  }
  colorTable_ = std::move(table);
  DropPaletteHandle();
  Changed();
}

HPALETTE TBitmap::Palette() {
  if (colorTable_.empty()) return nullptr;
  // Created on first request and cached; code that changes the table must call DropPaletteHandle,
  // or the handle would keep showing the old entries.
  if (!paletteHandle_) paletteHandle_.reset(CreatePalette(colorTable_));
  return paletteHandle_.get();
}

void TBitmap::SetPalette(HPALETTE palette) {
  // A null palette becomes an empty table, which SetColorTable turns into the default one for an
  // indexed format and into no palette for the others.
  SetColorTable(palette == nullptr ? std::vector<TPaletteEntry>{} : palette->Entries);
}

void TBitmap::AdoptPalette(HPALETTE palette) {
  // Owning the handle first means it is freed even if SetPalette throws; the bitmap keeps only a
  // copy of the entries.
  PaletteHandle owned(palette);
  SetPalette(palette);
}

// ScanLine checks y, whereas x is passed on without a check here.
TColor TBitmap::GetPixelColor(int x, int y) const { return PixelReader(*this).At(ScanLine(y), x); }

void TBitmap::SetPixelColor(int x, int y, TColor colour) { PixelWriter(*this).Put(ScanLine(y), x, colour); }

TCanvas& TBitmap::Canvas() {
  // The canvas is bound to this very object, which is why neither a move nor Assign carries it
  // across.
  if (!canvas_) canvas_ = std::make_unique<TCanvas>(*this);
  return *canvas_;
}

void TBitmap::Assign(const TGraphic& source) {
  if (&source == this) return;
  if (const auto* bitmap = dynamic_cast<const TBitmap*>(&source)) {
    width_ = bitmap->width_;
    height_ = bitmap->height_;
    format_ = bitmap->format_;
    rowBytes_ = bitmap->rowBytes_;
    // The pixels are cloned, so later drawing on either bitmap does not show in the other.
    pixels_ = bitmap->pixels_.Clone();
    colorTable_ = bitmap->colorTable_;
    transparentColor_ = bitmap->transparentColor_;
    SetTransparent(bitmap->Transparent());
    DropPaletteHandle();
    Changed();
    return;
  }
  TGraphic::Assign(source);
}

bool TBitmap::AssignTo(TGraphic& dest) const {
  if (auto* bitmap = dynamic_cast<TBitmap*>(&dest)) {
    // This cannot bounce back and forth: Assign recognises a bitmap source and copies it directly,
    // without calling AssignTo.
    bitmap->Assign(*this);
    return true;
  }
  return false;
}

void TBitmap::Draw(TCanvas& canvas, const TRect& rect) { canvas.StretchDraw(rect, *this); }

void TBitmap::FreeImage() {
  width_ = height_ = rowBytes_ = 0;
  pixels_.clear();
  colorTable_.clear();
  // The format survives, so an indexed bitmap gets its default table back and is never left
  // without one.
  if (IsIndexed(format_)) colorTable_ = DefaultColorTable(format_);
  DropPaletteHandle();
  Changed();
}
