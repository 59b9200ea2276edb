#include "platform/PngImage.h"

#include <png.h>

#include <cstring>
#include <new>

#include "platform/Errors.h"

TBGRAPicture DecodePng(const std::uint8_t* data, std::size_t size, const std::string& kind) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  // libpng frees its reader itself when a call fails; freeing again is harmless.
  struct TRelease {
    png_image& Image;
    ~TRelease() { png_image_free(&Image); }
  } release{image};

  // The size is judged from the header alone, before libpng reads on to the first image data.
  // +0 signature (8) | +8 chunk length u32be | +12 "IHDR" | +16 width u32be | +20 height u32be
  if (size < 24 || png_sig_cmp(data, 0, 8) != 0 || std::memcmp(data + 12, "IHDR", 4) != 0)
    rasterimage::RaiseInvalid(kind);
  rasterimage::CheckPixelCount(kind, png_get_uint_32(data + 16), png_get_uint_32(data + 20));
  if (png_image_begin_read_from_memory(&image, data, size) == 0) rasterimage::RaiseInvalid(kind);
  rasterimage::CheckPixelCount(kind, image.width, image.height);

  // 8-bit output is sRGB-encoded with straight alpha; libpng expands palettes, grey, 16-bit and tRNS to it.
  // A 16-bit file without gamma information is taken as sRGB, as viewers and the other decoders take it, rather
  // than as linear light, libpng's own assumption, which would brighten it.
  image.format = PNG_FORMAT_BGRA;
  image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
  TBGRAPicture picture;
  picture.Width = static_cast<int>(image.width);
  picture.Height = static_cast<int>(image.height);
  const std::size_t stride = static_cast<std::size_t>(picture.Width) * 4;
  // libpng takes the row stride as a signed 32-bit number.
  if (stride > 0x7FFFFFFF) throw EInvalidGraphic(kind + " image is too large");
  try {
    picture.Pixels.resize(stride * static_cast<std::size_t>(picture.Height));
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory(SOutOfMemory);
  }
  if (png_image_finish_read(&image, nullptr, picture.Pixels.data(), static_cast<png_int_32>(stride), nullptr) == 0)
    rasterimage::RaiseInvalid(kind);
  return picture;
}

TBitmap TPngImage::Decode(const std::uint8_t* data, std::size_t size) const {
  const TBGRAPicture picture = DecodePng(data, size, Kind());
  return rasterimage::CompositeOverWhite(picture.Pixels.data(), picture.Width, picture.Height);
}
