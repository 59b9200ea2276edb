// SPDX-License-Identifier: GPL-2.0-or-later
// Frames made from bitmaps, graphics, pictures and other frames; the frame's geometry and pixel access.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gifimage/common/Errors.h"
#include "gifimage/document/Extensions.h"
#include "gifimage/document/GIFImageDocument.h"
#include "gifimage/document/GIFItem.h"
#include "gifimage/reduction/ReduceColors.h"
#include "platform/Canvas.h"
#include "tests/support/TestSupport.h"

namespace {

// What one progress notification carried, apart from the sender and the rectangle, which the
// handler leaves out.
struct ProgressCall {
  TProgressStage Stage;
  int Percent;
  bool RedrawNow;
  std::string Message;
};

// A document that records its warnings and progress.
struct Doc {
  TGIFImage gif;
  std::vector<std::string> warnings;
  std::vector<ProgressCall> progress;
  explicit Doc(const TGIFImageSettings& settings = {}) : gif(settings) {
    // Both handlers hold the this pointer, so a Doc must stay where it was constructed; the tests
    // keep each one as a local variable.
    gif.OnWarning = [this](TPersistent*, TGIFSeverity, const std::string& m) { warnings.push_back(m); };
    gif.OnProgress = [this](TGraphic&, TProgressStage s, int p, bool r, const TRect&, const std::string& m) {
      progress.push_back({s, p, r, m});
    };
  }
  // A new frame of this document made from source and added to it.
  template <class Source>
  TGIFSubImage* Add(const Source& source) {
    // The frame knows its document from construction, so the assignment already uses that
    // document's reduction settings and reports to its handlers, before the frame joins the list.
    auto frame = std::make_unique<TGIFSubImage>(&gif);
    frame->Assign(source);
    // The raw pointer is taken before the move; the list owns the frame afterwards, and the
    // pointer is good only while the frame stays in it.
    TGIFSubImage* raw = frame.get();
    gif.Images().Add(std::move(frame));
    return raw;
  }
};

using testsupport::ExpectRaises;

std::vector<std::uint8_t> Pixels(const TGIFSubImage& frame) {
  return std::vector<std::uint8_t>(frame.Data(), frame.Data() + frame.DataSize());
}

// Copies Width() bytes of each row and leaves out any padding, so the result lines up with the
// frame's pixel buffer. It suits 8-bit bitmaps, where one byte is one pixel.
std::vector<std::uint8_t> Indexes8(const TBitmap& bitmap) {
  std::vector<std::uint8_t> out;
  for (int y = 0; y < bitmap.Height(); ++y)
    out.insert(out.end(), bitmap.ScanLine(y), bitmap.ScanLine(y) + bitmap.Width());
  return out;
}

// An indexed bitmap of the given format whose pixel (x, y) is index(x, y) and whose table is table.
template <class IndexOf>
TBitmap IndexedBitmap(TPixelFormat format, int width, int height, const std::vector<TPaletteEntry>& table,
                      IndexOf index) {
  TBitmap bitmap(width, height, format);
  bitmap.SetColorTable(table);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = bitmap.ScanLine(y);
    // The 4-bit and 1-bit cases below OR their pixels into shared bytes, so the row has to start
    // at zero.
    std::memset(row, 0, static_cast<std::size_t>(bitmap.RowBytes()));
    for (int x = 0; x < width; ++x) {
      const unsigned v = index(x, y);
      if (format == pf8bit) row[x] = static_cast<std::uint8_t>(v);
      // Two pixels share a byte, the even one in the high half: x = 3 goes to the low half of byte
      // 1.
      if (format == pf4bit) row[x >> 1] |= static_cast<std::uint8_t>(v << ((x & 1) ? 0 : 4));
      // Eight pixels share a byte, the leftmost in the top bit: x = 10 goes to byte 1, shifted
      // left by 7 - 2 = 5.
      if (format == pf1bit) row[x >> 3] |= static_cast<std::uint8_t>(v << (7 - (x & 7)));
    }
  }
  return bitmap;
}

const TDitherMode kDitherModes[] = {dmNearest, dmFloydSteinberg, dmStucki, dmSierra, dmJaJuNI, dmSteveArche, dmBurkes};

// The converter's road: a 24-bit wallpaper into a document under four greys and back out.
TEST(FrameImport, WallpaperReducedToFourGreysAndHandedBack) {
  for (const TDitherMode mode : kDitherModes) {
    SCOPED_TRACE(static_cast<int>(mode));
    const TBitmap wallpaper = testsupport::RandomBitmap(96, 92, 7);
    // The reference reduction runs on a copy, so the later check that the wallpaper is still
    // 24-bit concerns only what the import did.
    TBitmap copy;
    copy.Assign(wallpaper);
    const std::unique_ptr<TBitmap> expected = ReduceColors(copy, rmWindowsGray, mode, 2, nullptr);

    Doc doc({.ColorReduction = rmWindowsGray, .ReductionBits = 2, .DitherMode = mode});
    TGIFSubImage* frame = doc.Add(wallpaper);
    EXPECT_EQ(frame->GetBoundsRect(), Rect(0, 0, 96, 92));
    EXPECT_EQ(doc.gif.Width(), 96);
    EXPECT_EQ(doc.gif.Height(), 92);
    EXPECT_TRUE(doc.warnings.empty());
    EXPECT_EQ(frame->Extensions().GetCount(), 0);
    EXPECT_FALSE(frame->Transparent());
    EXPECT_EQ(wallpaper.PixelFormat(), pf24bit);

    const TGIFLocalColorMap& table = frame->ColorMap();
    // Two bits ask for four colours, but the reduced bitmap is 8-bit with a full table. The frame
    // takes over all 256 entries: the four greys, then 252 black ones that no pixel uses.
    ASSERT_EQ(table.Count(), 256);
    const TGIFColor greys[4] = {{0, 0, 0}, {128, 128, 128}, {192, 192, 192}, {255, 255, 255}};
    for (int i = 0; i < 256; ++i) EXPECT_EQ(table[i], i < 4 ? greys[i] : TGIFColor{}) << i;
    const std::vector<std::uint8_t> pixels = Pixels(*frame);
    EXPECT_EQ(pixels, Indexes8(*expected));
    for (const std::uint8_t p : pixels) ASSERT_LT(p, 4);

    ASSERT_TRUE(frame->GetHasBitmap());
    // The import leaves the reduced bitmap in the frame as its cache, with the same table and
    // indices as the reference.
    TBitmap* cache = frame->GetBitmap();
    EXPECT_EQ(cache->PixelFormat(), pf8bit);
    EXPECT_EQ(cache->ColorTable(), expected->ColorTable());
    EXPECT_EQ(Indexes8(*cache), Indexes8(*expected));

    // Back out: the frame's cache, not a rendering of the pixel buffer (spoilt here to tell them apart).
    std::memset(frame->Data(), 3, static_cast<std::size_t>(frame->DataSize()));
    // Cleared so that the last check of the loop sees only the hand-back, which passes on the
    // ready bitmap and reports no progress.
    doc.progress.clear();
    TBitmap out;
    out.Assign(doc.gif);
    EXPECT_EQ(out.PixelFormat(), pf8bit);
    EXPECT_EQ(out.Width(), 96);
    EXPECT_EQ(out.Height(), 92);
    EXPECT_EQ(out.ColorTable().size(), 256u);
    EXPECT_EQ(Indexes8(out), Indexes8(*expected));
    EXPECT_TRUE(doc.progress.empty());
  }
}

// A document's dither options reach its reductions, come back in its settings and go with an assignment.
TEST(FrameImport, DocumentDitherOptionsReachTheReduction) {
  const TBitmap wallpaper = testsupport::RandomBitmap(96, 92, 11);
  for (const TDitherOptions& options : {TDitherOptions{.Strength = 30}, TDitherOptions{.LinearLight = true}}) {
    SCOPED_TRACE(testing::Message() << options.Strength << (options.LinearLight ? ", linear" : ""));
    TBitmap copy;
    copy.Assign(wallpaper);
    const std::unique_ptr<TBitmap> expected = ReduceColors(copy, rmWindowsGray, dmSierra2, 2, nullptr, options);
    // The copy is filled again so that both reductions start from the same 24-bit pixels and
    // differ only in the options.
    copy.Assign(wallpaper);
    const std::unique_ptr<TBitmap> plain = ReduceColors(copy, rmWindowsGray, dmSierra2, 2, nullptr);
    // Without this check the test could pass although the options had no effect, since both
    // reductions would then be equal.
    ASSERT_NE(Indexes8(*expected), Indexes8(*plain));

    Doc doc({.ColorReduction = rmWindowsGray, .ReductionBits = 2, .DitherMode = dmSierra2, .DitherOptions = options});
    EXPECT_EQ(doc.gif.Settings().DitherOptions, options);
    EXPECT_EQ(Pixels(*doc.Add(wallpaper)), Indexes8(*expected));

    // This document starts with default settings, so the options can only have come from the
    // assignment.
    TGIFImage assigned;
    assigned.Assign(doc.gif);
    EXPECT_EQ(assigned.DitherOptions(), options);
  }
}

TEST(FrameImport, IndexedBitmapsKeepTheirColoursWhateverTheReduction) {
  struct Case {
    TPixelFormat format;
    int colours;
  };
  // The last case is an 8-bit bitmap with a short table: the frame must get 20 entries and not be
  // filled up to 256.
  const Case cases[] = {{pf1bit, 2}, {pf4bit, 16}, {pf8bit, 256}, {pf8bit, 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << BitsOf(c.format) << " bits, " << c.colours << " colours");
    std::vector<TPaletteEntry> table;
    for (int i = 0; i < c.colours; ++i)
      table.push_back(
          {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(i * 7), 0});
    const auto index = [&](int x, int y) { return static_cast<unsigned>((x * 3 + y * 5) % c.colours); };
    // A width of 13 ends inside a byte for both packed formats: 1-bit rows use five bits of their
    // second byte, and 4-bit rows half of their seventh.
    const TBitmap source = IndexedBitmap(c.format, 13, 5, table, index);

    // The document asks for four greys, yet a source that is already indexed must come through
    // with its own colours and indices.
    Doc doc({.ColorReduction = rmWindowsGray, .ReductionBits = 2});
    TGIFSubImage* frame = doc.Add(source);
    ASSERT_EQ(frame->ColorMap().Count(), c.colours);
    for (int i = 0; i < c.colours; ++i)
      EXPECT_EQ(frame->ColorMap()[i], (TGIFColor{table[i].peRed, table[i].peGreen, table[i].peBlue}));
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 13; ++x) ASSERT_EQ(frame->GetPixel(x, y), index(x, y)) << x << "," << y;
    ASSERT_TRUE(frame->GetHasBitmap());
    // The cache keeps the source's pixel format, so a 1-bit picture is not widened to 8 bits.
    EXPECT_EQ(frame->GetBitmap()->PixelFormat(), c.format);
    EXPECT_EQ(frame->GetBitmap()->ColorTable(), source.ColorTable());
  }
}

TEST(FrameImport, TrueColourUnderNoReductionCollectsColoursInOrderOfFirstAppearance) {
  // 256 distinct colours over 16 x 20 pixels: row y shows numbers 13y to 13y + 15 (mod 256, scrambled by x 7), so
  // each row revisits three colours of the row above and the recent-colour cache is both hit and missed.
  TBitmap source(16, 20, pf24bit);
  // The sum x + 13y runs from 0 to 262 without a gap, and multiplying by the odd number 7 only
  // permutes the values modulo 256, so every number from 0 to 255 occurs.
  const auto colourNumber = [](int x, int y) { return ((x + 13 * y) * 7) % 256; };
  // Green carries the number itself, so two numbers can never give the same colour, even though
  // the red product wraps around.
  const auto colour = [](int n) { return RGB(static_cast<std::uint8_t>(n * 37), static_cast<std::uint8_t>(n), 9); };
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 16; ++x) source.SetPixelColor(x, y, colour(colourNumber(x, y)));
  // The expected table is worked out separately: colours are listed in scan order, row by row, and
  // indexOf gives each one's place, with -1 for a colour not met yet.
  std::vector<int> order;
  std::vector<int> indexOf(256, -1);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 16; ++x)
      if (indexOf[colourNumber(x, y)] < 0) {
        indexOf[colourNumber(x, y)] = static_cast<int>(order.size());
        order.push_back(colourNumber(x, y));
      }
  ASSERT_EQ(order.size(), 256u);

  Doc doc({.ColorReduction = rmNone});
  TGIFSubImage* frame = doc.Add(source);
  ASSERT_EQ(frame->ColorMap().Count(), static_cast<int>(order.size()));
  for (std::size_t i = 0; i < order.size(); ++i)
    EXPECT_EQ(TGIFColorMap::RGB2Color(frame->ColorMap()[static_cast<int>(i)]), colour(order[i]));
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 16; ++x) ASSERT_EQ(frame->GetPixel(x, y), indexOf[colourNumber(x, y)]);
  // The cache is still the 24-bit picture; only the frame's own pixel buffer is indexed.
  EXPECT_EQ(frame->GetBitmap()->PixelFormat(), pf24bit);
}

TEST(FrameImport, TrueColourLimitIs256Colours) {
  for (const int colours : {256, 257}) {
    SCOPED_TRACE(colours);
    TBitmap source(colours, 1, pf24bit);
    // The low byte goes to red and the high byte to green, so x = 256 gives (0, 1, 0), which
    // differs from x = 0 and makes a 257th colour.
    for (int x = 0; x < colours; ++x)
      source.SetPixelColor(x, 0, RGB(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(x >> 8), 0));
    Doc doc({.ColorReduction = rmNone});
    // The frame is built by hand instead of through Doc::Add, because in the second case the
    // assignment itself has to raise.
    auto frame = std::make_unique<TGIFSubImage>(&doc.gif);
    if (colours == 256) {
      frame->Assign(source);
      EXPECT_EQ(frame->ColorMap().Count(), 256);
      EXPECT_EQ(frame->GetPixel(255, 0), 255);
      EXPECT_EQ(doc.progress.back().Percent, 100);
    } else {
      ExpectRaises<GIFException>([&] { frame->Assign(source); }, sTooManyColors);
      ASSERT_FALSE(doc.progress.empty());
      // Progress is closed even when the import fails, so whoever displays it gets an ending. It
      // reports 0 percent there, against 100 after a success.
      EXPECT_EQ(doc.progress.back().Stage, psEnding);
      EXPECT_EQ(doc.progress.back().Percent, 0);
    }
  }
}

TEST(FrameImport, TransparentBitmapGetsAGraphicControlExtensionWhenTheTableHasRoom) {
  // Rows of text: R red, G green, W white; white is the transparent colour (the bottom-left pixel's).
  const char* rows[] = {"RRGW", "WGGR", "WWRG"};
  TBitmap source(4, 3, pf24bit);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x)
      source.SetPixelColor(x, y, rows[y][x] == 'R' ? clRed : rows[y][x] == 'G' ? clLime : clWhite);
  source.SetTransparent(true);

  Doc doc({.ColorReduction = rmNone});
  TGIFSubImage* frame = doc.Add(source);
  ASSERT_TRUE(frame->Transparent());
  ASSERT_EQ(frame->Extensions().GetCount(), 1);
  TGIFGraphicControlExtension* gce = frame->GraphicControlExtension();
  ASSERT_NE(gce, nullptr);
  EXPECT_EQ(frame->Extensions().GetExtension(0), gce);
  EXPECT_TRUE(gce->GetTransparent());
  // The table ordered by use (all three colours are used), then black appended as the transparent entry.
  const int t = gce->GetTransparentColorIndex();
  // The transparent entry is the last one and is black, although the source's transparent colour
  // was white. Pixels that were white now point at it, so their colour can no longer be told from
  // the table.
  EXPECT_EQ(t, frame->ColorMap().Count() - 1);
  EXPECT_EQ(frame->ColorMap()[t], (TGIFColor{0, 0, 0}));
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) {
      const TColor c = TGIFColorMap::RGB2Color(frame->ColorMap()[frame->GetPixel(x, y)]);
      if (rows[y][x] == 'W')
        EXPECT_EQ(frame->GetPixel(x, y), t);
      else
        EXPECT_EQ(c, rows[y][x] == 'R' ? clRed : clLime);
    }
}

TEST(FrameImport, TransparentBitmapWithEveryEntryInUseStaysOpaque) {
  std::vector<TPaletteEntry> table;
  for (int i = 0; i < 256; ++i) table.push_back({static_cast<std::uint8_t>(i), 0, 0, 0});
  // Pixel (x, y) has index 16y + x, so the 256 pixels use every entry once, up to 255 in the last
  // corner. A GIF colour table cannot grow past 256, which leaves no place for a transparent
  // entry.
  TBitmap source = IndexedBitmap(pf8bit, 16, 16, table, [](int x, int y) { return static_cast<unsigned>(16 * y + x); });
  source.SetTransparent(true);
  Doc doc;
  TGIFSubImage* frame = doc.Add(source);
  // The import gives up the transparency without an error and adds no extension.
  EXPECT_FALSE(frame->Transparent());
  EXPECT_EQ(frame->Extensions().GetCount(), 0);
  EXPECT_EQ(frame->ColorMap().Count(), 256);
}

TEST(FrameImport, EmptySourcesLeaveAnEmptyFrame) {
  Doc doc;
  // The frame is filled again before each kind of empty source, since clearing a frame that is
  // already empty would prove nothing.
  TGIFSubImage* frame = doc.Add(testsupport::RandomBitmap(3, 3, 1));
  ASSERT_FALSE(frame->GetEmpty());
  frame->Assign(TBitmap());
  EXPECT_TRUE(frame->GetEmpty());
  EXPECT_EQ(frame->ColorMap().Count(), 0);
  EXPECT_FALSE(frame->GetHasBitmap());
  EXPECT_EQ(frame->GetBitmap(), nullptr);
  frame->Assign(testsupport::RandomBitmap(3, 3, 1));
  frame->Assign(nullptr);
  EXPECT_TRUE(frame->GetEmpty());
  // A picture that holds no graphic counts as an empty source, just like a null pointer or a
  // bitmap without a size.
  TPicture nothing;
  frame->Assign(testsupport::RandomBitmap(3, 3, 1));
  frame->Assign(nothing);
  EXPECT_TRUE(frame->GetEmpty());
}

TEST(FrameImport, ASizeChangeDiscardsPixelsAndCaches) {
  Doc doc;
  TGIFSubImage* frame = doc.Add(testsupport::RandomBitmap(5, 4, 3));
  ASSERT_TRUE(frame->GetHasBitmap());
  // The indices are those of GetBounds: 1 is left, 2 top, 3 width and 4 height.
  frame->SetBounds(1, 2);  // a move keeps everything
  EXPECT_TRUE(frame->GetHasBitmap());
  const std::vector<std::uint8_t> before = Pixels(*frame);
  EXPECT_EQ(Pixels(*frame), before);
  // A new width makes the old pixels meaningless: the cache goes, and the buffer becomes 6 x 4 =
  // 24 zero bytes. The left edge of 2 set before stays, so the right edge is 8.
  frame->SetBounds(3, 6);
  EXPECT_FALSE(frame->GetHasBitmap());
  EXPECT_EQ(frame->GetBoundsRect(), Rect(2, 0, 8, 4));
  EXPECT_EQ(Pixels(*frame), std::vector<std::uint8_t>(24, 0));
}

TEST(FrameImport, BoundsOutsideTheScreenGrowItWithWarnings) {
  // One placement of a frame on a screen. The bounds borrow a TRect but hold width and height in
  // its last two members, so its right and bottom must not be read as edges.
  struct Case {
    const char* name;
    int screenWidth, screenHeight;
    TRect bounds;  // left, top, width, height
    int width, height;
    std::vector<std::string> warnings;
  };
  // In the second case the right edge is 10 + 50 = 60, past 40, so the width becomes 60 while the
  // height of 30 stays. Each exceeded direction gives its own warning, and the general one follows
  // once, even when both directions grow.
  const Case cases[] = {
      {"empty screen takes the frame's size", 0, 0, {0, 0, 96, 92}, 96, 92, {}},
      {"50 wide at 10 in 40", 40, 30, {10, 0, 50, 20}, 60, 30, {sScreenWidthTooSmall, sBadScreenSize}},
      {"too low", 40, 30, {0, 5, 40, 30}, 40, 35, {sScreenHeightTooSmall, sBadScreenSize}},
      {"both", 40, 30, {1, 1, 40, 30}, 41, 31, {sScreenWidthTooSmall, sScreenHeightTooSmall, sBadScreenSize}},
      {"inside", 40, 30, {10, 10, 30, 20}, 40, 30, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Doc doc;
    // A size of 0 means the screen has none yet, so the first frame can set it without a warning.
    doc.gif.SetWidth(c.screenWidth);
    doc.gif.SetHeight(c.screenHeight);
    // The frame is never added to the document's list; setting its bounds is enough to grow the
    // screen.
    TGIFSubImage frame(&doc.gif);
    frame.DoSetBounds(c.bounds.Left, c.bounds.Top, c.bounds.Right, c.bounds.Bottom);
    EXPECT_EQ(doc.gif.Width(), c.width);
    EXPECT_EQ(doc.gif.Height(), c.height);
    EXPECT_EQ(doc.warnings, c.warnings);
    EXPECT_EQ(frame.DataSize(), c.bounds.Right * c.bounds.Bottom);
  }
}

TEST(FrameImport, GeometryAccessors) {
  // A frame may exist without a document; geometry and pixel access have to work all the same.
  TGIFSubImage frame(nullptr);
  frame.SetBoundsRect(Rect(2, 3, 11, 7));  // inclusive corners: 10 x 5
  // The returned rectangle has exclusive right and bottom edges, unlike the one passed in. Handing
  // this result straight back to SetBoundsRect would make the frame 11 x 6.
  EXPECT_EQ(frame.GetBoundsRect(), Rect(2, 3, 12, 8));
  EXPECT_EQ(frame.GetClientRect(), Rect(0, 0, 10, 5));
  // Only 1 to 4 name a bound; the indices 0 and 5 beside them read as 0.
  const int expected[] = {0, 2, 3, 10, 5, 0};
  for (int index = 0; index <= 5; ++index) EXPECT_EQ(frame.GetBounds(index), expected[index]) << index;
  frame.SetBounds(5, 99);         // ignored
  frame.SetBounds(3, 65536 + 4);  // cut to 16 bits
  EXPECT_EQ(frame.Width(), 4);

  // The row pointer is writable and leads into the frame's own buffer. Row 4 and column 3 are the
  // last ones of the 4 x 5 frame, so the refused calls below start exactly one step beyond them.
  frame.GetScanline(4)[3] = 9;
  EXPECT_EQ(frame.GetPixel(3, 4), 9);
  ExpectRaises<GIFException>([&] { frame.GetScanline(5); }, sBadPixelCoordinates);
  ExpectRaises<GIFException>([&] { frame.GetScanline(-1); }, sBadPixelCoordinates);
  ExpectRaises<GIFException>([&] { frame.GetPixel(4, 0); }, sBadPixelCoordinates);
  ExpectRaises<GIFException>([&] { frame.GetPixel(0, 5); }, sBadPixelCoordinates);
  // The width is now 0 and the height 1, so row 0 lies within the height. The error must therefore
  // name the empty image and not bad coordinates.
  frame.SetBounds(3, 0);
  frame.SetBounds(4, 1);
  ExpectRaises<GIFException>([&] { frame.NeedImage(); }, sEmptyImage);
  ExpectRaises<GIFException>([&] { frame.GetScanline(0); }, sEmptyImage);
}

TEST(FrameImport, FrameCopyMakesItsOwnExtensions) {
  Doc doc;
  auto source = std::make_unique<TGIFSubImage>(&doc.gif);
  // Setting the bounds creates the 3 x 2 buffer of six bytes, which has to exist before the loop
  // writes through Data().
  source->DoSetBounds(1, 2, 3, 2);
  for (int i = 0; i < 6; ++i) source->Data()[i] = static_cast<std::uint8_t>(i % 3);
  source->ColorMap().Add(clRed);
  source->ColorMap().Add(clBlue);
  source->ColorMap().Add(clWhite);
  source->ColorMap().SetSorted(true);
  // An extension is constructed for one particular frame and then moved into that frame's list,
  // which owns it from there on.
  auto comment = std::make_unique<TGIFCommentExtension>(*source);
  comment->Text().push_back("hello");
  source->Extensions().Add(std::move(comment));
  auto gce = std::make_unique<TGIFGraphicControlExtension>(*source);
  gce->SetTransparent(true);
  gce->SetTransparentColorIndex(2);
  gce->SetDelay(25);
  source->Extensions().Add(std::move(gce));
  // The cache is filled with a picture unrelated to the indices, so the comparison below would
  // notice a bitmap rendered from the copy's pixels instead of copied.
  source->NewBitmap()->Assign(testsupport::RandomBitmap(3, 2, 5));

  TGIFSubImage copy(&doc.gif);
  copy.Assign(*source);
  EXPECT_EQ(copy.GetBoundsRect(), Rect(1, 2, 4, 4));
  EXPECT_EQ(Pixels(copy), Pixels(*source));
  ASSERT_EQ(copy.ColorMap().Count(), 3);
  EXPECT_TRUE(copy.ColorMap().Sorted());
  EXPECT_EQ(TGIFColorMap::RGB2Color(copy.ColorMap()[1]), clBlue);
  ASSERT_EQ(copy.Extensions().GetCount(), 2);
  auto* copiedComment = dynamic_cast<TGIFCommentExtension*>(copy.Extensions().GetExtension(0));
  ASSERT_NE(copiedComment, nullptr);
  // The copied extension must refer to the copy; still pointing at the source, it would dangle
  // once the source is destroyed below.
  EXPECT_EQ(&copiedComment->SubImage(), &copy);
  EXPECT_EQ(copiedComment->Text(), std::vector<std::string>{"hello"});
  TGIFGraphicControlExtension* copiedGce = copy.GraphicControlExtension();
  ASSERT_NE(copiedGce, nullptr);
  // The shortcut to the graphic control extension has to lead to the copy's own object, the same
  // one its list holds in second place.
  EXPECT_NE(copiedGce, source->GraphicControlExtension());
  EXPECT_EQ(copy.Extensions().GetExtension(1), copiedGce);
  EXPECT_EQ(copiedGce->GetTransparentColorIndex(), 2);
  EXPECT_EQ(copiedGce->GetDelay(), 25);
  EXPECT_TRUE(copy.Transparent());
  ASSERT_TRUE(copy.GetHasBitmap());
  EXPECT_NE(copy.GetBitmap(), source->GetBitmap());
  EXPECT_EQ(Indexes8(*copy.GetBitmap()), Indexes8(*source->GetBitmap()));
  // The copy stands alone.
  source.reset();
  // The source and its extensions are gone by now, so anything still shared with them would show
  // up in these reads.
  EXPECT_EQ(copy.Extensions().GetCount(), 2);
  EXPECT_TRUE(copy.Transparent());
}

TEST(FrameImport, OtherSourcesAreRefusedWithTheConversionError) {
  Doc doc;
  TGIFSubImage frame(&doc.gif);
  // A class the frame cannot take raises EConvertError, not GIFException, and the message names
  // both classes.
  ExpectRaises<EConvertError>([&] { frame.Assign(doc.gif.Header()); }, "Cannot assign a TGIFHeader to a TGIFSubImage");
}

// A graphic that only knows how to draw itself: a red cross on its own 5 x 3 area.
class TCrossGraphic : public TGraphic {
 public:
  std::string ClassName() const override { return "TCrossGraphic"; }
  int Width() const override { return 5; }
  int Height() const override { return 3; }
  void SetWidth(int) override {}
  void SetHeight(int) override {}
  bool Empty() const override { return false; }
  // The bars are placed by fixed offsets for a 5 x 3 area: column 2 from top to bottom and row 1
  // from side to side. Everything else stays unpainted, so the import's background shows there.
  void Draw(TCanvas& canvas, const TRect& rect) override {
    canvas.Brush.Color = clRed;
    canvas.FillRect(Rect(rect.Left + 2, rect.Top, rect.Left + 3, rect.Bottom));
    canvas.FillRect(Rect(rect.Left, rect.Top + 1, rect.Right, rect.Top + 2));
  }
  void LoadFromStream(TStream&) override {}
  void SaveToStream(TStream&) override {}
};

TEST(FrameImport, GraphicsAndPicturesAreDrawnIntoABitmapFirst) {
  const char* expected[] = {"..R..", "RRRRR", "..R.."};
  TCrossGraphic cross;
  TPicture picture;
  picture.SetGraphic(std::make_unique<TCrossGraphic>());
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "graphic" : "picture");
    Doc doc({.ColorReduction = rmNone});
    // The cast makes TGraphic the template argument of Add, so the assignment sees only the base
    // type, as it would for a graphic of unknown class.
    TGIFSubImage* frame = pass == 0 ? doc.Add(static_cast<const TGraphic&>(cross)) : doc.Add(picture);
    ASSERT_EQ(frame->GetBoundsRect(), Rect(0, 0, 5, 3));
    // The two colours are the red of the cross and the white of the background it was drawn on.
    ASSERT_EQ(frame->ColorMap().Count(), 2);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x)
        EXPECT_EQ(TGIFColorMap::RGB2Color(frame->ColorMap()[frame->GetPixel(x, y)]),
                  expected[y][x] == 'R' ? clRed : clWhite);
  }
}

// A metafile stand-in: paints a black square in the middle of its 4 x 4 area and leaves the rest alone.
class TMetafileStandIn : public TCrossGraphic {
 public:
  // The name is what marks this graphic as a metafile; the other members only give its size and
  // draw it.
  std::string ClassName() const override { return "TMetafile"; }
  int Width() const override { return 4; }
  int Height() const override { return 4; }
  void Draw(TCanvas& canvas, const TRect& rect) override {
    canvas.Brush.Color = clBlack;
    canvas.FillRect(Rect(rect.Left + 1, rect.Top + 1, rect.Left + 3, rect.Top + 3));
  }
};

TEST(FrameImport, MetafilesLeaveWhatTheyDoNotPaintTransparent) {
  Doc doc({.ColorReduction = rmNone});
  TMetafileStandIn metafile;
  TGIFSubImage* frame = doc.Add(static_cast<const TGraphic&>(metafile));
  ASSERT_TRUE(frame->Transparent());
  const int t = frame->GraphicControlExtension()->GetTransparentColorIndex();
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      // The square covers columns and rows 1 and 2, so 4 pixels are painted and 12 are not. The
      // test compares indices and not colours, because the transparent entry can be black like the
      // square.
      const bool painted = x >= 1 && x < 3 && y >= 1 && y < 3;
      EXPECT_EQ(frame->GetPixel(x, y) == t, !painted) << x << "," << y;
    }
}

TEST(FrameImport, ReimportKeepsTheBitmapItReadsAlive) {
  Doc doc({.ColorReduction = rmNone});
  TGIFSubImage* frame = doc.Add(testsupport::RandomBitmap(4, 4, 11));
  // The frame builds its palette handle from its colours.
  frame->FreeBitmap();
  // With the cached bitmap gone, the palette has to be built from the frame's table.
  // GetPaletteHandle then shows that the frame keeps the handle.
  ASSERT_NE(frame->GetPalette(), nullptr);
  ASSERT_NE(frame->GetPaletteHandle(), nullptr);
  // Importing reads the new cache while its colour changes release that handle.
  const TBitmap next = testsupport::RandomBitmap(6, 5, 12);
  frame->Assign(next);
  // GetPaletteHandle only reports what is there and builds nothing, so null shows that the old
  // handle was released.
  EXPECT_EQ(frame->GetPaletteHandle(), nullptr);
  ASSERT_TRUE(frame->GetHasBitmap());
  EXPECT_EQ(frame->GetBitmap()->Width(), 6);
  // The 30 pixels cannot hold more than 256 colours, so without a reduction every pixel must show
  // exactly its source colour.
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x)
      ASSERT_EQ(TGIFColorMap::RGB2Color(frame->ColorMap()[frame->GetPixel(x, y)]), next.GetPixelColor(x, y));
  // The frame's own cache as the source, and the document's.
  const std::vector<std::uint8_t> before = Pixels(*frame);
  // The source is the very bitmap the frame would replace, so it must not be freed before it has
  // been read.
  frame->Assign(*frame->GetBitmap());
  EXPECT_EQ(Pixels(*frame), before);
  frame->SetBitmap(frame->GetBitmap());
  EXPECT_EQ(Pixels(*frame), before);
  TBitmap* documentBitmap = doc.gif.GetBitmap();
  ASSERT_NE(documentBitmap, nullptr);
  auto second = std::make_unique<TGIFSubImage>(&doc.gif);
  second->DoSetBounds(0, 0, 7, 7);  // grows the screen, which frees the document's bitmap
  // The bitmap is asked for again, because the pointer fetched earlier ended with the resize. The
  // new one has the grown screen's size, which is why the width is 7 and not 6.
  second->Assign(*doc.gif.GetBitmap());
  EXPECT_EQ(second->Width(), 7);
}

TEST(FrameImport, ProgressIsConvertingEvery32Rows) {
  Doc doc({.ColorReduction = rmWindowsGray, .ReductionBits = 2});
  // With 70 rows, a report every 32 rows falls on rows 0, 32 and 64.
  doc.Add(testsupport::RandomBitmap(3, 70, 2));
  std::vector<std::pair<TProgressStage, int>> seen;
  for (const ProgressCall& call : doc.progress) {
    EXPECT_EQ(call.Message, "Converting...");
    EXPECT_FALSE(call.RedrawNow);
    seen.emplace_back(call.Stage, call.Percent);
  }
  // The percentages are rounded from the row number: 32 / 70 is 45.7, giving 46, and 64 / 70 is
  // 91.4, giving 91. The start and the end are reported separately with 0 and 100.
  const std::vector<std::pair<TProgressStage, int>> expected = {
      {psStarting, 0}, {psRunning, 0}, {psRunning, 46}, {psRunning, 91}, {psEnding, 100}};
  EXPECT_EQ(seen, expected);
}

}  // namespace
