// SPDX-License-Identifier: GPL-2.0-or-later
// WebP reading: any input either loads or raises one of our exceptions; a picture that loads hands out a 24-bit
// bitmap of its size.

#include <cstdint>
#include <cstdlib>

#include "platform/Bitmap.h"
#include "platform/Errors.h"
#include "platform/Stream.h"
#include "platform/WebPImage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TBytesStream stream(data, size);
  TWebPImage webp;
  // 1 million pixels keep each run small (an input that only declares a large canvas still costs its zeroed pixel
  // buffer: at 4 million pixels such inputs held the target to about 1,200 runs a second); the limit itself is
  // tested, not fuzzed.
  webp.SetPictureLimits(TPictureLimits{std::int64_t(1) << 20});
  try {
    webp.LoadFromStream(stream);
  } catch (const Exception&) {
    return 0;
  }
  TBitmap bitmap;
  bitmap.Assign(webp);
  if (bitmap.Width() != webp.Width() || bitmap.Height() != webp.Height() || bitmap.PixelFormat() != pf24bit ||
      webp.Empty())
    std::abort();
  return 0;
}
