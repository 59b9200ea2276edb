// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// How metafiles are drawn, and the boxed pictures decoded: the child programs and the limits of each run. A value that
// travels beside TPictureLimits (TPicture hands it to the graphic it creates; TMetafile renders with its own).

#include <string>

#include "platform/ChildProcess.h"

// The renderer programs' paths, one per kind (the two draw with libraries whose licences may not be joined in one
// program). An empty path stands for DefaultMetafileRenderers()' one. Programs may set others; they are never taken
// from a picture or its surroundings.
struct TMetafileRenderers {
  std::string Enhanced;  // korvana-emf-render
  std::string Windows;   // korvana-wmf-render
  // korvana-picture-decode: the boxed decoder of TIFF, SVG, HEIF, AVIF and JPEG XL files (platform/BoxedPicture.h).
  std::string Pictures;
  // The kind's program: the one set, else the default one ("" when there is none).
  const std::string& For(bool enhanced) const;
  const std::string& PictureDecoder() const;
};

// Each the one of its name beside the running executable when there is one, else the installed one relative to the
// executable (bin/../libexec/korvana/ in an installed tree), else the build's own; "" for a kind none of them has.
// Found once a process.
const TMetafileRenderers& DefaultMetafileRenderers();

struct TMetafileRendering {
  TMetafileRenderers Renderers;
  // Of every render (MaxOutput is set per render to the exact size of the expected reply).
  TChildLimits Limits;
};
