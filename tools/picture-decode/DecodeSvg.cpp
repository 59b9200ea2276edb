// SPDX-License-Identifier: GPL-2.0-or-later
// SVG through librsvg and cairo: drawn at the size its width and height give (lengths in absolute units at 96 dots
// per inch), or, when it has only a view box (no size, or a size in percent), fitted into a square of FittedSide
// pixels with the view box's proportions. Nothing outside the request's bytes is loaded: the document has no base
// file, so librsvg resolves no reference to another file, and the box would refuse the read anyway.

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "platform/PictureProtocol.h"
#include "tools/picture-decode/Decode.h"

namespace pp = pictureprotocol;

namespace {

// The longer side of a drawing that says nothing of its size: larger than any wallpaper, so that the resampler
// shrinks it rather than enlarging it.
constexpr double FittedSide = 2048;

struct TGObjectFree {
  void operator()(void* o) const { g_object_unref(o); }
};
struct TSurfaceFree {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct TCairoFree {
  void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};

std::string Reason(GError* error, const char* fallback) {
  std::string text = error != nullptr && error->message != nullptr ? error->message : fallback;
  if (error != nullptr) g_error_free(error);
  return "librsvg: " + text;
}

}  // namespace

bool DecodeSvg(const TDecodeRequest& request, TDecodeSink& sink) {
  if (request.Frame != 0) throw EDecodeRefused("an SVG drawing has only frame 0");
  GError* error = nullptr;
  const std::unique_ptr<RsvgHandle, TGObjectFree> handle(
      rsvg_handle_new_from_data(request.Bytes, request.Size, &error));
  if (!handle) throw EDecodeRefused(Reason(error, "not an SVG drawing"));
  rsvg_handle_set_dpi(handle.get(), 96);

  double width = 0, height = 0;
  if (!rsvg_handle_get_intrinsic_size_in_pixels(handle.get(), &width, &height)) {
    gboolean hasWidth = FALSE, hasHeight = FALSE, hasViewBox = FALSE;
    RsvgLength w{}, h{};
    RsvgRectangle viewBox{};
    rsvg_handle_get_intrinsic_dimensions(handle.get(), &hasWidth, &w, &hasHeight, &h, &hasViewBox, &viewBox);
    if (!hasViewBox || !(viewBox.width > 0) || !(viewBox.height > 0))
      throw EDecodeRefused("the drawing has neither a size nor a view box");
    const double scale = FittedSide / std::max(viewBox.width, viewBox.height);
    width = viewBox.width * scale;
    height = viewBox.height * scale;
  }
  if (!std::isfinite(width) || !std::isfinite(height) || width > 1e9 || height > 1e9)
    throw EDecodeRefused("the drawing's size is not a number of pixels");
  TPictureInfo info;
  info.Width = static_cast<std::uint32_t>(std::max(std::lround(width), 1L));
  info.Height = static_cast<std::uint32_t>(std::max(std::lround(height), 1L));
  if (!sink.Header(info) || request.HeaderOnly) return false;
  if (!pp::SizeAllowed(info.Width, info.Height, request.MaxPixels)) throw EDecodeRefused("the picture is too large");
  // cairo's surfaces are at most 32767 pixels a side.
  if (info.Width > 32767 || info.Height > 32767) throw EDecodeRefused("the drawing is wider or taller than 32767");

  const std::unique_ptr<cairo_surface_t, TSurfaceFree> surface(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(info.Width), int(info.Height)));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) throw EDecodeRefused("no memory for the picture");
  {
    const std::unique_ptr<cairo_t, TCairoFree> cr(cairo_create(surface.get()));
    const RsvgRectangle viewport{0, 0, double(info.Width), double(info.Height)};
    if (!rsvg_handle_render_document(handle.get(), cr.get(), &viewport, &error))
      throw EDecodeRefused(Reason(error, "the drawing failed"));
  }
  cairo_surface_flush(surface.get());
  // ARGB32 is a native-endian word per pixel, premultiplied: blue, green, red, alpha bytes on this processor.
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);
  std::uint8_t* data = cairo_image_surface_get_data(surface.get());
  const int stride = cairo_image_surface_get_stride(surface.get());
  for (std::uint32_t y = 0; y < info.Height; ++y) {
    std::uint8_t* row = data + std::size_t(y) * stride;
    Unpremultiply(row, info.Width);
    if (!sink.Rows(row, 1)) return false;
  }
  return true;
}
