// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/panels/DevicePanel.h"

#include <QMenu>

#include "converter/DevicePresets.h"

// Each button and menu entry only passes the request on through a callback, if one is set. What
// the panel shows changes later, in Refresh, from the converter's device.
TDevicePanel::TDevicePanel(QWidget* form) : TGroupBox(tr("Device"), form) {
  setObjectName(QStringLiteral("DeviceBox"));
  // In the room between "Background" and the size fields, right of "Save".
  setGeometry(368, 84, 105, 58);
  NameLabel = new QLabel(this);
  NameLabel->setObjectName(QStringLiteral("DeviceNameLabel"));
  NameLabel->setGeometry(8, 16, 89, 14);
  DeviceButton = new QToolButton(this);
  DeviceButton->setObjectName(QStringLiteral("DeviceButton"));
  DeviceButton->setText(tr("Device..."));
  DeviceButton->setToolTip(tr("Make the wallpaper for the device a device file describes"));
  // Splits the button: its face emits clicked and asks for a file, its arrow opens the menu.
  DeviceButton->setPopupMode(QToolButton::MenuButtonPopup);
  // setMenu does not take ownership, so the button is made the menu's parent to have it deleted
  // along.
  DeviceButton->setMenu(new QMenu(DeviceButton));
  DesignDeviceAction = DeviceButton->menu()->addAction(tr("Design's device"));
  DesignDeviceAction->setObjectName(QStringLiteral("DesignDeviceAction"));
  CalibrateAction = DeviceButton->menu()->addAction(tr("Calibrate..."));
  CalibrateAction->setObjectName(QStringLiteral("CalibrateAction"));
  CalibrateAction->setToolTip(tr("Measure by eye how much light the device's greys give"));
  QMenu* presets = DeviceButton->menu()->addMenu(tr("Presets"));
  presets->setObjectName(QStringLiteral("DevicePresetsMenu"));
  for (std::size_t i = 0; i < DevicePresets().size(); ++i) {
    QAction* action = presets->addAction(QString::fromStdString(DevicePresets()[i].Caption));
    // Named after the device, not the caption; the same name is what preset_ remembers.
    action->setObjectName(QStringLiteral("DevicePreset_") + QString::fromStdString(DevicePresets()[i].Device.Name));
    action->setCheckable(true);
    // i is captured by value, as the handler runs long after the loop. The click has by then
    // flipped the action's check mark by itself; Refresh sets the marks by the device in use.
    connect(action, &QAction::triggered, this, [this, i] {
      if (OnPreset) OnPreset(i);
    });
    // Keeps the actions at the same indices as DevicePresets(), which Refresh relies on to pair
    // them.
    PresetActions.push_back(action);
  }
  SaveDeviceAction = DeviceButton->menu()->addAction(tr("Save device..."));
  SaveDeviceAction->setObjectName(QStringLiteral("SaveDeviceAction"));
  SaveDeviceAction->setToolTip(tr("Write the device as a device file, to refine by hand or give to the command line"));
  connect(SaveDeviceAction, &QAction::triggered, this, [this] {
    if (OnSaveDevice) OnSaveDevice();
  });
  DeviceButton->setGeometry(8, 32, 89, 20);
  connect(DeviceButton, &QToolButton::clicked, this, [this] {
    if (OnChooseFile) OnChooseFile();
  });
  connect(DesignDeviceAction, &QAction::triggered, this, [this] {
    if (OnDesignDevice) OnDesignDevice();
  });
  connect(CalibrateAction, &QAction::triggered, this, [this] {
    if (OnCalibrate) OnCalibrate();
  });
}

void TDevicePanel::SettingsOut(TWindowSettings& settings) const {
  // file_ comes from SetFile, preset_ from the last Refresh. That Refresh leaves preset_ empty
  // whenever a file is set, so a file takes precedence over a preset.
  settings.DeviceFile = file_;
  settings.DevicePreset = preset_;
}

void TDevicePanel::Refresh(TConverter& converter) {
  const QString name = QString::fromStdString(converter.Device.Name);
  // The label is 89 pixels wide; a longer name is cut with an ellipsis and stays readable in full
  // in the tooltip.
  NameLabel->setText(NameLabel->fontMetrics().elidedText(name, Qt::ElideRight, NameLabel->width()));
  NameLabel->setToolTip(name);
  DesignDeviceAction->setEnabled(converter.Device != DesignDevice);
  // With two greys there is nothing between the darkest and the lightest to measure.
  CalibrateAction->setEnabled(converter.Device.GreyCount() > 2);
  // A device read from no file is the preset it equals, if any (the design's is the default, none to remember).
  preset_.clear();
  for (std::size_t i = 0; i < PresetActions.size(); ++i) {
    // A set file rules out every preset, even one that equals the file's device.
    const bool shown = file_.empty() && DevicePresets()[i].Device == converter.Device;
    // setChecked emits toggled but not triggered, so marking a preset here does not ask for it
    // through OnPreset.
    PresetActions[i]->setChecked(shown);
    // A preset equal to the design's device is checked in the menu, yet preset_ stays empty for
    // it.
    if (shown && converter.Device != DesignDevice) preset_ = DevicePresets()[i].Device.Name;
  }
}
