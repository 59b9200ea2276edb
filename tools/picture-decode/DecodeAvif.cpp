// SPDX-License-Identifier: GPL-2.0-or-later
// AVIF through libavif: a still picture, or each image of a sequence (avis) as a frame. Debian 12's libavif 0.11
// decodes AV1 with dav1d, libaom or libgav1 (whichever it finds first, dav1d in its build); AV1 is the only codec
// an AVIF file has. libavif 0.11 hands the picture out as stored: the rotation and mirroring the file records
// (irot, then imir) are applied here; a clean aperture (clap) is not. Alpha comes straight.

#include <avif/avif.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/PictureProtocol.h"
#include "tools/picture-decode/Decode.h"

namespace pp = pictureprotocol;

namespace {

struct TDecoderFree {
  void operator()(avifDecoder* d) const { avifDecoderDestroy(d); }
};

void Check(avifResult result) {
  if (result != AVIF_RESULT_OK) {
    if (result == AVIF_RESULT_NO_CODEC_AVAILABLE) throw EDecodeRefused("libavif: no AV1 decoder in this build");
    throw EDecodeRefused(std::string("libavif: ") + avifResultToString(result));
  }
}

// irot (angle x 90 degrees anticlockwise) as an Exif-style orientation: 1, 8, 3 or 6.
int Rotation(const avifImage& image, bool keep) {
  if (keep || (image.transformFlags & AVIF_TRANSFORM_IROT) == 0) return 1;
  constexpr int kTurns[4] = {1, 8, 3, 6};
  return kTurns[image.irot.angle & 3];
}

// imir after it: mode 0 top and bottom exchanged (4), mode 1 left and right (2).
int Mirror(const avifImage& image, bool keep) {
  if (keep || (image.transformFlags & AVIF_TRANSFORM_IMIR) == 0) return 1;
  return image.imir.mode == 0 ? 4 : 2;
}

}  // namespace

bool DecodeAvif(const TDecodeRequest& request, TDecodeSink& sink) {
  const std::unique_ptr<avifDecoder, TDecoderFree> decoder(avifDecoderCreate());
  if (!decoder) throw EDecodeRefused("libavif could not start");
  // Read as viewers read files: some writers leave out what the strict checks ask for (a pixi box, say).
  decoder->strictFlags = AVIF_STRICT_DISABLED;
  decoder->imageSizeLimit = static_cast<std::uint32_t>(request.MaxPixels);
  decoder->imageCountLimit = pp::MaxFrames;
  decoder->ignoreExif = AVIF_TRUE;
  decoder->ignoreXMP = AVIF_TRUE;
  Check(avifDecoderSetIOMemory(decoder.get(), request.Bytes, request.Size));
  Check(avifDecoderParse(decoder.get()));
  TPictureInfo info;
  info.Width = decoder->image->width;
  info.Height = decoder->image->height;
  info.Frames = decoder->imageCount > 0 ? std::uint32_t(decoder->imageCount) : 1;
  const int rotation = Rotation(*decoder->image, request.KeepOrientation);
  const int mirror = Mirror(*decoder->image, request.KeepOrientation);
  if (request.Frame >= info.Frames)
    throw EDecodeRefused("no frame " + std::to_string(request.Frame) + " (the file has " + std::to_string(info.Frames) +
                         ")");
  if (info.Width == 0 || info.Height == 0) throw EDecodeRefused("no picture size");
  if (!pp::SizeAllowed(info.Width, info.Height, request.MaxPixels)) {
    if (!sink.Header(info) || request.HeaderOnly) return false;
    throw EDecodeRefused("the picture is too large");
  }
  std::uint32_t shownWidth = info.Width, shownHeight = info.Height;
  OrientedSize(rotation, shownWidth, shownHeight);
  TPictureInfo shown = info;
  shown.Width = shownWidth;
  shown.Height = shownHeight;
  if (!sink.Header(shown) || request.HeaderOnly) return false;

  Check(avifDecoderNthImage(decoder.get(), request.Frame));
  const avifImage* image = decoder->image;
  if (image->width != info.Width || image->height != info.Height)
    throw EDecodeRefused("the frame is not of the size the file gives");
  avifRGBImage rgb;
  avifRGBImageSetDefaults(&rgb, image);
  rgb.format = AVIF_RGB_FORMAT_BGRA;
  rgb.depth = 8;
  rgb.alphaPremultiplied = AVIF_FALSE;
  std::vector<std::uint8_t> pixels(std::size_t(info.Width) * info.Height * 4);
  rgb.pixels = pixels.data();
  rgb.rowBytes = info.Width * 4;
  Check(avifImageYUVToRGB(image, &rgb));
  std::uint32_t width = info.Width, height = info.Height;
  pixels = Orient(std::move(pixels), width, height, rotation);
  pixels = Orient(std::move(pixels), width, height, mirror);
  return sink.Rows(pixels.data(), height);
}
