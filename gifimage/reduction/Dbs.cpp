// SPDX-License-Identifier: GPL-2.0-or-later
#include "gifimage/reduction/Dbs.h"

#include <algorithm>
#include <cstddef>
#include <new>
#include <utility>

#include "gifimage/reduction/LinearLight.h"
#include "platform/Errors.h"

namespace {

// Halftones a picture onto a grey palette: starting from an error diffusion, it keeps changing
// single pixels or swapping neighbours while that lowers the error seen through an eye filter.
// HalftoneByDbs turns the palette into sorted light levels and the source into target light,
// DirectBinarySearch runs TSearch over them in passes, and the levels found are mapped back to
// palette indices. TSearch keeps levels, errors and filtered errors in step, so that a trial costs
// a few lookups instead of a new filtering. MarkAll must come before the first Pass, and the
// levels are moved out after the last Energy.
template <class T>
std::vector<T> Allocate(std::size_t count, T value = T()) {
  try {
    return std::vector<T>(count, value);
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory(SOutOfMemory);
  }
}

// out[i] += scale x in[i] for count values of each of rows rows. The values are integers below 2^53 and every
// product and sum is exact, so the processor's widest vectors give the very same doubles as the plain loop.
using TAddRows = void (*)(double* out, std::ptrdiff_t outStride, const double* in, std::ptrdiff_t inStride, int rows,
                          int count, double scale);

// Strides count doubles, not bytes, and differ between the two sides: the picture's rows are
// FWidth apart, the filter's FCpp.Size.
void AddRowsPlain(double* out, std::ptrdiff_t outStride, const double* in, std::ptrdiff_t inStride, int rows, int count,
                  double scale) {
  for (int row = 0; row < rows; ++row, out += outStride, in += inStride)
    for (int i = 0; i < count; ++i) out[i] += scale * in[i];
}

#if defined(__x86_64__)
// Same loop as AddRowsPlain, but it needs a processor with AVX2 and FMA, so it must be reached
// through ChooseAddRows. A fused multiply-add skips one rounding, which changes nothing while the
// values stay exact.
__attribute__((target("avx2,fma"))) void AddRowsAvx2(double* out, std::ptrdiff_t outStride, const double* in,
                                                     std::ptrdiff_t inStride, int rows, int count, double scale) {
  for (int row = 0; row < rows; ++row, out += outStride, in += inStride)
    for (int i = 0; i < count; ++i) out[i] += scale * in[i];
}
#endif

TAddRows ChooseAddRows() {
#if defined(__x86_64__)
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) return &AddRowsAvx2;
#endif
  return &AddRowsPlain;
}

// c_pp of the eye on its (4 radius + 1)-square, row by row, in units of 2^-36. The weights are multiples of
// 2^-40 (EyePointSpread), so each product is an integer in units of 2^-80 and the sums are exact before the one
// rounding; the filter's symmetry across both axes and the diagonal makes one octant enough.
struct TAutocorrelation {
  int Radius = 0;  // 2 x the eye's radius
  // Side of the square, 2 x Radius + 1, which is also the row stride of Values.
  int Size = 0;
  std::vector<double> Values;

  // Both offsets must lie in -Radius to Radius; nothing checks them. With Radius 2 and Size 5, (0,
  // 0) is entry (0 + 2) * 5 + 0 + 2 = 12, the middle of 25.
  double At(int dx, int dy) const { return Values[static_cast<std::size_t>((dy + Radius) * Size + dx + Radius)]; }
};

TAutocorrelation Autocorrelate(const TPointSpread& eye) {
  const int r = eye.Radius, n = eye.Size();
  std::vector<std::int64_t> w(eye.Weights.size());
  // The factor is 2^40, which makes the weights integers. They must not be negative, since the
  // products below are formed unsigned.
  for (std::size_t i = 0; i < w.size(); ++i) w[i] = static_cast<std::int64_t>(eye.Weights[i] * 1099511627776.0);
  TAutocorrelation c;
  c.Radius = 2 * r;
  c.Size = 2 * c.Radius + 1;
  c.Values.assign(static_cast<std::size_t>(c.Size) * c.Size, 0.0);
  // One octant, 0 <= dx <= dy: for an eye of radius 1 the square is 5 x 5, and 1 + 2 + 3 = 6 sums
  // fill its 25 entries.
  for (int dy = 0; dy <= c.Radius; ++dy)
    for (int dx = 0; dx <= dy; ++dx) {
      // 64 bits would overflow: two weights of 1/2 already give 2^39 x 2^39 = 2^78.
      unsigned __int128 sum = 0;
      for (int y = 0; y + dy < n; ++y)
        for (int x = 0; x + dx < n; ++x)
          sum += static_cast<unsigned __int128>(w[static_cast<std::size_t>(y * n + x)]) *
                 static_cast<std::uint64_t>(w[static_cast<std::size_t>((y + dy) * n + x + dx)]);
      // 2^-80 to 2^-36, rounded half up.
      const double value =
          static_cast<double>(static_cast<std::uint64_t>((sum + (static_cast<unsigned __int128>(1) << 43)) >> 44));
      // On the axes and the diagonal some of the eight images coincide and are simply written
      // again with the same value.
      for (const auto& [px, py] :
           {std::pair{dx, dy}, {dy, dx}, {-dx, dy}, {-dy, dx}, {dx, -dy}, {dy, -dx}, {-dx, -dy}, {-dy, -dx}})
        c.Values[static_cast<std::size_t>((py + c.Radius) * c.Size + px + c.Radius)] = value;
    }
  return c;
}

// A tie keeps the lower index, which is the darker level in an ascending list: with levels 0 and
// 100, the value 50 gives level 0.
int NearestLevel(const std::vector<int>& light, int value) {
  int best = 0;
  for (int k = 1; k < static_cast<int>(light.size()); ++k)
    if (std::abs(light[static_cast<std::size_t>(k)] - value) < std::abs(light[static_cast<std::size_t>(best)] - value))
      best = k;
  return best;
}

// The search's state: the levels, the error e and c_pe of every pixel.
class TSearch {
 public:
  // Builds c_pe from nothing by adding one filter window per pixel with an error; later changes
  // only adjust it. The levels must hold one valid index per pixel, as their count sizes the other
  // arrays and indexes the target.
  TSearch(const TDbsProblem& problem, const TPointSpread& eye, std::vector<std::uint8_t> levels)
      : FWidth(problem.Width),
        FHeight(problem.Height),
        FLight(problem.LevelLight),
        FCpp(Autocorrelate(eye)),
        FLevels(std::move(levels)),
        FError(Allocate<int>(FLevels.size())),
        FCpe(Allocate<double>(FLevels.size())) {
    for (std::size_t i = 0; i < FLevels.size(); ++i) {
      FError[i] = FLight[FLevels[i]] - problem.Target[i];
      if (FError[i] != 0) AddWindow(static_cast<int>(i % FWidth), static_cast<int>(i / FWidth), FError[i]);
    }
    FCentre = static_cast<std::int64_t>(FCpp.At(0, 0));
  }

  // E in units of 2^-36 (light in 0 to 65535): the sum of e x c_pe.
  __int128 Energy() const {
    __int128 sum = 0;
    for (std::size_t i = 0; i < FLevels.size(); ++i)
      sum += static_cast<__int128>(FError[i]) * static_cast<std::int64_t>(FCpe[i]);
    return sum;
  }

  // One pass over the pixels of the blocks marked in FDirty; returns the changes made.
  std::int64_t Pass() {
    std::int64_t changes = 0;
    // Marks gathered during the last pass become this pass's work, and the other buffer is cleared
    // to gather the next. A change made now is seen at once by later pixels, but blocks it marks
    // wait for the next pass.
    std::swap(FDirty, FNextDirty);
    std::fill(FNextDirty.begin(), FNextDirty.end(), std::uint8_t{0});
    for (int y = 0; y < FHeight; ++y) {
      const std::uint8_t* dirtyRow = FDirty.data() + static_cast<std::size_t>(y / Block) * FBlocksAcross;
      for (int x = 0; x < FWidth; ++x) {
        if (dirtyRow[x / Block] == 0) {
          // Moves to the block's last column, so that the loop's own step enters the next block:
          // from x = 8 to 15, then 16.
          x = (x / Block + 1) * Block - 1;
          continue;
        }
        if (TryPixel(x, y)) ++changes;
      }
    }
    return changes;
  }

  // Sizes the block grid, rounding partial blocks up, and marks the next-pass buffer because Pass
  // swaps before it reads.
  void MarkAll() {
    FBlocksAcross = (FWidth + Block - 1) / Block;
    const std::size_t blocks = static_cast<std::size_t>(FBlocksAcross) * ((FHeight + Block - 1) / Block);
    FDirty = Allocate<std::uint8_t>(blocks);
    FNextDirty = Allocate<std::uint8_t>(blocks, 1);
  }

  std::vector<std::uint8_t>& Levels() { return FLevels; }

 private:
  static constexpr int Block = 8;

  // c_pe += a x c_pp(. - (x, y)) over the window within the picture: outside it e is zero and c_pe is not kept.
  void AddWindow(int x, int y, int a) {
    const int r = FCpp.Radius;
    const int x0 = std::max(0, x - r), x1 = std::min(FWidth - 1, x + r);
    const int y0 = std::max(0, y - r), y1 = std::min(FHeight - 1, y + r);
    // Where the window is clipped, the filter must start equally far in. With r = 4 and x = 1, the
    // picture's columns 0 to 5 take the filter's columns 3 to 8.
    FAddRows(FCpe.data() + static_cast<std::size_t>(y0) * FWidth + x0, FWidth,
             FCpp.Values.data() + static_cast<std::size_t>(y0 - y + r) * FCpp.Size + (x0 - x + r), FCpp.Size,
             y1 - y0 + 1, x1 - x0 + 1, a);
  }

  // Marks for the next pass every block holding a pixel whose trials read what a change at (x, y) moved: c_pe
  // within 2 x radius of it, read by the pixel and its neighbours.
  void MarkAround(int x, int y) {
    // The extra 1 covers a pixel just outside the window whose swap trial reads a neighbour's c_pe
    // inside it. With a filter radius of 4 and x = 20, columns 15 to 25 mark blocks 1 to 3.
    const int reach = FCpp.Radius + 1;
    const int bx0 = std::max(0, x - reach) / Block, bx1 = std::min(FWidth - 1, x + reach) / Block;
    const int by0 = std::max(0, y - reach) / Block, by1 = std::min(FHeight - 1, y + reach) / Block;
    for (int by = by0; by <= by1; ++by)
      std::fill_n(FNextDirty.data() + static_cast<std::size_t>(by) * FBlocksAcross + bx0, bx1 - bx0 + 1,
                  std::uint8_t{1});
  }

  // Weighs every other level for the pixel and a swap with each of its eight neighbours, then
  // applies the one that lowers E most. Returns false, with nothing altered, when none lowers it.
  bool TryPixel(int x, int y) {
    const std::size_t m = static_cast<std::size_t>(y) * FWidth + x;
    const int current = FLevels[m];
    const int light = FLight[static_cast<std::size_t>(current)];
    const std::int64_t cpe = static_cast<std::int64_t>(FCpe[m]);
    // Starting at 0 with strict comparisons accepts only a real decrease, so E falls with each
    // change and the search cannot cycle between equal patterns. Among equal gains the first one
    // tried wins.
    __int128 best = 0;
    int choice = -1;  // a level, or DbsMaxLevels + a neighbour
    for (int k = 0; k < static_cast<int>(FLight.size()); ++k) {
      if (k == current) continue;
      const std::int64_t a = FLight[static_cast<std::size_t>(k)] - light;
      // Adding a to one error changes E by a^2 c_pp(0) + 2 a c_pe. With c_pp(0) = 10 and c_pe =
      // -30, a = 4 gives 160 - 240 = -80, a gain, while a = 6 gives 360 - 360 = 0 and is refused.
      const __int128 change = static_cast<__int128>(a * a) * FCentre + static_cast<__int128>(2 * a) * cpe;
      if (change < best) best = change, choice = k;
    }
    for (int i = 0; i < 8; ++i) {
      const int nx = x + kNeighbours[i].Dx, ny = y + kNeighbours[i].Dy;
      if (nx < 0 || nx >= FWidth || ny < 0 || ny >= FHeight) continue;
      const std::size_t n = static_cast<std::size_t>(ny) * FWidth + nx;
      const int other = FLevels[n];
      // Swapping equal levels would change nothing.
      if (other == current) continue;
      const std::int64_t a = FLight[static_cast<std::size_t>(other)] - light;
      const std::int64_t across = FCentre - static_cast<std::int64_t>(FCpp.At(kNeighbours[i].Dx, kNeighbours[i].Dy));
      // A swap adds a here and -a at the neighbour. The two squares give 2 a^2 c_pp(0), and their
      // interaction takes off 2 a^2 c_pp(d), d being the offset between them.
      const __int128 change = static_cast<__int128>(2 * a * a) * across +
                              static_cast<__int128>(2 * a) * (cpe - static_cast<std::int64_t>(FCpe[n]));
      if (change < best) best = change, choice = DbsMaxLevels + i;
    }
    if (choice < 0) return false;
    if (choice < DbsMaxLevels) {
      const int a = FLight[static_cast<std::size_t>(choice)] - light;
      // Level, error and c_pe must change together: later trials and Energy rely on all three
      // agreeing.
      FLevels[m] = static_cast<std::uint8_t>(choice);
      FError[m] += a;
      AddWindow(x, y, a);
    } else {
      const int nx = x + kNeighbours[choice - DbsMaxLevels].Dx, ny = y + kNeighbours[choice - DbsMaxLevels].Dy;
      const std::size_t n = static_cast<std::size_t>(ny) * FWidth + nx;
      const int other = FLevels[n];
      const int a = FLight[static_cast<std::size_t>(other)] - light;
      FLevels[n] = static_cast<std::uint8_t>(current);
      FLevels[m] = static_cast<std::uint8_t>(other);
      FError[m] += a;
      FError[n] -= a;
      AddWindow(x, y, a);
      // Both windows are needed, as c_pe has to reflect both altered errors before the next trial
      // reads it.
      AddWindow(nx, ny, -a);
      MarkAround(nx, ny);
    }
    MarkAround(x, y);
    return true;
  }

  struct TOffset {
    int Dx, Dy;
  };
  static constexpr TOffset kNeighbours[8] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};

  int FWidth, FHeight;
  TAddRows FAddRows = ChooseAddRows();
  std::vector<int> FLight;
  TAutocorrelation FCpp;
  std::int64_t FCentre = 0;  // c_pp(0)
  // Must stay declared before FError and FCpe, whose initializers take their size from it.
  std::vector<std::uint8_t> FLevels;
  // Light of the chosen level minus the target: positive where the pixel is too bright.
  std::vector<int> FError;
  // Whole numbers in units of 2^-36, held as doubles for the vector loop; the casts to 64-bit
  // integers therefore lose nothing.
  std::vector<double> FCpe;
  int FBlocksAcross = 0;
  std::vector<std::uint8_t> FDirty, FNextDirty;
};

// Undoes the 2^36 scale and the squared light range, giving a mean per pixel with light counted
// from 0 to 1.
double MeanError(__int128 energy, std::size_t pixels) {
  return static_cast<double>(energy) / 68719476736.0 / (65535.0 * 65535.0) / static_cast<double>(pixels);
}

}  // namespace

// Gives the distinct greys of the palette in ascending light, each with its palette index, or an
// empty list when the search cannot use the palette: a coloured entry, fewer than two distinct
// lights, or more than DbsMaxLevels.
std::vector<TDbsLevel> DbsLevels(const std::vector<TPaletteEntry>& entries,
                                 const std::vector<std::uint16_t>& paletteLight) {
  std::vector<TDbsLevel> levels;
  for (std::size_t i = 0; i < entries.size() && i < 256; ++i) {
    const TPaletteEntry& e = entries[i];
    if (e.peRed != e.peGreen || e.peGreen != e.peBlue) return {};
    const int light = i < paletteLight.size() ? paletteLight[i] : SRGBToLinear[e.peRed];
    // The first entry with a given light stands for its duplicates: black, white, black gives
    // indices 0 and 1 when paletteLight is empty.
    if (std::none_of(levels.begin(), levels.end(), [&](const TDbsLevel& l) { return l.Light == light; }))
      levels.push_back({light, static_cast<std::uint8_t>(i)});
  }
  if (levels.size() < 2 || levels.size() > DbsMaxLevels) return {};
  std::sort(levels.begin(), levels.end(), [](const TDbsLevel& a, const TDbsLevel& b) { return a.Light < b.Light; });
  return levels;
}

// The weights sum to 10000 and the 5000 rounds to nearest, so a grey pixel gets exactly its table
// value: (10000 v + 5000) / 10000 = v.
int LuminanceLight(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  return (2126 * SRGBToLinear[red] + 7152 * SRGBToLinear[green] + 722 * SRGBToLinear[blue] + 5000) / 10000;
}

// Error diffusion in linear light, with rows running alternately left to right and right to left.
// The levels must be in ascending order, since the clamp takes the first and last as the limits.
std::vector<std::uint8_t> LightDiffusion(const TDbsProblem& problem) {
  const int width = problem.Width, height = problem.Height;
  const std::vector<int>& light = problem.LevelLight;
  std::vector<std::uint8_t> levels = Allocate<std::uint8_t>(static_cast<std::size_t>(width) * height);
  // Errors x 16 for the pixels of this row and the next, column c in slot c + 1.
  std::vector<int> here = Allocate<int>(static_cast<std::size_t>(width) + 2);
  std::vector<int> below = Allocate<int>(static_cast<std::size_t>(width) + 2);
  for (int y = 0; y < height; ++y) {
    const int dir = y % 2 == 0 ? 1 : -1;
    for (int i = 0, x = dir > 0 ? 0 : width - 1; i < width; ++i, x += dir) {
      const std::size_t m = static_cast<std::size_t>(y) * width + x;
      // Adding 8 before the shift rounds the carried sixteenths to nearest: -700 becomes -692 >> 4
      // = -44. The clamp keeps errors that no level can make up from piling up.
      const int value = std::clamp(problem.Target[m] + ((here[static_cast<std::size_t>(x + 1)] + 8) >> 4),
                                   light.front(), light.back());
      const int level = NearestLevel(light, value);
      levels[m] = static_cast<std::uint8_t>(level);
      const int error = value - light[static_cast<std::size_t>(level)];
      // The shares 7, 3, 5 and 1 add up to 16, so the whole error is passed on. Following dir
      // mirrors them on reversed rows; slots 0 and width + 1 catch what falls off the sides and
      // are not read.
      here[static_cast<std::size_t>(x + 1 + dir)] += 7 * error;
      below[static_cast<std::size_t>(x + 1 - dir)] += 3 * error;
      below[static_cast<std::size_t>(x + 1)] += 5 * error;
      below[static_cast<std::size_t>(x + 1 + dir)] += error;
    }
    std::swap(here, below);
    std::fill(below.begin(), below.end(), 0);
  }
  return levels;
}

// A given start must hold one level index per pixel; an empty one is replaced by the diffusion.
// The passes end at maxPasses or after one without changes, which is counted too.
TDbsResult DirectBinarySearch(const TDbsProblem& problem, const TPointSpread& eye, std::vector<std::uint8_t> start,
                              int maxPasses) {
  if (start.empty()) start = LightDiffusion(problem);
  TSearch search(problem, eye, std::move(start));
  TDbsResult result;
  const std::size_t pixels = search.Levels().size();
  result.StartError = MeanError(search.Energy(), pixels);
  search.MarkAll();
  while (result.Passes < maxPasses) {
    ++result.Passes;
    const std::int64_t changes = search.Pass();
    result.Changes += changes;
    if (changes == 0) break;
  }
  // Has to precede the move below, because Energy walks the levels' count.
  result.Error = MeanError(search.Energy(), pixels);
  result.Levels = std::move(search.Levels());
  return result;
}

// Returns false before touching dest when the palette is unsuitable, leaving the caller to
// halftone another way. Source rows are read as 3 bytes per pixel, and dest rows are written as 1
// byte.
bool HalftoneByDbs(TDIB& source, TDIB& dest, int width, int height, HPALETTE palette, const TDitherOptions& options) {
  std::vector<TPaletteEntry> entries(256);
  // Shrinks the list to the entries really obtained; a failed query leaves none, which leads to
  // the false return.
  entries.resize(static_cast<std::size_t>(std::max(GetPaletteEntries(palette, 0, 256, entries.data()), 0)));
  const std::vector<TDbsLevel> levels = DbsLevels(entries, options.PaletteLight);
  if (levels.empty()) return false;
  TDbsProblem problem;
  problem.Width = width;
  problem.Height = height;
  for (const TDbsLevel& l : levels) problem.LevelLight.push_back(l.Light);
  problem.Target = Allocate<int>(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = source.RowAddress(y);
    int* target = problem.Target.data() + static_cast<std::size_t>(y) * width;
    for (int x = 0; x < width; ++x, row += 3) target[x] = LuminanceLight(row[2], row[1], row[0]);
  }
  const TDbsResult result = DirectBinarySearch(problem, EyePointSpread(options.Viewing));
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = dest.RowAddress(y);
    const std::uint8_t* found = result.Levels.data() + static_cast<std::size_t>(y) * width;
    // The search works with positions in the sorted level list, so they are translated back to
    // palette indices here.
    for (int x = 0; x < width; ++x) row[x] = levels[found[x]].Index;
  }
  return true;
}
