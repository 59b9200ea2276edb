// SPDX-License-Identifier: GPL-2.0-or-later
#include "converter/Tone.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

// Rec. 709 weights in 1/32768 (0.2126, 0.7152, 0.0722, rounded so that they add up to 32768 and white stays white).
constexpr std::uint32_t RedWeight = 6966, GreenWeight = 23436, BlueWeight = 2366;

// The formats whose rows the loops below can step through at three bytes a pixel; pfDevice counts
// as one of them.
bool Rows24(const TBitmap& bitmap) { return bitmap.PixelFormat() == pf24bit || bitmap.PixelFormat() == pfDevice; }

// A rectangle wholly outside the bitmap comes out with a zero or negative width or height, so
// callers test both before they walk rows or count pixels. Left and Top are never negative, which
// the pointer offsets rely on.
TRect Clip(const TBitmap& bitmap, const TRect& rect) {
  return Rect(std::max(rect.Left, 0), std::max(rect.Top, 0), std::min(rect.Right, bitmap.Width()),
              std::min(rect.Bottom, bitmap.Height()));
}

// The sRGB value v (0 to 255) as linear light in 1/65535.
std::uint32_t Linear16(int v) {
  const double x = v / 255.0;
  const double linear = x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
  return static_cast<std::uint32_t>(std::lround(linear * 65535.0));
}

// Filled on the first call and shared afterwards. The entries rise strictly from 0 to 65535
// (already 20 at v = 1), which Encode's binary search needs and which gives each grey a linear
// value of its own.
const std::array<std::uint32_t, 256>& LinearTable() {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (int v = 0; v < 256; ++v) t[v] = Linear16(v);
    return t;
  }();
  return table;
}

// The sRGB value whose linear light is nearest to y (1/65535); the lower one on a tie.
std::uint8_t Encode(const std::array<std::uint32_t, 256>& linear, std::uint32_t y) {
  const auto above = std::lower_bound(linear.begin(), linear.end(), y);
  // Only y = 0 lands here; the return keeps below from pointing before the table.
  if (above == linear.begin()) return 0;
  if (above == linear.end()) return 255;
  const auto below = above - 1;
  // With y = 10 between the entries 0 and 20 the distances are equal and the result is 0; an exact
  // entry has distance 0 to above and returns its own index.
  return static_cast<std::uint8_t>((y - *below <= *above - y ? below : above) - linear.begin());
}

}  // namespace

std::array<std::uint8_t, 256> ToneCurve(const TToneSettings& tone) {
  std::array<std::uint8_t, 256> curve{};
  const double k = std::exp2(tone.Contrast / 25.0);
  const double offset = tone.Brightness / 100.0;
  const double exponent = 1.0 / tone.Gamma;
  for (int v = 0; v < 256; ++v) {
    // Contrast turns about middle grey and brightness is added after it, unscaled. The clamp comes
    // before the power, which has no real result for a negative base. Contrast 25, Brightness 10
    // and Gamma 2 take v = 153 to 0.1 * 2 + 0.5 + 0.1 = 0.8, and its square root gives 228.
    const double linear = std::clamp((v / 255.0 - 0.5) * k + 0.5 + offset, 0.0, 1.0);
    curve[v] = static_cast<std::uint8_t>(std::lround(255.0 * std::pow(linear, exponent)));
  }
  return curve;
}

TToneSettings AutoTone(const TBitmap& bitmap, const TRect& rect) {
  TToneSettings result;
  if (!Rows24(bitmap)) return result;
  const TRect area = Clip(bitmap, rect);
  if (area.Width() <= 0 || area.Height() <= 0) return result;
  std::array<std::uint64_t, 256> histogram{};
  for (int y = area.Top; y < area.Bottom; ++y) {
    // Pixels are stored blue, green, red. The weights add up to 256, so white gives level 255 and
    // the index stays inside the histogram.
    const std::uint8_t* p = bitmap.ScanLine(y) + 3 * std::size_t(area.Left);
    for (int x = area.Left; x < area.Right; ++x, p += 3)
      ++histogram[(54u * p[2] + 183u * p[1] + 19u * p[0] + 128u) >> 8];
  }
  const std::uint64_t count = std::uint64_t(area.Width()) * std::uint64_t(area.Height());
  // The percentiles: lo is the first level with more than 0.5 % of the pixels at or below it, hi the last level
  // with more than 0.5 % at or above it, median the first level with at least half at or below it.
  const double tail = count * 0.005;
  int lo = 0, hi = 255, median = 0;
  std::uint64_t below = 0;
  for (int level = 0; level < 256; ++level) {
    below += histogram[level];
    if (static_cast<double>(below) <= tail) lo = level + 1;
    if (2 * below < count) median = level + 1;
  }
  std::uint64_t above = 0;
  for (int level = 255; level >= 0; --level) {
    above += histogram[level];
    if (static_cast<double>(above) <= tail) hi = level - 1;
  }
  // A single luminance would divide by zero below.
  if (hi <= lo) return result;

  const double k = 255.0 / (hi - lo);
  result.Contrast =
      std::clamp(static_cast<int>(std::lround(25.0 * std::log2(k))), TToneSettings::MinLevel, TToneSettings::MaxLevel);
  // The contrast as rounded, not k, since that is what ToneCurve will use; brightness and gamma
  // then make up for the rounding. For lo = 50, hi = 150 and median = 90, k = 2.55 gives contrast
  // 34, kq = 2.567, brightness 28, t = 0.403 and gamma 1.31.
  const double kq = std::exp2(result.Contrast / 25.0);
  const double middle = (lo + hi) / 2.0 / 255.0;
  result.Brightness = std::clamp(static_cast<int>(std::lround(-100.0 * (middle - 0.5) * kq)), TToneSettings::MinLevel,
                                 TToneSettings::MaxLevel);
  const double t = (median / 255.0 - 0.5) * kq + 0.5 + result.Brightness / 100.0;
  // Solves t ^ (1 / gamma) = 0.5. A median already clipped to black or white cannot be moved by a
  // gamma, so it stays 1.
  if (t > 0.0 && t < 1.0) {
    const double gamma = std::clamp(std::log(t) / std::log(0.5), TToneSettings::MinGamma, TToneSettings::MaxGamma);
    result.Gamma = std::round(gamma * 100.0) / 100.0;
  }
  return result;
}

TToneSettings ApplyTone(TBitmap& bitmap, const TRect& rect, const TToneSettings& tone) {
  if (tone.NeutralCurve() && tone.GreyMode == gmNearest) return tone;
  const TRect area = Clip(bitmap, rect);
  if (!Rows24(bitmap) || area.Width() <= 0 || area.Height() <= 0) return tone;
  TToneSettings levels = tone;
  // Measured before a pixel is written. Just the three levels are copied, so the caller's grey
  // mode and flags, Auto included, come back in the result.
  if (tone.Auto) {
    const TToneSettings chosen = AutoTone(bitmap, area);
    levels.Brightness = chosen.Brightness;
    levels.Contrast = chosen.Contrast;
    levels.Gamma = chosen.Gamma;
  }
  const std::array<std::uint8_t, 256> curve = ToneCurve(levels);
  const std::size_t first = 3 * std::size_t(area.Left);

  if (tone.GreyMode == gmNearest) {
    for (int y = area.Top; y < area.Bottom; ++y) {
      std::uint8_t* p = bitmap.ScanLine(y) + first;
      for (int x = area.Left; x < area.Right; ++x, p += 3) {
        p[0] = curve[p[0]];
        p[1] = curve[p[1]];
        p[2] = curve[p[2]];
      }
    }
    return levels;
  }

  // Per channel: the toned value's linear light times the channel's weight; their sum is Y in 1/(65535 * 32768).
  const std::array<std::uint32_t, 256>& linear = LinearTable();
  // The weights sum to 32768, so the largest total is 32768 * 65535 + 16384, which still fits 32
  // unsigned bits.
  std::array<std::uint32_t, 256> red{}, green{}, blue{};
  for (int v = 0; v < 256; ++v) {
    red[v] = RedWeight * linear[curve[v]];
    green[v] = GreenWeight * linear[curve[v]];
    blue[v] = BlueWeight * linear[curve[v]];
  }
  for (int y = area.Top; y < area.Bottom; ++y) {
    std::uint8_t* p = bitmap.ScanLine(y) + first;
    for (int x = area.Left; x < area.Right; ++x, p += 3) {
      // Adding 16384 rounds the shift to nearest. Equal channels v sum to exactly
      // linear[curve[v]], so Encode gives curve[v] back and greys get just the tone curve.
      const std::uint32_t luminance = (blue[p[0]] + green[p[1]] + red[p[2]] + 16384u) >> 15;
      p[0] = p[1] = p[2] = Encode(linear, luminance);
    }
  }
  return levels;
}
