// SPDX-License-Identifier: GPL-2.0-or-later
// The streaming horizontal pass for AVX-512 (F, DQ, BW, VL): 16 rows in the lanes. Chosen at run time; nothing
// here runs on a processor without these extensions. See ResampleStream.h for the scheme.

// GCC 12 warns inside its own AVX-512 headers (their deliberately undefined operands) wherever the intrinsics
// are inlined.
#pragma GCC diagnostic ignored "-Wuninitialized"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "resample/ResampleStream.h"

#define KORVANA_TARGET __attribute__((target("avx512f,avx512dq,avx512bw,avx512vl,avx2,fma")))
#define KORVANA_TARGET_VBMI __attribute__((target("avx512f,avx512dq,avx512bw,avx512vl,avx2,fma,avx512vbmi")))

namespace resample_detail {
namespace {

static_assert(kStreamRows == 16, "one 16-lane vector per column");

// The 16 x 16 byte transposes of the four 128-bit lanes of r at once: after four perfect shuffles, byte j of lane L
// of every row is in lane L of r[j].
KORVANA_TARGET inline void TransposeLanes(__m512i (&r)[16]) {
  for (int round = 0; round < 4; ++round) {
    __m512i t[16];
    for (int k = 0; k < 8; ++k) {
      t[2 * k] = _mm512_unpacklo_epi8(r[k], r[k + 8]);
      t[2 * k + 1] = _mm512_unpackhi_epi8(r[k], r[k + 8]);
    }
    for (int k = 0; k < 16; ++k) r[k] = t[k];
  }
}

// Bytes b .. b+63 of 16 rows into 64 columns of 16 bytes at out (column k at out + 16 * k): lane L of r[j] ends
// holding column 16L + j, stored a lane at a time.
KORVANA_TARGET inline void Transpose64(const std::uint8_t* const* rows, std::ptrdiff_t b, std::uint8_t* out) {
  __m512i r[16];
  for (int k = 0; k < 16; ++k) r[k] = _mm512_loadu_si512(rows[k] + b);
  TransposeLanes(r);
  for (int j = 0; j < 16; ++j) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * j), _mm512_castsi512_si128(r[j]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * (16 + j)), _mm512_extracti32x4_epi32(r[j], 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * (32 + j)), _mm512_extracti32x4_epi32(r[j], 2));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * (48 + j)), _mm512_extracti32x4_epi32(r[j], 3));
  }
}

// The same with VBMI: each row's bytes are first dealt out so that byte 4i + L lands at byte i of lane L. Then r[j]
// ends holding columns 4j .. 4j+3 in order, and is stored whole.
KORVANA_TARGET_VBMI inline void Transpose64Permuted(const std::uint8_t* const* rows, std::ptrdiff_t b,
                                                    std::uint8_t* out) {
  alignas(64) static constexpr std::uint8_t kDeal[64] = {0, 4, 8,  12, 16, 20, 24, 28, 32, 36, 40, 44, 48, 52, 56, 60,
                                                         1, 5, 9,  13, 17, 21, 25, 29, 33, 37, 41, 45, 49, 53, 57, 61,
                                                         2, 6, 10, 14, 18, 22, 26, 30, 34, 38, 42, 46, 50, 54, 58, 62,
                                                         3, 7, 11, 15, 19, 23, 27, 31, 35, 39, 43, 47, 51, 55, 59, 63};
  const __m512i deal = _mm512_load_si512(kDeal);
  __m512i r[16];
  for (int k = 0; k < 16; ++k) r[k] = _mm512_permutexvar_epi8(deal, _mm512_loadu_si512(rows[k] + b));
  TransposeLanes(r);
  for (int j = 0; j < 16; ++j) _mm512_storeu_si512(out + 64 * j, r[j]);
}

// The columns of the bytes from b to the rows' end, one at a time, and of the reflected positions. source0 is the
// column of byte 0.
void TransposeRest(const std::uint8_t* const* rows, const TStreamPlan& plan, std::ptrdiff_t b, std::uint8_t* source0) {
  for (; b < 3 * std::ptrdiff_t(plan.SourceWidth); ++b)
    for (int r = 0; r < kStreamRows; ++r) source0[16 * b + r] = rows[r][b];
  for (const auto& [position, pixel] : plan.Mirrors)
    std::memcpy(source0 + 48 * std::ptrdiff_t(position), source0 + 48 * std::ptrdiff_t(pixel), 48);
}

// The columns of the block: every byte of the source rows, then the reflected positions.
KORVANA_TARGET void TransposeBlock(const std::uint8_t* const* rows, const TStreamPlan& plan, std::uint8_t* columns) {
  std::uint8_t* source0 = columns + std::ptrdiff_t(3 * kStreamRows) * (0 - plan.Low);
  std::ptrdiff_t b = 0;
  for (; b + 64 <= 3 * std::ptrdiff_t(plan.SourceWidth); b += 64) Transpose64(rows, b, source0 + 16 * b);
  TransposeRest(rows, plan, b, source0);
}

KORVANA_TARGET_VBMI void TransposeBlockPermuted(const std::uint8_t* const* rows, const TStreamPlan& plan,
                                                std::uint8_t* columns) {
  std::uint8_t* source0 = columns + std::ptrdiff_t(3 * kStreamRows) * (0 - plan.Low);
  std::ptrdiff_t b = 0;
  for (; b + 64 <= 3 * std::ptrdiff_t(plan.SourceWidth); b += 64) Transpose64Permuted(rows, b, source0 + 16 * b);
  TransposeRest(rows, plan, b, source0);
}

KORVANA_TARGET inline __m512 Column(const std::uint8_t* column) {
  return _mm512_cvtepi32_ps(_mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(column))));
}

// Positions first .. first+count-1 into K open lists: sums[k] holds list k's three channel sums (16 floats each),
// weights[k] its weight at position first.
template <int K>
KORVANA_TARGET void RunSegment(const std::uint8_t* columns, int count, const float* const* weights,
                               float* const* sums) {
  __m512 a[K][3];
#pragma GCC unroll 8
  for (int k = 0; k < K; ++k)
    for (int c = 0; c < 3; ++c) a[k][c] = _mm512_load_ps(sums[k] + 16 * c);
  const float* w[K];
#pragma GCC unroll 8
  for (int k = 0; k < K; ++k) w[k] = weights[k];
  for (int p = 0; p < count; ++p, columns += 48) {
    const __m512 x0 = Column(columns), x1 = Column(columns + 16), x2 = Column(columns + 32);
#pragma GCC unroll 8
    for (int k = 0; k < K; ++k) {
      const __m512 wk = _mm512_set1_ps(w[k][p]);
      a[k][0] = _mm512_fmadd_ps(x0, wk, a[k][0]);
      a[k][1] = _mm512_fmadd_ps(x1, wk, a[k][1]);
      a[k][2] = _mm512_fmadd_ps(x2, wk, a[k][2]);
    }
  }
#pragma GCC unroll 8
  for (int k = 0; k < K; ++k)
    for (int c = 0; c < 3; ++c) _mm512_store_ps(sums[k] + 16 * c, a[k][c]);
}

using TRunSegment = void (*)(const std::uint8_t*, int, const float* const*, float* const*);
const TRunSegment kRunSegment[kStreamMaxOpen + 1] = {nullptr,       RunSegment<1>, RunSegment<2>,
                                                     RunSegment<3>, RunSegment<4>, RunSegment<5>,
                                                     RunSegment<6>, RunSegment<7>, RunSegment<8>};

// One designed step for 8 lanes, formed in double: exact unless the double lands halfway between two floats, and
// those lanes are redone one by one.
KORVANA_TARGET inline __m512d StepDouble(__m512d sum, __m512d pixel, double weight) {
  const __m512d d = _mm512_fmadd_pd(pixel, _mm512_set1_pd(weight), sum);
  const __m512i low = _mm512_and_si512(_mm512_castpd_si512(d), _mm512_set1_epi64(0x1FFFFFFF));
  const __mmask8 halfway = _mm512_cmpeq_epi64_mask(low, _mm512_set1_epi64(0x10000000));
  if (halfway == 0) return _mm512_cvtps_pd(_mm512_cvtpd_ps(d));
  alignas(64) double s[8], p[8];
  _mm512_store_pd(s, sum);
  _mm512_store_pd(p, pixel);
  alignas(64) double out[8];
  for (int k = 0; k < 8; ++k)
    out[k] = AccumulateDouble(static_cast<float>(s[k]), static_cast<std::uint8_t>(p[k]), static_cast<float>(weight));
  return _mm512_load_pd(out);
}

// An lkDouble list over the block's columns, its sums left as floats in sums (3 channels x 16 rows).
KORVANA_TARGET void RunDoubleList(const std::uint8_t* columns, const float* weights, int count, float* sums) {
  __m512d a[3][2];
  for (int c = 0; c < 3; ++c) a[c][0] = a[c][1] = _mm512_setzero_pd();
  for (int p = 0; p < count; ++p, columns += 48) {
    if (weights[p] == 0.0f) continue;  // a candidate the list left out
    const double w = weights[p];
    for (int c = 0; c < 3; ++c) {
      const __m512i words = _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(columns + 16 * c)));
      a[c][0] = StepDouble(a[c][0], _mm512_cvtepi32_pd(_mm512_castsi512_si256(words)), w);
      a[c][1] = StepDouble(a[c][1], _mm512_cvtepi32_pd(_mm512_extracti64x4_epi64(words, 1)), w);
    }
  }
  for (int c = 0; c < 3; ++c) {
    _mm256_store_ps(sums + 16 * c, _mm512_cvtpd_ps(a[c][0]));
    _mm256_store_ps(sums + 16 * c + 8, _mm512_cvtpd_ps(a[c][1]));
  }
}

// An lkDouble list over the block's columns in float fused multiply-adds, its sums left in sums; false when a step
// may have come out otherwise than the designed one. The steps before position checked keep the bound and are exact;
// from there on, a step that can differ has a sum not 0 and below 255 * |weight| * 2^-39 (ResampleKernels.h), and
// such a step is doubtful.
KORVANA_TARGET bool RunCheckedList(const std::uint8_t* columns, const float* weights, int count, int checked,
                                   float* sums) {
  __m512 a[3] = {_mm512_setzero_ps(), _mm512_setzero_ps(), _mm512_setzero_ps()};
  int p = 0;
  for (; p < checked; ++p, columns += 48) {
    const __m512 w = _mm512_set1_ps(weights[p]);
    for (int c = 0; c < 3; ++c) a[c] = _mm512_fmadd_ps(Column(columns + 16 * c), w, a[c]);
  }
  // The magnitude's bits less one, unsigned, are below the limit's bits less one just where 0 < |sum| < limit.
  const __m512i magnitude = _mm512_set1_epi32(0x7FFFFFFF), one = _mm512_set1_epi32(1);
  __mmask16 doubtful = 0;
  for (; p < count; ++p, columns += 48) {
    const __m512 w = _mm512_set1_ps(weights[p]);
    // A weight of 0 (a candidate the list left out) leaves the sum as it is: nothing to check.
    const float bound = 255.0f * 0x1p-39f * std::fabs(weights[p]);
    const __m512i limit = _mm512_set1_epi32(bound == 0.0f ? 0 : std::bit_cast<std::int32_t>(bound) - 1);
    for (int c = 0; c < 3; ++c) {
      const __m512i bits = _mm512_sub_epi32(_mm512_and_si512(_mm512_castps_si512(a[c]), magnitude), one);
      doubtful |= _mm512_cmplt_epu32_mask(bits, limit);
      a[c] = _mm512_fmadd_ps(Column(columns + 16 * c), w, a[c]);
    }
  }
  for (int c = 0; c < 3; ++c) _mm512_store_ps(sums + 16 * c, a[c]);
  return doubtful == 0;
}

// A list's sums as bytes, clamped and rounded half to even, into the block's results: like the columns, 16 bytes (one
// per row of the block) for each byte of a destination row.
KORVANA_TARGET void StoreList(const float* sums, std::uint8_t* results, int index) {
  for (int c = 0; c < 3; ++c) {
    const __m512 clamped =
        _mm512_min_ps(_mm512_max_ps(_mm512_load_ps(sums + 16 * c), _mm512_setzero_ps()), _mm512_set1_ps(255.0f));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(results + 16 * (3 * std::ptrdiff_t(index) + c)),
                     _mm512_cvtepi32_epi8(_mm512_cvtps_epi32(clamped)));
  }
}

// The results of the bytes from b to the rows' end into the block's rows of work (count of them), one at a time.
void WriteRest(const std::uint8_t* results, const TPlane& work, int y0, int count, std::ptrdiff_t b) {
  for (; b < 3 * std::ptrdiff_t(work.Width); ++b)
    for (int r = 0; r < count; ++r) work.Row(y0 + r)[b] = results[16 * b + r];
}

// The block's results into its rows of work: the transposition backwards. Lane L of r[k] takes column 16L + k, so
// that r[i] ends holding row i of 64 columns in order.
KORVANA_TARGET void WriteRows(const std::uint8_t* results, const TPlane& work, int y0, int count) {
  std::ptrdiff_t b = 0;
  for (; b + 64 <= 3 * std::ptrdiff_t(work.Width); b += 64) {
    const auto column = [&](std::ptrdiff_t k) {
      return _mm_loadu_si128(reinterpret_cast<const __m128i*>(results + 16 * (b + k)));
    };
    __m512i r[16];
    for (int k = 0; k < 16; ++k) {
      r[k] = _mm512_castsi128_si512(column(k));
      r[k] = _mm512_inserti32x4(r[k], column(16 + k), 1);
      r[k] = _mm512_inserti32x4(r[k], column(32 + k), 2);
      r[k] = _mm512_inserti32x4(r[k], column(48 + k), 3);
    }
    TransposeLanes(r);
    for (int i = 0; i < count; ++i) _mm512_storeu_si512(work.Row(y0 + i) + b, r[i]);
  }
  WriteRest(results, work, y0, count, b);
}

// The same with VBMI: r[j] takes columns 4j .. 4j+3 whole, so lane L of row i's vector holds columns L, 4 + L, ...,
// which one permute puts in order.
KORVANA_TARGET_VBMI void WriteRowsPermuted(const std::uint8_t* results, const TPlane& work, int y0, int count) {
  alignas(64) static constexpr std::uint8_t kGather[64] = {
      0,  16, 32, 48, 1,  17, 33, 49, 2,  18, 34, 50, 3,  19, 35, 51, 4,  20, 36, 52, 5,  21,
      37, 53, 6,  22, 38, 54, 7,  23, 39, 55, 8,  24, 40, 56, 9,  25, 41, 57, 10, 26, 42, 58,
      11, 27, 43, 59, 12, 28, 44, 60, 13, 29, 45, 61, 14, 30, 46, 62, 15, 31, 47, 63};
  const __m512i gather = _mm512_load_si512(kGather);
  std::ptrdiff_t b = 0;
  for (; b + 64 <= 3 * std::ptrdiff_t(work.Width); b += 64) {
    __m512i r[16];
    for (int j = 0; j < 16; ++j) r[j] = _mm512_loadu_si512(results + 16 * b + 64 * j);
    TransposeLanes(r);
    for (int i = 0; i < count; ++i) _mm512_storeu_si512(work.Row(y0 + i) + b, _mm512_permutexvar_epi8(gather, r[i]));
  }
  WriteRest(results, work, y0, count, b);
}

}  // namespace

void HorizontalStreamAvx512(const TPlane& source, const TPlane& work, const TStreamPlan& plan, bool permute) {
  // Columns and sums, left uninitialised: the transposition writes every column of a block before the segments read
  // it, and the sums are cleared per block. A band of rows from a decoder calls this once per band, so nothing here
  // is filled needlessly. The row of zeros stands in for the rows past the bottom of a last, short block (read,
  // never stored). The rows are read 64 bytes at a time up to the last whole 64, so no read passes a row's end.
  const std::unique_ptr<std::uint8_t[]> columns(new std::uint8_t[plan.ColumnBytes()]);
  const std::size_t lists = plan.Lists.size();
  const std::unique_ptr<float[]> sumStore(new float[lists * 48 + 16]);
  // Every destination column goes back to the rows, those of lists left to another pass too (they are written over
  // after this pass), so the results start as zeros rather than as whatever the memory held.
  const std::unique_ptr<std::uint8_t[]> results(new std::uint8_t[48 * std::size_t(work.Width)]());
  float* sumBase =
      reinterpret_cast<float*>((reinterpret_cast<std::uintptr_t>(sumStore.get()) + 63) & ~std::uintptr_t(63));
  std::vector<std::uint8_t> zeros;
  if (source.Height % kStreamRows != 0) zeros.assign(3 * static_cast<std::size_t>(source.Width) + 64, 0);
  const std::uint8_t* rows[kStreamRows];
  const float* weights[kStreamMaxOpen];
  float* sums[kStreamMaxOpen];
  std::uint8_t* const column0 = columns.get();

  const std::ptrdiff_t rowBytes = 3 * std::ptrdiff_t(plan.SourceWidth);
  for (int top = 0; top < source.Height; top += kStreamRows) {
    const int count = std::min(kStreamRows, source.Height - top);
    for (int r = 0; r < kStreamRows; ++r) rows[r] = r < count ? source.Row(top + r) : zeros.data();
    if (permute)
      TransposeBlockPermuted(rows, plan, column0);
    else
      TransposeBlock(rows, plan, column0);
    std::memset(sumBase, 0, lists * 48 * sizeof(float));
    // The next block's rows are asked for while this block's segments run, each segment's share of them, so that its
    // transposition finds them in the second-level cache instead of waiting on memory. One line in two is enough:
    // the processor fetches the other line of each aligned pair with it.
    const int nextCount = std::min(kStreamRows, source.Height - top - kStreamRows);
    std::ptrdiff_t fetched = 0;
    const auto fetchTo = [&](std::ptrdiff_t end) {
      for (; fetched < end; fetched += 128)
        for (int r = 0; r < nextCount; ++r)
          _mm_prefetch(reinterpret_cast<const char*>(source.Row(top + kStreamRows + r) + fetched), _MM_HINT_T1);
    };
    for (const TStreamPlan::TSegment& s : plan.Segments) {
      fetchTo(std::min<std::ptrdiff_t>(3 * std::ptrdiff_t(s.End), rowBytes + 63));
      for (int k = 0; k < s.OpenCount; ++k) {
        const TStreamPlan::TList& l = plan.Lists[plan.Open[s.OpenAt + k]];
        weights[k] = plan.Weights.data() + l.Weight + (s.First - l.First);
        sums[k] = sumBase + 48 * std::size_t(plan.Open[s.OpenAt + k]);
      }
      kRunSegment[s.OpenCount](column0 + std::ptrdiff_t(48) * (s.First - plan.Low), s.End - s.First, weights, sums);
      for (int k = 0; k < s.ClosingCount; ++k) {
        const int l = plan.Closing[s.ClosingAt + k];
        StoreList(sumBase + 48 * std::size_t(l), results.get(), plan.Lists[l].Index);
      }
    }
    for (std::size_t l = 0; l < lists; ++l) {
      const TStreamPlan::TList& list = plan.Lists[l];
      if (!list.Double) continue;
      const std::uint8_t* first = column0 + std::ptrdiff_t(48) * (list.First - plan.Low);
      const float* w = plan.Weights.data() + list.Weight;
      if (!RunCheckedList(first, w, list.End - list.First, list.Checked - list.First, sumBase + 48 * l))
        RunDoubleList(first, w, list.End - list.First, sumBase + 48 * l);
      StoreList(sumBase + 48 * l, results.get(), list.Index);
    }
    if (permute)
      WriteRowsPermuted(results.get(), work, top, count);
    else
      WriteRows(results.get(), work, top, count);
    fetchTo(rowBytes + 63);
  }
}

}  // namespace resample_detail
