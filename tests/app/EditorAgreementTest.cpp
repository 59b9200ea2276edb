// SPDX-License-Identifier: GPL-2.0-or-later
// The wallpack editor and the main window tell one story: the title, the paint box, the small wallpaper box, the
// device view and the status line show the frame chosen in the editor (or, with none chosen, no picture), a fixed
// frame of an opened pack shows its wallpaper and keeps its settings, and the editor opens clear of the picture.

#include <QtTest>
#include <functional>

#include "AppTestSupport.h"
#include "app/QtBridge.h"
#include "app/Unit1.h"
#include "app/Unit2.h"
#include "converter/Wallpack.h"
#include "platform/Graphic.h"

class EditorAgreementTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void cleanup();

  void theWindowShowsTheFrameChosen();
  void aFixedFrameShowsItsWallpaperAndKeepsItsSettings();
  void theEditorOpensBesideThePicture();
  void theEditorOpensClearOfThePictureOnTheScreen();

 private:
  // Opens the editor (make: "Make Wallpack" on files; else the pack file opened directly), runs steps in it and
  // closes it with "Cancel" (discarding any edit).
  void InEditor(bool make, const std::vector<std::string>& files, const std::function<void(TGIFForm&)>& steps);
  // The first way the window contradicts itself, or empty: a title naming another file than the one shown, a
  // wallpaper box, device view or status line that do not show the converter's wallpaper, the status asking for a
  // picture while Open is off.
  QString Disagreement() const;
  TConverter& Conv() { return form_->Converter(); }
  QString StatusText() const { return form_->Status->StatusLabel->text(); }
  // The controls that change a frame's settings.
  std::vector<QWidget*> SettingControls() const;

  QTemporaryDir dir_;
  std::string tall_, black_, grey_, pack_;
  TFakeDialogs::Shared dialogs_;
  std::unique_ptr<TErrorCollector> errors_;
  std::unique_ptr<TForm1> form_;
};

void EditorAgreementTest::initTestCase() {
  QVERIFY(dir_.isValid());
  tall_ = WritePicture(dir_, "tall.bmp", MakeRamp(480, 960));
  black_ = WritePicture(dir_, "black.bmp", MakePicture(120, 100, [](int, int) { return clBlack; }));
  grey_ = WritePicture(dir_, "grey.bmp", MakePicture(300, 50, [](int, int) { return RGB(128, 128, 128); }));
  const std::string white = WritePicture(dir_, "white.bmp", MakePicture(64, 200, [](int, int) { return clWhite; }));
  TWallpack pack;
  for (const std::string& file : {black_, white, grey_}) pack.Add(file, TRenderSettings{});
  pack_ = dir_.filePath("three.gif").toStdString();
  pack.SaveToFile(pack_);
}

void EditorAgreementTest::init() {
  dialogs_ = {};
  errors_ = std::make_unique<TErrorCollector>();
  form_ = std::make_unique<TForm1>();
  form_->SetDialogRunner(std::make_unique<TFakeDialogs>(dialogs_));
  form_->show();
  dialogs_.Answers.push_back(std::vector<std::string>{black_});
  QTest::mouseClick(form_->Button1, Qt::LeftButton);
  QCOMPARE(Conv().LoadedFile(), black_);
}

void EditorAgreementTest::cleanup() {
  form_.reset();
  errors_.reset();
}

void EditorAgreementTest::InEditor(bool make, const std::vector<std::string>& files,
                                   const std::function<void(TGIFForm&)>& steps) {
  bool ran = false;
  form_->OnWallpackDialog = [&](TGIFForm& dialog) {
    QTimer::singleShot(0, &dialog, [&] {
      steps(dialog);
      ran = true;
      errors_->Answers.push_back(2);  // "Discard", should "Cancel" ask
      QTest::mouseClick(dialog.Button1, Qt::LeftButton);
    });
    QTimer::singleShot(20000, &dialog, &QDialog::reject);  // never hang the suite
  };
  if (make) {
    dialogs_.Answers.push_back(files);
    QTest::mouseClick(form_->Button2, Qt::LeftButton);
  } else {
    form_->EditWallpack(files.front(), TForm1::wsPack);
  }
  QVERIFY(ran);
}

QString EditorAgreementTest::Disagreement() const {
  TConverter& c = form_->Converter();
  const std::string& file = c.LoadedFile();
  const QString title = form_->windowTitle();
  for (const std::string& other : {tall_, black_, grey_}) {
    const QString name = QFileInfo(QString::fromStdString(other)).fileName();
    if (title.contains(name) != (other == file)) return QStringLiteral("the title \"%1\"").arg(title);
  }
  if (c.SourceBitmap().Empty() != file.empty()) return QStringLiteral("a picture without its file, or a file without");
  const QImage wallpaper = ToQImage(c.Wallpaper()).convertToFormat(QImage::Format_RGB32);
  if (form_->Image2->isVisible() == c.Wallpaper().Empty()) return QStringLiteral("the wallpaper box shown or not");
  if (!c.Wallpaper().Empty() && form_->Image2->Picture().convertToFormat(QImage::Format_RGB32) != wallpaper)
    return QStringLiteral("the wallpaper box's picture");
  const QImage view = form_->DeviceView->PreviewImage->Picture().convertToFormat(QImage::Format_RGB32);
  if (view.isNull() != wallpaper.isNull()) return QStringLiteral("the device view shown or not");
  if (!view.isNull()) {
    const int zoom = view.width() / wallpaper.width();
    if (zoom < 1 || view.size() != wallpaper.size() * zoom) return QStringLiteral("the device view's size");
    for (int y = 0; y < wallpaper.height(); ++y)
      for (int x = 0; x < wallpaper.width(); ++x)
        if (view.pixel(x * zoom, y * zoom) != wallpaper.pixel(x, y)) return QStringLiteral("the device view's pixels");
  }
  const QString status = StatusText();
  if (!c.SourceBitmap().Empty() &&
      !status.startsWith(QStringLiteral("%1 x %2").arg(c.SourceBitmap().Width()).arg(c.SourceBitmap().Height())))
    return QStringLiteral("the status \"%1\"").arg(status);
  if (!form_->Button1->isEnabled() && status.contains(QStringLiteral("Ctrl+O")))
    return QStringLiteral("the status \"%1\" while Open is off").arg(status);
  return {};
}

std::vector<QWidget*> EditorAgreementTest::SettingControls() const {
  return {form_->CB1,
          form_->RG1,
          form_->RadioGroup1,
          form_->RadioGroup2,
          form_->MaskEdit1,
          form_->MaskEdit2,
          form_->P[0],
          form_->P[3],
          form_->TurnButton,
          form_->MirrorButton,
          form_->Adjust,
          form_->DevicePanel,
          form_->Presets,
          form_->Status->CompareButton,
          form_->Status->DefaultsButton};
}

// "Make Wallpack" on two pictures: with no frame chosen nothing is shown, then each frame chosen is the picture,
// wallpaper, device view, status and title; the frame removed goes with its picture; afterwards the window's own
// picture again.
void EditorAgreementTest::theWindowShowsTheFrameChosen() {
  QVERIFY2(Disagreement().isEmpty(), qPrintable(Disagreement()));
  const struct {
    const char* what;
    std::function<void(TGIFForm&)> run;
    std::string shown;
  } steps[] = {
      {"the editor opened", [](TGIFForm&) {}, ""},
      {"the tall frame chosen", [](TGIFForm& d) { QTest::mouseClick(d.Thumbnails[1], Qt::LeftButton); }, tall_},
      {"a swatch touched", [&](TGIFForm&) { QTest::mouseClick(form_->P[3], Qt::LeftButton); }, tall_},
      {"the grey frame chosen", [](TGIFForm& d) { QTest::mouseClick(d.Thumbnails[0], Qt::LeftButton); }, grey_},
      {"the grey frame removed", [](TGIFForm& d) { QTest::mouseClick(d.RemoveButton, Qt::LeftButton); }, tall_},
      {"the last frame removed", [](TGIFForm& d) { QTest::mouseClick(d.RemoveButton, Qt::LeftButton); }, ""},
  };
  InEditor(true, {grey_, tall_}, [&](TGIFForm& dialog) {
    for (const auto& step : steps) {
      step.run(dialog);
      QVERIFY2(Conv().LoadedFile() == step.shown, step.what);
      const QString disagreement = Disagreement();
      QVERIFY2(disagreement.isEmpty(), qPrintable(QStringLiteral("%1: %2").arg(step.what, disagreement)));
    }
  });
  QCOMPARE(Conv().LoadedFile(), black_);
  QVERIFY2(Disagreement().isEmpty(), qPrintable(Disagreement()));
  QVERIFY2(errors_->Messages.empty(), errors_->Messages.empty() ? "" : errors_->Messages[0].c_str());
}

// A frame of an opened pack has no picture to edit: the window shows its wallpaper in the wallpaper box and the
// device view, says that its settings cannot change, and keeps every setting control off; keys and clicks on them
// change nothing. A frame with a picture turns them on again, and closing the editor gives the window back.
void EditorAgreementTest::aFixedFrameShowsItsWallpaperAndKeepsItsSettings() {
  const auto settingsOff = [&] {
    for (QWidget* control : SettingControls())
      if (control->isEnabled()) return false;
    return true;
  };
  InEditor(false, {pack_}, [&](TGIFForm& dialog) {
    QVERIFY2(Disagreement().isEmpty(), qPrintable(Disagreement()));
    QVERIFY(!form_->windowTitle().contains(QStringLiteral("black.bmp")));

    QTest::mouseClick(dialog.Thumbnails[1], Qt::LeftButton);
    const TWallpackFrame& fixed = dialog.Editor().Pack().Frame(1);
    QVERIFY(fixed.Fixed);
    QCOMPARE(ToQImage(Conv().Wallpaper()), ToQImage(fixed.Wallpaper));
    QVERIFY2(Disagreement().isEmpty(), qPrintable(Disagreement()));
    QVERIFY(form_->windowTitle().startsWith(QStringLiteral("(from the pack) - ")));
    QVERIFY2(StatusText().contains(QStringLiteral("cannot change")), qPrintable(StatusText()));
    QVERIFY(settingsOff());

    // Every way to a setting that stays open: the keys, a click on a control that is off, Defaults.
    form_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    const std::function<void()> touches[] = {
        [&] { QTest::keyClick(form_.get(), Qt::Key_R, Qt::ControlModifier); },
        [&] { QTest::keyClick(form_.get(), Qt::Key_M, Qt::ControlModifier); },
        [&] { QTest::keyClick(form_.get(), Qt::Key_Z, Qt::ControlModifier); },
        [&] { QTest::keyClick(form_.get(), Qt::Key_PageDown, Qt::ControlModifier); },
        [&] { QTest::mouseClick(form_->P[3], Qt::LeftButton); },
        [&] { ClickRadio(form_->RadioGroup1->Button(0)); },
        [&] { QTest::mouseClick(form_->Status->DefaultsButton, Qt::LeftButton); },
    };
    const QImage wallpaper = ToQImage(fixed.Wallpaper);
    const bool edited = dialog.Editor().Edited();
    for (const auto& touch : touches) {
      touch();
      QCOMPARE(ToQImage(Conv().Wallpaper()), wallpaper);
      QCOMPARE(form_->Image2->Picture(), wallpaper);
      QVERIFY2(StatusText().contains(QStringLiteral("cannot change")), qPrintable(StatusText()));
      QVERIFY(form_->Image2->isVisible());
      QCOMPARE(dialog.Editor().Edited(), edited);
      QCOMPARE(ToQImage(dialog.Editor().Pack().Frame(1).Wallpaper), wallpaper);
    }

    // A frame with a picture: every control on again, and its edits taken.
    dialogs_.Answers.push_back(std::vector<std::string>{grey_});
    QTest::mouseClick(dialog.AddButton, Qt::LeftButton);
    QCOMPARE(Conv().LoadedFile(), grey_);
    QVERIFY2(Disagreement().isEmpty(), qPrintable(Disagreement()));
    for (QWidget* control : SettingControls()) QVERIFY(control->isEnabled());
    QTest::mouseClick(form_->P[3], Qt::LeftButton);
    QCOMPARE(dialog.Editor().Pack().Frame(3).Settings.BackgroundLevel, 255);

    QTest::mouseClick(dialog.Thumbnails[0], Qt::LeftButton);
    QVERIFY(settingsOff());
    QVERIFY2(Disagreement().isEmpty(), qPrintable(Disagreement()));
  });
  QCOMPARE(Conv().LoadedFile(), black_);
  QVERIFY2(Disagreement().isEmpty(), qPrintable(Disagreement()));
  for (QWidget* control : SettingControls()) QVERIFY(control->isEnabled());
  QCOMPARE(form_->windowTitle(), QStringLiteral("black.bmp - Korvana Wallpaper Converter 1.0"));
}

// The place rule on computed geometries: clear of the whole window where the screen has room (below it, right of
// it, above it, left of it, next to the picture), else clear of the picture over the rest of the window, else the
// screen's corner farthest from the picture; always within the screen.
void EditorAgreementTest::theEditorOpensBesideThePicture() {
  const QSize dialog(440, 226);
  const struct {
    const char* name;
    QRect picture, window, screen;
    QPoint expected;
  } cases[] = {
      {"below the window", {208, 258, 249, 281}, {200, 250, 1000, 380}, {0, 0, 1400, 900}, {208, 630}},
      {"right of it where below is short", {208, 258, 249, 281}, {200, 250, 1000, 380}, {0, 0, 1700, 800}, {1200, 258}},
      {"above it at the screen's foot", {208, 308, 249, 281}, {200, 300, 1000, 380}, {0, 0, 1280, 720}, {208, 74}},
      {"left of a tall wide window", {468, 108, 249, 281}, {460, 100, 1400, 900}, {0, 0, 1920, 1080}, {20, 108}},
      {"held inside the screen's left edge",
       {-292, 108, 249, 281},
       {-300, 100, 1000, 380},
       {0, 0, 1920, 1080},
       {0, 480}},
      {"a maximised window: right of the picture",
       {0, 0, 1200, 600},
       {0, 0, 1920, 1040},
       {0, 0, 1920, 1040},
       {1200, 0}},
      {"below the picture where its right is short",
       {0, 0, 1800, 700},
       {0, 0, 1920, 1040},
       {0, 0, 1920, 1040},
       {0, 700}},
      {"on a screen the picture fills: the far corner",
       {0, 0, 700, 500},
       {0, 0, 800, 600},
       {0, 0, 800, 600},
       {360, 374}},
      {"a second screen left of the first",
       {-1700, 208, 249, 281},
       {-1708, 200, 1000, 380},
       {-1920, 0, 1920, 1080},
       {-1700, 580}},
  };
  for (const auto& c : cases) {
    const QPoint at = PlaceBesidePicture(dialog, c.picture, c.window, c.screen);
    QVERIFY2(at == c.expected, qPrintable(QStringLiteral("%1: %2, %3").arg(c.name).arg(at.x()).arg(at.y())));
    QVERIFY2(c.screen.contains(QRect(at, dialog)), c.name);
  }
}

// On the test's screen the window is wider than the screen: the editor goes above it, clear of the picture.
void EditorAgreementTest::theEditorOpensClearOfThePictureOnTheScreen() {
  QRect placed, picture;
  InEditor(true, {grey_}, [&](TGIFForm& dialog) {
    placed = dialog.frameGeometry();
    picture = form_->PictureArea();
  });
  const QRect screen = form_->screen()->availableGeometry();
  QVERIFY2(!placed.intersects(picture),
           qPrintable(
               QStringLiteral("%1,%2 %3x%4").arg(placed.x()).arg(placed.y()).arg(placed.width()).arg(placed.height())));
  QVERIFY(screen.contains(placed));
}

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  TApplication app(argc, argv);  // starts the GIF library as the program does
  EditorAgreementTest test;
  return QTest::qExec(&test, argc, argv);
}
#include "EditorAgreementTest.moc"
