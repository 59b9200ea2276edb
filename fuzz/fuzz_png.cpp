// SPDX-License-Identifier: GPL-2.0-or-later
// PNG reading: any input either loads or raises one of our exceptions; a picture that loads hands out a 24-bit
// bitmap of its size.

#include <cstdint>
#include <cstdlib>

#include "platform/Bitmap.h"
#include "platform/Errors.h"
#include "platform/PngImage.h"
#include "platform/Stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TBytesStream stream(data, size);
  TPngImage png;
  // 4 million pixels keep each run small; the limit itself is tested, not fuzzed.
  png.SetPictureLimits(TPictureLimits{std::int64_t(1) << 22});
  try {
    png.LoadFromStream(stream);
  } catch (const Exception&) {
    return 0;
  }
  TBitmap bitmap;
  bitmap.Assign(png);
  if (bitmap.Width() != png.Width() || bitmap.Height() != png.Height() || bitmap.PixelFormat() != pf24bit ||
      png.Empty())
    std::abort();
  return 0;
}
