// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// ReduceColors: any bitmap to a new 8-bit bitmap whose palette is fixed by a reduction method and whose pixels
// are chosen by a dither mode.

#include <cstdint>
#include <memory>

#include "gifimage/common/DitherOptions.h"
#include "gifimage/common/Enums.h"
#include "platform/Bitmap.h"
#include "platform/Palette.h"

// Ours: rmQuantize asks for 2^bits colours, and an 8-bit result holds at most 256.
inline constexpr const char* sInvalidReductionBits = "Invalid color reduction bits (must be 1 to 8)";

// Pixels above which the result is first set to pf1bit while it is still empty, as the library always did for
// large pictures. Harmless: a successful reduction replaces the format with pf8bit.
inline constexpr std::int64_t ReduceColorsLargePicture = 500000;

// Returns a new bitmap that the caller owns.
//
// rmNone: a 24-bit copy of source; source is left as it was. Every other method converts source itself to
// pf24bit and gives an 8-bit bitmap of source's size whose colour table has 256 entries: the method's palette
// first, black (zero) after. The palettes: rmWindows20 the stock default palette; rmWindows256 the halftone
// palette; rmWindowsGray, rmMonochrome, rmGrayScale, rmNetscape the fixed palettes of Palettes.h; rmQuantize an
// octree palette of 2^reductionBits colours from source; rmQuantizeWindows 236 octree colours framed by the 20
// static colours; rmPalette a copy of customPalette (not taken over; 0 gives an empty result).
//
// ditherOptions tune the dither mode (MakeDitherer in Ditherers.h); the defaults change nothing. Whatever the mode
// and options, every pixel is an entry of the method's palette. dmDbs searches the whole picture (Dbs.h) when
// the palette is 2 to 16 greys, and diffuses in linear light otherwise (its stand-in, Ditherers.h).
//
// reductionBits matters only for rmQuantize, where values outside 1 to 8 raise GIFException
// sInvalidReductionBits before source is touched. A method or dither mode beyond its enumeration, or a palette
// without entries, gives an empty bitmap and no exception. A source of width or height 0 raises GIFException
// "Invalid image dimensions". Failures of the reader, writer, palettes and quantizer pass on; nothing leaks.
std::unique_ptr<TBitmap> ReduceColors(TBitmap& source, TColorReduction reduction, TDitherMode ditherMode,
                                      int reductionBits, HPALETTE customPalette,
                                      const TDitherOptions& ditherOptions = {});
