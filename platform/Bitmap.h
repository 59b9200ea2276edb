// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// TBitmap: a raster image with a pixel format, a colour table or palette, row access and a canvas.
//
// Memory layout: rows are stored top-down, each padded to a multiple of four bytes (AlignedRowBytes). A 24-bit
// pixel is blue, green, red; pf32bit is blue, green, red, unused; pf15bit is 5-5-5 and pf16bit 5-6-5 little-endian
// words; indexed formats pack pixels from the most significant bits of each byte. pfDevice is laid out like
// pf24bit. For 1, 4 and 8 bits the colour table holds the pixels' colours (at most 2^bits entries); for other
// formats it is just a palette attached to the bitmap.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Graphic.h"
#include "platform/Palette.h"
#include "platform/PixelMemory.h"
#include "platform/Stream.h"
#include "platform/Types.h"

class TCanvas;

// Size of a row of count pixels of bitsPerPixel, padded to alignment bits (32 for bitmaps).
constexpr std::uint32_t AlignedBytes(std::uint32_t count, std::uint32_t bitsPerPixel, std::uint32_t alignment) {
  return static_cast<std::uint32_t>(((static_cast<std::uint64_t>(count) * bitsPerPixel + alignment - 1) &
                                     ~static_cast<std::uint64_t>(alignment - 1)) >>
                                    3);
}

class TBitmap : public TGraphic {
 public:
  // The largest bitmap the platform makes, in pixels; larger sizes raise EOutOfResources.
  static constexpr std::int64_t MaxPixels = std::int64_t(1) << 28;

  TBitmap();
  TBitmap(int width, int height, TPixelFormat format = pf24bit);
  // For a caller that writes every pixel itself, a decoder say: the pixels' bytes are left unspecified (no fill
  // pass over a picture that is about to be overwritten); the bytes past each row's last whole byte of pixels
  // are set as a new bitmap sets them.
  struct TUnfilled {};
  static constexpr TUnfilled Unfilled{};
  TBitmap(int width, int height, TPixelFormat format, TUnfilled);
  // A 24-bit bitmap over rows a decoder has already written into pixels (at least the rows' bytes, four-byte aligned,
  // times height; a larger block is shrunk to that). The row tails are set as TUnfilled sets them.
  TBitmap(int width, int height, TPixelMemory pixels, TUnfilled);
  ~TBitmap() override;
  TBitmap(TBitmap&& other) noexcept;
  TBitmap& operator=(TBitmap&& other) noexcept;

  std::string ClassName() const override { return "TBitmap"; }

  int Width() const override { return width_; }
  int Height() const override { return height_; }
  // Resizing keeps the pixels that still fit (top-left anchored); new pixels are white (for indexed formats the
  // table entry nearest to white), as the platform fills a new bitmap. Sizes beyond MaxPixels or negative ones
  // raise EOutOfResources / EInvalidGraphic before anything changes.
  void SetWidth(int width) override { SetSize(width, height_); }
  void SetHeight(int height) override { SetSize(width_, height); }
  void SetSize(int width, int height);
  bool Empty() const override { return width_ == 0 || height_ == 0; }

  TPixelFormat PixelFormat() const { return format_; }
  // Converts the pixels in place: up through the colour table, down to the nearest colour of the bitmap's
  // palette (or the format's default palette when it has none that fits). pfCustom raises EInvalidGraphic.
  void SetPixelFormat(TPixelFormat format);
  int BitsPerPixel() const { return BitsOf(format_); }

  // Address of row `row` (0 = top). Outside 0..Height-1: EInvalidGraphicOperation "Scan line index out of range".
  std::uint8_t* ScanLine(int row);
  const std::uint8_t* ScanLine(int row) const;
  // Bytes per stored row (a multiple of four).
  int RowBytes() const { return rowBytes_; }
  // All rows, top-down, RowBytes() apart.
  std::uint8_t* Bits() { return pixels_.data(); }
  const std::uint8_t* Bits() const { return pixels_.data(); }

  // Colour table (indexed formats) or attached palette (other formats). An indexed bitmap always has a table:
  // DefaultColorTable(format) until another is set. Setting a table longer than 2^bits keeps the first 2^bits.
  const std::vector<TPaletteEntry>& ColorTable() const { return colorTable_; }
  void SetColorTable(std::vector<TPaletteEntry> table);
  // A handle owned by the bitmap, nullptr when there is no table; valid until the table changes.
  HPALETTE Palette() override;
  // Copies the entries of palette into the colour table; the caller keeps its handle.
  void SetPalette(HPALETTE palette);
  // Takes ownership of palette and makes it the colour table.
  void AdoptPalette(HPALETTE palette);

  // The colour of a pixel and its write through the nearest colour of the table; (x, y) must be inside.
  TColor GetPixelColor(int x, int y) const;
  void SetPixelColor(int x, int y, TColor colour);

  TCanvas& Canvas();

  TColor TransparentColor() const { return transparentColor_; }
  void SetTransparentColor(TColor colour) { transparentColor_ = colour; }

  // Copies another graphic; from a bitmap an exact copy of size, format, pixels, table and transparency.
  void Assign(const TGraphic& source) override;
  bool AssignTo(TGraphic& dest) const override;
  void Draw(TCanvas& canvas, const TRect& rect) override;

  // Windows BMP files. Loading replaces size, format, pixels and palette; a damaged file raises EInvalidGraphic
  // "Bitmap image is not valid" and leaves the bitmap unchanged.
  void LoadFromStream(TStream& stream) override;
  // Writes the bitmap in its own pixel format with its colour table.
  void SaveToStream(TStream& stream) override;

  // Drops everything: 0 x 0, table emptied; the pixel format stays.
  void FreeImage();

 private:
  // fill: every new pixel white; otherwise only each row's tail (see TUnfilled).
  // adopt: the new pixel memory instead of a fresh block (neither kept nor filled).
  void Reallocate(int width, int height, TPixelFormat format, bool keep, bool fill = true,
                  TPixelMemory* adopt = nullptr);
  void DropPaletteHandle();

  int width_ = 0;
  int height_ = 0;
  TPixelFormat format_ = pfDevice;
  int rowBytes_ = 0;
  TPixelMemory pixels_;
  std::vector<TPaletteEntry> colorTable_;
  PaletteHandle paletteHandle_;
  TColor transparentColor_ = clNone;
  std::unique_ptr<TCanvas> canvas_;
};

// Default colour tables of the indexed formats (black/white; the 16 VGA colours; the halftone palette).
std::vector<TPaletteEntry> DefaultColorTable(TPixelFormat format);
