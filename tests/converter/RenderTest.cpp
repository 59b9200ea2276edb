// SPDX-License-Identifier: GPL-2.0-or-later
// The wallpaper render: background, one-to-one copies, stretching, the drag preview, the reduction to four
// greys, and the renders the window meets without a picture or with one-pixel sizes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/Errors.h"
#include "platform/SrgbLight.h"
#include "platform/Stream.h"
#include "resample/Resample.h"
#include "tests/converter/ConverterFixture.h"

namespace {

using convertertest::ConverterTest;
using convertertest::Grey;
using convertertest::Picture;
using convertertest::Solid;

const std::set<TColor> kFourGreys = {Grey(0), Grey(128), Grey(192), Grey(255)};
constexpr int kLevels[] = {0, 128, 192, 255};

// Every pixel of rows [top, bottom) of the wallpaper is colour.
::testing::AssertionResult RowsAre(TBitmap& wallpaper, int top, int bottom, TColor colour) {
  for (int y = top; y < bottom; ++y) {
    for (int x = 0; x < wallpaper.Width(); ++x) {
      if (wallpaper.GetPixelColor(x, y) != colour) {
        return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is 0x" << std::hex
                                             << wallpaper.GetPixelColor(x, y) << ", not 0x" << colour;
      }
    }
  }
  return ::testing::AssertionSuccess();
}

TEST_F(ConverterTest, LumaPreviewTurnsColoursIntoGreyLevels) {
  struct Case {
    const char* name;
    TColor colour;
    int luma;
  };
  const Case cases[] = {
      {"red", RGB(255, 0, 0), 76},           {"green", RGB(0, 255, 0), 150}, {"blue", RGB(0, 0, 255), 28},
      {"(10, 20, 30)", RGB(10, 20, 30), 18}, {"white", clWhite, 255},        {"black", clBlack, 0},
  };
  Converter.WallWidth = 6;
  Converter.WallHeight = 1;
  Converter.Wallpaper() = Picture(6, 1, [&](int x, int) { return cases[x].colour; });
  Converter.LumaPreview();
  for (int x = 0; x < 6; ++x) {
    SCOPED_TRACE(cases[x].name);
    EXPECT_EQ(At(x, 0), Grey(cases[x].luma));
  }

  // The weights sum to just under 1 as doubles; storing the sum as a double is what keeps every grey.
  Converter.WallWidth = 256;
  Converter.Wallpaper() = Picture(256, 1, [](int x, int) { return Grey(x); });
  Converter.LumaPreview();
  for (int v = 0; v < 256; ++v) ASSERT_EQ(At(v, 0), Grey(v)) << "grey " << v;
}

// The preview reads rows directly; this pins the channel order and the row stride against the per-pixel rule.
TEST_F(ConverterTest, LumaPreviewMatchesThePerPixelRuleOnRandomPixels) {
  Converter.WallWidth = 95;  // rows padded to a multiple of four bytes
  Converter.WallHeight = 37;
  Converter.Wallpaper() = testsupport::RandomBitmap(95, 37, 1234);
  const TBitmap before = testsupport::RandomBitmap(95, 37, 1234);
  Converter.LumaPreview();
  for (int y = 0; y < 37; ++y) {
    for (int x = 0; x < 95; ++x) {
      const TColor c = before.GetPixelColor(x, y);
      const double sum = 0.3L * GetRValue(c) + 0.59L * GetGValue(c) + 0.11L * GetBValue(c);
      const auto l = static_cast<int>(sum);
      ASSERT_EQ(At(x, y), Grey(l)) << x << ", " << y;
    }
  }
}

// Fit width, 960 x 460: the picture fills rows 23 to 68, the background the rest. With "Nearest" every
// background is exactly its grey, all four being among the Windows greys.
TEST_F(ConverterTest, BackgroundFillsWhatThePictureDoesNotCover) {
  Converter.DitherMode = dmNearest;
  for (const int level : {0, 128, 192, 255}) {
    SCOPED_TRACE("background " + std::to_string(level));
    const TColor picture = level == 255 ? clBlack : clWhite;
    Converter.BackgroundLevel = level;
    Load(Solid(960, 460, picture));
    TBitmap& wall = Converter.Wallpaper();
    EXPECT_TRUE(RowsAre(wall, 0, 23, Grey(level)));
    EXPECT_TRUE(RowsAre(wall, 23, 69, picture));
    EXPECT_TRUE(RowsAre(wall, 69, 92, Grey(level)));
    EXPECT_TRUE(View.FilterGroupEnabled);
  }
}

// The render goes through a GIF document and comes back as the four greys, whatever the picture and the method.
TEST_F(ConverterTest, EveryDitheringMethodLeavesOnlyTheFourGreys) {
  Load(300, 200);
  for (int method = dmNearest; method <= dmBurkes; ++method) {
    SCOPED_TRACE("method " + std::to_string(method));
    Converter.RadioGroup1Click(method);
    EXPECT_EQ(GIFImageDefaultDitherMode, method);
    TBitmap& wall = Converter.Wallpaper();
    ASSERT_EQ(wall.Width(), 96);
    ASSERT_EQ(wall.Height(), 92);
    for (int y = 0; y < 92; ++y)
      for (int x = 0; x < 96; ++x) ASSERT_TRUE(kFourGreys.count(wall.GetPixelColor(x, y))) << x << ", " << y;
  }
  EXPECT_EQ(GIFImageDefaultColorReduction, rmWindowsGray);
  EXPECT_EQ(GIFImageDefaultColorReductionBits, 2);
}

TEST_F(ConverterTest, ChoosingADitheringMethodAppliesToTheSameClick) {
  Load(Solid(96, 92, Grey(100)));  // one to one: the reduction alone decides
  std::set<TColor> seen;
  for (int y = 0; y < 92; ++y)
    for (int x = 0; x < 96; ++x) seen.insert(At(x, y));
  EXPECT_EQ(seen, (std::set<TColor>{Grey(0), Grey(128)}));  // Floyd-Steinberg mixes the two nearest greys
  Converter.RadioGroup1Click(dmNearest);
  EXPECT_TRUE(RowsAre(Converter.Wallpaper(), 0, 92, Grey(128)));
}

// A picture exactly as wide as the wallpaper is copied one to one: no filter, no background, so the rows the
// picture does not reach stay white; the filter group is disabled.
TEST_F(ConverterTest, OneToOneCopyLeavesTheRestWhite) {
  Converter.BackgroundLevel = 128;
  Load(Solid(96, 50, clBlack));
  EXPECT_EQ(Converter.CropScale, 1.0);
  EXPECT_EQ(Converter.DestRect, Rect(0, 21, 96, 71));
  TBitmap& wall = Converter.Wallpaper();
  EXPECT_TRUE(RowsAre(wall, 0, 21, clWhite));
  EXPECT_TRUE(RowsAre(wall, 21, 71, clBlack));
  EXPECT_TRUE(RowsAre(wall, 71, 92, clWhite));
  EXPECT_FALSE(View.FilterGroupEnabled);
}

// Custom fit copies the frame one to one; a picture already in the four greys comes back unchanged.
TEST_F(ConverterTest, CustomFitIsAOneToOneCopyOfTheFrame) {
  View.Fitting = 2;
  const auto pattern = [](int x, int y) { return Grey(kLevels[(x * y + x) % 4]); };
  const TBitmap picture = Picture(120, 100, pattern);
  Load(Picture(120, 100, pattern));
  EXPECT_FALSE(View.FilterGroupEnabled);
  for (int y = 0; y < 92; ++y)
    for (int x = 0; x < 96; ++x) ASSERT_EQ(At(x, y), picture.GetPixelColor(x, y)) << x << ", " << y;
}

// A custom frame larger than the picture: the wallpaper pixels it takes from outside the picture stay white,
// before and after a drag.
TEST_F(ConverterTest, CustomFrameBeyondThePictureLeavesWhite) {
  View.Fitting = 2;
  Converter.BackgroundLevel = 128;
  Load(Solid(50, 50, clBlack));
  const auto expectBlackSquare = [&](int left, int top) {
    for (int y = 0; y < 92; ++y) {
      for (int x = 0; x < 96; ++x) {
        const bool inside = x >= left && x < left + 50 && y >= top && y < top + 50;
        ASSERT_EQ(At(x, y), inside ? clBlack : clWhite) << x << ", " << y;
      }
    }
  };
  expectBlackSquare(0, 0);
  Converter.PaintBox1MouseDown(mbLeft, 0, 0);
  Converter.PaintBox1MouseMove(1, 1);
  Converter.PaintBox1MouseUp(mbLeft, 1, 1);
  ASSERT_EQ(Converter.CropRect, Rect(-46, -42, 50, 50));
  expectBlackSquare(46, 42);
}

// "Keep proportions" off: the whole picture squeezed over the whole wallpaper; the frame is left alone.
TEST_F(ConverterTest, StretchSqueezesTheWholePicture) {
  Converter.DitherMode = dmNearest;
  Load(Picture(200, 100, [](int x, int) { return x < 100 ? clBlack : clWhite; }));
  const TRect crop = Converter.CropRect, dest = Converter.DestRect;
  View.KeepProportionsChecked = false;
  Converter.CB1Click();
  TBitmap& wall = Converter.Wallpaper();
  ASSERT_EQ(wall.Width(), 96);
  ASSERT_EQ(wall.Height(), 92);
  for (int y = 0; y < 92; ++y) {
    ASSERT_EQ(At(0, y), clBlack);
    ASSERT_EQ(At(45, y), clBlack);
    ASSERT_EQ(At(50, y), clWhite);
    ASSERT_EQ(At(95, y), clWhite);
  }
  EXPECT_EQ(Converter.CropRect, crop);
  EXPECT_EQ(Converter.DestRect, dest);
  EXPECT_TRUE(View.FilterGroupEnabled);
}

// Fit height 640 x 480 leaves the last row to the background after a filtered render; the drag preview lays no
// background, so there it is white.
TEST_F(ConverterTest, DragPreviewIsUnfilteredGreyWithoutBackground) {
  Converter.DitherMode = dmNearest;
  View.Fitting = 1;
  Converter.BackgroundLevel = 128;
  Load(Solid(640, 480, RGB(255, 0, 0)));
  ASSERT_EQ(Converter.DestRect, Rect(0, 0, 96, 91));
  EXPECT_TRUE(RowsAre(Converter.Wallpaper(), 91, 92, Grey(128)));
  const TColor reduced = At(0, 0);

  Converter.PaintBox1MouseDown(mbLeft, 50, 50);
  Converter.PaintBox1MouseMove(52, 50);
  EXPECT_EQ(Converter.Wallpaper().PixelFormat(), pf24bit);
  EXPECT_TRUE(RowsAre(Converter.Wallpaper(), 0, 91, Grey(76)));  // red's luma, not reduced
  EXPECT_TRUE(RowsAre(Converter.Wallpaper(), 91, 92, clWhite));

  Converter.PaintBox1MouseUp(mbLeft, 52, 50);
  EXPECT_TRUE(RowsAre(Converter.Wallpaper(), 91, 92, Grey(128)));
  EXPECT_TRUE(RowsAre(Converter.Wallpaper(), 0, 91, reduced));  // nothing of the preview remains
}

// Without a picture no handler renders anything or fails: the wallpaper stays empty.
TEST_F(ConverterTest, WithoutAPictureHandlersRenderNothing) {
  struct Case {
    const char* name;
    std::function<void()> act;
  };
  const Case cases[] = {
      {"fit width",
       [&] {
         View.Fitting = 0;
         Converter.RG1Click();
       }},
      {"fit height",
       [&] {
         View.Fitting = 1;
         Converter.RG1Click();
       }},
      {"custom fit",
       [&] {
         View.Fitting = 2;
         Converter.RG1Click();
       }},
      {"keep proportions off",
       [&] {
         View.KeepProportionsChecked = false;
         Converter.CB1Click();
       }},
      {"dithering", [&] { Converter.RadioGroup1Click(dmStucki); }},
      {"filter", [&] { Converter.RadioGroup2Click(); }},
      {"width",
       [&] {
         View.WidthField = "00";
         Converter.MaskEdit1Change();
       }},
      {"height",
       [&] {
         View.HeightField = "99";
         Converter.MaskEdit2Change();
       }},
      {"swatch", [&] { Converter.SwatchMouseUp(3); }},
      {"drag",
       [&] {
         Converter.FrameActive = true;
         Converter.PaintBox1MouseDown(mbLeft, 1, 1);
         Converter.PaintBox1MouseMove(5, 9);
         Converter.PaintBox1MouseUp(mbLeft, 5, 9);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NO_THROW(c.act());
    EXPECT_TRUE(Converter.Wallpaper().Empty());
  }
  // "Save" hands the empty wallpaper to the platform's bitmap writer, which refuses it and writes nothing.
  const std::string file = Dir.File("empty.bmp");
  try {
    Converter.SaveWallpaper(file);
    ADD_FAILURE() << "no error";
  } catch (const EInvalidGraphic& e) {
    EXPECT_EQ(e.Message(), "Cannot save an empty bitmap");
  }
  EXPECT_FALSE(std::filesystem::exists(file));
}

// The size fields allow "01": one-pixel wallpapers render with the filter, including fits whose picture
// shrinks to nothing along one side (the background alone).
TEST_F(ConverterTest, OnePixelWallpapersRender) {
  struct Case {
    const char* name;
    int fitting, w, h;
    const char* width;
    const char* height;
  };
  const Case cases[] = {
      {"one wide, fit width, tall picture", 0, 480, 960, "01", "92"},
      {"one high, fit width, frame active", 0, 960, 460, "96", "01"},
      {"one by one, fit height", 1, 960, 460, "01", "01"},
      {"one wide, fit width, wide picture: no rows left", 0, 960, 460, "01", "92"},
      {"one high, keep proportions off", -1, 300, 200, "96", "01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    View.KeepProportionsChecked = c.fitting >= 0;
    View.Fitting = std::max(c.fitting, 0);
    View.WidthField = c.width;
    View.HeightField = c.height;
    ASSERT_NO_THROW(Load(c.w, c.h));
    TBitmap& wall = Converter.Wallpaper();
    EXPECT_EQ(wall.Width(), std::stoi(c.width));
    EXPECT_EQ(wall.Height(), std::stoi(c.height));
    for (int y = 0; y < wall.Height(); ++y)
      for (int x = 0; x < wall.Width(); ++x) EXPECT_TRUE(kFourGreys.count(wall.GetPixelColor(x, y)));
  }
}

TEST_F(ConverterTest, BadPictureFilesKeepThePreviousPicture) {
  Load(120, 100);
  const TRect crop = Converter.CropRect;
  struct Case {
    const char* name;
    const char* file;
    const char* bytes;
    const char* message;
  };
  const Case cases[] = {
      {"damaged GIF", "bad.gif", "this is not a GIF file", "Invalid GIF signature"},
      {"damaged bitmap", "bad.bmp", "BM", "Bitmap image is not valid"},
      {"unknown extension", "bad.xyz", "", "Unknown picture file extension (.xyz)"},
      {"missing file: its message names it already", "", "", "Cannot open file \"@\". No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Dir.File(*c.file ? c.file : "missing.bmp");
    if (*c.file) {
      TFileStream out(path, fmCreate);
      out.WriteBuffer(c.bytes, static_cast<std::int64_t>(std::strlen(c.bytes)));
    }
    // Every message names the file once, as the caller gave it.
    std::string message = c.message;
    if (const auto at = message.find('@'); at != std::string::npos)
      message.replace(at, 1, path);
    else
      message = path + ": " + message;
    try {
      Converter.LoadPicture(path);
      ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), message);
    }
    EXPECT_EQ(Converter.SourceBitmap().Width(), 120);
    EXPECT_EQ(Converter.DisplayBitmap().Width(), 120);
    EXPECT_EQ(Converter.CropRect, crop);
  }
}

// Renders that reuse the crop copy of the previous one (same frame size) give what a fresh render gives.
TEST_F(ConverterTest, ReRendersMatchAFreshRender) {
  View.Fitting = 1;
  Load(498, 400);  // frame active; DisplayScale 0.5, so a drag there and back returns exactly
  const TRect frame = Converter.CropRect;
  const std::vector<TColor> first = [&] {
    std::vector<TColor> p;
    for (int y = 0; y < 92; ++y)
      for (int x = 0; x < 96; ++x) p.push_back(At(x, y));
    return p;
  }();
  const auto same = [&] {
    for (int y = 0; y < 92; ++y)
      for (int x = 0; x < 96; ++x)
        if (At(x, y) != first[std::size_t(y) * 96 + std::size_t(x)]) return false;
    return true;
  };
  View.Filter = 0;
  Converter.RadioGroup2Click();
  EXPECT_FALSE(same());
  View.Filter = 5;
  Converter.RadioGroup2Click();
  EXPECT_TRUE(same());
  // Dragged away and back: the copy follows the frame.
  Converter.PaintBox1MouseDown(mbLeft, 100, 100);
  Converter.PaintBox1MouseMove(120, 100);
  Converter.PaintBox1MouseUp(mbLeft, 120, 100);
  EXPECT_FALSE(same());
  Converter.PaintBox1MouseDown(mbLeft, 120, 100);
  Converter.PaintBox1MouseMove(100, 100);
  Converter.PaintBox1MouseUp(mbLeft, 100, 100);
  EXPECT_EQ(Converter.CropRect, frame);
  EXPECT_TRUE(same());
}

// Resampled in linear light, thin white lines on black keep their light in the wallpaper (dithered in linear light,
// so the greys' mean light stands for the resampled light); resampled in code values the shrunk lines' greys give
// less than half of it. The display's shrink of the picture averages code values either way.
TEST_F(ConverterTest, ResamplingInLinearLightKeepsThinLinesLight) {
  // Lines one pixel wide, 40 apart: 1/40 of the picture's light, shrunk five times across.
  const TBitmap lines = Picture(480, 460, [](int x, int) { return x % 40 == 20 ? Grey(255) : Grey(0); });
  Converter.DitherChanged(dmFloydSteinberg, {.LinearLight = true});
  const auto light = [&] {
    double total = 0;
    for (int y = 0; y < 92; ++y)
      for (int x = 0; x < 96; ++x) total += SRGBToLinear[GetRValue(At(x, y))] / 65535.0;
    return total / (96 * 92);
  };
  const auto display = [&] { return testsupport::PixelsOf(Converter.DisplayBitmap()); };
  TBitmap copy;
  copy.Assign(lines);
  Load(std::move(copy));
  ASSERT_EQ(Converter.Wallpaper().Width(), 96);
  const double code = light();
  const std::vector<TColor> shown = display();
  // Somewhat more than all of it with Lanczos3: its negative lobes, which would take light from the black, are
  // clamped to black.
  const auto kept = [&] {
    const double l = light();
    return l > 0.95 / 40 && l < 1.3 / 40;
  };
  Converter.ResampleLightChanged(TResampleLight::Linear);
  EXPECT_TRUE(kept()) << light();
  EXPECT_LT(code, 0.5 / 40) << code;
  copy.Assign(lines);
  Load(std::move(copy));
  EXPECT_EQ(Converter.ResampleLight, TResampleLight::Linear);
  EXPECT_TRUE(kept()) << light();
  EXPECT_EQ(display(), shown);
}

// Stripes ten pixels wide shrunk ten times with the box filter: by pixel areas each wallpaper column is one stripe,
// black or white; with the ends meeting, columns straddle two stripes and come out grey (dithered). The display's
// shrink stays by the ends.
TEST_F(ConverterTest, ResamplingByPixelAreasKeepsWholeStripesApart) {
  const TBitmap stripes = Picture(960, 920, [](int x, int) { return x / 10 % 2 == 0 ? Grey(0) : Grey(255); });
  View.Filter = 0;
  const auto striped = [&] {
    for (int y = 0; y < 92; ++y)
      for (int x = 0; x < 96; ++x)
        if (GetRValue(At(x, y)) != (x % 2 == 0 ? 0 : 255)) return false;
    return true;
  };
  const auto display = [&] { return testsupport::PixelsOf(Converter.DisplayBitmap()); };
  TBitmap copy;
  copy.Assign(stripes);
  Load(std::move(copy));
  ASSERT_EQ(Converter.Wallpaper().Width(), 96);
  ASSERT_EQ(Converter.Wallpaper().Height(), 92);
  EXPECT_FALSE(striped());
  const std::vector<TColor> shown = display();
  Converter.ResampleAlignChanged(TResampleAlign::Areas);
  EXPECT_EQ(Converter.ResampleAlign, TResampleAlign::Areas);
  EXPECT_TRUE(striped());
  copy.Assign(stripes);
  Load(std::move(copy));
  EXPECT_TRUE(striped());
  EXPECT_EQ(display(), shown);
}

}  // namespace

namespace {

using ComparisonTest = convertertest::ConverterTest;

// The comparison sheet: every tile is the wallpaper that choosing its filter and method renders, and rendering the
// sheet shows and changes nothing.
TEST_F(ComparisonTest, ComparisonTilesAreTheWallpapersOfTheirChoices) {
  View.Fitting = 1;
  View.WidthField = "60";
  Load(300, 200);
  Converter.DitherOptions = TDitherOptions{.Strength = 70, .LinearLight = true};
  const auto pixels = [](const TBitmap& bitmap) {
    std::vector<TColor> result;
    for (int y = 0; y < bitmap.Height(); ++y)
      for (int x = 0; x < bitmap.Width(); ++x) result.push_back(bitmap.GetPixelColor(x, y));
    return result;
  };
  const std::vector<TColor> shown = pixels(Converter.Wallpaper());
  const int changes = View.WallpaperChanges, repaints = View.Repaints;
  const std::vector<TComparisonTile> tiles = Converter.RenderComparison();
  EXPECT_EQ(View.WallpaperChanges, changes);
  EXPECT_EQ(View.Repaints, repaints);
  EXPECT_EQ(pixels(Converter.Wallpaper()), shown);
  const int methods = DitherModeCount;
  ASSERT_EQ(tiles.size(), static_cast<std::size_t>(ResampleFilterCount * methods));
  for (std::size_t i = 0; i < tiles.size(); ++i) {
    const TComparisonTile& tile = tiles[i];
    SCOPED_TRACE(testing::Message() << "filter " << tile.Filter << " method " << tile.DitherMode);
    EXPECT_EQ(tile.Filter, static_cast<int>(i) / methods);
    EXPECT_EQ(tile.DitherMode, static_cast<TDitherMode>(static_cast<int>(i) % methods));
    View.Filter = tile.Filter;
    Converter.DitherChanged(tile.DitherMode, Converter.DitherOptions);
    EXPECT_EQ(tile.Wallpaper.Width(), 60);
    EXPECT_EQ(pixels(tile.Wallpaper), pixels(Converter.Wallpaper()));
    // Scored as the status line and the command line score that wallpaper.
    EXPECT_EQ(tile.Score, Converter.WallpaperQuality());
  }

  // Copied one to one: one row, no filter.
  View.Fitting = 2;
  Converter.RG1Click();
  const std::vector<TComparisonTile> copied = Converter.RenderComparison();
  ASSERT_EQ(copied.size(), static_cast<std::size_t>(methods));
  EXPECT_EQ(copied[0].Filter, -1);
  Converter.DitherChanged(copied[3].DitherMode, Converter.DitherOptions);
  EXPECT_EQ(pixels(copied[3].Wallpaper), pixels(Converter.Wallpaper()));

  TSettingsView otherView;
  TConverter empty(otherView);
  EXPECT_TRUE(empty.RenderComparison().empty());
}

}  // namespace
