// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// WebP pictures (lossy and lossless, still only), decoded with libwebp; alpha is composited over white.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/RasterImage.h"

class TWebPImage : public TRasterImage {
 public:
  std::string ClassName() const override { return "TWebPImage"; }
  bool AppliesTurn() const override { return true; }

 protected:
  std::string Kind() const override { return "WebP"; }
  TBitmap Decode(const std::uint8_t* data, std::size_t size) const override;
};
