// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// TCropZoomPanel: "Crop zoom", in the "Presets" box below the rounding of the fitted size: the converter's
// CropZoom as a number (1 the fitting's frame, up to the one-to-one frame; more is held there) and as a slider
// over 1 to MaxCropZoom on a logarithmic scale, so that each step of it is the same ratio of frame sizes. The
// slider is off where no zoom applies (custom fit, stretching, a picture no larger than the wallpaper).

#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QSlider>
#include <functional>

#include "app/panels/Panel.h"

class TCropZoomPanel : public QObject, public TWindowPanel {
  Q_DECLARE_TR_FUNCTIONS(TCropZoomPanel)

 public:
  // The controls are built on box (the "Presets" group box) at top.
  TCropZoomPanel(QWidget* box, int top);

  QLabel* ZoomLabel;
  QSlider* ZoomSlider;
  QDoubleSpinBox* ZoomValue;
  static constexpr int SliderSteps = 1000;

  double Zoom() const { return ZoomValue->value(); }
  // Raised with the zoom the user chose.
  std::function<void(double zoom)> OnChange;

  void SettingsOut(TWindowSettings& settings) const override;
  void SettingsIn(const TWindowSettings& settings) override;
  // The slider's scale from the converter's MaxCropZoom, both controls at its CropZoom.
  void Refresh(TConverter& converter) override;

 private:
  void ShowSlider();
  double maxZoom_ = 1.0;
};
