// SPDX-License-Identifier: GPL-2.0-or-later
// The device view at the screen's scaling (run at QT_SCALE_FACTOR 1, 1.25 and 1.5): "Fit" takes the largest whole
// number of device pixels a wallpaper pixel at which the wallpaper fits without scroll bars, every zoom shows
// squares of whole device pixels, and the status line names the zoom shown, following every choice.

#include <QScrollBar>
#include <QtTest>
#include <cmath>

#include "AppTestSupport.h"
#include "app/Application.h"
#include "app/Unit1.h"

class DeviceViewScaleTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void fitCountsDevicePixels();
  void fitFitsAndTheStatusFollowsTheZoom();

 private:
  QTemporaryDir dir_;
  std::string tall_;
};

void DeviceViewScaleTest::initTestCase() {
  QVERIFY(dir_.isValid());
  tall_ = WritePicture(dir_, "tall.bmp", MakeRamp(480, 960));
}

// The arithmetic, whatever this run's scaling: a 96 x 92 wallpaper in the view's 288 x 276 window pixels.
void DeviceViewScaleTest::fitCountsDevicePixels() {
  struct Case {
    int item;
    qreal ratio;
    int devicePixels;
  };
  const Case cases[] = {
      // Fit: 288 x 276 window pixels are 360 x 345 device pixels at 125 % (3 a pixel, not the 4 that 3x rounds
      // to), 432 x 414 at 150 % (4, not 5), 576 x 552 at 200 %.
      {0, 1.0, 3},
      {0, 1.25, 3},
      {0, 1.5, 4},
      {0, 2.0, 6},
      // A chosen zoom: its factor times the scaling, rounded (scrolled where larger than the view).
      {1, 1.25, 1},
      {2, 1.25, 3},
      {3, 1.25, 4},
      {3, 1.5, 5},
      {4, 1.5, 6},
  };
  for (const Case& c : cases)
    QVERIFY2(TDeviceViewPanel::DevicePixelsFor(c.item, 96, 92, 288, 276, c.ratio) == c.devicePixels,
             qPrintable(QStringLiteral("item %1 at %2").arg(c.item).arg(c.ratio)));
  // 287 window pixels at 125 % are 358.75 device pixels: 358 whole ones, still 3 a pixel; at 100 % only 2.
  QCOMPARE(TDeviceViewPanel::DevicePixelsFor(0, 96, 92, 287, 400, 1.0), 2);
  QCOMPARE(TDeviceViewPanel::DevicePixelsFor(0, 96, 92, 287, 400, 1.25), 3);
}

void DeviceViewScaleTest::fitFitsAndTheStatusFollowsTheZoom() {
  TErrorCollector errors;
  TFakeDialogs::Shared dialogs;
  TForm1 form;
  form.SetDialogRunner(std::make_unique<TFakeDialogs>(dialogs));
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  dialogs.Answers.push_back(std::vector<std::string>{tall_});
  QTest::mouseClick(form.Button1, Qt::LeftButton);
  QVERIFY(errors.Messages.empty());

  TDeviceViewPanel& view = *form.DeviceView;
  const TBitmap& wallpaper = form.Converter().Wallpaper();
  const qreal ratio = view.devicePixelRatioF();
  const QSize space = view.PreviewArea->maximumViewportSize();
  const QSize deviceSpace(static_cast<int>(std::floor(space.width() * ratio + 1e-9)),
                          static_cast<int>(std::floor(space.height() * ratio + 1e-9)));
  qInfo("scaling %g, view %dx%d", ratio, space.width(), space.height());
  for (int item = 0; item <= 4; ++item) {
    view.ZoomCombo->setCurrentIndex(item);
    const int devicePixels = view.DevicePixels(wallpaper);
    const QImage shown = view.PreviewImage->Picture();
    const QString at = QStringLiteral("item %1: %2 device pixels").arg(item).arg(devicePixels);
    // Square for square in device pixels.
    QVERIFY2(shown.size() == QSize(wallpaper.Width(), wallpaper.Height()) * devicePixels, qPrintable(at));
    QVERIFY2(shown.devicePixelRatio() == ratio, qPrintable(at));
    // The status line names the zoom shown: device pixels over the scaling.
    const QString zoom = QStringLiteral("Zoom %1x").arg(QString::number(devicePixels / ratio, 'g', 3));
    QVERIFY2(form.Status->StatusLabel->text().contains(zoom),
             qPrintable(at + QStringLiteral(": ") + form.Status->StatusLabel->text()));
    if (item == 1 && ratio == 1.0) QVERIFY(form.Status->StatusLabel->text().contains(QStringLiteral("Zoom 1x")));
    if (item != 0) continue;
    // Fit: inside the view with no scroll bar, and one device pixel more would not fit.
    QVERIFY2(wallpaper.Width() * devicePixels <= deviceSpace.width(), qPrintable(at));
    QVERIFY2(wallpaper.Height() * devicePixels <= deviceSpace.height(), qPrintable(at));
    QVERIFY2(wallpaper.Width() * (devicePixels + 1) > deviceSpace.width() ||
                 wallpaper.Height() * (devicePixels + 1) > deviceSpace.height(),
             qPrintable(at));
    QApplication::processEvents();
    QCOMPARE(view.PreviewArea->horizontalScrollBar()->maximum(), 0);
    QCOMPARE(view.PreviewArea->verticalScrollBar()->maximum(), 0);
  }
  QVERIFY(errors.Messages.empty());
}

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  TApplication app(argc, argv);
  DeviceViewScaleTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "DeviceViewScaleTest.moc"
