// SPDX-License-Identifier: GPL-2.0-or-later
// The fast passes of linear light: the arithmetic of the plain ones (ResampleDetail.h), with more sums side by side
// so that they do not wait on each other. Each sum still takes its entries in list order, and every step is exact
// but for one rounding, so they equal the plain passes to the byte.

#include <algorithm>
#include <vector>

#include "platform/SrgbLight.h"
#include "resample/ResampleDetail.h"

namespace resample_detail {

namespace {

// Source rows whose sums run together in the horizontal pass: 4 rows of 3 channels.
constexpr int kLightRows = 4;

}  // namespace

void HorizontalLightFast(const TPlane& source, const TLightPlane& work, const TPassPlan& plan) {
  const TContributorLists& lists = plan.Lists;
  int y = 0;
  for (; y + kLightRows <= source.Height; y += kLightRows) {
    const std::uint8_t* in[kLightRows];
    for (int r = 0; r < kLightRows; ++r) in[r] = source.Row(y + r);
    for (int i = 0; i < work.Width; ++i) {
      double sum[kLightRows][3] = {};
      for (const TContributor* e = lists.Begin(i); e != lists.End(i); ++e) {
        const double w = e->Weight;
        const std::ptrdiff_t at = 3 * std::ptrdiff_t(e->Pixel);
        for (int r = 0; r < kLightRows; ++r)
          for (int c = 0; c < 3; ++c) sum[r][c] += static_cast<double>(SRGBToLinear[in[r][at + c]]) * w;
      }
      for (int r = 0; r < kLightRows; ++r)
        for (int c = 0; c < 3; ++c) work.Row(y + r)[3 * std::ptrdiff_t(i) + c] = SumToLight(sum[r][c]);
    }
  }
  for (; y < source.Height; ++y) {
    const std::uint8_t* in = source.Row(y);
    for (int i = 0; i < work.Width; ++i) {
      double sum[3] = {};
      for (const TContributor* e = lists.Begin(i); e != lists.End(i); ++e) {
        const double w = e->Weight;
        const std::ptrdiff_t at = 3 * std::ptrdiff_t(e->Pixel);
        for (int c = 0; c < 3; ++c) sum[c] += static_cast<double>(SRGBToLinear[in[at + c]]) * w;
      }
      for (int c = 0; c < 3; ++c) work.Row(y)[3 * std::ptrdiff_t(i) + c] = SumToLight(sum[c]);
    }
  }
}

void VerticalLightFast(const TLightPlane& work, const TPlane& dest, const TPassPlan& plan) {
  const TContributorLists& lists = plan.Lists;
  const std::ptrdiff_t values = 3 * std::ptrdiff_t(dest.Width);
  // One destination row's sums, every byte of the row side by side.
  std::vector<double> sums(static_cast<std::size_t>(values));
  for (int i = 0; i < dest.Height; ++i) {
    std::fill(sums.begin(), sums.end(), 0.0);
    for (const TContributor* e = lists.Begin(i); e != lists.End(i); ++e) {
      const std::uint16_t* row = work.Row(e->Pixel);
      const double w = e->Weight;
      for (std::ptrdiff_t x = 0; x < values; ++x) sums[static_cast<std::size_t>(x)] += static_cast<double>(row[x]) * w;
    }
    std::uint8_t* out = dest.Row(i);
    for (std::ptrdiff_t x = 0; x < values; ++x) out[x] = SRGBOfLight(sums[static_cast<std::size_t>(x)]);
  }
}

}  // namespace resample_detail
