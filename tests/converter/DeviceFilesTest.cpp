// SPDX-License-Identifier: GPL-2.0-or-later
// The files devices read: packed raw (with and without its header, either bit order, rows padded or not), the C
// header, the 2-bit and 4-bit BMP, the grey PGM and PNG. Each is read back here to the wallpaper's greys, by
// ImageMagick where it reads the kind, and the C header by the system's C and C++ compilers.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "converter/WallpaperFile.h"
#include "platform/Errors.h"
#include "platform/Graphic.h"
#include "tests/converter/ConverterFixture.h"

namespace {

using convertertest::ConverterTest;
using convertertest::Grey;
using Bytes = std::vector<std::uint8_t>;

const TDeviceProfile kEvenGreys = {"even", 96, 92, {0, 85, 170, 255}};

TDeviceProfile SixteenGreys() {
  TDeviceProfile device{"sixteen", 96, 92, {}};
  for (int i = 0; i < 16; ++i) device.Greys.push_back(static_cast<std::uint8_t>(17 * i));
  return device;
}

unsigned U16(const Bytes& b, std::size_t at) { return b.at(at) | b.at(at + 1) << 8; }
std::uint32_t U32(const Bytes& b, std::size_t at) { return U16(b, at) | U16(b, at + 2) << 16; }

// The code values of packed pixels (PackGreys' layout) at the given depth.
std::vector<int> Unpack(const Bytes& bytes, std::size_t start, int width, int height, const TPackedLayout& layout,
                        int depth, const TDeviceProfile& device) {
  const std::size_t rowBits = layout.PadRows ? (std::size_t(width) * depth + 7) / 8 * 8 : std::size_t(width) * depth;
  std::vector<int> greys;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const std::size_t bit = y * rowBits + std::size_t(x) * depth;
      const unsigned shift = layout.MsbFirst ? 8 - depth - bit % 8 : bit % 8;
      const int value = (bytes.at(start + bit / 8) >> shift) & ((1 << depth) - 1);
      greys.push_back(depth == 8 ? value : device.Greys[value]);
    }
  return greys;
}

// A raw file with its header: the size, depth, flags and greys it gives, then the pixels.
std::vector<int> ReadRawWithHeader(const Bytes& b, int& width, int& height) {
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "KVGR");
  width = static_cast<int>(U16(b, 4));
  height = static_cast<int>(U16(b, 6));
  const int depth = b.at(8);
  const TPackedLayout layout{depth, (b.at(9) & 1) == 0, (b.at(9) & 2) == 0, true};
  TDeviceProfile device{"read", 1, 1, {}};
  for (unsigned i = 0; i < b.at(10); ++i) device.Greys.push_back(b.at(12 + i));
  return Unpack(b, 12 + b.at(10), width, height, layout, depth, device);
}

// A BMP of BITMAPINFOHEADER, BI_RGB, 2, 4 or 8 bits, bottom-up: each pixel's table entry's blue.
std::vector<int> ReadBmp(const Bytes& b, int& depth) {
  EXPECT_EQ(b.at(0), 'B');
  EXPECT_EQ(U32(b, 14), 40u);
  EXPECT_EQ(U32(b, 30), 0u) << "BI_RGB";
  const int width = static_cast<int>(U32(b, 18)), height = static_cast<int>(U32(b, 22));
  depth = static_cast<int>(U16(b, 28));
  const std::size_t table = 54, bits = U32(b, 10);
  const std::size_t rowBytes = (std::size_t(width) * depth + 31) / 32 * 4;
  EXPECT_EQ(b.size(), bits + rowBytes * height);
  std::vector<int> greys;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const std::size_t bit = std::size_t(x) * depth;
      const int index =
          (b.at(bits + rowBytes * (height - 1 - y) + bit / 8) >> (8 - depth - bit % 8)) & ((1 << depth) - 1);
      EXPECT_LT(table + 4 * index, bits);
      greys.push_back(b.at(table + 4 * index));
    }
  return greys;
}

std::vector<int> ReadPgm(const Bytes& b) {
  std::istringstream head(std::string(b.begin(), b.end()));
  std::string magic;
  int width = 0, height = 0, max = 0;
  head >> magic >> width >> height >> max;
  EXPECT_EQ(magic, "P5");
  EXPECT_EQ(max, 255);
  const std::size_t start = static_cast<std::size_t>(head.tellg()) + 1;
  EXPECT_EQ(b.size(), start + std::size_t(width) * height);
  return std::vector<int>(b.begin() + start, b.end());
}

// The C header's array: the hexadecimal bytes between its braces after the array's name.
Bytes ArrayBytes(const std::string& text, const std::string& name) {
  std::size_t at = text.find("unsigned char " + name + "[");
  EXPECT_NE(at, std::string::npos) << text;
  at = text.find('{', at);
  Bytes bytes;
  for (std::size_t end = text.find('}', at); (at = text.find("0x", at)) < end; at += 4)
    bytes.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(at + 2, 2), nullptr, 16)));
  return bytes;
}

std::vector<int> Read(const std::string& file) {
  TPicture picture;
  picture.LoadFromFile(file);
  TBitmap bitmap;
  bitmap.Assign(*picture.Graphic());
  std::vector<int> greys;
  for (const TColor c : testsupport::PixelsOf(bitmap)) greys.push_back(static_cast<int>(GetGValue(c)));
  return greys;
}

class DeviceFilesTest : public ConverterTest {
 protected:
  // A wallpaper of an odd width (rows that end inside a byte) on device: a picture of its greys and between them.
  void Render(const TDeviceProfile& device, int width = 13, int height = 7) {
    Converter.Device = device;
    View.WidthField = std::to_string(width);
    View.HeightField = std::to_string(height);
    Load(testsupport::RandomBitmap(width * 5, height * 5, 31));
    Greys.clear();
    for (const TColor c : testsupport::PixelsOf(Converter.Wallpaper())) Greys.push_back(GetGValue(c));
  }
  Bytes Save(const std::string& name, const TWallpaperFileOptions& options = {}) {
    Converter.SaveWallpaper(Dir.File(name), options);
    return testsupport::ReadFile(Dir.File(name));
  }
  std::vector<int> Greys;  // the wallpaper's code values, row by row
};

// The packed bytes of a 4 x 2 picture of the greys 0, 85, 170, 255 then back, written out for each layout; a
// 3-pixel row shows the padding.
TEST_F(DeviceFilesTest, PackedBytesOfSmallPicturesAreSpelledOut) {
  const std::vector<std::uint8_t> fourByTwo = {0, 1, 2, 3, 3, 2, 1, 0};
  const std::vector<std::uint8_t> threeByTwo = {0, 1, 2, 3, 2, 1};
  struct Case {
    const char* name;
    const std::vector<std::uint8_t>& indexes;
    int width;
    TPackedLayout layout;
    Bytes bytes;
  };
  const Case cases[] = {
      {"2-bit, high bits first", fourByTwo, 4, {2, true, true}, {0x1B, 0xE4}},
      {"2-bit, low bits first", fourByTwo, 4, {2, false, true}, {0xE4, 0x1B}},
      {"4-bit, high bits first", fourByTwo, 4, {4, true, true}, {0x01, 0x23, 0x32, 0x10}},
      {"4-bit, low bits first", fourByTwo, 4, {4, false, true}, {0x10, 0x32, 0x23, 0x01}},
      {"8-bit: the code values", fourByTwo, 4, {8, true, true}, {0, 85, 170, 255, 255, 170, 85, 0}},
      {"the device's depth: 2", fourByTwo, 4, {0, true, true}, {0x1B, 0xE4}},
      {"3 wide, rows padded", threeByTwo, 3, {2, true, true}, {0x18, 0xE4}},
      {"3 wide, rows end to end", threeByTwo, 3, {2, true, false}, {0x1B, 0x90}},
      {"3 wide, end to end, low bits first", threeByTwo, 3, {2, false, false}, {0xE4, 0x06}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PackGreys(c.indexes, c.width, 2, c.layout, kEvenGreys), c.bytes);
  }

  // The same 4 x 2 picture through the converter (custom fit copies it one to one; the greys dither to themselves)
  // into a raw file without a header and one with it.
  Converter.Device = kEvenGreys;
  View.WidthField = "4";
  View.HeightField = "2";
  View.Fitting = 2;
  Load(convertertest::Picture(4, 2, [](int x, int y) { return Grey(85 * (y == 0 ? x : 3 - x)); }));
  EXPECT_EQ(Save("wall.raw"), (Bytes{0x1B, 0xE4}));
  TWallpaperFileOptions header;
  header.Layout.Header = true;
  EXPECT_EQ(Save("header.raw", header),
            (Bytes{'K', 'V', 'G', 'R', 4, 0, 2, 0, 2, 0, 4, 0, 0, 85, 170, 255, 0x1B, 0xE4}));
  header.Layout = {4, false, false, true};
  EXPECT_EQ(Save("header.raw", header),
            (Bytes{'K', 'V', 'G', 'R', 4, 0, 2, 0, 4, 3, 4, 0, 0, 85, 170, 255, 0x10, 0x32, 0x23, 0x01}));
}

// Every kind, by extension or by format name, reads back to the wallpaper's greys: the design's device and a
// sixteen-grey one.
TEST_F(DeviceFilesTest, EveryKindReadsBackToTheWallpapersGreys) {
  for (const TDeviceProfile& device : {DesignDevice, kEvenGreys, SixteenGreys()}) {
    SCOPED_TRACE(device.Name);
    Render(device);
    const bool four = device.GreyCount() <= 4;
    for (const TPackedLayout& layout : {TPackedLayout{}, TPackedLayout{4, false, false, true},
                                        TPackedLayout{8, true, true, true}, TPackedLayout{0, false, true, true}}) {
      SCOPED_TRACE(layout.Depth);
      int width = 0, height = 0;
      TWallpaperFileOptions options;
      options.Layout = layout;
      options.Layout.Header = true;
      EXPECT_EQ(ReadRawWithHeader(Save("wall.raw", options), width, height), Greys);
      EXPECT_EQ(width, 13);
      EXPECT_EQ(height, 7);
      options.Layout.Header = false;
      const Bytes raw = Save("wall.raw", options);
      const int depth = PackedDepth(layout, device);
      EXPECT_EQ(depth, layout.Depth != 0 ? layout.Depth : four ? 2 : 4);
      EXPECT_EQ(Unpack(raw, 0, 13, 7, layout, depth, device), Greys);
      const Bytes header = Save("wall.h", options);
      EXPECT_EQ(ArrayBytes(std::string(header.begin(), header.end()), "wall"), raw);
    }

    int depth = 0;
    TWallpaperFileOptions options;
    options.Kind = wfBmp4;
    EXPECT_EQ(ReadBmp(Save("wall.bin", options), depth), Greys);
    EXPECT_EQ(depth, 4);
    if (four) {
      options.Kind = wfBmp2;
      const Bytes bmp2 = Save("wall.bmp2", options);
      EXPECT_EQ(ReadBmp(bmp2, depth), Greys);
      EXPECT_EQ(depth, 2);
      EXPECT_EQ(U32(bmp2, 46), 4u) << "the table holds the four greys";
    }
    EXPECT_EQ(ReadPgm(Save("wall.pgm")), Greys);
    options.Kind = wfPgm;
    EXPECT_EQ(ReadPgm(Save("wall.PGM.txt", options)), Greys);
    options.Kind = wfGreyPng;
    const Bytes png = Save("grey.png", options);
    EXPECT_EQ(png.at(24), 8);
    EXPECT_EQ(png.at(25), 0) << "colour type 0: grey";
    EXPECT_EQ(Read(Dir.File("grey.png")), Greys);
    // The design's own kinds, by format name whatever the extension.
    options.Kind = wfBitmap;
    Save("eight.out", options);
    EXPECT_EQ(Read(Dir.File("eight.out")), Greys);
    options.Kind = wfPng;
    Save("indexed.out", options);
    EXPECT_EQ(Read(Dir.File("indexed.out")), Greys);
  }
}

// A sixteen-grey device cannot go into two bits; a bad array name is refused; neither leaves a file.
TEST_F(DeviceFilesTest, KindsThatCannotHoldTheGreysAreRefused) {
  Render(SixteenGreys());
  TWallpaperFileOptions options;
  options.Kind = wfBmp2;
  testsupport::ExpectRaises<EInvalidArgument>([&] { Save("wall.bmp", options); },
                                              Dir.File("wall.bmp") + ": A 2-bit BMP holds 4 greys; the device has 16");
  options.Kind = std::nullopt;
  options.Layout.Depth = 2;
  testsupport::ExpectRaises<EInvalidArgument>([&] { Save("wall.raw", options); },
                                              Dir.File("wall.raw") + ": A 2-bit file holds 4 greys; the device has 16");
  options.Layout.Depth = 0;
  options.ArrayName = "2wall";
  testsupport::ExpectRaises<EInvalidArgument>(
      [&] { Save("wall.h", options); },
      Dir.File("wall.h") +
          ": The array name \"2wall\" is no C identifier (letters, digits and underscores, not "
          "starting with a digit)");
  EXPECT_FALSE(std::filesystem::exists(Dir.File("wall.bmp")));
  EXPECT_FALSE(std::filesystem::exists(Dir.File("wall.raw")));
  EXPECT_FALSE(std::filesystem::exists(Dir.File("wall.h")));
  EXPECT_EQ(WallpaperArrayName("dir/9 lives-1.h", ""), "_9_lives_1");
  EXPECT_EQ(WallpaperArrayName("dir/wall.h", "logo_2"), "logo_2");
  EXPECT_EQ(WallpaperFormatNamed("png-grey"), wfGreyPng);
  EXPECT_EQ(WallpaperFormatNamed("bmp"), std::nullopt);
}

// The histogram: each grey's share of the pixels, a grey no pixel has included, the nearest grey counting for
// another colour; none of an empty wallpaper.
TEST_F(DeviceFilesTest, GreySharesCountEachGreysPixels) {
  const TBitmap wallpaper = convertertest::Picture(8, 1, [](int x, int) {
    const int greys[] = {0, 0, 85, 85, 85, 255, 0, 250};
    return Grey(greys[x]);
  });
  const std::vector<double> shares = GreyShares(wallpaper, kEvenGreys);
  EXPECT_EQ(shares, (std::vector<double>{0.375, 0.375, 0, 0.25}));
  EXPECT_EQ(GreySharesText(shares, kEvenGreys), "greys: 0 38 %, 85 38 %, 170 0 %, 255 25 %");
  EXPECT_EQ(GreyShares(TBitmap(), kEvenGreys), (std::vector<double>(4, 0.0)));
}

// ImageMagick reads the 4-bit and 8-bit BMP, both PNGs, the PGM and the raw bytes as gray: (8-bit, or 2-bit and
// 4-bit with -depth, where it spreads the indexes evenly over 0 to 255: at 2 bits the greys of an even device) to
// the same greys.
TEST_F(DeviceFilesTest, ImageMagickReadsTheKindsToTheSameGreys) {
  if (!std::filesystem::exists("/usr/bin/convert")) GTEST_SKIP() << "ImageMagick is not installed";
  Render(kEvenGreys);
  const auto magick = [&](const std::string& input) {
    const std::string out = Dir.File("magick.gray");
    std::filesystem::remove(out);
    const std::string command = "/usr/bin/convert " + input + " -depth 8 'gray:" + out + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    const Bytes bytes = std::filesystem::exists(out) ? testsupport::ReadFile(out) : Bytes();
    return std::vector<int>(bytes.begin(), bytes.end());
  };
  struct Case {
    const char* file;
    std::optional<TWallpaperFileKind> kind;
    int depth;            // of the raw file
    const char* reading;  // ImageMagick's input, %s the file
  };
  const Case cases[] = {
      {"wall.bmp", std::nullopt, 0, "'%s'"},
      {"wall4.bmp", wfBmp4, 0, "'%s'"},
      {"wall.png", std::nullopt, 0, "'%s'"},
      {"grey.png", wfGreyPng, 0, "'%s'"},
      {"wall.pgm", std::nullopt, 0, "'%s'"},
      {"wall8.raw", std::nullopt, 8, "-size 13x7 -depth 8 'gray:%s'"},
      {"wall2.raw", std::nullopt, 2, "-size 13x7 -depth 2 'gray:%s'"},
      {"wall4.raw", std::nullopt, 4, "-size 13x7 -depth 4 'gray:%s'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TWallpaperFileOptions options;
    options.Kind = c.kind;
    options.Layout.Depth = c.depth;
    Save(c.file, options);
    std::string reading = c.reading;
    reading.replace(reading.find("%s"), 2, Dir.File(c.file));
    // At 4 bits the four indexes read as 0, 17, 34 and 51.
    std::vector<int> expected = Greys;
    if (c.depth == 4)
      for (int& grey : expected) grey = grey / 85 * 17;
    EXPECT_EQ(magick(reading), expected);
  }
}

// The C header is C and C++: a program that includes it prints its size, depth, bit order, greys and bytes, which
// are the raw file's; built with -Wall -Wextra -Werror -pedantic by cc and c++.
TEST_F(DeviceFilesTest, TheCHeaderCompilesAsCAndCxxAndHoldsTheBytes) {
  Render(kEvenGreys);
  TWallpaperFileOptions options;
  options.ArrayName = "splash";
  options.Layout.MsbFirst = false;
  Save("splash.h", options);
  const Bytes raw = Save("splash.raw", options);
  std::string expected = "13 7 2 0 4 " + std::to_string(raw.size());
  for (const int grey : {0, 85, 170, 255}) expected += " " + std::to_string(grey);
  for (const std::uint8_t b : raw) expected += " " + std::to_string(b);
  {
    std::ofstream program(Dir.File("main.c"));
    program << "#include <stdio.h>\n#include \"splash.h\"\n"
               "int main(void) {\n"
               "  static const unsigned char greys[SPLASH_GREY_COUNT] = SPLASH_GREYS;\n"
               "  unsigned i;\n"
               "  printf(\"%d %d %d %d %d %u\", SPLASH_WIDTH, SPLASH_HEIGHT, SPLASH_DEPTH, SPLASH_MSB_FIRST,\n"
               "         SPLASH_GREY_COUNT, (unsigned)sizeof splash);\n"
               "  for (i = 0; i < SPLASH_GREY_COUNT; ++i) printf(\" %d\", greys[i]);\n"
               "  for (i = 0; i < sizeof splash; ++i) printf(\" %d\", splash[i]);\n"
               "  return 0;\n}\n";
  }
  std::filesystem::copy_file(Dir.File("main.c"), Dir.File("main.cpp"));
  int compilers = 0;
  for (const std::string compiler : {"cc -std=c99", "c++ -std=c++11"}) {
    SCOPED_TRACE(compiler);
    const std::string tool = compiler.substr(0, compiler.find(' '));
    if (std::system(("command -v " + tool + " >/dev/null").c_str()) != 0) continue;
    ++compilers;
    const std::string source = Dir.File(tool == "cc" ? "main.c" : "main.cpp"), program = Dir.File("main");
    const std::string build = compiler + " -Wall -Wextra -Werror -pedantic -o '" + program + "' '" + source + "' 2>&1";
    ASSERT_EQ(std::system(build.c_str()), 0) << build;
    const std::string run = "'" + program + "' > '" + Dir.File("out.txt") + "'";
    ASSERT_EQ(std::system(run.c_str()), 0);
    const Bytes out = testsupport::ReadFile(Dir.File("out.txt"));
    EXPECT_EQ(std::string(out.begin(), out.end()), expected);
  }
  if (compilers == 0) GTEST_SKIP() << "no C or C++ compiler";
}

}  // namespace
