// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/WebPImage.h"

#include <webp/decode.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "platform/ColourProfile.h"
#include "platform/Errors.h"
#include "platform/Orientation.h"

namespace {

// The ICCP and EXIF chunks of an extended file: "RIFF" | size u32le | "WEBP" | chunks of fourcc | size u32le |
// payload, padded to an even length. A file cut short keeps the chunks that are whole.
struct TWebPMeta {
  int Orientation = 1;
  TColourDescription Colour;
};

TWebPMeta ReadMeta(const std::uint8_t* data, std::size_t size) {
  TWebPMeta meta;
  std::size_t at = 12;
  while (at + 8 <= size) {
    const std::uint32_t length =
        data[at + 4] | (data[at + 5] << 8) | (data[at + 6] << 16) | (std::uint32_t(data[at + 7]) << 24);
    if (length > size - at - 8) break;
    const std::uint8_t* payload = data + at + 8;
    if (std::memcmp(data + at, "ICCP", 4) == 0 && meta.Colour.Icc.empty())
      meta.Colour.Icc.assign(payload, payload + length);
    else if (std::memcmp(data + at, "EXIF", 4) == 0)
      meta.Orientation = ExifOrientation(payload, length);
    at += 8 + std::size_t(length) + (length & 1);
  }
  return meta;
}

struct TIncrementalDecoder {
  WebPIDecoder* Handle;
  explicit TIncrementalDecoder(WebPIDecoder* handle) : Handle(handle) {}
  ~TIncrementalDecoder() {
    if (Handle != nullptr) WebPIDelete(Handle);
  }
  TIncrementalDecoder(const TIncrementalDecoder&) = delete;
  TIncrementalDecoder& operator=(const TIncrementalDecoder&) = delete;
};

}  // namespace

TBitmap TWebPImage::Decode(const std::uint8_t* data, std::size_t size) const {
  const std::string kind = Kind();
  int width = 0, height = 0;
  if (WebPGetInfo(data, size, &width, &height) == 0) rasterimage::RaiseInvalid(kind);
  // Sides are at most 16383, so a row of 4-byte pixels always fits in the decoder's int stride.
  rasterimage::CheckPixelCount(kind, width, height, PictureLimits());
  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  TPixelMemory bgra = rasterimage::NewPixels(stride * static_cast<std::size_t>(height));
  // Animated files are refused by the still-picture decoder.
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(data, size, &features) != VP8_STATUS_OK || features.has_animation)
    rasterimage::RaiseInvalid(kind);
  // The incremental decoder, given the whole file, tells how far a damaged one decoded: the rows up to last_y
  // are whole (a lossy file in bands of 16 rows, a lossless one row by row).
  int rows = height;
  {
    const TIncrementalDecoder decoder(WebPINewRGB(MODE_BGRA, bgra.data(), bgra.size(), static_cast<int>(stride)));
    if (decoder.Handle == nullptr) throw EOutOfMemory(SOutOfMemory);
    const VP8StatusCode status = WebPIUpdate(decoder.Handle, data, size);
    if (status != VP8_STATUS_OK) {
      int lastY = 0;
      if (status != VP8_STATUS_SUSPENDED && status != VP8_STATUS_BITSTREAM_ERROR &&
          status != VP8_STATUS_NOT_ENOUGH_DATA)
        rasterimage::RaiseInvalid(kind);
      if (WebPIDecGetRGB(decoder.Handle, &lastY, nullptr, nullptr, nullptr) == nullptr || lastY <= 0)
        rasterimage::RaiseInvalid(kind);
      rows = std::min(lastY, height);
    }
  }
  const TWebPMeta meta = ReadMeta(data, size);
  if (PictureReading().ColourManagement) {
    std::string warning;
    const std::unique_ptr<TColourConversion> conversion =
        TColourConversion::Make(meta.Colour, TSampleLayout::Bgra, kind, warning);
    if (!warning.empty()) Warn(warning);
    rasterimage::ConvertRows(conversion.get(), bgra.data(), static_cast<std::ptrdiff_t>(stride), width, rows);
  }
  TBitmap bitmap = rasterimage::CompositeInPlace(std::move(bgra), width, height, TransparentGround());
  if (rows < height) {
    rasterimage::FillRowsFrom(bitmap, rows, TransparentGround());
    Warn(rasterimage::DamagedWarning(kind, rows, height));
  }
  return Orient(std::move(bitmap), ReadOrientation(PictureReading(), meta.Orientation));
}
