// SPDX-License-Identifier: GPL-2.0-or-later
// The measure of a wallpaper against its target: known cases (equal images, a checker for a flat half light, a flat
// grey of the wrong light), what the measure keeps (symmetry, the eye model's normalisation), the wallpaper's light
// on a device, the "as seen" picture and the texts the window and the command line show.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "converter/Quality.h"
#include "gifimage/reduction/LinearLight.h"
#include "platform/Errors.h"
#include "tests/converter/ConverterFixture.h"

namespace {

using convertertest::Grey;
using convertertest::Picture;

constexpr int kWidth = 96, kHeight = 92;

TLightImage Light(int width, int height, double (*light)(int, int)) {
  TLightImage image(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.At(x, y) = light(x, y);
  return image;
}

// A picture with detail at every scale: a ramp, a disc and fine stripes.
double Scene(int x, int y) {
  const double ramp = x / 95.0;
  const bool disc = (x - 60) * (x - 60) + (y - 40) * (y - 40) < 400;
  const bool stripes = y > 70 && x % 3 == 0;
  return disc ? 0.9 : stripes ? 0.05 : 0.6 * ramp;
}

double Checker(int x, int y) { return (x + y) % 2 ? 1.0 : 0.0; }

TEST(QualityTest, EqualImagesScoreAnInfiniteWsnrNoToneErrorAndFullSsim) {
  const TLightImage scene = Light(kWidth, kHeight, Scene);
  const TQualityScore score = ScoreLight(scene, scene, TViewing{});
  EXPECT_EQ(score.Wsnr, std::numeric_limits<double>::infinity());
  EXPECT_EQ(score.ToneError, 0.0);
  EXPECT_NEAR(score.Ssim, 1.0, 1e-12);
  EXPECT_EQ(QualityText(score), "WSNR inf dB, tone error +0.00 %, SSIM 1.000");
  // A black target: nothing to see, so any light shown is infinitely wrong.
  const TLightImage black(8, 8, 0.0);
  EXPECT_EQ(ScoreLight(black, black, TViewing{}).Wsnr, std::numeric_limits<double>::infinity());
  EXPECT_EQ(ScoreLight(TLightImage(8, 8, 0.25), black, TViewing{}).Wsnr, -std::numeric_limits<double>::infinity());
}

TEST(QualityTest, ACheckerStandsForHalfLightAndAFlatGreyOfTheWrongLightDoesNot) {
  const TLightImage half(kWidth, kHeight, 0.5);
  const TQualityMeasure measure(half, TViewing{});
  const TQualityScore checker = measure.Score(Light(kWidth, kHeight, Checker));
  // The checker's pattern lies at the grid's highest frequency, of which the eye passes some 9 % at 0.3 mm and
  // 30 cm: about 20.7 dB inside the picture, a little less with its edges.
  EXPECT_NEAR(checker.Wsnr, 19.79, 0.05);
  EXPECT_EQ(checker.ToneError, 0.0);
  // The design's device shows grey 128 at its sRGB light, 0.2159 of white.
  const TBitmap grey128 = convertertest::Solid(kWidth, kHeight, Grey(128));
  const TQualityScore flat = measure.Score(WallpaperLight(grey128, DesignDevice));
  EXPECT_NEAR(flat.ToneError, -28.41, 0.005);
  EXPECT_LT(flat.Wsnr, 5.0);
  // SSIM, a second opinion, judges the wrong tone less harshly than the checker's faint pattern on a flat target
  // (its structure term compares the pattern's contrast with none): not a measure to rank these two by.
  EXPECT_LT(checker.Ssim, 1.0);
  EXPECT_GT(flat.Ssim, 0.0);
  // Viewed from further away the checker blends better still.
  EXPECT_GT(TQualityMeasure(half, TViewing{0.3, 600}).Score(Light(kWidth, kHeight, Checker)).Wsnr, checker.Wsnr);
}

TEST(QualityTest, TheMeasureIsSymmetricWhereItShouldBeAndIgnoresScale) {
  const TLightImage a = Light(kWidth, kHeight, Scene);
  const TLightImage b =
      Light(kWidth, kHeight, [](int x, int y) { return 0.3 * Scene(y, x % 92) + 0.2 * Checker(x, y); });
  const TQualityScore ab = ScoreLight(a, b, TViewing{}), ba = ScoreLight(b, a, TViewing{});
  EXPECT_NEAR(ab.ToneError, -ba.ToneError, 1e-12);
  EXPECT_NEAR(ab.Ssim, ba.Ssim, 1e-12);
  // The error is the same both ways; only the signal it is set against changes.
  const TPointSpread eye = EyePointSpread(TViewing{});
  const auto energy = [&eye](const TLightImage& image) {
    double sum = 0;
    for (const double v : EyeFilteredFull(image, eye)) sum += v * v;
    return sum;
  };
  EXPECT_NEAR(ab.Wsnr - ba.Wsnr, 10 * std::log10(energy(b) / energy(a)), 1e-9);
  // Light and its target scaled alike: the same WSNR.
  TLightImage halfA = a, halfB = b;
  for (double& v : halfA.Light) v /= 2;
  for (double& v : halfB.Light) v /= 2;
  EXPECT_NEAR(ScoreLight(halfA, halfB, TViewing{}).Wsnr, ab.Wsnr, 1e-9);
}

TEST(QualityTest, TheEyeFilterKeepsAllLightAndFlatAreasAsTheyAre) {
  const TPointSpread eye = EyePointSpread(TViewing{});
  const TLightImage scene = Light(kWidth, kHeight, Scene);
  const std::vector<double> full = EyeFilteredFull(scene, eye);
  ASSERT_EQ(full.size(), std::size_t(kWidth + 2 * eye.Radius) * (kHeight + 2 * eye.Radius));
  double in = 0, out = 0;
  for (const double v : scene.Light) in += v;
  for (const double v : full) out += v;
  EXPECT_NEAR(out, in, 1e-9 * in);
  // Inside a flat area, at least a radius from its edges, the light stays as it is.
  const TLightImage flat(40, 40, 0.7);
  const std::vector<double> seen = EyeFilteredFull(flat, eye);
  EXPECT_NEAR(seen[std::size_t(20 + eye.Radius) * (40 + 2 * eye.Radius) + 20 + eye.Radius], 0.7, 1e-9);
  // One pixel of light spreads as the point-spread function itself.
  TLightImage dot(1, 1, 1.0);
  EXPECT_EQ(EyeFilteredFull(dot, eye), eye.Weights);
}

TEST(QualityTest, AWallpaperOfTheWrongSizeOrNoTargetIsRefused) {
  const TQualityMeasure measure(TLightImage(10, 8, 0.5), TViewing{});
  EXPECT_THROW(measure.Score(TLightImage(8, 10, 0.5)), EInvalidArgument);
  EXPECT_THROW(TQualityMeasure(TLightImage(), TViewing{}), EInvalidArgument);
}

TEST(QualityTest, AWallpapersLightIsItsDevicesWhereItsGreysAreTheDevicesOwn) {
  TDeviceProfile device = DesignDevice;
  device.LightKnown = true;
  device.Light = {0.0, 0.2, 0.45, 0.95};
  const TBitmap wall = Picture(6, 1, [](int x, int) {
    const TColor kColours[] = {Grey(0), Grey(128), Grey(192), Grey(255), Grey(100), RGB(255, 0, 0)};
    return kColours[x];
  });
  TBitmap eight;
  eight.Assign(wall);
  eight.SetPixelFormat(pf8bit);
  for (const TBitmap* bitmap : {&wall, static_cast<const TBitmap*>(&eight)}) {
    SCOPED_TRACE(bitmap->BitsPerPixel());
    const TLightImage light = WallpaperLight(*bitmap, device);
    ASSERT_EQ(light.Width, 6);
    EXPECT_EQ(light.At(0, 0), 0.0);
    EXPECT_EQ(light.At(1, 0), 0.2);
    EXPECT_EQ(light.At(2, 0), 0.45);
    EXPECT_EQ(light.At(3, 0), 0.95);
    // Not a grey of the device: as a screen shows it (the 8-bit table holds another grey near 100).
    EXPECT_EQ(light.At(4, 0), SRGBLuminance(bitmap->GetPixelColor(4, 0)));
    EXPECT_NEAR(light.At(5, 0), 0.2126, 1e-9);
  }
  EXPECT_NEAR(SRGBLuminance(Grey(100)), 0.12744, 1e-5);
  EXPECT_TRUE(WallpaperLight(TBitmap(), device).Empty());
}

TEST(QualityTest, EveryGreyIsTheNearestGreyOfItsOwnLight) {
  for (int v = 0; v < 256; ++v) ASSERT_EQ(SRGBGreyOf(SRGBToLinear[v] / 65535.0), v);
  EXPECT_EQ(SRGBGreyOf(-1), 0);
  EXPECT_EQ(SRGBGreyOf(2), 255);
  EXPECT_EQ(SRGBGreyOf(0.5), 188);
}

TEST(QualityTest, TheWallpaperAsSeenBlendsPatternsToTheirLightAndKeepsFlatAreasToTheEdges) {
  const TBitmap checker = Picture(30, 20, [](int x, int y) { return Grey((x + y) % 2 ? 255 : 0); });
  const TBitmap flat = convertertest::Solid(30, 20, Grey(128));
  const TBitmap seenChecker = SeenWallpaper(checker, DesignDevice);
  const TBitmap seenFlat = SeenWallpaper(flat, DesignDevice);
  ASSERT_EQ(seenChecker.Width(), 30);
  ASSERT_EQ(seenChecker.Height(), 20);
  double sum = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x) {
      ASSERT_EQ(seenFlat.GetPixelColor(x, y), Grey(128)) << x << "," << y;
      // Half light with some 9 % of the checker's contrast left, but near the edges, where a pixel has fewer
      // neighbours to blend with.
      const double light = SRGBLuminance(seenChecker.GetPixelColor(x, y));
      if (x >= 3 && y >= 3 && x < 27 && y < 17) {
        ASSERT_NEAR(light, 0.5, 0.06) << x << "," << y;
        sum += light;
      }
    }
  EXPECT_NEAR(sum / (24 * 14), 0.5, 0.01);
  EXPECT_TRUE(SeenWallpaper(TBitmap(), DesignDevice).Empty());
}

TEST(QualityTest, TextsShowTheFiguresAsTheWindowAndTheCommandLineShowThem) {
  struct Case {
    TQualityScore score;
    const char* text;
    const char* wsnr;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {{19.724, 0.4149, 0.8234}, "WSNR 19.72 dB, tone error +0.41 %, SSIM 0.823", "19.7 dB"},
      {{7.05, -28.41, 0.1}, "WSNR 7.05 dB, tone error -28.41 %, SSIM 0.100", "7.0 dB"},
      {{-3.2, -0.004, -0.25}, "WSNR -3.20 dB, tone error +0.00 %, SSIM -0.250", "-3.2 dB"},
      {{inf, 0, 1}, "WSNR inf dB, tone error +0.00 %, SSIM 1.000", "inf dB"},
      {{-inf, 25, 0}, "WSNR -inf dB, tone error +25.00 %, SSIM 0.000", "-inf dB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(QualityText(c.score), c.text);
    EXPECT_EQ(WsnrText(c.score.Wsnr), c.wsnr);
  }
}

TEST(QualityTest, TheBestScoreIsTheHighestWsnrAndTheFirstOfEqualOnes) {
  struct Case {
    std::vector<double> wsnr;
    std::size_t best;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {{}, 0}, {{3}, 0}, {{3, 5, 4}, 1}, {{5, 3, 5}, 0}, {{-inf, 2, inf, inf}, 2}, {{-inf, -inf}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.wsnr));
    std::vector<TQualityScore> scores;
    // The other figures do not decide.
    for (const double w : c.wsnr) scores.push_back({w, 100 - w, 1 - w});
    EXPECT_EQ(BestScore(scores), c.best);
  }
}

// ---- The converter's target --------------------------------------------------------------------------------

class QualityTargetTest : public convertertest::ConverterTest {
 protected:
  // A flat colour, wider than the wallpaper's proportions: fitted to the width, bands of background above and below.
  void LoadWide() {
    View.Fitting = 0;
    Load(convertertest::Solid(200, 100, RGB(200, 60, 40)));
  }
};

TEST_F(QualityTargetTest, TheTargetIsTheFramesLightOnTheBackgroundsLightOnTheDevice) {
  Converter.Device.LightKnown = true;
  Converter.Device.Light = {0.0, 0.2, 0.45, 0.95};
  Converter.BackgroundLevel = 192;
  LoadWide();
  const TRect dest = Converter.DestRect;
  // Fitted one column short of the width: the background shows there too.
  ASSERT_EQ(dest, Rect(0, 22, 95, 69));
  const TLightImage target = Converter.TargetLight();
  ASSERT_EQ(target.Width, 96);
  ASSERT_EQ(target.Height, 92);
  const double colour = SRGBLuminance(RGB(200, 60, 40));
  for (int y = 0; y < 92; ++y)
    for (int x = 0; x < 96; ++x) {
      const bool inside = y >= dest.Top && y < dest.Bottom && x < dest.Right;
      ASSERT_NEAR(target.At(x, y), inside ? colour : 0.45, inside ? 0.003 : 0.0) << x << "," << y;
    }
  // Stretched, the picture covers the whole wallpaper.
  View.KeepProportionsChecked = false;
  Converter.CB1Click();
  for (const double light : Converter.TargetLight().Light) ASSERT_NEAR(light, colour, 0.003);
}

TEST_F(QualityTargetTest, TheTargetFollowsTheToneButNotTheFilterOrTheMethod) {
  LoadWide();
  const TLightImage target = Converter.TargetLight();
  View.Filter = 0;
  Converter.DitherChanged(dmStucki, Converter.DitherOptions);
  EXPECT_EQ(Converter.TargetLight().Light, target.Light);
  TToneSettings brighter;
  brighter.Brightness = 30;
  Converter.ToneChanged(brighter);
  const TLightImage toned = Converter.TargetLight();
  EXPECT_GT(toned.At(48, 46), target.At(48, 46) + 0.05);
  EXPECT_EQ(toned.At(48, 2), target.At(48, 2));  // the background keeps its grey
}

TEST_F(QualityTargetTest, ALinearDiffusionKeepsTheToneOfTheTarget) {
  // A flat grey 100: diffused in code values it comes out far too light, in linear light it keeps its tone.
  Load(convertertest::Solid(96, 92, Grey(100)));
  const TQualityScore plain = Converter.WallpaperQuality();
  Converter.DitherChanged(dmFloydSteinberg, TDitherOptions{.LinearLight = true});
  const TQualityScore linear = Converter.WallpaperQuality();
  EXPECT_GT(plain.ToneError, 0.3 * 100 * SRGBLuminance(Grey(100)));  // a third lighter
  EXPECT_LT(std::abs(linear.ToneError), 0.5);
  EXPECT_GT(linear.Wsnr, plain.Wsnr + 5);
}

TEST_F(QualityTargetTest, ThereIsNoScoreWithoutAWallpaper) {
  EXPECT_TRUE(Converter.TargetLight().Empty());
  EXPECT_THROW(Converter.WallpaperQuality(), EInvalidGraphic);
}

}  // namespace
