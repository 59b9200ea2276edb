// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// TWindowPanel: a part of the main window beside the design's controls. The window builds each panel on itself,
// gives it its share of the remembered settings, and has it show what the converter holds after each render;
// what the user changes in a panel reaches the window through the panel's own callbacks.

#include "converter/Converter.h"
#include "converter/WindowSettings.h"

// The window's places, pixels at 96 pixels per inch as designed. The client area holds the design's 473 x 345,
// "Adjust" right of it, "Device view" right of that, "Presets" right of that, and the status line below them all.
namespace WindowLayout {
inline constexpr int kAdjustLeft = 480;
inline constexpr int kAdjustWidth = 200;
// "Device view": room for the largest wallpaper at 3x (288 x 276) below its zoom and grid controls.
inline constexpr int kPreviewLeft = kAdjustLeft + kAdjustWidth + 8;
inline constexpr int kPreviewWidth = 304;
// "Presets": the presets' list and buttons, the rounding of the fitted size.
inline constexpr int kPresetsLeft = kPreviewLeft + kPreviewWidth + 8;
inline constexpr int kPresetsWidth = 168;
inline constexpr int kClientWidth = kPresetsLeft + kPresetsWidth + 8;
inline constexpr int kClientHeight = 345;
// The group boxes of the panels right of the design's controls.
inline constexpr int kPanelHeight = 330;
// The status line, below the design's client area.
inline constexpr int kStatusHeight = 28;
}  // namespace WindowLayout

class TWindowPanel {
 public:
  virtual ~TWindowPanel() = default;
  // Its share of the settings, written into settings.
  virtual void SettingsOut(TWindowSettings& settings) const { (void)settings; }
  // Shows settings: each control only where it differs (so that an empty store raises no handler at all), and
  // through the panel's callbacks as the user's change would be (so that a picture shown renders again).
  virtual void SettingsIn(const TWindowSettings& settings) { (void)settings; }
  // Shows what the converter holds; run after every render, the drag's quick preview included.
  virtual void Refresh(TConverter& converter) { (void)converter; }
};
