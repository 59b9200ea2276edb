// SPDX-License-Identifier: GPL-2.0-or-later
// The parent's side of the boxed decoder's protocol on replies a decoder taken over by its file could write: any
// reply either gives a picture of the size its header announced, within the limit, or raises one of our
// exceptions; nothing crashes and no memory is taken beyond what the limit allows.
// Input: +0 flags (bit 0: header only; bits 1 to 7: the size of the pieces the reply arrives in, 1 to 128)
// | +1 the reply.

#include <cstdint>
#include <cstdlib>

#include "platform/Bitmap.h"
#include "platform/BoxedPicture.h"
#include "platform/Errors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const bool headerOnly = (data[0] & 1) != 0;
  const std::size_t piece = 1 + (data[0] >> 1);
  TPictureLimits limits;
  limits.MaxPixels = std::int64_t(1) << 16;
  int frames = 0;
  try {
    const TBitmap picture = ReadPictureReply("TIFF", data + 1, size - 1, piece, limits, headerOnly, frames);
    if (frames < 1 || (!headerOnly && (picture.Width() < 1 || picture.Height() < 1 ||
                                       std::int64_t(picture.Width()) * picture.Height() > limits.MaxPixels ||
                                       picture.PixelFormat() != pf24bit)))
      std::abort();
  } catch (const Exception&) {
  }
  return 0;
}
