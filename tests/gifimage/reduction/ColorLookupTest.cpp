// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "gifimage/reduction/ColorLookup.h"

namespace {

// Channels are int, so literals and Grey values need no casts; Match narrows them to bytes, so
// they must stay within 0 to 255. The defaulted comparison is what EXPECT_EQ uses.
struct Rgb {
  int r, g, b;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

std::ostream& operator<<(std::ostream& os, const Rgb& c) {
  return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

struct Answer {
  int index;
  Rgb colour;
};

// The out colours start at 1, 2, 3, which no case expects, so a lookup that returns an index but
// forgets to store the colour fails the comparison.
Answer Match(TColorLookup& lookup, Rgb c) {
  std::uint8_t r = 1, g = 2, b = 3;
  const int index = lookup.MatchColor(std::uint8_t(c.r), std::uint8_t(c.g), std::uint8_t(c.b), r, g, b);
  return {index, {r, g, b}};
}

// The lookup is built from a palette that is deleted right away: the lookup must keep its own copy.
std::unique_ptr<TFastColorLookup> FastLookup(const std::vector<Rgb>& colours) {
  std::vector<TPaletteEntry> entries;
  for (const Rgb& c : colours)
    entries.push_back({std::uint8_t(c.r), std::uint8_t(c.g), std::uint8_t(c.b), PC_NOCOLLAPSE});
  PaletteHandle palette(CreatePalette(entries));
  return std::make_unique<TFastColorLookup>(palette.get());
}

// Evenly spaced ties are easy to find here: 64 lies midway between the first two greys and 160
// between the next two, while the last midpoint, 223.5, falls between two values and cannot tie.
const std::vector<Rgb> kFourGreys = {{0, 0, 0}, {128, 128, 128}, {192, 192, 192}, {255, 255, 255}};

Rgb Grey(int v) { return {v, v, v}; }

}  // namespace

// Each case asks one fresh lookup its queries in order; the answer to a query depends on the ones before it.
TEST(FastColorLookup, AnswersDependOnTheCellsAskedBefore) {
  struct Query {
    Rgb colour;
    int index;
  };
  struct Case {
    const char* name;
    std::vector<Rgb> palette;
    std::vector<Query> queries;
  };
  // A cell is 8 values wide in each channel: 64 to 71 all shift down to 8, and 72 starts cell 9.
  // The first query in an empty cell searches the palette, and its answer then serves the whole
  // cell. In the city-block case black is 100 from the first entry and 120 from the second;
  // squared distances, 10000 against 7200, would pick the other one.
  const Case cases[] = {
      {"64 is as far from black as from 128: the lower index wins", kFourGreys, {{Grey(64), 0}}},
      {"65 is nearer 128", kFourGreys, {{Grey(65), 1}}},
      {"160 ties 128 and 192", kFourGreys, {{Grey(160), 1}}},
      {"223 is nearer 192", kFourGreys, {{Grey(223), 2}}},
      {"224: 93 to white against 96 to 192", kFourGreys, {{Grey(224), 3}}},
      {"64 first: 65 to 71 share its cell and its answer",
       kFourGreys,
       {{Grey(64), 0}, {Grey(65), 0}, {Grey(66), 0}, {Grey(68), 0}, {Grey(71), 0}}},
      {"65 first: 64 afterwards takes index 1", kFourGreys, {{Grey(65), 1}, {Grey(64), 1}}},
      {"the palette's own cells are seeded",
       kFourGreys,
       {{Grey(7), 0},
        {Grey(0), 0},
        {Grey(135), 1},
        {Grey(128), 1},
        {Grey(199), 2},
        {Grey(192), 2},
        {Grey(248), 3},
        {Grey(255), 3}}},
      {"the cell takes the five high bits of each channel",
       kFourGreys,
       {{{64, 64, 64}, 0},
        {{71, 64, 64}, 0},  // same cell, although 128 is nearer
        {{64, 71, 64}, 0},
        {{64, 64, 71}, 0},
        {{64, 64, 72}, 1},    // blue 72 is the next cell: searched, 128 is nearer
        {{72, 64, 64}, 1}}},  // and so is red 72, a third cell
      {"distance is city-block, not squared", {{100, 0, 0}, {60, 60, 0}}, {{{0, 0, 0}, 0}}},
      {"equal distances go to the lower index", {{0, 10, 0}, {10, 0, 0}}, {{{0, 0, 0}, 0}, {{0, 0, 8}, 0}}},
      {"entries sharing a cell leave it to the lowest index, even when a later one is exact",
       {{255, 255, 255}, {0, 0, 0}, {7, 7, 7}},
       {{{7, 7, 7}, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each case, since cells filled by one case's queries would change the answers
    // of the next.
    auto lookup = FastLookup(c.palette);
    for (const Query& q : c.queries) {
      SCOPED_TRACE(testing::Message() << "query " << q.colour);
      const Answer a = Match(*lookup, q.colour);
      EXPECT_EQ(a.index, q.index);
      EXPECT_EQ(a.colour, c.palette[q.index]) << "the out colour is the chosen entry's";
    }
  }
}

TEST(FastColorLookup, EntryCountIsWhatThePaletteYields) {
  EXPECT_EQ(FastLookup(kFourGreys)->EntryCount(), 4);
  // Indexes are returned for 8-bit pixels, so entries from 256 on could not be addressed.
  EXPECT_EQ(FastLookup(std::vector<Rgb>(300, Grey(9)))->EntryCount(), 256) << "entries 0 to 255 only";

  // An unusable lookup still answers within its zeroed palette copy when asked by mistake.
  TFastColorLookup none(nullptr);
  EXPECT_EQ(none.EntryCount(), 0);
  const Answer a = Match(none, {10, 20, 30});
  EXPECT_EQ(a.index, 0);
  EXPECT_EQ(a.colour, Grey(0));
}

TEST(FixedColorLookups, IndexAndColourByLayout) {
  using Make = std::function<std::unique_ptr<TColorLookup>(HPALETTE)>;
  // Case::make is a reference to one of these three objects, so they have to be declared before
  // the table and outlive it.
  const Make netscape = [](HPALETTE p) { return std::make_unique<TNetscapeColorLookup>(p); };
  const Make grey = [](HPALETTE p) { return std::make_unique<TGrayScaleLookup>(p); };
  const Make mono = [](HPALETTE p) { return std::make_unique<TMonochromeLookup>(p); };
  struct Case {
    const char* name;
    const Make& make;
    Rgb colour;
    int index;
    Rgb out;
  };
  // Netscape indexes are red level x 36 + green level x 6 + blue level, with levels 51 apart. The
  // steps come 3 below the exact multiples: 48 gives level 1, 99 level 2, 252 level 5. The grey
  // answers for pure red, green and blue add up to 76 + 149 + 28 = 253, yet white gives 255, so
  // the weighted channels must be summed before the fraction is dropped. Monochrome splits that
  // same kind of grey: green's 149 is above 127, red's 76 is not.
  const Case cases[] = {
      {"netscape 47 is level 0", netscape, Grey(47), 0, Grey(0)},
      {"netscape 48 is already level 1", netscape, Grey(48), 43, Grey(51)},
      {"netscape red", netscape, {255, 0, 0}, 180, {255, 0, 0}},
      {"netscape 98 | 99 | 149", netscape, {98, 99, 149}, 1 * 36 + 2 * 6 + 2, {51, 102, 102}},
      {"netscape 150 | 200 | 201", netscape, {150, 200, 201}, 3 * 36 + 3 * 6 + 4, {153, 153, 204}},
      {"netscape 251 | 252 | 0", netscape, {251, 252, 0}, 4 * 36 + 5 * 6 + 0, {204, 255, 0}},
      {"grey white", grey, Grey(255), 255, Grey(255)},
      {"grey red", grey, {255, 0, 0}, 76, Grey(76)},
      {"grey green", grey, {0, 255, 0}, 149, Grey(149)},
      {"grey blue", grey, {0, 0, 255}, 28, Grey(28)},
      {"mono 127 is exactly the threshold: black", mono, Grey(127), 0, Grey(0)},
      {"mono 128", mono, Grey(128), 1, Grey(255)},
      {"mono red", mono, {255, 0, 0}, 0, Grey(0)},
      {"mono green", mono, {0, 255, 0}, 1, Grey(255)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No palette is given, so index and colour can come only from the fixed layout.
    auto lookup = c.make(nullptr);
    const Answer a = Match(*lookup, c.colour);
    EXPECT_EQ(a.index, c.index);
    EXPECT_EQ(a.colour, c.out);
  }

  // The palette handle plays no part.
  PaletteHandle fourGreys(CreatePalette(std::vector<TPaletteEntry>(4)));
  // A null handle and a palette of four entries must give the same counts; 216 is 6 x 6 x 6
  // levels.
  for (HPALETTE palette : {HPALETTE(nullptr), fourGreys.get()}) {
    EXPECT_EQ(netscape(palette)->EntryCount(), 216);
    EXPECT_EQ(grey(palette)->EntryCount(), 256);
    EXPECT_EQ(mono(palette)->EntryCount(), 2);
  }
}
