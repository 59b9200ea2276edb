#include "gifimage/reduction/Ditherers.h"

#include <algorithm>
#include <new>
#include <type_traits>

#include "platform/Errors.h"

namespace {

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

// The kernels. Each pointer is the current position's slot of one channel's row; d, d2 and d3 are one, two and
// three pixels in the scan direction, so offset k on a following row is column c + k x d. The weights of each
// kernel add up to its divisor.
struct TStuckiKernel {
  static constexpr int Divisor = 42;
  static void Spread(std::int32_t* r0, std::int32_t* r1, std::int32_t* r2, int d, int d2, int e) {
    r0[d] += 8 * e, r0[d2] += 4 * e;
    r1[-d2] += 2 * e, r1[-d] += 4 * e, r1[0] += 8 * e, r1[d] += 4 * e, r1[d2] += 2 * e;
    r2[-d2] += 1 * e, r2[-d] += 2 * e, r2[0] += 4 * e, r2[d] += 2 * e, r2[d2] += 1 * e;
  }
};

struct TSierraKernel {
  static constexpr int Divisor = 32;
  static void Spread(std::int32_t* r0, std::int32_t* r1, std::int32_t* r2, int d, int d2, int e) {
    r0[d] += 5 * e, r0[d2] += 3 * e;
    r1[-d2] += 2 * e, r1[-d] += 4 * e, r1[0] += 5 * e, r1[d] += 4 * e, r1[d2] += 2 * e;
    r2[-d] += 2 * e, r2[0] += 3 * e, r2[d] += 2 * e;
  }
};

struct TJaJuNiKernel {
  static constexpr int Divisor = 48;
  static void Spread(std::int32_t* r0, std::int32_t* r1, std::int32_t* r2, int d, int d2, int e) {
    r0[d] += 7 * e, r0[d2] += 5 * e;
    r1[-d2] += 3 * e, r1[-d] += 5 * e, r1[0] += 7 * e, r1[d] += 5 * e, r1[d2] += 3 * e;
    r2[-d2] += 1 * e, r2[-d] += 3 * e, r2[0] += 5 * e, r2[d] += 3 * e, r2[d2] += 1 * e;
  }
};

struct TSteveArcheKernel {
  static constexpr int Divisor = 200;
  static void Spread(std::int32_t* r0, std::int32_t* r1, std::int32_t* r2, std::int32_t* r3, int d, int d2, int d3,
                     int e) {
    r0[d2] += 32 * e;
    r1[-d3] += 12 * e, r1[-d] += 26 * e, r1[d] += 30 * e, r1[d3] += 16 * e;
    r2[-d2] += 12 * e, r2[0] += 26 * e, r2[d2] += 12 * e;
    r3[-d3] += 5 * e, r3[-d] += 12 * e, r3[d] += 12 * e, r3[d3] += 5 * e;
  }
};

struct TBurkesKernel {
  static constexpr int Divisor = 32;
  static void Spread(std::int32_t* r0, std::int32_t* r1, int d, int d2, int e) {
    r0[d] += 8 * e, r0[d2] += 4 * e;
    r1[-d2] += 2 * e, r1[-d] += 4 * e, r1[0] += 8 * e, r1[d] += 4 * e, r1[d2] += 2 * e;
  }
};

// Points rows[c][k] at row k of channel c in block, each row slots long.
template <int Rows>
void PointRows(std::vector<std::int32_t>& block, int slots, std::int32_t* (&rows)[3][Rows]) {
  for (int c = 0; c < 3; ++c)
    for (int k = 0; k < Rows; ++k) rows[c][k] = block.data() + static_cast<std::size_t>(c * Rows + k) * slots;
}

// Clears row 0 of every channel and moves it to the end: row 0 takes the old row 1, and so on.
template <int Rows>
void RotateRows(std::int32_t* (&rows)[3][Rows], int slots) {
  for (auto& channel : rows) {
    std::fill_n(channel[0], slots, 0);
    std::rotate(channel, channel + 1, channel + Rows);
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

// --- T5by3Ditherer and its kernels

T5by3Ditherer::T5by3Ditherer(int width, TColorLookup& lookup, int divisor)
    : TDitherEngine(width, lookup), FDivisor(divisor), FErrors(AllocateRows(9, FWidth + 4)) {
  PointRows<3>(FErrors, FWidth + 4, FRows);
}

template <class Kernel, class L>
std::uint8_t T5by3Ditherer::Step(L& lookup, std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                                 std::uint8_t& outRed, std::uint8_t& outGreen, std::uint8_t& outBlue) {
  const int p = FPosition;
  const int corrected[3] = {Corrected<Kernel::Divisor>(red, FRows[0][0][p]),
                            Corrected<Kernel::Divisor>(green, FRows[1][0][p]),
                            Corrected<Kernel::Divisor>(blue, FRows[2][0][p])};
  const std::uint8_t index =
      lookup.MatchColor(static_cast<std::uint8_t>(corrected[0]), static_cast<std::uint8_t>(corrected[1]),
                        static_cast<std::uint8_t>(corrected[2]), outRed, outGreen, outBlue);
  AdvanceColumn();
  const int chosen[3] = {outRed, outGreen, outBlue};
  for (int c = 0; c < 3; ++c) {
    if (const int e = corrected[c] - chosen[c])
      Kernel::Spread(FRows[c][0] + p, FRows[c][1] + p, FRows[c][2] + p, FDirection, FDirection2, e);
  }
  FPosition += FDirection;
  return index;
}

void T5by3Ditherer::StartNextRow() {
  RotateRows<3>(FRows, FWidth + 4);
  TDitherEngine::StartNextRow();
  FDirection2 = 2 * FDirection;
  FPosition = FDirection > 0 ? 2 : FWidth + 1;
}

template <class Kernel>
std::uint8_t T5by3Ditherer::QuantizePixelWith(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                                              std::uint8_t& outRed, std::uint8_t& outGreen, std::uint8_t& outBlue) {
  return WithLookup([&](auto& lookup) { return Step<Kernel>(lookup, red, green, blue, outRed, outGreen, outBlue); });
}

template <class Kernel>
void T5by3Ditherer::QuantizeRowWith(const std::uint8_t* source, std::uint8_t* dest) {
  WithLookup([&](auto& lookup) {
    RunRow(source, dest, [&](std::uint8_t r, std::uint8_t g, std::uint8_t b) {
      std::uint8_t outR, outG, outB;
      return Step<Kernel>(lookup, r, g, b, outR, outG, outB);
    });
  });
}

TStuckiDitherer::TStuckiDitherer(int width, TColorLookup& lookup)
    : T5by3Ditherer(width, lookup, TStuckiKernel::Divisor) {}

void TStuckiDitherer::SpreadError(std::int32_t* row0, std::int32_t* row1, std::int32_t* row2, int error) {
  TStuckiKernel::Spread(row0, row1, row2, FDirection, FDirection2, error);
}

std::uint8_t TStuckiDitherer::QuantizePixel(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                                            std::uint8_t& outRed, std::uint8_t& outGreen, std::uint8_t& outBlue) {
  return QuantizePixelWith<TStuckiKernel>(red, green, blue, outRed, outGreen, outBlue);
}

void TStuckiDitherer::QuantizeRow(const std::uint8_t* source, std::uint8_t* dest) {
  QuantizeRowWith<TStuckiKernel>(source, dest);
}

TSierraDitherer::TSierraDitherer(int width, TColorLookup& lookup)
    : T5by3Ditherer(width, lookup, TSierraKernel::Divisor) {}

void TSierraDitherer::SpreadError(std::int32_t* row0, std::int32_t* row1, std::int32_t* row2, int error) {
  TSierraKernel::Spread(row0, row1, row2, FDirection, FDirection2, error);
}

std::uint8_t TSierraDitherer::QuantizePixel(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                                            std::uint8_t& outRed, std::uint8_t& outGreen, std::uint8_t& outBlue) {
  return QuantizePixelWith<TSierraKernel>(red, green, blue, outRed, outGreen, outBlue);
}

void TSierraDitherer::QuantizeRow(const std::uint8_t* source, std::uint8_t* dest) {
  QuantizeRowWith<TSierraKernel>(source, dest);
}

TJaJuNiDitherer::TJaJuNiDitherer(int width, TColorLookup& lookup)
    : T5by3Ditherer(width, lookup, TJaJuNiKernel::Divisor) {}

void TJaJuNiDitherer::SpreadError(std::int32_t* row0, std::int32_t* row1, std::int32_t* row2, int error) {
  TJaJuNiKernel::Spread(row0, row1, row2, FDirection, FDirection2, error);
}

std::uint8_t TJaJuNiDitherer::QuantizePixel(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                                            std::uint8_t& outRed, std::uint8_t& outGreen, std::uint8_t& outBlue) {
  return QuantizePixelWith<TJaJuNiKernel>(red, green, blue, outRed, outGreen, outBlue);
}

void TJaJuNiDitherer::QuantizeRow(const std::uint8_t* source, std::uint8_t* dest) {
  QuantizeRowWith<TJaJuNiKernel>(source, dest);
}

// --- TSteveArcheDitherer

TSteveArcheDitherer::TSteveArcheDitherer(int width, TColorLookup& lookup)
    : TDitherEngine(width, lookup), FErrors(AllocateRows(12, FWidth + 6)) {
  PointRows<4>(FErrors, FWidth + 6, FRows);
}

template <class L>
std::uint8_t TSteveArcheDitherer::Step(L& lookup, std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                                       std::uint8_t& outRed, std::uint8_t& outGreen, std::uint8_t& outBlue) {
  using K = TSteveArcheKernel;
  const int p = FPosition;
  const int corrected[3] = {Corrected<K::Divisor>(red, FRows[0][0][p]), Corrected<K::Divisor>(green, FRows[1][0][p]),
                            Corrected<K::Divisor>(blue, FRows[2][0][p])};
  const std::uint8_t index =
      lookup.MatchColor(static_cast<std::uint8_t>(corrected[0]), static_cast<std::uint8_t>(corrected[1]),
                        static_cast<std::uint8_t>(corrected[2]), outRed, outGreen, outBlue);
  AdvanceColumn();
  const int chosen[3] = {outRed, outGreen, outBlue};
  for (int c = 0; c < 3; ++c) {
    if (const int e = corrected[c] - chosen[c])
      K::Spread(FRows[c][0] + p, FRows[c][1] + p, FRows[c][2] + p, FRows[c][3] + p, FDirection, FDirection2,
                FDirection3, e);
  }
  FPosition += FDirection;
  return index;
}

std::uint8_t TSteveArcheDitherer::QuantizePixel(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                                                std::uint8_t& outRed, std::uint8_t& outGreen, std::uint8_t& outBlue) {
  return WithLookup([&](auto& lookup) { return Step(lookup, red, green, blue, outRed, outGreen, outBlue); });
}

void TSteveArcheDitherer::StartNextRow() {
  RotateRows<4>(FRows, FWidth + 6);
  TDitherEngine::StartNextRow();
  FDirection2 = 2 * FDirection;
  FDirection3 = 3 * FDirection;
  FPosition = FDirection > 0 ? 3 : FWidth + 2;
}

void TSteveArcheDitherer::QuantizeRow(const std::uint8_t* source, std::uint8_t* dest) {
  WithLookup([&](auto& lookup) {
    RunRow(source, dest, [&](std::uint8_t r, std::uint8_t g, std::uint8_t b) {
      std::uint8_t outR, outG, outB;
      return Step(lookup, r, g, b, outR, outG, outB);
    });
  });
}

// --- TBurkesDitherer

TBurkesDitherer::TBurkesDitherer(int width, TColorLookup& lookup)
    : TDitherEngine(width, lookup), FErrors(AllocateRows(6, FWidth + 4)) {
  PointRows<2>(FErrors, FWidth + 4, FRows);
}

template <class L>
std::uint8_t TBurkesDitherer::Step(L& lookup, std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                                   std::uint8_t& outRed, std::uint8_t& outGreen, std::uint8_t& outBlue) {
  using K = TBurkesKernel;
  const int p = FPosition;
  const int corrected[3] = {Corrected<K::Divisor>(red, FRows[0][0][p]), Corrected<K::Divisor>(green, FRows[1][0][p]),
                            Corrected<K::Divisor>(blue, FRows[2][0][p])};
  const std::uint8_t index =
      lookup.MatchColor(static_cast<std::uint8_t>(corrected[0]), static_cast<std::uint8_t>(corrected[1]),
                        static_cast<std::uint8_t>(corrected[2]), outRed, outGreen, outBlue);
  AdvanceColumn();
  const int chosen[3] = {outRed, outGreen, outBlue};
  for (int c = 0; c < 3; ++c) {
    if (const int e = corrected[c] - chosen[c]) K::Spread(FRows[c][0] + p, FRows[c][1] + p, FDirection, FDirection2, e);
  }
  FPosition += FDirection;
  return index;
}

std::uint8_t TBurkesDitherer::QuantizePixel(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                                            std::uint8_t& outRed, std::uint8_t& outGreen, std::uint8_t& outBlue) {
  return WithLookup([&](auto& lookup) { return Step(lookup, red, green, blue, outRed, outGreen, outBlue); });
}

void TBurkesDitherer::StartNextRow() {
  RotateRows<2>(FRows, FWidth + 4);
  TDitherEngine::StartNextRow();
  FDirection2 = 2 * FDirection;
  FPosition = FDirection > 0 ? 2 : FWidth + 1;
}

void TBurkesDitherer::QuantizeRow(const std::uint8_t* source, std::uint8_t* dest) {
  WithLookup([&](auto& lookup) {
    RunRow(source, dest, [&](std::uint8_t r, std::uint8_t g, std::uint8_t b) {
      std::uint8_t outR, outG, outB;
      return Step(lookup, r, g, b, outR, outG, outB);
    });
  });
}
