// SPDX-License-Identifier: GPL-2.0-or-later
// The reference passes: one channel sum at a time, in long double, exactly as designed. They are the oracle the
// fast passes are tested against, so they stay plain.

#include <cmath>

#include "platform/Errors.h"
#include "platform/SrgbLight.h"
#include "resample/ResampleDetail.h"

namespace resample_detail {

// Forms each output value on its own: the sum starts at zero, takes its list's entries in order as
// value times weight, and is converted to its stored type at the end. Horizontal passes fill work
// from source and vertical ones read work into dest, so they must run in that order. The byte
// passes narrow the sum to float after every entry, which makes entry order part of the result;
// the light passes add in double.
float AccumulateExact(float sum, std::uint8_t pixel, float weight) {
  // A pixel has 8 bits and a weight 24, so their product needs at most 32 and is exact here;
  // rounding comes only with the addition and the narrowing to float.
  return fpcheck::StoreSingle(static_cast<long double>(sum) +
                              static_cast<long double>(pixel) * static_cast<long double>(weight));
}

// Clamping comes first because weighted sums can leave 0..255, and casting such a float to a byte
// is undefined. In the default rounding mode ties go to even: 2.5 gives 2 and 3.5 gives 4.
std::uint8_t SumToByte(float sum) {
  if (sum > 255.0f) return 255;
  if (sum < 0.0f) return 0;
  return static_cast<std::uint8_t>(std::nearbyint(sum));
}

void HorizontalExact(const TPlane& source, const TPlane& work, const TPassPlan& plan, TSimdLevel) {
  const TContributorLists& lists = plan.Lists;
  for (int y = 0; y < source.Height; ++y) {
    const std::uint8_t* in = source.Row(y);
    std::uint8_t* out = work.Row(y);
    for (int i = 0; i < work.Width; ++i) {
      float sum[3] = {0.0f, 0.0f, 0.0f};
      for (const TContributor* e = lists.Begin(i); e != lists.End(i); ++e) {
        const std::uint8_t* pixel = in + 3 * std::ptrdiff_t(e->Pixel);
        for (int c = 0; c < 3; ++c) sum[c] = AccumulateExact(sum[c], pixel[c], e->Weight);
      }
      for (int c = 0; c < 3; ++c) out[3 * std::ptrdiff_t(i) + c] = SumToByte(sum[c]);
    }
  }
}

// Here e->Pixel picks a row of work and x counts bytes, so the channels need no loop of their own.
// An empty list writes 0.
void VerticalExact(const TPlane& work, const TPlane& dest, const TPassPlan& plan, TSimdLevel) {
  const TContributorLists& lists = plan.Lists;
  const std::ptrdiff_t rowBytes = 3 * std::ptrdiff_t(dest.Width);
  for (int i = 0; i < dest.Height; ++i) {
    std::uint8_t* out = dest.Row(i);
    for (std::ptrdiff_t x = 0; x < rowBytes; ++x) {
      float sum = 0.0f;
      for (const TContributor* e = lists.Begin(i); e != lists.End(i); ++e)
        sum = AccumulateExact(sum, work.Row(e->Pixel)[x], e->Weight);
      out[x] = SumToByte(sum);
    }
  }
}

std::uint16_t SumToLight(double sum) {
  if (sum > LinearWhite) return LinearWhite;
  if (sum < 0.0) return 0;
  return static_cast<std::uint16_t>(std::nearbyint(sum));
}

void HorizontalLightExact(const TPlane& source, const TLightPlane& work, const TPassPlan& plan) {
  const TContributorLists& lists = plan.Lists;
  for (int y = 0; y < source.Height; ++y)
    for (int i = 0; i < work.Width; ++i)
      for (int c = 0; c < 3; ++c) {
        double sum = 0.0;
        for (const TContributor* e = lists.Begin(i); e != lists.End(i); ++e)
          sum += static_cast<double>(SRGBToLinear[source.Row(y)[3 * std::ptrdiff_t(e->Pixel) + c]]) *
                 static_cast<double>(e->Weight);
        work.Row(y)[3 * std::ptrdiff_t(i) + c] = SumToLight(sum);
      }
}

void VerticalLightExact(const TLightPlane& work, const TPlane& dest, const TPassPlan& plan) {
  const TContributorLists& lists = plan.Lists;
  for (int i = 0; i < dest.Height; ++i)
    for (std::ptrdiff_t x = 0; x < 3 * std::ptrdiff_t(dest.Width); ++x) {
      double sum = 0.0;
      for (const TContributor* e = lists.Begin(i); e != lists.End(i); ++e)
        sum += static_cast<double>(work.Row(e->Pixel)[x]) * static_cast<double>(e->Weight);
      // The double goes in as it stands, whereas the horizontal pass first rounds its sum to 16
      // bits with SumToLight.
      dest.Row(i)[x] = SRGBOfLight(sum);
    }
}

void StrecthExact(TBitmap& source, TBitmap& dest, ResampleFilterProc filter, float width, TResampleLight light,
                  TResampleAlign align) {
  StrecthWith(source, dest, filter, width, {HorizontalExact, VerticalExact}, TSimdLevel::Portable, nullptr, 1,
              light == TResampleLight::Linear ? &LightExact : nullptr, align);
}

}  // namespace resample_detail
