// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Tone and grey: what the converter does to the picture's pixels between the resampling and the reduction to the
// four greys. Every setting at its neutral value leaves the pixels untouched.
//
// With x = v / 255 for a channel value v (0 to 255), the tone of one channel is
//   k  = 2 ^ (Contrast / 25)                          contrast -100..100: k = 1/16 .. 16, 1 at 0
//   y1 = clamp((x - 0.5) * k + 0.5 + Brightness / 100, 0, 1)   brightness -100..100, an offset of up to full scale
//   y  = y1 ^ (1 / Gamma)                              gamma 0.2..5: above 1 lifts the midtones, below 1 darkens
//   v' = round(255 * y)
// and each of red, green and blue goes through the same curve.
//
// Grey: gmNearest leaves the colours to the reduction, which picks the nearest of the four greys for each colour
// (the hue then weighs in). gmLuminance first turns each colour into the grey of its luminance: the channels to
// linear light (the sRGB curve), Y = 0.2126 R + 0.7152 G + 0.0722 B, and Y back to the sRGB grey whose linear
// light is nearest, so two colours of the same luminance become the same grey and every grey stays itself.

#include <array>
#include <cstdint>

#include "platform/Bitmap.h"
#include "platform/Types.h"

enum TGreyMode : std::uint8_t { gmNearest, gmLuminance };

struct TToneSettings {
  int Brightness = 0;  // -100 .. 100
  int Contrast = 0;    // -100 .. 100
  double Gamma = 1.0;  // 0.2 .. 5
  // Brightness, contrast and gamma are chosen for each render from the picture itself (see AutoTone); the three
  // fields above are then not used.
  bool Auto = false;
  TGreyMode GreyMode = gmNearest;
  // Transparent pixels of the picture (PNG or WebP alpha, icons, metafiles, a GIF's transparent colour) lie over
  // the wallpaper's background grey instead of white.
  bool TransparentOnBackground = false;

  static constexpr int MinLevel = -100, MaxLevel = 100;
  static constexpr double MinGamma = 0.2, MaxGamma = 5.0;

  // Brightness, contrast and gamma at their neutral values and not automatic: the curve is the identity.
  bool NeutralCurve() const { return !Auto && Brightness == 0 && Contrast == 0 && Gamma == 1.0; }
  bool operator==(const TToneSettings&) const = default;
};

// Brightness, contrast and gamma that spread the luminance of the pixels of rect (clipped to the 24-bit bitmap)
// over the whole range. Luminance here is (54 R + 183 G + 19 B + 128) / 256 on the stored values. The darkest
// 0.5 % of the pixels end at black and the brightest 0.5 % at white: the 0.5 % and 99.5 % percentiles lo and hi
// set the contrast k = 255 / (hi - lo) (rounded to the nearest whole contrast) and the brightness that takes
// (lo + hi) / 2 to middle grey (rounded to a whole number); the gamma (to two decimals, within 0.2 .. 5) then
// takes the median luminance to middle grey. A picture of one luminance (hi = lo) gets the neutral values. Only
// Brightness, Contrast and Gamma of the result are set.
TToneSettings AutoTone(const TBitmap& bitmap, const TRect& rect);

// The tone curve of brightness, contrast and gamma (Auto not considered) as a table of 256 values.
std::array<std::uint8_t, 256> ToneCurve(const TToneSettings& tone);

// Applies the tone (AutoTone of that rect first when tone.Auto) and the grey mode to the pixels of rect in a 24-bit
// bitmap; other formats and anything outside the bitmap are left alone. Neutral settings change nothing. Returns
// tone with the brightness, contrast and gamma that were applied (AutoTone's when tone.Auto).
TToneSettings ApplyTone(TBitmap& bitmap, const TRect& rect, const TToneSettings& tone);
