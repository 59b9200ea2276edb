// SPDX-License-Identifier: GPL-2.0-or-later
// The boxed decoders' decoding (tools/picture-decode) on untrusted files, in-process and with the sanitizers
// (without the child process and its limits): any input either decodes to exactly the rows its header reply
// announced or is refused; nothing crashes. Built once per kind (fuzz_tiff, fuzz_svg, fuzz_heif, fuzz_avif,
// fuzz_jxl; KORVANA_FUZZ_KIND is the protocol's kind). The input is the file, so that fixtures seed it as they are;
// its length chooses the frame asked for (frame 1 when it is a multiple of 3, else 0).

#include <cstddef>
#include <cstdint>
#include <new>

#include "platform/PictureProtocol.h"
#include "tools/picture-decode/Decode.h"

namespace {

// 1 million pixels, as the in-process readers' targets: larger headers are refused where the parent would refuse
// them.
constexpr std::uint64_t kMaxPixels = std::uint64_t(1) << 20;

class TCheckingSink : public TDecodeSink {
 public:
  bool Header(const TPictureInfo& info) override {
    if (headers_++ != 0 || info.Frames == 0) __builtin_trap();
    info_ = info;
    return pictureprotocol::SizeAllowed(info.Width, info.Height, kMaxPixels);
  }
  bool Rows(const std::uint8_t* bgra, std::uint32_t rows) override {
    if (headers_ != 1 || rows < 1 || received_ + rows > info_.Height) __builtin_trap();
    // Every byte handed out must be readable (ASan checks the reads).
    for (std::size_t i = 0; i < std::size_t(info_.Width) * 4 * rows; ++i) sum_ = sum_ + bgra[i];
    received_ += rows;
    return true;
  }
  std::uint32_t Received() const { return received_; }
  const TPictureInfo& Info() const { return info_; }

 private:
  int headers_ = 0;
  TPictureInfo info_;
  std::uint32_t received_ = 0;
  volatile std::uint8_t sum_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  TDecodeRequest request;
  request.Kind = KORVANA_FUZZ_KIND;
  request.Frame = size % 3 == 0 ? 1 : 0;
  request.MaxPixels = kMaxPixels;
  request.Bytes = data;
  request.Size = size;
  TCheckingSink sink;
  try {
    if (DecodePicture(request, sink) && sink.Received() != sink.Info().Height) __builtin_trap();
  } catch (const EDecodeRefused&) {
  } catch (const std::bad_alloc&) {
  }
  return 0;
}
