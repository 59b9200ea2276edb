// SPDX-License-Identifier: GPL-2.0-or-later
// MulDiv and CheckedMulDiv: rounding to the nearest with halves away from zero in every sign combination, the zero
// divisor, and results beyond the int range (clamped by MulDiv, refused by CheckedMulDiv).

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "platform/Arithmetic.h"

namespace {

constexpr std::int64_t kIntMax = std::numeric_limits<int>::max();
constexpr std::int64_t kIntMin = std::numeric_limits<int>::min();

TEST(MulDivTest, RoundsScalesAndClamps) {
  struct Case {
    std::int64_t A, B, C;
    int Expected;
    bool Fails = false;  // CheckedMulDiv answers nothing
  };
  const Case cases[] = {
      {6, 100, 12, 50},  // exact
      {1, 100, 6, 17},   // 16.67
      {1, 100, 8, 13},   // 12.5: half away from zero
      {2, 1, 3, 1},      // 0.67
      {1, 1, 3, 0},      // 0.33
      {-1, 1, 2, -1},    // -0.5
      {1, -1, 2, -1},    // -0.5
      {-1, -1, 2, 1},    // 0.5
      {1, 1, -2, -1},    // -0.5 through a negative divisor
      {-3, 1, -2, 2},    // 1.5
      {-2, 1, 3, -1},    // -0.67
      {0, 7, 5, 0},
      {5, 7, 0, -1, true},  // zero divisor
      {0, 0, 0, -1, true},
      {kIntMax, kIntMax, kIntMax, static_cast<int>(kIntMax)},  // product beyond 32 bits, result inside
      {std::int64_t(1) << 40, std::int64_t(1) << 40, std::int64_t(1) << 50, 1 << 30},  // product beyond 64 bits
      {kIntMax, 2, 1, static_cast<int>(kIntMax), true},                                // clamped
      {kIntMin, 2, 1, static_cast<int>(kIntMin), true},                                // clamped
      {131070, kIntMax, 1, static_cast<int>(kIntMax), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.A << " x " << c.B << " / " << c.C);
    EXPECT_EQ(MulDiv(c.A, c.B, c.C), c.Expected);
    if (c.Fails)
      EXPECT_FALSE(CheckedMulDiv(c.A, c.B, c.C).has_value());
    else
      EXPECT_EQ(CheckedMulDiv(c.A, c.B, c.C), c.Expected);
  }
}

}  // namespace
