// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/Canvas.h"
#include "tests/support/TestSupport.h"

namespace {

using Rows = std::vector<std::string>;

// One letter per colour; every colour is in the 16-colour table, the halftone palette and survives 24 bits.
TColor Letter(char c) {
  switch (c) {
    case 'K': return clBlack;
    case 'W': return clWhite;
    case 'R': return clRed;
    case 'G': return clLime;
    case 'B': return clBlue;
    case 'Y': return clYellow;
    case 'C': return clAqua;
    case 'T': return clTeal;
    case 'A': return clGray;
    case 'S': return clSilver;
  }
  // ADD_FAILURE marks the test as failed but lets it run on, so a colour must still be returned
  // after it.
  ADD_FAILURE() << "no colour for letter " << c;
  return clBlack;
}

// Has to list the same letters as the switch in Letter. The order counts too: when a format stores
// several letters as one colour, Text reports the one that comes first here.
constexpr const char* kLetters = "KWRGBYCTAS";
// The two ends of the int range serve as rectangle edges whose difference does not fit in an int,
// so code that computes a width or height in plain int would overflow on them.
constexpr int kMin = std::numeric_limits<int>::min();
constexpr int kMax = std::numeric_limits<int>::max();

// Builds a bitmap with one pixel per letter. The width comes from the first row, so the other rows
// must be at least that long; no rows at all gives a 0 by 0 bitmap, which serves as the empty
// source in a copy test.
TBitmap Picture(const Rows& rows, TPixelFormat format = pf24bit) {
  TBitmap b(rows.empty() ? 0 : static_cast<int>(rows[0].size()), static_cast<int>(rows.size()), format);
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) b.SetPixelColor(x, y, Letter(rows[y][x]));
  return b;
}

// The picture as letters; a colour is named by the first letter that the bitmap's format stores as that colour.
Rows Text(const TBitmap& b) {
  // A one-pixel bitmap with the format and colour table of b passes each letter through the same
  // storing and reading back as the pixels of b. The comparison below can therefore be exact even
  // where the format rounds colours.
  TBitmap probe(1, 1, b.PixelFormat());
  // Must come before the first SetPixelColor, or the letters would be matched against the format's
  // default table instead of the one b uses.
  probe.SetColorTable(b.ColorTable());
  std::vector<TColor> stored;
  for (const char* l = kLetters; *l; ++l) {
    probe.SetPixelColor(0, 0, Letter(*l));
    stored.push_back(probe.GetPixelColor(0, 0));
  }
  // A pixel whose colour matches no letter keeps its '?', so an unexpected colour shows up in the
  // failure output instead of passing for a neighbouring letter.
  Rows rows(b.Height(), std::string(b.Width(), '?'));
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x)
      for (std::size_t i = 0; i < stored.size(); ++i)
        if (stored[i] == b.GetPixelColor(x, y)) {
          rows[y][x] = kLetters[i];
          break;
        }
  return rows;
}

// Formats that hold every letter's colour distinctly; each takes another path through the copy.
const TPixelFormat kFormats[] = {pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfDevice};

// The enum value is used as an index, so the names must stand in the order of the TPixelFormat
// enumerators, with pfDevice as 0.
std::string FormatName(TPixelFormat f) {
  const char* names[] = {"pfDevice", "pf1bit",  "pf4bit",  "pf8bit",  "pf15bit",
                         "pf16bit",  "pf24bit", "pf32bit", "pfCustom"};
  return names[f];
}

}  // namespace

// Each destination pixel takes the source pixel that lies under its own centre. For 3 onto 2 the
// centres 0.5 and 1.5 scale by 3/2 to 0.75 and 2.25, giving source pixels 0 and 2, hence "RB". For
// 4 onto 2 they land on 1.0 and 3.0, which is why the odd columns survive.
TEST(Canvas, CopyRectMapsPixelsByTheirCentres) {
  struct Case {
    const char* name;
    Rows source, dest;
    TRect destRect, sourceRect;
    Rows expected;
  };
  // In the int range cases the centre rule still decides. Destination pixel 0 lies just past the
  // middle of a destination from kMin to kMax, so it falls in the second source half, G. With the
  // source that wide, the middle of three destination pixels has its centre at -0.5, which is
  // source column -1 and outside the picture, so nothing is copied.
  const Case cases[] = {
      {"same size, offset",
       {"RGB", "YKT"},
       {"WWWW", "WWWW", "WWWW"},
       {1, 1, 4, 3},
       {0, 0, 3, 2},
       {"WWWW", "WRGB", "WYKT"}},
      {"part of the source", {"RGBY", "KTAS"}, {"WW", "WW"}, {0, 0, 2, 2}, {1, 0, 3, 2}, {"GB", "TA"}},
      {"2x enlarge repeats",
       {"RG", "BY"},
       {"WWWW", "WWWW", "WWWW", "WWWW"},
       {0, 0, 4, 4},
       {0, 0, 2, 2},
       {"RRGG", "RRGG", "BBYY", "BBYY"}},
      {"2x shrink keeps odd rows and columns", {"RGBY", "KTAS"}, {"WW"}, {0, 0, 2, 1}, {0, 0, 4, 2}, {"TS"}},
      {"3 onto 2 drops the middle", {"RGB"}, {"WW"}, {0, 0, 2, 1}, {0, 0, 3, 1}, {"RB"}},
      {"2 onto 3", {"RG"}, {"WWW"}, {0, 0, 3, 1}, {0, 0, 2, 1}, {"RGG"}},
      {"mirror by destination", {"RGB"}, {"WWW"}, {3, 0, 0, 1}, {0, 0, 3, 1}, {"BGR"}},
      {"mirror by source", {"RGB"}, {"WWW"}, {0, 0, 3, 1}, {3, 0, 0, 1}, {"BGR"}},
      {"both reversed do not mirror", {"RGB"}, {"WWW"}, {3, 0, 0, 1}, {3, 0, 0, 1}, {"RGB"}},
      {"vertical mirror", {"R", "G", "B"}, {"W", "W", "W"}, {0, 3, 1, 0}, {0, 0, 1, 3}, {"B", "G", "R"}},
      {"mirror while enlarging", {"RG"}, {"WWWW"}, {4, 0, 0, 1}, {0, 0, 2, 1}, {"GGRR"}},
      {"destination clipped left", {"RGBY"}, {"WWW"}, {-2, 0, 2, 1}, {0, 0, 4, 1}, {"BYW"}},
      {"destination clipped right and bottom",
       {"RG", "BY"},
       {"WWW", "WWW"},
       {2, 1, 4, 3},
       {0, 0, 2, 2},
       {"WWW", "WWR"}},
      {"source pixels outside are not copied", {"RG"}, {"KKKK"}, {0, 0, 4, 1}, {-1, 0, 3, 1}, {"KRGK"}},
      {"source rows outside are not copied", {"R"}, {"K", "K"}, {0, 0, 1, 2}, {0, 0, 1, 2}, {"R", "K"}},
      {"source entirely outside", {"RG"}, {"KK"}, {0, 0, 2, 1}, {5, 0, 7, 1}, {"KK"}},
      {"empty destination", {"RG"}, {"KK"}, {1, 0, 1, 1}, {0, 0, 2, 1}, {"KK"}},
      {"empty source", {"RG"}, {"KK"}, {0, 0, 2, 1}, {0, 0, 2, 0}, {"KK"}},
      {"destination spanning the int range", {"RG"}, {"KKK"}, {kMin, 0, kMax, 1}, {0, 0, 2, 1}, {"GGG"}},
      {"source spanning the int range", {"RG"}, {"KKK"}, {0, 0, 3, 1}, {kMin, 0, kMax, 1}, {"KKK"}},
  };
  for (const Case& c : cases) {
    for (TPixelFormat sf : {pf24bit, pf8bit}) {
      for (TPixelFormat df : kFormats) {
        SCOPED_TRACE(testing::Message() << c.name << ", " << FormatName(sf) << " onto " << FormatName(df));
        // Both pictures are built anew for every pair of formats, because CopyRect changes the
        // destination and a leftover result would hide a copy that did nothing.
        TBitmap source = Picture(c.source, sf);
        TBitmap dest = Picture(c.dest, df);
        dest.Canvas().CopyRect(c.destRect, source.Canvas(), c.sourceRect);
        EXPECT_EQ(Text(dest), c.expected);
      }
    }
  }
}

TEST(Canvas, CopyRectReadsAndWritesEveryFormatAsTheBitmapDoes) {
  // Copying a picture out of a format gives the colours the bitmap reports; copying into a format stores what
  // SetPixelColor would store.
  const TBitmap colours = testsupport::RandomBitmap(13, 5, 7);
  // pf1bit can take part here although kFormats leaves it out: colours are compared with colours,
  // not with letters, so it does not matter that many of them fall together. The width of 13
  // leaves a partly used byte at the end of each row in the 1-bit and 4-bit formats.
  for (TPixelFormat f : {pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfDevice}) {
    SCOPED_TRACE(FormatName(f));
    TBitmap raw = testsupport::RandomBitmap(13, 5, 11, f);
    TBitmap out(13, 5, pf24bit);
    out.Canvas().CopyRect(Rect(0, 0, 13, 5), raw.Canvas(), Rect(0, 0, 13, 5));
    TBitmap in(13, 5, f);
    TBitmap copy;
    copy.Assign(colours);
    in.Canvas().CopyRect(Rect(0, 0, 13, 5), copy.Canvas(), Rect(0, 0, 13, 5));
    TBitmap expected(13, 5, f);
    for (int y = 0; y < 5; ++y) {
      for (int x = 0; x < 13; ++x) {
        ASSERT_EQ(out.GetPixelColor(x, y), raw.GetPixelColor(x, y)) << x << "," << y;
        // The expected pixel is stored on its own through SetPixelColor just before the
        // comparison, so both sides go through the rounding or table lookup of format f, and the
        // whole-rectangle copy must agree with the single-pixel way.
        expected.SetPixelColor(x, y, colours.GetPixelColor(x, y));
        ASSERT_EQ(in.GetPixelColor(x, y), expected.GetPixelColor(x, y)) << x << "," << y;
      }
    }
  }
}

TEST(Canvas, CopyModesCombineBitsOfBrushSourceAndDestination) {
  // With these three operands every bit position of the result shows one entry of the operation's truth table.
  constexpr TColor P = 0xF0F0F0, S = 0xCCCCCC, D = 0xAAAAAA, M = 0xFFFFFF;
  struct Case {
    const char* name;
    TCopyMode mode;
    TColor expected;
  };
  // Per byte the operands are P 11110000, S 11001100 and D 10101010. cmSrcErase gives S & ~D =
  // 01000100, or 0x44, and cmPatPaint gives P | ~S | D = 11111011, or 0xFB. The & M removes the
  // bits that ~ sets above the 24 colour bits, which a pixel read back does not have.
  const Case cases[] = {
      {"cmSrcCopy", cmSrcCopy, S},
      {"cmSrcAnd", cmSrcAnd, S & D},
      {"cmSrcPaint", cmSrcPaint, S | D},
      {"cmSrcInvert", cmSrcInvert, S ^ D},
      {"cmSrcErase", cmSrcErase, S & ~D & M},
      {"cmNotSrcCopy", cmNotSrcCopy, ~S & M},
      {"cmNotSrcErase", cmNotSrcErase, ~(S | D) & M},
      {"cmMergeCopy", cmMergeCopy, S & P},
      {"cmMergePaint", cmMergePaint, (~S | D) & M},
      {"cmDstInvert", cmDstInvert, ~D & M},
      {"cmBlackness", cmBlackness, 0},
      {"cmWhiteness", cmWhiteness, M},
      {"cmPatCopy", cmPatCopy, P},
      {"cmPatInvert", cmPatInvert, P ^ D},
      {"cmPatPaint", cmPatPaint, (P | ~S | D) & M},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TBitmap source(2, 1, pf24bit), dest(2, 1, pf24bit);
    source.SetPixelColor(0, 0, S);
    source.SetPixelColor(1, 0, S);
    dest.SetPixelColor(0, 0, D);
    dest.SetPixelColor(1, 0, D);
    // Brush and copy mode are taken from the canvas being drawn on, not from the source canvas,
    // and have to be set before the copy.
    dest.Canvas().Brush.Color = P;
    dest.Canvas().CopyMode = c.mode;
    // The enlargement sends the second destination pixel to the first source pixel too.
    dest.Canvas().CopyRect(Rect(0, 0, 2, 1), source.Canvas(), Rect(0, 0, 1, 1));
    EXPECT_EQ(dest.GetPixelColor(0, 0), c.expected);
    EXPECT_EQ(dest.GetPixelColor(1, 0), c.expected);
  }
}

TEST(Canvas, CopyModesOnIndexedAndSourcelessCopies) {
  struct Case {
    const char* name;
    TPixelFormat format;
    TCopyMode mode;
    Rows source, dest;
    TRect sourceRect;
    Rows expected;
  };
  // Inverting K, W and R gives W, K and C, since red inverted is aqua. In the and-mask case white
  // in the source keeps the green below it and black clears it, so "WKW" over "GGG" leaves "GKG".
  const Case cases[] = {
      // Colours are combined, then stored as the nearest table entry.
      {"invert an indexed destination", pf4bit, cmDstInvert, {"KKK"}, {"KWR"}, {0, 0, 3, 1}, {"WKC"}},
      {"and-mask on 8 bits", pf8bit, cmSrcAnd, {"WKW"}, {"GGG"}, {0, 0, 3, 1}, {"GKG"}},
      // Operations without a source paint the whole destination rectangle, wherever the source lies.
      {"whiteness from outside the source", pf24bit, cmWhiteness, {"KK"}, {"RRR"}, {-5, 0, -2, 1}, {"WWW"}},
      {"blackness from an empty source", pf24bit, cmBlackness, {}, {"RRR"}, {0, 0, 3, 1}, {"KKK"}},
      {"source copy from outside changes nothing", pf24bit, cmSrcCopy, {"KK"}, {"RRR"}, {-5, 0, -2, 1}, {"RRR"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Source and destination share the format of the case. The case without rows makes a 0 by 0
    // source, yet blackness must still fill the destination.
    TBitmap source = Picture(c.source, c.format);
    TBitmap dest = Picture(c.dest, c.format);
    dest.Canvas().CopyMode = c.mode;
    dest.Canvas().CopyRect(Rect(0, 0, 3, 1), source.Canvas(), c.sourceRect);
    EXPECT_EQ(Text(dest), c.expected);
  }
}

TEST(Canvas, CopyRectWithinOneCanvasReadsTheOriginal) {
  struct Case {
    const char* name;
    TRect dest, source;
    Rows expected;
  };
  // Source and destination overlap in one bitmap. Copying left to right without saving the
  // original would smear "shift right" into "RRRRR", and mirroring that way would give "KYBYK"
  // because the right half would read pixels already replaced.
  const Case cases[] = {
      {"shift right", {1, 0, 5, 1}, {0, 0, 4, 1}, {"RRGBY"}},
      {"shift left", {0, 0, 4, 1}, {1, 0, 5, 1}, {"GBYKK"}},
      {"mirror in place", {5, 0, 0, 1}, {0, 0, 5, 1}, {"KYBGR"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TBitmap b = Picture({"RGBYK"});
    b.Canvas().CopyRect(c.dest, b.Canvas(), c.source);
    EXPECT_EQ(Text(b), c.expected);
  }
}

TEST(Canvas, FrameRectDrawsOnePixelInsideWithTheBrush) {
  struct Case {
    const char* name;
    TRect rect;
    Rows expected;
  };
  // Right and bottom are exclusive, so {1, 1, 5, 4} draws columns 1 and 4 and rows 1 and 3.
  // Clipping hides edges but does not move them: in "clipped" the left edge at -1 and the bottom
  // edge at row 8 are not seen, leaving part of the top edge on row 2 and the right edge in column
  // 2.
  const Case cases[] = {
      {"inside", {1, 1, 5, 4}, {"WWWWW", "WRRRR", "WRWWR", "WRRRR"}},
      {"two wide", {0, 0, 2, 2}, {"RRWWW", "RRWWW", "WWWWW", "WWWWW"}},
      {"one pixel", {2, 1, 3, 2}, {"WWWWW", "WWRWW", "WWWWW", "WWWWW"}},
      {"clipped", {-1, 2, 3, 9}, {"WWWWW", "WWWWW", "RRRWW", "WWRWW"}},
      {"empty", {1, 1, 1, 3}, {"WWWWW", "WWWWW", "WWWWW", "WWWWW"}},
      {"inverted", {4, 3, 1, 1}, {"WWWWW", "WWWWW", "WWWWW", "WWWWW"}},
      {"edges beyond the int range's ends", {kMin, kMin, kMax, kMax}, {"WWWWW", "WWWWW", "WWWWW", "WWWWW"}},
  };
  for (const Case& c : cases) {
    for (TPixelFormat f : {pf24bit, pf4bit}) {
      SCOPED_TRACE(testing::Message() << c.name << " " << FormatName(f));
      TBitmap b(5, 4, f);
      b.Canvas().Brush.Color = clRed;
      b.Canvas().Pen.Color = clBlue;  // the pen plays no part
      b.Canvas().FrameRect(c.rect);
      EXPECT_EQ(Text(b), c.expected);
    }
  }
}

// With fsBorder the given colour stops the fill and all other colours are painted over; with
// fsSurface the given colour is the one being replaced and all others stop it. The fill spreads to
// the four direct neighbours, not diagonally.
TEST(Canvas, FloodFill) {
  struct Case {
    const char* name;
    Rows picture;
    int x, y;
    TColor colour;
    TFillStyle style;
    Rows expected;
  };
  // The last surface case and the last border case use a brush equal to the given colour. On a
  // surface the painted pixels still look unpainted, so colour alone cannot tell the fill where it
  // has been; with a border they turn into border, and the fill must still reach every pixel.
  const Case cases[] = {
      {"border: everything up to the border, islands included",
       {"WWTWW", "WRTWW", "TTTWW", "WWWWW"},
       0,
       0,
       clTeal,
       fsBorder,
       {"SSTWW", "SSTWW", "TTTWW", "WWWWW"}},
      {"border: a ring with a hole of border colour",
       {"TTTTT", "TWWWT", "TWTWT", "TWWWT", "TTTTT"},
       1,
       1,
       clTeal,
       fsBorder,
       {"TTTTT", "TSSST", "TSTST", "TSSST", "TTTTT"}},
      {"border: whole picture when there is no border", {"WRW", "BWY"}, 2, 1, clTeal, fsBorder, {"SSS", "SSS"}},
      {"border: diagonal gaps do not leak", {"WTW", "TWW", "WWW"}, 0, 0, clTeal, fsBorder, {"STW", "TWW", "WWW"}},
      {"border: a winding channel",
       {"WTWWW", "WTWTW", "WTWTW", "WWWTW"},
       0,
       0,
       clTeal,
       fsBorder,
       {"STSSS", "STSTS", "STSTS", "SSSTS"}},
      {"border: start on the border", {"TW", "WW"}, 0, 0, clTeal, fsBorder, {"TW", "WW"}},
      {"border: start outside", {"WW"}, 2, 0, clTeal, fsBorder, {"WW"}},
      {"surface: the area of one colour, holes kept",
       {"WWWKR", "WRWKW", "WWWKW"},
       1,
       0,
       clWhite,
       fsSurface,
       {"SSSKR", "SRSKW", "SSSKW"}},
      {"surface: start on another colour", {"WR"}, 1, 0, clWhite, fsSurface, {"WR"}},
      {"surface: brush of the surface colour", {"SSK", "KSS"}, 0, 0, clSilver, fsSurface, {"SSK", "KSS"}},
      {"border: brush of the border colour", {"WWW", "WKW"}, 0, 0, clSilver, fsBorder, {"SSS", "SSS"}},
  };
  for (const Case& c : cases) {
    for (TPixelFormat f : {pf24bit, pf4bit, pf8bit, pf15bit, pf16bit}) {
      SCOPED_TRACE(testing::Message() << c.name << " " << FormatName(f));
      TBitmap b = Picture(c.picture, f);
      b.Canvas().Brush.Color = clSilver;
      b.Canvas().FloodFill(c.x, c.y, c.colour, c.style);
      EXPECT_EQ(Text(b), c.expected);
    }
  }
}

TEST(Canvas, FloodFillOfALargeMaze) {
  // A 4000 x 4000 serpentine: walls on every other column with a gap alternating between the top and the bottom
  // row, so the filled area is one path of about eight million pixels.
  const int n = 4000;
  TBitmap b(n, n, pf24bit);
  // The walls are written straight into the rows, which avoids a SetPixelColor call for each of
  // about eight million wall pixels.
  for (int y = 0; y < n; ++y) {
    std::uint8_t* row = b.ScanLine(y);
    for (int x = 1; x < n; x += 2) {
      // Wall x = 1 has x / 2 = 0 and opens at the bottom row, x = 3 has 1 and opens at the top,
      // and so on. The fill must therefore run the full height of each corridor before it can
      // enter the next.
      const int gap = (x / 2) % 2 == 0 ? n - 1 : 0;
      constexpr std::uint8_t kTeal[3] = {0x80, 0x80, 0x00};  // blue, green, red
      if (y != gap) std::memcpy(row + 3 * x, kTeal, 3);
    }
  }
  b.Canvas().Brush.Color = clGray;
  // The length of the path is the point: a fill that recursed once per pixel would go millions of
  // calls deep and could exhaust the stack.
  b.Canvas().FloodFill(0, 0, clTeal, fsBorder);
  // Even columns are the corridors. Finding both ends grey in each one, up to the last, shows that
  // the fill followed the path through to its end.
  for (int x = 0; x < n; x += 2) {
    ASSERT_EQ(b.GetPixelColor(x, 0), clGray) << x;
    ASSERT_EQ(b.GetPixelColor(x, n - 1), clGray) << x;
  }
  // The gap of the first wall was white and gets filled, while the top of the same wall keeps its
  // teal.
  EXPECT_EQ(b.GetPixelColor(1, n - 1), clGray);
  EXPECT_EQ(b.GetPixelColor(1, 0), clTeal);
}

namespace {

// A graphic that is not a bitmap: remembers where it was asked to draw.
class TRecordingGraphic : public TGraphic {
 public:
  std::string ClassName() const override { return "TRecordingGraphic"; }
  // Width and height differ, so swapping them in the rectangle that Draw derives from the
  // graphic's size would be noticed.
  int Width() const override { return 3; }
  int Height() const override { return 2; }
  void SetWidth(int) override {}
  void SetHeight(int) override {}
  bool Empty() const override { return false; }
  void Draw(TCanvas& canvas, const TRect& rect) override {
    drawnOn = &canvas;
    drawnAt = rect;
  }
  void LoadFromStream(TStream&) override {}
  void SaveToStream(TStream&) override {}
  // Points to the canvas of the latest Draw and does not own it. It stays null until Draw is
  // called, so a call that was left out fails the comparison in the test.
  TCanvas* drawnOn = nullptr;
  TRect drawnAt;
};

}  // namespace

TEST(Canvas, DrawAndStretchDrawOfBitmaps) {
  struct Case {
    const char* name;
    bool transparent;
    TColor transparentColour;
    TCopyMode mode;
    TRect rect;  // {0, 0, 0, 0}: Draw at (1, 1)
    Rows expected;
  };
  // With clNone the transparent colour is that of the bottom-left pixel, here T, so R and G are
  // drawn and the black below shows through at both T pixels. In the last case cmBlackness would
  // turn the whole square black if it applied; R and G staying visible proves that it does not.
  const Case cases[] = {
      {"draw at its size", false, clNone, cmSrcCopy, {}, {"KKKK", "KRTK", "KTGK", "KKKK"}},
      {"stretched", false, clNone, cmSrcCopy, {0, 0, 4, 4}, {"RRTT", "RRTT", "TTGG", "TTGG"}},
      {"mirrored", false, clNone, cmSrcCopy, {2, 0, 0, 2}, {"TRKK", "GTKK", "KKKK", "KKKK"}},
      {"copy mode applies", false, clNone, cmDstInvert, {}, {"KKKK", "KWWK", "KWWK", "KKKK"}},
      {"transparent: bottom-left colour by default", true, clNone, cmSrcCopy, {}, {"KKKK", "KRKK", "KKGK", "KKKK"}},
      {"transparent: chosen colour", true, clRed, cmSrcCopy, {}, {"KKKK", "KKTK", "KTGK", "KKKK"}},
      {"transparent: stretched, copy mode ignored",
       true,
       clNone,
       cmBlackness,
       {0, 0, 4, 4},
       {"RRKK", "RRKK", "KKGG", "KKGG"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TBitmap picture = Picture({"RT", "TG"});
    picture.SetTransparent(c.transparent);
    picture.SetTransparentColor(c.transparentColour);
    TBitmap dest = Picture({"KKKK", "KKKK", "KKKK", "KKKK"});
    dest.Canvas().CopyMode = c.mode;
    // An all-zero rectangle, which the {} entries produce, selects Draw, so an empty StretchDraw
    // at the origin cannot be written as a case in this table.
    if (c.rect == TRect{})
      dest.Canvas().Draw(1, 1, picture);
    else
      dest.Canvas().StretchDraw(c.rect, picture);
    EXPECT_EQ(Text(dest), c.expected);
  }
}

TEST(Canvas, OtherGraphicsDrawThemselves) {
  TBitmap dest(4, 4, pf24bit);
  TRecordingGraphic graphic;
  dest.Canvas().Draw(2, 1, graphic);
  EXPECT_EQ(graphic.drawnOn, &dest.Canvas());
  // Draw adds the graphic's own size to the position: 2 + 3 = 5 and 1 + 2 = 3.
  EXPECT_EQ(graphic.drawnAt, Rect(2, 1, 5, 3));
  dest.Canvas().StretchDraw(Rect(0, 0, 9, 7), graphic);
  // The rectangle reaches the graphic as given, although it is larger than the 4 by 4 bitmap; it
  // is not clipped beforehand.
  EXPECT_EQ(graphic.drawnAt, Rect(0, 0, 9, 7));
  // Near the end of the coordinate range the right edge stops at the largest int.
  dest.Canvas().Draw(kMax - 1, 5, graphic);
  EXPECT_EQ(graphic.drawnAt, Rect(kMax - 1, 5, kMax, 7));
}
