// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Integer scaling as the platform's MulDiv does it.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

namespace arithmetic_detail {
// a x b / c rounded to the nearest integer, halves away from zero, the product held exactly (128 bits); c != 0.
inline __int128 RoundedMulDiv(std::int64_t a, std::int64_t b, std::int64_t c) {
  const __int128 product = static_cast<__int128>(a) * b;
  __int128 q = product / c;
  const __int128 r = product % c;
  const __int128 absR = r < 0 ? -r : r;
  const __int128 absC = c < 0 ? -static_cast<__int128>(c) : c;
  if (2 * absR >= absC) q += ((product < 0) != (c < 0)) ? -1 : 1;
  return q;
}
}  // namespace arithmetic_detail

// a x b / c rounded to the nearest integer, halves away from zero, clamped to the int range. A zero divisor
// answers -1, as the platform does.
inline int MulDiv(std::int64_t a, std::int64_t b, std::int64_t c) {
  if (c == 0) return -1;
  return static_cast<int>(std::clamp<__int128>(arithmetic_detail::RoundedMulDiv(a, b, c),
                                               std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// The same quotient, or nothing where the platform's MulDiv fails: a zero divisor, a result outside the int range.
inline std::optional<int> CheckedMulDiv(std::int64_t a, std::int64_t b, std::int64_t c) {
  if (c == 0) return std::nullopt;
  const __int128 q = arithmetic_detail::RoundedMulDiv(a, b, c);
  if (q < std::numeric_limits<int>::min() || q > std::numeric_limits<int>::max()) return std::nullopt;
  return static_cast<int>(q);
}
