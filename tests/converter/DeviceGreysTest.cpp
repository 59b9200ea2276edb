// SPDX-License-Identifier: GPL-2.0-or-later
// Devices of 2 to 16 greys and up to 4096 pixels a side: the wallpaper holds only their greys, and each file kind
// writes them in the fewest entries or bits that hold them.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "converter/WallpaperFile.h"
#include "tests/converter/ConverterFixture.h"
#include "tests/support/Pillow.h"

namespace {

using convertertest::ConverterTest;
using convertertest::Grey;

std::string Bytes(const std::string& path) {
  const std::vector<std::uint8_t> bytes = testsupport::ReadFile(path);
  return std::string(bytes.begin(), bytes.end());
}

unsigned Byte(const std::string& bytes, std::size_t at) { return static_cast<unsigned char>(bytes.at(at)); }

std::uint32_t Little32(const std::string& bytes, std::size_t at) {
  return Byte(bytes, at) | Byte(bytes, at + 1) << 8 | Byte(bytes, at + 2) << 16 | Byte(bytes, at + 3) << 24;
}

TDeviceProfile Device(int width, int height, std::vector<int> greys) {
  TDeviceProfile device{"test", width, height, {}};
  for (int grey : greys) device.Greys.push_back(static_cast<std::uint8_t>(grey));
  return device;
}

// Every grey count from 2 to 16 in its own file kinds: the wallpaper of a fine gradient uses every grey, the
// 8-bit BMP's table is the greys then black, the PNG's palette the greys in PngDepth bits, the GIF's table the
// smallest power of two that holds them.
TEST_F(ConverterTest, EveryGreyCountWritesItsGreysInEachFileKind) {
  struct Case {
    const char* name;
    std::vector<int> greys;
    int pngDepth;
    int gifTable;
  };
  const Case cases[] = {
      {"black and white", {0, 255}, 1, 2},
      {"three greys", {0, 100, 255}, 2, 4},
      {"four other greys", {0, 85, 170, 255}, 2, 4},
      {"five greys", {0, 40, 90, 160, 250}, 4, 8},
      {"sixteen greys", {0, 17, 34, 51, 68, 85, 102, 119, 136, 153, 170, 187, 204, 221, 238, 255}, 4, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Converter.Device = Device(120, 100, c.greys);
    View.WidthField = "120";
    View.HeightField = "100";
    View.Fitting = 2;  // custom: the gradient copied one to one
    Load(convertertest::Picture(240, 100, [](int x, int) { return Grey(x * 255 / 119 > 255 ? 255 : x * 255 / 119); }));
    std::set<TColor> expected, seen;
    for (int grey : c.greys) expected.insert(Grey(grey));
    ASSERT_EQ(Converter.Wallpaper().Width(), 120);
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 120; ++x) seen.insert(At(x, y));
    EXPECT_EQ(seen, expected);

    const std::string bmp = Dir.File("wall.bmp"), png = Dir.File("wall.png"), gif = Dir.File("wall.gif");
    Converter.SaveWallpaper(bmp);
    Converter.SaveWallpaper(png);
    Converter.SaveWallpaper(gif);

    // BMP: 8 bits a pixel, a table of 256 (blue, green, red, 0) entries.
    const std::string b = Bytes(bmp);
    EXPECT_EQ(Byte(b, 28), 8u);
    const std::size_t table = 14 + Little32(b, 14);
    for (std::size_t i = 0; i < 256; ++i) {
      const unsigned grey = i < c.greys.size() ? static_cast<unsigned>(c.greys[i]) : 0;
      ASSERT_EQ(b.substr(table + 4 * i, 4), std::string({char(grey), char(grey), char(grey), 0})) << i;
    }

    // PNG: IHDR's bit depth, PLTE of the greys.
    const std::string p = Bytes(png);
    EXPECT_EQ(Byte(p, 24), static_cast<unsigned>(c.pngDepth));
    EXPECT_EQ(static_cast<int>(PngDepth(c.greys.size())), c.pngDepth);
    ASSERT_EQ(p.substr(37, 4), "PLTE");
    EXPECT_EQ(Byte(p, 36), 3 * c.greys.size());
    for (std::size_t i = 0; i < c.greys.size(); ++i) EXPECT_EQ(Byte(p, 41 + 3 * i), static_cast<unsigned>(c.greys[i]));

    // GIF: the global table's size field, 2^(n+1) entries.
    const std::string g = Bytes(gif);
    EXPECT_EQ(1 << ((Byte(g, 10) & 7) + 1), c.gifTable);

    if (testsupport::PillowAvailable()) {
      // The three files show the same pixels.
      const std::string script = R"(
import sys
from PIL import Image
ims = [Image.open(f).convert("L") for f in sys.argv[1:]]
assert ims[0].tobytes() == ims[1].tobytes() == ims[2].tobytes()
)";
      EXPECT_EQ(testsupport::RunPython(script, {bmp, png, gif}), 0);
    }
  }
}

// The design's device keeps the library's four-grey reduction and an 8-bit PNG: the same greys under another name
// and size give the same wallpaper and files.
TEST_F(ConverterTest, TheDesignsGreysOnAnotherDeviceKeepTheDesignsBytes) {
  Load(300, 200);
  Converter.SaveWallpaper(Dir.File("a.png"));
  const std::string design = Bytes(Dir.File("a.png"));
  const TGIFImageSettings designSettings = Converter.WallpaperSettings();
  Converter.Device = Device(500, 400, {0, 128, 192, 255});
  Converter.Device.Name = "same greys";
  Converter.RG1Click();
  EXPECT_EQ(Converter.WallpaperSettings().ColorReduction, designSettings.ColorReduction);
  EXPECT_EQ(Converter.WallpaperSettings().ColorReduction, rmWindowsGray);
  Converter.SaveWallpaper(Dir.File("b.png"));
  EXPECT_EQ(Bytes(Dir.File("b.png")), design);
  EXPECT_EQ(Byte(design, 24), 8u);
}

// The reduction sees the device's measured light, one value per grey, whatever their count.
TEST_F(ConverterTest, WallpaperSettingsPassEachGreysLight) {
  Converter.Device = Device(96, 92, {0, 60, 120, 180, 255});
  EXPECT_TRUE(Converter.WallpaperSettings().DitherOptions.PaletteLight.empty()) << "unmeasured: the sRGB decoding";
  EXPECT_EQ(Converter.WallpaperSettings().Palette.size(), 5u);
  Converter.Device.LightKnown = true;
  Converter.Device.Light = {0, 0.1, 0.25, 0.5, 1};
  EXPECT_EQ(Converter.WallpaperSettings().DitherOptions.PaletteLight,
            (std::vector<std::uint16_t>{0, 6554, 16384, 32768, 65535}));
  EXPECT_DOUBLE_EQ(Converter.Device.LightOf(3), 0.5);
  Converter.Device.LightKnown = false;
  EXPECT_NEAR(Converter.Device.LightOf(3), std::pow((180 / 255.0 + 0.055) / 1.055, 2.4), 1e-12);
}

// The largest wallpaper of the largest device, in each direction, renders in full.
TEST_F(ConverterTest, AWallpaperAsLargeAsTheDeviceRenders) {
  Converter.Device = Device(MaxDeviceSide, MaxDeviceSide, {0, 255});
  for (const auto& [width, height] : {std::pair{MaxDeviceSide, 24}, std::pair{24, MaxDeviceSide}}) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    View.WidthField = std::to_string(width);
    View.HeightField = std::to_string(height);
    View.KeepProportionsChecked = false;
    Load(300, 200);
    EXPECT_EQ(Converter.Wallpaper().Width(), width);
    EXPECT_EQ(Converter.Wallpaper().Height(), height);
    const TColor corner = At(width - 1, height - 1);
    EXPECT_TRUE(corner == Grey(0) || corner == Grey(255));
  }
  View.WidthField = "5000";
  Converter.MaskEdit1Change();
  EXPECT_EQ(View.WidthField, "4096");
}

// Choosing a device holds the size fields to it and keeps a background grey it has, else takes its darkest; going
// back to the design's device renders the design's bytes again.
TEST_F(ConverterTest, ChoosingADeviceHoldsTheSizesAndTheBackgroundToIt) {
  Load(300, 200);
  const std::vector<TColor> design = testsupport::PixelsOf(Converter.Wallpaper());
  Converter.SwatchMouseUp(3);  // white
  Converter.ChooseDevice(Device(60, 50, {0, 85, 170, 255}));
  EXPECT_EQ(View.WidthField, "60");
  EXPECT_EQ(View.HeightField, "50");
  EXPECT_EQ(Converter.BackgroundLevel, 255);
  EXPECT_EQ(Converter.Wallpaper().Width(), 60);
  Converter.ChooseDevice(Device(600, 500, {30, 90, 250}));
  EXPECT_EQ(Converter.BackgroundLevel, 30);
  EXPECT_EQ(View.WidthField, "60") << "a larger device leaves the sizes as they are";
  View.WidthField = "96";
  View.HeightField = "92";
  Converter.ChooseDevice(DesignDevice);
  Converter.SwatchMouseUp(0);
  EXPECT_EQ(testsupport::PixelsOf(Converter.Wallpaper()), design);
}

}  // namespace
