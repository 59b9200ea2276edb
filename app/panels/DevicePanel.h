// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// TDevicePanel: "Device", below "Background": the name of the device the wallpaper is made for, and "Device...",
// which reads a device file (converter/DeviceFile.h), with "Design's device" on its menu to go back and
// "Calibrate..." to measure the light of the device's greys (app/CalibrateDialog.h), the device presets
// (converter/DevicePresets.h) under "Presets" and "Save device..." to write the device shown as a device file. The
// window
// applies a device (its swatches, its size masks, the converter's ChooseDevice); the panel only shows it and asks.

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QToolButton>
#include <functional>
#include <string>
#include <vector>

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
  // One a device preset, in the order of DevicePresets(); the one shown is checked.
  std::vector<QAction*> PresetActions;
  QAction* SaveDeviceAction;

  // The device file shown ("" for the design's device), kept for the remembered settings.
  const std::string& File() const { return file_; }
  void SetFile(const std::string& file) { file_ = file; }
  void SettingsOut(TWindowSettings& settings) const override;
  void Refresh(TConverter& converter) override;

  // "Device...", "Design's device" and "Calibrate...".
  std::function<void()> OnChooseFile;
  std::function<void()> OnDesignDevice;
  std::function<void()> OnCalibrate;
  // A preset chosen (its index in DevicePresets()), and "Save device...".
  std::function<void(std::size_t)> OnPreset;
  std::function<void()> OnSaveDevice;

 private:
  std::string file_;
  std::string preset_;  // the preset shown, "" for a device file's device or one made otherwise
};
