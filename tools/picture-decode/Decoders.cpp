// SPDX-License-Identifier: GPL-2.0-or-later
// The decoders' dispatch, warm-up and description (Decode.h).

#include <avif/avif.h>
#include <cairo.h>
#include <jxl/decode.h>
#include <libheif/heif.h>
#include <librsvg/rsvg.h>
#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/PictureProtocol.h"
#include "tools/picture-decode/Decode.h"

namespace pp = pictureprotocol;

namespace {

// A sink that takes every size and throws the pixels away.
class TDiscard : public TDecodeSink {
 public:
  // True lets DecodeSvg go on past the header to the drawing itself; false would end the warm-up
  // before any text is rendered.
  bool Header(const TPictureInfo&) override { return true; }
  bool Rows(const std::uint8_t*, std::uint32_t) override { return true; }
};

// Text in the default font: what fontconfig, pango and a font file need is loaded here.
constexpr char kWarmUpSvg[] =
    "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='20'><rect width='40' height='20' fill='#8080ff'/>"
    "<text x='2' y='15' font-family='Sans' font-size='12'>Ag</text></svg>";

// The HEIF decoders libheif offers, e.g. "libde265 HEVC decoder, dav1d v1.0.0".
std::string HeifDecoders() {
  const heif_decoder_descriptor* descriptors[16];
  // The array's length is passed along, so at most 16 decoders are listed.
  const int count = heif_get_decoder_descriptors(heif_compression_undefined, descriptors, 16);
  std::string names;
  for (int i = 0; i < count; ++i) {
    const char* name = heif_decoder_descriptor_get_name(descriptors[i]);
    names += std::string(i > 0 ? ", " : "") + (name != nullptr ? name : "?");
  }
  return names.empty() ? "none" : names;
}

// Asks for each codec by name with the decode flag; a null name means that this libavif cannot
// decode with it, and it is left out.
std::string AvifDecoders() {
  std::string names;
  for (const avifCodecChoice choice : {AVIF_CODEC_CHOICE_DAV1D, AVIF_CODEC_CHOICE_AOM, AVIF_CODEC_CHOICE_LIBGAV1}) {
    const char* name = avifCodecName(choice, AVIF_CODEC_FLAG_CAN_DECODE);
    if (name != nullptr) names += (names.empty() ? "" : ", ") + std::string(name);
  }
  return names.empty() ? "none" : names;
}

}  // namespace

// Works in place on B, G, R, A bytes, dividing each colour by alpha and rounding to nearest
// through the added a / 2: colour 64 at alpha 128 gives (16320 + 64) / 128 = 128. A colour above
// its alpha would pass 255 and is held there: 200 at alpha 100 gives 510, stored as 255.
void Unpremultiply(std::uint8_t* bgra, std::size_t pixels) {
  for (std::size_t i = 0; i < pixels; ++i, bgra += 4) {
    const unsigned a = bgra[3];
    if (a == 255) continue;
    // Alpha 0 has no colour to recover and would divide by zero, so the pixel becomes all zero.
    for (int c = 0; c < 3; ++c)
      bgra[c] = a == 0 ? 0 : static_cast<std::uint8_t>(std::min(255u, (bgra[c] * 255u + a / 2) / a));
  }
}

void OrientedSize(int orientation, std::uint32_t& width, std::uint32_t& height) {
  if (orientation >= 5 && orientation <= 8) std::swap(width, height);
}

// Expects width * height * 4 bytes in the stored order and the stored sides; on return the sides
// are those of the turned picture. Orientation 1, or a value outside 1 to 8, hands the buffer back
// with the sides untouched.
std::vector<std::uint8_t> Orient(std::vector<std::uint8_t> bgra, std::uint32_t& width, std::uint32_t& height,
                                 int orientation) {
  if (orientation < 2 || orientation > 8) return bgra;
  const std::uint32_t w = width, h = height;
  std::uint32_t outW = w, outH = h;
  OrientedSize(orientation, outW, outH);
  std::vector<std::uint8_t> out(bgra.size());
  // Pixels move as whole 32-bit words, so the order of the channels plays no part.
  const auto* in = reinterpret_cast<const std::uint32_t*>(bgra.data());
  auto* to = reinterpret_cast<std::uint32_t*>(out.data());
  for (std::uint32_t y = 0; y < outH; ++y) {
    for (std::uint32_t x = 0; x < outW; ++x) {
      // The stored pixel that lands at (x, y).
      std::uint32_t sx = x, sy = y;
      // Walking the output and looking up its source fills each pixel exactly once. Orientation 6
      // on a stored 3 by 2 picture gives 2 by 3: output (0, 0) takes stored (0, 1), the bottom
      // left, and (1, 0) takes stored (0, 0), a quarter turn clockwise.
      switch (orientation) {
        case 2: sx = w - 1 - x; break;
        case 3:
          sx = w - 1 - x;
          sy = h - 1 - y;
          break;
        case 4: sy = h - 1 - y; break;
        case 5:
          sx = y;
          sy = x;
          break;
        case 6:
          sx = y;
          sy = h - 1 - x;
          break;
        case 7:
          sx = w - 1 - y;
          sy = h - 1 - x;
          break;
        case 8:
          sx = w - 1 - y;
          sy = x;
          break;
      }
      // The two row lengths differ once the sides are swapped: outW for the output, w for the
      // stored picture.
      to[std::size_t(y) * outW + x] = in[std::size_t(sy) * w + sx];
    }
  }
  width = outW;
  height = outH;
  return out;
}

// False means that the sink stopped the work or only the header was wanted; a file that cannot be
// decoded throws EDecodeRefused instead.
bool DecodePicture(const TDecodeRequest& request, TDecodeSink& sink) {
  switch (request.Kind) {
    case pp::KindTiff: return DecodeTiff(request, sink);
    case pp::KindSvg: return DecodeSvg(request, sink);
    case pp::KindHeif: return DecodeHeif(request, sink);
    case pp::KindAvif: return DecodeAvif(request, sink);
    case pp::KindJxl: return DecodeJxl(request, sink);
    default: throw EDecodeRefused("not a kind of picture this program decodes");
  }
}

// Has to run before EnterSandbox, while libraries can still open their fonts and plugins. A kind
// outside the known range, such as the 0 main passes for a status request, warms up everything.
void WarmUpDecoders(std::uint32_t kind) {
  const bool all = kind < pp::KindTiff || kind > pp::KindJxl;
  if (all || kind == pp::KindSvg) {
    TDiscard discard;
    TDecodeRequest request;
    request.Kind = pp::KindSvg;
    request.MaxPixels = 1 << 20;
    request.Bytes = reinterpret_cast<const std::uint8_t*>(kWarmUpSvg);
    // Leaves out the terminating zero, which is not part of the XML.
    request.Size = sizeof kWarmUpSvg - 1;
    // A refused warm-up drawing is ignored: the real request then gives its own result.
    try {
      DecodeSvg(request, discard);
    } catch (const EDecodeRefused&) {
    }
  }
  // libheif's plugins (where a build has them) are found and opened here.
  if (all || kind == pp::KindHeif) heif_init(nullptr);
}

std::string DecoderLibraries() {
  const std::uint32_t jxl = JxlDecoderVersion();
  std::string tiff = TIFFGetVersion();
  // libtiff's version text runs over several lines; the first is kept, or all of it if there is no
  // line break.
  tiff = tiff.substr(0, tiff.find('\n'));
  // libjxl packs its version into one number, split here by thousands: 11001 becomes 0.11.1.
  return tiff + " (libtiff licence); librsvg " + std::to_string(rsvg_major_version) + "." +
         std::to_string(rsvg_minor_version) + "." + std::to_string(rsvg_micro_version) +
         " (LGPL-2.1-or-later), cairo " + cairo_version_string() + " (LGPL-2.1-only OR MPL-1.1); libheif " +
         heif_get_version() + " (LGPL-3.0-or-later; decoders: " + HeifDecoders() + "); libavif " + avifVersion() +
         " (BSD-2-Clause; decoders: " + AvifDecoders() + "); libjxl " + std::to_string(jxl / 1000000) + "." +
         std::to_string(jxl / 1000 % 1000) + "." + std::to_string(jxl % 1000) + " (BSD-3-Clause)";
}
