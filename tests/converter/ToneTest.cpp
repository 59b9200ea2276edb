// SPDX-License-Identifier: GPL-2.0-or-later
// Tone (brightness, contrast, gamma, automatic), the luminance grey and the ground of transparent pixels.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "converter/Tone.h"
#include "tests/converter/ConverterFixture.h"
#include "tests/support/GifBuilder.h"
#include "tests/support/IcoBuilder.h"

namespace {

using convertertest::ConverterTest;
using convertertest::Grey;
using convertertest::Picture;
using convertertest::Solid;

TToneSettings Levels(int brightness, int contrast, double gamma) {
  TToneSettings tone;
  tone.Brightness = brightness;
  tone.Contrast = contrast;
  tone.Gamma = gamma;
  return tone;
}

TEST(ToneCurve, NeutralIsTheIdentityAndEachControlMatchesItsFormula) {
  const auto neutral = ToneCurve(TToneSettings{});
  for (int v = 0; v < 256; ++v) EXPECT_EQ(neutral[v], v);

  // round(255 * clamp((v / 255 - 0.5) * 2^(C / 25) + 0.5 + B / 100, 0, 1) ^ (1 / G)), worked by hand.
  struct Row {
    int brightness, contrast;
    double gamma;
    int in, out;
  };
  const Row rows[] = {
      {20, 0, 1, 0, 51},       {20, 0, 1, 100, 151},   {20, 0, 1, 250, 255},   // + 51, clamped at white
      {-30, 0, 1, 50, 0},                                                      // clamped at black
      {0, -50, 1, 0, 96},      {0, -50, 1, 100, 121},  {0, -50, 1, 255, 159},  // k = 1/4: v / 4 + 95.625
      {0, -100, 1, 0, 120},    {0, -100, 1, 255, 135},                         // k = 1/16
      {0, 10, 1, 200, 223},    {0, 10, 1, 50, 25},                             // k = 2^0.4 = 1.3195
      {0, 0, 2, 64, 128},      {0, 0, 0.5, 128, 64},   {0, 0, 5, 10, 133},     // (v / 255) ^ (1 / G)
      {-10, -25, 2, 200, 188},                                                 // sqrt(0.2843 / 2 + 0.4)
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "B " << row.brightness << " C " << row.contrast << " G " << row.gamma << " v "
                                    << row.in);
    EXPECT_EQ(ToneCurve(Levels(row.brightness, row.contrast, row.gamma))[row.in], row.out);
  }
}

TEST(ApplyTone, LuminanceGreyIgnoresHueAndKeepsEveryGrey) {
  TToneSettings luminance;
  luminance.GreyMode = gmLuminance;
  TBitmap greys = Picture(256, 1, [](int x, int) { return Grey(x); });
  ApplyTone(greys, Rect(0, 0, 256, 1), luminance);
  for (int x = 0; x < 256; ++x) EXPECT_EQ(greys.GetPixelColor(x, 0), Grey(x)) << x;

  // Pure red and a green of the same luminance (0.2126 and 0.7152 * 0.2970 of linear light): grey 127.
  TBitmap colours = Picture(3, 1, [](int x, int) {
    return x == 0 ? RGB(255, 0, 0) : x == 1 ? RGB(0, 148, 0) : clWhite;
  });
  ApplyTone(colours, Rect(0, 0, 3, 1), luminance);
  EXPECT_EQ(colours.GetPixelColor(0, 0), Grey(127));
  EXPECT_EQ(colours.GetPixelColor(1, 0), Grey(127));
  EXPECT_EQ(colours.GetPixelColor(2, 0), clWhite);
}

TEST(ApplyTone, AutoSpreadsALowContrastPictureAndLeavesAFlatOne) {
  // Levels 100 to 150 only.
  TBitmap dull = Picture(51, 8, [](int x, int) { return Grey(100 + x); });
  const TToneSettings chosen = AutoTone(dull, Rect(0, 0, 51, 8));
  EXPECT_GT(chosen.Contrast, 50);
  TToneSettings automatic;
  automatic.Auto = true;
  ApplyTone(dull, Rect(0, 0, 51, 8), automatic);
  EXPECT_LE(GetRValue(dull.GetPixelColor(0, 0)), 5);
  EXPECT_GE(GetRValue(dull.GetPixelColor(50, 0)), 250);
  EXPECT_NEAR(GetRValue(dull.GetPixelColor(25, 0)), 128, 8);  // the median lands near middle grey

  TBitmap flat = Solid(4, 4, Grey(90));
  ApplyTone(flat, Rect(0, 0, 4, 4), automatic);
  EXPECT_EQ(flat.GetPixelColor(2, 2), Grey(90));
}

// A wide picture fitted to the width leaves bands of background above and below.
TEST_F(ConverterTest, ToneChangesThePictureButNotTheBackground) {
  Converter.SwatchMouseUp(1);  // background 128
  Load(Solid(192, 46, Grey(100)));
  const TRect dest = Converter.DestRect;
  ASSERT_GT(dest.Top, 0);
  TBitmap neutral;
  neutral.Assign(Converter.Wallpaper());

  TToneSettings bright;
  bright.Brightness = 50;
  Converter.ToneChanged(bright);
  const TBitmap& toned = Converter.Wallpaper();
  bool changed = false;
  for (int y = 0; y < toned.Height(); ++y)
    for (int x = 0; x < toned.Width(); ++x) {
      if (y < dest.Top || y >= dest.Bottom) {
        ASSERT_EQ(toned.GetPixelColor(x, y), Grey(128)) << x << "," << y;
      } else {
        changed = changed || toned.GetPixelColor(x, y) != neutral.GetPixelColor(x, y);
      }
    }
  EXPECT_TRUE(changed);

  // The quick preview of a drag is toned too.
  Converter.BuildWallpaper(true);
  Converter.LumaPreview();
  EXPECT_EQ(Converter.Wallpaper().GetPixelColor(10, dest.Top + 2), Grey(ToneCurve(bright)[100]));
}

TEST_F(ConverterTest, LuminanceGreyMakesColoursOfEqualLuminanceTheSameWallpaper) {
  Converter.RadioGroup1Click(dmNearest);
  const auto wallpaperOf = [this](TColor colour) {
    Load(Solid(96, 92, colour));
    return Converter.Wallpaper().GetPixelColor(40, 40);
  };
  // Pure red has the luminance of grey 127; without the luminance grey the hue decides.
  EXPECT_NE(wallpaperOf(RGB(255, 0, 0)), wallpaperOf(Grey(127)));
  TToneSettings luminance;
  luminance.GreyMode = gmLuminance;
  Converter.Tone = luminance;
  EXPECT_EQ(wallpaperOf(RGB(255, 0, 0)), Grey(128));
  EXPECT_EQ(wallpaperOf(RGB(0, 148, 0)), Grey(128));
  EXPECT_EQ(wallpaperOf(Grey(127)), Grey(128));
}

TEST_F(ConverterTest, TransparentPixelsLieOnTheBackgroundGreyWhenAsked) {
  // A GIF of two pixels, the second of the transparent colour (entry 1: 1, 254, 7); an icon of a white mark on a
  // clear ground. Both under each route of the load (".gif" is read by the GIF library itself).
  const std::vector<std::uint8_t> gif =
      testsupport::Concat({testsupport::GifStart("89a", 2, 1, 0x80, testsupport::ColorTable(2)),
                           testsupport::ControlExtension(1, 0, 1),
                           testsupport::Descriptor(0, 0, 2, 1, 0),
                           testsupport::ImageData(2, testsupport::LiteralCodes(2, {0, 1})),
                           {0x3B}});
  const testsupport::IconBitmapBuilder mark{32, {"WW"}, {"F0"}};
  const std::vector<std::uint8_t> icon = testsupport::IcoFile({mark.Build()});
  struct Case {
    const char* name;
    const std::vector<std::uint8_t>* bytes;
    TColor opaque, clear;  // the two pixels over white
  };
  const Case cases[] = {{"t.gif", &gif, RGB(0, 255, 0), RGB(1, 254, 7)},
                        {"t.GIF", &gif, RGB(0, 255, 0), RGB(1, 254, 7)},
                        {"t.ico", &icon, clWhite, clWhite}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Dir.File(c.name);
    testsupport::WriteFile(path, *c.bytes);
    Converter.Tone = TToneSettings{};
    Converter.SwatchMouseUp(2);  // background 192
    Converter.LoadPicture(path);
    EXPECT_EQ(Converter.SourceBitmap().GetPixelColor(0, 0), c.opaque);
    EXPECT_EQ(Converter.SourceBitmap().GetPixelColor(1, 0), c.clear);

    TToneSettings onBackground;
    onBackground.TransparentOnBackground = true;
    Converter.ToneChanged(onBackground);  // reads the file again
    EXPECT_EQ(Converter.SourceBitmap().GetPixelColor(0, 0), c.opaque);
    EXPECT_EQ(Converter.SourceBitmap().GetPixelColor(1, 0), Grey(192));
    Converter.SwatchMouseUp(1);  // and again on a new background
    EXPECT_EQ(Converter.SourceBitmap().GetPixelColor(1, 0), Grey(128));
  }
}

}  // namespace
