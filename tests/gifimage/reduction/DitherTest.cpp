// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "gifimage/reduction/DitherMethods.h"
#include "gifimage/reduction/Ditherers.h"
#include "platform/Errors.h"

namespace {

struct Rgb {
  int r, g, b;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

using Maker = std::unique_ptr<TDitherEngine> (*)(int width, TColorLookup& lookup);

// Builds a ditherer class directly. Each instance is a plain function, so it fits the Maker
// pointer used in the tables.
template <class T>
std::unique_ptr<TDitherEngine> Make(int width, TColorLookup& lookup) {
  return std::make_unique<T>(width, lookup);
}

// A mode through MakeDitherer at a strength below 100 percent, the tuned path.
template <TDitherMode Mode, int Strength>
std::unique_ptr<TDitherEngine> Tuned(int width, TColorLookup& lookup) {
  return MakeDitherer(Mode, width, lookup, TDitherOptions{.Strength = Strength});
}

struct NamedDitherer {
  const char* name;
  Maker make;
};

const NamedDitherer kDitherers[] = {
    {"dmNearest", Make<TDitherEngine>},
    {"dmFloydSteinberg", Make<TFloydSteinbergDitherer>},
    {"dmStucki", Make<TStuckiDitherer>},
    {"dmSierra", Make<TSierraDitherer>},
    {"dmJaJuNI", Make<TJaJuNiDitherer>},
    {"dmSteveArche", Make<TSteveArcheDitherer>},
    {"dmBurkes", Make<TBurkesDitherer>},
    {"dmAtkinson", Make<TAtkinsonDitherer>},
    {"dmSierra2", Make<TSierra2Ditherer>},
    {"dmSierraLite", Make<TSierraLiteDitherer>},
    {"dmFloydSteinberg at 50%", Tuned<dmFloydSteinberg, 50>},
    {"dmSteveArche at 50%", Tuned<dmSteveArche, 50>},
    {"dmAtkinson at 75%", Tuned<dmAtkinson, 75>},
    {"dmBurkes at 0%", Tuned<dmBurkes, 0>},
};

// Pictures and results as rows of text: numbers separated by spaces, "-" for a pixel passed over with
// AdvanceColumn.
using Grid = std::vector<std::string>;
using Cells = std::vector<std::vector<int>>;
// INT_MIN cannot collide with a pixel value, an error or a correction.
constexpr int kSkipped = INT_MIN;

Cells Parse(const Grid& grid) {
  Cells cells;
  for (const std::string& row : grid) {
    std::istringstream in(row);
    cells.emplace_back();
    // Only a lone "-" marks a skipped pixel; "-16" is still read as a negative number.
    for (std::string token; in >> token;) cells.back().push_back(token == "-" ? kSkipped : std::stoi(token));
  }
  return cells;
}

Grid Format(const Cells& cells) {
  Grid grid;
  for (const auto& row : cells) {
    std::string line;
    for (int v : row) {
      if (!line.empty()) line += ' ';
      line += v == kSkipped ? std::string("-") : std::to_string(v);
    }
    grid.push_back(line);
  }
  return grid;
}

// Answers every query with the queried colour less the error planned for the pixel, so that exactly the planned
// errors are diffused, and keeps the query: the corrected colour.
class TProbeLookup final : public TColorLookup {
 public:
  // The entry count is set by hand because no palette is given.
  TProbeLookup() : TColorLookup(nullptr) { FEntryCount = 256; }

  Rgb Error{};
  Rgb Query{};

  std::uint8_t MatchColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t& outRed,
                          std::uint8_t& outGreen, std::uint8_t& outBlue) override {
    // The colour received already contains the spread errors and has been clamped. Answering with
    // it less Error makes the ditherer compute exactly Error as the difference.
    Query = {red, green, blue};
    outRed = Byte(red - Error.r);
    outGreen = Byte(green - Error.g);
    outBlue = Byte(blue - Error.b);
    return 0;
  }

 private:
  static std::uint8_t Byte(int v) {
    // A planned error that does not fit is reported here instead of wrapping round and spreading a
    // different error.
    EXPECT_TRUE(v >= 0 && v <= 255) << "planned error leaves the byte range: " << v;
    return static_cast<std::uint8_t>(v);
  }
};

// Passes every query on to another lookup and records it. Not one of the library's classes, so the ditherer
// reaches it through the virtual MatchColor.
class TRecordingLookup final : public TColorLookup {
 public:
  explicit TRecordingLookup(TColorLookup& inner) : TColorLookup(nullptr), FInner(inner) {
    FEntryCount = inner.EntryCount();
  }
  std::vector<Rgb> Queries;

  std::uint8_t MatchColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t& outRed,
                          std::uint8_t& outGreen, std::uint8_t& outBlue) override {
    // Recorded before forwarding, so Queries holds the corrected colours in the order the ditherer
    // asked for them.
    Queries.push_back({red, green, blue});
    return FInner.MatchColor(red, green, blue, outRed, outGreen, outBlue);
  }

 private:
  TColorLookup& FInner;
};

// Runs a grey picture (sources; every pixel 200 when empty, high enough for the largest planned error) through
// a ditherer in the calling contract's order, imposing the planned error on red only, and returns each pixel's
// red correction: the corrected value the lookup was asked for, less the source.
Grid RedCorrections(Maker make, const Grid& sources, const Grid& errors) {
  // Both grids must be rectangular and of the same size, and errors needs at least one row, since
  // the width comes from its first.
  const Cells planned = Parse(errors);
  const int height = static_cast<int>(planned.size()), width = static_cast<int>(planned[0].size());
  const Cells values = sources.empty() ? Cells(height, std::vector<int>(width, 200)) : Parse(sources);
  TProbeLookup probe;
  auto ditherer = make(width, probe);
  Cells corrections(height, std::vector<int>(width, kSkipped));
  for (int y = 0; y < height; ++y) {
    // The bounds are tested at both ends because a row running left to right finishes at width and
    // one running right to left finishes at -1.
    for (int x = ditherer->Column(); x >= 0 && x < width; x = ditherer->Column()) {
      if (planned[y][x] == kSkipped) {
        // The source pixel is passed over without a query, so its correction keeps the skip mark.
        ditherer->AdvanceColumn();
        continue;
      }
      const int v = values[y][x];
      probe.Error = {planned[y][x], 0, 0};
      std::uint8_t r, g, b;
      ditherer->QuantizePixel(std::uint8_t(v), std::uint8_t(v), std::uint8_t(v), r, g, b);
      // Measured after clamping, so a source of 250 can show a correction of at most 5.
      corrections[y][x] = probe.Query.r - v;
      // No error is planned for green and blue, so they must arrive as they were sent.
      EXPECT_EQ(probe.Query.g, v) << "error leaked into green at " << x << ", " << y;
      EXPECT_EQ(probe.Query.b, v) << "error leaked into blue at " << x << ", " << y;
    }
    ditherer->StartNextRow();
  }
  return Format(corrections);
}

using Picture = std::vector<std::vector<Rgb>>;

Picture GreyPicture(const Grid& grid) {
  Picture picture;
  for (const auto& row : Parse(grid)) {
    picture.emplace_back();
    for (int v : row) picture.back().push_back({v, v, v});
  }
  return picture;
}

// The picture's indexes through QuantizePixel, following the calling contract.
Cells QuantizeByPixel(TDitherEngine& ditherer, const Picture& picture) {
  Cells indexes;
  for (const auto& row : picture) {
    // Cells start as skipped, so a pixel the ditherer never visits shows up as "-" instead of a
    // believable index.
    indexes.emplace_back(row.size(), kSkipped);
    for (int x = ditherer.Column(); x >= 0 && x < static_cast<int>(row.size()); x = ditherer.Column()) {
      std::uint8_t r, g, b;
      // x was read before the call, because QuantizePixel moves the column on.
      indexes.back()[x] =
          ditherer.QuantizePixel(std::uint8_t(row[x].r), std::uint8_t(row[x].g), std::uint8_t(row[x].b), r, g, b);
    }
    ditherer.StartNextRow();
  }
  return indexes;
}

// The picture's indexes through QuantizeRow on rows of blue, green, red.
Cells QuantizeByRow(TDitherEngine& ditherer, const Picture& picture) {
  Cells indexes;
  for (const auto& row : picture) {
    std::vector<std::uint8_t> source, dest(row.size());
    // Rows are passed blue first, the reverse of the argument order of QuantizePixel.
    for (const Rgb& p : row) source.insert(source.end(), {std::uint8_t(p.b), std::uint8_t(p.g), std::uint8_t(p.r)});
    // No StartNextRow follows, because QuantizeRow ends the row itself.
    ditherer.QuantizeRow(source.data(), dest.data());
    indexes.emplace_back(dest.begin(), dest.end());
  }
  return indexes;
}

// The palette handle is released on return; the lookup works from its own copy of the entries.
std::unique_ptr<TFastColorLookup> FourGreyLookup() {
  const std::vector<TPaletteEntry> greys = {{0, 0, 0, PC_NOCOLLAPSE},
                                            {128, 128, 128, PC_NOCOLLAPSE},
                                            {192, 192, 192, PC_NOCOLLAPSE},
                                            {255, 255, 255, PC_NOCOLLAPSE}};
  PaletteHandle palette(CreatePalette(greys));
  return std::make_unique<TFastColorLookup>(palette.get());
}

}  // namespace

// One planned error in an otherwise error-free picture shows where each kernel sends its shares, in which
// direction, and into which slots; the errors are multiples of the divisor so every share arrives whole.
TEST(Ditherers, ErrorReachesTheKernelsNeighbours) {
  struct Case {
    const char* name;
    Maker make;
    Grid sources;
    Grid errors;
    Grid corrections;
  };
  // In the case clamped above 255, an error of 32 carries 32 * 7 / 16 = 14, and 250 + 14 is cut to
  // 255, a correction of 5. The next error of 16 is taken from 255, not from 264, and carries 7.
  // The Stucki version adds 84 * 4 / 42 = 8 and 21 * 8 / 42 = 4 for 12. Floyd-Steinberg places its
  // shares below differently through its class and at 50 percent, so the two need separate grids.
  const Case cases[] = {
      {"nearest diffuses nothing", Make<TDitherEngine>, {}, {"16 16", "16 16"}, {"0 0", "0 0"}},
      {"Floyd-Steinberg: 7/16 carried; with e = 0 nothing shifts and pending lands at the row end",
       Make<TFloydSteinbergDitherer>,
       {},
       {"0 16 0 0", "0 0 0 0"},
       {"0 0 7 0", "0 0 5 0"}},
      {"Floyd-Steinberg: running values over a whole row; slots left by e = 0 are read two rows later",
       Make<TFloydSteinbergDitherer>,
       {},
       {"16 16 16 16", "0 0 0 0", "0 0 0 0"},
       {"0 7 7 7", "9 9 6 0", "3 0 9 9"}},
      {"Floyd-Steinberg: a right-to-left row uses slot c + 2, the next row slot c",
       Make<TFloydSteinbergDitherer>,
       {},
       {"0 0 0", "0 16 0", "0 0 0"},
       {"0 0 0", "7 0 0", "0 5 0"}},
      {"Stucki, left to right",
       Make<TStuckiDitherer>,
       {},
       {"0 0 42 0 0", "0 0 0 0 0", "0 0 0 0 0", "0 0 0 0 0"},
       {"0 0 0 8 4", "2 4 8 4 2", "1 2 4 2 1", "0 0 0 0 0"}},
      {"Sierra, right to left",
       Make<TSierraDitherer>,
       {},
       {"0 0 0 0 0", "0 0 32 0 0", "0 0 0 0 0", "0 0 0 0 0", "0 0 0 0 0"},
       {"0 0 0 0 0", "3 5 0 0 0", "2 4 5 4 2", "0 2 3 2 0", "0 0 0 0 0"}},
      {"Jarvis-Judice-Ninke, left to right",
       Make<TJaJuNiDitherer>,
       {},
       {"0 0 48 0 0", "0 0 0 0 0", "0 0 0 0 0"},
       {"0 0 0 7 5", "3 5 7 5 3", "1 3 5 3 1"}},
      {"Steve Arche, right to left",
       Make<TSteveArcheDitherer>,
       {},
       {"0 0 0 0 0 0 0", "0 0 0 200 0 0 0", "0 0 0 0 0 0 0", "0 0 0 0 0 0 0", "0 0 0 0 0 0 0", "0 0 0 0 0 0 0"},
       {"0 0 0 0 0 0 0", "0 32 0 0 0 0 0", "16 0 30 0 26 0 12", "0 12 0 26 0 12 0", "5 0 12 0 12 0 5",
        "0 0 0 0 0 0 0"}},
      {"Burkes, left to right",
       Make<TBurkesDitherer>,
       {},
       {"0 0 32 0 0", "0 0 0 0 0", "0 0 0 0 0"},
       {"0 0 0 8 4", "2 4 8 4 2", "0 0 0 0 0"}},
      {"Burkes: shares aimed past the row's end fall into the margin and are never read",
       Make<TBurkesDitherer>,
       {},
       {"0 0 0", "32 0 0", "0 0 0", "0 0 0"},
       {"0 0 0", "0 0 0", "8 4 2", "0 0 0"}},
      {"Stucki: after passing over two pixels the next takes the slot two columns back",
       Make<TStuckiDitherer>,
       {},
       {"42 - - 0 0"},
       {"0 - - 8 4"}},
      {"Floyd-Steinberg: after passing over a pixel the next takes the slot one column back",
       Make<TFloydSteinbergDitherer>,
       {},
       {"16 16 16 16", "0 0 0 -"},
       {"0 7 7 7", "9 6 0 -"}},
      {"Floyd-Steinberg: clamped above 255, the error is measured from 255",
       Make<TFloydSteinbergDitherer>,
       {"250 250 128"},
       {"32 16 0"},
       {"0 5 7"}},
      {"Floyd-Steinberg: clamped below 0, the error is measured from 0",
       Make<TFloydSteinbergDitherer>,
       {"5 5 128"},
       {"-32 -16 0"},
       {"0 -5 -6"}},
      {"Atkinson, left to right: 1/8 to six neighbours",
       Make<TAtkinsonDitherer>,
       {},
       {"0 0 8 0 0", "0 0 0 0 0", "0 0 0 0 0", "0 0 0 0 0"},
       {"0 0 0 1 1", "0 1 1 1 0", "0 0 1 0 0", "0 0 0 0 0"}},
      {"two-row Sierra, right to left",
       Make<TSierra2Ditherer>,
       {},
       {"0 0 0 0 0", "0 0 16 0 0", "0 0 0 0 0", "0 0 0 0 0"},
       {"0 0 0 0 0", "3 4 0 0 0", "1 2 3 2 1", "0 0 0 0 0"}},
      {"Sierra Lite, left to right",
       Make<TSierraLiteDitherer>,
       {},
       {"0 4 0", "0 0 0", "0 0 0"},
       {"0 0 2", "1 1 0", "0 0 0"}},
      {"Sierra Lite, right to left",
       Make<TSierraLiteDitherer>,
       {},
       {"0 0 0", "0 4 0", "0 0 0"},
       {"0 0 0", "2 0 0", "0 1 1"}},
      {"Atkinson: shares past the row's ends fall into the margins",
       Make<TAtkinsonDitherer>,
       {},
       {"0 8", "0 0", "0 0"},
       {"0 0", "1 1", "0 1"}},
      {"Floyd-Steinberg at 50%: every share halves",
       Tuned<dmFloydSteinberg, 50>,
       {},
       {"0 32 0 0", "0 0 0 0"},
       {"0 0 7 0", "3 5 1 0"}},
      {"Steve Arche at 50%, right to left: halves, 5/2 rounded up",
       Tuned<dmSteveArche, 50>,
       {},
       {"0 0 0 0 0 0 0", "0 0 0 200 0 0 0", "0 0 0 0 0 0 0", "0 0 0 0 0 0 0", "0 0 0 0 0 0 0", "0 0 0 0 0 0 0"},
       {"0 0 0 0 0 0 0", "0 16 0 0 0 0 0", "8 0 15 0 13 0 6", "0 6 0 13 0 6 0", "3 0 6 0 6 0 3", "0 0 0 0 0 0 0"}},
      {"two-row Sierra at 25%, left to right",
       Tuned<dmSierra2, 25>,
       {},
       {"0 0 64 0 0", "0 0 0 0 0", "0 0 0 0 0"},
       {"0 0 0 4 3", "1 2 3 2 1", "0 0 0 0 0"}},
      {"Jarvis-Judice-Ninke at 0%: nothing spreads",
       Tuned<dmJaJuNI, 0>,
       {},
       {"0 0 48 0 0", "0 0 0 0 0", "0 0 0 0 0"},
       {"0 0 0 0 0", "0 0 0 0 0", "0 0 0 0 0"}},
      {"Stucki: clamped above 255, the error is measured from 255",
       Make<TStuckiDitherer>,
       {"250 250 128"},
       {"84 21 0"},
       {"0 5 12"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Compared as text, so a failure prints the grids in the form used in the table.
    EXPECT_EQ(RedCorrections(c.make, c.sources, c.errors), c.corrections);
  }
}

// Each channel keeps its own errors. The half divisor is added before a division that truncates toward zero, so
// an exact share of +8 arrives as 8 but one of -8 as -7, and small negative shares vanish.
TEST(Ditherers, SharesAreRoundedTowardZeroPerChannel) {
  struct Case {
    const char* name;
    Maker make;
    Rgb error;          // planned on the first pixel of a row
    Rgb second, third;  // corrections of the next two pixels
  };
  // For Floyd-Steinberg, red is (16 * 7 + 8) / 16 = 7, green is (-16 * 7 + 8) / 16 = -6.5, cut to
  // -6, and blue is (2 * 7 + 8) / 16 = 1. Steve Arche gives the adjacent pixel nothing and the one
  // after it 32/200: an error of 100 arrives there as 16 and one of -100 as -15.
  const Case cases[] = {
      {"dmNearest", Make<TDitherEngine>, {16, -16, 2}, {0, 0, 0}, {0, 0, 0}},
      {"dmFloydSteinberg", Make<TFloydSteinbergDitherer>, {16, -16, 2}, {7, -6, 1}, {0, 0, 0}},
      {"dmFloydSteinberg small", Make<TFloydSteinbergDitherer>, {1, 2, -3}, {0, 1, 0}, {0, 0, 0}},
      {"dmStucki", Make<TStuckiDitherer>, {42, -42, -8}, {8, -7, -1}, {4, -3, 0}},
      {"dmSierra", Make<TSierraDitherer>, {32, -32, 3}, {5, -4, 0}, {3, -2, 0}},
      {"dmJaJuNI", Make<TJaJuNiDitherer>, {48, -48, 4}, {7, -6, 1}, {5, -4, 0}},
      {"dmSteveArche", Make<TSteveArcheDitherer>, {100, -100, 4}, {0, 0, 0}, {16, -15, 1}},
      {"dmBurkes", Make<TBurkesDitherer>, {32, -32, -2}, {8, -7, 0}, {4, -3, 0}},
      {"dmAtkinson", Make<TAtkinsonDitherer>, {16, -16, 4}, {2, -1, 1}, {2, -1, 1}},
      {"dmSierra2", Make<TSierra2Ditherer>, {16, -16, 2}, {4, -3, 1}, {3, -2, 0}},
      {"dmSierraLite", Make<TSierraLiteDitherer>, {4, -4, 1}, {2, -1, 1}, {0, 0, 0}},
      {"dmFloydSteinberg at 50%", Tuned<dmFloydSteinberg, 50>, {32, -32, 4}, {7, -6, 1}, {0, 0, 0}},
      {"dmStucki at 50%", Tuned<dmStucki, 50>, {84, -84, -16}, {8, -7, -1}, {4, -3, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TProbeLookup probe;
    // Three pixels on the first row, so the order is left to right and no share comes from a row
    // above.
    auto ditherer = c.make(3, probe);
    std::uint8_t r, g, b;
    probe.Error = c.error;
    ditherer->QuantizePixel(128, 128, 128, r, g, b);
    // The second and third pixels add no errors of their own, so their corrections stem from the
    // first pixel alone.
    probe.Error = {};
    ditherer->QuantizePixel(128, 128, 128, r, g, b);
    EXPECT_EQ(probe.Query, (Rgb{128 + c.second.r, 128 + c.second.g, 128 + c.second.b}));
    ditherer->QuantizePixel(128, 128, 128, r, g, b);
    EXPECT_EQ(probe.Query, (Rgb{128 + c.third.r, 128 + c.third.g, 128 + c.third.b}));
  }
}

// The picture is fed in serpentine order, and the order of the queries decides the cached answers.
TEST(Ditherers, NearestAsksTheLookupInSerpentineOrder) {
  struct Case {
    const char* name;
    Grid greys;
    Grid indexes;
  };
  // 160 and 167 share a cell, as do 64 and 65. Asked first, 160 ties between 128 and 192 and takes
  // index 1 for both; asked first, 167 is nearer 192 and gives both index 2. The rows of zeros
  // only turn the direction round.
  const Case cases[] = {
      {"left to right: 160 comes first and fills the cell for 167", {"160 167"}, {"1 1"}},
      {"second row right to left: 167 comes first", {"0 0", "160 167"}, {"0 0", "2 2"}},
      {"second row right to left: 64 comes first", {"0 0", "65 64"}, {"0 0", "0 0"}},
      {"third row left to right again: 65 comes first", {"0 0", "0 0", "65 64"}, {"0 0", "0 0", "1 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Picture picture = GreyPicture(c.greys);
    auto lookup = FourGreyLookup();
    TDitherEngine byPixel(static_cast<int>(picture[0].size()), *lookup);
    EXPECT_EQ(Format(QuantizeByPixel(byPixel, picture)), c.indexes);
    // The cells filled by the first run would decide the answers of the second, so it starts with
    // a new lookup. The first ditherer must not be used from here on, because its lookup is gone.
    lookup = FourGreyLookup();
    TDitherEngine byRow(static_cast<int>(picture[0].size()), *lookup);
    EXPECT_EQ(Format(QuantizeByRow(byRow, picture)), c.indexes);
  }
}

// Pixels that are exactly one of the palette's greys carry no error, so every mode gives their own indexes and
// corrects nothing.
TEST(Ditherers, FourGreysPassUnchangedInEveryMode) {
  const Grid greys = {"0 128 192 255 0 128 192", "255 0 128 192 192 128 0", "128 128 0 0 255 255 192",
                      "192 255 0 128 255 0 128", "0 0 0 255 255 255 128"};
  const Grid indexes = {"0 1 2 3 0 1 2", "3 0 1 2 2 1 0", "1 1 0 0 3 3 2", "2 3 0 1 3 0 1", "0 0 0 3 3 3 1"};
  const Picture picture = GreyPicture(greys);
  std::vector<Rgb> sourcesInOrder;
  for (std::size_t y = 0; y < picture.size(); ++y) {
    // Lists the source colours in the order they should be asked for: even rows forwards, odd rows
    // from the last pixel back.
    for (std::size_t i = 0; i < picture[y].size(); ++i)
      sourcesInOrder.push_back(picture[y][y % 2 == 0 ? i : picture[y].size() - 1 - i]);
  }
  for (const NamedDitherer& d : kDitherers) {
    SCOPED_TRACE(d.name);
    auto lookup = FourGreyLookup();
    TRecordingLookup recorder(*lookup);
    auto byPixel = d.make(7, recorder);
    EXPECT_EQ(Format(QuantizeByPixel(*byPixel, picture)), indexes);
    // The indexes alone would hide a small correction that still maps to the right grey, so the
    // colours asked for are compared as well.
    EXPECT_EQ(recorder.Queries, sourcesInOrder) << "a correction reached a pixel";

    // Replacing the lookup leaves the recorder with a dead reference, so neither the recorder nor
    // byPixel may be used after this.
    lookup = FourGreyLookup();
    auto byRow = d.make(7, *lookup);
    EXPECT_EQ(Format(QuantizeByRow(*byRow, picture)), indexes);
  }
}

// QuantizeRow resolves the lookup's class once per row and inlines it; QuantizePixel through a lookup of another
// class goes through virtual calls. Both must give the same indexes, for every ditherer and lookup.
TEST(Ditherers, RowEntryPointMatchesThePixelPath) {
  using MakeLookup = std::unique_ptr<TColorLookup> (*)();
  struct NamedLookup {
    const char* name;
    MakeLookup make;
  };
  const NamedLookup lookups[] = {
      {"four greys", []() -> std::unique_ptr<TColorLookup> { return FourGreyLookup(); }},
      {"halftone",
       []() -> std::unique_ptr<TColorLookup> {
         PaletteHandle palette(CreatePalette(HalftonePaletteEntries()));
         return std::make_unique<TFastColorLookup>(palette.get());
       }},
      {"netscape", []() -> std::unique_ptr<TColorLookup> { return std::make_unique<TNetscapeColorLookup>(nullptr); }},
      {"grey scale", []() -> std::unique_ptr<TColorLookup> { return std::make_unique<TGrayScaleLookup>(nullptr); }},
      {"monochrome", []() -> std::unique_ptr<TColorLookup> { return std::make_unique<TMonochromeLookup>(nullptr); }},
  };
  // Full-range noise, and extremes that keep the clamping busy.
  std::mt19937 random(20240601);
  std::vector<Picture> pictures;
  for (int extremes = 0; extremes < 2; ++extremes) {
    // With an odd width and height larger than the reach of the kernels, the rows have pixels in
    // the middle as well as near both ends.
    Picture picture(29, std::vector<Rgb>(37));
    std::uniform_int_distribution<int> any(0, 255), coin(0, 1);
    for (auto& row : picture) {
      for (Rgb& p : row) {
        p = extremes ? Rgb{255 * coin(random), 255 * coin(random), 255 * coin(random)}
                     : Rgb{any(random), any(random), any(random)};
      }
    }
    pictures.push_back(picture);
  }
  for (const NamedDitherer& d : kDitherers) {
    for (const NamedLookup& l : lookups) {
      for (std::size_t p = 0; p < pictures.size(); ++p) {
        SCOPED_TRACE(testing::Message() << d.name << ", " << l.name << ", picture " << p);
        auto pixelLookup = l.make();
        // Hides the real class from the ditherer, which forces the virtual path; the other
        // ditherer gets its lookup directly.
        TRecordingLookup virtualLookup(*pixelLookup);
        auto byPixel = d.make(37, virtualLookup);
        // A second lookup of the same kind, since sharing one would let the first path fill the
        // cells that the second then reads.
        auto rowLookup = l.make();
        auto byRow = d.make(37, *rowLookup);
        EXPECT_EQ(QuantizeByPixel(*byPixel, pictures[p]), QuantizeByRow(*byRow, pictures[p]));
      }
    }
  }
}

TEST(Ditherers, ColumnAndDirectionFollowTheCallingContract) {
  for (const NamedDitherer& d : kDitherers) {
    SCOPED_TRACE(d.name);
    // Each grey maps to an index of the same value, so the pixels here leave no error to disturb
    // the indexes checked below.
    TGrayScaleLookup lookup(nullptr);
    auto ditherer = d.make(4, lookup);
    EXPECT_EQ(ditherer->Width(), 4);
    EXPECT_EQ(ditherer->Direction(), 1);
    EXPECT_EQ(ditherer->Column(), 0);
    std::uint8_t r, g, b;
    ditherer->QuantizePixel(50, 50, 50, r, g, b);
    EXPECT_EQ(ditherer->Column(), 1);
    // Passing over a pixel moves the column just as quantizing one does.
    ditherer->AdvanceColumn();
    EXPECT_EQ(ditherer->Column(), 2);
    ditherer->StartNextRow();
    EXPECT_EQ(ditherer->Direction(), -1);
    // The second row runs from right to left, so it starts at the last of the four columns.
    EXPECT_EQ(ditherer->Column(), 3);

    // QuantizeRow starts at the current column, leaves the pixels passed over alone and ends the row.
    ditherer->AdvanceColumn();
    const std::uint8_t source[] = {10, 10, 10, 20, 20, 20, 30, 30, 30, 40, 40, 40};
    std::uint8_t dest[] = {0xEE, 0xEE, 0xEE, 0xEE};
    ditherer->QuantizeRow(source, dest);
    // The row starts at column 2 because column 3 was passed over, and column 3 therefore keeps
    // 0xEE.
    EXPECT_EQ(std::vector<int>(dest, dest + 4), (std::vector<int>{10, 20, 30, 0xEE}));
    EXPECT_EQ(ditherer->Direction(), 1);
    EXPECT_EQ(ditherer->Column(), 0);
  }
}

TEST(Ditherers, EmptyRowsDoNothing) {
  for (const NamedDitherer& d : kDitherers) {
    // A negative width has to behave like zero, as the width check below shows.
    for (int width : {0, -3}) {
      SCOPED_TRACE(testing::Message() << d.name << ", width " << width);
      TGrayScaleLookup lookup(nullptr);
      auto ditherer = d.make(width, lookup);
      EXPECT_EQ(ditherer->Width(), 0);
      // Null pointers are acceptable here, since an empty row has no pixel to read or write.
      for (int row = 0; row < 3; ++row) ditherer->QuantizeRow(nullptr, nullptr);
      // Each empty row still turns the direction: 1, -1, 1 and after the third row -1, where the
      // starting column is width - 1 = -1.
      EXPECT_EQ(ditherer->Direction(), -1);
      EXPECT_EQ(ditherer->Column(), -1);
    }
  }
}

namespace {

// A mode through MakeDitherer in linear light against the halftone palette (the lookup is not asked).
template <TDitherMode Mode, int Strength>
std::unique_ptr<TDitherEngine> Linear(int width, TColorLookup& lookup) {
  PaletteHandle palette(CreatePalette(HalftonePaletteEntries()));
  // The palette handle is released when this function returns, so the ditherer cannot go back to
  // it later.
  return MakeDitherer(Mode, width, lookup, TDitherOptions{.Strength = Strength, .LinearLight = true}, palette.get());
}

}  // namespace

// The kernel ditherers' row loop gathers shares in running sums, their pixel path adds each share to its slot;
// both must leave the same slots behind. Rows here start with single pixels and pixels passed over before the
// row loop takes the rest, at widths where the kernels reach past both row ends, against the pixel path alone.
TEST(Ditherers, RowLoopTakesOverFromThePixelPath) {
  std::vector<NamedDitherer> ditherers(std::begin(kDitherers), std::end(kDitherers));
  // In linear light the row loop and the pixel path must agree as well, at full and at reduced
  // strength.
  ditherers.insert(ditherers.end(), {{"dmFloydSteinberg, linear", Linear<dmFloydSteinberg, 100>},
                                     {"dmStucki, linear", Linear<dmStucki, 100>},
                                     {"dmSteveArche, linear at 60%", Linear<dmSteveArche, 60>},
                                     {"dmSierraLite, linear at 30%", Linear<dmSierraLite, 30>}});
  std::mt19937 random(20261215);
  std::uniform_int_distribution<int> any(0, 255), coin(0, 1);
  for (const NamedDitherer& d : ditherers) {
    // The narrowest widths make shares fall past both row ends at once; at width 1 each pixel is
    // both first and last.
    for (int width = 1; width <= 9; ++width) {
      SCOPED_TRACE(testing::Message() << d.name << ", width " << width);
      PaletteHandle palette(CreatePalette(HalftonePaletteEntries()));
      // Two lookups, so that answers remembered by one ditherer cannot help or mislead the other.
      TFastColorLookup mixedLookup(palette.get()), referenceLookup(palette.get());
      auto mixed = d.make(width, mixedLookup);
      auto reference = d.make(width, referenceLookup);
      // Shares left in the slots show only when later rows read them, so both ditherers run on
      // through twelve rows.
      for (int row = 0; row < 12; ++row) {
        std::vector<std::uint8_t> source(3 * static_cast<std::size_t>(width));
        for (std::uint8_t& v : source) v = static_cast<std::uint8_t>(any(random));
        // Pixels passed over must still hold 0xEE in both rows at the end.
        std::vector<std::uint8_t> byMixed(static_cast<std::size_t>(width), 0xEE), byReference = byMixed;
        // May be 0, leaving the row loop everything, or the full width, leaving it a row with no
        // pixels that it must still end.
        const int lead = std::uniform_int_distribution<int>(0, width)(random);
        for (int step = 0; step < lead; ++step) {
          // Drawn once for both ditherers, so that they pass over the same pixels.
          const bool pass = coin(random) != 0;
          for (auto [ditherer, dest] : {std::pair{mixed.get(), &byMixed}, std::pair{reference.get(), &byReference}}) {
            const int x = ditherer->Column();
            if (pass) {
              ditherer->AdvanceColumn();
              continue;
            }
            // The source holds blue, green, red, so p[2] is the red value.
            const std::uint8_t* p = &source[3 * static_cast<std::size_t>(x)];
            std::uint8_t r, g, b;
            (*dest)[static_cast<std::size_t>(x)] = ditherer->QuantizePixel(p[2], p[1], p[0], r, g, b);
          }
        }
        // Takes the row over from the current column, reading the slots the single pixels have
        // left, and ends it.
        mixed->QuantizeRow(source.data(), byMixed.data());
        // The reference finishes the same row one pixel at a time, so it has to start the next row
        // itself.
        for (int x = reference->Column(); x >= 0 && x < width; x = reference->Column()) {
          const std::uint8_t* p = &source[3 * static_cast<std::size_t>(x)];
          std::uint8_t r, g, b;
          byReference[static_cast<std::size_t>(x)] = reference->QuantizePixel(p[2], p[1], p[0], r, g, b);
        }
        reference->StartNextRow();
        EXPECT_EQ(byMixed, byReference) << "row " << row;
      }
    }
  }
}

// What the catalogue says of a method is what its ditherer does: a method that diffuses gives nearest's result at
// strength 0 and another at full strength, one that does not ignores the strength; a method that takes linear
// light changes with it, one that does not ignores it. A value past the enumeration is refused, not a null
// ditherer.
TEST(DitherCatalogue, EachRowSaysWhatItsDithererDoes) {
  const std::vector<TPaletteEntry> greys = {{0, 0, 0, PC_NOCOLLAPSE},
                                            {128, 128, 128, PC_NOCOLLAPSE},
                                            {192, 192, 192, PC_NOCOLLAPSE},
                                            {255, 255, 255, PC_NOCOLLAPSE}};
  PaletteHandle palette(CreatePalette(greys));
  std::mt19937 random(271);
  std::uniform_int_distribution<int> noise(-40, 40);
  Picture picture(8, std::vector<Rgb>(40));
  for (std::size_t y = 0; y < picture.size(); ++y)
    for (std::size_t x = 0; x < picture[y].size(); ++x) {
      const int v = std::clamp(static_cast<int>(x * 6 + y * 3) + noise(random), 0, 255);
      picture[y][x] = {v, std::clamp(v + 20, 0, 255), v / 2};
    }
  const auto run = [&](TDitherMode mode, const TDitherOptions& options) {
    TFastColorLookup lookup(palette.get());
    return QuantizeByRow(*MakeDitherer(mode, 40, lookup, options, palette.get()), picture);
  };
  const Cells nearest = run(dmNearest, {});
  std::vector<std::string> names;
  for (const TDitherMethod& method : DitherMethods) {
    SCOPED_TRACE(method.Name);
    const Cells own = run(method.Mode, {});
    const Cells weak = run(method.Mode, {.Strength = 0});
    EXPECT_EQ(weak, method.Diffuses() ? nearest : own);
    if (method.Diffuses()) {
      EXPECT_NE(run(method.Mode, {.Strength = 50}), own) << "the strength counts";
    }
    EXPECT_EQ(own != nearest, method.Mode != dmNearest) << "every method but nearest moves some pixel";
    EXPECT_EQ(run(method.Mode, {.LinearLight = true}) != own, method.TakesLinearLight);
    EXPECT_EQ(std::count(names.begin(), names.end(), method.Name), 0) << "names are unique";
    names.emplace_back(method.Name);
  }
  TFastColorLookup lookup(palette.get());
  EXPECT_THROW(MakeDitherer(static_cast<TDitherMode>(DitherModeCount), 4, lookup), EInvalidArgument);
  EXPECT_THROW(MakeDitherer(static_cast<TDitherMode>(255), 4, lookup), EInvalidArgument);
}

// The window's two places: the design's radio group holds the first methods in order, so that its item is the
// mode; "More methods" the rest; each method is found again from its place and item.
TEST(DitherCatalogue, PlacesAndItemsFindEachMethod) {
  EXPECT_EQ(DitherPlaceCount(dpDesignGroup), 7);
  EXPECT_EQ(DitherPlaceCount(dpMoreMethods), DitherModeCount - 7);
  for (const TDitherMethod& method : DitherMethods) {
    SCOPED_TRACE(method.Name);
    const int item = DitherPlaceItem(method.Mode);
    EXPECT_EQ(DitherModeAt(method.Place, item), method.Mode);
    if (method.Place == dpDesignGroup) {
      EXPECT_EQ(item, static_cast<int>(method.Mode));
    }
  }
  EXPECT_EQ(DitherModeAt(dpMoreMethods, DitherPlaceCount(dpMoreMethods)), std::nullopt);
  EXPECT_EQ(DitherModeAt(dpDesignGroup, -1), std::nullopt);
}
