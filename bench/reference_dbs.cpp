// SPDX-License-Identifier: GPL-2.0-or-later
// A slow, plain multilevel direct binary search (Analoui and Allebach, 1992), the quality bench's ceiling: it
// minimises exactly the error the bench scores, sum (p * (wallpaper - target))^2 over the full convolution with
// the product's eye model, over the four greys' light (0, 128, 192, 255 shown as sRGB).
//
//   reference_dbs CROP.ppm OUT.pgm      prints "passes N changes N ms T error E0 -> E (afresh E)", the error
//                                       after the diffusion, at the end, and at the end computed anew
//
// It starts from Floyd-Steinberg error diffusion in linear light and visits the pixels in raster order, pass after
// pass; each pixel tries every other grey and a swap with each of its eight neighbours, each trial's change of the
// error worked out from the filtered error itself (the correlation of the point-spread function with it at the
// pixels changed), and keeps the trial that lowers the error most. The filtered error is updated where a change
// reaches. It stops after a pass that changes nothing. Deliberately independent of the product's halftoning.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "bench/QualityBench.h"

namespace {

constexpr int WallpaperWidth = 96, WallpaperHeight = 92;
constexpr int Levels = 4;

struct TSearch {
  const TLightPlane& Target;
  const TPointSpread& Psf;
  double Light[Levels];
  std::vector<int> Level;  // index into Light per pixel
  TLightPlane Seen;        // p * (wallpaper - target), full size
  int Width, Height, Radius;

  TSearch(const TLightPlane& target, const TPointSpread& psf)
      : Target(target), Psf(psf), Width(target.Width), Height(target.Height), Radius(psf.Radius) {
    for (int k = 0; k < Levels; ++k) Light[k] = DecodeSrgb(WallpaperGreys[k]);
  }

  int Nearest(double v) const {
    int best = 0;
    for (int k = 1; k < Levels; ++k)
      if (std::abs(v - Light[k]) < std::abs(v - Light[best])) best = k;
    return best;
  }

  void DiffuseFloydSteinberg() {
    TLightPlane work = Target;
    Level.assign(static_cast<std::size_t>(Width) * Height, 0);
    for (int y = 0; y < Height; ++y)
      for (int x = 0; x < Width; ++x) {
        const int k = Nearest(work.At(x, y));
        Level[static_cast<std::size_t>(y) * Width + x] = k;
        const double e = work.At(x, y) - Light[k];
        if (x + 1 < Width) work.At(x + 1, y) += e * 7 / 16;
        if (y + 1 < Height) {
          if (x > 0) work.At(x - 1, y + 1) += e * 3 / 16;
          work.At(x, y + 1) += e * 5 / 16;
          if (x + 1 < Width) work.At(x + 1, y + 1) += e * 1 / 16;
        }
      }
    TLightPlane error(Width, Height);
    for (std::size_t i = 0; i < error.Values.size(); ++i) error.Values[i] = Light[Level[i]] - Target.Values[i];
    Seen = FullConvolution(error, Psf);
  }

  // sum over the point-spread function's support of p(d) x Seen(pixel + d): half the change of the error per unit
  // of light added at the pixel.
  double Correlation(int x, int y) const {
    double sum = 0;
    for (int dy = -Radius; dy <= Radius; ++dy)
      for (int dx = -Radius; dx <= Radius; ++dx) sum += Psf.At(dx, dy) * Seen.At(x + Radius + dx, y + Radius + dy);
    return sum;
  }

  void AddLight(int x, int y, double a) {
    for (int dy = -Radius; dy <= Radius; ++dy)
      for (int dx = -Radius; dx <= Radius; ++dx) Seen.At(x + Radius + dx, y + Radius + dy) += a * Psf.At(dx, dy);
  }

  // sum of p(d) p(d + offset): how the effects of two pixels offset apart overlap.
  double Autocorrelation(int ox, int oy) const {
    double sum = 0;
    for (int dy = -Radius; dy <= Radius; ++dy)
      for (int dx = -Radius; dx <= Radius; ++dx)
        if (std::abs(dx + ox) <= Radius && std::abs(dy + oy) <= Radius)
          sum += Psf.At(dx, dy) * Psf.At(dx + ox, dy + oy);
    return sum;
  }

  double Error() const {
    double sum = 0;
    for (const double v : Seen.Values) sum += v * v;
    return sum;
  }

  // One pass over the pixels; returns the changes made.
  int Pass() {
    const double self = Autocorrelation(0, 0);
    double overlap[3][3];
    for (int oy = -1; oy <= 1; ++oy)
      for (int ox = -1; ox <= 1; ++ox) overlap[oy + 1][ox + 1] = Autocorrelation(ox, oy);
    constexpr double Least = 1e-12;  // a smaller fall is rounding, not a better wallpaper
    int changes = 0;
    for (int y = 0; y < Height; ++y)
      for (int x = 0; x < Width; ++x) {
        int& here = Level[static_cast<std::size_t>(y) * Width + x];
        const double c = Correlation(x, y);
        double bestFall = -Least;
        int bestLevel = -1, bestX = -1, bestY = -1;
        for (int k = 0; k < Levels; ++k) {
          if (k == here) continue;
          const double a = Light[k] - Light[here];
          const double change = 2 * a * c + a * a * self;
          if (change < bestFall) bestFall = change, bestLevel = k, bestX = -1;
        }
        for (int oy = -1; oy <= 1; ++oy)
          for (int ox = -1; ox <= 1; ++ox) {
            const int nx = x + ox, ny = y + oy;
            if ((ox == 0 && oy == 0) || nx < 0 || ny < 0 || nx >= Width || ny >= Height) continue;
            const int there = Level[static_cast<std::size_t>(ny) * Width + nx];
            if (there == here) continue;
            // This pixel takes the neighbour's grey (light + a), the neighbour this one's (light - a).
            const double a = Light[there] - Light[here];
            const double change = 2 * a * (c - Correlation(nx, ny)) + 2 * a * a * (self - overlap[oy + 1][ox + 1]);
            if (change < bestFall) bestFall = change, bestLevel = there, bestX = nx, bestY = ny;
          }
        if (bestLevel < 0) continue;
        const double a = Light[bestLevel] - Light[here];
        if (bestX >= 0) {
          Level[static_cast<std::size_t>(bestY) * Width + bestX] = here;
          AddLight(bestX, bestY, -a);
        }
        here = bestLevel;
        AddLight(x, y, a);
        ++changes;
      }
    return changes;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: reference_dbs CROP.ppm OUT.pgm\n");
    return 2;
  }
  try {
    const TLightPlane target = ContinuousTarget(ReadPnm(argv[1]), WallpaperWidth, WallpaperHeight);
    const TPointSpread psf = EyePointSpread(TViewing{});
    const auto start = std::chrono::steady_clock::now();
    TSearch search(target, psf);
    search.DiffuseFloydSteinberg();
    const double diffused = search.Error();
    int passes = 0, changes = 0;
    for (int changed = 1; changed > 0; ++passes) changes += changed = search.Pass();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::vector<std::uint8_t> codes(search.Level.size());
    for (std::size_t i = 0; i < codes.size(); ++i)
      codes[i] = static_cast<std::uint8_t>(WallpaperGreys[search.Level[i]]);
    WritePgm(argv[2], WallpaperWidth, WallpaperHeight, codes);
    // The error as tracked, and as the bench computes it afresh: the two agree unless the tracking is wrong.
    const double tracked = search.Error();
    TLightPlane error(target.Width, target.Height);
    for (std::size_t i = 0; i < error.Values.size(); ++i)
      error.Values[i] = search.Light[search.Level[i]] - target.Values[i];
    const TLightPlane fresh = FullConvolution(error, psf);
    double recomputed = 0;
    for (const double v : fresh.Values) recomputed += v * v;
    std::printf("passes %d changes %d ms %.1f error %.6g -> %.6g (afresh %.6g)\n", passes, changes, ms, diffused,
                tracked, recomputed);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "reference_dbs: %s\n", e.what());
    return 1;
  }
}
