// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// "Calibrate...", on the device box's menu: the light of the device's greys measured by eye
// (converter/Calibration.h). For each grey strictly between black and white the dialog shows its calibration
// frame, enlarged by a whole factor (each frame pixel a square of one colour, so the patterns stay as fine as the
// device shows them) with the chosen pattern framed, and a spin box for the pattern it matches, preselected with
// the pattern whose light is nearest the grey's light in the device's profile; beside it the light that will be
// recorded ("0.25 of white"). "Save pack..." and "Save profile..." are the window's to answer (its file dialogs,
// its device); the dialog closes once a profile is saved. Cancel changes nothing.

#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QList>
#include <QPushButton>
#include <QSpinBox>
#include <functional>
#include <vector>

#include "app/Controls.h"
#include "converter/Calibration.h"
#include "converter/Device.h"

class TCalibrateForm : public QDialog {
  Q_DECLARE_TR_FUNCTIONS(TCalibrateForm)

 public:
  // Raises EInvalidArgument (CalibrationFrames) for a device that cannot be calibrated.
  TCalibrateForm(QWidget* owner, const TDeviceProfile& device);

  const TDeviceProfile& Device() const { return device_; }
  // The patterns chosen, darkest grey first (one per grey in between; unchecked: ParseMatches's checks are the
  // profile's).
  std::vector<int> Matches() const;
  // The pattern whose light is nearest grey's (1 .. the device's grey count - 2) in the device's profile.
  int NearestPattern(int grey) const;
  // The enlargement of the frames: the largest whole factor that shows one in some 300 x 300 pixels, at least 1
  // (in the screen's own pixels, times its whole device pixel ratio).
  int Zoom() const { return zoom_; }

  // In the order of the greys: the frames enlarged, the spin boxes of their patterns, the light they record.
  QList<TImage*> FrameImages;
  QList<QSpinBox*> MatchSpins;
  QList<QLabel*> LightLabels;
  QPushButton* SavePackButton;
  QPushButton* SaveProfileButton;
  QPushButton* CancelButton;

  // "Save pack...": the window asks for a file and writes the pack. Exceptions go to the error box.
  std::function<void()> OnSavePack;
  // "Save profile..." with the patterns chosen: the window checks them, asks for a file, writes the profile and
  // makes it its device; true once saved, false when the user cancelled. Exceptions (refused matches among them)
  // go to the error box and the dialog stays.
  std::function<bool(const std::vector<int>& matches)> OnSaveProfile;

 private:
  // The frame of grey index i (0 for the first grey in between) with its chosen pattern framed, and its light.
  void ShowChoice(int i);

  TDeviceProfile device_;
  std::vector<TCalibrationFrame> frames_;
  int zoom_ = 1;
  int devicePixels_ = 1;
};
