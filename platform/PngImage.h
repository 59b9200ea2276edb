// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// PNG pictures, decoded with libpng's simplified reader; alpha is composited over white.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/RasterImage.h"

// A decoded PNG: rows of blue, green, red, alpha in 8-bit sRGB values, straight alpha, width * 4 bytes a row,
// top-down.
struct TBGRAPicture {
  int Width = 0;
  int Height = 0;
  TMemoryBlock Pixels;
};

// Decodes a whole PNG file. A damaged file raises EInvalidGraphic "<kind> image is not valid" and one whose header
// exceeds limits "Picture is too large (...)", before any pixel memory is taken. kind names the container in the
// messages ("PNG", or "Icon" for a PNG inside an icon file).
TBGRAPicture DecodePng(const std::uint8_t* data, std::size_t size, const std::string& kind,
                       const TPictureLimits& limits);

class TPngImage : public TRasterImage {
 public:
  std::string ClassName() const override { return "TPngImage"; }
  bool AppliesTurn() const override { return true; }

 protected:
  std::string Kind() const override { return "PNG"; }
  TBitmap Decode(const std::uint8_t* data, std::size_t size) const override;
  // Reads the file from the stream as libpng asks for it, so the compressed file is never held whole.
  TBitmap DecodeStream(TStream& stream) const override;
};
