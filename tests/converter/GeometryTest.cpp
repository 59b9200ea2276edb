// SPDX-License-Identifier: GPL-2.0-or-later
// Where the crop frame goes and how the picture is scaled for display: the fitting modes, the clamp, the size
// fields and the mouse.

#include <gtest/gtest.h>

#include <algorithm>

#include "converter/WallpaperFile.h"
#include "platform/Canvas.h"
#include "platform/Errors.h"
#include "tests/converter/ConverterFixture.h"

namespace {

using convertertest::ConverterTest;
using convertertest::Solid;

std::string Show(const TRect& r) {
  return "(" + std::to_string(r.Left) + ", " + std::to_string(r.Top) + ", " + std::to_string(r.Right) + ", " +
         std::to_string(r.Bottom) + ")";
}

// The frame as "Open" leaves it (RG1Click, then the render's FitCropFrame), wallpaper 96 x 92. The frames one
// pixel short come from CropScale being stored as a double before it divides again.
TEST_F(ConverterTest, FittingPlacesTheFrameAndTheDestination) {
  struct Case {
    const char* name;
    int fitting, w, h;
    double cropScale;
    TRect crop, dest;
    bool active;
  };
  const Case cases[] = {
      {"fit width 960x460", 0, 960, 460, 10.0, {0, 0, 960, 460}, {0, 23, 96, 69}, false},
      {"fit width 640x480 falls one short", 0, 640, 480, 640.0 / 96, {0, 0, 633, 473}, {0, 10, 95, 81}, false},
      {"fit width 480x960 overflows, centred", 0, 480, 960, 5.0, {0, 250, 480, 710}, {0, 0, 96, 92}, true},
      {"fit width 96x92 one to one", 0, 96, 92, 1.0, {0, 0, 96, 92}, {0, 0, 96, 92}, false},
      {"fit height 960x460 overflows, centred", 1, 960, 460, 5.0, {240, 0, 720, 460}, {0, 0, 96, 92}, true},
      {"fit height 640x480", 1, 640, 480, 480.0 / 92, {67, 0, 567, 474}, {0, 0, 96, 91}, true},
      {"fit height 480x960 falls one short", 1, 480, 960, 960.0 / 92, {0, 0, 469, 949}, {25, 0, 70, 91}, false},
      {"custom fit 50x50", 2, 50, 50, 1.0, {0, 0, 96, 92}, {0, 0, 96, 92}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    View.Fitting = c.fitting;
    Converter.FrameActive = false;
    Load(c.w, c.h);
    EXPECT_EQ(Converter.CropScale, c.cropScale);
    EXPECT_EQ(Show(Converter.CropRect), Show(c.crop));
    EXPECT_EQ(Show(Converter.DestRect), Show(c.dest));
    EXPECT_EQ(Converter.FrameActive, c.active);
    EXPECT_EQ(Converter.Wallpaper().Width(), 96);
    EXPECT_EQ(Converter.Wallpaper().Height(), 92);
  }
}

// Picture sizes by wallpaper sizes: where the design's fitted side comes out a pixel short (a line of background,
// the picture's last pixels dropped), and what the rounded fit makes of each: the fitted side fills the wallpaper
// from the picture's whole side, the other side is the picture's in proportion to the nearest pixel, or, when
// that overflows, the wallpaper's side from a centred span of the picture.
TEST_F(ConverterTest, TheRoundedFitFillsTheFittedSide) {
  struct Case {
    int wallW, wallH, fitting, w, h;
    int designFitted;  // the design's fitted side, wallpaper pixels
    int cross;         // the rounded fit's other side, wallpaper pixels
    int span;          // the picture pixels it takes across (the whole side unless it overflows)
  };
  const Case cases[] = {
      {96, 92, 0, 640, 480, 95, 72, 480},    {96, 92, 0, 800, 600, 95, 72, 600}, {96, 92, 0, 1024, 768, 96, 72, 768},
      {96, 92, 0, 1920, 1080, 96, 54, 1080}, {96, 92, 0, 672, 644, 96, 92, 644}, {96, 92, 0, 480, 960, 96, 92, 460},
      {96, 92, 1, 640, 480, 91, 96, 501},    {96, 92, 1, 480, 960, 91, 46, 480}, {96, 92, 1, 1024, 768, 92, 96, 801},
      {96, 92, 1, 1920, 1080, 91, 96, 1127}, {50, 40, 0, 333, 250, 49, 38, 250}, {50, 40, 0, 1000, 1, 50, 1, 1},
      {50, 40, 1, 7, 300, 40, 1, 7},
  };
  for (const Case& c : cases) {
    const bool width = c.fitting == 0;
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + (width ? " fit width on " : " fit height on ") +
                 std::to_string(c.wallW) + "x" + std::to_string(c.wallH));
    View.WidthField = std::to_string(c.wallW);
    View.HeightField = std::to_string(c.wallH);
    View.Fitting = c.fitting;
    for (const bool round : {false, true}) {
      Converter.RoundFit = round;
      Converter.FrameActive = false;
      Load(Solid(c.w, c.h, clWhite));
      const TRect& dest = Converter.DestRect;
      const TRect& crop = Converter.CropRect;
      if (!round) {
        EXPECT_EQ(width ? dest.Width() : dest.Height(), c.designFitted);
        continue;
      }
      EXPECT_EQ(Show(dest), Show(width ? Rect(0, (c.wallH - c.cross) / 2, c.wallW, (c.wallH - c.cross) / 2 + c.cross)
                                       : Rect((c.wallW - c.cross) / 2, 0, (c.wallW - c.cross) / 2 + c.cross, c.wallH)));
      const int side = width ? c.h : c.w;
      EXPECT_EQ(Converter.FrameActive, c.span < side);
      EXPECT_EQ(Show(crop), Show(width ? Rect(0, (side - c.span) / 2, c.w, (side - c.span) / 2 + c.span)
                                       : Rect((side - c.span) / 2, 0, (side - c.span) / 2 + c.span, c.h)));
      // The white picture reaches the wallpaper's last column (row) over the black background.
      const int along = width ? dest.Top : dest.Left;
      EXPECT_EQ(width ? At(c.wallW - 1, along) : At(along, c.wallH - 1), clWhite);
    }
  }
}

// A moved frame of the rounded fit keeps its span where it was moved, held inside the picture.
TEST_F(ConverterTest, TheRoundedFitKeepsAMovedFrame) {
  Converter.RoundFit = true;
  View.Fitting = 1;
  Load(640, 480);
  ASSERT_TRUE(Converter.FrameActive);
  ASSERT_TRUE(Converter.MoveCropFrame(1000, 0));
  EXPECT_EQ(Show(Converter.CropRect), Show(Rect(139, 0, 640, 480)));
  Converter.ReduceWallpaper();
  EXPECT_EQ(Show(Converter.CropRect), Show(Rect(139, 0, 640, 480)));
  EXPECT_EQ(Show(Converter.DestRect), Show(Rect(0, 0, 96, 92)));
}

TEST_F(ConverterTest, ClampCropRectMovesTheFrameInsideKeepingItsSize) {
  struct Case {
    const char* name;
    TRect rect, bounds, expected;
  };
  const Case cases[] = {
      {"left of the picture", {-5, 10, 95, 102}, {0, 0, 200, 200}, {0, 10, 100, 102}},
      {"right of the picture", {150, 0, 250, 92}, {0, 0, 200, 200}, {100, 0, 200, 92}},
      {"above and below", {0, -7, 10, 3}, {0, 0, 20, 20}, {0, 0, 10, 10}},
      {"below", {0, 15, 10, 25}, {0, 0, 20, 20}, {0, 10, 10, 20}},
      {"inside stays", {3, 4, 13, 14}, {0, 0, 20, 20}, {3, 4, 13, 14}},
      {"wider and higher than the picture: right and bottom on the edge",
       {0, 0, 96, 92},
       {0, 0, 50, 50},
       {-46, -42, 50, 50}},
      {"far outside does not overflow",
       {2000000000, -2000000000, 2000000100, -1999999900},
       {0, 0, 200, 200},
       {100, 0, 200, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TRect rect = c.rect;
    TConverter::ClampCropRect(rect, c.bounds);
    EXPECT_EQ(Show(rect), Show(c.expected));
  }
}

// A picture larger than the 249 x 281 paint box is shrunk by DisplayScale; the products are formed at 64-bit
// significand from the stored double, so several sizes come out a pixel short.
TEST_F(ConverterTest, DisplayBitmapFitsThePaintBox) {
  struct Case {
    int w, h;
    double scale;
    int displayW, displayH;
  };
  const Case cases[] = {
      {249, 281, 1.0, 249, 281},     {250, 281, 0.996, 248, 279}, {498, 200, 0.5, 249, 100},
      {250, 100, 0.996, 248, 99},    {300, 100, 0.83, 248, 82},   {640, 480, 249.0 / 640, 248, 186},
      {800, 600, 0.31125, 249, 186}, {20, 10, 1.0, 20, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    Load(c.w, c.h);
    EXPECT_EQ(Converter.DisplayScale, c.scale);
    EXPECT_EQ(Converter.DisplayBitmap().Width(), c.displayW);
    EXPECT_EQ(Converter.DisplayBitmap().Height(), c.displayH);
  }
}

// The command line makes no display picture; everything else a load computes stays as the window has it, for a
// picture larger than the paint box (also an 8-bit one, which the display's shrink leaves in 24 bits) and one inside.
TEST_F(ConverterTest, WithoutTheDisplayTheFrameScaleAndWallpaperStay) {
  TBitmap indexed = convertertest::Picture(500, 300, [](int x, int y) { return RGB(x % 256, y % 256, 90); });
  indexed.SetPixelFormat(pf8bit);
  const struct {
    const char* name;
    TBitmap picture;
  } cases[] = {
      {"24 bits, shrunk", convertertest::Picture(640, 480, [](int x, int y) { return RGB(x % 256, y % 200, 40); })},
      {"8 bits, shrunk", std::move(indexed)},
      {"inside the paint box", convertertest::Picture(200, 100, [](int x, int y) { return RGB(x, y, x + y); })},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TBitmap copy;
    copy.Assign(c.picture);
    const std::string file = Write("picture.bmp", std::move(copy));
    TSettingsView view;
    view.Fitting = 1;
    View.Fitting = 1;
    TConverter bare(view);
    bare.FormCreate(dmFloydSteinberg);
    bare.MakeDisplay = false;
    bare.LoadPicture(file);
    Converter.LoadPicture(file);
    EXPECT_TRUE(bare.DisplayBitmap().Empty());
    EXPECT_EQ(bare.DisplayScale, Converter.DisplayScale);
    EXPECT_EQ(bare.CropRect, Converter.CropRect);
    EXPECT_EQ(bare.DestRect, Converter.DestRect);
    EXPECT_EQ(bare.FrameActive, Converter.FrameActive);
    EXPECT_EQ(bare.SourceBitmap().PixelFormat(), Converter.SourceBitmap().PixelFormat());
    ASSERT_EQ(bare.Wallpaper().Height(), Converter.Wallpaper().Height());
    ASSERT_EQ(bare.Wallpaper().RowBytes(), Converter.Wallpaper().RowBytes());
    const std::size_t bytes = std::size_t(bare.Wallpaper().RowBytes()) * bare.Wallpaper().Height();
    EXPECT_TRUE(std::equal(bare.Wallpaper().Bits(), bare.Wallpaper().Bits() + bytes, Converter.Wallpaper().Bits()));
  }
}

TEST_F(ConverterTest, DisplayOfAnUnscaledPictureIsItsCopy) {
  const TBitmap picture = convertertest::Picture(30, 20, [](int x, int y) { return RGB(x * 8, y * 12, 77); });
  Load(convertertest::Picture(30, 20, [](int x, int y) { return RGB(x * 8, y * 12, 77); }));
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x) ASSERT_EQ(Converter.DisplayBitmap().GetPixelColor(x, y), picture.GetPixelColor(x, y));
}

// Typing into a size field: above the maximum becomes the maximum, zero becomes "01", blanks around the digits do
// not count, anything else that is not a whole number is left as typed and counts as the default. The render follows at
// the size read.
TEST_F(ConverterTest, SizeFieldsAreValidatedThenRendered) {
  struct Case {
    const char* name;
    bool width;
    const char* typed;
    const char* shown;
    int value;
  };
  const Case cases[] = {
      {"width 99", true, "99", "96", 96},
      {"height 93", false, "93", "92", 92},
      {"width 00", true, "00", "01", 1},
      {"height 00", false, "00", "01", 1},
      {"width empty", true, "", "", 96},
      {"height empty", false, "", "", 92},
      {"width 93 is allowed", true, "93", "93", 93},
      {"height 7", false, "7", "7", 7},
      {"width with a blank", true, "4_", "4_", 96},
      {"one digit of two places", true, "4 ", "4 ", 4},
      {"a digit after a blank", false, " 9", " 9", 9},
  };
  Load(120, 100);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    View.WidthField = "96";
    View.HeightField = "92";
    (c.width ? View.WidthField : View.HeightField) = c.typed;
    if (c.width) {
      Converter.MaskEdit1Change();
    } else {
      Converter.MaskEdit2Change();
    }
    EXPECT_EQ(c.width ? View.WidthField : View.HeightField, c.shown);
    EXPECT_EQ(c.width ? Converter.ReadWallWidth() : Converter.ReadWallHeight(), c.value);
    EXPECT_EQ(c.width ? Converter.Wallpaper().Width() : Converter.Wallpaper().Height(), c.value);
    EXPECT_EQ(c.width ? View.WallpaperControlWidth : View.WallpaperControlHeight, c.value);
  }
}

// Another device is data: its largest size bounds and fills the size fields, its greys are the swatches and the
// background the wallpaper is laid on, its width sets the wallpack's thumbnail pitch.
TEST_F(ConverterTest, AnotherDeviceSetsTheLimitsAndGreys) {
  Converter.Device = TDeviceProfile{"small", 40, 130, {0, 85, 170, 255}};
  Load(120, 100);
  View.WidthField = "50";
  Converter.MaskEdit1Change();
  EXPECT_EQ(View.WidthField, "40");
  View.HeightField = "0";
  Converter.MaskEdit2Change();
  EXPECT_EQ(View.HeightField, "001") << "a mask of three places";
  View.HeightField = "x";
  EXPECT_EQ(Converter.ReadWallHeight(), 130);
  View.HeightField = "10";
  View.Fitting = 1;  // fit height: the picture 12 wide, the rest background
  Converter.SwatchMouseUp(1);
  EXPECT_EQ(Converter.BackgroundLevel, 85);
  EXPECT_EQ(At(0, 0), RGB(85, 85, 85)) << "a background the design's four greys do not have";
  EXPECT_EQ(Converter.Device.ThumbnailPitch(), 42);
  EXPECT_EQ(Converter.Device.GreysText(), "0, 85, 170 or 255");
  EXPECT_EQ(DesignDevice.GreysText(), "0, 128, 192 or 255");

  // A PNG of its wallpaper has its greys for a palette, and the background pixel the index of 85.
  TMemoryStream png;
  WriteWallpaperPng(Converter.Wallpaper(), png, Converter.Device);
  const std::string bytes(reinterpret_cast<const char*>(png.Memory()), static_cast<std::size_t>(png.Size()));
  const std::size_t plte = bytes.find("PLTE");
  ASSERT_NE(plte, std::string::npos);
  EXPECT_EQ(bytes.substr(plte + 4, 12), std::string("\x00\x00\x00\x55\x55\x55\xAA\xAA\xAA\xFF\xFF\xFF", 12));
}

// With DisplayScale 0.5 a paint-box pixel is two picture pixels.
TEST_F(ConverterTest, DragMovesTheFrameByPicturePixels) {
  View.Fitting = 2;
  Load(498, 400);
  ASSERT_EQ(Converter.DisplayScale, 0.5);
  Converter.PaintBox1MouseDown(mbLeft, 10, 10);
  Converter.PaintBox1MouseMove(13, 10);
  EXPECT_EQ(Show(Converter.CropRect), Show({6, 0, 102, 92}));
  Converter.PaintBox1MouseMove(13, 15);
  EXPECT_EQ(Show(Converter.CropRect), Show({6, 10, 102, 102}));
  // Back past the picture's corner: held at the edge.
  Converter.PaintBox1MouseMove(0, 0);
  EXPECT_EQ(Show(Converter.CropRect), Show({0, 0, 96, 92}));
  EXPECT_EQ(Converter.LastX, 0);
  EXPECT_TRUE(Converter.Dragging);
}

// The arrow keys move the frame by source pixels, held inside as a drag is, and render as a release does: the
// same wallpaper as a drag to the same place.
TEST_F(ConverterTest, KeysMoveTheFrameAsADragWould) {
  View.Fitting = 2;
  Load(300, 200);
  struct Case {
    int dx, dy;
    TRect after;
    bool moved;
  };
  const Case cases[] = {
      {1, 0, {1, 0, 97, 92}, true},
      {10, 10, {11, 10, 107, 102}, true},
      {0, -1, {11, 9, 107, 101}, true},
      {-10, -10, {1, 0, 97, 92}, true},
      {-10, 0, {0, 0, 96, 92}, true},
      {-1, -1, {0, 0, 96, 92}, false},
      {1000, 1000, {204, 108, 300, 200}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
    const int repaints = View.Repaints;
    EXPECT_EQ(Converter.MoveCropFrame(c.dx, c.dy), c.moved);
    EXPECT_EQ(Show(Converter.CropRect), Show(c.after));
    EXPECT_EQ(View.Repaints, repaints + (c.moved ? 1 : 0));
  }
  const TBitmap byKeys = [&] {
    TBitmap copy;
    copy.Assign(Converter.Wallpaper());
    return copy;
  }();
  // The same place by a drag from the corner (DisplayScale 0.83, so by setting the frame as a drag leaves it).
  Converter.CropRect = Rect(0, 0, 96, 92);
  Converter.ReduceWallpaper();
  Converter.CropRect = Rect(204, 108, 300, 200);
  Converter.PaintBox1MouseDown(mbLeft, 0, 0);
  Converter.PaintBox1MouseUp(mbLeft, 0, 0);
  for (int y = 0; y < 92; ++y)
    for (int x = 0; x < 96; ++x) ASSERT_EQ(Converter.Wallpaper().GetPixelColor(x, y), byKeys.GetPixelColor(x, y));

  // Not while a drag is under way, nor for a frame that cannot move.
  Converter.PaintBox1MouseDown(mbLeft, 0, 0);
  EXPECT_FALSE(Converter.MoveCropFrame(-1, 0));
  Converter.PaintBox1MouseUp(mbLeft, 0, 0);
  View.Fitting = 0;
  Load(960, 460);
  ASSERT_FALSE(Converter.FrameActive);
  EXPECT_FALSE(Converter.MoveCropFrame(0, 1));
  EXPECT_EQ(Show(Converter.CropRect), Show({0, 0, 960, 460}));
}

TEST_F(ConverterTest, DragOfAFrameLargerThanThePictureLeavesItOnTheEdges) {
  View.Fitting = 2;
  Load(50, 50);
  Converter.PaintBox1MouseDown(mbLeft, 5, 5);
  Converter.PaintBox1MouseMove(5, 5);
  EXPECT_EQ(Show(Converter.CropRect), Show({-46, -42, 50, 50}));
}

TEST_F(ConverterTest, OnlyTheLeftButtonDragsAndRenders) {
  View.Fitting = 2;
  Load(200, 200);
  const int changes = View.WallpaperChanges;
  Converter.PaintBox1MouseDown(mbRight, 10, 10);
  Converter.PaintBox1MouseMove(30, 30);
  Converter.PaintBox1MouseUp(mbRight, 30, 30);
  EXPECT_FALSE(Converter.Dragging);
  EXPECT_EQ(Show(Converter.CropRect), Show({0, 0, 96, 92}));
  EXPECT_EQ(View.WallpaperChanges, changes);

  // A left click without a move renders the wallpaper again.
  Converter.PaintBox1MouseDown(mbLeft, 100, 100);
  Converter.PaintBox1MouseUp(mbLeft, 100, 100);
  EXPECT_FALSE(Converter.Dragging);
  EXPECT_GT(View.WallpaperChanges, changes);
}

TEST_F(ConverterTest, MovesDoNothingWhileTheFrameIsInactive) {
  Load(960, 460);  // fit width, fits: no frame
  ASSERT_FALSE(Converter.FrameActive);
  const int repaints = View.Repaints;
  Converter.PaintBox1MouseDown(mbLeft, 10, 10);
  Converter.PaintBox1MouseMove(10, 40);
  EXPECT_EQ(Show(Converter.CropRect), Show({0, 0, 960, 460}));
  EXPECT_EQ(View.Repaints, repaints);
}

// A full refresh (swatch, fitting) puts a dragged frame back; a re-render (filter, dithering, size) keeps it.
TEST_F(ConverterTest, FullRefreshResetsADraggedFrameAndReRenderKeepsIt) {
  Load(480, 960);
  ASSERT_TRUE(Converter.FrameActive);
  ASSERT_EQ(Converter.CropRect.Top, 250);
  Converter.PaintBox1MouseDown(mbLeft, 10, 10);
  Converter.PaintBox1MouseMove(10, 20);
  Converter.PaintBox1MouseUp(mbLeft, 10, 20);
  const int dragged = Converter.CropRect.Top;
  EXPECT_EQ(dragged, 284);  // 250 + trunc(10 / (281 / 960))
  View.Filter = 0;
  Converter.RadioGroup2Click();
  Converter.RadioGroup1Click(dmStucki);
  EXPECT_EQ(Converter.CropRect.Top, dragged);
  Converter.SwatchMouseUp(2);
  EXPECT_EQ(Converter.CropRect.Top, 250);
  EXPECT_EQ(Converter.BackgroundLevel, 192);
}

TEST_F(ConverterTest, UncheckingKeepProportionsHidesTheFrameAndDisablesFitting) {
  View.Fitting = 2;
  Load(200, 200);
  ASSERT_TRUE(Converter.FrameActive);
  View.KeepProportionsChecked = false;
  Converter.CB1Click();
  EXPECT_FALSE(Converter.FrameActive);
  EXPECT_FALSE(View.FittingEnabled);
  EXPECT_TRUE(View.FilterGroupEnabled);
  View.KeepProportionsChecked = true;
  Converter.CB1Click();
  EXPECT_TRUE(View.FittingEnabled);
  EXPECT_TRUE(Converter.FrameActive);
}

// The paint box shows the display bitmap and, while the frame is active, a black outline in display pixels with a
// white one inside it, so that it shows on any picture; a frame smaller than a few display pixels is drawn larger.
TEST_F(ConverterTest, PaintDrawsTheDisplayAndTheFrame) {
  View.Fitting = 2;
  Load(convertertest::Solid(498, 400, RGB(90, 90, 90)));
  const TColor shown = Converter.DisplayBitmap().GetPixelColor(10, 10);
  ASSERT_NE(shown, clBlack);
  TBitmap box = Solid(249, 281, clRed);
  Converter.PaintBox1Paint(box.Canvas());
  EXPECT_EQ(box.GetPixelColor(0, 0), clBlack);    // frame corner
  EXPECT_EQ(box.GetPixelColor(47, 45), clBlack);  // (96, 92) picture pixels at 0.5, exclusive
  EXPECT_EQ(box.GetPixelColor(1, 1), clWhite);
  EXPECT_EQ(box.GetPixelColor(46, 20), clWhite);
  EXPECT_EQ(box.GetPixelColor(48, 46), shown);
  EXPECT_EQ(box.GetPixelColor(10, 10), shown);
  EXPECT_EQ(box.GetPixelColor(248, 199), shown);
  EXPECT_EQ(box.GetPixelColor(248, 200), clRed);  // below the display bitmap: not painted

  // A 96 x 92 frame on a 6000-pixel-wide picture is 3 x 3 display pixels; it is drawn 6 x 6 about the same middle,
  // moved inside the display at its edges.
  struct Case {
    int left, top;
    TRect shown;
  };
  const Case cases[] = {{2000, 100, Rect(81, 2, 87, 8)}, {0, 0, Rect(0, 0, 6, 6)}, {5904, 308, Rect(243, 10, 249, 16)}};
  Load(convertertest::Solid(6000, 400, clBlack));
  ASSERT_TRUE(Converter.FrameActive);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.left);
    Converter.CropRect = Rect(c.left, c.top, c.left + 96, c.top + 92);
    EXPECT_EQ(Converter.ShownCropFrame(), c.shown);
    TBitmap small = Solid(249, 281, clRed);
    Converter.PaintBox1Paint(small.Canvas());
    EXPECT_EQ(small.GetPixelColor(c.shown.Left, c.shown.Top), clBlack);
    EXPECT_EQ(small.GetPixelColor(c.shown.Left + 1, c.shown.Top + 1), clWhite);
    EXPECT_EQ(small.GetPixelColor(c.shown.Right - 2, c.shown.Bottom - 2), clWhite);
  }

  TSettingsView otherView;
  TConverter empty(otherView);
  TBitmap untouched = Solid(10, 10, clRed);
  empty.FrameActive = true;
  empty.PaintBox1Paint(untouched.Canvas());
  EXPECT_EQ(untouched.GetPixelColor(0, 0), clRed);
}

// Long thin pictures, whose display shrink leaves less than a pixel across, show one pixel across and convert in
// every fitting. A fitted frame stays inside the picture; a custom frame is the wallpaper's size at (0, 0), with
// the part beyond the picture left white. The frame can be dragged without leaving the picture where it fits.
TEST_F(ConverterTest, ThinPicturesLoadAndConvertInEveryFitting) {
  struct Picture {
    int w, h;
    int displayW, displayH;
  };
  const Picture pictures[] = {
      {250, 1, 248, 1}, {1, 282, 1, 281}, {5000, 3, 248, 1}, {2, 4000, 1, 281}, {3, 100000, 1, 280},
  };
  struct Fitting {
    const char* name;
    int fitting;  // -1: keep proportions off
  };
  const Fitting fittings[] = {{"width", 0}, {"height", 1}, {"custom", 2}, {"stretch", -1}};
  struct Size {
    const char* width;
    const char* height;
  };
  const Size sizes[] = {{"96", "92"}, {"40", "07"}};
  for (const Picture& p : pictures) {
    for (const Fitting& f : fittings) {
      for (const Size& size : sizes) {
        SCOPED_TRACE(std::to_string(p.w) + "x" + std::to_string(p.h) + " fit " + f.name + " on " + size.width + "x" +
                     size.height);
        View.KeepProportionsChecked = f.fitting >= 0;
        View.Fitting = std::max(f.fitting, 0);
        View.WidthField = size.width;
        View.HeightField = size.height;
        Converter.FrameActive = false;
        ASSERT_NO_THROW(Load(Solid(p.w, p.h, clWhite)));
        EXPECT_EQ(Converter.DisplayBitmap().Width(), p.displayW);
        EXPECT_EQ(Converter.DisplayBitmap().Height(), p.displayH);
        const int wallW = std::stoi(size.width), wallH = std::stoi(size.height);
        EXPECT_EQ(Converter.Wallpaper().Width(), wallW);
        EXPECT_EQ(Converter.Wallpaper().Height(), wallH);
        TRect& crop = Converter.CropRect;
        const auto inside = [&] {
          if (f.fitting != 0 && f.fitting != 1) return;
          EXPECT_GE(crop.Left, 0) << Show(crop);
          EXPECT_GE(crop.Top, 0) << Show(crop);
          EXPECT_LE(crop.Right, p.w) << Show(crop);
          EXPECT_LE(crop.Bottom, p.h) << Show(crop);
          EXPECT_LE(crop.Left, crop.Right) << Show(crop);
          EXPECT_LE(crop.Top, crop.Bottom) << Show(crop);
        };
        inside();
        if (f.fitting == 2) {
          EXPECT_EQ(Show(crop), Show(Rect(0, 0, wallW, wallH)));
        }
        // A drag far beyond the picture (hundreds of picture pixels per display pixel here) and a repaint.
        Converter.PaintBox1MouseDown(mbLeft, 0, 0);
        ASSERT_NO_THROW(Converter.PaintBox1MouseMove(200, 250));
        ASSERT_NO_THROW(Converter.PaintBox1MouseUp(mbLeft, 200, 250));
        inside();
        if (f.fitting == 2) {
          if (p.w >= wallW) {
            EXPECT_GE(crop.Left, 0);
            EXPECT_LE(crop.Right, p.w);
          }
          if (p.h >= wallH) {
            EXPECT_GE(crop.Top, 0);
            EXPECT_LE(crop.Bottom, p.h);
          }
        }
        EXPECT_EQ(Converter.Wallpaper().Width(), wallW);
        EXPECT_EQ(Converter.Wallpaper().Height(), wallH);
        TBitmap box = Solid(249, 281, clRed);
        ASSERT_NO_THROW(Converter.PaintBox1Paint(box.Canvas()));
        EXPECT_NE(box.GetPixelColor(p.displayW - 1, p.displayH - 1), clRed);
      }
    }
  }
}

}  // namespace
