#pragma once
// The fast passes' building blocks, shared by the portable code and the vector kernels.
//
// Why the fast sums equal the designed ones: the designed step is round_float(round_64bit(sum + pixel * weight)).
// The exact value x = sum + pixel * weight is a multiple of q, the lowest set bit among the list's weights (the
// sums stay multiples of q through every rounding), and |x| stays below B = 2 * 255 * (sum of |weight|) for lists
// of fewer than 2^22 entries. When B <= 2^64 * q, x fits in 64 significant bits, so the designed step rounds once,
// exactly as a float fused multiply-add does (lkFma). Otherwise the step is formed in double: it rounds the same
// unless the double lands exactly on a midpoint between two floats, which is checked and then redone in long
// double (lkDouble). Weights outside 2^-100..2^100 keep every sum clear of float subnormals and overflow; lists
// beyond that use the exact step (lkExact).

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

TListKind ClassifyList(const TContributor* begin, const TContributor* end);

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
