// SPDX-License-Identifier: GPL-2.0-or-later
// The fast passes: lists are classified once, vector kernels take the lists whose float fused multiply-add is
// exact, scalar double steps take the rest.

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/Errors.h"
#include "resample/ResampleKernels.h"
#include "resample/ResampleStream.h"

namespace resample_detail {

// Picks, per contributor list, the cheapest arithmetic that still gives the designed sums.
// ClassifyList grades a list by the range of its weights and by how far the running sum's bits can
// spread; the passes read such grades from plan.Kinds. On a vector level the kernels go first and
// the scalar loops then fill what they left, while the portable level runs every list through the
// scalar loops. The horizontal pass turns source into work and the vertical one work into dest, so
// the horizontal has to come first.
TListKind ClassifyList(const TContributor* begin, const TContributor* end, std::ptrdiff_t* fmaSteps) {
  if (fmaSteps != nullptr) *fmaSteps = 0;
  if (end - begin >= (std::ptrdiff_t(1) << 22)) return lkExact;
  long double total = 0.0L;
  int lowBit = 1000;                   // exponent of the lowest set bit of the weights before the current one
  std::ptrdiff_t exact = end - begin;  // the leading steps that keep the bound
  for (const TContributor* e = begin; e != end; ++e) {
    const float a = std::fabs(e->Weight);
    // Written as a negation so that a NaN weight, which fails both comparisons, also goes to
    // lkExact, as does a weight of zero.
    if (!(a >= 0x1p-100f && a <= 0x1p100f)) return lkExact;
    // The current weight counts in total but not yet in lowBit, because the bound sets the size
    // after this step against the lowest bit already in the sum. With weights 1 and 2^60, lowBit
    // is 0 at the second entry and 512 * 2^60 = 2^69 exceeds 2^64, so exact becomes 1 and the list
    // lkDouble.
    total += a;
    // 512 instead of 2 * 255 leaves room for the rounding of total.
    if (e != begin && exact == end - begin && 512.0L * total > std::ldexp(1.0L, 64 + lowBit)) exact = e - begin;
    std::uint32_t bits;
    std::memcpy(&bits, &a, sizeof bits);
    const std::uint32_t significand = (bits & 0x7FFFFFu) | 0x800000u;  // normal: a >= 2^-100
    // The exponent of the significand's bit 0. For 0.75 it is 126 - 127 - 23 = -24; the
    // significand 0xC00000 has 22 trailing zeros, so the lowest set bit is 2^-2.
    const int exponent = static_cast<int>(bits >> 23) - 127 - 23;
    lowBit = std::min(lowBit, exponent + __builtin_ctz(significand));
  }
  // Weights that pass one by one can still be too large here: a single 2^91 gives 512 * 2^91 =
  // 2^100. fmaSteps then stays 0.
  if (512.0L * total >= 0x1p100L) return lkExact;
  if (fmaSteps != nullptr) *fmaSteps = exact;
  return exact == end - begin ? lkFma : lkDouble;
}

namespace {

template <float (*Step)(float, std::uint8_t, float)>
void HorizontalPixel(const std::uint8_t* in, std::uint8_t* out, const TContributor* begin, const TContributor* end) {
  float s0 = 0.0f, s1 = 0.0f, s2 = 0.0f;
  for (const TContributor* e = begin; e != end; ++e) {
    const std::uint8_t* p = in + 3 * std::ptrdiff_t(e->Pixel);
    s0 = Step(s0, p[0], e->Weight);
    s1 = Step(s1, p[1], e->Weight);
    s2 = Step(s2, p[2], e->Weight);
  }
  out[0] = SumToByte(s0);
  out[1] = SumToByte(s1);
  out[2] = SumToByte(s2);
}

// The lists not marked done (kinds[i] != skip), one source row at a time.
void HorizontalScalar(const TPlane& source, const TPlane& work, const TContributorLists& lists,
                      const std::uint8_t* kinds, int skip) {
  for (int y = 0; y < source.Height; ++y) {
    const std::uint8_t* in = source.Row(y);
    std::uint8_t* out = work.Row(y);
    for (int i = 0; i < work.Width; ++i) {
      if (kinds[i] == skip) continue;
      std::uint8_t* o = out + 3 * std::ptrdiff_t(i);
      if (kinds[i] == lkExact)
        HorizontalPixel<AccumulateExact>(in, o, lists.Begin(i), lists.End(i));
      else
        HorizontalPixel<AccumulateDouble>(in, o, lists.Begin(i), lists.End(i));
    }
  }
}

// Every list, or (exactOnly) the lkExact lists the vector kernels leave.
void VerticalScalar(const TPlane& work, const TPlane& dest, const TContributorLists& lists, const std::uint8_t* kinds,
                    bool exactOnly) {
  const std::ptrdiff_t rowBytes = 3 * std::ptrdiff_t(dest.Width);
  for (int i = 0; i < dest.Height; ++i) {
    if (exactOnly && kinds[i] != lkExact) continue;
    std::uint8_t* out = dest.Row(i);
    const bool exact = kinds[i] == lkExact;
    for (std::ptrdiff_t x = 0; x < rowBytes; ++x) {
      float sum = 0.0f;
      for (const TContributor* e = lists.Begin(i); e != lists.End(i); ++e) {
        const std::uint8_t p = work.Row(e->Pixel)[x];
        sum = exact ? AccumulateExact(sum, p, e->Weight) : AccumulateDouble(sum, p, e->Weight);
      }
      out[x] = SumToByte(sum);
    }
  }
}

}  // namespace

void HorizontalFast(const TPlane& source, const TPlane& work, const TPassPlan& plan, TSimdLevel level) {
  const TContributorLists& lists = plan.Lists;
  // A copy, because the code below regrades lists for this call while the plan stays const.
  std::vector<std::uint8_t> kinds = plan.Kinds;
  if (level == TSimdLevel::Portable) {
    // No kind equals -1, so no list is skipped.
    HorizontalScalar(source, work, lists, kinds.data(), -1);
    return;
  }
  if (level >= TSimdLevel::Avx512 && plan.Stream != nullptr) {
    HorizontalStreamAvx512(source, work, *plan.Stream, level == TSimdLevel::Avx512Vbmi);
    // PlanStream leaves out empty lists, so they keep their kind and the scalar loop below writes
    // their pixels as 0. That loop has to follow the stream pass, which would otherwise overwrite
    // its columns with zeros.
    for (const TStreamPlan::TList& l : plan.Stream->Lists) kinds[l.Index] = lkDone;
    if (std::any_of(kinds.begin(), kinds.end(), [](std::uint8_t k) { return k != lkDone; }))
      HorizontalScalar(source, work, lists, kinds.data(), lkDone);
    return;
  }
  // The vector pass copies each list's source span into a bounded buffer; wider lists stay scalar.
  for (int i = 0; i < lists.Count(); ++i) {
    if (kinds[i] != lkFma || lists.Begin(i) == lists.End(i)) continue;
    int lo = lists.Begin(i)->Pixel, hi = lo;
    for (const TContributor* e = lists.Begin(i); e != lists.End(i); ++e) {
      lo = std::min(lo, e->Pixel);
      hi = std::max(hi, e->Pixel);
    }
    // Both ends count: pixels 10 to 1033 span 1024 and stay, 10 to 1034 span 1025 and go to the
    // scalar double step, which is valid for lkFma lists as well.
    if (hi - lo + 1 > kMaxSpan) kinds[i] = lkDouble;
  }
  if (level >= TSimdLevel::Avx512)
    HorizontalAvx512(source, work, lists, kinds.data());
  else
    HorizontalAvx2(source, work, lists, kinds.data());
  HorizontalScalar(source, work, lists, kinds.data(), lkFma);
}

void VerticalFast(const TPlane& work, const TPlane& dest, const TPassPlan& plan, TSimdLevel level) {
  const TContributorLists& lists = plan.Lists;
  const std::vector<std::uint8_t>& kinds = plan.Kinds;
  if (level == TSimdLevel::Portable) {
    VerticalScalar(work, dest, lists, kinds.data(), false);
    return;
  }
  if (level >= TSimdLevel::Avx512)
    VerticalAvx512(work, dest, lists, kinds.data());
  else
    VerticalAvx2(work, dest, lists, kinds.data());
  // Only lkExact rows remain, as the vertical kernels take lkDouble lists too.
  VerticalScalar(work, dest, lists, kinds.data(), true);
}

bool SimdLevelSupported(TSimdLevel level) {
  switch (level) {
    case TSimdLevel::Portable: return true;
    case TSimdLevel::Avx2: return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    case TSimdLevel::Avx512:
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
             __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
    case TSimdLevel::Avx512Vbmi: return SimdLevelSupported(TSimdLevel::Avx512) && __builtin_cpu_supports("avx512vbmi");
  }
  return false;
}

TSimdLevel BestSimdLevel() {
  // Tried from the strongest level down and kept in a static, so the processor is queried on the
  // first call only.
  static const TSimdLevel best = SimdLevelSupported(TSimdLevel::Avx512Vbmi) ? TSimdLevel::Avx512Vbmi
                                 : SimdLevelSupported(TSimdLevel::Avx512)   ? TSimdLevel::Avx512
                                 : SimdLevelSupported(TSimdLevel::Avx2)     ? TSimdLevel::Avx2
                                                                            : TSimdLevel::Portable;
  return best;
}

void StrecthFast(TBitmap& source, TBitmap& dest, ResampleFilterProc filter, float width, TSimdLevel level, int threads,
                 TResampleLight light, TResampleAlign align) {
  // Checked before any pass runs, since a kernel using instructions the processor lacks would
  // fault.
  if (!SimdLevelSupported(level)) throw EInvalidArgument("Instruction set not supported by this processor");
  StrecthWith(source, dest, filter, width, {HorizontalFast, VerticalFast}, level, nullptr, threads,
              light == TResampleLight::Linear ? &LightFast : nullptr, align);
}

}  // namespace resample_detail
