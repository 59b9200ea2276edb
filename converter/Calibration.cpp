// SPDX-License-Identifier: GPL-2.0-or-later
#include "converter/Calibration.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "converter/Json.h"
#include "converter/Wallpack.h"
#include "platform/Errors.h"
#include "platform/Palette.h"
#include "platform/Stream.h"

namespace {

// The order in which an ordered dither lights the places of a 4 x 4 tile: each pattern adds the places of the
// next ranks, so every pattern is as fine as it can be.
constexpr int kTileRank[4][4] = {
    {0, 8, 2, 10},
    {12, 4, 14, 6},
    {3, 11, 1, 9},
    {15, 7, 13, 5},
};

// 3 x 5 digits, a row a byte (bit 2 the left pixel).
constexpr std::uint8_t kDigits[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
};
constexpr int kDigitWidth = 3, kDigitHeight = 5;
// A number's white box: the digits and a pixel around them.
constexpr int kLabelHeight = kDigitHeight + 2;
// The band at the top that holds the grey's label.
constexpr int kHeaderHeight = kLabelHeight + 2;
// The least side of a pattern's square: two tiles, so that it reads as a pattern rather than a few dots.
constexpr int kLeastSquare = 8;

void Fill(TBitmap& picture, const TRect& rect, std::uint8_t level) {
  for (int y = std::max(rect.Top, 0); y < std::min(rect.Bottom, picture.Height()); ++y) {
    std::uint8_t* row = picture.ScanLine(y);
    for (int x = std::max(rect.Left, 0); x < std::min(rect.Right, picture.Width()); ++x) row[x] = level;
  }
}

// A white box with the number in black, its top-left corner at (x, y).
TRect DrawLabel(TBitmap& picture, int x, int y, const std::string& text, std::uint8_t black, std::uint8_t white) {
  const TRect box = Rect(x, y, x + DigitsWidth(text) + 2, y + kLabelHeight);
  Fill(picture, box, white);
  DrawDigits(picture, x + 1, y + 1, text, black);
  return box;
}

// The grid of patterns on a wallpaper: columns, the size of a cell and the side of a square.
struct TGrid {
  int Columns = 0, CellWidth = 0, CellHeight = 0, Square = 0;
};

TGrid ChooseGrid(int width, int height) {
  TGrid best;
  const int labelWidth = DigitsWidth(std::to_string(CalibrationPatterns)) + 2;
  for (int columns = 1; columns <= CalibrationPatterns; ++columns) {
    const int rows = (CalibrationPatterns + columns - 1) / columns;
    TGrid grid{columns, width / columns, (height - kHeaderHeight) / rows, 0};
    if (grid.CellWidth < labelWidth + 1) continue;
    // A pixel of the grey on each side, the label a pixel under the square and a pixel under the label.
    grid.Square = std::min(grid.CellWidth - 2, grid.CellHeight - kLabelHeight - 2);
    grid.Square -= grid.Square % 4;
    if (grid.Square > best.Square) best = grid;
  }
  return best;
}

std::string SizeText(const TDeviceProfile& device) {
  return std::to_string(device.MaxWidth) + " x " + std::to_string(device.MaxHeight);
}

// The matches' checks: one per grey in between, each a pattern's number, rising with the greys.
void CheckMatches(const std::vector<int>& matches, const TDeviceProfile& device) {
  const std::size_t between = device.GreyCount() - 2;
  if (matches.size() != between)
    throw EInvalidArgument("The device has " + std::to_string(between) + " grey" + (between == 1 ? "" : "s") +
                           " between black and white, so it needs " + std::to_string(between) + " match" +
                           (between == 1 ? "" : "es") + ", not " + std::to_string(matches.size()));
  for (std::size_t i = 0; i < matches.size(); ++i) {
    const std::string grey = "grey " + std::to_string(device.Greys[i + 1]);
    if (matches[i] < 1 || matches[i] > CalibrationPatterns)
      throw EInvalidArgument("The match of " + grey + " must be a pattern from 1 to " +
                             std::to_string(CalibrationPatterns) + ", not " + std::to_string(matches[i]));
    if (i > 0 && matches[i] <= matches[i - 1])
      throw EInvalidArgument("The greys' light must rise: " + grey + " matches pattern " + std::to_string(matches[i]) +
                             ", which is no lighter than pattern " + std::to_string(matches[i - 1]) + " of grey " +
                             std::to_string(device.Greys[i]));
  }
}

}  // namespace

bool PatternLit(int pattern, int x, int y) { return kTileRank[y % 4][x % 4] < pattern; }

int DigitsWidth(const std::string& text) {
  return text.empty() ? 0 : static_cast<int>(text.size()) * (kDigitWidth + 1) - 1;
}

int DrawDigits(TBitmap& picture, int x, int y, const std::string& text, std::uint8_t ink) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') continue;
    const std::uint8_t* glyph = kDigits[text[i] - '0'];
    const int left = x + static_cast<int>(i) * (kDigitWidth + 1);
    for (int row = 0; row < kDigitHeight; ++row)
      for (int column = 0; column < kDigitWidth; ++column)
        if ((glyph[row] >> (kDigitWidth - 1 - column)) & 1)
          Fill(picture, Rect(left + column, y + row, left + column + 1, y + row + 1), ink);
  }
  return DigitsWidth(text);
}

std::vector<TCalibrationFrame> CalibrationFrames(const TDeviceProfile& device) {
  if (device.GreyCount() < 3) throw EInvalidArgument("The device has no grey between black and white to calibrate");
  const TGrid grid = ChooseGrid(device.MaxWidth, device.MaxHeight);
  if (grid.Square < kLeastSquare)
    throw EInvalidArgument("The device's wallpaper, " + SizeText(device) + ", is too small for the " +
                           std::to_string(CalibrationPatterns) + " calibration patterns and their numbers");
  std::vector<TPaletteEntry> table;
  for (std::size_t i = 0; i < device.GreyCount(); ++i)
    table.push_back(ColorEntry(static_cast<TColor>(device.Greys[i]) * 0x010101u));
  const auto black = std::uint8_t{0};
  const auto white = static_cast<std::uint8_t>(device.GreyCount() - 1);
  std::vector<TCalibrationFrame> frames;
  for (std::size_t grey = 1; grey + 1 < device.GreyCount(); ++grey) {
    TCalibrationFrame frame{static_cast<int>(grey), TBitmap(device.MaxWidth, device.MaxHeight, pf8bit), {}, {}};
    TBitmap& picture = frame.Picture;
    picture.SetColorTable(table);
    Fill(picture, Rect(0, 0, device.MaxWidth, device.MaxHeight), static_cast<std::uint8_t>(grey));
    frame.GreyLabel = DrawLabel(picture, 1, 1, std::to_string(device.Greys[grey]), black, white);
    for (int pattern = 1; pattern <= CalibrationPatterns; ++pattern) {
      const int column = (pattern - 1) % grid.Columns, row = (pattern - 1) / grid.Columns;
      const int left = column * grid.CellWidth + (grid.CellWidth - grid.Square) / 2;
      const int top = kHeaderHeight + row * grid.CellHeight + 1;
      TCalibrationPatch patch{pattern, Rect(left, top, left + grid.Square, top + grid.Square), {}};
      for (int y = 0; y < grid.Square; ++y) {
        std::uint8_t* line = picture.ScanLine(top + y);
        for (int x = 0; x < grid.Square; ++x) line[left + x] = PatternLit(pattern, x, y) ? white : black;
      }
      const std::string number = std::to_string(pattern);
      const int labelLeft = left + (grid.Square - DigitsWidth(number) - 2) / 2;
      patch.Label = DrawLabel(picture, labelLeft, patch.Square.Bottom + 1, number, black, white);
      frame.Patches.push_back(patch);
    }
    frames.push_back(std::move(frame));
  }
  return frames;
}

void SaveCalibrationPack(const TDeviceProfile& device, const std::string& fileName) {
  TWallpack pack;
  for (TCalibrationFrame& frame : CalibrationFrames(device)) {
    TWallpackFrame wallpaper;
    wallpaper.Fixed = true;
    wallpaper.Wallpaper = std::move(frame.Picture);
    pack.Insert(std::move(wallpaper));
  }
  pack.SaveToFile(fileName);
}

std::vector<int> ParseMatches(const std::string& text, const TDeviceProfile& device) {
  std::vector<int> matches;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = std::min(text.find(',', start), text.size());
    const std::string item = text.substr(start, comma - start);
    const bool digits = !item.empty() && item.size() <= 4 &&
                        std::all_of(item.begin(), item.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!digits)
      throw EInvalidArgument("The matches are pattern numbers separated by commas (\"5,9\"); \"" + item +
                             "\" is not one");
    matches.push_back(std::stoi(item));
    if (comma == text.size()) break;
    start = comma + 1;
  }
  CheckMatches(matches, device);
  return matches;
}

TDeviceProfile CalibratedDevice(const TDeviceProfile& base, const std::vector<int>& matches) {
  CheckMatches(matches, base);
  TDeviceProfile device = base;
  // Named apart from the device it measures, so that the window does not show the design's name for it.
  constexpr std::string_view Suffix = " (calibrated)";
  if (!device.Name.ends_with(Suffix)) device.Name += Suffix;
  device.LightKnown = true;
  device.Light.clear();
  device.Light.push_back(0.0);
  for (const int match : matches) device.Light.push_back(static_cast<double>(match) / CalibrationSteps);
  device.Light.push_back(1.0);
  return device;
}
