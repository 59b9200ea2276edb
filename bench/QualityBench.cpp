// SPDX-License-Identifier: GPL-2.0-or-later
#include "bench/QualityBench.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <iterator>
#include <numbers>
#include <stdexcept>

#include "platform/Stream.h"

namespace {

// [[noreturn]] lets callers go on after a failed check's line as if the check had passed, without
// a return of their own.
[[noreturn]] void Refuse(const std::string& path, const std::string& why) {
  throw std::runtime_error(path + ": " + why);
}

// The next whitespace-separated number of a PNM header, skipping # comments.
int HeaderNumber(const std::string& path, const std::string& bytes, std::size_t& at) {
  // Loops because a comment may be followed by more blanks or another comment before the number.
  for (;;) {
    while (at < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[at]))) ++at;
    if (at < bytes.size() && bytes[at] == '#') {
      while (at < bytes.size() && bytes[at] != '\n') ++at;
      continue;
    }
    break;
  }
  if (at >= bytes.size() || !std::isdigit(static_cast<unsigned char>(bytes[at]))) Refuse(path, "bad PNM header");
  long value = 0;
  while (at < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[at]))) {
    value = value * 10 + (bytes[at++] - '0');
    // Tested after each digit, so value stays below about ten million and cannot overflow, however
    // long the run of digits. On return, at stands on the character after the last digit.
    if (value > 1 << 20) Refuse(path, "PNM size out of range");
  }
  return static_cast<int>(value);
}

// Lanczos 3 weights of one output sample: the source indices first .. first + weights.size() - 1.
struct TTaps {
  int First = 0;
  std::vector<double> Weights;
};

// The value at 0 is the limit of a formula that would divide 0 by 0 there. Halfway to the next
// sample, at 0.5, it gives about 0.61; between 1 and 2 it is negative, which sharpens edges but
// can overshoot.
double Lanczos3(double x) {
  if (x == 0) return 1;
  if (std::abs(x) >= 3) return 0;
  const double px = std::numbers::pi * x;
  return 3 * std::sin(px) * std::sin(px / 3) / (px * px);
}

// Works out the weights for one axis once, so that every row or column can share them. When
// shrinking, the kernel is stretched by the scale so that it covers all source samples and fine
// detail does not alias; when enlarging, it keeps its own width of 3.
std::vector<TTaps> PlanAxis(int sourceSize, int size) {
  const double scale = static_cast<double>(sourceSize) / size;
  const double widen = std::max(scale, 1.0);
  const double support = 3 * widen;
  std::vector<TTaps> plan(static_cast<std::size_t>(size));
  for (int i = 0; i < size; ++i) {
    // Maps pixel centres, not corners. From 288 to 96 the scale is 3, so output 0 is centred on
    // source 1, the middle of samples 0 to 2; with a support of 9 its taps run from 0 to 10.
    const double centre = (i + 0.5) * scale - 0.5;
    const int first = std::max(0, static_cast<int>(std::floor(centre - support)));
    const int last = std::min(sourceSize - 1, static_cast<int>(std::ceil(centre + support)));
    TTaps& taps = plan[static_cast<std::size_t>(i)];
    taps.First = first;
    double sum = 0;
    for (int j = first; j <= last; ++j) {
      const double w = Lanczos3((j - centre) / widen);
      taps.Weights.push_back(w);
      sum += w;
    }
    // Brings the sum to 1, so that a flat area keeps its light even at the borders, where the taps
    // outside the source are cut off.
    for (double& w : taps.Weights) w /= sum;
  }
  return plan;
}

}  // namespace

// Reads the whole file first and checks every size against it before copying samples. Bytes after
// the last sample are ignored.
TPnm ReadPnm(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Refuse(path, "cannot be opened");
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (bytes.size() < 2 || bytes[0] != 'P' || (bytes[1] != '5' && bytes[1] != '6')) Refuse(path, "not a P5 or P6 file");
  TPnm pnm;
  pnm.Channels = bytes[1] == '5' ? 1 : 3;
  std::size_t at = 2;
  pnm.Width = HeaderNumber(path, bytes, at);
  pnm.Height = HeaderNumber(path, bytes, at);
  if (HeaderNumber(path, bytes, at) != 255) Refuse(path, "only 8-bit samples (maximum 255) are read");
  // Exactly one byte is skipped: a first sample of 10 or 32 would look like whitespace too, and
  // skipping it would shift the picture.
  ++at;  // the single whitespace before the samples
  // Widened to size_t before multiplying, since two sides of up to 1048576 would overflow int.
  const std::size_t count = static_cast<std::size_t>(pnm.Width) * pnm.Height * pnm.Channels;
  if (pnm.Width < 1 || pnm.Height < 1 || bytes.size() < at + count) Refuse(path, "truncated samples");
  pnm.Samples.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                     bytes.begin() + static_cast<std::ptrdiff_t>(at + count));
  return pnm;
}

// codes holds width x height grey values, row by row; the count is not checked against the header
// here.
void WritePgm(const std::string& path, int width, int height, const std::vector<std::uint8_t>& codes) {
  const std::string header = "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  WriteFileSafely(path, [&](TStream& stream) {
    stream.WriteBuffer(header.data(), static_cast<std::int64_t>(header.size()));
    stream.WriteBuffer(codes.data(), static_cast<std::int64_t>(codes.size()));
  });
}

// Gives linear light from 0 for code 0 to 1 for code 255. The limit 0.04045 lies at 10.3 of 255,
// so codes 0 to 10 take the straight part and 11 upwards the power curve.
double DecodeSrgb(int code) {
  const double c = code / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

TLightPlane LuminanceOf(const TPnm& picture) {
  double decoded[256];
  // A table of all 256 codes saves a pow for each sample.
  for (int v = 0; v < 256; ++v) decoded[v] = DecodeSrgb(v);
  TLightPlane plane(picture.Width, picture.Height);
  const std::uint8_t* s = picture.Samples.data();
  for (double& y : plane.Values) {
    // The three weights add up to 1, so a grey pixel in colour gets the same light as the same
    // code in a one-channel picture.
    y = picture.Channels == 1 ? decoded[s[0]]
                              : 0.2126 * decoded[s[0]] + 0.7152 * decoded[s[1]] + 0.0722 * decoded[s[2]];
    s += picture.Channels;
  }
  return plane;
}

// Filters across and then down, which costs the sum of the two tap counts for each pixel instead
// of their product. The plane between has the new width and still the source's height.
TLightPlane ResampleLanczos3(const TLightPlane& source, int width, int height) {
  const std::vector<TTaps> across = PlanAxis(source.Width, width), down = PlanAxis(source.Height, height);
  TLightPlane rows(width, source.Height);
  for (int y = 0; y < source.Height; ++y)
    for (int x = 0; x < width; ++x) {
      const TTaps& taps = across[static_cast<std::size_t>(x)];
      double sum = 0;
      for (std::size_t k = 0; k < taps.Weights.size(); ++k)
        sum += taps.Weights[k] * source.At(taps.First + static_cast<int>(k), y);
      rows.At(x, y) = sum;
    }
  TLightPlane result(width, height);
  for (int y = 0; y < height; ++y) {
    const TTaps& taps = down[static_cast<std::size_t>(y)];
    for (int x = 0; x < width; ++x) {
      double sum = 0;
      for (std::size_t k = 0; k < taps.Weights.size(); ++k)
        sum += taps.Weights[k] * rows.At(x, taps.First + static_cast<int>(k));
      // The kernel's negative parts can push light below 0 or above 1 beside hard edges. Only the
      // final result is clamped; clamping the rows as well would lose overshoot that the second
      // pass may still balance.
      result.At(x, y) = std::clamp(sum, 0.0, 1.0);
    }
  }
  return result;
}

// The light is decoded before resampling, so that pixels are averaged as light and not as sRGB
// codes.
TLightPlane ContinuousTarget(const TPnm& crop, int width, int height) {
  return ResampleLanczos3(LuminanceOf(crop), width, height);
}

TLightPlane WallpaperLight(const TPnm& wallpaper, int* offPalette) {
  if (wallpaper.Channels != 1) throw std::runtime_error("a wallpaper is read as a PGM of its grey code values");
  TLightPlane plane(wallpaper.Width, wallpaper.Height);
  int off = 0;
  for (std::size_t i = 0; i < wallpaper.Samples.size(); ++i) {
    const int code = wallpaper.Samples[i];
    // The comparison adds 1 for a code that is not among WallpaperGreys. Such a pixel is counted
    // but still decoded, so the score includes it.
    off += std::find(std::begin(WallpaperGreys), std::end(WallpaperGreys), code) == std::end(WallpaperGreys);
    plane.Values[i] = DecodeSrgb(code);
  }
  if (offPalette) *offPalette = off;
  return plane;
}

// Spreads each pixel's light over its neighbours and keeps what falls outside, so the result is
// larger by the radius on every side: 96 wide with a radius of 4 gives 104. Pixel (x, y) of the
// plane lies at (x + r, y + r) in the result.
TLightPlane FullConvolution(const TLightPlane& plane, const TPointSpread& psf) {
  const int r = psf.Radius;
  TLightPlane out(plane.Width + 2 * r, plane.Height + 2 * r);
  for (int y = 0; y < plane.Height; ++y)
    for (int x = 0; x < plane.Width; ++x) {
      const double v = plane.At(x, y);
      // Black adds nothing, so its whole inner loop can be skipped.
      if (v == 0) continue;
      for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx) out.At(x + r + dx, y + r + dy) += v * psf.At(dx, dy);
    }
  return out;
}

// Averages the similarity over every place where the 11 x 11 Gaussian window fits entirely, so 12
// x 11 pixels give two places. Planes too small for one window count as equal, 1.0. b is read at
// a's coordinates and must be at least as large.
double Ssim(const TLightPlane& a, const TLightPlane& b) {
  constexpr int Radius = 5;
  // C1 and C2 suit values from 0 to 1 and keep the quotient finite where both planes are black or
  // flat.
  constexpr double Sigma = 1.5, C1 = 0.01 * 0.01, C2 = 0.03 * 0.03;
  double window[2 * Radius + 1][2 * Radius + 1];
  double total = 0;
  for (int dy = -Radius; dy <= Radius; ++dy)
    for (int dx = -Radius; dx <= Radius; ++dx)
      total += window[dy + Radius][dx + Radius] = std::exp(-(dx * dx + dy * dy) / (2 * Sigma * Sigma));
  double sum = 0;
  int positions = 0;
  for (int y = Radius; y + Radius < a.Height; ++y)
    for (int x = Radius; x + Radius < a.Width; ++x) {
      double ma = 0, mb = 0, aa = 0, bb = 0, ab = 0;
      for (int dy = -Radius; dy <= Radius; ++dy)
        for (int dx = -Radius; dx <= Radius; ++dx) {
          const double w = window[dy + Radius][dx + Radius] / total;
          const double va = a.At(x + dx, y + dy), vb = b.At(x + dx, y + dy);
          ma += w * va, mb += w * vb, aa += w * va * va, bb += w * vb * vb, ab += w * va * vb;
        }
      // Variance as the mean of the squares less the square of the mean, which needs weights that
      // add up to 1; hence the division by total above.
      const double varA = aa - ma * ma, varB = bb - mb * mb, cov = ab - ma * mb;
      sum += (2 * ma * mb + C1) * (2 * cov + C2) / ((ma * ma + mb * mb + C1) * (varA + varB + C2));
      ++positions;
    }
  return positions ? sum / positions : 1.0;
}

TBenchScore ScoreWallpaper(const TLightPlane& wallpaper, const TLightPlane& target, const TPointSpread& psf) {
  if (wallpaper.Width != target.Width || wallpaper.Height != target.Height)
    throw std::runtime_error("the wallpaper is " + std::to_string(wallpaper.Width) + " x " +
                             std::to_string(wallpaper.Height) + ", its target " + std::to_string(target.Width) + " x " +
                             std::to_string(target.Height));
  TLightPlane error(target.Width, target.Height);
  double meanWallpaper = 0, meanTarget = 0;
  for (std::size_t i = 0; i < target.Values.size(); ++i) {
    // Convolution is linear, so filtering the difference once gives the same as the difference of
    // the two filtered planes.
    error.Values[i] = wallpaper.Values[i] - target.Values[i];
    meanWallpaper += wallpaper.Values[i], meanTarget += target.Values[i];
  }
  const TLightPlane seenTarget = FullConvolution(target, psf), seenError = FullConvolution(error, psf);
  double signal = 0, noise = 0;
  for (std::size_t i = 0; i < seenTarget.Values.size(); ++i) {
    signal += seenTarget.Values[i] * seenTarget.Values[i];
    noise += seenError.Values[i] * seenError.Values[i];
  }
  TBenchScore score;
  // In decibels: a signal of 1000 times the noise gives 30. Without noise the quotient has no
  // value, and 99 stands for a perfect match.
  score.Wsnr = noise > 0 ? 10 * std::log10(signal / noise) : 99.0;
  // The two means are still sums here, and the division by the pixel count comes last. Mean light
  // of 0.52 against 0.50 gives +2, so a positive value is a wallpaper too light.
  score.ToneError = 100 * (meanWallpaper - meanTarget) / static_cast<double>(target.Values.size());
  // SSIM over the wallpaper's own area of the filtered planes: the full convolution's border only fades both
  // to black.
  const int r = psf.Radius;
  TLightPlane seenA(target.Width, target.Height), seenB(target.Width, target.Height);
  const TLightPlane seenWallpaper = FullConvolution(wallpaper, psf);
  for (int y = 0; y < target.Height; ++y)
    for (int x = 0; x < target.Width; ++x) {
      // The shift by r undoes the growth of FullConvolution, so that both planes line up with the
      // wallpaper's own pixels.
      seenA.At(x, y) = seenWallpaper.At(x + r, y + r);
      seenB.At(x, y) = seenTarget.At(x + r, y + r);
    }
  score.Ssim = Ssim(seenA, seenB);
  return score;
}
