// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/Errors.h"
#include "platform/SrgbLight.h"
#include "resample/Resample.h"
#include "resample/ResampleDetail.h"
#include "resample/ResampleKernels.h"
#include "tests/support/TestSupport.h"

using namespace resample_detail;

namespace {

// A 24-bit picture from rows of grey levels.
TBitmap Greys(const std::vector<std::vector<int>>& rows) {
  TBitmap bitmap(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()), pf24bit);
  for (int y = 0; y < bitmap.Height(); ++y)
    for (int x = 0; x < bitmap.Width(); ++x)
      for (int c = 0; c < 3; ++c) bitmap.ScanLine(y)[3 * x + c] = static_cast<std::uint8_t>(rows[y][x]);
  return bitmap;
}

// The grey levels of a picture whose three channels agree (checked).
std::vector<std::vector<int>> GreysOf(const TBitmap& bitmap) {
  std::vector<std::vector<int>> rows(bitmap.Height(), std::vector<int>(bitmap.Width()));
  for (int y = 0; y < bitmap.Height(); ++y)
    for (int x = 0; x < bitmap.Width(); ++x) {
      const std::uint8_t* p = bitmap.ScanLine(y) + 3 * x;
      EXPECT_TRUE(p[0] == p[1] && p[1] == p[2]) << "pixel " << x << "," << y;
      rows[y][x] = p[0];
    }
  return rows;
}

std::vector<std::uint8_t> Pixels(const TBitmap& bitmap) {
  std::vector<std::uint8_t> bytes;
  for (int y = 0; y < bitmap.Height(); ++y)
    bytes.insert(bytes.end(), bitmap.ScanLine(y), bitmap.ScanLine(y) + 3 * bitmap.Width());
  return bytes;
}

std::vector<TSimdLevel> SupportedLevels() {
  std::vector<TSimdLevel> levels;
  for (TSimdLevel level : {TSimdLevel::Portable, TSimdLevel::Avx2, TSimdLevel::Avx512, TSimdLevel::Avx512Vbmi})
    if (SimdLevelSupported(level)) levels.push_back(level);
  return levels;
}

constexpr TResampleLight kLights[] = {TResampleLight::CodeValues, TResampleLight::Linear};

// The ways a resample can change the bytes, for the tables of the tests that every path gives the same bytes.
struct TMode {
  TResampleLight Light;
  TResampleAlign Align;
  const char* Name;
};
constexpr TMode kModes[] = {{TResampleLight::CodeValues, TResampleAlign::Ends, "code values"},
                            {TResampleLight::Linear, TResampleAlign::Ends, "linear light"},
                            {TResampleLight::CodeValues, TResampleAlign::Areas, "code values, areas"},
                            {TResampleLight::Linear, TResampleAlign::Areas, "linear light, areas"}};

const char* LevelName(TSimdLevel level) {
  switch (level) {
    case TSimdLevel::Portable: return "portable";
    case TSimdLevel::Avx2: return "AVX2";
    case TSimdLevel::Avx512: return "AVX-512";
    case TSimdLevel::Avx512Vbmi: return "AVX-512 VBMI";
  }
  return "?";
}

TEST(ResampleFilters, TableKeepsTheWindowsOrderAndSupports) {
  const struct {
    const char* name;
    ResampleFilterProc filter;
    float width;
  } expected[] = {{"Box", BoxFilter, 0.5f},          {"Triangle", TriangleFilter, 1.0f},
                  {"Hermite", HermiteFilter, 1.0f},  {"Bell", BellFilter, 1.5f},
                  {"B-Spline", SplineFilter, 2.0f},  {"Lanczos3", Lanczos3Filter, 3.0f},
                  {"Mitchell", MitchellFilter, 2.0f}};
  for (int i = 0; i < ResampleFilterCount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(std::string(ResampleFilters[i].Name), expected[i].name);
    EXPECT_EQ(ResampleFilters[i].Filter, expected[i].filter);
    EXPECT_EQ(ResampleFilters[i].Width, expected[i].width);
  }
}

TEST(ResampleFilters, ValuesAtCentreEdgesAndSupport) {
  const struct {
    const char* name;
    ResampleFilterProc filter;
    float x, expected;
  } cases[] = {
      {"box half included", BoxFilter, 0.5f, 1.0f},
      {"box minus half excluded", BoxFilter, -0.5f, 0.0f},
      {"box centre", BoxFilter, 0.0f, 1.0f},
      {"triangle", TriangleFilter, -0.25f, 0.75f},
      {"triangle support", TriangleFilter, 1.0f, 0.0f},
      {"hermite half", HermiteFilter, 0.5f, 0.5f},
      {"hermite support", HermiteFilter, -1.0f, 0.0f},
      {"bell centre", BellFilter, 0.0f, 0.75f},
      {"bell outer piece", BellFilter, 1.0f, 0.125f},
      {"bell support", BellFilter, 1.5f, 0.0f},
      {"spline centre 2/3", SplineFilter, 0.0f, static_cast<float>(2.0L / 3.0L)},
      {"spline outer piece", SplineFilter, 1.0f, static_cast<float>(1.0L / 6.0L)},
      {"spline support", SplineFilter, 2.0f, 0.0f},
      {"lanczos centre", Lanczos3Filter, 0.0f, 1.0f},
      {"lanczos zero at 1", Lanczos3Filter, 1.0f, Lanczos3Filter(-1.0f)},
      {"lanczos support", Lanczos3Filter, 3.0f, 0.0f},
      {"lanczos beyond", Lanczos3Filter, -7.5f, 0.0f},
      {"mitchell centre 8/9", MitchellFilter, 0.0f, static_cast<float>(8.0L / 9.0L)},
      {"mitchell outer piece 1/18", MitchellFilter, 1.0f, static_cast<float>(1.0L / 18.0L)},
      {"mitchell support", MitchellFilter, 2.0f, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.filter(c.x), c.expected);
  }
  // Lanczos3 at 1 is sin(pi) / pi rounded through floats: tiny, not zero.
  EXPECT_LT(std::fabs(Lanczos3Filter(1.0f)), 1e-7f);
}

TEST(ResampleSums, ClampThenRoundHalfToEven) {
  const struct {
    float sum;
    int expected;
  } cases[] = {{127.5f, 128}, {126.5f, 126}, {2.5f, 2},  {3.5f, 4},  {254.5f, 254}, {255.0f, 255},
               {255.4f, 255}, {300.0f, 255}, {-3.0f, 0}, {-0.4f, 0}, {0.49f, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sum);
    EXPECT_EQ(SumToByte(c.sum), c.expected);
  }
}

TEST(ResampleContributors, BoxFourToTwoMatchesTheWorkedExample) {
  const TContributorLists lists = BuildContributors(4, 2, BoxFilter, 0.5f);
  const float third = static_cast<float>(1.0L / 3.0L);
  const std::vector<std::vector<std::pair<int, float>>> expected = {{{1, third}, {0, third}, {1, third}},
                                                                    {{2, third}, {3, third}, {3, third}}};
  ASSERT_EQ(lists.Count(), 2);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    std::vector<std::pair<int, float>> got;
    for (const TContributor* e = lists.Begin(i); e != lists.End(i); ++e) got.emplace_back(e->Pixel, e->Weight);
    EXPECT_EQ(got, expected[i]);
  }
}

TEST(ResampleContributors, ReflectionStaysInsideTheSource) {
  const struct {
    long long j;
    int extent, expected;
  } cases[] = {{-1, 4, 1}, {4, 4, 3},  {5, 4, 2}, {-3, 2, 0}, {4, 2, 1},
               {5, 2, 1},  {-5, 1, 0}, {7, 3, 2}, {-8, 3, 2}, {3, 5, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.j) + " in " + std::to_string(c.extent));
    EXPECT_EQ(ReflectIndex(c.j, c.extent), c.expected);
  }
  // Sources narrower than the filter's reach, enlarged and shrunk with every filter.
  for (const ResampleFilterEntry& f : ResampleFilters)
    for (int source : {1, 2, 3})
      for (int dest : {1, 2, 5, 17}) {
        SCOPED_TRACE(std::string(f.Name) + " " + std::to_string(source) + " -> " + std::to_string(dest));
        const TContributorLists lists = BuildContributors(source, dest, f.Filter, f.Width);
        for (const TContributor& e : lists.Entries) {
          EXPECT_GE(e.Pixel, 0);
          EXPECT_LT(e.Pixel, source);
        }
      }
}

TEST(ResampleStrecth, WorkedExamples) {
  const struct {
    const char* name;
    std::vector<std::vector<int>> source;
    int width, height;
    std::vector<std::vector<int>> expected;
  } cases[] = {
      // (p0 + 2 p1) / 3 and (p2 + 2 p3) / 3.
      {"box 4 -> 2", {{30, 60, 90, 120}, {0, 3, 255, 0}}, 2, 2, {{50, 110}, {2, 85}}},
      {"box same size copies", {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, 3, 3, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}},
      {"box enlarging picks the lower pixel on a half", {{10, 20}}, 3, 1, {{10, 10, 20}}},
      // One pixel from many: the mean, the box stretched over the whole row.
      {"box 4 -> 1", {{10, 20, 30, 41}}, 1, 1, {{25}}},
      {"box 1 x 1 copies", {{77}}, 1, 1, {{77}}},
      {"one row enlarged", {{0, 90, 180}}, 5, 1, {{0, 0, 90, 90, 180}}},
      // Two rows from three: each takes half of its own row and half of the middle one (pixel -1 reflects to 1).
      {"one column to two rows", {{40}, {80}, {120}}, 1, 2, {{60}, {100}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TBitmap source = Greys(c.source);
    TBitmap dest(c.width, c.height, pf24bit);
    Strecth(source, dest, BoxFilter, 0.5f);
    EXPECT_EQ(GreysOf(dest), c.expected);
  }
}

// Aligned by areas, the box filter shrinking by a whole factor gives the mean of each block (rounded half to even,
// the rows' means first), and enlarging by one repeats each pixel; aligned by the ends, blocks straddle pixels.
// Factors whose means can end in .5 have exact weights (1/2, 1/4), so the rounding is the one the means give.
TEST(ResampleStrecth, AreasAlignmentShrinksToBlockMeansAndRepeatsWhenEnlarging) {
  const TBitmap source = testsupport::RandomBitmap(60, 24, 9);
  const struct { int fx, fy; } factors[] = {{2, 2}, {3, 3}, {4, 1}, {1, 3}, {5, 4}, {4, 2}};
  for (const auto& f : factors) {
    SCOPED_TRACE(testing::Message() << "shrunk by " << f.fx << " x " << f.fy);
    const int dw = source.Width() / f.fx, dh = source.Height() / f.fy;
    std::vector<std::uint8_t> means;
    for (int y = 0; y < dh; ++y)
      for (int x = 0; x < dw; ++x)
        for (int c = 0; c < 3; ++c) {
          double column = 0.0;
          for (int by = 0; by < f.fy; ++by) {
            int row = 0;
            for (int bx = 0; bx < f.fx; ++bx) row += source.ScanLine(y * f.fy + by)[3 * (x * f.fx + bx) + c];
            column += std::nearbyint(row / double(f.fx));
          }
          means.push_back(static_cast<std::uint8_t>(std::nearbyint(column / f.fy)));
        }
    for (const TResampleAlign align : {TResampleAlign::Areas, TResampleAlign::Ends}) {
      TBitmap copy, dest(dw, dh, pf24bit);
      copy.Assign(source);
      Strecth(copy, dest, BoxFilter, 0.5f, {.Align = align});
      if (align == TResampleAlign::Areas)
        EXPECT_EQ(Pixels(dest), means);
      else
        EXPECT_NE(Pixels(dest), means);
    }
  }
  for (const int factor : {2, 3, 4}) {
    SCOPED_TRACE(testing::Message() << "enlarged by " << factor);
    TBitmap small = Greys({{10, 20, 30}, {40, 50, 60}});
    TBitmap dest(3 * factor, 2 * factor, pf24bit);
    Strecth(small, dest, BoxFilter, 0.5f, {.Align = TResampleAlign::Areas});
    std::vector<std::vector<int>> repeated(2 * factor, std::vector<int>(3 * factor));
    for (int y = 0; y < 2 * factor; ++y)
      for (int x = 0; x < 3 * factor; ++x) repeated[y][x] = 10 * (1 + x / factor + 3 * (y / factor));
    EXPECT_EQ(GreysOf(dest), repeated);
  }
}

TEST(ResampleStrecth, FlatPicturesStayFlatWithEveryFilter) {
  // Each contributor list's weights are divided by their sum: without that a white picture shrunk with Lanczos3
  // gave 253 and one shrunk with the box filter lines of 254.
  const struct {
    int sw, sh, dw, dh;
  } sizes[] = {{2000, 3, 96, 2}, {3, 2000, 2, 92}, {600, 4, 96, 3}, {7, 5, 96, 92}, {37, 41, 36, 40}};
  for (const TMode& mode : kModes)
    for (const ResampleFilterEntry& f : ResampleFilters)
      for (const auto& s : sizes)
        for (int level : {255, 128, 1, 0}) {
          SCOPED_TRACE(std::string(mode.Name) + " " + f.Name + " " + std::to_string(s.sw) + "x" + std::to_string(s.sh) +
                       " -> " + std::to_string(s.dw) + "x" + std::to_string(s.dh) + " of " + std::to_string(level));
          TBitmap source = Greys(std::vector<std::vector<int>>(s.sh, std::vector<int>(s.sw, level)));
          TBitmap dest(s.dw, s.dh, pf24bit);
          Strecth(source, dest, f.Filter, f.Width, {.Light = mode.Light, .Align = mode.Align});
          EXPECT_EQ(GreysOf(dest), std::vector<std::vector<int>>(s.dh, std::vector<int>(s.dw, level)));
        }
}

TEST(ResampleStrecth, OnePixelSizesResampleWithEveryFilter) {
  // Sizes the mapping once failed on: a destination one pixel wide or high, a source of one row or column.
  const struct {
    int sw, sh, dw, dh;
  } sizes[] = {{1, 1, 1, 1}, {9, 1, 4, 3}, {1, 9, 3, 4}, {7, 5, 1, 1}, {6, 4, 1, 5}, {2, 1, 8, 1}, {1, 2, 1, 7}};
  for (const ResampleFilterEntry& f : ResampleFilters)
    for (const auto& s : sizes) {
      SCOPED_TRACE(std::string(f.Name) + " " + std::to_string(s.sw) + "x" + std::to_string(s.sh) + " -> " +
                   std::to_string(s.dw) + "x" + std::to_string(s.dh));
      TBitmap source = testsupport::RandomBitmap(s.sw, s.sh, 3);
      TBitmap dest(s.dw, s.dh, pf24bit);
      EXPECT_NO_THROW(Strecth(source, dest, f.Filter, f.Width));
      EXPECT_EQ(dest.Width(), s.dw);
      EXPECT_EQ(dest.Height(), s.dh);
    }
}

TEST(ResampleStrecth, BothBitmapsEndIn24Bits) {
  TBitmap source = testsupport::RandomBitmap(6, 4, 1, pf8bit);
  TBitmap dest(3, 2, pf8bit);
  Strecth(source, dest, Lanczos3Filter, 3.0f);
  EXPECT_EQ(source.PixelFormat(), pf24bit);
  EXPECT_EQ(dest.PixelFormat(), pf24bit);
  EXPECT_EQ(source.Width(), 6);
  EXPECT_EQ(dest.Width(), 3);
}

TEST(ResampleStrecth, TooSmallBitmapsFailBeforeAnythingChanges) {
  const struct {
    const char* name;
    int sw, sh, dw, dh;
    const char* message;
  } cases[] = {
      {"empty source", 0, 0, 3, 3, "Source bitmap too small"},
      {"source without rows", 4, 0, 3, 3, "Source bitmap too small"},
      {"source without columns", 0, 4, 3, 3, "Source bitmap too small"},
      {"empty source and destination", 0, 0, 0, 0, "Source bitmap too small"},
      {"destination without columns", 4, 4, 0, 3, "Destination bitmap too small"},
      {"destination without rows", 1, 1, 3, 0, "Destination bitmap too small"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TBitmap source = testsupport::RandomBitmap(c.sw, c.sh, 5, pf8bit);
    TBitmap dest(c.dw, c.dh, pf8bit);
    const std::vector<std::uint8_t> before(source.Bits(), source.Bits() + source.RowBytes() * source.Height());
    try {
      Strecth(source, dest, Lanczos3Filter, 3.0f);
      ADD_FAILURE() << "no exception";
    } catch (const EInvalidGraphic& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
    EXPECT_EQ(source.PixelFormat(), pf8bit);
    EXPECT_EQ(dest.PixelFormat(), pf8bit);
    EXPECT_EQ(std::vector<std::uint8_t>(source.Bits(), source.Bits() + source.RowBytes() * source.Height()), before);
  }
}

// A filter whose sums overflow the float range. Its weights (-0.5e38, 1e38, -0.5e38 around each centre) add up to 0,
// so the lists keep them as they are.
float HugeFilter(float x) {
  if (x == 0.0f) return 1e38f;
  return (x == 1.0f || x == -1.0f) ? -0.5e38f : 0.0f;
}

TEST(ResampleStrecth, SumsBeyondTheFloatRangeOverflowOnEveryPath) {
  // The large picture is split across threads by rows; every band overflows, and the failure reaches the caller.
  TBitmap large(1500, 1400, pf24bit);
  std::fill_n(large.Bits(), large.RowBytes() * large.Height(), std::uint8_t(200));
  for (int path = 0; path < 3; ++path) {
    SCOPED_TRACE(path == 0 ? "exact" : path == 1 ? "fast" : "fast, threads");
    TBitmap source = path < 2 ? Greys({{200, 200}}) : TBitmap();
    TBitmap dest(path < 2 ? 2 : large.Width(), 1, pf24bit);
    try {
      if (path == 0)
        StrecthExact(source, dest, HugeFilter, 1.0f);
      else if (path == 1)
        Strecth(source, dest, HugeFilter, 1.0f);
      else
        Strecth(large, dest, HugeFilter, 1.0f, {.Threads = 2});
      ADD_FAILURE() << "no exception";
    } catch (const EOverflow& e) {
      EXPECT_EQ(e.Message(), "Floating point overflow");
    }
  }
}

TEST(ResampleFast, EqualsExactOnRandomPictures) {
  const struct {
    int sw, sh, dw, dh;
  } sizes[] = {
      {1, 1, 1, 1},     {1, 1, 5, 3},     {2, 2, 1, 1},      {3, 1, 7, 2},       {5, 7, 3, 2},
      {13, 9, 77, 55},  {17, 33, 16, 31}, {64, 40, 9, 11},   {301, 203, 37, 29}, {250, 70, 249, 69},
      {47, 65, 47, 65}, {2100, 3, 2, 5},  {1200, 2, 600, 1}, {33, 97, 101, 7},
  };
  std::uint32_t seed = 1;
  for (const TMode& mode : kModes)
    for (TSimdLevel level : SupportedLevels())
      for (const ResampleFilterEntry& f : ResampleFilters)
        for (const auto& s : sizes) {
          SCOPED_TRACE(std::string(mode.Name) + " " + LevelName(level) + " " + f.Name + " " + std::to_string(s.sw) +
                       "x" + std::to_string(s.sh) + " -> " + std::to_string(s.dw) + "x" + std::to_string(s.dh));
          TBitmap source = testsupport::RandomBitmap(s.sw, s.sh, ++seed);
          TBitmap copy;
          copy.Assign(source);
          TBitmap exact(s.dw, s.dh, pf24bit);
          TBitmap fast(s.dw, s.dh, pf24bit);
          StrecthExact(source, exact, f.Filter, f.Width, mode.Light, mode.Align);
          StrecthFast(copy, fast, f.Filter, f.Width, level, 1, mode.Light, mode.Align);
          ASSERT_EQ(Pixels(fast), Pixels(exact));
        }
}

// Split across two threads (the horizontal pass by rows, the vertical one by columns), a pass gives the bytes it gives
// on one thread: a band of whole blocks and one ending in a partial block, shrinking (the streaming pass) and
// enlarging.
TEST(ResampleFast, ThreadsGiveTheBytesOfOne) {
  const TBitmap source = testsupport::RandomBitmap(1500, 1403, 11);
  for (const TResampleAlign align : {TResampleAlign::Ends, TResampleAlign::Areas})
    for (TSimdLevel level : SupportedLevels())
      for (const TPoint size : {TPoint{97, 91}, TPoint{1700, 1500}})
        for (const int f : {0, 5}) {
          SCOPED_TRACE(std::string(LevelName(level)) + " " + ResampleFilters[f].Name + " to " + std::to_string(size.X) +
                       (align == TResampleAlign::Areas ? ", areas" : ""));
          TBitmap a, b;
          a.Assign(source);
          b.Assign(source);
          TBitmap one(size.X, size.Y, pf24bit), two(size.X, size.Y, pf24bit);
          StrecthFast(a, one, ResampleFilters[f].Filter, ResampleFilters[f].Width, level, 1, TResampleLight::CodeValues,
                      align);
          StrecthFast(b, two, ResampleFilters[f].Filter, ResampleFilters[f].Width, level, 2, TResampleLight::CodeValues,
                      align);
          ASSERT_EQ(Pixels(two), Pixels(one));
        }
  // Linear light has one fast path for every level.
  for (const TResampleAlign align : {TResampleAlign::Ends, TResampleAlign::Areas})
    for (const TPoint size : {TPoint{97, 91}, TPoint{1700, 1500}}) {
      SCOPED_TRACE(std::string("linear light to ") + std::to_string(size.X) +
                   (align == TResampleAlign::Areas ? ", areas" : ""));
      TBitmap a, b;
      a.Assign(source);
      b.Assign(source);
      TBitmap one(size.X, size.Y, pf24bit), two(size.X, size.Y, pf24bit);
      Strecth(a, one, Lanczos3Filter, 3.0f, {.Threads = 1, .Light = TResampleLight::Linear, .Align = align});
      Strecth(b, two, Lanczos3Filter, 3.0f, {.Threads = 2, .Light = TResampleLight::Linear, .Align = align});
      ASSERT_EQ(Pixels(two), Pixels(one));
    }
}

// A frame of the picture, read where it lies, gives the bytes a copy of the frame gives: frames at every edge,
// one-pixel ones, the whole picture; each shrunk and enlarged, with wide and narrow filters.
TEST(ResampleStrecth, AnAreaEqualsACopyOfIt) {
  TBitmap source = testsupport::RandomBitmap(301, 203, 7);
  const TRect areas[] = {Rect(0, 0, 301, 203),   Rect(0, 0, 40, 30),   Rect(261, 173, 301, 203),
                         Rect(100, 0, 101, 203), Rect(0, 90, 301, 91), Rect(37, 21, 290, 150)};
  for (const TRect& area : areas) {
    TBitmap copy(area.Width(), area.Height(), pf24bit);
    for (int y = 0; y < area.Height(); ++y)
      std::copy_n(source.ScanLine(area.Top + y) + 3 * area.Left, 3 * area.Width(), copy.ScanLine(y));
    for (const TMode& mode : kModes)
      for (const int f : {0, 5})
        for (const TPoint size : {TPoint{17, 9}, TPoint{area.Width() + 5, area.Height() + 3}}) {
          SCOPED_TRACE(testing::Message()
                       << "area " << area.Left << "," << area.Top << "," << area.Right << "," << area.Bottom
                       << " filter " << f << " to " << size.X << "x" << size.Y << " in " << mode.Name);
          const TResampleOptions options{.Light = mode.Light, .Align = mode.Align};
          TBitmap fromArea(size.X, size.Y, pf24bit), fromCopy(size.X, size.Y, pf24bit);
          StrecthArea(source, area, fromArea, ResampleFilters[f].Filter, ResampleFilters[f].Width, options);
          Strecth(copy, fromCopy, ResampleFilters[f].Filter, ResampleFilters[f].Width, options);
          ASSERT_EQ(Pixels(fromArea), Pixels(fromCopy));
        }
  }
  TBitmap dest(5, 5, pf24bit);
  for (const TRect& outside : {Rect(-1, 0, 10, 10), Rect(0, 0, 302, 10), Rect(0, 195, 10, 204)})
    EXPECT_THROW(StrecthArea(source, outside, dest, ResampleFilters[5].Filter, 3.0f), EInvalidArgument);
  TBitmap indexed(10, 10, pf8bit);
  EXPECT_THROW(StrecthArea(indexed, Rect(0, 0, 5, 5), dest, ResampleFilters[5].Filter, 3.0f), EInvalidArgument);
  EXPECT_EQ(indexed.PixelFormat(), pf8bit);
}

// Rows of a bitmap handed over a few at a time (at most `most` per read), failing at row `failAt` if set.
class TBitmapRows : public TRowSource {
 public:
  TBitmapRows(const TBitmap& bitmap, int most, int failAt = -1) : bitmap_(bitmap), most_(most), failAt_(failAt) {}
  int Width() const override { return bitmap_.Width(); }
  int Height() const override { return bitmap_.Height(); }
  int Read(std::uint8_t* rows, std::ptrdiff_t stride, int count) override {
    count = std::min({count, most_, bitmap_.Height() - next_});
    for (int r = 0; r < count; ++r, ++next_) {
      if (next_ == failAt_) throw EInvalidGraphic("JPEG image is not valid");
      std::copy_n(bitmap_.ScanLine(next_), 3 * bitmap_.Width(), rows + r * stride);
    }
    return count;
  }

 private:
  const TBitmap& bitmap_;
  int most_, failAt_;
  int next_ = 0;
};

// Rows as they come give what the whole picture gives: areas at the edges and inside, bands shorter and longer than
// the pass's blocks, one thread and two (the large picture), shrinking and enlarging. A failing read is raised.
TEST(ResampleStrecth, RowsAsTheyComeEqualTheWholePicture) {
  TBitmap small = testsupport::RandomBitmap(301, 203, 5);
  TBitmap large = testsupport::RandomBitmap(1500, 1403, 6);
  const struct {
    TBitmap* source;
    TRect area;
    int most;
    TPoint size;
  } cases[] = {
      {&small, Rect(0, 0, 301, 203), 7, {17, 9}},     {&small, Rect(37, 21, 290, 150), 64, {40, 30}},
      {&small, Rect(0, 190, 301, 203), 1, {320, 20}}, {&large, Rect(100, 3, 1400, 1390), 100, {96, 92}},
      {&large, Rect(0, 0, 1500, 1403), 13, {96, 92}},
  };
  for (const TMode& mode : kModes)
    for (const auto& c : cases)
      for (const int threads : {1, 2}) {
        SCOPED_TRACE(testing::Message() << c.source->Width() << " area " << c.area.Left << "," << c.area.Top << ","
                                        << c.area.Right << "," << c.area.Bottom << " bands of " << c.most << ", "
                                        << threads << " threads, " << mode.Name);
        const TResampleOptions options{.Threads = threads, .Light = mode.Light, .Align = mode.Align};
        TBitmap whole(c.size.X, c.size.Y, pf24bit), rows(c.size.X, c.size.Y, pf24bit);
        StrecthArea(*c.source, c.area, whole, Lanczos3Filter, 3.0f, options);
        TBitmapRows source(*c.source, c.most);
        StrecthRows(source, c.area, rows, Lanczos3Filter, 3.0f, options);
        ASSERT_EQ(Pixels(rows), Pixels(whole));
      }
  for (const int threads : {1, 2}) {
    TBitmapRows failing(large, 64, 700);
    TBitmap dest(96, 92, pf24bit);
    EXPECT_THROW(StrecthRows(failing, Rect(0, 0, 1500, 1403), dest, Lanczos3Filter, 3.0f, {.Threads = threads}),
                 EInvalidGraphic);
  }
}

// Weights that put a sum exactly where rounding through double and through long double part: 253 * 0.5 = 126.5,
// then 205 * 5237765 * 2^-48 = 2^-18 + 2^-48. In double the sum rounds to 126.5 + 2^-18, halfway between two
// floats, and then down to 126.5 (byte 126); rounded once it is 126.5 + 2^-17 (byte 127). The weight 0.5 at the
// centre, on a black pixel, brings each list's sum to 1, so the lists stay as they are. With `tiny`, a last weight
// of 2^-90, which can no longer change a step, is added; the list stays on the fused multiply-add kernels.
float MidpointFilter(float x) {
  if (x == 2.0f || x == 0.0f) return 0.5f;
  if (x == 1.0f) return 0x1p-48f * 5237765.0f;
  return 0.0f;
}
float MidpointTinyFilter(float x) { return x == -1.0f ? 0x1p-90f : MidpointFilter(x); }

TEST(ResampleFast, DoubleRoundingMidpointsFollowTheExactSums) {
  for (ResampleFilterProc filter : {MidpointFilter, MidpointTinyFilter})
    for (TSimdLevel level : SupportedLevels()) {
      SCOPED_TRACE(std::string(LevelName(level)) + (filter == MidpointFilter ? "" : " with tiny weight"));
      // Column 0 reads pixel 2 at distance 2, pixel 1 at distance 1 and pixel 0 at the centre.
      TBitmap source = Greys({{0, 205, 253}});
      TBitmap copy;
      copy.Assign(source);
      TBitmap exact(3, 1, pf24bit);
      TBitmap fast(3, 1, pf24bit);
      StrecthExact(source, exact, filter, 2.0f);
      StrecthFast(copy, fast, filter, 2.0f, level);
      // The one row reads itself with the same weights: 127 * (0.5 + 5237765 * 2^-48 + 0.5) = 127 and a little.
      EXPECT_EQ(GreysOf(exact)[0][0], 127);
      EXPECT_EQ(Pixels(fast), Pixels(exact));
    }
}

// A sum far below the next step: a first weight of 2^-75 on pixel p, then 3 * 11053739 * 2^-18 = 126.5 + 2^-18,
// exactly halfway between two floats. Formed with a 64-bit significand, 126.5 + 2^-18 + p * 2^-75 rounds to the
// halfway point, then to even: 126.5, byte 126. Rounded once it would be 126.5 + 2^-17, byte 127. The third weight,
// on a black pixel, brings the list's sum to 1. Rows with p = 0 and p = 5 alternate in runs of 7, so that blocks of
// rows mix them; the picture is resampled across and, turned, down.
float TinyThenMidpointFilter(float x) {
  if (x == 2.0f) return 0x1p-75f;
  if (x == 1.0f) return 11053739.0f * 0x1p-18f;
  if (x == 0.0f) return -10791595.0f * 0x1p-18f;
  return 0.0f;
}

TEST(ResampleFast, TinySumsBeforeAMidpointFollowTheExactSums) {
  std::vector<std::vector<int>> rows;
  for (int y = 0; y < 45; ++y) rows.push_back({(y / 7) % 2 == 0 ? 0 : 5, 3, 0, 0});
  std::vector<std::vector<int>> columns(4, std::vector<int>(rows.size()));
  for (std::size_t y = 0; y < rows.size(); ++y)
    for (int x = 0; x < 4; ++x) columns[x][y] = rows[y][x];
  for (const auto& picture : {rows, columns})
    for (TSimdLevel level : SupportedLevels()) {
      const bool across = picture.size() == rows.size();
      SCOPED_TRACE(std::string(LevelName(level)) + (across ? " across" : " down"));
      TBitmap source = Greys(picture);
      TBitmap copy;
      copy.Assign(source);
      TBitmap exact(source.Width(), source.Height(), pf24bit);
      TBitmap fast(source.Width(), source.Height(), pf24bit);
      StrecthExact(source, exact, TinyThenMidpointFilter, 2.0f);
      StrecthFast(copy, fast, TinyThenMidpointFilter, 2.0f, level);
      // Column (or row) 2 reads positions 0, 1 and 2.
      EXPECT_EQ(across ? GreysOf(exact)[7][2] : GreysOf(exact)[2][7], 126);
      EXPECT_EQ(Pixels(fast), Pixels(exact));
    }
}

// The kind of each list, and how many of its leading steps are exact as fused multiply-adds.
TEST(ResampleFast, ListClassification) {
  const struct {
    const char* name;
    std::vector<float> weights;
    TListKind expected;
    std::ptrdiff_t fmaSteps;
  } cases[] = {
      {"ordinary", {0.25f, 0.5f, 0.25f}, lkFma, 3},
      {"midpoint pair", {0.5f, 0x1p-48f * 5237765.0f}, lkFma, 2},
      {"tiny weight after the others", {0.5f, 0x1p-48f * 5237765.0f, 0x1p-90f}, lkFma, 3},
      {"tiny weight before a large one", {0x1p-90f, 0.5f, 0x1p-48f * 5237765.0f}, lkDouble, 1},
      {"tiny weight in the middle", {0.25f, 0.25f, 0x1p-90f, 0.25f, 0.25f}, lkDouble, 3},
      {"weight below 2^-100", {1.0f, 0x1p-110f}, lkExact, 0},
      {"weight above 2^100", {0x1p101f}, lkExact, 0},
      {"empty", {}, lkFma, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<TContributor> list;
    for (float w : c.weights) list.push_back({0, w});
    std::ptrdiff_t fmaSteps = -1;
    EXPECT_EQ(ClassifyList(list.data(), list.data() + list.size(), &fmaSteps), c.expected);
    EXPECT_EQ(fmaSteps, c.fmaSteps);
  }
}

}  // namespace

namespace {

// Lanczos3 written straight from its formula with the long double sine, to hold the filter's shortcut to it.
float PlainLanczos3(float x) {
  constexpr long double pi = 3.14159265358979323846264338327950288L;
  const auto sincPi = [](float v) -> long double {
    if (v == 0.0f) return 1.0L;
    const float y = static_cast<float>(static_cast<long double>(v) * pi);
    return std::sin(static_cast<long double>(y)) / static_cast<long double>(y);
  };
  const float t = static_cast<float>(std::fabs(static_cast<long double>(x)));
  if (!(t < 3.0f)) return 0.0f;
  const long double a = static_cast<float>(sincPi(t));
  return static_cast<float>(sincPi(static_cast<float>(static_cast<long double>(t) / 3.0L)) * a);
}

TEST(ResampleFilters, Lanczos3EqualsItsLongDoubleFormula) {
  std::vector<float> xs;
  for (int i = 0; i < 200000; ++i) xs.push_back(-3.1f + 6.2f * static_cast<float>(i) / 200000.0f);
  // Around the zeros of the sine and the edge of the support, where the quotients are tiny.
  for (float centre : {0.0f, 1.0f, 2.0f, 3.0f})
    for (float x = centre, y = centre, n = 0; n < 2000; ++n) {
      xs.push_back(x = std::nextafter(x, 10.0f));
      xs.push_back(y = std::nextafter(y, -10.0f));
    }
  for (float x : xs) ASSERT_EQ(Lanczos3Filter(x), PlainLanczos3(x)) << std::hexfloat << x;
}

}  // namespace

// Light goes back to the byte of nearest light, the darker at an exact tie, by a search of the decoding table; the
// work image's light is clamped and rounded half to even.
TEST(ResampleLight, EncodingAndWorkValues) {
  for (int v = 0; v < 256; ++v) {
    ASSERT_EQ(SRGBOfLight(SRGBToLinear[v]), v);
    if (v < 255) {
      const double middle = (SRGBToLinear[v] + SRGBToLinear[v + 1]) / 2.0;
      ASSERT_EQ(SRGBOfLight(middle), v) << "tie above " << v;
      ASSERT_EQ(SRGBOfLight(middle + 0.25), v + 1) << "just above the middle above " << v;
    }
  }
  EXPECT_EQ(SRGBOfLight(-1.0), 0);
  EXPECT_EQ(SRGBOfLight(std::nan("")), 0);
  EXPECT_EQ(SRGBOfLight(LinearWhite + 1000.0), 255);
  const struct {
    double sum;
    int light;
  } cases[] = {{-3.0, 0}, {0.5, 0}, {1.5, 2}, {2.5, 2}, {65534.5, 65534}, {65535.4, 65535}, {1e30, 65535}};
  for (const auto& c : cases) EXPECT_EQ(SumToLight(c.sum), c.light) << c.sum;
}

// In linear light black and white average to the grey of half the light, 188 (128 in code values), and a white
// line one pixel wide on black keeps its light when shrunk: in code values its few grey pixels give 15 to 30 % of
// it.
TEST(ResampleLight, AveragesLightNotCodeValues) {
  for (const TResampleLight light : kLights) {
    TBitmap pair = Greys({{0, 255}});
    TBitmap one(1, 1, pf24bit);
    StrecthExact(pair, one, BoxFilter, 0.5f, light);
    EXPECT_EQ(GreysOf(one), (std::vector<std::vector<int>>{{light == TResampleLight::Linear ? 188 : 128}}));
  }
  std::vector<std::vector<int>> rows(40, std::vector<int>(300, 0));
  for (auto& row : rows) row[150] = 255;
  for (const int f : {0, 1, 5, 6}) {
    double kept[2] = {};
    for (const TResampleLight light : kLights) {
      TBitmap line = Greys(rows);
      TBitmap shrunk(96, 30, pf24bit);
      Strecth(line, shrunk, ResampleFilters[f].Filter, ResampleFilters[f].Width, {.Light = light});
      double total = 0;
      for (const auto& row : GreysOf(shrunk))
        for (int v : row) total += SRGBToLinear[v] / double(LinearWhite);
      // The line's light, in white pixels of the shrunk picture: 96 / 300 of a pixel per row.
      kept[light == TResampleLight::Linear] = total / (30 * 96.0 / 300.0);
    }
    SCOPED_TRACE(ResampleFilters[f].Name);
    // Somewhat more in linear light: the negative lobes of Lanczos3 and Mitchell would take light from the black
    // around the line, and are clamped to black.
    EXPECT_GT(kept[1], 0.95);
    EXPECT_LT(kept[1], 1.3);
    EXPECT_LT(kept[0], 0.3);
  }
}
