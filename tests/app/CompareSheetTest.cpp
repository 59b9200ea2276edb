// SPDX-License-Identifier: GPL-2.0-or-later
// The comparison sheet on the screen it opens on (run on the offscreen platform's 800 x 800 screen, a 1366 x 768
// and a 1920 x 1080 one, KORVANA_SCREEN=WxH): it fits, its tiles whole device pixels where they fit and shrunk where
// not, scrolling only below the smallest tiles; the tile in use marked; "Close" choosing nothing.

#include <QFile>
#include <QScrollBar>
#include <QTimer>
#include <QtTest>
#include <cmath>

#include "AppTestSupport.h"
#include "app/Application.h"
#include "app/CompareDialog.h"
#include "app/Unit1.h"

class CompareSheetTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void cleanup();
  void tilesTakeWholeDevicePixelsOrShrink();
  void sheetFitsItsScreen();
  void marksTheChoiceInUseAndClosesChoosingNothing();

 private:
  // Opens the sheet, runs look on it once shown, then closes it unless look did.
  void WithSheet(const std::function<void(TCompareForm&)>& look);
  QTemporaryDir dir_;
  std::string tall_;
  TFakeDialogs::Shared dialogs_;
  std::unique_ptr<TErrorCollector> errors_;
  std::unique_ptr<TForm1> form_;
};

void CompareSheetTest::initTestCase() {
  QVERIFY(dir_.isValid());
  tall_ = WritePicture(dir_, "tall.bmp", MakeRamp(480, 960));
}

void CompareSheetTest::init() {
  dialogs_ = {};
  errors_ = std::make_unique<TErrorCollector>();
  form_ = std::make_unique<TForm1>();
  form_->SetDialogRunner(std::make_unique<TFakeDialogs>(dialogs_));
  form_->show();
  dialogs_.Answers.push_back(std::vector<std::string>{tall_});
  QTest::mouseClick(form_->Button1, Qt::LeftButton);
}

void CompareSheetTest::cleanup() {
  QVERIFY(errors_->Messages.empty());
  form_.reset();
  errors_.reset();
}

void CompareSheetTest::WithSheet(const std::function<void(TCompareForm&)>& look) {
  bool looked = false;
  form_->OnCompareDialog = [&](TCompareForm& sheet) {
    QTimer::singleShot(0, &sheet, [&] {
      look(sheet);
      looked = true;
      if (sheet.isVisible()) sheet.reject();
    });
    QTimer::singleShot(20000, &sheet, &QDialog::reject);
  };
  QTest::mouseClick(form_->Status->CompareButton, Qt::LeftButton);
  QVERIFY(looked);
}

void CompareSheetTest::tilesTakeWholeDevicePixelsOrShrink() {
  // Tiles side by side 1344 x 644 device pixels at one a pixel.
  struct Case {
    int natural;
    QSizeF room;
    qreal devicePixels;
  };
  const Case cases[] = {
      {1, {1500, 800}, 1},                          // fits: the natural one
      {2, {3000, 1400}, 2},                         // 200 %: two a pixel
      {2, {2000, 1400}, 1},                         // 200 % on a small screen: one, still whole
      {1, {672, 644}, 0.5},                         // half the width: shrunk
      {1, {1344, 322}, 0.5},                        // half the height
      {1, {300, 200}, TCompareForm::MinTileScale},  // smaller than the smallest: the sheet scrolls
  };
  for (const Case& c : cases) {
    const auto fits = [&](qreal scale) { return 1344 * scale <= c.room.width() && 644 * scale <= c.room.height(); };
    QVERIFY2(std::abs(TCompareForm::FitTileDevicePixels(c.natural, fits) - c.devicePixels) <= 0.01,
             qPrintable(QStringLiteral("%1 in %2 x %3").arg(c.natural).arg(c.room.width()).arg(c.room.height())));
  }
}

void CompareSheetTest::sheetFitsItsScreen() {
  WithSheet([&](TCompareForm& sheet) {
    const QRect available = sheet.screen()->availableGeometry();
    const qreal ratio = sheet.devicePixelRatioF();
    qInfo("screen %dx%d, tiles %g device pixels a pixel, sheet %dx%d", available.width(), available.height(),
          sheet.TileDevicePixels, sheet.width(), sheet.height());
    QVERIFY(sheet.width() <= available.width() && sheet.height() <= available.height());
    const QSize tile = sheet.Tiles.front()->size();
    QCOMPARE(tile, (QSizeF(96, 92) * sheet.TileDevicePixels / ratio).toSize());
    if (available.width() >= 1900) {
      // Room for every tile at one device pixel a pixel: device-true, and no scroll bar.
      QCOMPARE(sheet.TileDevicePixels, 1.0);
      QCOMPARE(sheet.Tiles.front()->Picture().size(), QSize(96, 92));
    } else {
      QVERIFY(sheet.TileDevicePixels < 1.0);
    }
    if (sheet.TileDevicePixels > TCompareForm::MinTileScale) {
      QCOMPARE(sheet.Scroll->horizontalScrollBar()->maximum(), 0);
      QCOMPARE(sheet.Scroll->verticalScrollBar()->maximum(), 0);
    }
    // The tile shows the wallpaper whatever its size.
    QCOMPARE(sheet.Tiles.front()->grab().size(), tile);
  });
}

void CompareSheetTest::marksTheChoiceInUseAndClosesChoosingNothing() {
  const int n = DitherModeCount;
  struct Case {
    std::function<void()> choose;
    int tile;  // row-major: n methods a filter
  };
  const Case cases[] = {
      {[] {}, 5 * n + dmFloydSteinberg},  // the design's: Lanczos3, FloydSteinberg
      {[&] { ClickRadio(form_->RadioGroup1->Button(2)); }, 5 * n + dmStucki},
      {[&] { ClickRadio(form_->RadioGroup2->Button(0)); }, 0 * n + dmStucki},
      {[&] { form_->Adjust->MethodCombo->setCurrentIndex(2); }, 0 * n + dmSierra2},
  };
  for (const Case& c : cases) {
    c.choose();
    const int filter = form_->FilterIndex();
    const TDitherMode mode = form_->DitherModeFromControls();
    WithSheet([&](TCompareForm& sheet) {
      QCOMPARE(sheet.Current, c.tile);
      QVERIFY(sheet.CurrentMark != nullptr);
      QVERIFY(sheet.CurrentMark->isVisible());
      QCOMPARE(sheet.CurrentMark->parentWidget(), sheet.Tiles[c.tile]->parentWidget());
      QVERIFY(sheet.Tiles[c.tile]->toolTip().endsWith(QStringLiteral(" (in use)")));
      QCOMPARE(sheet.findChildren<QLabel*>(QStringLiteral("CurrentMark")).size(), 1);
      // The best one keeps its own mark.
      QCOMPARE(sheet.Scores[sheet.Best]->text().endsWith(QStringLiteral(" best")), true);
      QVERIFY(sheet.CloseButton->isVisible());
      QTest::mouseClick(sheet.CloseButton, Qt::LeftButton);
      QVERIFY(!sheet.isVisible());
      QCOMPARE(sheet.result(), static_cast<int>(QDialog::Rejected));
    });
    QCOMPARE(form_->FilterIndex(), filter);
    QCOMPARE(form_->DitherModeFromControls(), mode);
  }
}

int main(int argc, char** argv) {
  // KORVANA_SCREEN=WxH: the offscreen platform with one screen of that size.
  QTemporaryDir configDir;
  if (const QByteArray screen = qgetenv("KORVANA_SCREEN"); !screen.isEmpty()) {
    const QList<QByteArray> size = screen.split('x');
    QFile config(configDir.filePath(QStringLiteral("screens.json")));
    if (size.size() != 2 || !config.open(QIODevice::WriteOnly)) return 2;
    config.write("{\"screens\": [{\"name\": \"test\", \"x\": 0, \"y\": 0, \"width\": " + size[0] +
                 ", \"height\": " + size[1] + ", \"logicalDpi\": 96, \"dpr\": 1}]}");
    config.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config.fileName()));
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  TApplication app(argc, argv);
  CompareSheetTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "CompareSheetTest.moc"
