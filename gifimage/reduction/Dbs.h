// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Multilevel direct binary search (DBS, dmDbs): the halftone whose light, seen through a model of the eye, is
// nearest to the picture's light. The method is Analoui and Allebach's ("Model-based halftoning using direct
// binary search", Proc. SPIE 1666, 1992), over any set of greys; the error is tracked as Lieberman and Allebach
// do ("Efficient model based halftoning using direct binary search", Proc. ICIP 1997), so that a trial costs
// O(1) and an accepted change updates one window.
//
// The error is E = sum over the plane of (p * e)^2, e being the halftone's light minus the picture's light at
// each pixel and zero outside the picture, p the eye's point-spread function (EyeModel.h). With c_pp = p * p
// (the filter's autocorrelation, 4 x radius + 1 square) and c_pe = c_pp * e, changing pixel m by a changes E
// by a^2 c_pp(0) + 2 a c_pe(m); swapping the levels of neighbours m and n (m by a, n by -a) by
// 2 a^2 (c_pp(0) - c_pp(n - m)) + 2 a (c_pe(m) - c_pe(n)).
//
// Exact and deterministic: lights are integers 0 to 65535, c_pp is rounded to multiples of 2^-36, and c_pe is
// then a sum of products of integers below 2^53, held exactly in doubles whatever the order of the additions;
// the changes of E are compared as exact 128-bit integers. So the same input gives the same bytes on every
// machine and build.

#include <cstdint>
#include <vector>

#include "gifimage/common/DitherOptions.h"
#include "gifimage/reduction/DIB.h"
#include "gifimage/reduction/EyeModel.h"
#include "platform/Palette.h"

// The most greys DBS searches over; a palette with more distinct lights is diffused instead.
inline constexpr int DbsMaxLevels = 16;
// The most passes over the picture. A pass that changes nothing ends the search before; this bounds its cost
// (linear in the pixels) where the search would still be creeping down by tiny steps.
inline constexpr int DbsMaxPasses = 50;

// A grey DBS may choose: its light (0 to 65535) and the palette entry that shows it.
struct TDbsLevel {
  int Light;
  std::uint8_t Index;
};

// The levels of a palette, ascending in light, each distinct light once with the lowest index that gives it;
// empty when DBS does not serve the palette (an entry that is not grey, fewer than 2 or more than DbsMaxLevels
// distinct lights). An entry's light is paletteLight[i] where given, else the sRGB decoding of its grey.
std::vector<TDbsLevel> DbsLevels(const std::vector<TPaletteEntry>& entries,
                                 const std::vector<std::uint16_t>& paletteLight);

// The light the eye takes from a 24-bit pixel: Rec. 709 luminance of the sRGB-decoded channels,
// (2126 R + 7152 G + 722 B) / 10000 rounded, so a grey pixel keeps its decoded value exactly.
int LuminanceLight(std::uint8_t red, std::uint8_t green, std::uint8_t blue);

// A picture's target light and the levels' lights, for the functions below: target row by row, width x height
// values 0 to 65535; levelLight ascending and distinct, 2 to DbsMaxLevels of them (0 to 65535).
struct TDbsProblem {
  int Width = 0, Height = 0;
  std::vector<int> Target;
  std::vector<int> LevelLight;
};

// Floyd-Steinberg error diffusion in light, serpentine (left to right on even rows): each value, corrected by the
// errors spread to it and clamped to the levels' range, takes the level of nearest light (the darker one on a
// tie), and its error in light goes on with weights 7, 3, 5, 1 / 16. Returns the level of each pixel.
std::vector<std::uint8_t> LightDiffusion(const TDbsProblem& problem);

struct TDbsResult {
  std::vector<std::uint8_t> Levels;  // the level of each pixel, row by row
  int Passes = 0;                    // passes made, the last one changing nothing unless DbsMaxPasses was reached
  std::int64_t Changes = 0;          // toggles and swaps accepted
  // E / (65535^2 x pixels), the mean filtered squared error in light 0 to 1, of the starting diffusion and of
  // the result.
  double StartError = 0, Error = 0;
};

// The search itself. From start (a level per pixel; LightDiffusion's when empty), passes in raster order: each
// pixel tries every other level and a swap with each of its 8 neighbours of another level (in the order: levels
// ascending, then the neighbours above left, above, above right, left, right, below left, below, below right),
// and the change lowering E most is made (the first of equal ones). Passes go on until one changes nothing, or
// maxPasses. A pixel whose surroundings have not changed since it last found nothing to do is not tried again.
TDbsResult DirectBinarySearch(const TDbsProblem& problem, const TPointSpread& eye, std::vector<std::uint8_t> start = {},
                              int maxPasses = DbsMaxPasses);

// ReduceColors' way to dmDbs: reads every row of source (24-bit) and writes every row of dest (8-bit indexes of
// palette) by DBS with options.PaletteLight and the eye of options.Viewing. Returns false, touching nothing,
// when DbsLevels does not serve the palette. Raises EOutOfMemory when the planes cannot be allocated.
bool HalftoneByDbs(TDIB& source, TDIB& dest, int width, int height, HPALETTE palette, const TDitherOptions& options);
