// SPDX-License-Identifier: GPL-2.0-or-later
// Direct binary search: its result is a local minimum of the eye-filtered error (no toggle and no swap with a
// neighbour lowers it), judged by a plain evaluation of that error, which is also the oracle of the search's own
// tracking; it is deterministic, never worse than the diffusion it starts from, keeps a flat grey's light, and
// takes the device's light and the viewing from the options. ReduceColors runs it, and falls back to diffusion in
// linear light where the palette is not 2 to 16 greys.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "gifimage/reduction/Dbs.h"
#include "gifimage/reduction/EyeModel.h"
#include "gifimage/reduction/LinearLight.h"
#include "gifimage/reduction/ReduceColors.h"
#include "platform/Palette.h"
#include "tests/support/TestSupport.h"

namespace {

// The filtered error p * e, evaluated plainly on the picture and the eye's reach around it (e is zero outside).
class TPlainError {
 public:
  TPlainError(const TDbsProblem& problem, const std::vector<std::uint8_t>& levels, const TPointSpread& eye)
      : FWidth(problem.Width), FHeight(problem.Height), FEye(eye), FR(eye.Radius), FSpan(problem.Width + 2 * FR) {
    FError.resize(levels.size());
    for (std::size_t i = 0; i < levels.size(); ++i) FError[i] = problem.LevelLight[levels[i]] - problem.Target[i];
    FFiltered.assign(static_cast<std::size_t>(FSpan) * (FHeight + 2 * FR), 0.0);
    for (int y = 0; y < FHeight; ++y)
      for (int x = 0; x < FWidth; ++x) Spread(x, y, FError[static_cast<std::size_t>(y) * FWidth + x], FFiltered);
  }

  // The sum of the squared filtered error, light in 0 to 65535.
  double Total() const {
    double sum = 0;
    for (const double f : FFiltered) sum += f * f;
    return sum;
  }
  // What Total would become less what it is, after adding each change's light to its pixel.
  struct TChange {
    int X, Y, Light;
  };
  double ChangeOf(const std::vector<TChange>& changes) const {
    std::vector<double> delta(FFiltered.size(), 0.0);
    for (const TChange& c : changes) Spread(c.X, c.Y, c.Light, delta);
    double sum = 0;
    for (std::size_t i = 0; i < delta.size(); ++i) sum += delta[i] * (2 * FFiltered[i] + delta[i]);
    return sum;
  }

 private:
  void Spread(int x, int y, int light, std::vector<double>& plane) const {
    if (light == 0) return;
    for (int dy = -FR; dy <= FR; ++dy)
      for (int dx = -FR; dx <= FR; ++dx)
        plane[static_cast<std::size_t>(y + dy + FR) * FSpan + x + dx + FR] += light * FEye.At(dx, dy);
  }

  int FWidth, FHeight;
  const TPointSpread& FEye;
  int FR, FSpan;
  std::vector<int> FError;
  std::vector<double> FFiltered;
};

// A gradient across, a wave down and noise, 0 to 65535.
TDbsProblem Problem(int width, int height, std::vector<int> levels, std::uint32_t seed) {
  TDbsProblem p{width, height, {}, std::move(levels)};
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> noise(-3000, 3000);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const double v = 65535.0 * (x + 0.5) / width * (0.75 + 0.25 * std::sin(y * 0.7));
      p.Target.push_back(std::clamp(static_cast<int>(v) + noise(random), 0, 65535));
    }
  return p;
}

std::vector<int> EvenLevels(int count) {
  std::vector<int> levels;
  for (int i = 0; i < count; ++i) levels.push_back(65535 * i / (count - 1));
  return levels;
}

const std::vector<int> kDesignGreys = {0, SRGBToLinear[128], SRGBToLinear[192], 65535};

// 65535^2 x pixels: the search's mean errors are the plain total over it.
double Scale(const TDbsProblem& p) { return 65535.0 * 65535.0 * p.Width * p.Height; }

}  // namespace

TEST(Dbs, ResultIsALocalMinimumOfThePlainFilteredError) {
  struct Case {
    const char* name;
    TDbsProblem problem;
    TViewing viewing;
  };
  const Case cases[] = {
      {"four greys, 24 x 20", Problem(24, 20, kDesignGreys, 1), {}},
      {"two levels, 17 x 13", Problem(17, 13, EvenLevels(2), 2), {}},
      {"sixteen levels, 9 x 7", Problem(9, 7, EvenLevels(16), 3), {}},
      {"uneven device light, near and coarse, 15 x 11", Problem(15, 11, {3000, 20000, 24000, 61000}, 4), {0.5, 250}},
      {"1 x 1", Problem(1, 1, kDesignGreys, 5), {}},
      {"1 x 6", Problem(1, 6, kDesignGreys, 6), {}},
      {"5 x 1", Problem(5, 1, EvenLevels(3), 7), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TDbsProblem& p = c.problem;
    const TPointSpread eye = EyePointSpread(c.viewing);
    const std::vector<std::uint8_t> start = LightDiffusion(p);
    const TDbsResult result = DirectBinarySearch(p, eye);
    ASSERT_EQ(result.Levels.size(), p.Target.size());
    EXPECT_LT(result.Passes, DbsMaxPasses) << "the search ended by a pass without change";
    // The tracked errors are the plain ones: c_pp is rounded to 2^-36 only.
    const TPlainError plain(p, result.Levels, eye);
    EXPECT_NEAR(result.Error, plain.Total() / Scale(p), 1e-9 * result.Error + 1e-15);
    EXPECT_NEAR(result.StartError, TPlainError(p, start, eye).Total() / Scale(p), 1e-9 * result.StartError + 1e-15);
    EXPECT_LE(result.Error, result.StartError);
    // The rounding of c_pp moves a tracked change by well under 1 (light^2): 2 x 2 x 65535^2 x 2401 x 2^-37.
    constexpr double kSlack = 1.0;
    int toggles = 0, swaps = 0;
    for (int y = 0; y < p.Height; ++y)
      for (int x = 0; x < p.Width; ++x) {
        const int level = result.Levels[static_cast<std::size_t>(y) * p.Width + x];
        const int light = p.LevelLight[static_cast<std::size_t>(level)];
        for (const int other : p.LevelLight) {
          if (other == light) continue;
          ++toggles;
          EXPECT_GE(plain.ChangeOf({{x, y, other - light}}), -kSlack) << "toggle at " << x << "," << y;
        }
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int nx = x + dx, ny = y + dy;
            if ((dx == 0 && dy == 0) || nx < 0 || ny < 0 || nx >= p.Width || ny >= p.Height) continue;
            const int other = p.LevelLight[result.Levels[static_cast<std::size_t>(ny) * p.Width + nx]];
            if (other == light) continue;
            ++swaps;
            EXPECT_GE(plain.ChangeOf({{x, y, other - light}, {nx, ny, light - other}}), -kSlack)
                << "swap of " << x << "," << y << " with " << nx << "," << ny;
          }
      }
    EXPECT_GT(toggles, 0);
    if (p.Width * p.Height > 1) {
      EXPECT_GT(swaps, 0) << "the result is not flat: swaps were judged";
    }
    // Same problem, same result.
    EXPECT_EQ(DirectBinarySearch(p, eye).Levels, result.Levels);
  }
}

// A flat area a quarter, half or three quarters of the way between two greys keeps its light: the eye filter
// passes the mean, so a tone error there costs more than the texture that mends it. (Within a few percent of a
// grey the model finds a flat area of that grey cheaper than sparse dots of the next one: tone is traded for
// texture there, as the error it minimises says.)
TEST(Dbs, FlatGreyKeepsItsMeanLight) {
  const TPointSpread eye = EyePointSpread({});
  for (std::size_t i = 0; i + 1 < kDesignGreys.size(); ++i)
    for (const int quarter : {1, 2, 3}) {
      const int light = kDesignGreys[i] + (kDesignGreys[i + 1] - kDesignGreys[i]) * quarter / 4;
      SCOPED_TRACE(light);
      TDbsProblem p{40, 40, std::vector<int>(1600, light), kDesignGreys};
      const TDbsResult result = DirectBinarySearch(p, eye);
      double sum = 0;
      for (const std::uint8_t level : result.Levels) sum += p.LevelLight[level];
      EXPECT_NEAR(sum / 1600 / 65535, light / 65535.0, 0.005);
      EXPECT_LE(result.Error, result.StartError);
    }
}

// Through ReduceColors: the device's light, the viewing and the luminance of colour reach the search; strength
// and linear light do not; the same source gives the same bytes.
TEST(Dbs, ReduceColorsSearchesWithTheDevicesLight) {
  const std::vector<TPaletteEntry> greys = {{0, 0, 0, PC_NOCOLLAPSE},
                                            {128, 128, 128, PC_NOCOLLAPSE},
                                            {192, 192, 192, PC_NOCOLLAPSE},
                                            {255, 255, 255, PC_NOCOLLAPSE}};
  PaletteHandle palette(CreatePalette(greys));
  const auto reduce = [&](const TBitmap& picture, const TDitherOptions& options) {
    TBitmap source;
    source.Assign(picture);
    const std::unique_ptr<TBitmap> result = ReduceColors(source, rmPalette, dmDbs, 8, palette.get(), options);
    std::vector<int> indexes;
    for (int y = 0; y < result->Height(); ++y)
      for (int x = 0; x < result->Width(); ++x) indexes.push_back(result->ScanLine(y)[x]);
    return indexes;
  };
  // sRGB 188 is 0.503 of white's light. By the sRGB decoding of the greys (128 0.216, 192 0.527) it is mostly
  // 192; on a device whose 128 gives 0.5 and 192 gives 0.69, mostly 128.
  TBitmap flat(32, 24, pf24bit);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 32; ++x)
      flat.ScanLine(y)[3 * x] = flat.ScanLine(y)[3 * x + 1] = flat.ScanLine(y)[3 * x + 2] = 188;
  const auto share = [](const std::vector<int>& indexes, int index) {
    return static_cast<double>(std::count(indexes.begin(), indexes.end(), index)) / indexes.size();
  };
  EXPECT_GT(share(reduce(flat, {}), 2), 0.85);
  EXPECT_GT(share(reduce(flat, {.PaletteLight = {0, 32768, 45000, 65535}}), 1), 0.9);

  const TBitmap photo = testsupport::RandomBitmap(23, 17, 9);
  const std::vector<int> plain = reduce(photo, {});
  EXPECT_EQ(reduce(photo, {}), plain);
  EXPECT_EQ(reduce(photo, {.Strength = 40, .LinearLight = true}), plain);
  EXPECT_NE(reduce(photo, {.Viewing = {.PitchMm = 0.1}}), plain);
  // The search of the picture's luminance, each level shown by its palette entry.
  TDbsProblem p{23, 17, {}, kDesignGreys};
  for (int y = 0; y < 17; ++y)
    for (int x = 0; x < 23; ++x) {
      const std::uint8_t* pixel = photo.ScanLine(y) + 3 * x;
      p.Target.push_back(LuminanceLight(pixel[2], pixel[1], pixel[0]));
    }
  const std::vector<std::uint8_t> levels = DirectBinarySearch(p, EyePointSpread({})).Levels;
  EXPECT_EQ(plain, std::vector<int>(levels.begin(), levels.end()));
}

// Palettes the search does not serve (not all greys; more than 16 greys) are diffused in linear light.
TEST(Dbs, OtherPalettesAreDiffusedInLinearLight) {
  const TBitmap photo = testsupport::RandomBitmap(30, 20, 12);
  for (const TColorReduction reduction : {rmWindows20, rmNetscape, rmGrayScale}) {
    SCOPED_TRACE(static_cast<int>(reduction));
    TBitmap a, b;
    a.Assign(photo);
    b.Assign(photo);
    const std::unique_ptr<TBitmap> searched = ReduceColors(a, reduction, dmDbs, 8, nullptr);
    const std::unique_ptr<TBitmap> diffused =
        ReduceColors(b, reduction, dmFloydSteinberg, 8, nullptr, {.LinearLight = true});
    EXPECT_EQ(testsupport::PixelsOf(*searched), testsupport::PixelsOf(*diffused));
  }
  EXPECT_TRUE(DbsLevels({{10, 10, 10, 0}, {10, 20, 10, 0}}, {}).empty());
  EXPECT_TRUE(DbsLevels({{10, 10, 10, 0}, {10, 10, 10, 0}}, {}).empty()) << "one distinct light";
  const std::vector<TDbsLevel> levels = DbsLevels({{255, 255, 255, 0}, {0, 0, 0, 0}, {9, 9, 9, 0}}, {65535, 0, 0});
  ASSERT_EQ(levels.size(), 2u) << "entries of one light are one level, shown by the lower index";
  EXPECT_EQ(levels[0].Index, 1);
  EXPECT_EQ(levels[1].Index, 0);
}
