// SPDX-License-Identifier: GPL-2.0-or-later
// BMP reading: any input either loads or raises one of our exceptions. A bitmap that loads must also survive
// being written and read back unchanged.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/Bitmap.h"
#include "platform/Errors.h"
#include "platform/Stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TBytesStream stream(data, size);
  TBitmap bitmap;
  try {
    bitmap.LoadFromStream(stream);
  } catch (const Exception&) {
    return 0;
  }
  if (stream.Position() > static_cast<std::int64_t>(size)) std::abort();

  TMemoryStream copy;
  bitmap.SaveToStream(copy);
  copy.SetPosition(0);
  TBitmap again;
  again.LoadFromStream(copy);
  const bool indexed = bitmap.BitsPerPixel() <= 8;
  if (again.Width() != bitmap.Width() || again.Height() != bitmap.Height() ||
      again.PixelFormat() != bitmap.PixelFormat() || again.RowBytes() != bitmap.RowBytes() ||
      (indexed && again.ColorTable() != bitmap.ColorTable()) ||
      std::memcmp(again.Bits(), bitmap.Bits(), static_cast<std::size_t>(bitmap.RowBytes()) * bitmap.Height()) != 0)
    std::abort();
  return 0;
}
