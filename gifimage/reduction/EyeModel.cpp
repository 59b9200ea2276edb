// SPDX-License-Identifier: GPL-2.0-or-later
#include "gifimage/reduction/EyeModel.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "gifimage/common/Errors.h"

double PixelsPerDegree(const TViewing& viewing) {
  return viewing.DistanceMm * std::tan(std::numbers::pi / 180.0) / viewing.PitchMm;
}

TPointSpread EyePointSpread(const TViewing& viewing, int radius) {
  if (radius < 1 || radius > 32) throw GIFException("Eye model radius out of range (1 to 32)");
  if (!(viewing.PitchMm > 0) || !(viewing.DistanceMm > 0) || !(viewing.WhiteCdM2 > 0))
    throw GIFException("Viewing figures must be positive");
  const int n = 2 * radius + 1;
  // H at the frequencies of an n-point grid, k / n cycles per pixel for k in -radius .. radius, to cycles per
  // degree; its inverse transform on the same grid is real and even, a sum of cosines.
  const double perDegree = PixelsPerDegree(viewing);
  const double scale = 0.525 * std::log(viewing.WhiteCdM2) + 3.91;
  std::vector<double> response(static_cast<std::size_t>(n) * n);
  for (int v = -radius; v <= radius; ++v)
    for (int u = -radius; u <= radius; ++u) {
      const double f = std::hypot(u, v) / n * perDegree;
      response[static_cast<std::size_t>((v + radius) * n + u + radius)] = std::exp(-f / scale);
    }
  std::vector<double> cosine(static_cast<std::size_t>(n));  // cos(2 pi j / n)
  for (int j = 0; j < n; ++j) cosine[static_cast<std::size_t>(j)] = std::cos(2 * std::numbers::pi * j / n);
  const auto cosOf = [&](int product) { return cosine[static_cast<std::size_t>(((product % n) + n) % n)]; };
  TPointSpread psf;
  psf.Radius = radius;
  psf.Weights.assign(static_cast<std::size_t>(n) * n, 0.0);
  double sum = 0;
  for (int y = 0; y <= radius; ++y)
    for (int x = 0; x <= y; ++x) {
      // One octant, mirrored: the weights stay exactly symmetric whatever the rounding.
      double h = 0;
      for (int v = -radius; v <= radius; ++v)
        for (int u = -radius; u <= radius; ++u)
          h += response[static_cast<std::size_t>((v + radius) * n + u + radius)] * cosOf(u * x + v * y);
      h = std::max(h, 0.0);
      for (const auto& [px, py] : {std::pair{x, y}, {y, x}, {-x, y}, {-y, x}, {x, -y}, {y, -x}, {-x, -y}, {-y, -x}})
        psf.Weights[static_cast<std::size_t>((py + radius) * n + px + radius)] = h;
    }
  for (const double w : psf.Weights) sum += w;
  constexpr double Grain = 1099511627776.0;  // 2^40
  for (double& w : psf.Weights) w = std::round(w / sum * Grain) / Grain;
  return psf;
}
