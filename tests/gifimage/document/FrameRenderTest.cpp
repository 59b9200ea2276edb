// SPDX-License-Identifier: GPL-2.0-or-later
// Frames and documents rendered into bitmaps, their palettes, and frames drawn onto canvases.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "gifimage/common/Errors.h"
#include "gifimage/document/Extensions.h"
#include "gifimage/document/GIFImageDocument.h"
#include "gifimage/document/GIFItem.h"
#include "gifimage/reduction/ColorLookup.h"
#include "gifimage/reduction/Ditherers.h"
#include "platform/Canvas.h"
#include "platform/Host.h"
#include "platform/Stream.h"
#include "tests/support/DefaultsGuard.h"
#include "tests/support/Pillow.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::ExpectRaises;

// Copies Width() bytes from each scan line, so rows join without row padding. It fits bitmaps of
// one byte per pixel: for a 4 x 2 bitmap, pixel (x, y) lands at position 4 * y + x.
std::vector<std::uint8_t> Indexes8(const TBitmap& bitmap) {
  std::vector<std::uint8_t> out;
  for (int y = 0; y < bitmap.Height(); ++y)
    out.insert(out.end(), bitmap.ScanLine(y), bitmap.ScanLine(y) + bitmap.Width());
  return out;
}

// Plain rendering unless a test turns dithering on: the defaults say goDither with goAutoDither, and
// DoAutoDither is false until start-up sees a palette display.
class FrameRender : public testing::Test {
 protected:
  // The body runs after the members are constructed, so guard already exists when this global
  // changes.
  FrameRender() { DoAutoDither = false; }

  // A frame of doc at (left, top) whose pixels are the rows of text, each character a digit index.
  TGIFSubImage* AddFrame(int left, int top, const std::vector<std::string>& rows, const std::vector<TColor>& colours) {
    auto frame = std::make_unique<TGIFSubImage>(&doc);
    frame->DoSetBounds(left, top, static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
    for (std::size_t y = 0; y < rows.size(); ++y)
      for (std::size_t x = 0; x < rows[0].size(); ++x)
        frame->GetScanline(static_cast<int>(y))[x] = static_cast<std::uint8_t>(rows[y][x] - '0');
    // An empty list leaves the frame without a local table, which is how tests reach the global
    // colours or the case of no colours at all.
    for (const TColor c : colours) frame->ColorMap().Add(c);
    // The raw pointer has to be taken before the move, which leaves the unique_ptr null.
    TGIFSubImage* raw = frame.get();
    doc.Images().Add(std::move(frame));
    return raw;
  }

  // The frame's extension list takes over the control extension. With a filled colour table, index
  // has to lie inside it, since an index beyond the table is not kept.
  static void MakeTransparent(TGIFSubImage& frame, int index) {
    auto gce = std::make_unique<TGIFGraphicControlExtension>(frame);
    gce->SetTransparent(true);
    gce->SetTransparentColorIndex(index);
    frame.Extensions().Add(std::move(gce));
  }

  // Declared before doc, so it is constructed first and destroyed last: the document lives
  // entirely within the guard's lifetime.
  testsupport::DefaultsGuard guard;
  TGIFImage doc;
};

TEST_F(FrameRender, PlainRenderingUsesTheActiveTablePaddedWithBlack) {
  for (const bool local : {true, false}) {
    SCOPED_TRACE(local ? "local colours" : "global colours");
    // Removes the frame and the global colours of the previous pass, so each pass has exactly one
    // table with colours in it.
    doc.Clear();
    const std::vector<TColor> colours = {clRed, clLime, clBlue};
    TGIFSubImage* frame = AddFrame(0, 0, {"0120", "2100"}, local ? colours : std::vector<TColor>{});
    if (!local)
      for (const TColor c : colours) doc.GetColorMap().Add(c);
    // The global colours must be in place by now: the first call builds the bitmap with its colour
    // table, and later calls return that cached object.
    TBitmap* bitmap = frame->GetBitmap();
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->PixelFormat(), pf8bit);
    // Fatal on a mismatch, because the loop below indexes 256 entries. Three of them carry the
    // frame's colours and the other 253 are black.
    ASSERT_EQ(bitmap->ColorTable().size(), 256u);
    for (std::size_t i = 0; i < 256; ++i)
      EXPECT_EQ(EntryColor(bitmap->ColorTable()[i]), i < 3 ? colours[i] : clBlack) << i;
    // Plain rendering keeps the pixel indexes as they are: "0120" gives 0, 1, 2, 0 and "2100"
    // gives 2, 1, 0, 0.
    EXPECT_EQ(Indexes8(*bitmap), (std::vector<std::uint8_t>{0, 1, 2, 0, 2, 1, 0, 0}));
    EXPECT_EQ(frame->GetBitmap(), bitmap);  // cached
  }
}

TEST_F(FrameRender, DitheredRenderingWalksTheWebCubeWithFloydSteinberg) {
  // Start-up on a 256-colour screen turns automatic dithering on.
  const TScreenDepth before = ScreenDepth();
  // Read before the finalize call below, so that the end of the test can put the library back into
  // the state it found.
  const bool wasStarted = GIFImageInitialized();
  // Finalizing first makes the initialize call below a real start-up, one that looks at the screen
  // depth set in between.
  GIFImageFinalize();
  SetScreenDepth({8, 1});
  GIFImageInitialize();
  EXPECT_TRUE(DoAutoDither);
  EXPECT_TRUE(PaletteDevice);

  std::vector<TColor> colours;
  for (int i = 0; i < 10; ++i)
    colours.push_back(RGB(static_cast<std::uint8_t>(25 * i), static_cast<std::uint8_t>(250 - 20 * i), 77));
  std::vector<std::string> rows;
  for (int y = 0; y < 6; ++y) {
    std::string row;
    // Gives uneven neighbours in both directions: row 0 is 0 1 4 9 6 5 6 9 4 and row 1 is 3 4 7 2
    // 9 8 9 2 7. The modulus keeps each index a single digit within the ten colours.
    for (int x = 0; x < 9; ++x) row += static_cast<char>('0' + (x * x + 3 * y) % 10);
    rows.push_back(row);
  }
  TGIFSubImage* frame = AddFrame(0, 0, rows, colours);
  // Dithering needs goDither, and with goAutoDither also DoAutoDither, which the start-up above
  // switched on. Without this the comparison below would be made against a plain bitmap.
  ASSERT_TRUE(doc.GetDoDither());
  TBitmap* bitmap = frame->GetBitmap();

  // The reference: the ditherer's own row routine over the frame's colours.
  TNetscapeColorLookup lookup(nullptr);
  // One ditherer serves all the rows, in order, because Floyd-Steinberg hands part of the error
  // down to the next row. A new one for each row would lose that and differ from the second row
  // on.
  TFloydSteinbergDitherer ditherer(9, lookup);
  std::vector<std::uint8_t> expected;
  for (const std::string& row : rows) {
    std::vector<std::uint8_t> bgr;
    for (const char c : row) {
      const TColor colour = colours[static_cast<std::size_t>(c - '0')];
      // QuantizeRow takes three bytes per pixel in the order blue, green, red.
      bgr.insert(bgr.end(), {GetBValue(colour), GetGValue(colour), GetRValue(colour)});
    }
    std::vector<std::uint8_t> out(9);
    ditherer.QuantizeRow(bgr.data(), out.data());
    expected.insert(expected.end(), out.begin(), out.end());
  }
  EXPECT_EQ(Indexes8(*bitmap), expected);
  ASSERT_EQ(bitmap->ColorTable().size(), 256u);
  for (int i = 0; i < 256; ++i) {
    // Undoes i = 36 * r + 6 * g + b. For i = 107 that is r = 2, g = 17 % 6 = 5, b = 5, the colour
    // (102, 255, 255). Entries 216 to 255 lie beyond the cube and are black.
    const int r = i / 36, g = i / 6 % 6, b = i % 6;
    const TColor web = i < 216 ? RGB(static_cast<std::uint8_t>(51 * r), static_cast<std::uint8_t>(51 * g),
                                     static_cast<std::uint8_t>(51 * b))
                               : clBlack;
    ASSERT_EQ(EntryColor(bitmap->ColorTable()[static_cast<std::size_t>(i)]), web) << i;
  }

  // The same order as at the top: stop, set the depth, start. Restarting before the old depth is
  // back would leave the dithering flags set for the 256-colour screen.
  GIFImageFinalize();
  SetScreenDepth(before);
  if (wasStarted) GIFImageInitialize();
}

TEST_F(FrameRender, DitheringPassesOverTransparentPixels) {
  // Set directly, without a start-up: together with the default options this is enough for
  // GetDoDither to answer true.
  DoAutoDither = true;
  // One row, so only the error along the row matters: the opaque pixels must come out as the same row without
  // the transparent ones would. Index 3 is transparent.
  const std::vector<TColor> colours = {RGB(200, 10, 90), RGB(30, 140, 250), RGB(120, 120, 7), RGB(128, 64, 32)};
  // Index 3 stands at positions 2, 6 and 7. Leaving those out gives 0102110, the row that the
  // reference below quantizes.
  TGIFSubImage* frame = AddFrame(0, 0, {"0130213310"}, colours);
  MakeTransparent(*frame, 3);
  TBitmap* bitmap = frame->GetBitmap();
  ASSERT_TRUE(frame->HasMask());

  std::vector<std::uint8_t> bgr;
  for (const char c : std::string("0102110")) {
    const TColor colour = colours[static_cast<std::size_t>(c - '0')];
    bgr.insert(bgr.end(), {GetBValue(colour), GetGValue(colour), GetRValue(colour)});
  }
  TNetscapeColorLookup lookup(nullptr);
  // The width is 7, the number of opaque pixels, so the reference has no gaps through which error
  // could be lost or changed.
  TFloydSteinbergDitherer ditherer(7, lookup);
  std::vector<std::uint8_t> opaque(7);
  ditherer.QuantizeRow(bgr.data(), opaque.data());

  // Transparent pixels hold the fill index: the web entry of (128, 64, 32) plus one, 90 + 8 + 0 + 1.
  const std::vector<std::uint8_t> expected = {opaque[0], opaque[1], 99, opaque[2], opaque[3],
                                              opaque[4], 99,        99, opaque[5], opaque[6]};
  EXPECT_EQ(Indexes8(*bitmap), expected);
  // Mask bits of pixels 2, 6 and 7, most significant first.
  EXPECT_EQ(frame->Mask()->ScanLine(0)[0], 0x23);
  // Pixels 8 and 9 sit in the top two bits of the second byte and are opaque; the unused bits are
  // clear as well.
  EXPECT_EQ(frame->Mask()->ScanLine(0)[1], 0x00);
}

TEST_F(FrameRender, DitherFillIndexOfTheTransparentColour) {
  DoAutoDither = true;
  struct Case {
    TColor colour;
    int fill;
  };
  // White gives 5 * 36 + 5 * 6 + 5 + 1 = 216. In the third case 26 and 25 are both below one cube
  // step of 51, so cutting down to whole steps first would give 1. The terms 18 and 3 come from
  // weighting before dividing: 26 * 36 / 51 = 18.35 and 25 * 6 / 51 = 2.94.
  const Case cases[] = {{clBlack, 1}, {clWhite, 216}, {RGB(26, 25, 50), 18 + 3 + 0 + 1}, {RGB(255, 255, 255), 216}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.colour);
    doc.Clear();
    TGIFSubImage* frame = AddFrame(0, 0, {"01"}, {clRed, c.colour});
    MakeTransparent(*frame, 1);
    // Pixel 1 is the transparent one, so its byte is the fill index and not a dithered colour.
    EXPECT_EQ(frame->GetBitmap()->ScanLine(0)[1], c.fill);
  }
}

TEST_F(FrameRender, PlainMaskMarksTheTransparentIndexAndSurvivesAPaletteChange) {
  // 20 pixels wide: the mask's third byte is used, its padding is not.
  TGIFSubImage* frame = AddFrame(0, 0, {"00000000100000000001", "11111111111111111111"}, {clRed, clBlue});
  EXPECT_FALSE(frame->HasMask());  // not transparent
  MakeTransparent(*frame, 1);
  // Drops whatever the earlier HasMask call may have left. The next HasMask still answers true, so
  // it builds the mask on demand.
  frame->FreeMask();
  ASSERT_TRUE(frame->HasMask());
  const TBitmap* mask = frame->Mask();
  EXPECT_EQ(mask->PixelFormat(), pf1bit);
  EXPECT_EQ(mask->Width(), 20);
  // The highest bit is the leftmost pixel. In row 0, pixel 8 is the top bit of byte 1, 0x80, and
  // pixel 19 is bit 4 of byte 2, 0x10. In row 1 the last four pixels fill 0xF0.
  const std::uint8_t row0[] = {0x00, 0x80, 0x10}, row1[] = {0xFF, 0xFF, 0xF0};
  // Compares 3 bytes, enough for 20 pixels; what the padding after them holds is not fixed.
  EXPECT_EQ(0, std::memcmp(mask->ScanLine(0), row0, 3));
  EXPECT_EQ(0, std::memcmp(mask->ScanLine(1), row1, 3));
  // Transparent pixels keep their index in the bitmap.
  EXPECT_EQ(frame->GetBitmap()->ScanLine(0)[8], 1);

  // New colours invalidate the cached bitmap, whose colour table was built from the old ones, and
  // the next GetBitmap renders again. Index 1 still exists in the new two-colour table, so the
  // frame stays transparent.
  frame->SetPalette(CreatePalette({ColorEntry(clLime), ColorEntry(clAqua)}));
  EXPECT_FALSE(frame->GetHasBitmap());
  EXPECT_TRUE(doc.PaletteModified());
  ASSERT_NE(frame->GetBitmap(), nullptr);
  EXPECT_EQ(EntryColor(frame->GetBitmap()->ColorTable()[0]), clLime);
  EXPECT_TRUE(frame->HasMask());
}

TEST_F(FrameRender, TransparentFrameOnACanvas) {
  // Entry 2 (green) is transparent.
  TGIFSubImage* frame = AddFrame(0, 0, {"012", "220"}, {clRed, clBlue, clLime});
  MakeTransparent(*frame, 2);
  struct Case {
    bool doTransparent;
    const char* expected[2];  // B background, R red, U blue, G green
  };
  // Row "012" is red, blue and the transparent entry, so its last pixel shows the background or
  // green depending on the flag. "220" starts with two such pixels.
  const Case cases[] = {{true, {"RUB", "BBR"}}, {false, {"RUG", "GGR"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.doTransparent);
    TBitmap canvas(3, 2, pf24bit);
    // Yellow is not among the frame's colours, so a yellow pixel proves that nothing was drawn
    // there. The canvas is new for each case, so one drawing cannot show through in the next.
    canvas.Canvas().Brush.Color = clYellow;
    canvas.Canvas().FillRect(Rect(0, 0, 3, 2));
    frame->Draw(canvas.Canvas(), Rect(0, 0, 3, 2), c.doTransparent, false);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) {
        const char e = c.expected[y][x];
        const TColor want = e == 'R' ? clRed : e == 'U' ? clBlue : e == 'G' ? clLime : clYellow;
        EXPECT_EQ(canvas.GetPixelColor(x, y), want) << x << "," << y;
      }
  }
}

TEST_F(FrameRender, TilesRepeatTheFrameAtScreenSteps) {
  // Screen 4 x 3; a 2 x 1 frame at (1, 1), tiled over a 10 x 7 canvas from (0, 0).
  AddFrame(0, 0, {"0000", "0000", "0000"}, {clBlack});
  TGIFSubImage* frame = AddFrame(1, 1, {"01"}, {clRed, clBlue});
  TBitmap canvas(10, 7, pf24bit);
  frame->Draw(canvas.Canvas(), Rect(0, 0, 10, 7), false, true);
  std::vector<std::string> seen;
  for (int y = 0; y < 7; ++y) {
    std::string row;
    for (int x = 0; x < 10; ++x) {
      const TColor c = canvas.GetPixelColor(x, y);
      row += c == clRed ? 'R' : c == clBlue ? 'U' : '.';
    }
    seen.push_back(row);
  }
  // Copies start at x = 1, 5, 9 and y = 1, 4. The one at x = 9 is clipped after its red pixel, and
  // the next row of tiles, y = 7, would be outside the canvas.
  const std::vector<std::string> expected = {"..........", ".RU..RU..R", "..........", "..........",
                                             ".RU..RU..R", "..........", ".........."};
  EXPECT_EQ(seen, expected);
}

TEST_F(FrameRender, ScaleRectRoundsToTheNearestPixel) {
  AddFrame(0, 0, {"000", "000", "000"}, {clBlack});             // screen 3 x 3
  TGIFSubImage* frame = AddFrame(1, 1, {"0", "0"}, {clBlack});  // 1 x 2 at (1, 1)
  struct Case {
    TRect in, out;
  };
  // Left 1 x 10 / 3 = 3.33 -> 3; right 2 x 10 / 3 = 6.67 -> 7; bottom 3 x 5 / 3 = 5; top 1 x 5 / 3 = 1.67 -> 2.
  const Case cases[] = {{Rect(0, 0, 3, 3), Rect(1, 1, 2, 3)},
                        {Rect(0, 0, 10, 5), Rect(3, 2, 7, 5)},
                        {Rect(100, 50, 106, 53), Rect(102, 51, 104, 53)},
                        {Rect(0, 0, 1, 1), Rect(0, 0, 1, 1)}};
  for (const Case& c : cases) EXPECT_EQ(frame->ScaleRect(c.in), c.out);
}

TEST_F(FrameRender, DocumentBitmapOfASmallerFrameIsWhiteOutside) {
  TGIFSubImage* frame = AddFrame(2, 1, {"01", "10"}, {clRed, clBlue});
  // The frame reaches to 4 x 3, so a 5 x 4 screen is accepted and leaves uncovered pixels on all
  // four sides.
  doc.SetWidth(5);
  doc.SetHeight(4);
  TBitmap out;
  out.Assign(doc);
  ASSERT_EQ(out.Width(), 5);
  ASSERT_EQ(out.Height(), 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) {
      const bool inside = x >= 2 && x < 4 && y >= 1 && y < 3;
      // The rows "01" and "10" form a chessboard counted from the frame's corner: (2, 1) has sum 0
      // and is red, (3, 1) has sum 1 and is blue.
      const TColor want = !inside ? clWhite : ((x - 2 + y - 1) % 2 == 0 ? clRed : clBlue);
      EXPECT_EQ(out.GetPixelColor(x, y), want) << x << "," << y;
    }
  // A frame covering the screen hands over its own bitmap.
  doc.Clear();
  frame = AddFrame(0, 0, {"01"}, {clRed, clBlue});
  out.Assign(doc);
  EXPECT_EQ(out.PixelFormat(), pf8bit);
  EXPECT_EQ(Indexes8(out), Indexes8(*frame->GetBitmap()));
}

TEST_F(FrameRender, DocumentWithoutFramesEmptiesTheBitmapAndOtherTargetsAreRefused) {
  TBitmap out(4, 4, pf24bit);
  // Assigning a document without frames is not an error; the 4 x 4 bitmap loses its old contents.
  out.Assign(doc);
  EXPECT_TRUE(out.Empty());
  EXPECT_EQ(doc.GetBitmap(), nullptr);

  TGIFSubImage* frame = AddFrame(0, 0, {"0"}, {clRed});
  TGIFImage other;
  ExpectRaises<EConvertError>([&] { frame->AssignTo(other); }, "Cannot assign a TGIFSubImage to a TGIFImage");
  frame->AssignTo(out);
  EXPECT_EQ(out.Width(), 1);
}

TEST_F(FrameRender, PaletteWithoutAnyColoursIsAnError) {
  AddFrame(0, 0, {"00"}, {});
  // Neither the frame nor the document has a colour at this point, so there is no table to fall
  // back on.
  ExpectRaises<GIFException>([&] { doc.GetPalette(); }, sNoColorTable);
  // The guard is released again: global colours answer now.
  doc.GetColorMap().Add(clRed);
  HPALETTE palette = doc.GetPalette();
  ASSERT_NE(palette, nullptr);
  // The palette holds just the colours present, unlike a rendered bitmap's table, which is filled
  // up to 256.
  EXPECT_EQ(GetPaletteEntryCount(palette), 1);
}

TEST_F(FrameRender, DoDitherFollowsTheDrawOptions) {
  struct Case {
    TGIFDrawOptions options;
    bool autoDither, expected;
  };
  // The cases amount to goDither && (!goAutoDither || DoAutoDither). goDither alone ignores the
  // global flag, and without goDither the answer is false whatever the flag says.
  const Case cases[] = {{{goDither, goAutoDither}, false, false},
                        {{goDither, goAutoDither}, true, true},
                        {{goDither}, false, true},
                        {{goAutoDither}, true, false},
                        {{}, true, false}};
  for (const Case& c : cases) {
    DoAutoDither = c.autoDither;
    TGIFImage fresh;
    fresh.SetDrawOptions(c.options);
    EXPECT_EQ(fresh.GetDoDither(), c.expected) << c.options.Bits() << " " << c.autoDither;
  }
}

TEST_F(FrameRender, ProgressIsRenderingAndAnAbortLeavesNoBitmap) {
  std::vector<std::pair<TProgressStage, int>> seen;
  bool abort = false;
  doc.OnProgress = [&](TGraphic&, TProgressStage s, int p, bool, const TRect&, const std::string& m) {
    EXPECT_EQ(m, "Rendering...");
    seen.emplace_back(s, p);
    // Waits for progress above 0, so the abort comes in the middle of rendering and not at its
    // start.
    if (abort && s == psRunning && p > 0) throw EAbort(SOperationAborted);
  };
  TGIFSubImage* frame = AddFrame(0, 0, std::vector<std::string>(40, "01"), {clRed, clBlue});
  ASSERT_NE(frame->GetBitmap(), nullptr);
  // 80 per cent corresponds to 32 of the 40 rows.
  const std::vector<std::pair<TProgressStage, int>> expected = {
      {psStarting, 0}, {psRunning, 0}, {psRunning, 80}, {psEnding, 100}};
  EXPECT_EQ(seen, expected);

  // With the bitmap still cached, GetBitmap would return it without rendering, and no progress
  // event would come.
  frame->FreeBitmap();
  seen.clear();
  abort = true;
  // The EAbort does not leave GetBitmap; the caller sees null and no half-finished bitmap stays
  // cached.
  EXPECT_EQ(frame->GetBitmap(), nullptr);
  EXPECT_FALSE(frame->GetHasBitmap());
  ASSERT_FALSE(seen.empty());
  // The ending event comes after an abort too, with 0 where a finished rendering reports 100, so a
  // handler can rely on it to close its display.
  EXPECT_EQ(seen.back(), std::make_pair(psEnding, 0));
}

TEST_F(FrameRender, DocumentDrawShowsTheFirstFrame) {
  TGIFSubImage* first = AddFrame(0, 0, {"01", "11"}, {clRed, clBlue});
  MakeTransparent(*first, 1);
  // Drawing this second, lime frame by mistake would show in the pixels checked below.
  AddFrame(0, 0, {"00", "00"}, {clLime});
  // Twice the frame's size, so each frame pixel covers a 2 x 2 block: (1, 1) still belongs to the
  // red pixel (0, 0).
  TBitmap canvas(4, 4, pf24bit);
  doc.Draw(canvas.Canvas(), Rect(0, 0, 4, 4));  // goTransparent is a default option: blue stays white
  EXPECT_EQ(canvas.GetPixelColor(0, 0), clRed);
  EXPECT_EQ(canvas.GetPixelColor(1, 1), clRed);
  EXPECT_EQ(canvas.GetPixelColor(2, 0), clWhite);
  EXPECT_EQ(canvas.GetPixelColor(3, 3), clWhite);
}

// Peer check: a GIF frame rendered plainly and written as a BMP shows what Pillow decodes from the GIF.
TEST_F(FrameRender, RenderedFileFrameMatchesPillow) {
  if (!testsupport::PillowAvailable()) GTEST_SKIP() << "/usr/bin/python3 has no PIL";
  const std::string gif = testsupport::DataPath("gif/hippopotamus.regular.gif");
  TFileStream stream(gif, fmOpenRead);
  doc.LoadFromStream(stream);
  ASSERT_EQ(doc.Images().GetCount(), 1);
  TBitmap out;
  out.Assign(doc);
  // Has to outlive the Python run below, which reads the file inside it.
  testsupport::TempDir dir;
  out.SaveToFile(dir.File("frame.bmp"));
  // Sizes are compared before bytes, because images of different shape can hold the same number of
  // bytes. The script exits with 0 when both agree.
  EXPECT_EQ(testsupport::RunPython("import sys\n"
                                   "from PIL import Image\n"
                                   "a = Image.open(sys.argv[1]).convert('RGB')\n"
                                   "b = Image.open(sys.argv[2]).convert('RGB')\n"
                                   "sys.exit(0 if a.size == b.size and a.tobytes() == b.tobytes() else 1)\n",
                                   {gif, dir.File("frame.bmp")}),
            0);
}

}  // namespace
