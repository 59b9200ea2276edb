// SPDX-License-Identifier: GPL-2.0-or-later
// TIFF through libtiff's RGBA interface, which reads strips and tiles of every photometric kind it knows (bilevel
// and grey of 1 to 16 bits, palette, RGB, CMYK through its inks, YCbCr, CIE L*a*b*, LogLuv) with associated or
// unassociated alpha, and hands out 8-bit premultiplied RGBA. Every directory (page) is a frame.

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/PictureProtocol.h"
#include "tools/picture-decode/Decode.h"

namespace pp = pictureprotocol;

namespace {

struct TMemoryFile {
  const std::uint8_t* Data;
  std::uint64_t Size;
  std::uint64_t At = 0;
  // libtiff's first error, kept as the reason of a refusal.
  std::string Error;
};

tmsize_t ReadProc(thandle_t handle, void* buffer, tmsize_t size) {
  auto* file = static_cast<TMemoryFile*>(handle);
  if (size < 0 || file->At >= file->Size) return 0;
  const std::uint64_t count = std::min<std::uint64_t>(std::uint64_t(size), file->Size - file->At);
  std::memcpy(buffer, file->Data + file->At, count);
  file->At += count;
  return static_cast<tmsize_t>(count);
}

tmsize_t WriteProc(thandle_t, void*, tmsize_t) { return -1; }

toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
  auto* file = static_cast<TMemoryFile*>(handle);
  std::uint64_t base = 0;
  if (whence == SEEK_CUR) base = file->At;
  if (whence == SEEK_END) base = file->Size;
  // libtiff seeks past the end to check offsets; the position stays what it asks for and reads there give 0.
  if (offset > ~std::uint64_t(0) - base) return static_cast<toff_t>(-1);
  file->At = base + offset;
  return file->At;
}

int CloseProc(thandle_t) { return 0; }
toff_t SizeProc(thandle_t handle) { return static_cast<TMemoryFile*>(handle)->Size; }
int MapProc(thandle_t handle, void** base, toff_t* size) {
  auto* file = static_cast<TMemoryFile*>(handle);
  *base = const_cast<std::uint8_t*>(file->Data);
  *size = file->Size;
  return 1;
}
void UnmapProc(thandle_t, void*, toff_t) {}

int OnError(TIFF*, void* user, const char* module, const char* format, va_list args) {
  auto* file = static_cast<TMemoryFile*>(user);
  if (file != nullptr && file->Error.empty()) {
    char text[256];
    std::vsnprintf(text, sizeof text, format, args);
    file->Error = std::string(module != nullptr ? module : "libtiff") + ": " + text;
  }
  return 1;
}
int OnWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TTiffClose {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
struct TOptionsFree {
  void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

[[noreturn]] void Refuse(const TMemoryFile& file, const std::string& fallback) {
  throw EDecodeRefused(file.Error.empty() ? fallback : file.Error);
}

}  // namespace

bool DecodeTiff(const TDecodeRequest& request, TDecodeSink& sink) {
  TMemoryFile file{request.Bytes, request.Size, 0, {}};
  const std::unique_ptr<TIFFOpenOptions, TOptionsFree> options(TIFFOpenOptionsAlloc());
  if (!options) throw EDecodeRefused("libtiff could not start");
  // No single allocation of libtiff's (a strip, a tile, a tag's array) above the decoded picture's own size (at
  // least 64 MiB): a header that claims gigabytes is refused before they are taken.
  TIFFOpenOptionsSetMaxSingleMemAlloc(
      options.get(), static_cast<tmsize_t>(std::max<std::uint64_t>(request.MaxPixels * 8, std::uint64_t(64) << 20)));
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), OnError, &file);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), OnWarning, &file);
  // Strips and tiles are read where they lie in the request's bytes (MapProc).
  const std::unique_ptr<TIFF, TTiffClose> tiff(TIFFClientOpenExt(
      "picture", "r", &file, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc, MapProc, UnmapProc, options.get()));
  if (!tiff) Refuse(file, "not a TIFF file");

  // The pages, counted by walking the directory chain (libtiff refuses loops in it).
  const tdir_t pages = TIFFNumberOfDirectories(tiff.get());
  if (pages == 0) Refuse(file, "no page");
  TPictureInfo info;
  info.Frames = std::min<std::uint32_t>(pages, pp::MaxFrames);
  if (request.Frame >= info.Frames)
    throw EDecodeRefused("no page " + std::to_string(request.Frame) + " (the file has " + std::to_string(info.Frames) +
                         ")");
  if (!TIFFSetDirectory(tiff.get(), static_cast<tdir_t>(request.Frame))) Refuse(file, "page not readable");
  std::uint32_t width = 0, height = 0;
  if (!TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height))
    Refuse(file, "no picture size");
  // The tag, as Exif's: 1 rows top to bottom and columns left to right as shown, 5 to 8 rows and columns swapped.
  std::uint16_t stored = ORIENTATION_TOPLEFT;
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_ORIENTATION, &stored);
  if (stored < ORIENTATION_TOPLEFT || stored > ORIENTATION_LEFTBOT) stored = ORIENTATION_TOPLEFT;
  const int orientation = request.KeepOrientation ? ORIENTATION_TOPLEFT : stored;
  info.Width = width;
  info.Height = height;
  OrientedSize(orientation, info.Width, info.Height);
  if (!sink.Header(info) || request.HeaderOnly) return false;
  if (!pp::SizeAllowed(width, height, request.MaxPixels)) throw EDecodeRefused("the picture is too large");
  char message[1024] = "";
  if (!TIFFRGBAImageOK(tiff.get(), message)) throw EDecodeRefused(std::string("libtiff: ") + message);

  std::vector<std::uint8_t> pixels(std::size_t(width) * height * 4);
  auto* raster = reinterpret_cast<std::uint32_t*>(pixels.data());
  // The rows as stored (asking for the file's own orientation flips nothing), turned below.
  if (!TIFFReadRGBAImageOriented(tiff.get(), width, height, raster, stored, 0)) Refuse(file, "page not decodable");
  // Each pixel is A, B, G, R from the top byte down: in memory R, G, B, A; turned into B, G, R, A in place.
  std::uint8_t* bytes = pixels.data();
  for (std::size_t i = 0; i < std::size_t(width) * height; ++i) {
    const std::uint32_t p = raster[i];
    std::uint8_t* out = bytes + i * 4;
    out[0] = static_cast<std::uint8_t>(TIFFGetB(p));
    out[1] = static_cast<std::uint8_t>(TIFFGetG(p));
    out[2] = static_cast<std::uint8_t>(TIFFGetR(p));
    out[3] = static_cast<std::uint8_t>(TIFFGetA(p));
  }
  Unpremultiply(bytes, std::size_t(width) * height);
  pixels = Orient(std::move(pixels), width, height, orientation);
  return sink.Rows(pixels.data(), height);
}
