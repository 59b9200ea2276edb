// SPDX-License-Identifier: GPL-2.0-or-later
// The seven reconstruction filters. Arguments and results are 32-bit floats; every expression inside one line is
// formed in long double (64-bit significand) and rounded to a float only where a value is stored.

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "resample/Resample.h"

static_assert(LDBL_MANT_DIG == 64, "the filters need the x87 64-bit-significand long double");

namespace {

constexpr long double kPi = 3.14159265358979323846264338327950288L;

// |x| stored as a float.
float Magnitude(float x) { return static_cast<float>(std::fabs(static_cast<long double>(x))); }

// sin(pi x) / (pi x); the product x * pi is stored, the quotient is not.
long double SincPi(float x) {
  if (x == 0.0f) return 1.0L;
  const float y = static_cast<float>(static_cast<long double>(x) * kPi);
  return std::sin(static_cast<long double>(y)) / static_cast<long double>(y);
}

// The same quotient from the double sine: within a few units of 2^-52 of SincPi's value (relative).
long double SincPiNear(float x) {
  if (x == 0.0f) return 1.0L;
  const float y = static_cast<float>(static_cast<long double>(x) * kPi);
  return static_cast<long double>(std::sin(static_cast<double>(y))) / static_cast<long double>(y);
}

// Whether v lies within 2^-35 (relative) of a point halfway between two floats, or where floats are subnormal.
// Away from such points, a value within 2^-40 of v rounds to the same float as v.
bool NearFloatMidpoint(long double v) {
  const long double a = std::fabs(v);
  if (!(a >= 0x1p-120L)) return true;
  std::uint64_t significand;  // x87 layout: the 64-bit significand with its explicit leading bit comes first
  std::memcpy(&significand, &a, sizeof significand);
  const std::int64_t below = static_cast<std::int64_t>(significand & ((std::uint64_t(1) << 40) - 1));
  const std::int64_t distance = below - (std::int64_t(1) << 39);
  return distance > -(std::int64_t(1) << 28) && distance < (std::int64_t(1) << 28);
}

}  // namespace

float BoxFilter(float x) { return (x > -0.5f && x <= 0.5f) ? 1.0f : 0.0f; }

float TriangleFilter(float x) {
  const long double t = Magnitude(x);
  if (t < 1.0L) return static_cast<float>(1.0L - t);
  return 0.0f;
}

float HermiteFilter(float x) {
  const long double t = Magnitude(x);
  if (t < 1.0L) return static_cast<float>((2.0L * t - 3.0L) * t * t + 1.0L);
  return 0.0f;
}

float BellFilter(float x) {
  const long double t = Magnitude(x);
  if (t < 0.5L) return static_cast<float>(0.75L - t * t);
  if (t < 1.5L) {
    const long double u = static_cast<float>(t - 1.5L);
    return static_cast<float>(0.5L * u * u);
  }
  return 0.0f;
}

float SplineFilter(float x) {
  const long double t = Magnitude(x);
  if (t < 1.0L) {
    const long double s = static_cast<float>(t * t);
    return static_cast<float>(0.5L * s * t - s + 2.0L / 3.0L);
  }
  if (t < 2.0L) {
    const long double u = static_cast<float>(2.0L - t);
    return static_cast<float>(u * u * (1.0L / 6.0L) * u);
  }
  return 0.0f;
}

float Lanczos3Filter(float x) {
  const float t = Magnitude(x);
  if (t < 3.0f) {
    // The long double sine is slow and every list entry calls it twice, so both roundings to float are first
    // taken from the double sine, whose error is far below the margin NearFloatMidpoint keeps; only values that
    // close to a midpoint are formed again with the long double sine.
    const float third = static_cast<float>(static_cast<long double>(t) / 3.0L);
    long double a = SincPiNear(t);
    a = static_cast<float>(NearFloatMidpoint(a) ? SincPi(t) : a);
    const long double result = SincPiNear(third) * a;
    return static_cast<float>(NearFloatMidpoint(result) ? SincPi(third) * a : result);
  }
  return 0.0f;
}

float MitchellFilter(float x) {
  const long double t = Magnitude(x);
  const long double s = static_cast<float>(t * t);
  if (t < 1.0L) {
    const long double v = static_cast<float>(7.0L * t * s - 12.0L * s + 16.0L / 3.0L);
    return static_cast<float>(v / 6.0L);
  }
  if (t < 2.0L) {
    const long double v = static_cast<float>(-(7.0L / 3.0L) * t * s + 12.0L * s - 20.0L * t + 32.0L / 3.0L);
    return static_cast<float>(v / 6.0L);
  }
  return 0.0f;
}

const ResampleFilterEntry ResampleFilters[ResampleFilterCount] = {
    {"Box", BoxFilter, 0.5f},           {"Triangle", TriangleFilter, 1.0f}, {"Hermite", HermiteFilter, 1.0f},
    {"Bell", BellFilter, 1.5f},         {"B-Spline", SplineFilter, 2.0f},   {"Lanczos3", Lanczos3Filter, 3.0f},
    {"Mitchell", MitchellFilter, 2.0f},
};
