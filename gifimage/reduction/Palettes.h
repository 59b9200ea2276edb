// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The fixed palettes of the colour reduction, and the check on handles that the platform may fail to make.
//
// Every function returns a new logical palette (version 0x300) that the caller owns and frees with DeleteObject.
// Entry layouts match the fixed lookups: WebPalette is TNetscapeColorLookup's cube, MakeGrayRampPalette is
// TGrayScaleLookup's ramp, MakeBlackWhitePalette is TMonochromeLookup's pair.

#include "platform/Errors.h"
#include "platform/Palette.h"

// The value itself when it is non-zero. Otherwise EOutOfResources with the platform's text for its last error;
// this platform keeps no last error, so the text is always "Out of system resources".
template <class T>
T EnsureGDIHandle(T value) {
  if (!value) throw EOutOfResources(SOutOfResources);
  return value;
}

// 216 entries, flags 0: index r x 36 + g x 6 + b holds (51r, 51g, 51b) for r, g, b in 0..5.
HPALETTE WebPalette();
// Black, (128, 128, 128), (192, 192, 192), white; PC_NOCOLLAPSE.
HPALETTE MakeFourGrayPalette();
// Black, white; PC_NOCOLLAPSE.
HPALETTE MakeBlackWhitePalette();
// 256 entries, entry i = (i, i, i); PC_NOCOLLAPSE.
HPALETTE MakeGrayRampPalette();
// The platform's halftone palette for the screen (256 entries: the 20 static colours, a 6 x 6 x 6 cube, greys).
// EOutOfResources when the platform cannot make it.
HPALETTE MakeHalftonePalette();
