// SPDX-License-Identifier: GPL-2.0-or-later
// JPEG XL (a bare codestream or the box container) through libjxl: the first displayed frame (an animation's
// frames coalesced as libjxl shows them), turned upright as the file's orientation says (libjxl's default), in
// sRGB where the file is coded in XYB, alpha straight. Every allocation of libjxl's goes through a budget, so that
// a header claiming a huge frame or many of them fails cleanly before the address-space limit would end the
// process.

#include <jxl/decode.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/PictureProtocol.h"
#include "tools/picture-decode/Decode.h"

namespace pp = pictureprotocol;

namespace {

// What libjxl may hold at once, bytes: each block carries its size in front of it.
struct TBudget {
  std::size_t Left;
};

void* Allocate(void* opaque, std::size_t size) {
  auto* budget = static_cast<TBudget*>(opaque);
  if (size > budget->Left || size > ~std::size_t(0) - 16) return nullptr;
  auto* block = static_cast<std::uint8_t*>(std::malloc(size + 16));
  if (block == nullptr) return nullptr;
  budget->Left -= size;
  *reinterpret_cast<std::size_t*>(block) = size;
  return block + 16;
}

void Free(void* opaque, void* address) {
  if (address == nullptr) return;
  auto* block = static_cast<std::uint8_t*>(address) - 16;
  static_cast<TBudget*>(opaque)->Left += *reinterpret_cast<std::size_t*>(block);
  std::free(block);
}

struct TDecoderFree {
  void operator()(JxlDecoder* d) const { JxlDecoderDestroy(d); }
};

}  // namespace

bool DecodeJxl(const TDecodeRequest& request, TDecodeSink& sink) {
  if (request.Frame != 0) throw EDecodeRefused("a JPEG XL picture has only frame 0 here");
  // The output picture and the decoder's own frames and groups (float planes of the frame, a few times over):
  // 32 bytes a pixel of the limit and 256 MiB of working memory.
  TBudget budget{static_cast<std::size_t>(request.MaxPixels * 32 + (std::size_t(256) << 20))};
  const JxlMemoryManager memory{&budget, Allocate, Free};
  const std::unique_ptr<JxlDecoder, TDecoderFree> decoder(JxlDecoderCreate(&memory));
  if (!decoder) throw EDecodeRefused("libjxl could not start");
  if (JxlDecoderSubscribeEvents(decoder.get(), JXL_DEC_BASIC_INFO | JXL_DEC_FULL_IMAGE) != JXL_DEC_SUCCESS ||
      JxlDecoderSetUnpremultiplyAlpha(decoder.get(), JXL_TRUE) != JXL_DEC_SUCCESS ||
      JxlDecoderSetKeepOrientation(decoder.get(), request.KeepOrientation ? JXL_TRUE : JXL_FALSE) != JXL_DEC_SUCCESS ||
      JxlDecoderSetInput(decoder.get(), request.Bytes, request.Size) != JXL_DEC_SUCCESS)
    throw EDecodeRefused("libjxl could not start");
  JxlDecoderCloseInput(decoder.get());

  const JxlPixelFormat format{4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
  TPictureInfo info;
  std::vector<std::uint8_t> pixels;
  for (;;) {
    const JxlDecoderStatus status = JxlDecoderProcessInput(decoder.get());
    if (status == JXL_DEC_ERROR) throw EDecodeRefused("libjxl: the file is not a valid JPEG XL picture");
    if (status == JXL_DEC_NEED_MORE_INPUT) throw EDecodeRefused("libjxl: the file is cut short");
    if (status == JXL_DEC_SUCCESS) throw EDecodeRefused("libjxl: the file has no frame");
    if (status == JXL_DEC_BASIC_INFO) {
      JxlBasicInfo basic;
      if (JxlDecoderGetBasicInfo(decoder.get(), &basic) != JXL_DEC_SUCCESS) throw EDecodeRefused("libjxl: no size");
      // The size as shown: orientations 5 to 8 swap the sides.
      const bool transposed = basic.orientation >= JXL_ORIENT_TRANSPOSE && !request.KeepOrientation;
      info.Width = transposed ? basic.ysize : basic.xsize;
      info.Height = transposed ? basic.xsize : basic.ysize;
      if (info.Width == 0 || info.Height == 0) throw EDecodeRefused("no picture size");
      if (!sink.Header(info) || request.HeaderOnly) return false;
      if (!pp::SizeAllowed(info.Width, info.Height, request.MaxPixels))
        throw EDecodeRefused("the picture is too large");
    } else if (status == JXL_DEC_NEED_IMAGE_OUT_BUFFER) {
      std::size_t size = 0;
      if (JxlDecoderImageOutBufferSize(decoder.get(), &format, &size) != JXL_DEC_SUCCESS ||
          size != std::size_t(info.Width) * info.Height * 4)
        throw EDecodeRefused("libjxl: the frame is not of the picture's size");
      pixels.resize(size);
      if (JxlDecoderSetImageOutBuffer(decoder.get(), &format, pixels.data(), pixels.size()) != JXL_DEC_SUCCESS)
        throw EDecodeRefused("libjxl: no room for the frame");
    } else if (status == JXL_DEC_FULL_IMAGE) {
      break;
    }
  }
  // Red, green, blue, alpha as libjxl gives them; blue first for the reply.
  for (std::size_t i = 0; i < pixels.size(); i += 4) std::swap(pixels[i], pixels[i + 2]);
  return sink.Rows(pixels.data(), info.Height);
}
