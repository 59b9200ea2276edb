// SPDX-License-Identifier: GPL-2.0-or-later
// Contributor lists: which source pixels feed each destination pixel, and with what weight.

#include <cmath>

#include "platform/Errors.h"
#include "resample/ResampleDetail.h"

namespace resample_detail {

namespace {

// Floor and ceiling to a 32-bit integer; out of range (or NaN) is an invalid operation.
int CheckedFloor(long double v) {
  if (std::isnan(v) || v < -2147483648.0L || v >= 2147483648.0L) throw EInvalidOp(SInvalidOp);
  return static_cast<int>(std::floor(v));
}

int CheckedCeil(long double v) {
  if (std::isnan(v) || v <= -2147483649.0L || v > 2147483647.0L) throw EInvalidOp(SInvalidOp);
  return static_cast<int>(std::ceil(v));
}

// A weight must be a number: a filter that yields NaN or infinity fails as its arithmetic would have.
float CheckedWeight(float weight) {
  if (std::isnan(weight)) throw EInvalidOp(SInvalidOp);
  if (std::isinf(weight)) throw EOverflow(SOverflow);
  return weight;
}

// Divides a list's weights by their sum, so that a flat picture stays flat (a white source gives 255, not 253).
// The sum is a 32-bit float rounded after each addition, in list order; each quotient is formed with a 64-bit
// significand and stored as a 32-bit float. A list whose weights sum to 0 stays as it is.
void NormaliseWeights(TContributor* begin, TContributor* end) {
  float total = 0.0f;
  for (const TContributor* c = begin; c != end; ++c)
    total = fpcheck::StoreSingle(total + static_cast<long double>(c->Weight));
  if (total == 0.0f) return;
  for (TContributor* c = begin; c != end; ++c) c->Weight = fpcheck::StoreSingle(fpcheck::Divide(c->Weight, total));
}

}  // namespace

int ReflectIndex(std::int64_t j, int extent) {
  // Applying the two mirrors in turn moves an index by 2*extent-1, so one remainder replaces the repetition.
  if (j < 0) j = -j;
  if (j < extent) return static_cast<int>(j);
  const std::int64_t period = 2 * std::int64_t(extent) - 1;
  const std::int64_t r = j % period;
  return static_cast<int>(r < extent ? r : period - r);
}

TContributorLists BuildContributors(int sourceExtent, int destExtent, ResampleFilterProc filter, float width,
                                    TResampleAlign align) {
  TContributorLists lists;
  lists.Start.reserve(static_cast<std::size_t>(destExtent) + 1);
  lists.Start.push_back(0);

  // Centres in source pixels; when shrinking, the support grows by fs and the filter is stretched by fs.
  bool shrinking;
  float scale = 0.0f;    // destination pixels per source pixel
  float centre0 = 0.0f;  // centre of a lone destination pixel
  float support = width;
  float stretch = 1.0f;
  const bool areas = align == TResampleAlign::Areas;
  if (destExtent == 1 && sourceExtent > 1) {
    // One pixel from several (the scale would be 0): its centre sits on the middle of the source, and the filter
    // is stretched over the whole extent, as if the source were shrunk by 1 / sourceExtent.
    shrinking = true;
    centre0 = fpcheck::StoreSingle((sourceExtent - 1) / 2.0L);
    stretch = fpcheck::StoreSingle(static_cast<long double>(sourceExtent));
    support = fpcheck::StoreSingle(static_cast<long double>(width) * stretch);
  } else if (areas) {
    // Each destination pixel covers source / dest source pixels. The stretch and the support are taken from the
    // extents themselves, not from the rounded scale, so that a shrink by a whole factor stretches by that factor.
    scale = fpcheck::StoreSingle(fpcheck::Divide(destExtent, sourceExtent));
    shrinking = destExtent < sourceExtent;
    if (shrinking) {
      support = fpcheck::StoreSingle(fpcheck::Divide(static_cast<long double>(width) * sourceExtent, destExtent));
      stretch = fpcheck::StoreSingle(fpcheck::Divide(sourceExtent, destExtent));
    }
  } else {
    // The centres of the first and last destination pixels fall on the first and last source pixels.
    scale = fpcheck::StoreSingle(sourceExtent == 1 ? fpcheck::Divide(destExtent, 1.0L)
                                                   : fpcheck::Divide(destExtent - 1.0L, sourceExtent - 1.0L));
    shrinking = scale < 1.0f;
    if (shrinking) {
      support = fpcheck::StoreSingle(fpcheck::Divide(width, scale));
      stretch = fpcheck::StoreSingle(fpcheck::Divide(1.0L, scale));
    }
  }

  for (int i = 0; i < destExtent; ++i) {
    // With areas, (i + 0.5) * source / dest - 0.5 as one quotient of integers, rounded once: exact wherever a
    // float holds it (every centre of a shrink by a whole factor).
    const float centre =
        scale == 0.0f ? centre0
        : areas       ? fpcheck::StoreSingle(fpcheck::Divide((2 * std::int64_t(i) + 1) * sourceExtent - destExtent,
                                                             2 * static_cast<long double>(destExtent)))
                      : fpcheck::StoreSingle(fpcheck::Divide(i, scale));
    const std::int64_t first = CheckedFloor(static_cast<long double>(centre) - support);
    const std::int64_t last = CheckedCeil(static_cast<long double>(centre) + support);
    for (std::int64_t j = first; j <= last; ++j) {
      float weight;
      if (shrinking) {
        const float x = fpcheck::StoreSingle(fpcheck::Divide(static_cast<long double>(centre) - j, stretch));
        weight = fpcheck::StoreSingle(fpcheck::Divide(CheckedWeight(filter(x)), stretch));
      } else {
        weight = filter(fpcheck::StoreSingle(static_cast<long double>(centre) - j));
      }
      if (CheckedWeight(weight) == 0.0f) continue;
      lists.Entries.push_back({ReflectIndex(j, sourceExtent), weight});
      lists.Candidates.push_back(static_cast<int>(j));
    }
    NormaliseWeights(lists.Entries.data() + lists.Start.back(), lists.Entries.data() + lists.Entries.size());
    lists.Start.push_back(lists.Entries.size());
  }
  return lists;
}

}  // namespace resample_detail
