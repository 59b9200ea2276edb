// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Internals of the resampler shared by the exact and the fast passes, and exposed to the tests.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "resample/Resample.h"

namespace resample_detail {

// One entry of a contributor list: a source column (or row) and its weight.
struct TContributor {
  int Pixel;
  float Weight;
};

// The contributor lists of every destination column (or row), stored flat: list i is
// Entries[Start[i] .. Start[i + 1]), in the order the candidates were found. Candidates[k] is the position of
// entry k before reflection: it rises by at least one along a list (candidates of weight 0 are left out), and
// Entries[k].Pixel == ReflectIndex(Candidates[k], source extent).
struct TContributorLists {
  std::vector<std::size_t> Start;
  std::vector<TContributor> Entries;
  std::vector<int> Candidates;

  int Count() const { return static_cast<int>(Start.size()) - 1; }
  const TContributor* Begin(int i) const { return Entries.data() + Start[i]; }
  const TContributor* End(int i) const { return Entries.data() + Start[i + 1]; }
};

// Mirrors a candidate index into 0..extent-1: j < 0 gives -j, j >= extent gives 2*extent-1-j, repeated until
// inside (pixel 0 is not repeated at the low edge, the last pixel is at the high edge).
int ReflectIndex(std::int64_t j, int extent);

// The lists for resampling `sourceExtent` pixels to `destExtent` (both >= 1) with filter and support width, the
// destination's pixels placed by align. A destination of one pixel from several is centred on the middle of the
// source either way.
TContributorLists BuildContributors(int sourceExtent, int destExtent, ResampleFilterProc filter, float width,
                                    TResampleAlign align = TResampleAlign::Ends);

// A channel sum after one more entry, exactly as designed: the product and the sum formed with a 64-bit
// significand, the result stored as a 32-bit float. Raises "Floating point overflow" past the float range.
float AccumulateExact(float sum, std::uint8_t pixel, float weight);

// A channel sum turned into a byte: above 255 gives 255, below 0 gives 0, otherwise half to even.
std::uint8_t SumToByte(float sum);

// The instruction sets the fast passes can use; Portable runs everywhere.
// Avx512Vbmi: the AVX-512 kernels, whose streaming pass also permutes bytes across the vector (Ice Lake and later).
enum class TSimdLevel { Portable, Avx2, Avx512, Avx512Vbmi };

// Whether this processor runs the level.
bool SimdLevelSupported(TSimdLevel level);
// The widest level this processor runs.
TSimdLevel BestSimdLevel();

// Strecth with the plain reference passes (the oracle of the tests).
void StrecthExact(TBitmap& source, TBitmap& dest, ResampleFilterProc filter, float width,
                  TResampleLight light = TResampleLight::CodeValues, TResampleAlign align = TResampleAlign::Ends);
// Strecth with the fast passes of one level (which must be supported); equal to the byte with StrecthExact. Linear
// light has one fast path for every level.
void StrecthFast(TBitmap& source, TBitmap& dest, ResampleFilterProc filter, float width, TSimdLevel level,
                 int threads = 1, TResampleLight light = TResampleLight::CodeValues,
                 TResampleAlign align = TResampleAlign::Ends);

struct TStreamPlan;

// One pass's lists and what the fast passes learn from them, made once per change of size and kept for the next
// picture of the same sizes (the window renders the same frame size again on every change).
struct TPassPlan {
  TContributorLists Lists;
  std::vector<std::uint8_t> Kinds;            // the TListKind of each list
  std::unique_ptr<const TStreamPlan> Stream;  // the streaming horizontal pass's plan, where it suits the lists
  ~TPassPlan();
};

// The plan for resampling `sourceExtent` pixels to `destExtent` with filter, support width and alignment, from a
// small cache shared by all threads. Raises what BuildContributors raises.
std::shared_ptr<const TPassPlan> PlanPass(int sourceExtent, int destExtent, ResampleFilterProc filter, float width,
                                          TResampleAlign align);

// A 24-bit picture as rows of bytes: blue, green, red per pixel; rows Stride bytes apart.
struct TPlane {
  std::uint8_t* Bits;
  std::ptrdiff_t Stride;
  int Width;
  int Height;
  std::uint8_t* Row(int y) const { return Bits + Stride * y; }
  // Rows y0 .. y1-1 as a picture of their own.
  TPlane Rows(int y0, int y1) const { return {Row(y0), Stride, Width, y1 - y0}; }
  // Pixels x0 .. x1-1 of every row (3 bytes each) as a picture of their own.
  TPlane Columns(int x0, int x1) const { return {Bits + 3 * std::ptrdiff_t(x0), Stride, x1 - x0, Height}; }
};

// The work image of linear light: per pixel blue, green, red as light 0 to LinearWhite; rows Stride elements apart.
struct TLightPlane {
  std::uint16_t* Bits;
  std::ptrdiff_t Stride;
  int Width;
  int Height;
  std::uint16_t* Row(int y) const { return Bits + Stride * y; }
  TLightPlane Rows(int y0, int y1) const { return {Row(y0), Stride, Width, y1 - y0}; }
  TLightPlane Columns(int x0, int x1) const { return {Bits + 3 * std::ptrdiff_t(x0), Stride, x1 - x0, Height}; }
};

// The passes of one path: rows of source resampled into work by the horizontal lists; columns of work into dest
// by the vertical lists.
// The horizontal pass may be given any band of rows of source and work, the vertical pass any band of columns of work
// and dest.
struct TPasses {
  void (*Horizontal)(const TPlane& source, const TPlane& work, const TPassPlan& plan, TSimdLevel level);
  void (*Vertical)(const TPlane& work, const TPlane& dest, const TPassPlan& plan, TSimdLevel level);
};

// Resampling in linear light, in the same two passes over the same lists. Each channel sum is formed in double,
// one entry at a time in list order from 0: the product of a light (16 bits) and a float weight (24 bits) is
// exact in double, so every step rounds once, and a fused multiply-add, vector lanes or the order in which sums
// are taken give the same sums. No sum can leave the double range. Between the passes the work image holds light
// as 16-bit integers (TLightPlane): the horizontal sum clamped to 0 ... LinearWhite and rounded half to even, steps
// of 1/65535 of white, 20 of them between the two darkest code values (bytes of light would merge the 14 darkest
// code values into two). The vertical sum goes to the byte of nearest light (SRGBOfLight) directly.
struct TLightPasses {
  void (*Horizontal)(const TPlane& source, const TLightPlane& work, const TPassPlan& plan);
  void (*Vertical)(const TLightPlane& work, const TPlane& dest, const TPassPlan& plan);
};

// A horizontal sum of light as the work image holds it.
std::uint16_t SumToLight(double sum);

// Validation, pixel formats, plans and work image around the passes; both paths run through it. With light, the
// passes of linear light run instead of passes.
// With an area, only that rectangle of source is read (it has 24-bit rows already and is not converted).
// threads and align as in TResampleOptions.
void StrecthWith(TBitmap& source, TBitmap& dest, ResampleFilterProc filter, float width, const TPasses& passes,
                 TSimdLevel level, const TRect* area = nullptr, int threads = 1, const TLightPasses* light = nullptr,
                 TResampleAlign align = TResampleAlign::Ends);

void HorizontalExact(const TPlane& source, const TPlane& work, const TPassPlan& plan, TSimdLevel level);
void VerticalExact(const TPlane& work, const TPlane& dest, const TPassPlan& plan, TSimdLevel level);
void HorizontalFast(const TPlane& source, const TPlane& work, const TPassPlan& plan, TSimdLevel level);
void VerticalFast(const TPlane& work, const TPlane& dest, const TPassPlan& plan, TSimdLevel level);

// The passes of linear light: the plain ones (one sum at a time, the oracle) and the fast ones (several rows' or
// a whole row's sums side by side).
void HorizontalLightExact(const TPlane& source, const TLightPlane& work, const TPassPlan& plan);
void VerticalLightExact(const TLightPlane& work, const TPlane& dest, const TPassPlan& plan);
void HorizontalLightFast(const TPlane& source, const TLightPlane& work, const TPassPlan& plan);
void VerticalLightFast(const TLightPlane& work, const TPlane& dest, const TPassPlan& plan);
inline constexpr TLightPasses LightExact = {HorizontalLightExact, VerticalLightExact};
inline constexpr TLightPasses LightFast = {HorizontalLightFast, VerticalLightFast};

}  // namespace resample_detail
