// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The fast passes' building blocks, shared by the portable code and the vector kernels.
//
// Why the fast sums equal the designed ones. The designed step is round_float(round_64bit(x)), x = sum + pixel *
// weight exactly; a float fused multiply-add rounds x once. The two differ only where round_64bit(x) lands on a
// point halfway between two floats that x is not on, and that needs x's set bits to span more than 64 places:
// - If the term pixel * weight (at most 32 significant bits) holds x's lowest set bit, such an x has the term below
//   2^-32 of x, while x lies within that of the sum, a float, and so more than 2^-25 of x from any halfway point.
//   Never a difference.
// - Otherwise x's lowest set bit is the sum's, a multiple of q, the lowest set bit of the weights before this step
//   (rounding keeps multiples of q). With B = 512 * (sum of |weight| up to this step), above |x| for lists of fewer
//   than 2^22 entries, B <= 2^64 * q keeps x within 64 places. A list where that holds at every step is lkFma.
// - In the others (lkDouble), a step can only differ where the sum, 24 significant bits, ends 64 places below x's
//   highest: a sum not 0 and below 2^-40 of x. The vertical kernel checks every step for a sum below 2^-39 of its
//   rounded result; the streaming pass checks the steps from the first that fails the bound on for a sum below
//   255 * |weight| * 2^-39, which holds wherever the sum is below 2^-40 of x (|x| <= |sum| + 255 * |weight|). The
//   rare doubtful ones are formed again in double, which rounds as designed unless it lands exactly on a halfway
//   point, which is checked and then redone in long double.
// Weights outside 2^-100..2^100 keep every sum clear of float subnormals and overflow; lists beyond that use the
// exact step (lkExact).

#include <cstdint>
#include <cstring>

#include "resample/ResampleDetail.h"

namespace resample_detail {

// lkDone marks a list a vector pass has already resampled.
enum TListKind : std::uint8_t { lkFma, lkDouble, lkExact, lkDone };

// The widest source span (in pixels) of a list the vector horizontal pass takes; wider lists go to the scalar
// steps. Bounds the pass's buffer at kMaxSpan * 3 channels * kBlockRows floats.
inline constexpr int kMaxSpan = 1024;
// Source rows the vector horizontal pass resamples together (the lanes).
inline constexpr int kBlockRows = 32;

// fmaSteps, when given, receives how many leading entries are exact as fused multiply-adds: all of an lkFma list,
// those before the first step that fails the bound in an lkDouble list (the bound, once failed, stays failed).
TListKind ClassifyList(const TContributor* begin, const TContributor* end, std::ptrdiff_t* fmaSteps = nullptr);

// One step formed in double, redone in long double on a float midpoint (valid for lkFma and lkDouble lists).
inline float AccumulateDouble(float sum, std::uint8_t pixel, float weight) {
  const double d = static_cast<double>(sum) + static_cast<double>(pixel) * static_cast<double>(weight);
  std::uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  // The 29 bits below a float's significand read 1000...0: d is halfway between two floats.
  if ((bits & 0x1FFFFFFFu) == 0x10000000u)
    return static_cast<float>(static_cast<long double>(sum) +
                              static_cast<long double>(pixel) * static_cast<long double>(weight));
  return static_cast<float>(d);
}

// Vector kernels: they resample the lists marked lkFma (the vertical ones lkDouble lists too, checking each step)
// and leave the others to the caller.
void HorizontalAvx2(const TPlane& source, const TPlane& work, const TContributorLists& lists,
                    const std::uint8_t* kinds);
void VerticalAvx2(const TPlane& work, const TPlane& dest, const TContributorLists& lists, const std::uint8_t* kinds);
void HorizontalAvx512(const TPlane& source, const TPlane& work, const TContributorLists& lists,
                      const std::uint8_t* kinds);
void VerticalAvx512(const TPlane& work, const TPlane& dest, const TContributorLists& lists, const std::uint8_t* kinds);

}  // namespace resample_detail
