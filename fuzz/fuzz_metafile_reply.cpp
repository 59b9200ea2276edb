// SPDX-License-Identifier: GPL-2.0-or-later
// The parent's side of metafile rendering on untrusted bytes: the EMF/WMF header reading that sizes a picture and
// the check of the renderer's reply (which must accept only the exact reply to what was asked).
// Input: +0 width u8 | +1 height u8 | +2 the reply to a request of that size (also read as a metafile whole).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/Errors.h"
#include "platform/Metafile.h"
#include "platform/Stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const TMetafileHeader h = ReadMetafileHeader(data, size);
    if (h.Size > size || h.Width < 0 || h.Height < 0) __builtin_trap();
  } catch (const EInvalidGraphic&) {
  }
  try {
    TMemoryStream stream;
    if (size > 0) stream.WriteBuffer(data, static_cast<std::int64_t>(size));
    stream.SetPosition(0);
    TMetafile metafile;
    metafile.LoadFromStream(stream);
    TMemoryStream saved;
    metafile.SaveToStream(saved);
    if (saved.Size() > static_cast<std::int64_t>(size)) __builtin_trap();
  } catch (const EInvalidGraphic&) {
  }
  if (size < 2) return 0;
  const int width = data[0], height = data[1];
  const std::vector<std::uint8_t> reply(data + 2, data + size);
  try {
    const std::uint8_t* pixels = ParseMetafileReply(reply, width, height);
    // Accepted: exactly width x height RGBA pixels follow the 20-byte header.
    if (pixels != reply.data() + 20 || reply.size() != 20 + std::size_t(width) * height * 4) __builtin_trap();
    volatile std::uint8_t last = pixels[std::size_t(width) * height * 4 - 1];
    (void)last;
  } catch (const EInvalidGraphic&) {
  }
  return 0;
}
