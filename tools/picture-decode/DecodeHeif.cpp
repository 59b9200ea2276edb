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
#include <string_view>
#include <utility>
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

// The name of a codec this build does not decode when the file's images are coded only in such codecs, else "".
// libheif 1.15 takes an image of a codec it does not know for no image at all ("Tile image ID=1 is not a proper
// image"), so the item types of the file's item information entries are read here to say what the file is.
// infe (version 2): +0 size u32 | +4 "infe" | +8 version u8, flags u24 | +12 item ID u16 | +14 protection u16
// | +16 item type; version 3 has an item ID of 4 bytes and so the type at +18.
std::string ForeignCodec(const std::uint8_t* data, std::size_t size) {
  static constexpr std::pair<std::string_view, const char*> kForeign[] = {
      {"jpeg", "JPEG"}, {"avc1", "AVC (H.264)"}, {"vvc1", "VVC (H.266)"},
      {"evc1", "EVC"},  {"j2k1", "JPEG 2000"},   {"unci", "the uncompressed coding"}};
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const char* foreign = nullptr;
  for (std::size_t at = bytes.find("infe"); at != std::string_view::npos && at >= 4; at = bytes.find("infe", at + 4)) {
    // at is the "infe" tag, 4 bytes into its box.
    if (at + 4 >= size) break;
    const std::size_t type = at + (data[at + 4] == 3 ? 14 : 12);
    if (type + 4 > size) break;
    const std::string_view item = bytes.substr(type, 4);
    if (item == "hvc1" || item == "av01") return "";
    for (const auto& [name, codec] : kForeign)
      if (item == name) foreign = codec;
  }
  return foreign != nullptr ? foreign : "";
}

[[noreturn]] void Refuse(const heif_error& error, const TDecodeRequest& request) {
  const std::string foreign = ForeignCodec(request.Bytes, request.Size);
  if (!foreign.empty())
    throw EDecodeRefused("the picture is coded in " + foreign +
                         ", which this build does not decode (it decodes HEVC and AV1)");
  if (error.code == heif_error_Unsupported_feature && error.subcode == heif_suberror_Unsupported_codec)
    throw EDecodeRefused("the picture's codec is not one this build decodes (it decodes HEVC and AV1)");
  throw EDecodeRefused(std::string("libheif: ") + (error.message != nullptr ? error.message : "error"));
}

}  // namespace

bool DecodeHeif(const TDecodeRequest& request, TDecodeSink& sink) {
  const auto Check = [&request](const heif_error& error) {
    if (error.code != heif_error_Ok) Refuse(error, request);
  };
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
