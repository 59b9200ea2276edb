// SPDX-License-Identifier: GPL-2.0-or-later
// GIF reading alone, the fast companion of fuzz_gif: any input either loads or raises one of our exceptions,
// without crashing, hanging or reading out of bounds, and a failed load puts the stream position back. Frames are
// capped at 2^16 pixels so the time goes to the grammar and the code stream, not to clearing large buffers.

#include <cstdint>
#include <cstdlib>

#include "gifimage/GIFImage.h"
#include "platform/Errors.h"
#include "platform/Stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TBytesStream stream(data, size);
  TGIFImage image;
  image.SetFrameLimits({.MaxFramePixels = std::int64_t(1) << 16});
  try {
    image.LoadFromStream(stream);
  } catch (const Exception&) {
    if (stream.Position() != 0) std::abort();
  }
  return 0;
}
