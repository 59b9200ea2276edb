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

// The output sizes the file's grid items declare (an ImageGrid payload: +0 version u8 | +1 flags u8, bit 0 for
// 32-bit sizes | +2 rows - 1 u8 | +3 columns - 1 u8 | +4 output width, output height, u16 or u32, big-endian),
// found through the meta box: iinf's infe entries name the grid items, iloc says where their payloads lie (in the
// file, construction method 0, or in idat, method 1). libheif 1.15 takes the memory a grid declares without
// comparing it with the picture's size (ispe), so a thin picture could ask for gigabytes. Anything this reading
// cannot follow is left to libheif.
class TBoxReader {
 public:
  TBoxReader(const std::uint8_t* data, std::size_t size) : d_(data), n_(size) {}
  bool Has(std::size_t at, std::size_t count) const { return at <= n_ && count <= n_ - at; }
  std::uint64_t Get(std::size_t at, int bytes) const {
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v = v << 8 | d_[at + i];
    return v;
  }
  // The child boxes of [from, to): their type, start of contents and end.
  template <class F>
  void Children(std::size_t from, std::size_t to, F&& each) const {
    for (std::size_t at = from; Has(at, 8) && at + 8 <= to;) {
      std::uint64_t size = Get(at, 4);
      std::size_t header = 8;
      if (size == 1) {
        if (!Has(at, 16)) return;
        size = Get(at + 8, 8);
        header = 16;
      } else if (size == 0) {
        size = to - at;
      }
      if (size < header || size > to - at) return;
      each(std::string_view(reinterpret_cast<const char*>(d_ + at + 4), 4), at + header, at + size);
      at += size;
    }
  }

 private:
  const std::uint8_t* d_;
  std::size_t n_;
};

std::vector<std::pair<std::uint64_t, std::uint64_t>> GridSizes(const std::uint8_t* data, std::size_t size) {
  const TBoxReader r(data, size);
  std::vector<std::uint32_t> grids;
  std::vector<std::pair<std::uint32_t, std::pair<std::uint64_t, std::uint64_t>>> places;  // item, method, offset
  std::size_t idat = 0, idatEnd = 0;
  r.Children(0, size, [&](std::string_view type, std::size_t from, std::size_t to) {
    if (type != "meta" || !r.Has(from, 4)) return;
    r.Children(from + 4, to, [&](std::string_view box, std::size_t at, std::size_t end) {
      if (box == "idat") {
        idat = at;
        idatEnd = end;
      } else if (box == "iinf" && r.Has(at, 6)) {
        const std::size_t entries = at + 4 + (r.Get(at, 1) == 0 ? 2 : 4);
        r.Children(entries, end, [&](std::string_view infe, std::size_t i, std::size_t iEnd) {
          if (infe != "infe" || !r.Has(i, 4)) return;
          const std::uint64_t version = r.Get(i, 1);
          const std::size_t id = i + 4, type = id + (version >= 3 ? 4 : 2) + 2;
          if (version < 2 || type + 4 > iEnd) return;
          if (std::string_view(reinterpret_cast<const char*>(data + type), 4) == "grid")
            grids.push_back(static_cast<std::uint32_t>(r.Get(id, version >= 3 ? 4 : 2)));
        });
      } else if (box == "iloc" && r.Has(at, 8)) {
        // +0 version u8, flags u24 | +4 offset size u4, length size u4 | +5 base offset size u4, index size u4
        // (versions 1 and 2) | +6 item count u16 (u32 in version 2), then each item.
        const std::uint64_t version = r.Get(at, 1);
        const int offsetSize = int(r.Get(at + 4, 1) >> 4), lengthSize = int(r.Get(at + 4, 1) & 15);
        const int baseSize = int(r.Get(at + 5, 1) >> 4), indexSize = version >= 1 ? int(r.Get(at + 5, 1) & 15) : 0;
        std::size_t p = at + 6;
        const int countSize = version >= 2 ? 4 : 2;
        if (!r.Has(p, countSize)) return;
        const std::uint64_t items = r.Get(p, countSize);
        p += countSize;
        for (std::uint64_t k = 0; k < items && p < end; ++k) {
          const int idSize = version >= 2 ? 4 : 2;
          if (!r.Has(p, idSize + 2 + 2 + baseSize + 2)) return;
          const std::uint64_t item = r.Get(p, idSize);
          p += idSize;
          std::uint64_t method = 0;
          if (version >= 1) {
            method = r.Get(p, 2) & 15;
            p += 2;
          }
          p += 2;  // data reference index
          const std::uint64_t base = baseSize > 0 ? r.Get(p, baseSize) : 0;
          p += baseSize;
          const std::uint64_t extents = r.Get(p, 2);
          p += 2;
          for (std::uint64_t e = 0; e < extents; ++e) {
            if (!r.Has(p, indexSize + offsetSize + lengthSize)) return;
            p += indexSize;
            const std::uint64_t offset = offsetSize > 0 ? r.Get(p, offsetSize) : 0;
            p += offsetSize + lengthSize;
            if (e == 0) places.push_back({static_cast<std::uint32_t>(item), {method, base + offset}});
          }
        }
      }
    });
  });
  std::vector<std::pair<std::uint64_t, std::uint64_t>> sizes;
  for (const auto& [item, place] : places) {
    if (std::find(grids.begin(), grids.end(), item) == grids.end()) continue;
    const auto [method, offset] = place;
    std::size_t at = 0;
    if (method == 0 && offset < size)
      at = static_cast<std::size_t>(offset);
    else if (method == 1 && idat != 0 && offset < idatEnd - idat)
      at = idat + static_cast<std::size_t>(offset);
    else
      continue;
    if (!r.Has(at, 8)) continue;
    const bool wide = (r.Get(at + 1, 1) & 1) != 0;
    if (wide && !r.Has(at, 12)) continue;
    sizes.push_back(wide ? std::pair{r.Get(at + 4, 4), r.Get(at + 8, 4)}
                         : std::pair{r.Get(at + 4, 2), r.Get(at + 6, 2)});
  }
  return sizes;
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
  // And no grid may declare more pixels than the limit allows, nor be wider or taller than that side.
  for (const auto& [gridWidth, gridHeight] : GridSizes(request.Bytes, request.Size))
    if (!pp::SizeAllowed(gridWidth, gridHeight, request.MaxPixels) ||
        std::max(gridWidth, gridHeight) > std::uint64_t(std::max(width, height)) + 1024)
      throw EDecodeRefused("a grid of " + std::to_string(gridWidth) + " x " + std::to_string(gridHeight) +
                           " is larger than the picture allows");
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
