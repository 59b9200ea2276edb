// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The dithering catalogue: one row per TDitherMode, in the enumeration's order, holding everything the program
// knows of a method. MakeDitherer builds each method from its row; the command line's choices, the project file's
// names, the remembered settings' ranges, the window's radio group, its "More methods" list and the comparison
// sheet all read the rows. A new method is its kernel or matrix (DitherKernels.h), its enumerator (Enums.h) and
// its row here.

#include <cstddef>
#include <iterator>
#include <optional>

#include "gifimage/common/Enums.h"
#include "gifimage/reduction/DitherKernels.h"

// Where the window offers a method: the design's "Dithering Method" radio group, or the "More methods" list of the
// "Adjust" group (whose first item, "Design's choice", is the radio group's method).
enum TDitherPlace : std::uint8_t { dpDesignGroup, dpMoreMethods };

// How a method chooses its grey: the nearest one, by spreading the error through a kernel, against a threshold
// matrix, or by searching the whole picture for the halftone of least error (dkSearch: ReduceColors runs it on
// the whole picture, not row by row). A field of its own rather than a test of the pointers below: GCC's
// undefined-behaviour sanitizer makes a global's address compared with null no constant expression.
enum TDitherKind : std::uint8_t { dkNearest, dkDiffusion, dkOrdered, dkSearch };

struct TDitherMethod {
  TDitherMode Mode;
  const char* Name;     // the command line's and the project file's name (lower case)
  const char* Caption;  // the window's item, as designed
  TDitherPlace Place;
  TDitherKind Kind;
  // The kernel a diffusing method spreads the error by, or the threshold map of an ordered one (the other null).
  const TKernelTable* Kernel;
  const TThresholdMatrix* Matrix;
  bool TakesLinearLight;  // --linear and "Linear light" change its result (a search works in light always)

  // Takes a strength (--strength, the "Strength" slider): the diffusing methods.
  constexpr bool Diffuses() const { return Kind == dkDiffusion; }
};

// clang-format off
inline constexpr TDitherMethod DitherMethods[] = {
    {dmNearest,        "nearest",        "Nearest",           dpDesignGroup, dkNearest,   nullptr,               nullptr,       false},
    {dmFloydSteinberg, "floydsteinberg", "FloydSteinberg",    dpDesignGroup, dkDiffusion, &FloydSteinbergKernel, nullptr,       true},
    {dmStucki,         "stucki",         "Stucki",            dpDesignGroup, dkDiffusion, &StuckiKernel,         nullptr,       true},
    {dmSierra,         "sierra",         "Sierra",            dpDesignGroup, dkDiffusion, &SierraKernel,         nullptr,       true},
    {dmJaJuNI,         "jajuni",         "JaJuNI",            dpDesignGroup, dkDiffusion, &JaJuNiKernel,         nullptr,       true},
    {dmSteveArche,     "stevearche",     "SteveArche",        dpDesignGroup, dkDiffusion, &SteveArcheKernel,     nullptr,       true},
    {dmBurkes,         "burkes",         "Burkes",            dpDesignGroup, dkDiffusion, &BurkesKernel,         nullptr,       true},
    {dmAtkinson,       "atkinson",       "Atkinson",          dpMoreMethods, dkDiffusion, &AtkinsonKernel,       nullptr,       true},
    {dmSierra2,        "sierra2",        "Sierra (two rows)", dpMoreMethods, dkDiffusion, &Sierra2Kernel,        nullptr,       true},
    {dmSierraLite,     "sierralite",     "Sierra Lite",       dpMoreMethods, dkDiffusion, &SierraLiteKernel,     nullptr,       true},
    {dmBayer4,         "bayer4",         "Bayer 4 x 4",       dpMoreMethods, dkOrdered,   nullptr,               &Bayer4Matrix, true},
    {dmBayer8,         "bayer8",         "Bayer 8 x 8",       dpMoreMethods, dkOrdered,   nullptr,               &Bayer8Matrix, true},
    {dmDbs,            "dbs",            "Optimised (DBS)",   dpMoreMethods, dkSearch,    nullptr,               nullptr,       false},
};
// clang-format on

namespace ditherdetail {

constexpr bool RowsInOrder() {
  for (std::size_t i = 0; i < std::size(DitherMethods); ++i) {
    const TDitherMethod& m = DitherMethods[i];
    if (static_cast<std::size_t>(m.Mode) != i) return false;
  }
  return true;
}

// The design's group is the first methods, so that its item i is method i (as TConverter::RadioGroup1Click takes
// it, and the remembered "wall/dither" holds it).
constexpr bool DesignGroupFirst() {
  bool more = false;
  for (const TDitherMethod& m : DitherMethods) {
    if (m.Place == dpMoreMethods) more = true;
    if (m.Place == dpDesignGroup && more) return false;
  }
  return true;
}

constexpr int WeightSum(const TKernelTable& k) {
  int sum = 0;
  for (const auto& row : k.Weights)
    for (int w : row) sum += w;
  return sum;
}

// Every weight lies ahead of the pixel in its own row or on the rows below it that the kernel claims, and the
// weights spread at most the whole error: the ditherers rely on both.
constexpr bool KernelsSound() {
  for (const TDitherMethod& m : DitherMethods) {
    if (m.Kind != dkDiffusion) continue;
    const TKernelTable& k = *m.Kernel;
    if (k.Rows < 2 || k.Rows > 4 || k.Divisor <= 0 || WeightSum(k) <= 0 || WeightSum(k) > k.Divisor) return false;
    for (int column = 0; column <= 3; ++column)
      if (k.Weights[0][column] != 0) return false;
    for (int row = k.Rows; row < 4; ++row)
      for (int w : k.Weights[row])
        if (w != 0) return false;
  }
  return true;
}

constexpr bool MatricesSound() {
  for (const TDitherMethod& m : DitherMethods)
    if (m.Kind == dkOrdered && m.Matrix->Order != 4 && m.Matrix->Order != 8) return false;
  return true;
}

}  // namespace ditherdetail

static_assert(std::size(DitherMethods) == DitherModeCount, "a row for every TDitherMode");
static_assert(ditherdetail::RowsInOrder(), "rows in the enumeration's order");
static_assert(ditherdetail::DesignGroupFirst());
static_assert(ditherdetail::KernelsSound());
static_assert(ditherdetail::MatricesSound());

// Whether index names a method (0 to DitherModeCount - 1).
constexpr bool IsDitherMode(int index) { return index >= 0 && index < DitherModeCount; }

// The row of a mode; mode must be a member of the enumeration.
constexpr const TDitherMethod& DitherMethodOf(TDitherMode mode) {
  return DitherMethods[static_cast<std::size_t>(mode)];
}

// How many methods the window offers at place.
constexpr int DitherPlaceCount(TDitherPlace place) {
  int count = 0;
  for (const TDitherMethod& m : DitherMethods) count += m.Place == place ? 1 : 0;
  return count;
}

// The item of a method among those of its place, from 0.
constexpr int DitherPlaceItem(TDitherMode mode) {
  int item = 0;
  for (const TDitherMethod& m : DitherMethods) {
    if (m.Mode == mode) return item;
    if (m.Place == DitherMethodOf(mode).Place) ++item;
  }
  return item;
}

// The method of item `item` (from 0) at place; nothing past its methods.
constexpr std::optional<TDitherMode> DitherModeAt(TDitherPlace place, int item) {
  for (const TDitherMethod& m : DitherMethods) {
    if (m.Place != place) continue;
    if (item-- == 0) return m.Mode;
  }
  return std::nullopt;
}
