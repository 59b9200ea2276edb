// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// TIcon: Windows icon files (.ico). Of the file's images the largest is used, the deepest among equally large
// ones; an image is either a Windows bitmap of 1, 4, 8, 24 or 32 bits per pixel followed by its AND mask, or a
// PNG file. Each pixel is kept with an alpha value: 0 where the AND mask is set (or, in a 32-bit or PNG image,
// where alpha is 0), the image's own alpha otherwise. The AND mask's "invert the screen" pixels (mask set, colour
// not black) are taken as transparent like the others.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Bitmap.h"
#include "platform/Graphic.h"
#include "platform/Stream.h"

class TIcon : public TGraphic {
 public:
  std::string ClassName() const override { return "TIcon"; }

  int Width() const override { return width_; }
  int Height() const override { return height_; }
  // EInvalidGraphicOperation "Cannot change the size of an icon".
  void SetWidth(int width) override;
  void SetHeight(int height) override;
  bool Empty() const override { return width_ == 0 || height_ == 0; }

  // Draws the icon stretched onto rect (each canvas pixel takes the icon pixel under its centre): transparent
  // pixels leave the canvas as it was, opaque ones replace it, and partly transparent ones are composited over
  // it in 8-bit sRGB values, as PNG alpha is composited over white.
  void Draw(TCanvas& canvas, const TRect& rect) override;

  // Reads the rest of the stream as an icon file. A damaged file raises EInvalidGraphic "Icon image is not
  // valid", one whose chosen image exceeds the picture limits "Picture is too large (...)"; the icon then keeps
  // its previous image.
  void LoadFromStream(TStream& stream) override;
  // EInvalidGraphicOperation "Saving icons is not supported".
  void SaveToStream(TStream& stream) override;

  // To a bitmap: 24 bits per pixel, the icon composited over white. To an icon: a copy.
  bool AssignTo(TGraphic& dest) const override;

  // The AND mask: a pf1bit bitmap of the icon's size with the table black, white, whose bit is set (white) where
  // the pixel is transparent (alpha 0).
  TBitmap MaskBitmap() const;

  // The alpha of pixel (x, y), which must be inside: 0 transparent, 255 opaque.
  std::uint8_t Alpha(int x, int y) const { return pixels_[Offset(x, y) + 3]; }
  // The colour of pixel (x, y) as stored, whatever its alpha.
  TColor Color(int x, int y) const {
    const std::size_t i = Offset(x, y);
    return RGB(pixels_[i + 2], pixels_[i + 1], pixels_[i]);
  }

 private:
  std::size_t Offset(int x, int y) const {
    return (static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)) * 4;
  }

  int width_ = 0;
  int height_ = 0;
  // Blue, green, red, straight alpha; width * 4 bytes a row, top-down.
  TMemoryBlock pixels_;
};
