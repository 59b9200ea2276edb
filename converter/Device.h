// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The device a wallpaper is made for: its name, the largest wallpaper it shows, its 2 to 16 grey levels and the
// light they give, and how it is seen. The design's device is the default; another is a value of this type, made
// in code or read from a device file (converter/DeviceFile.h). Everything that writes out a size limit, a grey or
// a pitch of thumbnails reads it from here.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "gifimage/common/DitherOptions.h"
#include "platform/Errors.h"

// A device has 2 to MaxDeviceGreys grey levels (a GIF or BMP table of 16 entries, a 4-bit PNG at most) and shows a
// wallpaper of at most MaxDeviceSide pixels a side.
inline constexpr std::size_t MinDeviceGreys = 2;
inline constexpr std::size_t MaxDeviceGreys = 16;
inline constexpr int MaxDeviceSide = 4096;

// One value per grey level: up to MaxDeviceGreys of them, held in place (a profile is copied with every render
// setting, and needs no allocation).
template <class T>
class TPerGrey {
 public:
  constexpr TPerGrey() = default;
  TPerGrey(std::initializer_list<T> values) {
    if (values.size() > MaxDeviceGreys) throw EInvalidArgument("A device has at most 16 greys");
    std::copy(values.begin(), values.end(), items_.begin());
    count_ = values.size();
  }

  constexpr std::size_t size() const { return count_; }
  constexpr bool empty() const { return count_ == 0; }
  constexpr const T& operator[](std::size_t i) const { return items_[i]; }
  constexpr T& operator[](std::size_t i) { return items_[i]; }
  constexpr const T* begin() const { return items_.data(); }
  constexpr const T* end() const { return items_.data() + count_; }
  constexpr const T& front() const { return items_[0]; }
  constexpr const T& back() const { return items_[count_ - 1]; }
  constexpr void clear() { *this = TPerGrey(); }
  void push_back(const T& value) {
    if (count_ == MaxDeviceGreys) throw EInvalidArgument("A device has at most 16 greys");
    items_[count_++] = value;
  }

  friend constexpr bool operator==(const TPerGrey& a, const TPerGrey& b) {
    return a.count_ == b.count_ && std::equal(a.begin(), a.end(), b.begin());
  }

 private:
  std::array<T, MaxDeviceGreys> items_{};  // past count_: T{}
  std::size_t count_ = 0;
};

struct TDeviceProfile {
  std::string Name;
  int MaxWidth = 0;  // the largest wallpaper, pixels, 1 to MaxDeviceSide
  int MaxHeight = 0;
  // The grey levels as code values, rising, darkest first: the background swatches P0 .. P(n-1), the reduction's
  // palette, the PNG palette's and the BMP table's order.
  TPerGrey<std::uint8_t> Greys{};
  // The light each grey gives, 0 (none) to 1 (the white of the measure), rising with the grey, where it has been
  // measured (then one value per grey); without it the greys give the sRGB decoding of their code values, as a
  // screen that shows the bitmap would.
  bool LightKnown = false;
  TPerGrey<double> Light{};
  // How the wallpaper is seen, for the eye model: the pixel pitch and the viewing distance.
  double PitchMm = 0.3;
  double DistanceMm = 300.0;

  friend bool operator==(const TDeviceProfile&, const TDeviceProfile&) = default;

  std::size_t GreyCount() const { return Greys.size(); }

  // The light of grey level i (0 to GreyCount() - 1), 0 to 1.
  double LightOf(std::size_t i) const {
    if (LightKnown) return Light[i];
    const double c = Greys[i] / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  }
  TViewing Viewing() const { return {PitchMm, DistanceMm}; }

  // The swatch of a grey level, -1 for a level the device does not have.
  int GreyIndex(int level) const {
    for (std::size_t i = 0; i < GreyCount(); ++i)
      if (Greys[i] == level) return static_cast<int>(i);
    return -1;
  }
  // The greys as a message lists them: "0, 128, 192 or 255".
  std::string GreysText() const {
    std::string text;
    for (std::size_t i = 0; i < GreyCount(); ++i)
      text += (i == 0 ? "" : i + 1 == GreyCount() ? " or " : ", ") + std::to_string(Greys[i]);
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

// The design's device: 96 x 92, black, 128, 192 and white, their light the sRGB decoding, a 0.3 mm pixel seen from
// 300 mm.
inline const TDeviceProfile DesignDevice = {"design", 96, 92, {0, 128, 192, 255}};
