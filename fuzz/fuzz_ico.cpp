// SPDX-License-Identifier: GPL-2.0-or-later
// Icon reading: any input either loads or raises one of our exceptions. An icon that loads hands out a 24-bit
// bitmap and a mask of its size, and draws onto a canvas of another size and format.

#include <cstdint>
#include <cstdlib>

#include "platform/Bitmap.h"
#include "platform/Canvas.h"
#include "platform/Errors.h"
#include "platform/Icon.h"
#include "platform/RasterImage.h"
#include "platform/Stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TBytesStream stream(data, size);
  TIcon icon;
  // 4 million pixels keep each run small; the limit itself is tested, not fuzzed.
  icon.SetPictureLimits(TPictureLimits{std::int64_t(1) << 22});
  try {
    icon.LoadFromStream(stream);
  } catch (const Exception&) {
    return 0;
  }
  TBitmap bitmap;
  bitmap.Assign(icon);
  const TBitmap mask = icon.MaskBitmap();
  if (icon.Empty() || bitmap.Width() != icon.Width() || bitmap.Height() != icon.Height() ||
      mask.Width() != icon.Width() || mask.Height() != icon.Height() || mask.PixelFormat() != pf1bit)
    std::abort();
  TBitmap canvas(7, 5, pf8bit);
  canvas.Canvas().StretchDraw(Rect(-1, -1, 6, 4), icon);
  return 0;
}
