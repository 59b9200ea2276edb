// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "gifimage/reduction/LinearLight.h"

namespace {

using Entries = std::vector<TPaletteEntry>;

Entries Greys(std::initializer_list<int> levels) {
  Entries entries;
  for (int v : levels) entries.push_back({std::uint8_t(v), std::uint8_t(v), std::uint8_t(v), 0});
  return entries;
}

// The nearest entry by the squared distance in linear light, lowest index first: every pair compared.
int BruteForce(const Entries& entries, int red, int green, int blue) {
  std::int64_t best = -1;
  int index = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::int64_t dr = SRGBToLinear[entries[i].peRed] - red, dg = SRGBToLinear[entries[i].peGreen] - green,
                       db = SRGBToLinear[entries[i].peBlue] - blue;
    const std::int64_t d = dr * dr + dg * dg + db * db;
    if (best < 0 || d < best) best = d, index = static_cast<int>(i);
  }
  return index;
}

}  // namespace

// The written-out table is the standard sRGB decoding curve, rounded to 1/65535.
TEST(LinearLight, TableIsTheSRGBCurve) {
  for (int v = 0; v < 256; ++v) {
    const double c = v / 255.0;
    const double linear = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    EXPECT_NEAR(SRGBToLinear[v], linear * 65535, 0.5 + 1e-6) << v;
    if (v > 0) {
      EXPECT_GT(SRGBToLinear[v], SRGBToLinear[v - 1]) << v;
    }
  }
  EXPECT_EQ(SRGBToLinear[255], LinearWhite);
}

// Grey palettes are answered from the channels' sum and small colour palettes by search: both exactly the nearest
// entry, ties to the lowest index, also for greys listed out of order, twice, or at exact midpoints.
TEST(LinearLight, LookupFindsTheNearestEntry) {
  Entries ramp;
  for (int v = 0; v < 256; ++v) ramp.push_back({std::uint8_t(v), std::uint8_t(v), std::uint8_t(v), 0});
  Entries colours = Greys({0, 255});
  colours.push_back({255, 0, 0, 0});
  colours.push_back({0, 128, 255, 0});
  colours.push_back({200, 200, 40, 0});
  const struct {
    const char* name;
    Entries entries;
  } palettes[] = {
      {"four greys", Greys({0, 128, 192, 255})},
      {"black and white", Greys({0, 255})},
      {"unsorted greys with a repeat", Greys({192, 0, 255, 128, 0, 192})},
      {"one grey", Greys({77})},
      {"the grey ramp", ramp},
      {"small colour palette", colours},
  };
  std::mt19937 random(5);
  std::uniform_int_distribution<int> any(0, LinearWhite);
  for (const auto& p : palettes) {
    SCOPED_TRACE(p.name);
    TLinearLookup lookup(p.entries);
    ASSERT_EQ(lookup.EntryCount(), static_cast<int>(p.entries.size()));
    std::vector<std::array<int, 3>> queries;
    for (int i = 0; i < 2000; ++i) queries.push_back({any(random), any(random), any(random)});
    // Sums at and around the midpoints between adjacent greys.
    for (int a : SRGBToLinear)
      for (int b : {SRGBToLinear[0], SRGBToLinear[128], SRGBToLinear[192], SRGBToLinear[255]}) {
        const int sum = 3 * (a + b) / 2;
        for (int s : {sum - 1, sum, sum + 1})
          if (s >= 0 && s <= 3 * LinearWhite) queries.push_back({s / 3, s / 3 + (s % 3 > 0), s / 3 + (s % 3 > 1)});
      }
    for (const auto& [r, g, b] : queries) {
      int outR, outG, outB;
      const int index = lookup.Match(r, g, b, outR, outG, outB);
      ASSERT_EQ(index, BruteForce(p.entries, r, g, b)) << r << ", " << g << ", " << b;
      const TPaletteEntry& e = p.entries[static_cast<std::size_t>(index)];
      EXPECT_EQ(lookup.Entry(index).peRed, e.peRed);
      EXPECT_EQ(outR, SRGBToLinear[e.peRed]);
      EXPECT_EQ(outG, SRGBToLinear[e.peGreen]);
      EXPECT_EQ(outB, SRGBToLinear[e.peBlue]);
    }
  }
}

// A grey is its own luminance; the primaries weigh as Rec. 709 has them.
TEST(LinearLight, LuminanceOfGreysAndPrimaries) {
  for (int v = 0; v <= LinearWhite; ++v) ASSERT_EQ(LinearLuminance(v, v, v), v);
  EXPECT_EQ(LinearLuminance(LinearWhite, 0, 0), 13933);  // 0.2126 x 65535 = 13932.7
  EXPECT_EQ(LinearLuminance(0, LinearWhite, 0), 46871);  // 46870.6
  EXPECT_EQ(LinearLuminance(0, 0, LinearWhite), 4732);   // 4731.6
  EXPECT_EQ(LinearLuminance(10000, 20000, 30000), 18596);
}

// The greys of a palette by their light answer the entry of nearest light for every light and beyond, ties to the
// lowest index: by the sRGB decoding, and by a device's own light, also where that light orders the entries
// otherwise than their code values, gives two entries one light, or lies exactly between two levels.
TEST(LinearLight, GreyLevelsFindTheNearestLight) {
  Entries ramp;
  for (int v = 0; v < 256; ++v) ramp.push_back({std::uint8_t(v), std::uint8_t(v), std::uint8_t(v), 0});
  const struct {
    const char* name;
    Entries entries;
    std::vector<std::uint16_t> light;
  } palettes[] = {
      {"four greys", Greys({0, 128, 192, 255}), {}},
      {"four greys, measured", Greys({0, 128, 192, 255}), {0, 21000, 40000, 65535}},
      {"midpoints exactly between levels", Greys({0, 128, 192, 255}), {100, 200, 400, 700}},
      {"light against the code order", Greys({0, 128, 192, 255}), {0, 40000, 21000, 65535}},
      {"two entries of one light", Greys({0, 128, 192, 255}), {0, 30000, 30000, 65535}},
      {"light for some entries only", Greys({192, 0, 255, 128, 0, 192}), {50000, 3}},
      {"one grey", Greys({77}), {}},
      {"the grey ramp", ramp, {}},
  };
  for (const auto& p : palettes) {
    SCOPED_TRACE(p.name);
    ASSERT_TRUE(TGreyLevels::AllGreys(p.entries));
    const TGreyLevels greys(p.entries, p.light);
    const auto lightOf = [&](std::size_t i) {
      return i < p.light.size() ? p.light[i] : SRGBToLinear[p.entries[i].peRed];
    };
    for (int y = -3; y <= LinearWhite + 3; ++y) {
      int best = 0;
      for (std::size_t i = 1; i < p.entries.size(); ++i)
        if (std::abs(lightOf(i) - y) < std::abs(lightOf(static_cast<std::size_t>(best)) - y))
          best = static_cast<int>(i);
      int light = -1;
      ASSERT_EQ(greys.Nearest(y, light), best) << y;
      ASSERT_EQ(light, lightOf(static_cast<std::size_t>(best))) << y;
    }
    for (std::size_t i = 0; i < p.entries.size(); ++i)
      EXPECT_EQ(greys.Entry(static_cast<int>(i)).peRed, p.entries[i].peRed);
  }
  EXPECT_FALSE(TGreyLevels::AllGreys({}));
  EXPECT_FALSE(TGreyLevels::AllGreys({{0, 0, 0, 0}, {10, 10, 11, 0}}));
}
