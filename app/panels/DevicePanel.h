// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// TDevicePanel: "Device", below "Background": the name of the device the wallpaper is made for, and "Device...",
// which reads a device file (converter/DeviceFile.h), with "Design's device" on its menu to go back and
// "Calibrate..." to measure the light of the device's greys (app/CalibrateDialog.h). The window
// applies a device (its swatches, its size masks, the converter's ChooseDevice); the panel only shows it and asks.

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QToolButton>
#include <functional>
#include <string>

#include "app/Controls.h"
#include "app/panels/Panel.h"

class TDevicePanel : public TGroupBox, public TWindowPanel {
  Q_DECLARE_TR_FUNCTIONS(TDevicePanel)

 public:
  explicit TDevicePanel(QWidget* form);

  QLabel* NameLabel;
  QToolButton* DeviceButton;
  QAction* DesignDeviceAction;
  // Off for a device without a grey between black and white.
  QAction* CalibrateAction;

  // The device file shown ("" for the design's device), kept for the remembered settings.
  const std::string& File() const { return file_; }
  void SetFile(const std::string& file) { file_ = file; }
  void SettingsOut(TWindowSettings& settings) const override;
  void Refresh(TConverter& converter) override;

  // "Device...", "Design's device" and "Calibrate...".
  std::function<void()> OnChooseFile;
  std::function<void()> OnDesignDevice;
  std::function<void()> OnCalibrate;

 private:
  std::string file_;
};
