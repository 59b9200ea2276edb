// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/panels/DeviceViewPanel.h"

#include <QMenu>
#include <algorithm>
#include <cmath>

#include "app/QtBridge.h"
#include "converter/DevicePreview.h"
#include "converter/Quality.h"

using namespace WindowLayout;

namespace {

// Below the zoom and grid controls.
constexpr int kPreviewAreaTop = 46;

}  // namespace

TDeviceViewPanel::TDeviceViewPanel(QWidget* form) : TGroupBox(tr("Device view"), form) {
  setObjectName(QStringLiteral("PreviewBox"));
  setGeometry(kPreviewLeft, 0, kPreviewWidth, kPanelHeight);
  ZoomCombo = new QComboBox(this);
  ZoomCombo->setObjectName(QStringLiteral("ZoomCombo"));
  // The index doubles as the factor: item 0 fits, item 3 is 3x. DevicePixelsFor and Zoom calculate
  // with it, so the order must stay.
  ZoomCombo->addItems({tr("Fit"), tr("1x"), tr("2x"), tr("3x"), tr("4x")});
  ZoomCombo->setGeometry(8, 18, 56, 22);
  GridCheck = new QCheckBox(tr("Pixel grid"), this);
  GridCheck->setObjectName(QStringLiteral("GridCheck"));
  GridCheck->setGeometry(72, 20, 76, 17);
  SeenCheck = new QCheckBox(tr("As seen"), this);
  SeenCheck->setObjectName(QStringLiteral("SeenCheck"));
  SeenCheck->setGeometry(150, 20, 70, 17);
  RecentButton = new QToolButton(this);
  RecentButton->setObjectName(QStringLiteral("RecentButton"));
  RecentButton->setText(tr("Recent"));
  RecentButton->setPopupMode(QToolButton::InstantPopup);
  RecentButton->setMenu(new QMenu(RecentButton));
  RecentButton->setGeometry(kPreviewWidth - 80, 18, 72, 22);

  PreviewArea = new QScrollArea(this);
  PreviewArea->setObjectName(QStringLiteral("PreviewArea"));
  PreviewArea->setFrameShape(QFrame::NoFrame);
  PreviewArea->setAlignment(Qt::AlignCenter);
  PreviewArea->setGeometry(8, kPreviewAreaTop, kPreviewWidth - 16, kPanelHeight - kPreviewAreaTop - 8);
  // Made without a parent because setWidget below hands it to the scroll area, which then owns it.
  PreviewImage = new TImage(nullptr);
  PreviewImage->setObjectName(QStringLiteral("PreviewImage"));
  // Takes no room until Refresh gives it a picture. The scroll area leaves its widget's size alone
  // by default, so Refresh has to resize it each time.
  PreviewImage->resize(0, 0);
  PreviewArea->setWidget(PreviewImage);
  const auto changed = [this] {
    if (OnChange) OnChange();
  };
  // Connected after the items are added, so filling the combo does not count as a change.
  connect(ZoomCombo, &QComboBox::currentIndexChanged, this, changed);
  connect(GridCheck, &QCheckBox::toggled, this, changed);
  connect(SeenCheck, &QCheckBox::toggled, this, changed);
}

// The side, in device pixels, of the square that shows one wallpaper pixel. A chosen zoom is
// scaled by the screen's ratio and rounded: 2x at 1.5 gives 3, 1x at 1.25 gives 1. Item 0 has
// FitPreviewZoom find the side from the space.
int TDeviceViewPanel::DevicePixelsFor(int zoomItem, int width, int height, int spaceWidth, int spaceHeight,
                                      qreal ratio) {
  if (zoomItem > 0) return std::max(1, static_cast<int>(std::lround(zoomItem * ratio)));
  // The space in device pixels, whole ones only: what the squares may fill.
  const auto device = [ratio](int length) { return static_cast<int>(std::floor(length * ratio + 1e-9)); };
  // The 1e-9 added before rounding down saves a pixel where floating point lands just under a
  // whole number: 100 * 1.15 comes to 114.99999999999999 and would give 114.
  return FitPreviewZoom(width, height, device(spaceWidth), device(spaceHeight));
}

int TDeviceViewPanel::DevicePixels(const TBitmap& wallpaper) const {
  // The viewport's size as if no scroll bars were shown, so that bars left by a larger picture do
  // not shrink the next fit.
  const QSize space = PreviewArea->maximumViewportSize();
  return DevicePixelsFor(ZoomCombo->currentIndex(), wallpaper.Width(), wallpaper.Height(), space.width(),
                         space.height(), devicePixelRatioF());
}

int TDeviceViewPanel::Zoom(const TBitmap& wallpaper) const {
  if (ZoomCombo->currentIndex() > 0) return ZoomCombo->currentIndex();
  // Fitted squares of 5 device pixels at ratio 1.5 are 3.33 units wide and count as 3. The lower
  // bound keeps 1 device pixel at that ratio from becoming 0.
  return std::max(1, static_cast<int>(std::floor(DevicePixels(wallpaper) / devicePixelRatioF() + 1e-9)));
}

QString TDeviceViewPanel::ZoomText(const TBitmap& wallpaper) const {
  // The zoom really shown, to three digits, which can differ from the item chosen: 2x at ratio
  // 1.25 is rounded to 3 device pixels, and so reads 2.4.
  return QString::number(DevicePixels(wallpaper) / devicePixelRatioF(), 'g', 3);
}

void TDeviceViewPanel::SettingsOut(TWindowSettings& settings) const {
  settings.Zoom = ZoomCombo->currentIndex();
  settings.Grid = GridCheck->isChecked();
  settings.Seen = SeenCheck->isChecked();
}

void TDeviceViewPanel::SettingsIn(const TWindowSettings& settings) {
  // None of the three is blocked, so each one that changes raises OnChange on its own; values
  // already shown raise nothing.
  ZoomCombo->setCurrentIndex(settings.Zoom);
  GridCheck->setChecked(settings.Grid);
  SeenCheck->setChecked(settings.Seen);
}

void TDeviceViewPanel::Refresh(TConverter& converter) {
  const TBitmap& wallpaper = converter.Wallpaper();
  // Whole device pixels per wallpaper pixel: at 150 % a 2x zoom is 3 x 3 device pixels.
  const qreal ratio = devicePixelRatioF();
  const int devicePixels = DevicePixels(wallpaper);
  // Judged in device pixels, not by the zoom item: 2x allows the grid at ratio 1.5, where it has 3
  // pixels, but not at ratio 1, where it has 2.
  GridCheck->setEnabled(devicePixels >= 3);
  const TDeviceProfile& device = converter.Device;
  SeenCheck->setToolTip(tr("The wallpaper as the eye sees it from %1 mm, its pixels %2 mm apart")
                            .arg(device.DistanceMm)
                            .arg(device.PitchMm));
  const bool grid = GridCheck->isChecked();
  // An empty wallpaper skips SeenWallpaper and goes to DevicePreview as it is, even with "As seen"
  // on.
  QImage image = ToQImage(SeenCheck->isChecked() && !wallpaper.Empty()
                              ? DevicePreview(SeenWallpaper(wallpaper, device), devicePixels, grid)
                              : DevicePreview(wallpaper, devicePixels, grid));
  // Must precede the resize, which reads the size in layout units from it: an image 1800 pixels
  // wide at ratio 1.5 takes 1200 units, so one image pixel falls on one screen pixel.
  image.setDevicePixelRatio(ratio);
  PreviewImage->resize(image.deviceIndependentSize().toSize());
  // Last, because the image is moved away here and its size was still needed above.
  PreviewImage->SetPicture(std::move(image));
}
