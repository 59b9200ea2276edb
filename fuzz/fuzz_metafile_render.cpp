// SPDX-License-Identifier: GPL-2.0-or-later
// The metafile renderer's drawing on untrusted metafiles, in-process (without the child process and its limits):
// any input is either drawn in full at the size asked for or refused; nothing crashes.
// Input: +0 kind (bit 0: 0 enhanced, 1 Windows) | +1 width - 1 | +2 height - 1 (both taken mod 128, so pictures of at
// most 128 x 128 keep runs fast) | +3 the metafile, as the parent sends it (a Windows metafile with its placeable
// header).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/MetafileProtocol.h"
#include "tools/metafile-render/Render.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  TRenderRequest request;
  request.Kind = (data[0] & 1) != 0 ? metafileprotocol::KindWindows : metafileprotocol::KindEnhanced;
  request.Width = 1 + data[1] % 128;
  request.Height = 1 + data[2] % 128;
  request.Bytes.assign(data + 3, data + size);
  const std::size_t rowBytes = std::size_t(request.Width) * 4;
  int received = 0;
  volatile std::uint8_t sink = 0;
  const bool drawn = RenderMetafile(request, [&](const std::uint8_t* rgba, int rows) {
    if (rows < 1 || received + rows > request.Height) __builtin_trap();
    // Every byte handed out must be readable (ASan checks the reads).
    for (std::size_t i = 0; i < rowBytes * std::size_t(rows); ++i) sink = sink + rgba[i];
    received += rows;
    return true;
  });
  if (drawn && received != request.Height) __builtin_trap();
  return 0;
}
