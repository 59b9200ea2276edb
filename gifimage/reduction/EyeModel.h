// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A model of the eye's contrast sensitivity, as halftoning work measures a halftone with: Näsänen's
//   H(f) = exp(-f / (0.525 ln L + 3.91)),  f in cycles per degree, L the display's white in cd/m2,
// sampled on the pixel grid's frequencies and taken back to a small point-spread function that sums to 1. Both the
// wallpaper's light and the light it stands for are low-passed by it before they are compared; model-based
// halftoning minimises the same filtered error.

#include <cstddef>
#include <vector>

#include "gifimage/common/DitherOptions.h"

// Pixels per degree of visual angle: distance x tan(1 degree) / pitch (17.45 for 0.3 mm at 300 mm).
double PixelsPerDegree(const TViewing& viewing);

// The point-spread function on a (2 Radius + 1)-square of pixels, row by row, centre at (Radius, Radius).
struct TPointSpread {
  int Radius = 0;
  std::vector<double> Weights;  // sum 1, symmetric in x, in y and across the diagonal

  int Size() const { return 2 * Radius + 1; }
  // The weight at offset (dx, dy) from the centre, each within -Radius .. Radius.
  double At(int dx, int dy) const { return Weights[static_cast<std::size_t>((dy + Radius) * Size() + dx + Radius)]; }
};

// Näsänen's model for viewing, on a square of 2 radius + 1 pixels (radius 1 to 32; 12, a 25 x 25 square, holds all
// but a negligible part of the filter at the usual viewing). The weights are rounded to multiples of 2^-40, so a
// last-digit difference of a library's exp or cos does not reach them.
TPointSpread EyePointSpread(const TViewing& viewing, int radius = 12);
