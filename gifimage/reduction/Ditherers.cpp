// SPDX-License-Identifier: GPL-2.0-or-later
#include "gifimage/reduction/Ditherers.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <new>
#include <string>
#include <type_traits>
#include <utility>

#include "gifimage/reduction/DitherMethods.h"
#include "gifimage/reduction/LinearLight.h"
#include "platform/Errors.h"

namespace {

// Entries 0 to 255 of palette (none for nullptr).
std::vector<TPaletteEntry> PaletteEntries(HPALETTE palette) {
  std::vector<TPaletteEntry> entries(256);
  entries.resize(static_cast<std::size_t>(std::max(GetPaletteEntries(palette, 0, 256, entries.data()), 0)));
  return entries;
}

// The luminance in linear light of an sRGB colour.
inline int LuminanceOf(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  return LinearLuminance(SRGBToLinear[red], SRGBToLinear[green], SRGBToLinear[blue]);
}

// count error rows of slots signed 32-bit slots each, in one zeroed block.
std::vector<std::int32_t> AllocateRows(int count, int slots) {
  try {
    return std::vector<std::int32_t>(static_cast<std::size_t>(count) * static_cast<std::size_t>(slots), 0);
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory(SOutOfMemory);
  }
}

// v plus the error gathered for it, rounded by adding half the divisor and truncating toward zero, clamped to
// a byte. The error chosen from the clamped value is therefore never larger than 255 in size.
template <int Divisor>
inline int Corrected(int v, int weighted) {
  return std::clamp(v + (weighted + Divisor / 2) / Divisor, 0, 255);
}

// Adds weight x e to the slots of row Row of the table's kernel; r is the current position's slot in that row,
// d, d2 and d3 one, two and three pixels in the scan direction. Unrolled at compile time, the zero weights dropped.
template <const TKernelTable& K, int Row>
inline void SpreadRow(std::int32_t* r, int d, int d2, int d3, int e) {
  const auto tap = [&](auto column, int offset) {
    constexpr int w = K.Weights[Row][decltype(column)::value];
    if constexpr (w != 0) r[offset] += w * e;
  };
  tap(std::integral_constant<int, 0>{}, -d3), tap(std::integral_constant<int, 1>{}, -d2);
  tap(std::integral_constant<int, 2>{}, -d), tap(std::integral_constant<int, 3>{}, 0);
  tap(std::integral_constant<int, 4>{}, d), tap(std::integral_constant<int, 5>{}, d2);
  tap(std::integral_constant<int, 6>{}, d3);
}

// A kernel ditherer's template argument: names its table.
template <const TKernelTable& K>
struct TKernelOf {
  static constexpr const TKernelTable& Table = K;
};

// Calls f(std::integral_constant<int, i>) for i = 0 to N - 1, unrolled.
template <int N, class F>
inline void Unroll(F&& f) {
  [&]<int... I>(std::integer_sequence<int, I...>) { (f(std::integral_constant<int, I>{}), ...); }
  (std::make_integer_sequence<int, N>{});
}

// The first and last columns (0 to 6) of a kernel row that carry a weight; 3 (the pixel's own) for a row without
// any. Every kernel's row 0 has weights after column 3 only (KernelsSound, DitherMethods.h).
constexpr int FirstColumn(const TKernelTable& k, int row) {
  for (int column = 0; column < 7; ++column)
    if (k.Weights[row][column] != 0) return column;
  return 3;
}
constexpr int LastColumn(const TKernelTable& k, int row) {
  for (int column = 6; column >= 0; --column)
    if (k.Weights[row][column] != 0) return column;
  return 3;
}

// Red, green, blue and an unused lane of one slot, for the window of running sums. may_alias: the slots are
// stored as int32 rows.
typedef std::int32_t TLanes __attribute__((vector_size(16), may_alias));
static_assert(__STDCPP_DEFAULT_NEW_ALIGNMENT__ >= alignof(TLanes));

// The row loop of the kernel ditherers: count pixels in direction Dir from slot position of the rows (each of
// four-lane slots, as TKernelDitherer keeps them). step(k, total, error) quantizes the pixel k steps on
// (k = Dir x i), total being red, green and blue gathered for it, and sets the error to spread. The shares are
// gathered in running sums that move with the pixel: those for the pixel's own row per channel (on the chain from
// one pixel to the next), those for the rows below in four lanes. Each slot below is written once, when no later
// pixel reaches it, and the sums are emptied into the slots at the end, so the rows end exactly as adding share
// by share leaves them.
template <const TKernelTable& K, int Dir, class PixelStep>
inline void GatherSpan(std::int32_t* const (&slotRows)[4], int position, int count, PixelStep step) {
  TLanes* rows[4] = {};
  for (int r = 0; r < K.Rows; ++r) rows[r] = reinterpret_cast<TLanes*>(slotRows[r]) + position;
  // carried[c][j], window[r][j]: the shares gathered so far for the slot j - 3 pixels on (in the scan direction),
  // channel c of row 0 and row r below; in row 0 they add to what earlier rows left in the slot. Indexed by
  // constants only, so they live in registers.
  int carried[3][7] = {};
  TLanes window[4][7] = {};
  constexpr int last0 = LastColumn(K, 0);
  // Offsets rather than moving pointers: a right-to-left row ends at column 0, and no pointer may step before it.
  for (std::ptrdiff_t i = 0; i < count; ++i) {
    const std::ptrdiff_t k = Dir * i;
    const TLanes slot = rows[0][k];
    const int total[3] = {slot[0] + carried[0][3], slot[1] + carried[1][3], slot[2] + carried[2][3]};
    int error[3];
    step(k, total, error);
    Unroll<3>([&](auto c) {
      int(&w)[7] = carried[c];
      Unroll<7>([&](auto column) {
        constexpr int weight = K.Weights[0][column];
        if constexpr (weight != 0) w[column] += weight * error[c];
      });
      Unroll<7>([&](auto column) {
        if constexpr (column >= 3 && column < last0) w[column] = w[column + 1];
      });
      w[last0] = 0;
    });
    const TLanes e = {error[0], error[1], error[2], 0};
    Unroll<K.Rows - 1>([&](auto below) {
      constexpr int r = below + 1, first = FirstColumn(K, r), last = LastColumn(K, r);
      TLanes(&w)[7] = window[r];
      Unroll<7>([&](auto column) {
        constexpr int weight = K.Weights[r][column];
        if constexpr (weight != 0) w[column] += weight * e;
      });
      // The first column's slot is complete: no later pixel reaches back that far.
      rows[r][k + (first - 3) * Dir] += w[first];
      Unroll<7>([&](auto column) {
        // For a row whose span is empty both bounds meet: the test is meant to be false there.
        // NOLINTNEXTLINE(misc-redundant-expression)
        if constexpr (column >= first && column < last) w[column] = w[column + 1];
      });
      w[last] = TLanes{};
    });
  }
  if (count > 0) {
    // What the sums still hold, for the slots from the next pixel's position on.
    const std::ptrdiff_t next = Dir * static_cast<std::ptrdiff_t>(count);
    Unroll<7>([&](auto column) {
      if constexpr (column >= 3 && column < last0)
        rows[0][next + (column - 3) * Dir] += TLanes{carried[0][column], carried[1][column], carried[2][column], 0};
    });
    Unroll<K.Rows - 1>([&](auto below) {
      constexpr int r = below + 1, first = FirstColumn(K, r), last = LastColumn(K, r);
      Unroll<7>([&](auto column) {
        // NOLINTNEXTLINE(misc-redundant-expression): as above, false for an empty span
        if constexpr (column >= first && column < last) rows[r][next + (column - 3) * Dir] += window[r][column];
      });
    });
  }
}

}  // namespace

// --- TDitherEngine

TDitherEngine::TDitherEngine(int width, TColorLookup& lookup) : FWidth(std::max(width, 0)), FLookup(&lookup) {
  if (dynamic_cast<TFastColorLookup*>(&lookup)) {
    FLookupKind = TLookupKind::Fast;
  } else if (dynamic_cast<TNetscapeColorLookup*>(&lookup)) {
    FLookupKind = TLookupKind::Netscape;
  } else if (dynamic_cast<TGrayScaleLookup*>(&lookup)) {
    FLookupKind = TLookupKind::GrayScale;
  } else if (dynamic_cast<TMonochromeLookup*>(&lookup)) {
    FLookupKind = TLookupKind::Monochrome;
  }
}

template <class L>
std::uint8_t TDitherEngine::Step(L& lookup, std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                                 std::uint8_t& outRed, std::uint8_t& outGreen, std::uint8_t& outBlue) {
  const std::uint8_t index = lookup.MatchColor(red, green, blue, outRed, outGreen, outBlue);
  AdvanceColumn();
  return index;
}

std::uint8_t TDitherEngine::QuantizePixel(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t& outRed,
                                          std::uint8_t& outGreen, std::uint8_t& outBlue) {
  return WithLookup([&](auto& lookup) { return Step(lookup, red, green, blue, outRed, outGreen, outBlue); });
}

void TDitherEngine::StartNextRow() {
  FDirection = -FDirection;
  FColumn = FDirection > 0 ? 0 : FWidth - 1;
}

void TDitherEngine::QuantizeRow(const std::uint8_t* source, std::uint8_t* dest) {
  WithLookup([&](auto& lookup) {
    RunRow(source, dest, [&](std::uint8_t r, std::uint8_t g, std::uint8_t b) {
      std::uint8_t outR, outG, outB;
      return Step(lookup, r, g, b, outR, outG, outB);
    });
  });
}

// --- TFloydSteinbergDitherer

namespace {

// Calls the lookup's MatchColor without virtual dispatch when its class is final; TFastColorLookup has its own
// row matcher.
template <class L>
struct TPlainMatcher {
  L* Lookup;
  // red, green and blue 0 to 255.
  std::uint8_t MatchColor(int red, int green, int blue, std::uint8_t& outRed, std::uint8_t& outGreen,
                          std::uint8_t& outBlue) const {
    return Lookup->MatchColor(static_cast<std::uint8_t>(red), static_cast<std::uint8_t>(green),
                              static_cast<std::uint8_t>(blue), outRed, outGreen, outBlue);
  }
};

template <class L>
auto RowMatcherOf(L& lookup) {
  if constexpr (std::is_same_v<L, TFastColorLookup>) {
    return TFastColorLookup::TRowMatcher(lookup);
  } else {
    return TPlainMatcher<L>{&lookup};
  }
}

// One channel of one Floyd-Steinberg pixel: slot is the pixel's own slot, already read; e the pixel's error.
// Without an error nothing is shifted on: the slot keeps what it held, pending and previous wait for the next
// error.
static_assert(FloydSteinbergKernel.Weights[0][4] == 7 && FloydSteinbergKernel.Weights[1][2] == 3 &&
              FloydSteinbergKernel.Weights[1][3] == 5 && FloydSteinbergKernel.Weights[1][4] == 1);
inline void DiffuseFloydSteinberg(int e, std::int32_t& slot, int& carried, int& previous, int& pending) {
  carried = 7 * e;
  if (e != 0) {
    slot = pending + 3 * e;
    pending = previous + 5 * e;
    previous = e;
  }
}

}  // namespace

TFloydSteinbergDitherer::TFloydSteinbergDitherer(int width, TColorLookup& lookup)
    : TDitherEngine(width, lookup), FErrors(AllocateRows(3, FWidth + 2)) {}

template <int Dir, class M>
void TFloydSteinbergDitherer::RunSpan(const M& match, const std::uint8_t* pixel, std::uint8_t* out, int count) {
  // A local copy: the byte stores below may alias anything reachable, but not a local.
  const M localMatch = match;
  std::int32_t* slot = FErrors.data() + 3 * static_cast<std::ptrdiff_t>(FPosition);
  int carriedR = FRunning[0].Carried, previousR = FRunning[0].Previous, pendingR = FRunning[0].Pending;
  int carriedG = FRunning[1].Carried, previousG = FRunning[1].Previous, pendingG = FRunning[1].Pending;
  int carriedB = FRunning[2].Carried, previousB = FRunning[2].Previous, pendingB = FRunning[2].Pending;
  // Offsets rather than moving pointers: a right-to-left row ends at column 0, and no pointer may step before it.
  for (std::ptrdiff_t i = 0; i < count; ++i) {
    const std::ptrdiff_t k = Dir * i;
    const std::uint8_t* p = pixel + 3 * k;
    std::int32_t* s = slot + 3 * k;
    const int red = Corrected<16>(p[2], s[0] + carriedR);
    const int green = Corrected<16>(p[1], s[1] + carriedG);
    const int blue = Corrected<16>(p[0], s[2] + carriedB);
    std::uint8_t chosenR, chosenG, chosenB;
    out[k] = localMatch.MatchColor(red, green, blue, chosenR, chosenG, chosenB);
    DiffuseFloydSteinberg(red - chosenR, s[0], carriedR, previousR, pendingR);
    DiffuseFloydSteinberg(green - chosenG, s[1], carriedG, previousG, pendingG);
    DiffuseFloydSteinberg(blue - chosenB, s[2], carriedB, previousB, pendingB);
  }
  FRunning[0] = {carriedR, previousR, pendingR};
  FRunning[1] = {carriedG, previousG, pendingG};
  FRunning[2] = {carriedB, previousB, pendingB};
  FPosition += Dir * count;
  FColumn += Dir * count;
}

std::uint8_t TFloydSteinbergDitherer::QuantizePixel(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                                                    std::uint8_t& outRed, std::uint8_t& outGreen,
                                                    std::uint8_t& outBlue) {
  const std::uint8_t pixel[3] = {blue, green, red};
  std::uint8_t index = 0;
  WithLookup([&](auto& lookup) {
    const auto match = RowMatcherOf(lookup);
    // One pixel through the row loop; the chosen colour also goes to the caller's out bytes.
    struct TCapture {
      const decltype(match)* Inner;
      std::uint8_t *R, *G, *B;
      std::uint8_t MatchColor(int r, int g, int b, std::uint8_t& outR, std::uint8_t& outG, std::uint8_t& outB) const {
        const std::uint8_t i = Inner->MatchColor(r, g, b, outR, outG, outB);
        *R = outR, *G = outG, *B = outB;
        return i;
      }
    } capture{&match, &outRed, &outGreen, &outBlue};
    if (FDirection > 0) {
      RunSpan<1>(capture, pixel, &index, 1);
    } else {
      RunSpan<-1>(capture, pixel, &index, 1);
    }
  });
  return index;
}

void TFloydSteinbergDitherer::StartNextRow() {
  // The position is one past the row's last pixel: pending is that slot's whole total.
  for (int c = 0; c < 3; ++c) {
    FErrors[3 * static_cast<std::size_t>(FPosition) + c] = FRunning[c].Pending;
    FRunning[c] = TRunning{};
  }
  TDitherEngine::StartNextRow();
  FPosition = FDirection > 0 ? 0 : FWidth + 1;
}

void TFloydSteinbergDitherer::QuantizeRow(const std::uint8_t* source, std::uint8_t* dest) {
  if (FColumn >= 0 && FColumn < FWidth) {
    const std::uint8_t* pixel = source + 3 * static_cast<std::ptrdiff_t>(FColumn);
    std::uint8_t* out = dest + FColumn;
    WithLookup([&](auto& lookup) {
      const auto match = RowMatcherOf(lookup);
      if (FDirection > 0) {
        RunSpan<1>(match, pixel, out, FWidth - FColumn);
      } else {
        RunSpan<-1>(match, pixel, out, FColumn + 1);
      }
    });
  }
  StartNextRow();
}

// --- TKernelDitherer and its kernels

TKernelDitherer::TKernelDitherer(int width, TColorLookup& lookup, int divisor, int rows)
    : TDitherEngine(width, lookup), FDivisor(divisor), FRowCount(rows), FErrors(AllocateRows(rows, 4 * (FWidth + 6))) {
  for (int k = 0; k < rows; ++k) FRows[k] = FErrors.data() + static_cast<std::size_t>(k) * 4 * (FWidth + 6);
}

template <class Kernel, class L>
std::uint8_t TKernelDitherer::Step(L& lookup, std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                                   std::uint8_t& outRed, std::uint8_t& outGreen, std::uint8_t& outBlue) {
  constexpr const TKernelTable& K = Kernel::Table;
  const int p = 4 * FPosition;
  const int corrected[3] = {Corrected<K.Divisor>(red, FRows[0][p]), Corrected<K.Divisor>(green, FRows[0][p + 1]),
                            Corrected<K.Divisor>(blue, FRows[0][p + 2])};
  const std::uint8_t index =
      lookup.MatchColor(static_cast<std::uint8_t>(corrected[0]), static_cast<std::uint8_t>(corrected[1]),
                        static_cast<std::uint8_t>(corrected[2]), outRed, outGreen, outBlue);
  AdvanceColumn();
  const int chosen[3] = {outRed, outGreen, outBlue};
  const int d = 4 * FDirection;
  for (int c = 0; c < 3; ++c) {
    if (const int e = corrected[c] - chosen[c]) {
      SpreadRow<K, 0>(FRows[0] + p + c, d, 2 * d, 3 * d, e);
      SpreadRow<K, 1>(FRows[1] + p + c, d, 2 * d, 3 * d, e);
      if constexpr (K.Rows > 2) SpreadRow<K, 2>(FRows[2] + p + c, d, 2 * d, 3 * d, e);
      if constexpr (K.Rows > 3) SpreadRow<K, 3>(FRows[3] + p + c, d, 2 * d, 3 * d, e);
    }
  }
  FPosition += FDirection;
  return index;
}

template <class Kernel, int Dir, class M>
void TKernelDitherer::RunSpan(const M& match, const std::uint8_t* pixel, std::uint8_t* out, int count) {
  constexpr const TKernelTable& K = Kernel::Table;
  // A local copy: the byte stores below may alias anything reachable, but not a local.
  const M localMatch = match;
  GatherSpan<K, Dir>(FRows, FPosition, count, [&](std::ptrdiff_t k, const int(&total)[3], int(&error)[3]) {
    const std::uint8_t* p = pixel + 3 * k;
    const int red = Corrected<K.Divisor>(p[2], total[0]);
    const int green = Corrected<K.Divisor>(p[1], total[1]);
    const int blue = Corrected<K.Divisor>(p[0], total[2]);
    std::uint8_t chosenR, chosenG, chosenB;
    out[k] = localMatch.MatchColor(red, green, blue, chosenR, chosenG, chosenB);
    error[0] = red - chosenR, error[1] = green - chosenG, error[2] = blue - chosenB;
  });
  FPosition += Dir * count;
  FColumn += Dir * count;
}

void TKernelDitherer::StartNextRow() {
  const std::size_t slots = 4 * static_cast<std::size_t>(FWidth + 6);
  std::fill_n(FRows[0], slots, 0);
  std::rotate(FRows, FRows + 1, FRows + FRowCount);
  TDitherEngine::StartNextRow();
  FPosition = FDirection > 0 ? 3 : FWidth + 2;
}

template <class Kernel>
std::uint8_t TKernelDitherer::QuantizePixelWith(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                                                std::uint8_t& outRed, std::uint8_t& outGreen, std::uint8_t& outBlue) {
  return WithLookup([&](auto& lookup) { return Step<Kernel>(lookup, red, green, blue, outRed, outGreen, outBlue); });
}

template <class Kernel>
void TKernelDitherer::QuantizeRowWith(const std::uint8_t* source, std::uint8_t* dest) {
  if (FColumn >= 0 && FColumn < FWidth) {
    const std::uint8_t* pixel = source + 3 * static_cast<std::ptrdiff_t>(FColumn);
    std::uint8_t* out = dest + FColumn;
    WithLookup([&](auto& lookup) {
      const auto match = RowMatcherOf(lookup);
      if (FDirection > 0) {
        RunSpan<Kernel, 1>(match, pixel, out, FWidth - FColumn);
      } else {
        RunSpan<Kernel, -1>(match, pixel, out, FColumn + 1);
      }
    });
  }
  StartNextRow();
}

template <const TKernelTable& Kernel>
TTableDitherer<Kernel>::TTableDitherer(int width, TColorLookup& lookup)
    : TKernelDitherer(width, lookup, Kernel.Divisor, Kernel.Rows) {}

template <const TKernelTable& Kernel>
std::uint8_t TTableDitherer<Kernel>::QuantizePixel(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                                                   std::uint8_t& outRed, std::uint8_t& outGreen,
                                                   std::uint8_t& outBlue) {
  return QuantizePixelWith<TKernelOf<Kernel>>(red, green, blue, outRed, outGreen, outBlue);
}

template <const TKernelTable& Kernel>
void TTableDitherer<Kernel>::QuantizeRow(const std::uint8_t* source, std::uint8_t* dest) {
  QuantizeRowWith<TKernelOf<Kernel>>(source, dest);
}

// The ditherers Ditherers.h names (MakeDitherer instantiates every catalogue kernel's in any case).
template class TTableDitherer<StuckiKernel>;
template class TTableDitherer<SierraKernel>;
template class TTableDitherer<JaJuNiKernel>;
template class TTableDitherer<SteveArcheKernel>;
template class TTableDitherer<BurkesKernel>;
template class TTableDitherer<AtkinsonKernel>;
template class TTableDitherer<Sierra2Kernel>;
template class TTableDitherer<SierraLiteKernel>;

// --- Tuned diffusion: strength and linear light

namespace {

// One kernel with strength and linear light. Slots are kept for rows 0 to 3 with three columns of margin on each
// side, whatever the kernel's reach, in four lanes as TKernelDitherer keeps them; QuantizePixel adds share by
// share (the reference), QuantizeRow runs GatherSpan. In linear light a pixel's error is at most 65535 and a slot
// gathers at most divisor x 100 x 65535 (1.32e9 for the largest divisor, 200): within 32 bits.
template <const TKernelTable& K>
class TTunedDitherer final : public TDitherEngine {
  static_assert(static_cast<std::int64_t>(K.Divisor) * 100 * LinearWhite < INT32_MAX);

 public:
  TTunedDitherer(int width, TColorLookup& lookup, const TDitherOptions& options, HPALETTE palette)
      : TDitherEngine(width, lookup),
        FStrength(std::clamp(options.Strength, 0, 100)),
        FErrors(AllocateRows(4, 4 * (FWidth + 6))) {
    for (int k = 0; k < 4; ++k) FRows[k] = FErrors.data() + static_cast<std::size_t>(k) * 4 * (FWidth + 6);
    if (options.LinearLight) {
      const std::vector<TPaletteEntry> entries = PaletteEntries(palette);
      if (TGreyLevels::AllGreys(entries)) {
        FGreys = std::make_unique<TGreyLevels>(entries, options.PaletteLight);
      } else if (!entries.empty()) {
        FLinear = std::make_unique<TLinearLookup>(entries);
      }
    }
  }

  std::uint8_t QuantizePixel(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t& outRed,
                             std::uint8_t& outGreen, std::uint8_t& outBlue) override {
    if (FGreys) return GreyStep(red, green, blue, outRed, outGreen, outBlue);
    if (FLinear) return LinearStep(red, green, blue, outRed, outGreen, outBlue);
    return WithLookup([&](auto& lookup) { return Step(lookup, red, green, blue, outRed, outGreen, outBlue); });
  }

  void StartNextRow() override {
    std::fill_n(FRows[0], 4 * static_cast<std::size_t>(FWidth + 6), 0);
    std::rotate(FRows, FRows + 1, FRows + 4);
    TDitherEngine::StartNextRow();
    FPosition = FDirection > 0 ? 3 : FWidth + 2;
  }

  void QuantizeRow(const std::uint8_t* source, std::uint8_t* dest) override {
    if (FColumn >= 0 && FColumn < FWidth) {
      const std::uint8_t* pixel = source + 3 * static_cast<std::ptrdiff_t>(FColumn);
      std::uint8_t* out = dest + FColumn;
      if (FDirection > 0) {
        RunSpan<1>(pixel, out, FWidth - FColumn);
      } else {
        RunSpan<-1>(pixel, out, FColumn + 1);
      }
    }
    StartNextRow();
  }

 private:
  static constexpr int Divisor = K.Divisor * 100;

  // v plus its share of the gathered error, rounded as Corrected does, clamped to 0 ... top.
  static int Correct(int v, int weighted, int top) {
    return std::clamp(v + (weighted + Divisor / 2) / Divisor, 0, top);
  }

  template <int Dir>
  void RunSpan(const std::uint8_t* pixel, std::uint8_t* out, int count) {
    // Locals: the byte stores below may alias anything reachable, but not a local.
    const int strength = FStrength;
    if (const TGreyLevels* greys = FGreys.get()) {
      GatherSpan<K, Dir>(FRows, FPosition, count, [&](std::ptrdiff_t k, const int(&total)[3], int(&error)[3]) {
        const std::uint8_t* p = pixel + 3 * k;
        const int y = Correct(LuminanceOf(p[2], p[1], p[0]), total[0], LinearWhite);
        int chosen;
        out[k] = greys->Nearest(y, chosen);
        error[0] = (y - chosen) * strength, error[1] = 0, error[2] = 0;
      });
    } else if (TLinearLookup* linear = FLinear.get()) {
      GatherSpan<K, Dir>(FRows, FPosition, count, [&](std::ptrdiff_t k, const int(&total)[3], int(&error)[3]) {
        const std::uint8_t* p = pixel + 3 * k;
        const int red = Correct(SRGBToLinear[p[2]], total[0], LinearWhite);
        const int green = Correct(SRGBToLinear[p[1]], total[1], LinearWhite);
        const int blue = Correct(SRGBToLinear[p[0]], total[2], LinearWhite);
        int chosenR, chosenG, chosenB;
        out[k] = linear->Match(red, green, blue, chosenR, chosenG, chosenB);
        error[0] = (red - chosenR) * strength, error[1] = (green - chosenG) * strength;
        error[2] = (blue - chosenB) * strength;
      });
    } else {
      WithLookup([&](auto& lookup) {
        const auto match = RowMatcherOf(lookup);
        GatherSpan<K, Dir>(FRows, FPosition, count, [&](std::ptrdiff_t k, const int(&total)[3], int(&error)[3]) {
          const std::uint8_t* p = pixel + 3 * k;
          const int red = Correct(p[2], total[0], 255);
          const int green = Correct(p[1], total[1], 255);
          const int blue = Correct(p[0], total[2], 255);
          std::uint8_t chosenR, chosenG, chosenB;
          out[k] = match.MatchColor(red, green, blue, chosenR, chosenG, chosenB);
          error[0] = (red - chosenR) * strength, error[1] = (green - chosenG) * strength;
          error[2] = (blue - chosenB) * strength;
        });
      });
    }
    FPosition += Dir * count;
    FColumn += Dir * count;
  }

  // Spreads each channel's error (corrected less chosen) from the current position and moves on.
  void Diffuse(const int (&corrected)[3], const int (&chosen)[3]) {
    const int p = 4 * FPosition, d = 4 * FDirection;
    for (int c = 0; c < 3; ++c) {
      if (const int e = corrected[c] - chosen[c]) {
        const int scaled = e * FStrength;
        SpreadRow<K, 0>(FRows[0] + p + c, d, 2 * d, 3 * d, scaled);
        SpreadRow<K, 1>(FRows[1] + p + c, d, 2 * d, 3 * d, scaled);
        if constexpr (K.Rows > 2) SpreadRow<K, 2>(FRows[2] + p + c, d, 2 * d, 3 * d, scaled);
        if constexpr (K.Rows > 3) SpreadRow<K, 3>(FRows[3] + p + c, d, 2 * d, 3 * d, scaled);
      }
    }
    FPosition += FDirection;
  }

  template <class L>
  std::uint8_t Step(L& lookup, std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t& outRed,
                    std::uint8_t& outGreen, std::uint8_t& outBlue) {
    const int p = 4 * FPosition;
    const int corrected[3] = {Correct(red, FRows[0][p], 255), Correct(green, FRows[0][p + 1], 255),
                              Correct(blue, FRows[0][p + 2], 255)};
    const std::uint8_t index =
        lookup.MatchColor(static_cast<std::uint8_t>(corrected[0]), static_cast<std::uint8_t>(corrected[1]),
                          static_cast<std::uint8_t>(corrected[2]), outRed, outGreen, outBlue);
    AdvanceColumn();
    Diffuse(corrected, {outRed, outGreen, outBlue});
    return index;
  }

  std::uint8_t LinearStep(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t& outRed,
                          std::uint8_t& outGreen, std::uint8_t& outBlue) {
    const int p = 4 * FPosition;
    const int corrected[3] = {Correct(SRGBToLinear[red], FRows[0][p], LinearWhite),
                              Correct(SRGBToLinear[green], FRows[0][p + 1], LinearWhite),
                              Correct(SRGBToLinear[blue], FRows[0][p + 2], LinearWhite)};
    int chosen[3];
    const std::uint8_t index =
        FLinear->Match(corrected[0], corrected[1], corrected[2], chosen[0], chosen[1], chosen[2]);
    const TPaletteEntry& colour = FLinear->Entry(index);
    outRed = colour.peRed, outGreen = colour.peGreen, outBlue = colour.peBlue;
    AdvanceColumn();
    Diffuse(corrected, chosen);
    return index;
  }

  // Linear light on a palette of greys: the luminance in lane 0, the other lanes stay 0.
  std::uint8_t GreyStep(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t& outRed,
                        std::uint8_t& outGreen, std::uint8_t& outBlue) {
    const int corrected[3] = {Correct(LuminanceOf(red, green, blue), FRows[0][4 * FPosition], LinearWhite), 0, 0};
    int chosen[3] = {0, 0, 0};
    const std::uint8_t index = FGreys->Nearest(corrected[0], chosen[0]);
    const TPaletteEntry& colour = FGreys->Entry(index);
    outRed = colour.peRed, outGreen = colour.peGreen, outBlue = colour.peBlue;
    AdvanceColumn();
    Diffuse(corrected, chosen);
    return index;
  }

  int FStrength;
  // Rows 0 to 3 of Width() + 6 four-lane slots, in one block; FRows[k] is row k.
  std::vector<std::int32_t> FErrors;
  std::int32_t* FRows[4] = {};
  int FPosition = 3;
  // Linear light: FGreys for a palette of greys only, FLinear for any other; neither: sRGB, through the lookup.
  std::unique_ptr<TGreyLevels> FGreys;
  std::unique_ptr<TLinearLookup> FLinear;
};

// --- Ordered dithering

// The rules are MakeDitherer's. The map is indexed by picture column and row, so the scan direction does not
// matter; the calling contract is kept all the same.
class TOrderedDitherer final : public TDitherEngine {
 public:
  TOrderedDitherer(int width, TColorLookup& lookup, const TThresholdMatrix& matrix, const TDitherOptions& options,
                   HPALETTE palette)
      : TDitherEngine(width, lookup), FOrder(matrix.Order) {
    for (int y = 0; y < FOrder; ++y)
      for (int x = 0; x < FOrder; ++x) FMap[y * 8 + x] = matrix.Cells[y][x];
    const std::vector<TPaletteEntry> entries = PaletteEntries(palette);
    FGreys = TGreyLevels::AllGreys(entries);
    if (FGreys && options.LinearLight) {
      FLight = std::make_unique<TGreyLevels>(entries, options.PaletteLight);
    } else if (FGreys) {
      PrepareGreys(entries);
    } else {
      PrepareOffsets(static_cast<int>(entries.size()));
    }
  }

  std::uint8_t QuantizePixel(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t& outRed,
                             std::uint8_t& outGreen, std::uint8_t& outBlue) override {
    return WithLookup([&](auto& lookup) { return Step(lookup, red, green, blue, outRed, outGreen, outBlue); });
  }

  void StartNextRow() override {
    ++FRow;
    TDitherEngine::StartNextRow();
  }

  void QuantizeRow(const std::uint8_t* source, std::uint8_t* dest) override {
    std::uint8_t outR, outG, outB;
    WithLookup([&](auto& lookup) {
      RunRow(source, dest,
             [&](std::uint8_t r, std::uint8_t g, std::uint8_t b) { return Step(lookup, r, g, b, outR, outG, outB); });
    });
  }

 private:
  // For every grey 0 to 255: the indexes of the adjacent palette greys around it, and how many of the map's
  // thresholds it passes (it becomes High where M < Passes).
  struct TGreyStep {
    std::uint8_t Low, High;
    std::uint8_t Passes;
    TPaletteEntry LowColour, HighColour;
  };

  void PrepareGreys(const std::vector<TPaletteEntry>& entries) {
    // The palette's greys, ascending, each with its lowest index.
    std::vector<std::pair<int, int>> levels;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const int grey = entries[i].peRed;
      if (std::none_of(levels.begin(), levels.end(), [&](const auto& l) { return l.first == grey; }))
        levels.emplace_back(grey, static_cast<int>(i));
    }
    std::sort(levels.begin(), levels.end());
    const int cells = FOrder * FOrder;
    for (int grey = 0; grey < 256; ++grey) {
      std::size_t above = 0;
      while (above < levels.size() && levels[above].first <= grey) ++above;
      // Below the lowest grey or at and above the highest, low and high are that end.
      const auto& low = levels[above == 0 ? 0 : above - 1];
      const auto& high = levels[above == 0 ? 0 : std::min(above, levels.size() - 1)];
      int passes = 0;
      if (high.first > low.first) {
        // Becomes high where (M + 1/2) / n^2 x (high - low) < grey - low.
        const std::int64_t span = high.first - low.first, offset = grey - low.first;
        while (passes < cells && (2 * passes + 1) * span < 2 * cells * offset) ++passes;
      }
      FGreySteps[static_cast<std::size_t>(grey)] = {
          static_cast<std::uint8_t>(low.second), static_cast<std::uint8_t>(high.second),
          static_cast<std::uint8_t>(passes), entries[static_cast<std::size_t>(low.second)],
          entries[static_cast<std::size_t>(high.second)]};
    }
  }

  void PrepareOffsets(int entryCount) {
    int levels = 2;
    for (int l = 3; l <= 7; ++l) {
      if (std::abs(l * l * l - entryCount) < std::abs(levels * levels * levels - entryCount)) levels = l;
    }
    const int step = 255 / (levels - 1);
    const int cells = FOrder * FOrder;
    for (int m = 0; m < cells; ++m) {
      // (t - 1/2) x step = (2M + 1 - n^2) x step / (2 n^2), rounded half away from zero.
      const int numerator = (2 * m + 1 - cells) * step, denominator = 2 * cells;
      FOffsets[static_cast<std::size_t>(m)] = numerator >= 0 ? (2 * numerator + denominator) / (2 * denominator)
                                                             : -((-2 * numerator + denominator) / (2 * denominator));
    }
  }

  template <class L>
  std::uint8_t Step(L& lookup, std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t& outRed,
                    std::uint8_t& outGreen, std::uint8_t& outBlue) {
    const int m = FMap[(FRow % FOrder) * 8 + FColumn % FOrder];
    AdvanceColumn();
    if (FLight) return LightStep(m, LuminanceOf(red, green, blue), outRed, outGreen, outBlue);
    if (FGreys) {
      const TGreyStep& s = FGreySteps[static_cast<std::size_t>((red * 77 + green * 150 + blue * 29) >> 8)];
      const bool high = m < s.Passes;
      const TPaletteEntry& colour = high ? s.HighColour : s.LowColour;
      outRed = colour.peRed, outGreen = colour.peGreen, outBlue = colour.peBlue;
      return high ? s.High : s.Low;
    }
    const int offset = FOffsets[static_cast<std::size_t>(m)];
    const auto channel = [&](int v) { return static_cast<std::uint8_t>(std::clamp(v + offset, 0, 255)); };
    return lookup.MatchColor(channel(red), channel(green), channel(blue), outRed, outGreen, outBlue);
  }

  // Linear light on a palette of greys: the pixel's luminance y between the levels of light around it, as
  // PrepareGreys places a code value between two greys.
  std::uint8_t LightStep(int m, int y, std::uint8_t& outRed, std::uint8_t& outGreen, std::uint8_t& outBlue) const {
    const std::vector<TGreyLevels::TLevel>& levels = FLight->Levels();
    const std::size_t above = static_cast<std::size_t>(
        std::upper_bound(levels.begin(), levels.end(), y,
                         [](int v, const TGreyLevels::TLevel& level) { return v < level.Light; }) -
        levels.begin());
    const TGreyLevels::TLevel& low = levels[above == 0 ? 0 : above - 1];
    const TGreyLevels::TLevel& high = levels[above == 0 ? 0 : std::min(above, levels.size() - 1)];
    bool up = false;
    if (high.Light > low.Light) {
      // The thresholds passed, the M with (2M + 1) x span < 2 n^2 x offset, counted at once: ceil(2 n^2 x offset /
      // span) / 2 of them (more than n^2 passes them all).
      const std::int64_t span = high.Light - low.Light, twice = 2 * std::int64_t(FOrder * FOrder) * (y - low.Light);
      up = m < (twice + span - 1) / span / 2;
    }
    const std::uint8_t index = up ? high.Index : low.Index;
    const TPaletteEntry& colour = FLight->Entry(index);
    outRed = colour.peRed, outGreen = colour.peGreen, outBlue = colour.peBlue;
    return index;
  }

  int FOrder;
  int FRow = 0;
  std::array<std::uint8_t, 64> FMap{};  // [row x 8 + column]
  bool FGreys = false;
  std::unique_ptr<TGreyLevels> FLight;  // linear light on a palette of greys
  std::array<TGreyStep, 256> FGreySteps{};
  std::array<int, 64> FOffsets{};
};

// The ditherer of catalogue row I: with neutral options a kernel's own class (Floyd-Steinberg's fast one), else
// the tuned one; a matrix's ordered ditherer; a search's stand-in; or nearest.
template <std::size_t I>
std::unique_ptr<TDitherEngine> MakeMethod(int width, TColorLookup& lookup, const TDitherOptions& options,
                                          HPALETTE palette) {
  constexpr const TDitherMethod& method = DitherMethods[I];
  if constexpr (method.Kind == dkDiffusion) {
    if (!options.Neutral()) return std::make_unique<TTunedDitherer<*method.Kernel>>(width, lookup, options, palette);
    if constexpr (method.Mode == dmFloydSteinberg) {
      return std::make_unique<TFloydSteinbergDitherer>(width, lookup);
    } else {
      return std::make_unique<TTableDitherer<*method.Kernel>>(width, lookup);
    }
  } else if constexpr (method.Kind == dkOrdered) {
    return std::make_unique<TOrderedDitherer>(width, lookup, *method.Matrix, options, palette);
  } else if constexpr (method.Kind == dkSearch) {
    // Row by row a search can only be its start: diffusion in linear light at full strength.
    TDitherOptions light = options;
    light.Strength = 100;
    light.LinearLight = true;
    return std::make_unique<TTunedDitherer<FloydSteinbergKernel>>(width, lookup, light, palette);
  } else {
    return std::make_unique<TDitherEngine>(width, lookup);
  }
}

using TMaker = std::unique_ptr<TDitherEngine> (*)(int, TColorLookup&, const TDitherOptions&, HPALETTE);
template <std::size_t... I>
constexpr std::array<TMaker, sizeof...(I)> MakersOf(std::index_sequence<I...>) {
  return {&MakeMethod<I>...};
}
// Indexed by TDitherMode, as the catalogue is.
constexpr auto kMakers = MakersOf(std::make_index_sequence<std::size(DitherMethods)>{});

}  // namespace

std::unique_ptr<TDitherEngine> MakeDitherer(TDitherMode mode, int width, TColorLookup& lookup,
                                            const TDitherOptions& options, HPALETTE palette) {
  if (!IsDitherMode(mode)) throw EInvalidArgument("Dithering method out of range (" + std::to_string(mode) + ")");
  return kMakers[mode](width, lookup, options, palette);
}
