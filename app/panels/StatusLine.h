// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// TStatusLine: the bar below the design's controls. The status text (the picture's size, the crop frame in
// picture pixels, the zoom of the device view and the wallpaper's score, TConverter::WallpaperQuality; before a
// picture, a hint of what to do), "Compare..." and "Defaults". Its controls sit on the window itself.

#include <QCoreApplication>
#include <QLabel>
#include <QObject>
#include <QPushButton>
#include <functional>
#include <string>

#include "app/panels/DeviceViewPanel.h"
#include "app/panels/Panel.h"

class TStatusLine : public QObject, public TWindowPanel {
  Q_DECLARE_TR_FUNCTIONS(TStatusLine)

 public:
  // view tells whether the crop frame is kept (KeepProportions), deviceView the zoom shown.
  TStatusLine(QWidget* form, const TConverterView& view, const TDeviceViewPanel& deviceView);

  QLabel* StatusLabel;
  QPushButton* CompareButton;
  QPushButton* DefaultsButton;
  // Raised by "Compare..." and "Defaults".
  std::function<void()> OnCompare;
  std::function<void()> OnDefaults;

  // The text for what the converter shows.
  void ShowState(TConverter& converter);
  // What the line says without a picture in place of the hint to open one (while the wallpack editor is open);
  // empty for the hint.
  void SetNoPictureText(const QString& text);
  // "Loading NAME..." at once, while a picture loads.
  void ShowLoading(const std::string& fileName);
  // The text with a confirmation ("Saved wall.bmp in /home/me") before it, until the next render or state.
  void ShowNotice(const QString& notice, TConverter& converter);
  // The status text's width with room pixels left for what shows between it and "Compare..."; returns where that
  // room starts.
  int LeaveRoom(int room);
  // "Compare..." on with a wallpaper, and the text.
  void Refresh(TConverter& converter) override;

 private:
  const TConverterView& view_;
  const TDeviceViewPanel& deviceView_;
  QString noPictureText_;
  QString notice_;
};
