// SPDX-License-Identifier: GPL-2.0-or-later
// Calibration: the frames' patterns give the light they are numbered with, the frames fit the device, the matches
// are read and refused as they should be, and a profile follows from them.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "converter/Calibration.h"
#include "converter/DeviceFile.h"
#include "converter/Json.h"
#include "converter/Wallpack.h"
#include "gifimage/document/GIFImageDocument.h"
#include "platform/Errors.h"
#include "tests/support/TestSupport.h"

namespace {

// Draws calibration frames for several device sizes, measures their pixels, and turns chosen
// pattern numbers into a device profile. Sized changes only the design's width and height, so its
// four greys hold throughout: index 0 is black, 3 is white, and 1 and 2 are the greys to be
// matched. Frames are checked by geometry and pixel counts, by recorded hashes, and after a trip
// through a GIF pack. ParseMatches reads the match text, while CalibratedDevice takes the numbers
// themselves.
TDeviceProfile Sized(int width, int height) {
  TDeviceProfile device = DesignDevice;
  device.MaxWidth = width;
  device.MaxHeight = height;
  return device;
}

// The share of lit (white) pixels in a rectangle of a frame.
double LitShare(const TBitmap& picture, const TRect& rect, std::uint8_t white) {
  int lit = 0;
  for (int y = rect.Top; y < rect.Bottom; ++y)
    for (int x = rect.Left; x < rect.Right; ++x) lit += picture.ScanLine(y)[x] == white;
  // The cast avoids integer division, where 64 of 256 would give 0 and not 0.25. An empty
  // rectangle gives 0/0, a NaN that equals no expected share.
  return static_cast<double>(lit) / (rect.Width() * rect.Height());
}

// Right and Bottom are exclusive, so an inner rectangle may end exactly on the outer's edge: one
// ending at 96 is inside a frame 96 wide.
bool Inside(const TRect& outer, const TRect& inner) {
  return inner.Left >= outer.Left && inner.Top >= outer.Top && inner.Right <= outer.Right &&
         inner.Bottom <= outer.Bottom;
}
// The strict comparisons let rectangles touch: one ending at row 8 and one starting there share no
// pixel.
bool Overlap(const TRect& a, const TRect& b) {
  return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

// Every pattern's lit share is the light its number claims, of black and white only, on a frame of the grey;
// every pixel that is neither a pattern nor a label is that grey; nothing overlaps, everything lies in the frame.
TEST(CalibrationTest, PatternsHaveTheLightTheirNumbersClaim) {
  for (const TDeviceProfile& device : {DesignDevice, Sized(50, 60), Sized(240, 160), Sized(150, 26)}) {
    SCOPED_TRACE(std::to_string(device.MaxWidth) + "x" + std::to_string(device.MaxHeight));
    const std::vector<TCalibrationFrame> frames = CalibrationFrames(device);
    ASSERT_EQ(frames.size(), device.GreyCount() - 2);
    const TRect whole = Rect(0, 0, device.MaxWidth, device.MaxHeight);
    for (const TCalibrationFrame& frame : frames) {
      SCOPED_TRACE("grey " + std::to_string(frame.Grey));
      const TBitmap& picture = frame.Picture;
      ASSERT_EQ(picture.Width(), device.MaxWidth);
      ASSERT_EQ(picture.Height(), device.MaxHeight);
      ASSERT_EQ(picture.PixelFormat(), pf8bit);
      for (std::size_t i = 0; i < device.GreyCount(); ++i)
        EXPECT_EQ(picture.ColorTable()[i], ColorEntry(static_cast<TColor>(device.Greys[i]) * 0x010101u));
      ASSERT_EQ(frame.Patches.size(), static_cast<std::size_t>(CalibrationPatterns));
      std::vector<TRect> taken = {frame.GreyLabel};
      for (std::size_t i = 0; i < frame.Patches.size(); ++i) {
        const TCalibrationPatch& patch = frame.Patches[i];
        SCOPED_TRACE("pattern " + std::to_string(patch.Pattern));
        EXPECT_EQ(patch.Pattern, static_cast<int>(i) + 1);
        EXPECT_GE(patch.Square.Width(), 8);
        EXPECT_EQ(patch.Square.Width(), patch.Square.Height());
        // Exact comparison works because sixteenths have exact doubles: in a 16 x 16 square,
        // pattern 4 must light 64 of 256 pixels, which is 0.25.
        EXPECT_EQ(LitShare(picture, patch.Square, 3), patch.Pattern / 16.0);
        // A single pixel of index 1 or 2 in the square would bring this sum below 1.
        EXPECT_EQ(LitShare(picture, patch.Square, 3) + LitShare(picture, patch.Square, 0), 1.0);
        taken.push_back(patch.Square);
        taken.push_back(patch.Label);
      }
      // The grey label, 15 squares and 15 labels make 31 rectangles. Starting b after a tests each
      // of the 465 pairs once and no rectangle against itself.
      for (std::size_t a = 0; a < taken.size(); ++a) {
        EXPECT_TRUE(Inside(whole, taken[a])) << a;
        for (std::size_t b = a + 1; b < taken.size(); ++b) EXPECT_FALSE(Overlap(taken[a], taken[b])) << a << " " << b;
      }
      int strays = 0;
      for (int y = 0; y < picture.Height(); ++y) {
        for (int x = 0; x < picture.Width(); ++x) {
          const TRect pixel = Rect(x, y, x + 1, y + 1);
          const bool placed = std::any_of(taken.begin(), taken.end(), [&](const TRect& r) { return Inside(r, pixel); });
          strays += !placed && picture.ScanLine(y)[x] != frame.Grey;
        }
      }
      EXPECT_EQ(strays, 0);
    }
  }
}

// The design's frames keep their layout and their bytes: a profile measured on one version's pack must mean the
// same on the next.
TEST(CalibrationTest, TheDesignsFramesAreStable) {
  const std::vector<TCalibrationFrame> frames = CalibrationFrames(DesignDevice);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].GreyLabel, Rect(1, 1, 14, 8));
  EXPECT_EQ(frames[0].Patches[0].Square, Rect(1, 10, 17, 26));
  // Index 14 is pattern 15, since patterns count from 1. Its square ends before row 80 and its
  // label starts at 81, so one row stays free between them.
  EXPECT_EQ(frames[0].Patches[14].Square, Rect(77, 64, 93, 80));
  EXPECT_EQ(frames[0].Patches[14].Label, Rect(80, 81, 89, 88));
  for (const TCalibrationFrame& frame : frames) {
    // The hash depends on the palette indices and their order, not on the colours they stand for.
    // The unsigned product is meant to wrap.
    std::uint64_t hash = 14695981039346656037u;  // FNV-1a of the pixels
    for (int y = 0; y < frame.Picture.Height(); ++y)
      for (int x = 0; x < frame.Picture.Width(); ++x) hash = (hash ^ frame.Picture.ScanLine(y)[x]) * 1099511628211u;
    EXPECT_EQ(hash, frame.Grey == 1 ? 3140210754236883597u : 18282297917098417204u) << frame.Grey;
  }
  // The digits of the first patch name the grey.
  TBitmap expected(20, 10, pf8bit);
  DrawDigits(expected, 0, 0, "192", 0);
  // The digits start at (2, 2), one pixel inside a label whose corner is (1, 1). Only black or not
  // black is compared, because the two pictures' backgrounds need not have the same index.
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < DigitsWidth("192"); ++x)
      EXPECT_EQ(frames[1].Picture.ScanLine(2 + y)[2 + x] == 0, expected.ScanLine(y)[x] == 0) << x << "," << y;
}

// Fifteen squares of at least 8 x 8 take 960 pixels before any label, and 30 x 20 has only 600.
// FAIL catches a call that returns without throwing.
TEST(CalibrationTest, ADeviceTooSmallIsRefusedNamingItsSize) {
  try {
    CalibrationFrames(Sized(30, 20));
    FAIL();
  } catch (const EInvalidArgument& e) {
    EXPECT_STREQ(e.what(),
                 "The device's wallpaper, 30 x 20, is too small for the 15 calibration patterns and "
                 "their numbers");
  }
}

TEST(CalibrationTest, MatchesAreReadAndRefused) {
  struct Case {
    const char* text;
    std::vector<int> matches;
    const char* why;  // "" for none
  };
  // A leading zero passes, but a space or a sign does not. 16 is reported as out of range,
  // 99999999999 as no number at all, and a trailing comma leaves an empty last item. Rising is
  // strict, so 7,7 is refused; the second match belongs to grey 192.
  const Case cases[] = {
      {"4,9", {4, 9}, ""},
      {"1,15", {1, 15}, ""},
      {"04,09", {4, 9}, ""},
      {"9,4",
       {},
       "The greys' light must rise: grey 192 matches pattern 4, which is no lighter than pattern 9 of grey 128"},
      {"7,7",
       {},
       "The greys' light must rise: grey 192 matches pattern 7, which is no lighter than pattern 7 of grey 128"},
      {"0,9", {}, "The match of grey 128 must be a pattern from 1 to 15, not 0"},
      {"4,16", {}, "The match of grey 192 must be a pattern from 1 to 15, not 16"},
      {"4", {}, "The device has 2 greys between black and white, so it needs 2 matches, not 1"},
      {"4,9,12", {}, "The device has 2 greys between black and white, so it needs 2 matches, not 3"},
      {"", {}, "The matches are pattern numbers separated by commas (\"5,9\"); \"\" is not one"},
      {"4,", {}, "The matches are pattern numbers separated by commas (\"5,9\"); \"\" is not one"},
      {"4, 9", {}, "The matches are pattern numbers separated by commas (\"5,9\"); \" 9\" is not one"},
      {"-4,9", {}, "The matches are pattern numbers separated by commas (\"5,9\"); \"-4\" is not one"},
      {"4,99999999999",
       {},
       "The matches are pattern numbers separated by commas (\"5,9\"); \"99999999999\" is not one"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    if (*c.why == '\0') {
      EXPECT_EQ(ParseMatches(c.text, DesignDevice), c.matches);
      continue;
    }
    try {
      ParseMatches(c.text, DesignDevice);
      ADD_FAILURE() << "accepted";
    } catch (const EInvalidArgument& e) {
      EXPECT_STREQ(e.what(), c.why);
    }
  }
  // CalibratedDevice checks the order itself, so numbers that did not come through ParseMatches
  // are refused too.
  EXPECT_THROW(CalibratedDevice(DesignDevice, {9, 4}), EInvalidArgument);
}

TEST(CalibrationTest, TheProfileHasTheMeasuredLight) {
  const TDeviceProfile device = CalibratedDevice(DesignDevice, {4, 9});
  EXPECT_TRUE(device.LightKnown);
  // Black and white are fixed at 0 and 1 without a match. Between them pattern n gives n/16: 4
  // becomes 0.25 and 9 becomes 0.5625.
  EXPECT_EQ(device.LightOf(0), 0.0);
  EXPECT_EQ(device.LightOf(1), 0.25);
  EXPECT_EQ(device.LightOf(2), 9 / 16.0);
  EXPECT_EQ(device.LightOf(3), 1.0);
  EXPECT_EQ(device.Greys, DesignDevice.Greys);
  EXPECT_EQ(ParseDeviceJson(DeviceJson(device), "device.json"), device);
  const TJsonValue file = ParseJson(DeviceJson(device));
  // This check must be fatal, as the loop below dereferences the pointer. The member is there
  // because the light is now known; the design's own file has none.
  ASSERT_NE(file.Find("light"), nullptr);
  std::vector<double> light;
  for (const TJsonValue& v : file.Find("light")->Items) light.push_back(v.Number);
  EXPECT_EQ(light, (std::vector<double>{0, 0.25, 0.5625, 1}));
  EXPECT_EQ(file.Find("name")->Text, "design (calibrated)");
  // Calibrating a calibrated profile must not add the suffix a second time.
  EXPECT_EQ(CalibratedDevice(device, {4, 9}).Name, "design (calibrated)");
  EXPECT_EQ(file.Find("width")->Number, 96);
  EXPECT_EQ(file.Find("height")->Number, 92);
  EXPECT_EQ(file.Find("greys")->Items.size(), 4u);
  EXPECT_EQ(file.Find("pitch_mm")->Number, 0.3);
  EXPECT_EQ(file.Find("distance_mm")->Number, 300);
}

// The pack written holds the frames as drawn, in order, in the device's greys.
TEST(CalibrationTest, ThePackHoldsTheFrames) {
  GIFImageInitialize();
  testsupport::TempDir dir;
  const std::string pack = dir.File("calibration.gif");
  SaveCalibrationPack(DesignDevice, pack);
  std::vector<std::string> warnings;
  const std::vector<TBitmap> read = ReadPackFrames(pack, {}, &warnings);
  const std::vector<TCalibrationFrame> frames = CalibrationFrames(DesignDevice);
  ASSERT_EQ(read.size(), frames.size());
  // Colours are compared, not indices, because a decoded frame need not keep the palette order of
  // the drawn one. The limits 92 and 96 are the design's height and width.
  for (std::size_t i = 0; i < read.size(); ++i)
    for (int y = 0; y < 92; ++y)
      for (int x = 0; x < 96; ++x)
        ASSERT_EQ(read[i].GetPixelColor(x, y), frames[i].Picture.GetPixelColor(x, y)) << i << " " << x << "," << y;
}

}  // namespace
