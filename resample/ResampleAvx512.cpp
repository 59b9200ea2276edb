// SPDX-License-Identifier: GPL-2.0-or-later
// The vector passes for AVX-512 (F, DQ, BW, VL): 16 float lanes. Chosen at run time; nothing here runs on a
// processor without these extensions.

// GCC 12 warns inside its own AVX-512 headers (their deliberately undefined operands) wherever the intrinsics
// are inlined.
#pragma GCC diagnostic ignored "-Wuninitialized"
#if !defined(__clang__)  // a GCC-only warning group; clang would warn that it does not know it
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <immintrin.h>

#include <algorithm>
#include <vector>

#include "resample/ResampleKernels.h"

#define KORVANA_TARGET __attribute__((target("avx512f,avx512dq,avx512bw,avx512vl,avx2,fma")))

namespace resample_detail {
namespace {

struct V {
  using T = __m512;
  static constexpr int kLanes = 16;
  KORVANA_TARGET static inline T Zero() { return _mm512_setzero_ps(); }
  KORVANA_TARGET static inline T Broadcast(float w) { return _mm512_set1_ps(w); }
  KORVANA_TARGET static inline T Load(const float* p) { return _mm512_loadu_ps(p); }
  // a * b + c rounded once.
  KORVANA_TARGET static inline T MultiplyAdd(T a, T b, T c) { return _mm512_fmadd_ps(a, b, c); }
  KORVANA_TARGET static inline T LoadBytes(const std::uint8_t* p) {
    return _mm512_cvtepi32_ps(_mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))));
  }
  KORVANA_TARGET static inline void StoreBytesAsFloats(__m128i bytes, float* out) {
    _mm512_storeu_ps(out, _mm512_cvtepi32_ps(_mm512_cvtepu8_epi32(bytes)));
  }
  // Clamped to 0..255, then rounded half to even (the default rounding of the conversion).
  KORVANA_TARGET static inline void StoreSumBytes(T sum, std::uint8_t* out) {
    const T clamped = _mm512_min_ps(_mm512_max_ps(sum, _mm512_setzero_ps()), _mm512_set1_ps(255.0f));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm512_cvtepi32_epi8(_mm512_cvtps_epi32(clamped)));
  }
  // The lanes where the step from sum to next may differ from the designed one: sum not 0 and below 2^-39 of next.
  KORVANA_TARGET static inline unsigned Doubtful(T sum, T next) {
    const __mmask16 nonzero = _mm512_cmp_ps_mask(sum, _mm512_setzero_ps(), _CMP_NEQ_UQ);
    return _mm512_mask_cmp_ps_mask(nonzero, _mm512_mul_ps(_mm512_abs_ps(sum), _mm512_set1_ps(0x1p39f)),
                                   _mm512_abs_ps(next), _CMP_LT_OQ);
  }
};

#include "resample/ResampleFastKernel.inc"

}  // namespace

void HorizontalAvx512(const TPlane& source, const TPlane& work, const TContributorLists& lists,
                      const std::uint8_t* kinds) {
  HorizontalKernel(source, work, lists, kinds);
}

void VerticalAvx512(const TPlane& work, const TPlane& dest, const TContributorLists& lists, const std::uint8_t* kinds) {
  VerticalKernel(work, dest, lists, kinds);
}

}  // namespace resample_detail
