// SPDX-License-Identifier: GPL-2.0-or-later
// HEIF (HEIC and other brands) through libheif: the primary image, with the rotation, mirroring and cropping the
// file records applied (libheif's default; none of them when the request keeps the stored pixels), alpha
// straight. Debian 12's libheif 1.15 decodes HEVC (libde265) and
// AV1 (dav1d, libaom); a file coded otherwise (JPEG, AVC, VVC, JPEG 2000, uncompressed) is refused naming its codec.

#include <libheif/heif.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/PictureProtocol.h"
#include "tools/picture-decode/Decode.h"

namespace pp = pictureprotocol;

namespace {

struct TContextFree {
  void operator()(heif_context* c) const { heif_context_free(c); }
};
struct THandleFree {
  void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct TImageFree {
  void operator()(heif_image* i) const { heif_image_release(i); }
};
struct TOptionsFree {
  void operator()(heif_decoding_options* o) const { heif_decoding_options_free(o); }
};

[[noreturn]] void Refuse(const heif_error& error) {
  if (error.code == heif_error_Unsupported_feature && error.subcode == heif_suberror_Unsupported_codec)
    throw EDecodeRefused("the picture's codec is not one this build decodes (it decodes HEVC and AV1)");
  throw EDecodeRefused(std::string("libheif: ") + (error.message != nullptr ? error.message : "error"));
}

void Check(const heif_error& error) {
  if (error.code != heif_error_Ok) Refuse(error);
}

}  // namespace

bool DecodeHeif(const TDecodeRequest& request, TDecodeSink& sink) {
  if (request.Frame != 0) throw EDecodeRefused("a HEIF picture has only frame 0 here");
  const std::unique_ptr<heif_context, TContextFree> context(heif_context_alloc());
  if (!context) throw EDecodeRefused("libheif could not start");
  // Neither side of a picture (or of a tile or grid of one) above what the limit allows for a square.
  const auto side = static_cast<int>(std::min<std::uint64_t>(request.MaxPixels, 1u << 30));
  heif_context_set_maximum_image_size_limit(context.get(), side);
  Check(heif_context_read_from_memory_without_copy(context.get(), request.Bytes, request.Size, nullptr));
  heif_image_handle* raw = nullptr;
  Check(heif_context_get_primary_image_handle(context.get(), &raw));
  const std::unique_ptr<heif_image_handle, THandleFree> handle(raw);

  // As shown (libheif applies the transformations), or as stored.
  const bool keep = request.KeepOrientation;
  const int width = keep ? heif_image_handle_get_ispe_width(handle.get()) : heif_image_handle_get_width(handle.get());
  const int height =
      keep ? heif_image_handle_get_ispe_height(handle.get()) : heif_image_handle_get_height(handle.get());
  if (width <= 0 || height <= 0) throw EDecodeRefused("no picture size");
  TPictureInfo info;
  info.Width = static_cast<std::uint32_t>(width);
  info.Height = static_cast<std::uint32_t>(height);
  if (!sink.Header(info) || request.HeaderOnly) return false;
  if (!pp::SizeAllowed(info.Width, info.Height, request.MaxPixels)) throw EDecodeRefused("the picture is too large");

  // What is decoded for the primary image (its grid, tiles, alpha) may claim sizes of its own, and libheif takes
  // the memory they claim: no side of any of them may pass the larger side of the picture by more than coding
  // leaves (whole coding blocks of up to 64, grid tiles that overhang the picture's edge; 1024 pixels cover both).
  heif_context_set_maximum_image_size_limit(context.get(), std::max(width, height) + 1024);
  const std::unique_ptr<heif_decoding_options, TOptionsFree> options(heif_decoding_options_alloc());
  if (options) options->ignore_transformations = keep ? 1 : 0;
  heif_image* decoded = nullptr;
  Check(heif_decode_image(handle.get(), &decoded, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, options.get()));
  const std::unique_ptr<heif_image, TImageFree> image(decoded);
  int stride = 0;
  const std::uint8_t* plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
  if (plane == nullptr || heif_image_get_primary_width(image.get()) != width ||
      heif_image_get_primary_height(image.get()) != height || stride < width * 4)
    throw EDecodeRefused("the decoded picture is not of the size the file gives");
  const bool premultiplied = heif_image_handle_is_premultiplied_alpha(handle.get()) != 0;
  std::vector<std::uint8_t> row(std::size_t(width) * 4);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* in = plane + std::size_t(y) * std::size_t(stride);
    for (int x = 0; x < width; ++x) {
      row[x * 4 + 0] = in[x * 4 + 2];
      row[x * 4 + 1] = in[x * 4 + 1];
      row[x * 4 + 2] = in[x * 4 + 0];
      row[x * 4 + 3] = in[x * 4 + 3];
    }
    if (premultiplied) Unpremultiply(row.data(), std::size_t(width));
    if (!sink.Rows(row.data(), 1)) return false;
  }
  return true;
}
