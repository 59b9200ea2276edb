// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// TCanvas: drawing on a bitmap, the platform's way. Coordinates are pixels of the bitmap; rectangles have
// exclusive Right and Bottom and are clipped to the bitmap. Colours written to indexed bitmaps become the nearest
// colour of the bitmap's table.

#include <cstdint>

#include "platform/Types.h"

class TBitmap;
class TGraphic;

enum TBrushStyle : std::uint8_t { bsSolid, bsClear };
enum TFillStyle : std::uint8_t { fsSurface, fsBorder };

// Raster operations of CopyRect (the platform's copy modes).
enum TCopyMode : std::uint32_t {
  cmBlackness = 0x00000042,
  cmDstInvert = 0x00550009,
  cmMergeCopy = 0x00C000CA,
  cmMergePaint = 0x00BB0226,
  cmNotSrcCopy = 0x00330008,
  cmNotSrcErase = 0x001100A6,
  cmPatCopy = 0x00F00021,
  cmPatInvert = 0x005A0049,
  cmPatPaint = 0x00FB0A09,
  cmSrcAnd = 0x008800C6,
  cmSrcCopy = 0x00CC0020,
  cmSrcErase = 0x00440328,
  cmSrcInvert = 0x00660046,
  cmSrcPaint = 0x00EE0086,
  cmWhiteness = 0x00FF0062,
};

struct TBrush {
  TColor Color = clWhite;
  TBrushStyle Style = bsSolid;
};

struct TPen {
  TColor Color = clBlack;
  int Width = 1;
};

// The platform's mask of a transparent bitmap: pf1bit of the bitmap's size, white (index 1) where the bitmap shows
// its transparent colour (TransparentColor, or the bottom-left pixel's colour when that is clNone), black elsewhere.
TBitmap TransparentMask(const TBitmap& bitmap);

class TCanvas {
 public:
  explicit TCanvas(TBitmap& bitmap) : bitmap_(bitmap) {}
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  TBitmap& Bitmap() { return bitmap_; }
  TBrush Brush;
  TPen Pen;
  TCopyMode CopyMode = cmSrcCopy;

  // The colour of a pixel; clNone outside the bitmap. Writing outside the bitmap does nothing.
  TColor Pixel(int x, int y) const;
  void SetPixel(int x, int y, TColor colour);

  // Fills rect with the brush (nothing with bsClear).
  void FillRect(const TRect& rect);
  // A one-pixel border just inside rect in the brush colour.
  void FrameRect(const TRect& rect);

  // Copies sourceRect of source onto dest, stretching without filtering: each destination pixel takes the source
  // pixel its position maps onto (rows and columns dropped when shrinking, repeated when enlarging), combined
  // with the destination by CopyMode. A rectangle given right-to-left or bottom-to-top mirrors the picture.
  void CopyRect(const TRect& dest, TCanvas& source, const TRect& sourceRect);

  // CopyRect with cmSrcCopy, except that source pixels whose pixel at the same place in mask (a bitmap at least
  // the source's size, usually pf1bit) is not black leave the destination as it was.
  void MaskedCopyRect(const TRect& dest, TCanvas& source, const TRect& sourceRect, const TBitmap& mask);

  // Draws a graphic at its own size with its top-left corner at (x, y).
  void Draw(int x, int y, TGraphic& graphic);
  // Draws a graphic stretched onto rect.
  void StretchDraw(const TRect& rect, TGraphic& graphic);

  // fsBorder: paints with the brush every pixel 4-connected to (x, y) up to pixels of colour.
  // fsSurface: paints the 4-connected area of pixels that have colour.
  void FloodFill(int x, int y, TColor colour, TFillStyle style);

 private:
  TBitmap& bitmap_;
};
