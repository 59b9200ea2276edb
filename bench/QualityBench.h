// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The quality bench's measure (shared/guide/quality.md's, as bench/compare-quality.sh applies it): the light of a
// picture and of a wallpaper, the continuous target, and the eye-filtered figures that compare them. Written
// plainly in double precision, apart from the converter, so that it can judge the converter's own score.

#include <cstdint>
#include <string>
#include <vector>

#include "gifimage/reduction/EyeModel.h"

// Light, 0 (black) to 1 (white), row by row.
struct TLightPlane {
  int Width = 0, Height = 0;
  std::vector<double> Values;

  TLightPlane() = default;
  TLightPlane(int width, int height) : Width(width), Height(height), Values(static_cast<std::size_t>(width) * height) {}
  double& At(int x, int y) { return Values[static_cast<std::size_t>(y) * Width + x]; }
  double At(int x, int y) const { return Values[static_cast<std::size_t>(y) * Width + x]; }
};

// A binary PGM (P5, one channel) or PPM (P6, red green blue), 8 bits a sample.
struct TPnm {
  int Width = 0, Height = 0, Channels = 0;
  std::vector<std::uint8_t> Samples;
};

// Raises std::runtime_error naming the file when it cannot be read or is not a P5/P6 file of maximum 255.
TPnm ReadPnm(const std::string& path);
// Writes codes (width x height bytes) as a P5 file through the safe writer.
void WritePgm(const std::string& path, int width, int height, const std::vector<std::uint8_t>& codes);

// The standard sRGB decoding of an 8-bit code value, as a fraction of white.
double DecodeSrgb(int code);

// The greys of the wallpaper (0, 128, 192, 255) and the light a screen showing them as sRGB gives.
inline constexpr int WallpaperGreys[4] = {0, 128, 192, 255};

// The relative luminance of each pixel in linear light, Y = 0.2126 R + 0.7152 G + 0.0722 B (a PGM's grey is
// decoded as it is).
TLightPlane LuminanceOf(const TPnm& picture);

// Resamples light with Lanczos 3 in both directions (widened by the factor when shrinking), each output pixel's
// weights divided by their sum (taps beyond the edge left out), the result clamped to 0 to 1.
TLightPlane ResampleLanczos3(const TLightPlane& source, int width, int height);

// What the eye should see: the picture (already cropped to the wallpaper's proportions) resampled in linear light
// to width x height.
TLightPlane ContinuousTarget(const TPnm& crop, int width, int height);

// The light a wallpaper's code values give on an sRGB screen; counts the pixels that are none of the four greys.
TLightPlane WallpaperLight(const TPnm& wallpaper, int* offPalette = nullptr);

// The full linear convolution with the point-spread function: (Width + 2 Radius) x (Height + 2 Radius), the
// plane's pixel (x, y) landing at (x + Radius, y + Radius); light beyond the plane counts as 0.
TLightPlane FullConvolution(const TLightPlane& plane, const TPointSpread& psf);

struct TBenchScore {
  double Wsnr = 0;       // dB, 10 log10(sum (p * target)^2 / sum (p * (wallpaper - target))^2)
  double Ssim = 0;       // of the two filtered images, over the wallpaper's own area
  double ToneError = 0;  // mean(wallpaper) - mean(target), percent of white
};

TBenchScore ScoreWallpaper(const TLightPlane& wallpaper, const TLightPlane& target, const TPointSpread& psf);

// SSIM (Wang, Bovik, Sheikh and Simoncelli, 2004): an 11 x 11 Gaussian window of sigma 1.5 at every position that
// lies wholly inside both planes (of equal size), C1 = 0.01^2, C2 = 0.03^2 for light 0 to 1; the mean over the
// positions.
double Ssim(const TLightPlane& a, const TLightPlane& b);
