// korvana-metafile-render: draws one metafile for TMetafile, in a process of its own.
//
// Reads a request from standard input and writes the reply to standard output, in the layout of
// platform/MetafileProtocol.h; exits 0 after a complete reply and non-zero (with nothing or a partial reply
// written) on any failure. It takes no arguments and reads no file: the parent sends the bytes and runs this
// program under memory, CPU-time and wall-clock limits, so the third-party parsers here (libemf2svg, librsvg,
// ImageMagick's WMF reader) can fail in any way without harm to the program that asked.
//
// Enhanced metafiles: libemf2svg turns the records into SVG, librsvg rasterizes that with cairo. The SVG's user
// space is the reference device's pixels shifted by the header's bounds (its size is the bounds' extent); a cairo
// transform maps the header's frame, converted to those pixels through the device size in pixels and millimetres,
// onto the requested picture.
// Windows metafiles: ImageMagick's WMF reader at a density that makes the placeable header's bounds the requested
// size (the parent adds a placeable header to a file without one), resized exactly to it if rounding left it a
// pixel off.

#include <cairo.h>
#include <librsvg/rsvg.h>
#include <unistd.h>

#include <Magick++.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/MetafileProtocol.h"

extern "C" {
#include <emf2svg.h>
}
#include <dlfcn.h>

namespace mp = metafileprotocol;

namespace {

bool ReadAll(std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::read(0, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool WriteAll(const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(1, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool WriteReplyHeader(std::uint32_t width, std::uint32_t height) {
  std::uint8_t header[mp::ReplyHeaderSize];
  std::memcpy(header, mp::ReplyMagic, 4);
  mp::PutU32(header + 4, width);
  mp::PutU32(header + 8, height);
  mp::PutU64(header + 12, std::uint64_t(width) * height * 4);
  return WriteAll(header, sizeof header);
}

std::int32_t I32(const std::uint8_t* p) { return static_cast<std::int32_t>(mp::GetU32(p)); }
std::int16_t I16(const std::uint8_t* p) { return static_cast<std::int16_t>(p[0] | p[1] << 8); }

// EMR_HEADER offsets: bounds (device pixels, inclusive) at 8, frame (0.01 mm, inclusive) at 24, device size in
// pixels at 72 and in millimetres at 80.
bool RenderEnhanced(std::vector<std::uint8_t>& emf, int width, int height) {
  if (emf.size() < 88) return false;
  const std::uint8_t* d = emf.data();
  const double boundsLeft = I32(d + 8), boundsTop = I32(d + 12);
  double perX = 96.0 / 2540, perY = 96.0 / 2540;  // reference pixels per 0.01 mm
  if (I32(d + 72) > 0 && I32(d + 76) > 0 && I32(d + 80) > 0 && I32(d + 84) > 0) {
    perX = double(I32(d + 72)) / (double(I32(d + 80)) * 100);
    perY = double(I32(d + 76)) / (double(I32(d + 84)) * 100);
  }
  double frameLeft = I32(d + 24) * perX, frameTop = I32(d + 28) * perY;
  double frameWidth = (double(I32(d + 32)) - I32(d + 24)) * perX;
  double frameHeight = (double(I32(d + 36)) - I32(d + 28)) * perY;
  if (!(frameWidth > 0 && frameHeight > 0)) {
    frameLeft = boundsLeft;
    frameTop = boundsTop;
    frameWidth = double(I32(d + 16)) - I32(d + 8) + 1;
    frameHeight = double(I32(d + 20)) - I32(d + 12) + 1;
    if (!(frameWidth > 0 && frameHeight > 0)) return false;
  }

  generatorOptions options{};
  options.nameSpace = nullptr;
  options.verbose = false;
  options.emfplus = true;
  options.svgDelimiter = true;
  // libemf2svg brings libUEMF, whose wmf_* functions share their names with libwmf's: loaded into the global
  // symbol scope it would capture ImageMagick's WMF reader's calls. It is therefore loaded here, locally, and only
  // for enhanced metafiles.
  void* library = dlopen(KORVANA_EMF2SVG_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return false;
  const auto convert = reinterpret_cast<decltype(&emf2svg)>(dlsym(library, "emf2svg"));
  if (convert == nullptr) return false;
  char* svg = nullptr;
  std::size_t svgLength = 0;
  if (convert(reinterpret_cast<char*>(emf.data()), emf.size(), &svg, &svgLength, &options) != 1 || svg == nullptr)
    return false;
  GError* error = nullptr;
  RsvgHandle* handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg), svgLength, &error);
  std::free(svg);
  if (handle == nullptr) return false;

  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) return false;
  cairo_t* cr = cairo_create(surface);
  double svgWidth = 0, svgHeight = 0;
  bool ok = true;
  if (rsvg_handle_get_intrinsic_size_in_pixels(handle, &svgWidth, &svgHeight) && svgWidth > 0 && svgHeight > 0) {
    cairo_scale(cr, width / frameWidth, height / frameHeight);
    cairo_translate(cr, boundsLeft - frameLeft, boundsTop - frameTop);
    // The viewport of the SVG's own size keeps its user space as it is; nothing is clipped to it.
    const RsvgRectangle viewport{0, 0, svgWidth, svgHeight};
    ok = rsvg_handle_render_document(handle, cr, &viewport, &error) != FALSE;
  }
  cairo_destroy(cr);
  g_object_unref(handle);
  cairo_surface_flush(surface);
  if (!ok || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) return false;

  // Cairo's pixels are premultiplied 0xAARRGGBB words; the reply wants straight R, G, B, A bytes. Converted in
  // place, row by row (a stride is at least width * 4 bytes).
  std::uint8_t* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  if (!WriteReplyHeader(std::uint32_t(width), std::uint32_t(height))) return false;
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = data + std::ptrdiff_t(y) * stride;
    for (int x = 0; x < width; ++x) {
      std::uint32_t argb;
      std::memcpy(&argb, row + 4 * x, 4);
      const unsigned a = argb >> 24;
      const auto straight = [a](unsigned c) { return std::uint8_t(a == 0 ? 0 : (c * 255 + a / 2) / a); };
      row[4 * x] = straight((argb >> 16) & 0xFF);
      row[4 * x + 1] = straight((argb >> 8) & 0xFF);
      row[4 * x + 2] = straight(argb & 0xFF);
      row[4 * x + 3] = std::uint8_t(a);
    }
    if (!WriteAll(row, std::size_t(width) * 4)) return false;
  }
  cairo_surface_destroy(surface);
  return true;
}

// Placeable header: bounds l,t,r,b i16 at 6, units per inch u16 at 14.
bool RenderWindows(const std::vector<std::uint8_t>& wmf, int width, int height) {
  if (wmf.size() < 22 || mp::GetU32(wmf.data()) != 0x9AC6CDD7u) return false;
  const std::uint8_t* d = wmf.data();
  const double boundsWidth = double(I16(d + 10)) - I16(d + 6), boundsHeight = double(I16(d + 12)) - I16(d + 8);
  const double inch = d[14] | d[15] << 8;
  if (!(boundsWidth > 0 && boundsHeight > 0 && inch > 0)) return false;

  Magick::InitializeMagick(nullptr);
  Magick::ResourceLimits::thread(1);
  Magick::ResourceLimits::disk(0);
  Magick::ResourceLimits::memory(std::uint64_t(768) << 20);
  Magick::ResourceLimits::map(std::uint64_t(768) << 20);
  try {
    Magick::Image image;
    image.quiet(true);
    image.backgroundColor(Magick::Color("none"));
    char density[64];
    std::snprintf(density, sizeof density, "%.6fx%.6f", inch * width / boundsWidth, inch * height / boundsHeight);
    image.density(Magick::Geometry(density));
    image.magick("WMF");
    image.read(Magick::Blob(wmf.data(), wmf.size()));
    if (int(image.columns()) != width || int(image.rows()) != height) {
      Magick::Geometry exact{std::size_t(width), std::size_t(height)};
      exact.aspect(true);
      image.resize(exact);
    }
    if (int(image.columns()) != width || int(image.rows()) != height) return false;
    if (!WriteReplyHeader(std::uint32_t(width), std::uint32_t(height))) return false;
    // In bands, so that the reply never needs a second copy of the whole picture.
    constexpr int kBand = 64;
    std::vector<std::uint8_t> band(std::size_t(width) * 4 * kBand);
    for (int y = 0; y < height; y += kBand) {
      const int rows = std::min(kBand, height - y);
      image.write(0, y, std::size_t(width), std::size_t(rows), "RGBA", Magick::CharPixel, band.data());
      if (!WriteAll(band.data(), std::size_t(width) * 4 * std::size_t(rows))) return false;
    }
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

}  // namespace

int main() {
  std::uint8_t header[mp::RequestHeaderSize];
  if (!ReadAll(header, sizeof header) || std::memcmp(header, mp::RequestMagic, 4) != 0) return 1;
  const std::uint32_t kind = mp::GetU32(header + 4);
  const std::uint32_t width = mp::GetU32(header + 8), height = mp::GetU32(header + 12);
  const std::uint64_t bytes = mp::GetU64(header + 16);
  // Checked before anything is allocated or rendered.
  if (!mp::SizeAllowed(width, height) || bytes == 0 || bytes > mp::MaxInputBytes) return 1;
  std::vector<std::uint8_t> data(static_cast<std::size_t>(bytes));
  if (!ReadAll(data.data(), data.size())) return 1;

  bool ok = false;
  if (kind == mp::KindEnhanced)
    ok = RenderEnhanced(data, int(width), int(height));
  else if (kind == mp::KindWindows)
    ok = RenderWindows(data, int(width), int(height));
  return ok ? 0 : 1;
}
