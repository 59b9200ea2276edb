// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Pictures decoded by the system's codecs (PNG, JPEG, WebP): the file is decoded once, on load, into a 24-bit
// bitmap that Draw and AssignTo hand out. Transparency is composited over the graphic's TransparentGround (white
// unless set otherwise before the load) at that point, so the graphic itself is always opaque. Saving is not
// supported.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/ColourProfile.h"
#include "platform/Graphic.h"
#include "platform/Stream.h"

// Files longer than this (bytes) are refused as too large before they are read.
inline constexpr std::int64_t DecodedFileLimit = std::int64_t(1) << 30;

namespace rasterimage {

// EInvalidGraphic "<kind> image is not valid", e.g. "PNG image is not valid".
[[noreturn]] void RaiseInvalid(const std::string& kind);
// A zero or negative size is a damaged file ("<kind> image is not valid"); beyond limits is "Picture is too
// large (...)". Sides are at most 2^32.
void CheckPixelCount(const std::string& kind, std::int64_t width, std::int64_t height, const TPictureLimits& limits);
// The rest of the stream, from its position, as one block.
TMemoryBlock ReadRest(TStream& stream, const std::string& kind);
// A block of size bytes (see TMemoryBlock); EOutOfMemory when the system refuses it.
TMemoryBlock NewBlock(std::size_t size);
// Pixel memory of size bytes, contents unspecified (see TPixelMemory); EOutOfMemory when the system refuses it.
TPixelMemory NewPixels(std::size_t size);

// One 8-bit sRGB channel c of alpha a over a ground channel g, in the encoded values rather than linear light:
// (c * a + g * (255 - a) + 127) / 255, so a = 255 keeps c and a = 0 gives g.
constexpr std::uint8_t Over(unsigned c, unsigned a, unsigned g) {
  return static_cast<std::uint8_t>((c * a + g * (255 - a) + 127) / 255);
}
// A 24-bit bitmap of width x height pixels given as rows of blue, green, red, alpha (straight, not premultiplied;
// width * 4 bytes a row, top-down), each pixel composited over the colour ground (white unless the user chose
// otherwise).
TBitmap CompositeOver(const std::uint8_t* bgra, int width, int height, TColor ground);

// A 24-bit bitmap made in the memory of a decoded picture of 4-byte pixels (width * 4 bytes a row, top-down):
// pixel(in, out) turns the 4 bytes at in into blue, green, red at out, reading before writing. The rows move down
// to the bitmap's own, row by row from the top (a pixel's bytes never land past bytes not yet read), and the block
// is shrunk to the bitmap: no second picture-sized buffer.
template <class Pixel>
TBitmap NarrowInPlace(TPixelMemory pixels, int width, int height, Pixel pixel) {
  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  const std::size_t rowBytes = AlignedBytes(static_cast<std::uint32_t>(width), 24, 32);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* in = pixels.data() + static_cast<std::size_t>(y) * stride;
    std::uint8_t* out = pixels.data() + static_cast<std::size_t>(y) * rowBytes;
    for (int x = 0; x < width; ++x, in += 4, out += 3) pixel(in, out);
  }
  return TBitmap(width, height, std::move(pixels), TBitmap::Unfilled);
}

// Rows from `from` to the end of the 24-bit bitmap laid in ground: what a damaged file did not give.
void FillRowsFrom(TBitmap& bitmap, int from, TColor ground);
// The warning of a damaged file shown as far as it decoded: "<kind> image is damaged: only N of its H rows could be
// read", or "<kind> image is damaged; what could be read of it is shown" when every row was read (in part, or
// with less detail, or with damage past its last row).
std::string DamagedWarning(const std::string& kind, int rows, int height);
// conversion applied in place to height rows of width pixels, stride bytes apart, from first (see
// TColourConversion::Row); nothing without a conversion.
void ConvertRows(const TColourConversion* conversion, std::uint8_t* first, std::ptrdiff_t stride, int width,
                 int height);

// CompositeOver in the picture's own memory (see NarrowInPlace).
TBitmap CompositeInPlace(TPixelMemory bgra, int width, int height, TColor ground);

}  // namespace rasterimage

class TRasterImage : public TGraphic {
 public:
  int Width() const override { return bitmap_.Width(); }
  int Height() const override { return bitmap_.Height(); }
  // The size is the file's: EInvalidGraphicOperation "Cannot change the size of a <kind> image".
  void SetWidth(int) override { RefuseResize(); }
  void SetHeight(int) override { RefuseResize(); }
  bool Empty() const override { return bitmap_.Empty(); }
  void Draw(TCanvas& canvas, const TRect& rect) override;

  // Reads the rest of the stream and decodes it; on any failure the graphic keeps its previous picture.
  void LoadFromStream(TStream& stream) override;
  // EInvalidGraphicOperation "Saving <kind> images is not supported".
  void SaveToStream(TStream& stream) override;

  // To a bitmap: the decoded 24-bit picture. To a graphic of the same class: a copy.
  bool AssignTo(TGraphic& dest) const override;

  // The decoded picture (24 bits per pixel; empty before a load).
  const TBitmap& Bitmap() const { return bitmap_; }
  // Hands the decoded picture over without copying it; the graphic is empty afterwards.
  TBitmap ReleaseBitmap();
  // Whether the load applies PictureReading().Turn together with the file's orientation (JPEG, PNG, WebP);
  // another reader leaves the turn to the caller.
  virtual bool AppliesTurn() const { return false; }
  // What the last load warned of, in order (a damaged file shown as far as it decoded, a damaged colour profile);
  // empty after a clean load. A failed load keeps the warnings of the picture held.
  const std::vector<std::string>& Warnings() const { return warnings_; }

 protected:
  // "PNG", "JPEG", "WebP": the first word of the class's messages.
  virtual std::string Kind() const = 0;
  // Decodes a whole file into a 24-bit bitmap, raising the class's errors; the picture limits are checked from
  // the header before any pixel memory is taken.
  virtual TBitmap Decode(const std::uint8_t* data, std::size_t size) const = 0;
  // Decodes the rest of the stream: by default read into memory as one block for Decode. A reader that can take
  // the file as it comes spares that block; it leaves the stream at its end, as the default does.
  virtual TBitmap DecodeStream(TStream& stream) const;
  // A warning of the decode under way, for Warnings().
  void Warn(const std::string& message) const { warnings_.push_back(message); }

 private:
  [[noreturn]] void RefuseResize() const;

  TBitmap bitmap_;
  // Written by the decode (Decode is const: it only reads the graphic's settings).
  mutable std::vector<std::string> warnings_;
};
