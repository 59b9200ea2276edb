// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A converter on a window stand-in, with pictures written to a temporary folder and loaded the window's way.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "converter/Converter.h"
#include "converter/SettingsView.h"
#include "gifimage/document/Defaults.h"
#include "platform/Bitmap.h"
#include "tests/support/DefaultsGuard.h"
#include "tests/support/TestSupport.h"

namespace convertertest {

// A 24-bit picture whose pixel (x, y) is colour(x, y).
inline TBitmap Picture(int width, int height, const std::function<TColor(int, int)>& colour) {
  TBitmap bitmap(width, height, pf24bit);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = bitmap.ScanLine(y);
    for (int x = 0; x < width; ++x) {
      const TColor c = colour(x, y);
      row[3 * x] = GetBValue(c);
      row[3 * x + 1] = GetGValue(c);
      row[3 * x + 2] = GetRValue(c);
    }
  }
  return bitmap;
}

inline TBitmap Solid(int width, int height, TColor colour) {
  return Picture(width, height, [colour](int, int) { return colour; });
}

inline TColor Grey(int level) { return static_cast<TColor>(level) * 0x010101u; }

class ConverterTest : public ::testing::Test {
 protected:
  ConverterTest() {
    GIFImageInitialize();
    Converter.FormCreate(dmFloydSteinberg);
  }

  // Writes the picture as a bitmap file under name and returns its path.
  std::string Write(const std::string& name, TBitmap picture) {
    const std::string path = Dir.File(name);
    picture.SaveToFile(path);
    return path;
  }
  // Writes and loads a picture; the load places the frame and renders, as "Open" does.
  void Load(TBitmap picture) { Converter.LoadPicture(Write("picture.bmp", std::move(picture))); }
  void Load(int width, int height) {
    Load(Picture(width, height, [](int x, int y) { return RGB(x * 7 % 256, y * 5 % 256, (x + y) % 256); }));
  }

  // The wallpaper's colour at (x, y).
  TColor At(int x, int y) { return Converter.Wallpaper().GetPixelColor(x, y); }

  testsupport::DefaultsGuard Defaults;
  testsupport::TempDir Dir;
  TSettingsView View;
  TConverter Converter{View};
};

}  // namespace convertertest
