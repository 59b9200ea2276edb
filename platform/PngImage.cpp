// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/PngImage.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "platform/Errors.h"

namespace {

// libpng's simplified reader, freed on every path (libpng frees it itself when a call fails; freeing again is
// harmless).
struct TPngReader {
  png_image Image;
  TPngReader() {
    std::memset(&Image, 0, sizeof Image);
    Image.version = PNG_IMAGE_VERSION;
  }
  ~TPngReader() { png_image_free(&Image); }
  TPngReader(const TPngReader&) = delete;
  TPngReader& operator=(const TPngReader&) = delete;
};

// The size of the first bytes of a file that CheckHead reads.
constexpr std::size_t kHeadBytes = 24;

// Judges the picture's size from the file's first bytes (size of them), before libpng reads on to the first image
// data: +0 signature (8) | +8 chunk length u32be | +12 "IHDR" | +16 width u32be | +20 height u32be
void CheckHead(const std::uint8_t* data, std::size_t size, const std::string& kind, const TPictureLimits& limits) {
  if (size < kHeadBytes || png_sig_cmp(data, 0, 8) != 0 || std::memcmp(data + 12, "IHDR", 4) != 0)
    rasterimage::RaiseInvalid(kind);
  rasterimage::CheckPixelCount(kind, png_get_uint_32(data + 16), png_get_uint_32(data + 20), limits);
}

// Checks the header and begins reading.
void BeginRead(TPngReader& reader, const std::uint8_t* data, std::size_t size, const std::string& kind,
               const TPictureLimits& limits) {
  CheckHead(data, size, kind, limits);
  if (png_image_begin_read_from_memory(&reader.Image, data, size) == 0) rasterimage::RaiseInvalid(kind);
  rasterimage::CheckPixelCount(kind, reader.Image.width, reader.Image.height, limits);
}

// A stream seen through stdio, for libpng's reader, which takes no other source but memory. Reads go straight
// through to the stream; no exception crosses into libpng (C code): a failed read is a read error there.
ssize_t ReadFromStream(void* cookie, char* buffer, std::size_t size) {
  try {
    return static_cast<ssize_t>(static_cast<TStream*>(cookie)->Read(buffer, static_cast<std::int64_t>(size)));
  } catch (...) {
    return -1;
  }
}

struct TStreamFile {
  std::FILE* File;
  explicit TStreamFile(TStream& stream)
      : File(::fopencookie(&stream, "rb", cookie_io_functions_t{ReadFromStream, nullptr, nullptr, nullptr})) {}
  ~TStreamFile() {
    if (File != nullptr) std::fclose(File);
  }
  TStreamFile(const TStreamFile&) = delete;
  TStreamFile& operator=(const TStreamFile&) = delete;
};

// Finishes the read in format (8-bit sRGB-encoded, straight alpha; libpng expands palettes, grey, 16-bit and tRNS
// to it) into rows of stride bytes. A 16-bit file without gamma information is taken as sRGB, as viewers and the
// other decoders take it, rather than as linear light, libpng's own assumption, which would brighten it.
void FinishRead(TPngReader& reader, png_uint_32 format, std::uint8_t* rows, std::size_t stride,
                const std::string& kind) {
  reader.Image.format = format;
  reader.Image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
  // libpng takes the row stride, in bytes for 8-bit output, as a signed 32-bit number.
  if (stride > 0x7FFFFFFF) throw EInvalidGraphic(kind + " image is too large");
  if (png_image_finish_read(&reader.Image, nullptr, rows, static_cast<png_int_32>(stride), nullptr) == 0)
    rasterimage::RaiseInvalid(kind);
}

}  // namespace

TBGRAPicture DecodePng(const std::uint8_t* data, std::size_t size, const std::string& kind,
                       const TPictureLimits& limits) {
  TPngReader reader;
  BeginRead(reader, data, size, kind, limits);
  TBGRAPicture picture;
  picture.Width = static_cast<int>(reader.Image.width);
  picture.Height = static_cast<int>(reader.Image.height);
  const std::size_t stride = static_cast<std::size_t>(picture.Width) * 4;
  try {
    picture.Pixels.resize(stride * static_cast<std::size_t>(picture.Height));
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory(SOutOfMemory);
  }
  FinishRead(reader, PNG_FORMAT_BGRA, picture.Pixels.data(), stride, kind);
  return picture;
}

namespace {

// Ends a read begun on reader into a 24-bit bitmap, compositing a picture with alpha over ground.
TBitmap FinishToBitmap(TPngReader& reader, const std::string& kind, TColor ground) {
  const int width = static_cast<int>(reader.Image.width), height = static_cast<int>(reader.Image.height);
  if ((reader.Image.format & PNG_FORMAT_FLAG_ALPHA) == 0) {
    // Opaque (no alpha channel, no tRNS): straight into the bitmap's rows, blue, green, red, each row padded to
    // four bytes; compositing over white would keep every pixel as it is.
    TBitmap bitmap(width, height, pf24bit, TBitmap::Unfilled);
    FinishRead(reader, PNG_FORMAT_BGR, bitmap.Bits(), static_cast<std::size_t>(bitmap.RowBytes()), kind);
    return bitmap;
  }
  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  TPixelMemory bgra = rasterimage::NewPixels(stride * static_cast<std::size_t>(height));
  FinishRead(reader, PNG_FORMAT_BGRA, bgra.data(), stride, kind);
  return rasterimage::CompositeInPlace(std::move(bgra), width, height, ground);
}

}  // namespace

TBitmap TPngImage::Decode(const std::uint8_t* data, std::size_t size) const {
  const std::string kind = Kind();
  TPngReader reader;
  BeginRead(reader, data, size, kind, PictureLimits());
  return FinishToBitmap(reader, kind, TransparentGround());
}

TBitmap TPngImage::DecodeStream(TStream& stream) const {
  const std::string kind = Kind();
  const std::int64_t start = stream.Position();
  const std::int64_t size = stream.Size() - start;
  if (size > DecodedFileLimit) throw EInvalidGraphic(kind + " image is too large");
  std::uint8_t head[kHeadBytes];
  const std::int64_t got = size > 0 ? stream.Read(head, std::min<std::int64_t>(size, kHeadBytes)) : 0;
  CheckHead(head, static_cast<std::size_t>(got), kind, PictureLimits());
  stream.SetPosition(start);

  TStreamFile file(stream);  // outlives the reader, which refers to it
  if (file.File == nullptr) throw EOutOfMemory(SOutOfMemory);
  TPngReader reader;
  if (png_image_begin_read_from_stdio(&reader.Image, file.File) == 0) rasterimage::RaiseInvalid(kind);
  rasterimage::CheckPixelCount(kind, reader.Image.width, reader.Image.height, PictureLimits());
  TBitmap bitmap = FinishToBitmap(reader, kind, TransparentGround());
  stream.SetPosition(start + size);
  return bitmap;
}
