// SPDX-License-Identifier: GPL-2.0-or-later
// The crop zoom (a frame between the fitting's and one to one) and the fitting that keeps the user's frame.

#include <gtest/gtest.h>

#include <cstdlib>

#include "converter/Choices.h"
#include "converter/SettingsSchema.h"
#include "converter/SettingsView.h"
#include "tests/converter/ConverterFixture.h"

namespace {

using convertertest::ConverterTest;

// The frame's centre, in half pixels so that it stays whole.
TPoint Centre2(const TRect& r) { return {r.Left + r.Right, r.Top + r.Bottom}; }

}  // namespace

TEST_F(ConverterTest, CropZoomShrinksTheFrameToTheWallpapersProportionsAndHoldsItAtOneToOne) {
  // 960 x 480 fitted across a 96 x 92 wallpaper: ten picture pixels a wallpaper pixel, a band 48 rows high.
  Load(960, 480);
  ASSERT_FALSE(Converter.FrameActive);
  EXPECT_DOUBLE_EQ(Converter.MaxCropZoom(), 10.0);
  struct Case {
    double zoom;
    TRect crop, dest;
    double scale;
  };
  const Case cases[] = {
      // The picture is not tall enough for the wallpaper's proportions: its whole height, and background rows.
      {1.5, Rect(160, 0, 800, 480), Rect(0, 10, 96, 82), 20.0 / 3},
      {2, Rect(240, 10, 720, 470), Rect(0, 0, 96, 92), 5},
      {10, Rect(432, 194, 528, 286), Rect(0, 0, 96, 92), 1},
      // Held at one to one.
      {1000, Rect(432, 194, 528, 286), Rect(0, 0, 96, 92), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zoom);
    Converter.SetCropZoom(c.zoom);
    EXPECT_TRUE(Converter.FrameActive);
    EXPECT_EQ(Converter.CropRect, c.crop);
    EXPECT_EQ(Converter.DestRect, c.dest);
    EXPECT_NEAR(Converter.CropScale, c.scale, 1e-9);
    EXPECT_EQ(Converter.Wallpaper().Width(), 96);
  }
  Converter.SetCropZoom(2);
  // Back to 1: the fitting's own frame and wallpaper, byte for byte.
  const TBitmap zoomed = std::move(Converter.Wallpaper());
  Converter.SetCropZoom(1);
  EXPECT_FALSE(Converter.FrameActive);
  EXPECT_EQ(Converter.CropRect, Rect(0, 0, 960, 480));
  TSettingsView plainView;
  TConverter plain(plainView);
  plain.FormCreate(dmFloydSteinberg);
  plain.LoadPicture(Dir.File("picture.bmp"));
  ASSERT_EQ(plain.Wallpaper().Height(), Converter.Wallpaper().Height());
  for (int y = 0; y < plain.Wallpaper().Height(); ++y)
    for (int x = 0; x < plain.Wallpaper().Width(); ++x)
      ASSERT_EQ(plain.Wallpaper().GetPixelColor(x, y), Converter.Wallpaper().GetPixelColor(x, y)) << x << "," << y;
  EXPECT_EQ(zoomed.Height(), 92);
}

TEST_F(ConverterTest, CropZoomKeepsTheFramesCentreAndStaysInsideThePicture) {
  Load(960, 480);
  Converter.SetCropZoom(2);
  ASSERT_TRUE(Converter.MoveCropFrame(100, 0));
  const TPoint centre = Centre2(Converter.CropRect);
  Converter.SetCropZoom(4);
  EXPECT_EQ(Converter.CropRect, Rect(460, 125, 700, 355));
  EXPECT_EQ(Centre2(Converter.CropRect), centre);
  // At the picture's edge the larger frame is held inside it.
  ASSERT_TRUE(Converter.MoveCropFrameTo({2000, 2000}, false));
  EXPECT_EQ(Converter.CropRect, Rect(720, 250, 960, 480));
  EXPECT_FALSE(Converter.Dragging);
  Converter.SetCropZoom(2);
  EXPECT_EQ(Converter.CropRect, Rect(480, 20, 960, 480));
  // Custom fit and stretching have no zoom.
  View.Fitting = ftCustomFit;
  Converter.RG1Click();
  EXPECT_EQ(Converter.MaxCropZoom(), 1.0);
  EXPECT_EQ(Converter.CropRect.Width(), 96);
}

TEST_F(ConverterTest, ChangingTheFittingKeepsTheUsersFrameAndASwatchDoesNot) {
  View.Fitting = ftFitHeight;
  Load(960, 480);
  ASSERT_TRUE(Converter.FrameActive);
  const TRect designed = Converter.CropRect;
  ASSERT_TRUE(Converter.MoveCropFrame(-200, 0));
  const TPoint centre = Centre2(Converter.CropRect);
  // Custom fit takes the centre, and fit height takes it back.
  for (const int fitting : {ftCustomFit, ftFitHeight}) {
    SCOPED_TRACE(fitting);
    View.Fitting = fitting;
    Converter.RG1Click();
    EXPECT_LE(std::abs(Centre2(Converter.CropRect).X - centre.X), 1);
    EXPECT_LE(std::abs(Centre2(Converter.CropRect).Y - centre.Y), 1);
  }
  // A full refresh without a new fitting places the frame as designed.
  Converter.SwatchMouseUp(1);
  EXPECT_EQ(Converter.CropRect, designed);
  // Without the user's frame a new fitting places it as designed: custom fit at the corner.
  View.Fitting = ftCustomFit;
  Converter.RG1Click();
  EXPECT_EQ(Converter.CropRect, Rect(0, 0, 96, 92));
}

TEST(CropZoomSchema, TheRowTakesOneUpToTheRangeAndIsAPictureSetting) {
  const TSettingRow* row = SettingRowNamed("zoom");
  ASSERT_NE(row, nullptr);
  EXPECT_TRUE(row->Accepts(1));
  EXPECT_TRUE(row->Accepts(2.75));
  EXPECT_FALSE(row->Accepts(0.99));
  EXPECT_TRUE(row->WrittenWhenSet);
  EXPECT_TRUE(row->OfPicture);
  EXPECT_EQ(row->Default(), 1.0);
}
