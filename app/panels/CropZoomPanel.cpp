// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/panels/CropZoomPanel.h"

#include <QSignalBlocker>
#include <algorithm>
#include <cmath>

#include "converter/SettingsSchema.h"

// The panel is a plain QObject, not a widget, so the controls are children of box and are placed
// in its coordinates. The panel itself belongs to box as well and is deleted with it.
TCropZoomPanel::TCropZoomPanel(QWidget* box, int top) : QObject(box) {
  const int width = box->width() - 16;
  ZoomLabel = new QLabel(tr("Crop zoom"), box);
  ZoomLabel->setObjectName(QStringLiteral("CropZoomLabel"));
  ZoomLabel->setGeometry(8, top + 3, 60, 16);
  ZoomValue = new QDoubleSpinBox(box);
  ZoomValue->setObjectName(QStringLiteral("CropZoomValue"));
  // A new spin box stands at 0, so the range also lifts it to 1, the zoom that matches maxZoom_
  // and the disabled slider until the first Refresh.
  ZoomValue->setRange(1, MaxCropZoom);
  ZoomValue->setDecimals(2);
  ZoomValue->setSingleStep(0.1);
  ZoomValue->setGeometry(8 + width - 80, top, 80, 22);
  ZoomValue->setToolTip(
      tr("1 is the fitting's frame; larger, a smaller frame of the wallpaper's proportions, up to "
         "one picture pixel a wallpaper pixel (the wheel over the frame in the picture view)"));
  ZoomSlider = new QSlider(Qt::Horizontal, box);
  ZoomSlider->setObjectName(QStringLiteral("CropZoomSlider"));
  ZoomSlider->setRange(0, SliderSteps);
  ZoomSlider->setPageStep(SliderSteps / 20);
  ZoomSlider->setGeometry(8, top + 26, width, 20);
  ZoomSlider->setToolTip(ZoomValue->toolTip());
  ZoomSlider->setEnabled(false);
  // The one place that raises OnChange: a move of the slider arrives here too, through the spin
  // box.
  connect(ZoomValue, &QDoubleSpinBox::valueChanged, this, [this](double zoom) {
    ShowSlider();
    if (OnChange) OnChange(zoom);
  });
  connect(ZoomSlider, &QSlider::valueChanged, this, [this](int position) {
    // Hundredths, as the remembered settings keep it.
    const double zoom = std::round(std::pow(maxZoom_, double(position) / SliderSteps) * 100) / 100;
    // The position is an exponent: with maxZoom_ at 4, position 500 of 1000 gives 4^0.5 = 2.
    // Setting the spin box runs ShowSlider, which may move the slider to fit the rounded zoom;
    // that must not start this handler again.
    const QSignalBlocker blocker(ZoomSlider);
    ZoomValue->setValue(std::clamp(zoom, 1.0, maxZoom_));
  });
}

// The inverse of the slider's handler: zoom 2 with maxZoom_ 4 gives log 2 / log 4 * 1000 = 500.
// The spin box may hold more than maxZoom_, which puts the slider at its end. At maxZoom_ 1 the
// logarithm is 0, so the division is skipped.
void TCropZoomPanel::ShowSlider() {
  const QSignalBlocker blocker(ZoomSlider);
  ZoomSlider->setEnabled(maxZoom_ > 1);
  const double zoom = std::clamp(ZoomValue->value(), 1.0, maxZoom_);
  ZoomSlider->setValue(maxZoom_ > 1 ? static_cast<int>(std::lround(std::log(zoom) / std::log(maxZoom_) * SliderSteps))
                                    : 0);
}

void TCropZoomPanel::SettingsOut(TWindowSettings& settings) const { settings.Render.CropZoom = ZoomValue->value(); }

void TCropZoomPanel::SettingsIn(const TWindowSettings& settings) {
  // Not blocked, so a zoom that differs raises OnChange as if typed.
  if (ZoomValue->value() != settings.Render.CropZoom) ZoomValue->setValue(settings.Render.CropZoom);
}

void TCropZoomPanel::Refresh(TConverter& converter) {
  // Taken first, because ShowSlider scales by it.
  maxZoom_ = converter.MaxCropZoom();
  if (ZoomValue->value() != converter.CropZoom) {
    const QSignalBlocker blocker(ZoomValue);
    ZoomValue->setValue(converter.CropZoom);
  }
  // Needed even when the zoom is unchanged, since a new maxZoom_ moves the same zoom to another
  // position.
  ShowSlider();
}
