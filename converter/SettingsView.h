// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A TConverterView without a window: the settings are plain fields, the requests are counted. The command line
// drives the converter through it; tests read the counters to see which requests a handler made.

#include <string>
#include <vector>

#include "converter/Converter.h"

// One load's warnings: the file as LoadPicture got it and the reader's messages in order.
struct TFileWarnings {
  std::string FileName;
  std::vector<std::string> Messages;
};

class TSettingsView : public TConverterView {
 public:
  // The controls' values, as a fresh window shows them.
  std::string WidthField = "96";
  std::string HeightField = "92";
  bool KeepProportionsChecked = true;
  int Fitting = 0;
  int Filter = 5;  // Lanczos3
  int PaintWidth = 249;
  int PaintHeight = 281;

  // What the converter asked for.
  bool FittingEnabled = true;
  bool FilterGroupEnabled = true;
  bool WallpaperVisible = true;
  int WallpaperControlWidth = 96;
  int WallpaperControlHeight = 92;
  int Repaints = 0;
  int WallpaperChanges = 0;
  std::vector<TFileWarnings> Warnings;  // each load that warned

  std::string WidthText() const override { return WidthField; }
  std::string HeightText() const override { return HeightField; }
  void SetWidthText(const std::string& text) override { WidthField = text; }
  void SetHeightText(const std::string& text) override { HeightField = text; }
  bool KeepProportions() const override { return KeepProportionsChecked; }
  int FittingIndex() const override { return Fitting; }
  int FilterIndex() const override { return Filter; }
  int PaintBoxWidth() const override { return PaintWidth; }
  int PaintBoxHeight() const override { return PaintHeight; }
  void RepaintPaintBox() override { ++Repaints; }
  void SetFittingEnabled(bool enabled) override { FittingEnabled = enabled; }
  void SetFilterGroupEnabled(bool enabled) override { FilterGroupEnabled = enabled; }
  void SetWallpaperControlSize(int width, int height) override {
    WallpaperControlWidth = width;
    WallpaperControlHeight = height;
  }
  void SetWallpaperVisible(bool visible) override { WallpaperVisible = visible; }
  void WallpaperChanged() override { ++WallpaperChanges; }
  void LoadWarnings(const std::string& fileName, const std::vector<std::string>& warnings) override {
    if (FramesInTurn && !Warnings.empty() && Warnings.back().FileName == fileName &&
        Warnings.back().Messages == warnings)
      return;
    Warnings.push_back({fileName, warnings});
  }
  // Set while the frames of animations are read in turn (a wallpack of every frame): each frame's read gives its
  // file's warnings again, which are then kept once, not once per frame, so that a file of F frames and W warnings
  // holds W messages rather than F x W.
  bool FramesInTurn = false;
};
