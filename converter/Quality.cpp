// SPDX-License-Identifier: GPL-2.0-or-later
#include "converter/Quality.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

#include "gifimage/reduction/LinearLight.h"
#include "platform/Errors.h"

namespace {

// Scores how closely a wallpaper resembles its target once both are blurred as an eye would blur
// them, and can render that blurred view. WallpaperLight turns a bitmap into light,
// EyeFilteredFull spreads it with the eye's point spread, and Inner cuts the padded result back to
// the picture's size. TQualityMeasure does this for the target once, in its constructor, and Score
// repeats it for a wallpaper and compares the two. SeenWallpaper takes the same path but encodes
// the result back to greys.
constexpr double kLinearWhite = LinearWhite;

// The SSIM window: a Gaussian of sigma 1.5 on 11 taps, as Wang et al. use it.
constexpr int kSsimRadius = 5;
constexpr double kSsimSigma = 1.5;
// Added to both halves of the SSIM quotient, these keep it defined where means and variances are
// all 0: two black areas give C1 * C2 / (C1 * C2) = 1.
constexpr double kC1 = 0.01 * 0.01, kC2 = 0.03 * 0.03;

// Built on the first call and shared afterwards. The taps are not normalised: the centre, index 5,
// weighs 1 and the ends exp(-25 / 4.5), about 0.004. LocalMean divides by the sum it really used.
const std::array<double, 2 * kSsimRadius + 1>& SsimTaps() {
  static const std::array<double, 2 * kSsimRadius + 1> taps = [] {
    std::array<double, 2 * kSsimRadius + 1> t{};
    for (int i = -kSsimRadius; i <= kSsimRadius; ++i)
      t[static_cast<std::size_t>(i) + kSsimRadius] = std::exp(-(i * i) / (2 * kSsimSigma * kSsimSigma));
    return t;
  }();
  return taps;
}

// The image under the SSIM window at every pixel, the window cut at the edges and normalised over what remains.
// Separable: the cut window's weights are a product, and so is their sum.
TLightImage LocalMean(const TLightImage& image) {
  const auto& taps = SsimTaps();
  const int w = image.Width, h = image.Height;
  TLightImage across(w, h), out(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double sum = 0, weight = 0;
      // The bounds keep x + i inside the row: at x = 2 in a wide image i runs from -2 to 5, so 8
      // taps count. i = 0 is always among them, so weight is never 0.
      for (int i = std::max(-kSsimRadius, -x); i <= std::min(kSsimRadius, w - 1 - x); ++i) {
        const double t = taps[static_cast<std::size_t>(i) + kSsimRadius];
        sum += t * image.At(x + i, y);
        weight += t;
      }
      across.At(x, y) = sum / weight;
    }
  // The second pass must read the finished row means in across, not the image; together the passes
  // give the two-dimensional window.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double sum = 0, weight = 0;
      for (int i = std::max(-kSsimRadius, -y); i <= std::min(kSsimRadius, h - 1 - y); ++i) {
        const double t = taps[static_cast<std::size_t>(i) + kSsimRadius];
        sum += t * across.At(x, y + i);
        weight += t;
      }
      out.At(x, y) = sum / weight;
    }
  return out;
}

// Both images must have the same size: the result and the loop take theirs from a alone.
TLightImage Product(const TLightImage& a, const TLightImage& b) {
  TLightImage p(a.Width, a.Height);
  for (std::size_t i = 0; i < p.Light.size(); ++i) p.Light[i] = a.Light[i] * b.Light[i];
  return p;
}

// The W x H pixels of a full convolution of a W x H image with a point spread of radius r.
TLightImage Inner(const std::vector<double>& full, int width, int height, int radius) {
  TLightImage inner(width, height);
  // A full row carries radius extra values at each end. With width 4 and radius 2 it is 8 long,
  // and pixel (0, 0) sits at 2 * 8 + 2 = 18.
  const int fullWidth = width + 2 * radius;
  for (int y = 0; y < height; ++y)
    std::copy_n(full.begin() + static_cast<std::ptrdiff_t>(y + radius) * fullWidth + radius, width,
                inner.Light.begin() + static_cast<std::ptrdiff_t>(y) * width);
  return inner;
}

// The image must not be empty, or this divides 0 by 0. Score meets that because the constructor
// refuses an empty target and wallpapers must match its size.
double Mean(const TLightImage& image) {
  double sum = 0;
  for (const double v : image.Light) sum += v;
  return sum / static_cast<double>(image.Light.size());
}

}  // namespace

double SRGBLuminance(TColor colour) {
  return (0.2126 * SRGBToLinear[GetRValue(colour)] + 0.7152 * SRGBToLinear[GetGValue(colour)] +
          0.0722 * SRGBToLinear[GetBValue(colour)]) /
         kLinearWhite;
}

std::uint8_t SRGBGreyOf(double light) {
  // Scaled to the units of SRGBToLinear, whose ascending order the binary search relies on.
  const double target = std::clamp(light, 0.0, 1.0) * kLinearWhite;
  // The first code whose light reaches the target, or the one below it where that is nearer (or as near).
  const auto above = std::lower_bound(SRGBToLinear.begin(), SRGBToLinear.end(), target,
                                      [](std::uint16_t v, double t) { return v < t; });
  if (above == SRGBToLinear.end()) return 255;
  // Code 0 has no entry below it to compare with, so it must return before above - 1 is formed.
  if (above == SRGBToLinear.begin()) return 0;
  const auto below = above - 1;
  return static_cast<std::uint8_t>((target - *below <= *above - target ? below : above) - SRGBToLinear.begin());
}

TLightImage WallpaperLight(const TBitmap& wallpaper, const TDeviceProfile& device) {
  const int width = wallpaper.Empty() ? 0 : wallpaper.Width(), height = wallpaper.Empty() ? 0 : wallpaper.Height();
  TLightImage light(width, height);
  std::array<double, 256> greyLight{};
  // A separate flag is needed because a light of 0 is a valid value and cannot mark a level the
  // device lacks.
  std::array<bool, 256> deviceGrey{};
  // Looking up all 256 levels first spares the pixel loop a device query for each pixel.
  for (int level = 0; level < 256; ++level) {
    const int index = device.GreyIndex(level);
    deviceGrey[static_cast<std::size_t>(level)] = index >= 0;
    if (index >= 0) greyLight[static_cast<std::size_t>(level)] = device.LightOf(static_cast<std::size_t>(index));
  }
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const TColor c = wallpaper.GetPixelColor(x, y);
      const std::uint8_t r = GetRValue(c);
      light.At(x, y) = r == GetGValue(c) && r == GetBValue(c) && deviceGrey[r] ? greyLight[r] : SRGBLuminance(c);
    }
  return light;
}

std::vector<double> EyeFilteredFull(const TLightImage& image, const TPointSpread& eye) {
  const int r = eye.Radius, n = eye.Size();
  const int fullWidth = image.Width + 2 * r, fullHeight = image.Height + 2 * r;
  std::vector<double> out(static_cast<std::size_t>(std::max(fullWidth, 0)) * std::max(fullHeight, 0), 0.0);
  // Each pixel spreads its light over the square around it; black pixels, common in a halftone, spread nothing.
  for (int y = 0; y < image.Height; ++y)
    for (int x = 0; x < image.Width; ++x) {
      const double v = image.At(x, y);
      if (v == 0) continue;
      for (int dy = 0; dy < n; ++dy) {
        const double* weights = eye.Weights.data() + static_cast<std::size_t>(dy) * n;
        // The square's top-left corner lands at (x, y) of the padded output, so its centre falls
        // on (x + r, y + r). The padding means no write needs clipping at the edges.
        double* row = out.data() + static_cast<std::size_t>(y + dy) * fullWidth + x;
        for (int dx = 0; dx < n; ++dx) row[dx] += v * weights[dx];
      }
    }
  return out;
}

TBitmap SeenWallpaper(const TBitmap& wallpaper, const TDeviceProfile& device) {
  const TLightImage light = WallpaperLight(wallpaper, device);
  if (light.Empty()) return TBitmap();
  const TPointSpread eye = EyePointSpread(device.Viewing());
  const int r = eye.Radius;
  // The spread of light, and of a picture of light 1, over the wallpaper: their quotient normalises each pixel's
  // weights over the pixels that lie inside it.
  const TLightImage seen = Inner(EyeFilteredFull(light, eye), light.Width, light.Height, r);
  const TLightImage weight =
      Inner(EyeFilteredFull(TLightImage(light.Width, light.Height, 1.0), eye), light.Width, light.Height, r);
  TBitmap out(light.Width, light.Height, pf24bit);
  for (int y = 0; y < light.Height; ++y) {
    std::uint8_t* row = out.ScanLine(y);
    for (int x = 0; x < light.Width; ++x) {
      // Both blurs lose the same share at an edge. Where 0.4 of the weights lie inside, a flat
      // light of 0.5 gives 0.2 / 0.4 = 0.5 again.
      const std::uint8_t grey = SRGBGreyOf(seen.At(x, y) / weight.At(x, y));
      row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = grey;
    }
  }
  return out;
}

// The order matters: the blur needs target_ and eye_, and the local means need seenTargetInner_.
// The parameter has been moved from, so the body reads only target_.
TQualityMeasure::TQualityMeasure(TLightImage target, const TViewing& viewing)
    : target_(std::move(target)), eye_(EyePointSpread(viewing)) {
  if (target_.Empty()) throw EInvalidArgument("There is no target to measure a wallpaper against");
  seenTarget_ = EyeFilteredFull(target_, eye_);
  for (const double v : seenTarget_) signal_ += v * v;
  targetMean_ = Mean(target_);
  seenTargetInner_ = Inner(seenTarget_, target_.Width, target_.Height, eye_.Radius);
  targetLocalMean_ = LocalMean(seenTargetInner_);
  targetLocalSquare_ = LocalMean(Product(seenTargetInner_, seenTargetInner_));
}

TQualityScore TQualityMeasure::Score(const TLightImage& wallpaper) const {
  if (wallpaper.Width != target_.Width || wallpaper.Height != target_.Height)
    throw EInvalidArgument("The wallpaper (" + std::to_string(wallpaper.Width) + " x " +
                           std::to_string(wallpaper.Height) + ") is not the size of its target (" +
                           std::to_string(target_.Width) + " x " + std::to_string(target_.Height) + ")");
  TQualityScore score;
  const std::vector<double> seen = EyeFilteredFull(wallpaper, eye_);
  double noise = 0;
  // Runs over the padded picture, so light blurred past the edges counts as error too, just as
  // signal_ counts it.
  for (std::size_t i = 0; i < seen.size(); ++i) {
    const double e = seen[i] - seenTarget_[i];
    noise += e * e;
  }
  constexpr double infinity = std::numeric_limits<double>::infinity();
  // Noise is tested first, so black against black is +infinity rather than -infinity. A signal 100
  // times the noise gives 20 dB.
  score.Wsnr = noise == 0 ? infinity : signal_ == 0 ? -infinity : 10 * std::log10(signal_ / noise);
  // Taken from the unblurred light: means of 0.52 and 0.50 give +2.
  score.ToneError = 100 * (Mean(wallpaper) - targetMean_);

  const TLightImage inner = Inner(seen, wallpaper.Width, wallpaper.Height, eye_.Radius);
  const TLightImage mean = LocalMean(inner);
  const TLightImage square = LocalMean(Product(inner, inner));
  const TLightImage cross = LocalMean(Product(inner, seenTargetInner_));
  double sum = 0;
  for (std::size_t i = 0; i < inner.Light.size(); ++i) {
    const double ma = mean.Light[i], mb = targetLocalMean_.Light[i];
    // Variance as mean square minus squared mean: a window weighing 0 and 1 equally has 0.5 - 0.25
    // = 0.25. The covariance below follows the same pattern.
    const double va = square.Light[i] - ma * ma, vb = targetLocalSquare_.Light[i] - mb * mb;
    const double cov = cross.Light[i] - ma * mb;
    sum += (2 * ma * mb + kC1) * (2 * cov + kC2) / ((ma * ma + mb * mb + kC1) * (va + vb + kC2));
  }
  score.Ssim = sum / static_cast<double>(inner.Light.size());
  return score;
}

// Blurs the target afresh on each call; to score many wallpapers against one target, keep a
// TQualityMeasure.
TQualityScore ScoreLight(const TLightImage& wallpaper, const TLightImage& target, const TViewing& viewing) {
  return TQualityMeasure(target, viewing).Score(wallpaper);
}

std::string WsnrText(double wsnr) {
  // Handled apart because printf may spell an infinity "inf" or "infinity", depending on the C
  // library.
  if (std::isinf(wsnr)) return wsnr > 0 ? "inf dB" : "-inf dB";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f dB", wsnr);
  return text;
}

std::string QualityText(const TQualityScore& score) {
  char wsnr[32], tone[32];
  if (std::isinf(score.Wsnr))
    std::snprintf(wsnr, sizeof wsnr, "%s", score.Wsnr > 0 ? "inf" : "-inf");
  else
    std::snprintf(wsnr, sizeof wsnr, "%.2f", score.Wsnr);
  // -0.004 % would read "-0.00": a tone error that rounds to nothing has no sign of its own.
  const double toneError = std::round(score.ToneError * 100) == 0 ? 0.0 : score.ToneError;
  std::snprintf(tone, sizeof tone, "%+.2f", toneError);
  char text[128];
  std::snprintf(text, sizeof text, "WSNR %s dB, tone error %s %%, SSIM %.3f", wsnr, tone, score.Ssim);
  return text;
}

std::size_t BestScore(const std::vector<TQualityScore>& scores) {
  // An empty list also returns 0, which is then no valid index. The strict comparison below keeps
  // the earlier of equal scores.
  std::size_t best = 0;
  for (std::size_t i = 1; i < scores.size(); ++i)
    if (scores[i].Wsnr > scores[best].Wsnr) best = i;
  return best;
}
