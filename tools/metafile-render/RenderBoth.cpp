// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/MetafileProtocol.h"
#include "tools/metafile-render/Render.h"

namespace mp = metafileprotocol;

// Matches the request against each renderer's own Kind; when neither matches, `rows` is never
// called.
bool RenderMetafile(TRenderRequest& request, const TRenderRows& rows) {
  if (request.Kind == EnhancedRenderer.Kind) return EnhancedRenderer.Render(request, rows);
  if (request.Kind == WindowsRenderer.Kind) return WindowsRenderer.Render(request, rows);
  return false;
}

void WarmUpRenderer(std::uint32_t kind) {
  // Each test rules out only the other kind, so an unknown value passes both.
  if (kind != mp::KindWindows) EnhancedRenderer.WarmUp();
  if (kind != mp::KindEnhanced) WindowsRenderer.WarmUp();
}
