// SPDX-License-Identifier: GPL-2.0-or-later
// convert's file kinds and packing (--format, --bits, --bit-order, --row-padding, --raw-header, --array-name) and
// --pass-through: each file is the converter's for the same options, and what cannot be written or passed through
// is refused before anything is written.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "converter/Converter.h"
#include "converter/DeviceFile.h"
#include "converter/SettingsView.h"
#include "converter/Wallpack.h"
#include "gifimage/document/GIFImageDocument.h"
#include "tests/cli/RunCli.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::ReadFile;
using testsupport::Result;
using testsupport::RunCli;
namespace fs = std::filesystem;

std::string Rose() { return testsupport::DataPath("photo/rose.bmp"); }

class DeviceFilesCliTest : public ::testing::Test {
 protected:
  DeviceFilesCliTest() { GIFImageInitialize(); }
  // The converter's own file of the rose for the file options, with the default settings.
  std::vector<std::uint8_t> ConverterFile(const TWallpaperFileOptions& options, const std::string& name) {
    // The reference goes through TConverter directly, with no command line. Settings are applied
    // before the picture is loaded and the file saved. The name matters as well as the options:
    // when no kind is set, its extension is all that can choose one.
    TSettingsView view;
    TConverter converter(view);
    ConfigureHeadless(view, converter, TRenderSettings{});
    converter.LoadPicture(Rose());
    converter.SaveWallpaper(Dir.File(name), options);
    return ReadFile(Dir.File(name));
  }
  testsupport::TempDir Dir;
};

TEST_F(DeviceFilesCliTest, ConvertWritesTheKindAndPackingAsked) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    TWallpaperFileOptions file;
  };
  // An empty options list leaves the kind to the file name, as for wall.raw and wall.pgm. In the
  // wall.bin row the two falses stand for lsb order and no row padding, and the last true for the
  // header. BMP2 shows that format names match in either case, and eight.out that --format decides
  // where the extension does not.
  const Case cases[] = {
      {"wall.raw", {}, {}},
      {"wall.bin",
       {"--format", "raw", "--bits", "4", "--bit-order", "lsb", "--row-padding", "none", "--raw-header"},
       {wfRaw, {4, false, false, true}, ""}},
      {"wall.h", {"--array-name", "splash", "--bits", "8"}, {std::nullopt, {8, true, true, false}, "splash"}},
      {"wall.pgm", {}, {}},
      {"wall2.bmp", {"--format", "BMP2"}, {wfBmp2, {}, ""}},
      {"wall4.bmp", {"--format", "bmp4"}, {wfBmp4, {}, ""}},
      {"grey.png", {"--format", "png-grey"}, {wfGreyPng, {}, ""}},
      {"eight.out", {"--format", "bmp8"}, {wfBitmap, {}, ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args{"convert", Rose(), Dir.File(c.name)};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const Result r = RunCli(args);
    ASSERT_EQ(r.code, 0) << r.err;
    // The prefix keeps the two files apart in one folder and leaves the extension in place, so
    // both sides choose the kind from the same ending.
    EXPECT_EQ(ReadFile(Dir.File(c.name)), ConverterFile(c.file, std::string("converter-") + c.name));
  }
}

TEST_F(DeviceFilesCliTest, WhatCannotBeWrittenIsRefusedBeforeAnythingIs) {
  TDeviceProfile sixteen{"sixteen", 96, 92, {}};
  // Steps of 17 give 0, 17, 34 and so on to 17 * 15 = 255, sixteen rising greys that just fit a
  // byte.
  for (int i = 0; i < 16; ++i) sixteen.Greys.push_back(static_cast<std::uint8_t>(17 * i));
  WriteDeviceFile(Dir.File("sixteen.json"), sixteen);
  // The cases share this path, so a file left by one refusal would also fail the check of the
  // cases after it.
  const std::string out = Dir.File("out.bin");
  struct Case {
    const char* name;
    std::vector<std::string> options;
    std::string err;
  };
  const Case cases[] = {
      {"a format no kind has",
       {"--format", "tiff"},
       "korvana: --format: unknown format \"tiff\"; choose one of bmp8, png, gif, raw, c, bmp2, bmp4, pgm, "
       "png-grey\n"},
      {"sixteen greys in two bits",
       {"--format", "bmp2", "--device", Dir.File("sixteen.json")},
       "korvana: " + out + ": A 2-bit BMP holds 4 greys; the device has 16\n"},
      {"an array name that is no identifier",
       {"--format", "c", "--array-name", "my-wall"},
       "korvana: --array-name: The array name \"my-wall\" is no C identifier (letters, digits and underscores, not "
       "starting with a digit)\n"},
      {"a picture not at the wallpaper's size",
       {"--format", "raw", "--pass-through"},
       "korvana: " + Rose() + ": Pass-through: the picture is 70 x 46 pixels, not the wallpaper's 96 x 92\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args{"convert", Rose(), out};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const Result r = RunCli(args);
    EXPECT_NE(r.code, 0);
    EXPECT_EQ(r.err, c.err);
    EXPECT_FALSE(fs::exists(out));
  }
}

// A picture of the device's greys at its size passes through to the same bytes however the other options are set.
TEST_F(DeviceFilesCliTest, PassThroughTakesAPictureOfTheGreysAsItIs) {
  // 96 x 92 is the default wallpaper size, so this picture meets the size check that the 70 x 46
  // rose fails.
  TBitmap picture(96, 92, pf24bit);
  for (int y = 0; y < 92; ++y)
    for (int x = 0; x < 96; ++x) {
      const std::uint8_t greys[] = {0, 128, 192, 255};
      std::uint8_t* p = picture.ScanLine(y) + 3 * x;
      // Equal channels make each pixel a true grey. The index mixes both coordinates: (1, 1) gives
      // 4 % 4 = 0, grey 0, and (2, 1) gives 6 % 4 = 2, grey 192. A shifted or transposed picture
      // would therefore not compare equal.
      p[0] = p[1] = p[2] = greys[(x + 2 * y + x * y) % 4];
    }
  picture.SaveToFile(Dir.File("greys.bmp"));
  ASSERT_EQ(RunCli({"convert", Dir.File("greys.bmp"), Dir.File("a.pgm"), "--pass-through"}).code, 0);
  // Brightness, dithering and zoom would each alter a rendered wallpaper, so equal bytes show that
  // the picture skipped rendering.
  ASSERT_EQ(RunCli({"convert", Dir.File("greys.bmp"), Dir.File("b.pgm"), "--pass-through", "--brightness", "50",
                    "--dither", "stucki", "--zoom", "2"})
                .code,
            0);
  const std::vector<std::uint8_t> a = ReadFile(Dir.File("a.pgm"));
  EXPECT_EQ(a, ReadFile(Dir.File("b.pgm")));
  // The PGM header is "P5", "96 92" and "255", each with a newline: 3 + 6 + 4 = 13 bytes. One byte
  // per pixel follows, top row first, so pixel (x, y) is at 13 + 96 * y + x.
  ASSERT_EQ(a.size(), 13u + 96 * 92);
  for (int y = 0; y < 92; ++y)
    for (int x = 0; x < 96; ++x) ASSERT_EQ(a[13 + 96 * y + x], picture.ScanLine(y)[3 * x]) << x << ", " << y;
}

}  // namespace
