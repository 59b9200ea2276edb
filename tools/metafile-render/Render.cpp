#include "tools/metafile-render/Render.h"

#include <Magick++.h>
#include <cairo.h>
#include <dlfcn.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>

#include "platform/MetafileProtocol.h"

extern "C" {
#include <emf2svg.h>
}

namespace mp = metafileprotocol;

namespace {

std::int32_t I32(const std::uint8_t* p) { return static_cast<std::int32_t>(mp::GetU32(p)); }
std::int16_t I16(const std::uint8_t* p) { return static_cast<std::int16_t>(p[0] | p[1] << 8); }

struct TCairoSurfaceFree {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct TCairoFree {
  void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};
struct TGObjectFree {
  void operator()(void* o) const { g_object_unref(o); }
};
struct TGErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
struct TMallocFree {
  void operator()(char* p) const { std::free(p); }
};

// libemf2svg brings libUEMF, whose wmf_* functions share their names with libwmf's: loaded into the global symbol
// scope it would capture ImageMagick's WMF reader's calls. It is therefore loaded here, locally, and only once an
// enhanced metafile is drawn; it stays loaded for the rest of the process.
decltype(&emf2svg) Emf2Svg() {
  static const auto convert = []() -> decltype(&emf2svg) {
    void* library = dlopen(KORVANA_EMF2SVG_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return nullptr;
    return reinterpret_cast<decltype(&emf2svg)>(dlsym(library, "emf2svg"));
  }();
  return convert;
}

// Whether the header's description lies within the header record, which libemf2svg takes on trust: it reads
// nDescription UTF-16 units from offDescription or, where the count is 0 and the offset is not, the description's
// two strings (program, then picture) each up to a zero unit.
// EMR_HEADER: +4 record size | +60 nDescription u32 | +64 offDescription u32 (bytes from the record's start).
bool DescriptionInRecord(const std::uint8_t* d, std::size_t size) {
  const std::uint64_t record = mp::GetU32(d + 4), count = mp::GetU32(d + 60), offset = mp::GetU32(d + 64);
  if (record < 88 || record > size) return false;
  if (count == 0 && offset == 0) return true;
  if (offset > record || count > (record - offset) / 2) return false;
  if (count != 0) return true;
  int terminators = 0;
  for (std::uint64_t at = offset; at + 2 <= record && terminators < 2; at += 2)
    if (d[at] == 0 && d[at + 1] == 0) ++terminators;
  return terminators == 2;
}

// EMR_HEADER offsets: bounds (device pixels, inclusive) at 8, frame (0.01 mm, inclusive) at 24, device size in
// pixels at 72 and in millimetres at 80.
bool RenderEnhanced(std::vector<std::uint8_t>& emf, int width, int height, const TRenderRows& rows) {
  if (emf.size() < 88) return false;
  const std::uint8_t* d = emf.data();
  if (!DescriptionInRecord(d, emf.size())) return false;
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
  const auto convert = Emf2Svg();
  if (convert == nullptr) return false;
  char* svgText = nullptr;
  std::size_t svgLength = 0;
  const int converted = convert(reinterpret_cast<char*>(emf.data()), emf.size(), &svgText, &svgLength, &options);
  // A failed conversion may still hand out the SVG written so far, to be freed like a finished one.
  const std::unique_ptr<char, TMallocFree> svg(svgText);
  if (converted != 1 || svg == nullptr) return false;
  GError* error = nullptr;
  const std::unique_ptr<RsvgHandle, TGObjectFree> handle(
      rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.get()), svgLength, &error));
  std::unique_ptr<GError, TGErrorFree> parseError(error);
  if (handle == nullptr) return false;

  const std::unique_ptr<cairo_surface_t, TCairoSurfaceFree> surface(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return false;
  bool ok = true;
  {
    const std::unique_ptr<cairo_t, TCairoFree> cr(cairo_create(surface.get()));
    double svgWidth = 0, svgHeight = 0;
    if (rsvg_handle_get_intrinsic_size_in_pixels(handle.get(), &svgWidth, &svgHeight) && svgWidth > 0 &&
        svgHeight > 0) {
      cairo_scale(cr.get(), width / frameWidth, height / frameHeight);
      cairo_translate(cr.get(), boundsLeft - frameLeft, boundsTop - frameTop);
      // The viewport of the SVG's own size keeps its user space as it is; nothing is clipped to it.
      const RsvgRectangle viewport{0, 0, svgWidth, svgHeight};
      GError* renderError = nullptr;
      ok = rsvg_handle_render_document(handle.get(), cr.get(), &viewport, &renderError) != FALSE;
      if (renderError != nullptr) g_error_free(renderError);
    }
  }
  cairo_surface_flush(surface.get());
  if (!ok || cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return false;

  // Cairo's pixels are premultiplied 0xAARRGGBB words; the rows handed out are straight R, G, B, A bytes.
  // Converted in place, row by row (a stride is at least width * 4 bytes).
  std::uint8_t* data = cairo_image_surface_get_data(surface.get());
  const int stride = cairo_image_surface_get_stride(surface.get());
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
    if (!rows(row, 1)) return false;
  }
  return true;
}

// Placeable header: bounds l,t,r,b i16 at 6, units per inch u16 at 14.
bool RenderWindows(const std::vector<std::uint8_t>& wmf, int width, int height, const TRenderRows& rows) {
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
    constexpr int kBand = 64;
    std::vector<std::uint8_t> band(std::size_t(width) * 4 * kBand);
    for (int y = 0; y < height; y += kBand) {
      const int count = std::min(kBand, height - y);
      image.write(0, y, std::size_t(width), std::size_t(count), "RGBA", Magick::CharPixel, band.data());
      if (!rows(band.data(), count)) return false;
    }
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

// Little-endian fields appended to a metafile under construction.
void Append(std::vector<std::uint8_t>& b, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) b.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
void Append(std::vector<std::uint8_t>& b, std::initializer_list<std::int64_t> values, int bytes) {
  for (const std::int64_t v : values) Append(b, static_cast<std::uint64_t>(v), bytes);
}

// A 1 x 1 24-bit DIB: BITMAPINFOHEADER (40 bytes) and one padded row.
void AppendDib(std::vector<std::uint8_t>& b) {
  Append(b, {40, 1, 1}, 4);
  Append(b, {1, 24}, 2);
  Append(b, {0, 4, 0, 0, 0, 0}, 4);
  Append(b, 0x00FF8000, 4);
}

// 100 x 80 pixels of text in a named font and a bitmap: what brings in fontconfig, pango and a font file,
// libemf2svg's PNG writer and gdk-pixbuf's PNG loader (librsvg decodes the bitmap that libemf2svg embeds).
std::vector<std::uint8_t> WarmUpEnhanced() {
  std::vector<std::uint8_t> b;
  Append(b, {1, 88, 0, 0, 99, 79, 0, 0, 2645, 2116, 0x464D4520, 0x10000, 0, 6}, 4);  // file size at 48, below
  Append(b, {2, 0}, 2);
  Append(b, {0, 0, 0, 1024, 768, 271, 203}, 4);
  // EMR_EXTCREATEFONTINDIRECTW: handle 1, LOGFONTW of height -20, weight 400, face "Sans".
  Append(b, {82, 104, 1, -20, 0, 0, 0, 400, 0, 0}, 4);
  const char16_t face[32] = u"Sans";
  for (const char16_t c : face) Append(b, c, 2);
  Append(b, {37, 12, 1}, 4);  // EMR_SELECTOBJECT 1
  // EMR_EXTTEXTOUTW: bounds, graphics mode 1, scales 1.0f, reference (10,40), 2 characters at +76, no options,
  // no rectangle, advances at +80.
  Append(b, {84, 88, 0, 0, 100, 80, 1, 0x3F800000, 0x3F800000, 10, 40, 2, 76, 0, 0, 0, 0, 0, 80}, 4);
  Append(b, {'A', 'b'}, 2);
  Append(b, {20, 20}, 4);
  // EMR_STRETCHDIBITS: bounds, destination (60,10), source 1 x 1 from (0,0), header at +80 (40 bytes), bits at
  // +120 (4 bytes), RGB colours, SRCCOPY, 20 x 20 at the destination.
  Append(b, {81, 124, 60, 10, 80, 30, 60, 10, 0, 0, 1, 1, 80, 40, 120, 4, 0, 0x00CC0020, 20, 20}, 4);
  AppendDib(b);
  Append(b, {14, 20, 0, 16, 20}, 4);  // EMR_EOF
  const std::uint32_t size = static_cast<std::uint32_t>(b.size());
  for (int i = 0; i < 4; ++i) b[48 + i] = static_cast<std::uint8_t>(size >> (8 * i));
  return b;
}

// The same for ImageMagick's WMF reader (placeable, 100 x 80 at 96 units per inch): its configuration, the type
// (font) lists, the WMF coder and libwmf, and the DIB reader it hands bitmaps to.
std::vector<std::uint8_t> WarmUpWindows() {
  std::vector<std::uint8_t> b;
  Append(b, 0x9AC6CDD7, 4);
  Append(b, {0, 0, 0, 100, 80, 96}, 2);
  Append(b, 0, 4);
  std::uint16_t sum = 0;
  for (std::size_t i = 0; i < 20; i += 2) sum = static_cast<std::uint16_t>(sum ^ (b[i] | b[i + 1] << 8));
  Append(b, sum, 2);
  const std::size_t header = b.size();
  Append(b, {1, 9, 0x0300}, 2);
  Append(b, 0, 4);  // size in words, below
  Append(b, 1, 2);
  Append(b, 0, 4);  // the largest record in words (libwmf refuses larger ones), below
  Append(b, 0, 2);
  std::size_t largest = 0;
  const auto record = [&b, &largest](std::uint16_t function, std::size_t words) {
    Append(b, 3 + words, 4);
    Append(b, function, 2);
    largest = std::max(largest, 3 + words);
  };
  // CREATEFONTINDIRECT: height -20, weight 400, face "Sans" (32 bytes).
  record(0x02FB, 9 + 16);
  Append(b, {-20, 0, 0, 0, 400, 0, 0, 0, 0}, 2);
  const char face[32] = "Sans";
  for (const char c : face) Append(b, static_cast<std::uint8_t>(c), 1);
  record(0x012D, 1);  // SELECTOBJECT 0
  Append(b, 0, 2);
  record(0x0521, 4);  // TEXTOUT: 2 characters, then y, x
  Append(b, 2, 2);
  Append(b, {'A', 'b'}, 1);
  Append(b, {40, 10}, 2);
  record(0x041B, 4);  // RECTANGLE bottom, right, top, left
  Append(b, {50, 60, 10, 20}, 2);
  // STRETCHDIB: SRCCOPY, RGB colours, source 1 x 1 from (0,0), 20 x 20 at (60,10), the DIB.
  record(0x0F43, 2 + 9 + 22);
  Append(b, 0x00CC0020, 4);
  Append(b, {0, 1, 1, 0, 0, 20, 20, 10, 60}, 2);
  AppendDib(b);
  record(0x0000, 0);  // EOF
  const std::size_t words = (b.size() - header) / 2;
  for (int i = 0; i < 4; ++i) {
    b[header + 6 + i] = static_cast<std::uint8_t>(words >> (8 * i));
    b[header + 12 + i] = static_cast<std::uint8_t>(largest >> (8 * i));
  }
  return b;
}

}  // namespace

void WarmUpRenderer(std::uint32_t kind) {
  const TRenderRows discard = [](const std::uint8_t*, int) { return true; };
  if (kind != mp::KindWindows) {
    TRenderRequest request{mp::KindEnhanced, WarmUpEnhanced(), 100, 80};
    RenderMetafile(request, discard);
  }
  if (kind != mp::KindEnhanced) {
    TRenderRequest request{mp::KindWindows, WarmUpWindows(), 100, 80};
    RenderMetafile(request, discard);
  }
}

bool RenderMetafile(TRenderRequest& request, const TRenderRows& rows) {
  if (request.Kind == mp::KindEnhanced) return RenderEnhanced(request.Bytes, request.Width, request.Height, rows);
  if (request.Kind == mp::KindWindows) return RenderWindows(request.Bytes, request.Width, request.Height, rows);
  return false;
}
