// SPDX-License-Identifier: GPL-2.0-or-later
// Pass-through: a picture already in the device's greys at the wallpaper's size is the wallpaper as it is, whatever
// the fitting, filter, tone and dithering; any other picture is refused, naming its size or its first pixel that is
// not one of the greys, and leaves no wallpaper.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converter/Wallpack.h"
#include "platform/Canvas.h"
#include "platform/Errors.h"
#include "tests/converter/ConverterFixture.h"

namespace {

using convertertest::ConverterTest;
using convertertest::Grey;
using convertertest::Picture;

// A pattern of the design's four greys that resampling, tone and error diffusion would each change: single pixels
// of every grey beside each other.
TBitmap DesignPattern(int width = 96, int height = 92) {
  return Picture(width, height, [](int x, int y) {
    const int greys[] = {0, 128, 192, 255};
    return Grey(greys[(x * 3 + y * 5 + x * y) % 4]);
  });
}

TEST_F(ConverterTest, PassThroughKeepsAPictureOfTheDevicesGreysAsItIs) {
  const std::vector<TColor> picture = testsupport::PixelsOf(DesignPattern());
  // What the settings would make of it otherwise: brighter, resampled by a zoom, another dithering.
  View.Fitting = 0;
  Converter.Tone.Brightness = 40;
  Converter.CropZoom = 1.5;
  Converter.DitherMode = dmStucki;
  Load(DesignPattern());
  EXPECT_NE(testsupport::PixelsOf(Converter.Wallpaper()), picture);

  Converter.PassThrough = true;
  Load(DesignPattern());
  EXPECT_EQ(testsupport::PixelsOf(Converter.Wallpaper()), picture);
  EXPECT_EQ(Converter.Wallpaper().PixelFormat(), pf8bit);
  // Saved as any kind, the same pixels: the 8-bit bitmap read back.
  Converter.SaveWallpaper(Dir.File("wall.bmp"));
  TBitmap back;
  back.LoadFromFile(Dir.File("wall.bmp"));
  EXPECT_EQ(testsupport::PixelsOf(back), picture);
  // The setting travels as a value, as every render setting does.
  EXPECT_TRUE(CurrentSettings(Converter, View).PassThrough);
}

TEST_F(ConverterTest, PassThroughRefusesAnyOtherPictureNamingWhy) {
  const TDeviceProfile even{"even", 96, 92, {0, 85, 170, 255}};
  struct Case {
    const char* name;
    TBitmap picture;
    TDeviceProfile device;
    const char* refusal;
  };
  TBitmap grey100 = DesignPattern();
  grey100.Canvas().SetPixel(5, 7, Grey(100));
  grey100.Canvas().SetPixel(12, 3, Grey(100));  // the first, row by row
  TBitmap red = DesignPattern();
  red.Canvas().SetPixel(95, 91, RGB(255, 0, 0));
  Case cases[] = {
      {"a grey the device lacks", std::move(grey100), DesignDevice,
       "pixel 12, 3 is grey 100, not one of 0, 128, 192 or 255"},
      {"a colour", std::move(red), DesignDevice,
       "pixel 95, 91 is red 255, green 0, blue 0, not one of the greys 0, "
       "128, 192 or 255"},
      {"another device's greys", DesignPattern(), even, "pixel 2, 0 is grey 192, not one of 0, 85, 170 or 255"},
      {"a size other than the wallpaper's", DesignPattern(97, 92), DesignDevice,
       "the picture is 97 x 92 pixels, not the wallpaper's 96 x 92"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TConverter::PassThroughRefusal(c.picture, 96, 92, c.device), c.refusal);
    Converter.Device = c.device;
    Converter.PassThrough = true;
    const std::string file = Write("picture.bmp", std::move(c.picture));
    try {
      Converter.LoadPicture(file);
      ADD_FAILURE() << "passed through";
    } catch (const EInvalidGraphic& e) {
      EXPECT_EQ(e.Message(), file + ": Pass-through: " + c.refusal);
    }
    EXPECT_TRUE(Converter.Wallpaper().Empty());
  }
}

}  // namespace
