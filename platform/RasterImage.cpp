// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/RasterImage.h"

#include <algorithm>
#include <utility>

#include "platform/Canvas.h"
#include "platform/Errors.h"

namespace rasterimage {

void RaiseInvalid(const std::string& kind) { throw EInvalidGraphic(kind + " image is not valid"); }

void CheckPixelCount(const std::string& kind, std::int64_t width, std::int64_t height, const TPictureLimits& limits) {
  // Both sides arrive as 64-bit numbers, so an unsigned header value such as 0xFFFFFFFF stays
  // 4294967295 and goes on to the limits instead of turning into -1 here.
  if (width <= 0 || height <= 0) RaiseInvalid(kind);
  limits.Check(width, height);
}

TMemoryBlock ReadRest(TStream& stream, const std::string& kind) {
  const std::int64_t size = stream.Remaining();
  // Both size checks come before the allocation; a stream already at its end counts as an invalid
  // image, not as an empty picture.
  if (size > DecodedFileLimit) throw EInvalidGraphic(kind + " image is too large");
  if (size <= 0) RaiseInvalid(kind);
  TMemoryBlock bytes = NewBlock(static_cast<std::size_t>(size));
  stream.ReadBuffer(bytes.data(), size);
  return bytes;
}

TPixelMemory NewPixels(std::size_t size) {
  try {
    return TPixelMemory(size);
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory(SOutOfMemory);
  }
}

TMemoryBlock NewBlock(std::size_t size) {
  try {
    return TMemoryBlock(size);
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory(SOutOfMemory);
  }
}

TBitmap CompositeOver(const std::uint8_t* bgra, int width, int height, TColor ground) {
  const unsigned red = GetRValue(ground), green = GetGValue(ground), blue = GetBValue(ground);
  TBitmap bitmap(width, height, pf24bit, TBitmap::Unfilled);
  for (int y = 0; y < height; ++y) {
    // The factors are widened before multiplying: 20000 rows of 30000 pixels come to 2400000000
    // bytes, more than a 32-bit int holds.
    const std::uint8_t* in = bgra + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 4;
    std::uint8_t* out = bitmap.ScanLine(y);
    for (int x = 0; x < width; ++x, in += 4, out += 3) {
      const unsigned a = in[3];
      // For example, channel 200 at alpha 128 over 255 gives (25600 + 32385 + 127) / 255 = 227.
      out[0] = Over(in[0], a, blue);
      out[1] = Over(in[1], a, green);
      out[2] = Over(in[2], a, red);
    }
  }
  return bitmap;
}

void FillRowsFrom(TBitmap& bitmap, int from, TColor ground) {
  const std::uint8_t pixel[3] = {static_cast<std::uint8_t>(GetBValue(ground)),
                                 static_cast<std::uint8_t>(GetGValue(ground)),
                                 static_cast<std::uint8_t>(GetRValue(ground))};
  // A negative start fills the whole bitmap, and one at or past the height fills nothing.
  for (int y = std::max(from, 0); y < bitmap.Height(); ++y) {
    std::uint8_t* out = bitmap.ScanLine(y);
    for (int x = 0; x < bitmap.Width(); ++x, out += 3) std::copy(pixel, pixel + 3, out);
  }
}

std::string DamagedWarning(const std::string& kind, int rows, int height) {
  if (rows >= height) return kind + " image is damaged; what could be read of it is shown";
  return kind + " image is damaged: only " + std::to_string(rows) + " of its " + std::to_string(height) +
         " rows could be read";
}

void ConvertRows(const TColourConversion* conversion, std::uint8_t* first, std::ptrdiff_t stride, int width,
                 int height) {
  if (conversion == nullptr) return;
  // Source and destination are the same row. After a salvage the PNG reader passes just the rows
  // it recovered, and fills the rest with the ground colour afterwards, so that colour is not
  // converted.
  for (int y = 0; y < height; ++y, first += stride) conversion->Row(first, first, width);
}

TBitmap CompositeInPlace(TPixelMemory bgra, int width, int height, TColor ground) {
  const unsigned red = GetRValue(ground), green = GetGValue(ground), blue = GetBValue(ground);
  return NarrowInPlace(std::move(bgra), width, height, [=](const std::uint8_t* in, std::uint8_t* out) {
    // The four bytes are copied out first because in and out overlap: pixel 0 has both at the same
    // address, and pixel 1 reads bytes 4 to 7 while writing 3 to 5.
    const unsigned b = in[0], g = in[1], r = in[2], a = in[3];
    out[0] = Over(b, a, blue);
    out[1] = Over(g, a, green);
    out[2] = Over(r, a, red);
  });
}

}  // namespace rasterimage

void TRasterImage::RefuseResize() const {
  throw EInvalidGraphicOperation("Cannot change the size of a " + Kind() + " image");
}

void TRasterImage::Draw(TCanvas& canvas, const TRect& rect) { canvas.StretchDraw(rect, bitmap_); }

TBitmap TRasterImage::DecodeStream(TStream& stream) const {
  const TMemoryBlock bytes = rasterimage::ReadRest(stream, Kind());
  return Decode(bytes.data(), bytes.size());
}

void TRasterImage::LoadFromStream(TStream& stream) {
  // The old warnings are set aside so that Warn starts this decode on an empty list; the clear is
  // needed because a moved-from vector's contents are unspecified.
  std::vector<std::string> held = std::move(warnings_);
  warnings_.clear();
  TBitmap decoded;
  try {
    decoded = DecodeStream(stream);
  } catch (...) {
    // Drops whatever the failed decode warned of. The picture needs no restoring, since the decode
    // went into a local bitmap; the stream's position is not put back.
    warnings_ = std::move(held);
    throw;
  }
  bitmap_ = std::move(decoded);
  Changed();
}

void TRasterImage::SaveToStream(TStream&) {
  throw EInvalidGraphicOperation("Saving " + Kind() + " images is not supported");
}

TBitmap TRasterImage::ReleaseBitmap() {
  // The picture is moved out before Changed runs; the warnings of its load stay.
  TBitmap bitmap = std::move(bitmap_);
  Changed();
  return bitmap;
}

bool TRasterImage::AssignTo(TGraphic& dest) const {
  if (auto* bitmap = dynamic_cast<TBitmap*>(&dest)) {
    bitmap->Assign(bitmap_);
    return true;
  }
  // Classes are matched by ClassName(), so a PNG does not assign to another kind of raster image.
  // Assigning to itself skips the copy but still calls Changed, and the destination's warnings are
  // left alone.
  if (auto* same = dynamic_cast<TRasterImage*>(&dest); same != nullptr && same->ClassName() == ClassName()) {
    if (same != this) same->bitmap_.Assign(bitmap_);
    same->Changed();
    return true;
  }
  return false;
}
