// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The device a wallpaper is made for: its name, the largest wallpaper it shows and its grey levels. The design's
// device is the default and the only one defined; everything that writes out a size limit, a grey or a pitch of
// thumbnails reads it from here, so that another device is a value of this type.

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "gifimage/common/DitherOptions.h"

struct TDeviceProfile {
  const char* Name;
  int MaxWidth;  // the largest wallpaper, pixels
  int MaxHeight;
  // The grey levels as code values, darkest first: the background swatches P0 to P3, the reduction's palette and
  // the PNG palette's order.
  std::array<std::uint8_t, 4> Greys;
  // The light each grey gives, 0 (none) to 1 (the white of the measure), where it has been measured; without it
  // the greys give the sRGB decoding of their code values, as a screen that shows the bitmap would.
  bool LightKnown = false;
  std::array<double, 4> Light{};
  // How the wallpaper is seen, for the eye model: the pixel pitch and the viewing distance.
  double PitchMm = 0.3;
  double DistanceMm = 300.0;

  static constexpr std::size_t GreyCount = 4;

  friend constexpr bool operator==(const TDeviceProfile& a, const TDeviceProfile& b) {
    return std::string_view(a.Name) == b.Name && a.MaxWidth == b.MaxWidth && a.MaxHeight == b.MaxHeight &&
           a.Greys == b.Greys && a.LightKnown == b.LightKnown && a.Light == b.Light && a.PitchMm == b.PitchMm &&
           a.DistanceMm == b.DistanceMm;
  }

  // The light of grey level i (0 to GreyCount - 1), 0 to 1.
  double LightOf(std::size_t i) const {
    if (LightKnown) return Light[i];
    const double c = Greys[i] / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  }
  TViewing Viewing() const { return {PitchMm, DistanceMm}; }

  // The swatch of a grey level, -1 for a level the device does not have.
  constexpr int GreyIndex(int level) const {
    for (std::size_t i = 0; i < GreyCount; ++i)
      if (Greys[i] == level) return static_cast<int>(i);
    return -1;
  }
  // The greys as a message lists them: "0, 128, 192 or 255".
  std::string GreysText() const {
    std::string text;
    for (std::size_t i = 0; i < GreyCount; ++i)
      text += (i == 0 ? "" : i + 1 == GreyCount ? " or " : ", ") + std::to_string(Greys[i]);
    return text;
  }
  // Thumbnails of the wallpack lie this far apart at 1x: the widest wallpaper and a 2-pixel gap.
  constexpr int ThumbnailPitch() const { return MaxWidth + 2; }
  // The size fields take this many digits.
  constexpr int SizeDigits() const {
    int digits = 1;
    for (int v = MaxWidth > MaxHeight ? MaxWidth : MaxHeight; v >= 10; v /= 10) ++digits;
    return digits;
  }
};

// The design's device: 96 x 92, black, 128, 192 and white.
inline constexpr TDeviceProfile DesignDevice = {"design", 96, 92, {0, 128, 192, 255}};
