// SPDX-License-Identifier: GPL-2.0-or-later
// The vector passes for AVX2 with FMA: 8 float lanes. Chosen at run time; nothing here runs on a processor
// without these extensions.

#include <immintrin.h>

#include <algorithm>
#include <vector>

#include "resample/ResampleKernels.h"

#define KORVANA_TARGET __attribute__((target("avx2,fma")))

namespace resample_detail {
namespace {

struct V {
  using T = __m256;
  static constexpr int kLanes = 8;
  KORVANA_TARGET static inline T Zero() { return _mm256_setzero_ps(); }
  KORVANA_TARGET static inline T Broadcast(float w) { return _mm256_set1_ps(w); }
  KORVANA_TARGET static inline T Load(const float* p) { return _mm256_loadu_ps(p); }
  // a * b + c rounded once.
  KORVANA_TARGET static inline T MultiplyAdd(T a, T b, T c) { return _mm256_fmadd_ps(a, b, c); }
  KORVANA_TARGET static inline T LoadBytes(const std::uint8_t* p) {
    return _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
  }
  KORVANA_TARGET static inline void StoreBytesAsFloats(__m128i bytes, float* out) {
    _mm256_storeu_ps(out, _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(bytes)));
    _mm256_storeu_ps(out + 8, _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_srli_si128(bytes, 8))));
  }
  // Clamped to 0..255, then rounded half to even (the default rounding of the conversion).
  KORVANA_TARGET static inline void StoreSumBytes(T sum, std::uint8_t* out) {
    const T clamped = _mm256_min_ps(_mm256_max_ps(sum, _mm256_setzero_ps()), _mm256_set1_ps(255.0f));
    const __m256i words = _mm256_cvtps_epi32(clamped);
    const __m128i halves = _mm_packus_epi32(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(halves, halves));
  }
  // The lanes where the step from sum to next may differ from the designed one: sum not 0 and below 2^-39 of next.
  KORVANA_TARGET static inline unsigned Doubtful(T sum, T next) {
    const T magnitude = _mm256_set1_ps(-0.0f);
    const T nonzero = _mm256_cmp_ps(sum, _mm256_setzero_ps(), _CMP_NEQ_UQ);
    const T below = _mm256_cmp_ps(_mm256_mul_ps(_mm256_andnot_ps(magnitude, sum), _mm256_set1_ps(0x1p39f)),
                                  _mm256_andnot_ps(magnitude, next), _CMP_LT_OQ);
    return static_cast<unsigned>(_mm256_movemask_ps(_mm256_and_ps(nonzero, below)));
  }
};

#include "resample/ResampleFastKernel.inc"

}  // namespace

void HorizontalAvx2(const TPlane& source, const TPlane& work, const TContributorLists& lists,
                    const std::uint8_t* kinds) {
  HorizontalKernel(source, work, lists, kinds);
}

void VerticalAvx2(const TPlane& work, const TPlane& dest, const TContributorLists& lists, const std::uint8_t* kinds) {
  VerticalKernel(work, dest, lists, kinds);
}

}  // namespace resample_detail
