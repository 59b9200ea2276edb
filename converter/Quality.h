// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// How good a wallpaper looks, measured as halftoning work measures it: the wallpaper's light and the light it stands
// for (the target: what the eye should see) are both low-passed by the eye model (EyePointSpread, Näsänen's
// contrast sensitivity at the device's viewing) and compared.
//   WSNR (dB)  = 10 log10( sum (p * target)^2 / sum (p * (wallpaper - target))^2 ), p the point-spread function and
//                * a full linear convolution, zero outside the picture (the sums run over (W + 2R) x (H + 2R));
//                higher is better, 1 dB is a visible step at the design's size. Equal images give +infinity (no
//                error at all, whatever the signal), a black target shown with any light -infinity.
//   ToneError  = mean(wallpaper light) - mean(target light), in percent of white: above 0 the wallpaper is lighter.
//   Ssim       = SSIM of the two low-passed images (their W x H pixels of the full convolution): Wang, Bovik, Sheikh
//                and Simoncelli's measure with an 11 x 11 Gaussian window of sigma 1.5, cut at the picture's edges
//                with its weights normalised over what remains, C1 = (0.01 L)^2 and C2 = (0.03 L)^2 for a range of
//                light L = 1; the mean over every pixel. 1 for equal images.
// Light is 0 (black) to 1 (the white of the measure) throughout.

#include <cstddef>
#include <string>
#include <vector>

#include "converter/Device.h"
#include "gifimage/reduction/EyeModel.h"
#include "platform/Bitmap.h"

struct TQualityScore {
  double Wsnr = 0;       // dB
  double ToneError = 0;  // percent of white
  double Ssim = 0;       // -1 .. 1
  friend bool operator==(const TQualityScore&, const TQualityScore&) = default;
};

// A picture as light, row by row.
struct TLightImage {
  int Width = 0;
  int Height = 0;
  std::vector<double> Light;  // Width x Height values, 0 to 1

  TLightImage() = default;
  TLightImage(int width, int height, double light = 0)
      : Width(width), Height(height), Light(static_cast<std::size_t>(width) * height, light) {}
  double& At(int x, int y) { return Light[static_cast<std::size_t>(y) * Width + x]; }
  double At(int x, int y) const { return Light[static_cast<std::size_t>(y) * Width + x]; }
  bool Empty() const { return Width <= 0 || Height <= 0; }
};

// The light of an sRGB colour: its channels decoded (the sRGB curve, SRGBToLinear) and weighed as the relative
// luminance Y = 0.2126 R + 0.7152 G + 0.0722 B.
double SRGBLuminance(TColor colour);
// The sRGB grey whose light is nearest to light (0 to 1, clamped), the lower one on a tie.
std::uint8_t SRGBGreyOf(double light);

// A wallpaper's light on the device: a pixel of one of the device's greys gives that grey's light (LightOf); any
// other colour (the drag's quick preview, a picture not yet reduced) gives its sRGB luminance, as a screen shows it.
TLightImage WallpaperLight(const TBitmap& wallpaper, const TDeviceProfile& device);

// The full linear convolution of image with eye (zero outside): (Width + 2 Radius) x (Height + 2 Radius) values,
// row by row; value (x + Radius, y + Radius) lies over pixel (x, y).
std::vector<double> EyeFilteredFull(const TLightImage& image, const TPointSpread& eye);

// The wallpaper as the eye sees it at the device's viewing, for showing: its light (WallpaperLight) low-passed by
// the eye model, each pixel's weights normalised over the wallpaper (so that its edges do not fade into the black
// the measure assumes around it), encoded back as an sRGB grey (SRGBGreyOf) in a 24-bit bitmap of the same size.
// An empty wallpaper gives an empty bitmap.
TBitmap SeenWallpaper(const TBitmap& wallpaper, const TDeviceProfile& device);

// The measure of one target, for scoring many wallpapers against it (the comparison sheet's tiles): the target's
// low-passed image and its part of each figure are computed once.
class TQualityMeasure {
 public:
  // target must not be empty (EInvalidArgument); viewing as EyePointSpread takes it.
  TQualityMeasure(TLightImage target, const TViewing& viewing);
  // wallpaper must be the target's size (EInvalidArgument otherwise).
  TQualityScore Score(const TLightImage& wallpaper) const;
  const TLightImage& Target() const { return target_; }

 private:
  TLightImage target_;
  TPointSpread eye_;
  std::vector<double> seenTarget_;  // full convolution
  double signal_ = 0;               // sum of seenTarget_ squared
  double targetMean_ = 0;
  // The target's low-passed W x H image and its local means and mean squares under the SSIM window.
  TLightImage seenTargetInner_, targetLocalMean_, targetLocalSquare_;
};

// TQualityMeasure(target, viewing).Score(wallpaper).
TQualityScore ScoreLight(const TLightImage& wallpaper, const TLightImage& target, const TViewing& viewing);

// "WSNR 19.72 dB, tone error +0.41 %, SSIM 0.823": the one text of a score on the command line and in the window
// (an infinite WSNR reads "inf" or "-inf"; a tone error that rounds to zero reads +0.00).
std::string QualityText(const TQualityScore& score);
// A tile's short text: "19.7 dB" ("inf dB").
std::string WsnrText(double wsnr);
// The index of the best score: the highest WSNR, the first of equal ones; 0 for none.
std::size_t BestScore(const std::vector<TQualityScore>& scores);
