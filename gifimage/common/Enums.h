// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The enumerations of the library's options: colour reduction, dithering, compression and drawing.

#include <cstdint>

#include "gifimage/common/EnumSet.h"

// Members are numbered from 0 in this order; streams, sets and tables rely on it.
enum TColorReduction : std::uint8_t {
  rmNone,
  rmWindows20,
  rmWindows256,
  rmWindowsGray,
  rmMonochrome,
  rmGrayScale,
  rmNetscape,
  rmQuantize,
  rmQuantizeWindows,
  rmPalette
};
// dmSierra2 is the two-row Sierra kernel; dmBayer4 and dmBayer8 are ordered dithering with the 4 x 4 and 8 x 8
// Bayer threshold maps; dmDbs is direct binary search, the halftone that a model of the eye sees nearest to the
// picture (gifimage/reduction/Dbs.h).
enum TDitherMode : std::uint8_t {
  dmNearest,
  dmFloydSteinberg,
  dmStucki,
  dmSierra,
  dmJaJuNI,
  dmSteveArche,
  dmBurkes,
  dmAtkinson,
  dmSierra2,
  dmSierraLite,
  dmBayer4,
  dmBayer8,
  dmDbs
};
// The last member + 1. Every mode has its row in the dithering catalogue (gifimage/reduction/DitherMethods.h).
inline constexpr int DitherModeCount = dmDbs + 1;
enum TGIFCompression : std::uint8_t { gcLZW, gcRLE };
enum TGIFDrawOption : std::uint8_t {
  goAsync,
  goTransparent,
  goAnimate,
  goLoop,
  goLoopContinously,
  goValidateCanvas,
  goDirectDraw,
  goClearOnLoop,
  goTile,
  goDither,
  goAutoDither
};
// Eleven members in 16 bits.
using TGIFDrawOptions = TEnumSet<TGIFDrawOption, std::uint16_t>;
static_assert(sizeof(TGIFDrawOptions) == 2);
