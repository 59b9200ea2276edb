// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/WebPImage.h"

#include <webp/decode.h>

#include <new>
#include <utility>

#include "platform/Errors.h"

TBitmap TWebPImage::Decode(const std::uint8_t* data, std::size_t size) const {
  const std::string kind = Kind();
  int width = 0, height = 0;
  if (WebPGetInfo(data, size, &width, &height) == 0) rasterimage::RaiseInvalid(kind);
  // Sides are at most 16383, so a row of 4-byte pixels always fits in the decoder's int stride.
  rasterimage::CheckPixelCount(kind, width, height, PictureLimits());
  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  TPixelMemory bgra = rasterimage::NewPixels(stride * static_cast<std::size_t>(height));
  // Animated files are refused by the still-picture decoder.
  if (WebPDecodeBGRAInto(data, size, bgra.data(), bgra.size(), static_cast<int>(stride)) == nullptr)
    rasterimage::RaiseInvalid(kind);
  return rasterimage::CompositeInPlace(std::move(bgra), width, height, TransparentGround());
}
