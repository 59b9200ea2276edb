// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// TDeviceViewPanel: "Device view", right of "Adjust" (the group box itself, object name "PreviewBox"). The
// wallpaper as the device shows it, each pixel a square of exactly its grey ("Fit": the largest whole zoom that
// fits the view; or 1x to 4x, scrolled where larger), with an optional grid from 3x on. It follows every change
// of the wallpaper, the drag's quick preview included. On a high-density screen the squares are whole device
// pixels, never smoothed. "As seen" shows instead the wallpaper as the eye sees it at the device's viewing
// (SeenWallpaper: its light low-passed by the eye model, as sRGB greys), so that the truer of two methods shows.
// Beside the zoom sits the window's "Recent" button, whose menu the window fills.

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QScrollArea>
#include <QToolButton>
#include <functional>

#include "app/Controls.h"
#include "app/panels/Panel.h"

class TDeviceViewPanel : public TGroupBox, public TWindowPanel {
  Q_DECLARE_TR_FUNCTIONS(TDeviceViewPanel)

 public:
  explicit TDeviceViewPanel(QWidget* form);

  QComboBox* ZoomCombo;
  QCheckBox* GridCheck;
  QCheckBox* SeenCheck;
  QToolButton* RecentButton;
  QScrollArea* PreviewArea;
  TImage* PreviewImage;

  // The zoom shown for wallpaper: ZoomCombo's factor, or for "Fit" the factor that fits PreviewArea, in the
  // window's pixels (rounded down where the screen's scaling makes it fractional).
  int Zoom(const TBitmap& wallpaper) const;
  // Device pixels a wallpaper pixel takes: the chosen factor times the screen's scaling, rounded; for "Fit" the
  // largest whole number of device pixels at which the wallpaper fits PreviewArea.
  int DevicePixels(const TBitmap& wallpaper) const;
  // The zoom as the status line names it: device pixels over the screen's scaling ("3", "3.2").
  QString ZoomText(const TBitmap& wallpaper) const;
  // The device pixels per wallpaper pixel for a zoom item (0 "Fit", 1 to 4) of a width x height wallpaper in a
  // space of spaceWidth x spaceHeight window pixels at a scaling of ratio device pixels to one window pixel.
  static int DevicePixelsFor(int zoomItem, int width, int height, int spaceWidth, int spaceHeight, qreal ratio);
  // Raised after the user chose another zoom or turned the grid or "As seen" on or off.
  std::function<void()> OnChange;

  // The zoom, the grid and "As seen" of the settings.
  void SettingsOut(TWindowSettings& settings) const override;
  void SettingsIn(const TWindowSettings& settings) override;
  // PreviewImage from the wallpaper, DevicePixels() device pixels a wallpaper pixel.
  void Refresh(TConverter& converter) override;
};
