// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Calibration without an instrument: how much light each grey of the device really gives, found by eye.
//
// For each grey strictly between the darkest and the lightest, a calibration frame fills the wallpaper with that
// grey and sets on it fine patterns of the darkest and lightest levels whose light is known: pattern k (1 to
// CalibrationSteps - 1) lights k of every CalibrationSteps pixels (a 4 x 4 ordered tile), so from arm's length it
// gives k / CalibrationSteps of the white's light, taking the black's as 0. The user says which pattern melts into
// the grey around it; that pattern's light is the grey's.
//
// The frames are drawn in the device's own levels (indexes into its greys) at its largest wallpaper size, with a
// tiny built-in pixel font: the frame's first patch names its grey by code value, every pattern has its number
// under it.

#include <string>
#include <vector>

#include "converter/Device.h"
#include "platform/Bitmap.h"
#include "platform/Types.h"

// Patterns light k / CalibrationSteps of their pixels, k = 1 .. CalibrationSteps - 1.
inline constexpr int CalibrationSteps = 16;
inline constexpr int CalibrationPatterns = CalibrationSteps - 1;

// Whether pattern k (0 to CalibrationSteps) lights the pixel at (x, y) of its tile grid (x, y >= 0): k of the 16
// places of each 4 x 4 tile, spread as evenly as an ordered dither spreads them (pattern 8 is a checkerboard).
bool PatternLit(int pattern, int x, int y);

struct TCalibrationPatch {
  int Pattern;   // 1 .. CalibrationPatterns: its number, and k of its light k / CalibrationSteps
  TRect Square;  // where it lies in the frame; its sides are whole tiles
  TRect Label;   // the white box of its number, under it
};

struct TCalibrationFrame {
  int Grey;  // the grey level it is for: 1 .. the device's grey count - 2
  // Device's width x height, 8-bit; each pixel an index into the device's greys (the colour table holds them).
  TBitmap Picture;
  TRect GreyLabel;  // the first patch: the grey's code value, on white, at the top left
  std::vector<TCalibrationPatch> Patches;
};

// One frame per grey strictly between the darkest and the lightest, in order. Raises EInvalidArgument naming the
// size when the device's wallpaper is too small to hold the patterns of 8 x 8 pixels and their numbers (it takes
// some 50 x 60, 80 x 43 or 150 x 26), or when the device has no grey between black and white.
std::vector<TCalibrationFrame> CalibrationFrames(const TDeviceProfile& device);
// The frames as one GIF (a wallpack), written safely.
void SaveCalibrationPack(const TDeviceProfile& device, const std::string& fileName);

// The matches as the command line gives them: pattern numbers separated by commas, one per grey in between
// ("5,9"). Raises EInvalidArgument saying what is wrong: not a number, a number outside 1 .. CalibrationPatterns,
// too few or too many for the device's greys, or matches that do not rise with the greys (a lighter grey must
// match a lighter pattern).
std::vector<int> ParseMatches(const std::string& text, const TDeviceProfile& device);
// base with the light the matches measured: black 0, white 1, grey i the light of its pattern. The matches are
// checked as ParseMatches checks them.
TDeviceProfile CalibratedDevice(const TDeviceProfile& base, const std::vector<int>& matches);

// Draws text (digits only; anything else leaves a gap) at (x, y) in level `ink` of an 8-bit picture, 3 x 5 pixels a
// digit, a pixel apart. Returns the text's width.
int DrawDigits(TBitmap& picture, int x, int y, const std::string& text, std::uint8_t ink);
// The width DrawDigits takes for text.
int DigitsWidth(const std::string& text);
