// SPDX-License-Identifier: GPL-2.0-or-later
#include <cairo.h>
#include <dlfcn.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "platform/LittleEndian.h"
#include "platform/MetafileProtocol.h"
#include "tools/metafile-render/Render.h"
#include "tools/metafile-render/WarmUpBytes.h"

extern "C" {
#include <emf2svg.h>
}

namespace mp = metafileprotocol;

// libemf2svg ends its own font lookups with FcFini, which frees fontconfig's state under the feet of pango (through
// librsvg), whose caches are still in use: fontconfig then fails its assertion "fcCacheChains[i] == NULL" and the
// renderer aborts on any metafile whose text makes libemf2svg look a font up. This program never needs fontconfig
// freed (it ends after one picture), so the call does nothing here: the executable exports this definition
// (-Wl,--export-dynamic-symbol=FcFini), which the dynamic loader finds before fontconfig's own.
extern "C" void FcFini() {}
using warmupbytes::Append;
using warmupbytes::AppendDib;

namespace {

using littleendian::GetI32;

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
// scope of a process that also draws Windows metafiles (the tests, the fuzz target) it would capture ImageMagick's
// WMF reader's calls. It is therefore loaded here, locally, and only once an enhanced metafile is drawn; it stays
// loaded for the rest of the process.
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

// Whether the records libemf2svg takes on trust hold what they claim. Records: +0 type u32 | +4 size u32.
// - A bitmap lies within its record: libemf2svg copies a header of cbBmi bytes from offBmi and cbBits bytes from
//   offBits, wherever they point. Each bitmap is the four u32 offBmi, cbBmi, offBits, cbBits at the offset listed
//   (EMR_BITBLT 76, EMR_STRETCHBLT 77, EMR_ALPHABLEND 114, EMR_TRANSPARENTBLT 116 at 84; EMR_MASKBLT 78 at 84 and
//   its mask at 112; EMR_PLGBLT 79 at 96 and 124; EMR_SETDIBITSTODEVICE 80, EMR_STRETCHDIBITS 81 at 48;
//   EMR_CREATEMONOBRUSH 93, EMR_CREATEDIBPATTERNBRUSHPT 94 at 16). A part of length 0 is absent.
// - A record that makes an object is as long as the object's fixed part (EMR_CREATEPEN 38: 28 bytes,
//   EMR_CREATEBRUSHINDIRECT 39: 24, EMR_EXTCREATEFONTINDIRECTW 82: 104 with its LOGFONTW, EMR_CREATEMONOBRUSH 93 and
//   EMR_CREATEDIBPATTERNBRUSHPT 94: 32, EMR_EXTCREATEPEN 95: 52), and its object index (u32 at +8) is within the
//   header's handle count (u16 at 56 of EMR_HEADER), as are those EMR_SELECTOBJECT 37 and EMR_DELETEOBJECT 40 name
//   (stock objects, bit 31 set, aside): libemf2svg indexes its object table with them unchecked.
// - The records follow each other within the bytes up to an EMR_EOF (14): libemf2svg reads on to one.
bool RecordsSound(const std::uint8_t* d, std::size_t size) {
  struct TRecordRule {
    std::uint32_t Type;
    std::size_t MinSize;
    bool MakesObject, NamesObject;
    std::size_t Bitmap, Mask;  // offsets of the bitmap fields; 0: none
  };
  static constexpr TRecordRule kRules[] = {
      {76, 100, false, false, 84, 0},  {77, 108, false, false, 84, 0},   {114, 108, false, false, 84, 0},
      {116, 108, false, false, 84, 0}, {78, 128, false, false, 84, 112}, {79, 140, false, false, 96, 124},
      {80, 76, false, false, 48, 0},   {81, 80, false, false, 48, 0},    {93, 32, true, false, 16, 0},
      {94, 32, true, false, 16, 0},    {38, 28, true, false, 0, 0},      {39, 24, true, false, 0, 0},
      {82, 104, true, false, 0, 0},    {95, 52, true, false, 0, 0},      {37, 12, false, true, 0, 0},
      {40, 12, false, true, 0, 0}};
  const std::uint32_t handles = size >= 58 ? std::uint32_t(d[56] | d[57] << 8) : 0;
  for (std::size_t at = 0; at + 8 <= size;) {
    const std::uint32_t type = mp::GetU32(d + at);
    const std::uint64_t record = mp::GetU32(d + at + 4);
    if (record < 8 || record > size - at) return false;
    if (type == 14) return true;  // EMR_EOF: what follows is not the metafile's
    for (const TRecordRule& rule : kRules) {
      if (rule.Type != type) continue;
      if (record < rule.MinSize) return false;
      const std::uint32_t object = rule.MakesObject || rule.NamesObject ? mp::GetU32(d + at + 8) : 0;
      if (rule.MakesObject && object >= handles) return false;
      if (rule.NamesObject && (object & 0x80000000u) == 0 && object >= handles) return false;
      for (const std::size_t offset : {rule.Bitmap, rule.Mask}) {
        if (offset == 0) continue;
        for (std::size_t part = 0; part < 2; ++part) {
          const std::uint64_t from = mp::GetU32(d + at + offset + 8 * part);
          const std::uint64_t length = mp::GetU32(d + at + offset + 8 * part + 4);
          if (length != 0 && (from > record || length > record - from)) return false;
        }
      }
    }
    at += record;
  }
  return false;
}

// libemf2svg writes a metafile's text into the SVG unescaped, as <![CDATA[text]]>, and its font names as
// font-family="name": a "]]>" in a text or a quote in a font name would end that section or attribute, and the
// rest would be SVG of the metafile's own (shapes over the picture, filters, references). Such characters are
// changed in the bytes libemf2svg reads, before it reads them: the '>' of "]]>" becomes U+FF1E (the fullwidth
// '>') in UTF-16 text and a space in 8-bit text, a quote in a font name an apostrophe. Only records that carry
// text or font names are touched; a picture without such characters is read unchanged.
void ScreenUtf16(std::uint8_t* p, std::size_t units, bool quotes) {
  const auto unit = [p](std::size_t i) { return unsigned(p[2 * i] | p[2 * i + 1] << 8); };
  const auto put = [p](std::size_t i, unsigned u) {
    p[2 * i] = std::uint8_t(u);
    p[2 * i + 1] = std::uint8_t(u >> 8);
  };
  for (std::size_t i = 0; i < units; ++i) {
    if (quotes && unit(i) == '"') put(i, '\'');
    if (i >= 2 && unit(i) == '>' && unit(i - 1) == ']' && unit(i - 2) == ']') put(i, 0xFF1E);
  }
}

void Screen8(std::uint8_t* p, std::size_t bytes) {
  for (std::size_t i = 2; i < bytes; ++i)
    if (p[i] == '>' && p[i - 1] == ']' && p[i - 2] == ']') p[i] = ' ';
}

// The UTF-16 text of a whole span, at either alignment (a record's strings may start at any offset).
void ScreenUtf16Span(std::uint8_t* p, std::size_t bytes, bool quotes) {
  ScreenUtf16(p, bytes / 2, quotes);
  if (bytes > 1) ScreenUtf16(p + 1, (bytes - 1) / 2, quotes);
}

// EMF+ records inside an EMR_COMMENT: +0 type u16 | +2 flags u16 | +4 size u32 | +8 data size u32 | +12 data.
// A font object (type 0x4008, object type 6 in flags bits 8-14): its family name, Length u32 at +20 of the data,
// the UTF-16 name from +24.
void ScreenEmfPlus(std::uint8_t* p, std::size_t bytes) {
  ScreenUtf16Span(p, bytes, false);
  for (std::size_t at = 0; at + 12 <= bytes;) {
    const std::size_t size = mp::GetU32(p + at + 4);
    if (size < 12 || size > bytes - at) break;
    const unsigned type = p[at] | p[at + 1] << 8, objectType = p[at + 3] & 0x7F;
    if (type == 0x4008 && objectType == 6 && size >= 12 + 24) {
      const std::size_t units = std::min<std::size_t>(mp::GetU32(p + at + 12 + 20), (size - 12 - 24) / 2);
      ScreenUtf16(p + at + 12 + 24, units, true);
    }
    at += size;
  }
}

// Records: +0 type u32 | +4 size u32. Text: EMR_EXTTEXTOUTA 83, EMR_EXTTEXTOUTW 84, EMR_POLYTEXTOUTA 96,
// EMR_POLYTEXTOUTW 97, EMR_SMALLTEXTOUT 108 (8-bit or UTF-16 by its options), EMR_COMMENT 70 (EMF+ "EMF+" at +12:
// DrawString and font objects). Font names: EMR_EXTCREATEFONTINDIRECTW 82, the LOGFONTW's face from +40 (and the
// full name and style of an extended one after it).
void ScreenTextForSvg(std::vector<std::uint8_t>& emf) {
  std::uint8_t* d = emf.data();
  for (std::size_t at = 0; at + 8 <= emf.size();) {
    const std::uint32_t type = mp::GetU32(d + at);
    const std::size_t size = mp::GetU32(d + at + 4);
    if (size < 8 || size > emf.size() - at) break;
    std::uint8_t* r = d + at;
    switch (type) {
      case 83:
      case 96: Screen8(r + 8, size - 8); break;
      case 84:
      case 97: ScreenUtf16Span(r + 8, size - 8, false); break;
      case 108:
        Screen8(r + 8, size - 8);
        ScreenUtf16Span(r + 8, size - 8, false);
        break;
      case 82:
        if (size > 40) ScreenUtf16(r + 40, (size - 40) / 2, true);
        break;
      case 70:
        if (size >= 16 && mp::GetU32(r + 12) == 0x2B464D45) ScreenEmfPlus(r + 16, size - 16);
        break;
      default: break;
    }
    at += size;
  }
}

// Whether every number libemf2svg wrote is finite and, on the picture, within kMaxCoordinate pixels: a damaged
// transform comes out as "nan" or "inf" ("%.4f" of a NaN), a damaged record as coordinates of hundreds of
// millions, and librsvg's text layout (in pango's units of 1/1024 pixel, 32-bit) then asserts ("h >= 0.0") and
// aborts. `scale` is the transform onto the picture. A number stands in an attribute's value, a transform's list or
// a path, after one of `" (,` (then perhaps a minus sign); text (CDATA sections, where "]]>" cannot occur: see
// ScreenTextForSvg) and an embedded picture's data ("data:..." up to its quote) are passed over.
constexpr double kMaxCoordinate = 1 << 20;

bool NumbersDrawable(std::string_view svg, double scale) {
  const double largest = kMaxCoordinate / std::max(scale, 1.0);
  const auto before = [](char c) { return c == '"' || c == ' ' || c == '(' || c == ','; };
  std::string number;
  for (std::size_t at = 0; at < svg.size();) {
    if (svg.compare(at, 9, "<![CDATA[") == 0 || svg.compare(at, 6, "\"data:") == 0) {
      const bool text = svg[at] == '<';
      const std::size_t end = svg.find(text ? "]]>" : "\"", at + (text ? 9 : 6));
      if (end == std::string_view::npos) return true;
      at = end + (text ? 3 : 1);
      continue;
    }
    if (at > 0 && before(svg[at - 1]) && svg[at] != ' ') {
      std::size_t end = at;
      while (end < svg.size() && std::strchr("0123456789.-+eEnaifNAIF", svg[end]) != nullptr && svg[end] != '\0') ++end;
      if (end > at) {
        number.assign(svg.data() + at, end - at);
        char* stop = nullptr;
        const double value = std::strtod(number.c_str(), &stop);
        if (stop != number.c_str() && !(std::fabs(value) <= largest)) return false;
        at = end;
        continue;
      }
    }
    ++at;
  }
  return true;
}

// Whether the text of libemf2svg's SVG stays within sizes the font rasterizer can draw. A font of a million pixels
// and more (the size of a damaged or hostile file's font record, or of a transform that blows a small one up) makes
// FreeType fail inside pango, and librsvg then asserts on the extents it gets back and aborts. A text's pixels are
// at most its font-size times `scale` (the transform onto the picture) times the largest entry of every matrix()
// in the document (libemf2svg's world transforms, an upper bound however they nest); beyond kMaxTextPixels the
// document is not drawn. libemf2svg writes these numbers itself ("%.4f"); the metafile cannot write its own
// attributes (see ScreenTextForSvg).
constexpr double kMaxTextPixels = 32768;

bool TextSizesDrawable(std::string_view svg, double scale) {
  double largest = 0, blowUp = 1;
  for (std::size_t at = svg.find("font-size=\""); at != std::string_view::npos; at = svg.find("font-size=\"", at + 1))
    largest = std::max(largest, std::fabs(std::strtod(svg.data() + at + 11, nullptr)));
  if (largest == 0) return true;
  for (std::size_t at = svg.find("matrix("); at != std::string_view::npos; at = svg.find("matrix(", at + 1)) {
    char* next = const_cast<char*>(svg.data() + at + 7);
    double entry = 1;
    for (int i = 0; i < 4; ++i) entry = std::max(entry, std::fabs(std::strtod(next, &next)));
    blowUp *= entry;
    if (!(blowUp < 1e12)) return false;
  }
  return largest * scale * blowUp <= kMaxTextPixels;
}

// EMR_HEADER offsets: bounds (device pixels, inclusive) at 8, frame (0.01 mm, inclusive) at 24, device size in
// pixels at 72 and in millimetres at 80.
bool Draw(std::vector<std::uint8_t>& emf, int width, int height, const TRenderRows& rows) {
  if (emf.size() < 88) return false;
  const std::uint8_t* d = emf.data();
  if (!DescriptionInRecord(d, emf.size()) || !RecordsSound(d, emf.size())) return false;
  ScreenTextForSvg(emf);
  const double boundsLeft = GetI32(d + 8), boundsTop = GetI32(d + 12);
  double perX = 96.0 / 2540, perY = 96.0 / 2540;  // reference pixels per 0.01 mm
  if (GetI32(d + 72) > 0 && GetI32(d + 76) > 0 && GetI32(d + 80) > 0 && GetI32(d + 84) > 0) {
    perX = double(GetI32(d + 72)) / (double(GetI32(d + 80)) * 100);
    perY = double(GetI32(d + 76)) / (double(GetI32(d + 84)) * 100);
  }
  double frameLeft = GetI32(d + 24) * perX, frameTop = GetI32(d + 28) * perY;
  double frameWidth = (double(GetI32(d + 32)) - GetI32(d + 24)) * perX;
  double frameHeight = (double(GetI32(d + 36)) - GetI32(d + 28)) * perY;
  if (!(frameWidth > 0 && frameHeight > 0)) {
    frameLeft = boundsLeft;
    frameTop = boundsTop;
    frameWidth = double(GetI32(d + 16)) - GetI32(d + 8) + 1;
    frameHeight = double(GetI32(d + 20)) - GetI32(d + 12) + 1;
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
  const std::string_view svgView(svg.get(), svgLength);
  const double scale = std::max(width / frameWidth, height / frameHeight);
  if (!NumbersDrawable(svgView, scale) || !TextSizesDrawable(svgView, scale)) return false;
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
// 100 x 80 pixels of text in a named font and a bitmap: what brings in fontconfig, pango and a font file,
// libemf2svg's PNG writer and gdk-pixbuf's PNG loader (librsvg decodes the bitmap that libemf2svg embeds).
std::vector<std::uint8_t> WarmUpBytes() {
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

bool Render(TRenderRequest& request, const TRenderRows& rows) {
  return request.Kind == mp::KindEnhanced && Draw(request.Bytes, request.Width, request.Height, rows);
}

void WarmUp() {
  TRenderRequest request{mp::KindEnhanced, WarmUpBytes(), 100, 80};
  Render(request, [](const std::uint8_t*, int) { return true; });
}

std::string Libraries() {
  return "librsvg " + std::to_string(rsvg_major_version) + "." + std::to_string(rsvg_minor_version) + "." +
         std::to_string(rsvg_micro_version) + " (LGPL-2.1-or-later), cairo " + cairo_version_string() +
         " (LGPL-2.1-only OR MPL-1.1), libemf2svg (GPL-2.0-only, opened as " KORVANA_EMF2SVG_LIBRARY ")";
}

}  // namespace

const TRendererKind EnhancedRenderer{mp::KindEnhanced, Render, WarmUp, Libraries};
