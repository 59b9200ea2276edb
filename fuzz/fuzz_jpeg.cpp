// JPEG reading: any input either loads or raises one of our exceptions; a picture that loads hands out a 24-bit
// bitmap of its size.

#include <cstdint>
#include <cstdlib>

#include "platform/Bitmap.h"
#include "platform/Errors.h"
#include "platform/JpegImage.h"
#include "platform/Stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TBytesStream stream(data, size);
  TJpegImage jpeg;
  // 4 million pixels keep each run small; the limit itself is tested, not fuzzed.
  jpeg.SetPictureLimits(TPictureLimits{std::int64_t(1) << 22});
  try {
    jpeg.LoadFromStream(stream);
  } catch (const Exception&) {
    return 0;
  }
  TBitmap bitmap;
  bitmap.Assign(jpeg);
  if (bitmap.Width() != jpeg.Width() || bitmap.Height() != jpeg.Height() || bitmap.PixelFormat() != pf24bit ||
      jpeg.Empty())
    std::abort();
  return 0;
}
