// SPDX-License-Identifier: GPL-2.0-or-later
// The main window and the wallpack dialog driven through real widget events: clicks, typing, drags; the file
// dialogs and the error box are answered by fakes.

#include <sys/stat.h>

#include <QCheckBox>
#include <QClipboard>
#include <QGroupBox>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QTimer>
#include <QtTest>
#include <cmath>
#include <deque>
#include <fstream>
#include <set>

#include "AppTestSupport.h"
#include "app/Application.h"
#include "app/CalibrateDialog.h"
#include "app/CompareDialog.h"
#include "app/QtBridge.h"
#include "app/QtSettingsStore.h"
#include "app/Unit1.h"
#include "app/Unit2.h"
#include "converter/Calibration.h"
#include "converter/DeviceFile.h"
#include "converter/DevicePresets.h"
#include "converter/DevicePreview.h"
#include "converter/Quality.h"
#include "gifimage/GIFImage.h"
#include "platform/Errors.h"
#include "platform/Graphic.h"

namespace {

const std::set<TColor> kFourGreys = {RGB(0, 0, 0), RGB(128, 128, 128), RGB(192, 192, 192), RGB(255, 255, 255)};

std::set<TColor> Colours(const QImage& image) {
  std::set<TColor> colours;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) colours.insert(FromQColor(image.pixelColor(x, y)));
  return colours;
}

bool Subset(const std::set<TColor>& a, const std::set<TColor>& b) {
  for (TColor c : a)
    if (!b.count(c)) return false;
  return true;
}

}  // namespace

class WindowTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void cleanup();

  void startsAsDesigned();
  void openLoadsTheFirstChosenFile();
  void sizeFieldsFollowTheTwoDigitMask();
  void radioButtonsRunTheirHandlers();
  void swatchesAnswerEitherButton();
  void uncheckingKeepProportionsDisablesFitting();
  void dragMovesTheFrameAndReleaseRenders();
  void saveWritesTheWallpaperBitmap();
  void wallpackConfirmedSavesThreeFrames();
  void wallpackCancelledSavesNothing();
  void wallpackProgressCancels();
  void largePicturesLoadBesideTheWindowAndCancel();
  void errorsShowInTheBoxAndTheProgramGoesOn();
  void readerWarningsShowWithoutABox();
  void thinPicturesOpen();
  void logoClickOpensTheAddress();
  void turnAndMirrorActOnThePictureShown();
  void adjustControlsRenderWithTheirTone();
  void ditherControlsChooseMethodAndOptions();
  void deviceViewShowsTheWallpaperZoomed();
  void deviceViewShowsTheWallpaperAsSeen();
  void settingsAreRememberedAndReset();
  void presetsSetTheControlsAndAreSaved();
  void passThroughRefusesAPictureNotOfTheWallpapersSize();
  void keysMoveTheFrameAndRunCommands();
  void dropsAndPastesOpenPictures();
  void compareSheetShowsAndChoosesEveryPair();
  void compareSheetScoresTilesAndMarksTheBest();
  void tabReachesEveryControl();
  void deviceSettingChoosesAFileAndGoesBack();
  void calibrationDialogShowsTheFramesAndPreselects();
  void calibrationProfileBecomesTheDevice();
  void devicePresetsAreChosenAndTheDeviceSaved();
  void presetsAreRenamedExportedAndImported();
  void calibrationRefusesMatchesThatDoNotRise();

 private:
  // Opens the calibration dialog of the device box and runs check on it once it shows; the dialog is rejected
  // afterwards unless check closed it.
  void Calibrate(const std::function<void(TCalibrateForm&)>& check);
  void Open(const std::string& path);
  TConverter& Conv() { return form_->Converter(); }

  QTemporaryDir dir_;
  std::string ramp_, wide_, tall_, black_, white_, grey_, damaged_;
  TFakeDialogs::Shared dialogs_;
  std::unique_ptr<TErrorCollector> errors_;
  std::unique_ptr<TForm1> form_;
  std::vector<QUrl> opened_;
};

void WindowTest::initTestCase() {
  QVERIFY(dir_.isValid());
  ramp_ = WritePicture(dir_, "ramp.bmp", MakeRamp(200, 150));
  wide_ = WritePicture(dir_, "wide.bmp", MakeRamp(960, 460));
  tall_ = WritePicture(dir_, "tall.bmp", MakeRamp(480, 960));
  black_ = WritePicture(dir_, "black.bmp", MakePicture(120, 100, [](int, int) { return clBlack; }));
  white_ = WritePicture(dir_, "white.gif", MakePicture(64, 200, [](int, int) { return clWhite; }));
  grey_ = WritePicture(dir_, "grey.bmp", MakePicture(300, 50, [](int, int) { return RGB(128, 128, 128); }));
  damaged_ = WriteBytes(dir_, "damaged.bmp", std::string("BM\x10\0\0\0garbage", 13));
}

void WindowTest::init() {
  dialogs_ = {};
  opened_.clear();
  errors_ = std::make_unique<TErrorCollector>();
  form_ = std::make_unique<TForm1>();
  form_->SetDialogRunner(std::make_unique<TFakeDialogs>(dialogs_));
  form_->OpenUrl = [this](const QUrl& url) { opened_.push_back(url); };
  form_->show();
}

void WindowTest::cleanup() {
  form_.reset();
  errors_.reset();
  QVERIFY(QApplication::mouseButtons() == Qt::NoButton);
}

void WindowTest::Calibrate(const std::function<void(TCalibrateForm&)>& check) {
  bool shown = false;
  form_->OnCalibrateDialog = [&](TCalibrateForm& dialog) {
    QTimer::singleShot(0, &dialog, [&] {
      shown = true;
      check(dialog);
      if (dialog.isVisible()) dialog.reject();
    });
    QTimer::singleShot(20000, &dialog, &QDialog::reject);
  };
  form_->DevicePanel->CalibrateAction->trigger();
  form_->OnCalibrateDialog = nullptr;
  QVERIFY(shown);
}

void WindowTest::Open(const std::string& path) {
  dialogs_.Answers.push_back(std::vector<std::string>{path});
  QTest::mouseClick(form_->Button1, Qt::LeftButton);
}

void WindowTest::startsAsDesigned() {
  QCOMPARE(form_->windowTitle(), QStringLiteral("Korvana Wallpaper Converter 1.0"));
  QCOMPARE(form_->font().pixelSize(), 11);
  struct Control {
    const char* name;
    QRect geometry;
    const char* caption;  // nullptr: none to check
  };
  const Control controls[] = {
      {"PaintBox1", {0, 0, 249, 281}, nullptr},
      {"Image2", {264, 0, 96, 92}, nullptr},
      {"Button1", {8, 288, 97, 25}, "Open"},
      {"Button2", {8, 317, 97, 25}, "Make Wallpack"},
      {"Button4", {264, 96, 75, 25}, "Save"},
      {"CB1", {256, 128, 105, 17}, "Keep proportions"},
      {"RG1", {256, 144, 105, 65}, "Fitting"},
      {"RadioGroup1", {256, 216, 105, 129}, "Dithering Method"},
      {"RadioGroup2", {368, 216, 105, 129}, "ResampleFilter"},
      {"Label1", {378, 152, 55, 13}, "Wall Width:"},
      {"Label2", {378, 176, 58, 13}, "Wall Height:"},
      {"MaskEdit1", {440, 148, 25, 21}, nullptr},
      {"MaskEdit2", {440, 172, 25, 21}, nullptr},
      {"GroupBox1", {368, 0, 73, 81}, "Background"},
      {"P0", {8, 16, 25, 25}, nullptr},
      {"P1", {40, 16, 25, 25}, nullptr},
      {"P2", {8, 48, 25, 25}, nullptr},
      {"P3", {40, 48, 25, 25}, nullptr},
      {"Image3", {136, 296, 96, 40}, nullptr},
  };
  for (const Control& c : controls) {
    auto* w = form_->findChild<QWidget*>(QString::fromLatin1(c.name));
    QVERIFY2(w != nullptr, c.name);
    QVERIFY2(w->geometry() == c.geometry, c.name);
    if (c.caption == nullptr) continue;
    QString caption;
    if (auto* b = qobject_cast<QAbstractButton*>(w)) caption = b->text();
    if (auto* l = qobject_cast<QLabel*>(w)) caption = l->text();
    if (auto* g = qobject_cast<QGroupBox*>(w)) caption = g->title();
    QVERIFY2(caption == QString::fromLatin1(c.caption), c.name);
  }
  struct Group {
    TRadioGroup* group;
    QStringList items;
    int selected;
  };
  const Group groups[] = {
      {form_->RG1, {"Fit width", "Fit height", "Custom Fit"}, 0},
      {form_->RadioGroup1, {"Nearest", "FloydSteinberg", "Stucki", "Sierra", "JaJuNI", "SteveArche", "Burkes"}, 1},
      {form_->RadioGroup2, {"Box", "Triangle", "Hermite", "Bell", "B-Spline", "Lanczos3", "Mitchell"}, 5},
  };
  for (const Group& g : groups) {
    QCOMPARE(g.group->Count(), g.items.size());
    for (int i = 0; i < g.group->Count(); ++i) QCOMPARE(g.group->Button(i)->text(), g.items[i]);
    QCOMPARE(g.group->ItemIndex(), g.selected);
  }
  QCOMPARE(form_->RG1->Button(0)->geometry(), QRect(8, 15, 95, 15));  // the platform's arrangement
  QCOMPARE(form_->RadioGroup1->Button(6)->geometry(), QRect(8, 17 + 6 * 15, 95, 15));
  QVERIFY(form_->CB1->isChecked());
  QVERIFY(form_->RG1->isEnabled());
  QCOMPARE(form_->MaskEdit1->Text(), std::string("96"));
  QCOMPARE(form_->MaskEdit2->Text(), std::string("92"));
  QCOMPARE(form_->P[0]->BevelInner(), bvLowered);
  for (int i = 1; i < 4; ++i) QCOMPARE(form_->P[i]->BevelInner(), bvNone);
  QCOMPARE(Conv().BackgroundLevel, 0);
  QCOMPARE(GIFImageDefaultDitherMode, dmFloydSteinberg);
  // A link's hand only where the build gives the logo an address (none by default).
  QCOMPARE(form_->Image3->cursor().shape(), LogoUrl().isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
  // No picture: the paint box shows only the window, the wallpaper is empty, no error was shown.
  form_->PaintBox1->grab();
  QCOMPARE(Colours(form_->PaintBox1->LastPaint()),
           std::set<TColor>{FromQColor(form_->palette().color(QPalette::Window))});
  QVERIFY(form_->Image2->Picture().isNull());
  QVERIFY(errors_->Messages.empty());
}

void WindowTest::openLoadsTheFirstChosenFile() {
  dialogs_.Answers.push_back(std::vector<std::string>{ramp_, grey_});
  QTest::mouseClick(form_->Button1, Qt::LeftButton);
  QCOMPARE(dialogs_.Asked.size(), size_t(1));
  QCOMPARE(dialogs_.Asked[0].Name, std::string("OpenPictureDialog1"));
  QCOMPARE(Conv().SourceBitmap().Width(), 200);
  const QImage wallpaper = form_->Image2->Picture();
  QCOMPARE(wallpaper.size(), QSize(96, 92));
  QCOMPARE(form_->Image2->size(), QSize(96, 92));
  QVERIFY(Subset(Colours(wallpaper), kFourGreys));
  QVERIFY(Colours(wallpaper).size() > 1);
  // The picture fits the paint box and is shown unscaled at its top-left corner.
  form_->PaintBox1->grab();
  const TBitmap ramp = MakeRamp(200, 150);
  QCOMPARE(FromQColor(form_->PaintBox1->LastPaint().pixelColor(150, 100)), ramp.GetPixelColor(150, 100));

  // Cancelling the dialog changes nothing.
  QTest::mouseClick(form_->Button1, Qt::LeftButton);
  QCOMPARE(dialogs_.Asked.size(), size_t(2));
  QCOMPARE(Conv().SourceBitmap().Width(), 200);
  QVERIFY(errors_->Messages.empty());
}

void WindowTest::sizeFieldsFollowTheTwoDigitMask() {
  Open(ramp_);
  struct Case {
    const char* name;
    bool width;
    const char* keys;  // typed over the whole field; "" empties it
    const char* text;  // the field's text afterwards, blanks as spaces
    int size;          // the wallpaper's side that the field sets
  };
  const Case cases[] = {
      {"99 becomes 96", true, "99", "96", 96},
      {"93 becomes 92", false, "93", "92", 92},
      {"a smaller width", true, "50", "50", 50},
      {"a smaller height", false, "40", "40", 40},
      {"one digit is that number", true, "5", "5 ", 5},
      {"one digit in the height", false, "7", "7 ", 7},
      {"an emptied width stays empty and counts as 96", true, "", "  ", 96},
      {"an emptied height stays empty and counts as 92", false, "", "  ", 92},
      {"letters are refused", true, "a7", "7 ", 7},
  };
  for (const Case& c : cases) {
    form_->MaskEdit1->SetText("96");
    form_->MaskEdit2->SetText("92");
    TMaskEdit* field = c.width ? form_->MaskEdit1 : form_->MaskEdit2;
    TypeInto(field, QString::fromLatin1(c.keys));
    QVERIFY2(field->Text() == c.text, c.name);
    QVERIFY2((c.width ? Conv().WallWidth : Conv().WallHeight) == c.size, c.name);
    const QImage wallpaper = form_->Image2->Picture();
    QVERIFY2((c.width ? wallpaper.width() : wallpaper.height()) == c.size, c.name);
  }
  QVERIFY(errors_->Messages.empty());

  // "00" becomes "01": the field's own change handler runs again inside the first. Whatever the one-pixel-high
  // render meets, the user sees at most one box for the one keystroke.
  form_->MaskEdit2->SetText("92");
  TypeInto(form_->MaskEdit2, QStringLiteral("00"));
  QCOMPARE(form_->MaskEdit2->Text(), std::string("01"));
  QVERIFY(errors_->Messages.size() <= 1);
  QCOMPARE(Conv().WallHeight, 1);
}

void WindowTest::radioButtonsRunTheirHandlers() {
  Open(wide_);
  ClickRadio(form_->RadioGroup1->Button(0));
  QCOMPARE(form_->RadioGroup1->ItemIndex(), 0);
  QCOMPARE(GIFImageDefaultDitherMode, dmNearest);
  ClickRadio(form_->RadioGroup1->Button(6));
  QCOMPARE(GIFImageDefaultDitherMode, dmBurkes);

  ClickRadio(form_->RadioGroup2->Button(0));
  QCOMPARE(form_->RadioGroup2->ItemIndex(), 0);
  QCOMPARE(form_->FilterIndex(), 0);

  // Custom fit copies one to one: the frame is active and the filter group disabled.
  ClickRadio(form_->RG1->Button(2));
  QCOMPARE(form_->RG1->ItemIndex(), 2);
  QVERIFY(Conv().FrameActive);
  QVERIFY(!form_->RadioGroup2->isEnabled());
  ClickRadio(form_->RG1->Button(1));  // fit height of 960 x 460: the frame (240, 0, 720, 460)
  QCOMPARE(Conv().CropRect, Rect(240, 0, 720, 460));
  QVERIFY(form_->RadioGroup2->isEnabled());
  QVERIFY(errors_->Messages.empty());
}

void WindowTest::swatchesAnswerEitherButton() {
  Open(wide_);                                // fit width: rows 0 to 22 and 69 to 91 are background
  ClickRadio(form_->RadioGroup1->Button(0));  // Nearest: the background is exactly the chosen grey
  struct Case {
    int swatch;
    Qt::MouseButton button;
    int level;
  };
  const Case cases[] = {
      {2, Qt::RightButton, 192}, {1, Qt::LeftButton, 128}, {3, Qt::MiddleButton, 255}, {0, Qt::RightButton, 0}};
  for (const Case& c : cases) {
    QTest::mouseClick(form_->P[c.swatch], c.button);
    QCOMPARE(Conv().BackgroundLevel, c.level);
    for (int i = 0; i < 4; ++i) QCOMPARE(form_->P[i]->BevelInner(), i == c.swatch ? bvLowered : bvNone);
    const QImage wallpaper = form_->Image2->Picture();
    const TColor grey = RGB(c.level, c.level, c.level);
    for (int y : {0, 22, 69, 91})
      for (int x = 0; x < 96; ++x) QCOMPARE(FromQColor(wallpaper.pixelColor(x, y)), grey);
  }
  // The lowered bevel is drawn: its shadow shows inside the chosen swatch only.
  QTest::mouseClick(form_->P[3], Qt::LeftButton);
  const QImage chosen = form_->P[3]->grab().toImage(), other = form_->P[2]->grab().toImage();
  QCOMPARE(chosen.pixelColor(2, 12), QColor(128, 128, 128));
  QCOMPARE(other.pixelColor(2, 12), QColor(192, 192, 192));
  QVERIFY(errors_->Messages.empty());
}

void WindowTest::uncheckingKeepProportionsDisablesFitting() {
  Open(tall_);  // fit width overflows: the frame is active
  QVERIFY(Conv().FrameActive);
  QTest::mouseClick(form_->CB1, Qt::LeftButton);
  QVERIFY(!form_->CB1->isChecked());
  QVERIFY(!form_->RG1->isEnabled());
  QVERIFY(!Conv().FrameActive);
  QCOMPARE(form_->Image2->Picture().size(), QSize(96, 92));
  QTest::mouseClick(form_->CB1, Qt::LeftButton);
  QVERIFY(form_->RG1->isEnabled());
  QVERIFY(Conv().FrameActive);
  QCOMPARE(Conv().CropRect, Rect(0, 250, 480, 710));
  QVERIFY(errors_->Messages.empty());
}

void WindowTest::dragMovesTheFrameAndReleaseRenders() {
  Open(tall_);
  const TRect start = Conv().CropRect;
  QCOMPARE(start, Rect(0, 250, 480, 710));
  const double scale = Conv().DisplayScale;
  QVERIFY(scale < 1.0);

  // A right-button drag does nothing, and its release renders nothing.
  const QImage before = form_->Image2->Picture();
  QTest::mousePress(form_->PaintBox1, Qt::RightButton, {}, QPoint(40, 100));
  DragTo(form_->PaintBox1, QPoint(40, 130), Qt::RightButton);
  QTest::mouseRelease(form_->PaintBox1, Qt::RightButton, {}, QPoint(40, 130));
  QCOMPARE(Conv().CropRect, start);
  QVERIFY(!Conv().Dragging);

  // Left: press anywhere, move 20 paint-box pixels down, release.
  QTest::mousePress(form_->PaintBox1, Qt::LeftButton, {}, QPoint(200, 10));
  QVERIFY(Conv().Dragging);
  DragTo(form_->PaintBox1, QPoint(200, 30), Qt::LeftButton);
  const auto moved = [&](int edge) { return static_cast<int>(edge + 20.0L / static_cast<long double>(scale)); };
  QCOMPARE(Conv().CropRect, Rect(0, moved(250), 480, moved(710)));
  // The quick preview: plain grey levels, not yet reduced to four.
  QVERIFY(!Subset(Colours(form_->Image2->Picture()), kFourGreys));
  QTest::mouseRelease(form_->PaintBox1, Qt::LeftButton, {}, QPoint(200, 30));
  QVERIFY(!Conv().Dragging);
  QVERIFY(Subset(Colours(form_->Image2->Picture()), kFourGreys));
  QVERIFY(form_->Image2->Picture() != before);

  // The frame is drawn in black where it now is.
  form_->PaintBox1->grab();
  const int top = static_cast<int>(Conv().CropRect.Top * static_cast<long double>(scale));
  QCOMPARE(FromQColor(form_->PaintBox1->LastPaint().pixelColor(60, top)), clBlack);
  QVERIFY(errors_->Messages.empty());
}

void WindowTest::saveWritesTheWallpaperBitmap() {
  // Nothing to save before a picture: the button is off and a click asks for no name.
  QVERIFY(!form_->Button4->isEnabled());
  QTest::mouseClick(form_->Button4, Qt::LeftButton);
  QVERIFY(dialogs_.Asked.empty());
  Open(ramp_);
  QVERIFY(form_->Button4->isEnabled());

  // The extension chooses the kind; a name without one gets ".bmp".
  struct Case {
    const char* typed;
    const char* written;
    const char* magic;
  };
  const Case cases[] = {
      {"saved-wall.bmp", "saved-wall.bmp", "BM"},
      {"saved-wall", "saved-wall.bmp", "BM"},
      {"saved-wall.PNG", "saved-wall.PNG", "\x89PNG"},
      {"saved-wall.gif", "saved-wall.gif", "GIF8"},
  };
  for (const Case& c : cases) {
    const std::string path = dir_.filePath(c.written).toStdString();
    QFile::remove(QString::fromStdString(path));
    dialogs_.Answers.push_back(std::vector<std::string>{dir_.filePath(c.typed).toStdString()});
    QTest::mouseClick(form_->Button4, Qt::LeftButton);
    QCOMPARE(dialogs_.Asked.back().Name, std::string("SavePictureDialog1"));
    const std::string magic = c.magic;
    QVERIFY2(ReadBytes(path).substr(0, magic.size()) == magic, c.typed);
    TPicture reread;
    reread.LoadFromFile(path);
    TBitmap pixels;
    pixels.Assign(*reread.Graphic());
    pixels.SetPixelFormat(pf24bit);
    QVERIFY2(ToQImage(pixels).convertToFormat(QImage::Format_RGB32) ==
                 form_->Image2->Picture().convertToFormat(QImage::Format_RGB32),
             c.typed);
  }
  QVERIFY(errors_->Messages.empty());

  // An extension no kind has: refused in the box, nothing written.
  const std::string refused = dir_.filePath("saved-wall.jpg").toStdString();
  dialogs_.Answers.push_back(std::vector<std::string>{refused});
  QTest::mouseClick(form_->Button4, Qt::LeftButton);
  QVERIFY(!QFile::exists(QString::fromStdString(refused)));
  QCOMPARE(errors_->Messages.size(), size_t(1));
  QVERIFY(QString::fromStdString(errors_->Messages[0]).contains(QStringLiteral("saved-wall.jpg")));
  errors_->Messages.clear();

  // Cancelled: nothing written.
  const std::string other = dir_.filePath("not-written.bmp").toStdString();
  QTest::mouseClick(form_->Button4, Qt::LeftButton);
  QVERIFY(!QFile::exists(QString::fromStdString(other)));
  QVERIFY(errors_->Messages.empty());
}

void WindowTest::wallpackConfirmedSavesThreeFrames() {
  const std::string path = dir_.filePath("pack.gif").toStdString();
  dialogs_.Answers.push_back(std::vector<std::string>{black_, white_, grey_});
  dialogs_.Answers.push_back(std::vector<std::string>{path});
  std::vector<QRect> thumbnails;
  QString title;
  bool imageHidden = false;
  form_->OnWallpackDialog = [&](TGIFForm& dialog) {
    QTimer::singleShot(0, &dialog, [&] {
      title = dialog.windowTitle();
      imageHidden = !form_->Image2->isVisible();
      for (TImage* t : dialog.Thumbnails) thumbnails.push_back(t->geometry());
      QTest::mouseClick(dialog.Button2, Qt::LeftButton);
    });
    QTimer::singleShot(20000, &dialog, &QDialog::reject);  // never hang the suite
  };
  QTest::mouseClick(form_->Button2, Qt::LeftButton);
  QCOMPARE(title, QStringLiteral("WallPack"));
  QVERIFY(imageHidden);
  QVERIFY(form_->Image2->isVisible());
  QCOMPARE(thumbnails, (std::vector<QRect>{{2, 2, 105, 92}, {100, 2, 105, 92}, {198, 2, 105, 92}}));
  QCOMPARE(dialogs_.Asked.back().Name, std::string("SaveGIFDialog"));

  TGIFImage pack;
  pack.LoadFromFile(path);
  QCOMPARE(pack.Images().GetCount(), 3);
  const TColor expected[3] = {clBlack, clWhite, RGB(128, 128, 128)};
  for (int i = 0; i < 3; ++i) {
    TGIFSubImage& frame = *pack.Images().GetImage(i);
    QCOMPARE(frame.Width(), 96);
    QCOMPARE(frame.Height(), 92);
    QCOMPARE(frame.GetActiveColorMap().GetColor(frame.GetPixel(48, 46)), expected[i]);
  }
  QVERIFY(errors_->Messages.empty());
}

void WindowTest::wallpackCancelledSavesNothing() {
  Open(tall_);
  const QImage before = ToQImage(Conv().Wallpaper());
  const QString title = form_->windowTitle();
  dialogs_.Answers.push_back(std::vector<std::string>{black_, white_, grey_});
  int shown = 0;
  form_->OnWallpackDialog = [&](TGIFForm& dialog) {
    QTimer::singleShot(0, &dialog, [&] {
      shown = static_cast<int>(dialog.Thumbnails.size());
      QTest::mouseClick(dialog.Button1, Qt::LeftButton);
    });
    QTimer::singleShot(20000, &dialog, &QDialog::reject);
  };
  QTest::mouseClick(form_->Button2, Qt::LeftButton);
  QCOMPARE(shown, 3);
  QCOMPARE(dialogs_.Asked.size(), size_t(2));  // "Open" and the wallpack's files; no save dialog
  QVERIFY(form_->Image2->isVisible());
  // The window shows again the picture it showed before, not the last file of the list.
  QCOMPARE(Conv().SourceBitmap().Width(), 480);
  QCOMPARE(Conv().SourceBitmap().Height(), 960);
  QCOMPARE(Conv().LoadedFile(), tall_);
  QCOMPARE(ToQImage(Conv().Wallpaper()), before);
  QCOMPARE(form_->windowTitle(), title);
  QVERIFY(errors_->Messages.empty());
}

// A wallpack that takes long shows its progress; "Cancel" there stops it before the next file: nothing is shown or
// saved, and the window goes on.
void WindowTest::wallpackProgressCancels() {
  dialogs_.Answers.push_back(std::vector<std::string>{black_, white_, grey_});
  bool progressShown = false, sheetShown = false;
  form_->OnWallpackDialog = [&](TGIFForm& dialog) {
    dialog.QuietMilliseconds = 0;  // as if each file took long
    QTimer::singleShot(0, &dialog, [&] {
      progressShown = dialog.Progress->isVisible();
      sheetShown = dialog.isVisible();
      dialog.Progress->cancel();
    });
    QTimer::singleShot(20000, &dialog, &QDialog::reject);
  };
  QTest::mouseClick(form_->Button2, Qt::LeftButton);
  QVERIFY(progressShown);
  QVERIFY(!sheetShown);
  QCOMPARE(dialogs_.Asked.size(), size_t(1));  // no save dialog
  QVERIFY(Conv().SourceBitmap().Empty());      // cancelled before the first file
  QVERIFY(form_->Image2->isVisible());
  QVERIFY(errors_->Messages.empty());
}

// Large files and anything but a regular file are read on a thread of their own: they open as "Open" opens them,
// their failures reach the box, and a read that takes long shows a progress box whose Cancel keeps the picture.
void WindowTest::largePicturesLoadBesideTheWindowAndCancel() {
  Open(ramp_);
  const QString title = form_->windowTitle();
  const std::string fifo = dir_.filePath(QStringLiteral("slow.bmp")).toStdString();
  QCOMPARE(::mkfifo(fifo.c_str(), 0600), 0);
  form_->LoadQuietMilliseconds = 0;
  bool shown = false;
  form_->OnLoadProgress = [&](QProgressDialog& progress) {
    shown = true;
    progress.cancel();
  };
  Open(fifo);  // the reader waits for a writer that never comes until the read is cancelled
  QVERIFY(shown);
  QCOMPARE(Conv().LoadedFile(), ramp_);
  QCOMPARE(form_->windowTitle(), title);
  QVERIFY(errors_->Messages.empty());
  { std::ofstream writer(fifo); }  // lets the abandoned read end (on an empty file)

  form_->BackgroundReadBytes = 0;  // every file now
  form_->OnLoadProgress = nullptr;
  Open(black_);
  QCOMPARE(Conv().LoadedFile(), black_);
  QCOMPARE(Conv().Wallpaper().GetPixelColor(40, 40), clBlack);
  Open(damaged_);
  QCOMPARE(errors_->Messages, std::vector<std::string>{"damaged.bmp\nBitmap image is not valid"});
  QCOMPARE(Conv().LoadedFile(), black_);
}

void WindowTest::errorsShowInTheBoxAndTheProgramGoesOn() {
  // The file's name (not its folder) on a line of its own.
  Open(damaged_);
  QCOMPARE(errors_->Messages, std::vector<std::string>{"damaged.bmp\nBitmap image is not valid"});
  Open(ramp_);
  QCOMPARE(errors_->Messages.size(), size_t(1));
  QCOMPARE(Conv().SourceBitmap().Width(), 200);

  // A damaged file in a wallpack ends it there: no dialog, nothing saved, the wallpaper shown again.
  dialogs_.Answers.push_back(std::vector<std::string>{black_, damaged_, grey_});
  bool dialogShown = false;
  form_->OnWallpackDialog = [&](TGIFForm& dialog) {
    QTimer::singleShot(0, &dialog, [&] {
      dialogShown = true;
      dialog.reject();
    });
  };
  QTest::mouseClick(form_->Button2, Qt::LeftButton);
  QVERIFY(!dialogShown);
  QCOMPARE(errors_->Messages, (std::vector<std::string>{"damaged.bmp\nBitmap image is not valid",
                                                        "damaged.bmp\nBitmap image is not valid"}));
  QVERIFY(form_->Image2->isVisible());
  QCOMPARE(Conv().SourceBitmap().Width(), 200);  // the picture shown before, not the last file that loaded
}

// A damaged GIF opens with a notice over the paint box naming the file, no box; a clean file clears it. A wallpack
// counts the other files that warned.
void WindowTest::readerWarningsShowWithoutABox() {
  const std::string cut = dir_.filePath("cut.gif").toStdString();
  QVERIFY(QFile::copy(qEnvironmentVariable("KORVANA_TEST_DATA") + "/gif/hippopotamus.interlaced.truncated.gif",
                      QString::fromStdString(cut)));
  QVERIFY(form_->WarningLabel->isHidden());
  Open(cut);
  QVERIFY(form_->WarningLabel->isVisible());
  QCOMPARE(form_->WarningLabel->text(), QStringLiteral("Warning: cut.gif: Premature end of data"));
  QVERIFY(QApplication::activeModalWidget() == nullptr);
  QVERIFY(errors_->Messages.empty());
  QCOMPARE(Conv().SourceBitmap().Width(), 36);

  Open(ramp_);
  QVERIFY(form_->WarningLabel->isHidden());

  dialogs_.Answers.push_back(std::vector<std::string>{cut, ramp_, cut});
  form_->OnWallpackDialog = [&](TGIFForm& dialog) { QTimer::singleShot(0, &dialog, [&] { dialog.reject(); }); };
  QTest::mouseClick(form_->Button2, Qt::LeftButton);
  QVERIFY(form_->WarningLabel->isVisible());
  QCOMPARE(form_->WarningLabel->text(), QStringLiteral("Warning: cut.gif: Premature end of data (and 1 more file)"));
  QCOMPARE(form_->WarningLabel->toolTip(),
           QStringLiteral("Warning: cut.gif: Premature end of data\nWarning: cut.gif: Premature end of data"));
  QVERIFY(errors_->Messages.empty());
}

// Pictures far thinner than the paint box show one pixel across, and the wallpaper renders at its size.
void WindowTest::thinPicturesOpen() {
  struct Case {
    int w, h, displayW, displayH;
  };
  for (const Case& c : {Case{250, 1, 248, 1}, Case{1, 282, 1, 281}, Case{5000, 3, 248, 1}}) {
    const std::string name = "thin" + std::to_string(c.w) + "x" + std::to_string(c.h) + ".bmp";
    Open(WritePicture(dir_, name, MakeRamp(c.w, c.h)));
    QVERIFY(errors_->Messages.empty());
    QCOMPARE(Conv().DisplayBitmap().Width(), c.displayW);
    QCOMPARE(Conv().DisplayBitmap().Height(), c.displayH);
    QCOMPARE(form_->Image2->Picture().size(), QSize(96, 92));
    QVERIFY(Subset(Colours(form_->Image2->Picture()), kFourGreys));
  }
}

// Ctrl+R and "Turn" turn the picture shown a quarter clockwise, Ctrl+M and "Mirror" mirror it as shown; the state
// is a setting of the window's.
void WindowTest::turnAndMirrorActOnThePictureShown() {
  Open(ramp_);
  QCOMPARE(Conv().SourceSize(), (TPoint{200, 150}));
  form_->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(form_.get()));
  QTest::keyClick(form_.get(), Qt::Key_R, Qt::ControlModifier);
  QCOMPARE(Conv().SourceSize(), (TPoint{150, 200}));
  QCOMPARE(form_->CurrentSettings().Render.Rotate, 90);
  QTest::keyClick(form_.get(), Qt::Key_M, Qt::ControlModifier);
  // Mirrored as shown: the picture turned a quarter and mirrored is the mirror turned three quarters.
  QCOMPARE(Conv().Rotate, 270);
  QVERIFY(Conv().Mirror);
  QTest::mouseClick(form_->TurnButton, Qt::LeftButton);
  QCOMPARE(Conv().Rotate, 0);
  QCOMPARE(Conv().SourceSize(), (TPoint{200, 150}));
  QVERIFY(errors_->Messages.empty());
  form_->ResetToDefaults();
  QCOMPARE(Conv().Rotate, 0);
  QVERIFY(!Conv().Mirror);
  QVERIFY(!form_->TurnButton->toolTip().isEmpty() && form_->MirrorButton->toolTip().contains(QStringLiteral("Ctrl+M")));
}

void WindowTest::logoClickOpensTheAddress() {
  const QImage logo = form_->Image3->Picture();
  QCOMPARE(logo.size(), QSize(96, 40));
  const std::set<TColor> colours = Colours(logo);
  QCOMPARE(colours, (std::set<TColor>{RGB(13, 13, 13), FromQColor(form_->palette().color(QPalette::Window))}));
  QTest::mouseClick(form_->Image3, Qt::LeftButton);
  QCOMPARE(opened_, LogoUrl().isEmpty() ? std::vector<QUrl>{} : std::vector<QUrl>{LogoUrl()});
  // Without an address: nothing opens, no tip points anywhere, no link's hand; with one, it opens.
  form_->SetLogoAddress(QUrl());
  QTest::mouseClick(form_->Image3, Qt::LeftButton);
  QCOMPARE(opened_.size(), LogoUrl().isEmpty() ? size_t(0) : size_t(1));
  QVERIFY(form_->Image3->toolTip().isEmpty());
  QCOMPARE(form_->Image3->cursor().shape(), Qt::ArrowCursor);
  const QUrl page(QStringLiteral("https://example.org/korvana"));
  form_->SetLogoAddress(page);
  opened_.clear();
  QTest::mouseClick(form_->Image3, Qt::LeftButton);
  QCOMPARE(opened_, std::vector<QUrl>{page});
  QVERIFY(form_->Image3->toolTip().contains(page.toDisplayString()));
  QCOMPARE(form_->Image3->cursor().shape(), Qt::PointingHandCursor);
}

void WindowTest::adjustControlsRenderWithTheirTone() {
  // Right of the design's controls, which keep their places (startsAsDesigned), neutral at first.
  QVERIFY(form_->Adjust->geometry().left() >= 473);
  QCOMPARE(form_->Adjust->title(), QStringLiteral("Adjust"));
  QVERIFY(Conv().Tone == TToneSettings{});
  QCOMPARE(form_->Adjust->GammaValue->text(), QStringLiteral("1.00"));
  Open(ramp_);
  const QImage neutral = form_->Image2->Picture();

  form_->Adjust->BrightnessSlider->setValue(-40);
  form_->Adjust->GammaSlider->setValue(150);
  QCOMPARE(Conv().Tone.Brightness, -40);
  QCOMPARE(Conv().Tone.Gamma, 1.5);
  QCOMPARE(form_->Adjust->BrightnessValue->text(), QStringLiteral("-40"));
  QCOMPARE(form_->Adjust->GammaValue->text(), QStringLiteral("1.50"));
  QVERIFY(form_->Image2->Picture() != neutral);

  // Auto: the sliders stop and show what the converter chose; turned off, those values stay and render the same.
  QTest::mouseClick(form_->Adjust->AutoButton, Qt::LeftButton);
  QVERIFY(Conv().Tone.Auto);
  QVERIFY(!form_->Adjust->ContrastSlider->isEnabled());
  QCOMPARE(form_->Adjust->ContrastSlider->value(), Conv().AppliedTone().Contrast);
  QCOMPARE(form_->Adjust->ContrastValue->text(), QString::number(Conv().AppliedTone().Contrast));
  const QImage automatic = form_->Image2->Picture();
  QTest::mouseClick(form_->Adjust->AutoButton, Qt::LeftButton);
  QVERIFY(form_->Adjust->ContrastSlider->isEnabled());
  QCOMPARE(form_->Image2->Picture(), automatic);

  QTest::mouseClick(form_->Adjust->ResetButton, Qt::LeftButton);
  QVERIFY(Conv().Tone == TToneSettings{});
  QCOMPARE(form_->Image2->Picture(), neutral);

  form_->Adjust->LuminanceCheck->click();
  QCOMPARE(Conv().Tone.GreyMode, gmLuminance);
  // The ground option reads the picture again; an opaque picture renders as before.
  form_->Adjust->LuminanceCheck->click();
  form_->Adjust->GroundCheck->click();
  QVERIFY(Conv().Tone.TransparentOnBackground);
  QCOMPARE(form_->Image2->Picture(), neutral);
  QVERIFY(errors_->Messages.empty());
}

void WindowTest::ditherControlsChooseMethodAndOptions() {
  // Neutral at first: the group's Floyd-Steinberg at full strength, without linear light.
  QCOMPARE(form_->Adjust->MethodCombo->currentText(), QStringLiteral("Design's choice"));
  QCOMPARE(form_->Adjust->StrengthValue->text(), QStringLiteral("100 %"));
  QVERIFY(!form_->Adjust->LinearCheck->isChecked());
  QCOMPARE(Conv().DitherMode, dmFloydSteinberg);
  QVERIFY(Conv().DitherOptions == TDitherOptions{});
  Open(ramp_);
  const QImage floyd = form_->Image2->Picture();

  // A method of the combo takes over from the group, which then shows no choice.
  ClickRadio(form_->RadioGroup1->Button(2));
  form_->Adjust->MethodCombo->setCurrentIndex(1);
  QCOMPARE(Conv().DitherMode, dmAtkinson);
  QCOMPARE(form_->RadioGroup1->ItemIndex(), -1);
  const QImage atkinson = form_->Image2->Picture();
  QVERIFY(atkinson != floyd);
  form_->Adjust->StrengthSlider->setValue(40);
  form_->Adjust->LinearCheck->click();
  QVERIFY((Conv().DitherOptions == TDitherOptions{.Strength = 40, .LinearLight = true}));
  QCOMPARE(form_->Adjust->StrengthValue->text(), QStringLiteral("40 %"));
  QVERIFY(form_->Image2->Picture() != atkinson);

  // Strength does nothing for Bayer and Nearest, linear light nothing for Nearest.
  form_->Adjust->MethodCombo->setCurrentIndex(5);
  QCOMPARE(Conv().DitherMode, dmBayer8);
  QVERIFY(!form_->Adjust->StrengthSlider->isEnabled());
  QVERIFY(form_->Adjust->LinearCheck->isEnabled());

  // "Design's choice" returns to the group's last item; a click in the group takes it from the combo.
  form_->Adjust->MethodCombo->setCurrentIndex(0);
  QCOMPARE(form_->RadioGroup1->ItemIndex(), 2);
  QCOMPARE(Conv().DitherMode, dmStucki);
  QVERIFY(form_->Adjust->StrengthSlider->isEnabled());
  form_->Adjust->MethodCombo->setCurrentIndex(4);
  ClickRadio(form_->RadioGroup1->Button(0));
  QCOMPARE(form_->Adjust->MethodCombo->currentIndex(), 0);
  QCOMPARE(Conv().DitherMode, dmNearest);
  QVERIFY(!form_->Adjust->StrengthSlider->isEnabled());
  QVERIFY(!form_->Adjust->LinearCheck->isEnabled());

  // Reset: the group's method (which a reset leaves chosen), full strength, no linear light.
  ClickRadio(form_->RadioGroup1->Button(1));
  form_->Adjust->MethodCombo->setCurrentIndex(2);
  QTest::mouseClick(form_->Adjust->ResetButton, Qt::LeftButton);
  QCOMPARE(form_->Adjust->MethodCombo->currentIndex(), 0);
  QCOMPARE(form_->RadioGroup1->ItemIndex(), 1);
  QCOMPARE(form_->Adjust->StrengthSlider->value(), 100);
  QVERIFY(!form_->Adjust->LinearCheck->isChecked());
  QCOMPARE(Conv().DitherMode, dmFloydSteinberg);
  QVERIFY(Conv().DitherOptions == TDitherOptions{});
  QCOMPARE(form_->Image2->Picture(), floyd);
  QVERIFY(errors_->Messages.empty());
}

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  TApplication app(argc, argv);  // starts the GIF library as the program does
  WindowTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "WindowTest.moc"

// "Device view": the wallpaper's own pixels as squares (3x fits the view), other zooms from the combo, the grid
// from 3x on, and every change followed, the drag's quick preview included.
void WindowTest::deviceViewShowsTheWallpaperZoomed() {
  QVERIFY(form_->DeviceView->PreviewImage->Picture().isNull());
  Open(tall_);
  // The view's picture is the wallpaper shown by Image2, square for square.
  const auto shows = [&](int zoom, bool grid) {
    const QImage wall = form_->Image2->Picture().convertToFormat(QImage::Format_RGB32);
    const QImage view = form_->DeviceView->PreviewImage->Picture().convertToFormat(QImage::Format_RGB32);
    if (view.size() != wall.size() * zoom || form_->DeviceView->PreviewImage->size() != view.size()) return false;
    for (int y = 0; y < view.height(); ++y)
      for (int x = 0; x < view.width(); ++x) {
        const bool line = grid && (x % zoom == 0 || y % zoom == 0);
        const QRgb square = wall.pixel(x / zoom, y / zoom);
        const QRgb expected = line ? ToQColor(PreviewGridLine(FromQColor(QColor(square)))).rgb() : square;
        if (view.pixel(x, y) != expected) return false;
      }
    return true;
  };
  QCOMPARE(form_->DeviceView->ZoomCombo->currentText(), QStringLiteral("Fit"));
  QCOMPARE(form_->DeviceView->Zoom(Conv().Wallpaper()), 3);
  QVERIFY(shows(3, false));
  form_->DeviceView->GridCheck->setChecked(true);
  QVERIFY(shows(3, true));
  form_->DeviceView->ZoomCombo->setCurrentIndex(2);
  QVERIFY(!form_->DeviceView->GridCheck->isEnabled());
  QVERIFY(shows(2, false));
  form_->DeviceView->ZoomCombo->setCurrentIndex(4);
  QVERIFY(shows(4, true));

  // A smaller wallpaper, a drag (its grey preview, then the release's render).
  TypeInto(form_->MaskEdit2, QStringLiteral("40"));
  QVERIFY(Conv().FrameActive);
  QVERIFY(shows(4, true));
  form_->DeviceView->GridCheck->setChecked(false);
  QTest::mousePress(form_->PaintBox1, Qt::LeftButton, {}, QPoint(100, 10));
  DragTo(form_->PaintBox1, QPoint(100, 40), Qt::LeftButton);
  QVERIFY(!Subset(Colours(form_->DeviceView->PreviewImage->Picture()), kFourGreys));
  QVERIFY(shows(4, false));
  QTest::mouseRelease(form_->PaintBox1, Qt::LeftButton, {}, QPoint(100, 40));
  QVERIFY(Subset(Colours(form_->DeviceView->PreviewImage->Picture()), kFourGreys));
  QVERIFY(shows(4, false));
  QVERIFY(errors_->Messages.empty());
}

// "As seen": the wallpaper low-passed by the eye model at the device's viewing, zoomed and gridded as the device
// pixels are; off by default and again when turned off.
void WindowTest::deviceViewShowsTheWallpaperAsSeen() {
  Open(tall_);
  QVERIFY(!form_->DeviceView->SeenCheck->isChecked());
  const QImage plain = form_->DeviceView->PreviewImage->Picture();
  const auto expected = [&](bool grid) {
    return ToQImage(DevicePreview(SeenWallpaper(Conv().Wallpaper(), Conv().Device), 3, grid))
        .convertToFormat(QImage::Format_RGB32);
  };
  form_->DeviceView->SeenCheck->setChecked(true);
  QImage seen = form_->DeviceView->PreviewImage->Picture().convertToFormat(QImage::Format_RGB32);
  QCOMPARE(seen, expected(false));
  QVERIFY(!Subset(Colours(seen), kFourGreys));
  form_->DeviceView->GridCheck->setChecked(true);
  QCOMPARE(form_->DeviceView->PreviewImage->Picture().convertToFormat(QImage::Format_RGB32), expected(true));
  // Another method: the view follows the render.
  ClickRadio(form_->RadioGroup1->Button(2));
  QCOMPARE(form_->DeviceView->PreviewImage->Picture().convertToFormat(QImage::Format_RGB32), expected(true));
  form_->DeviceView->GridCheck->setChecked(false);
  ClickRadio(form_->RadioGroup1->Button(1));
  form_->DeviceView->SeenCheck->setChecked(false);
  QCOMPARE(form_->DeviceView->PreviewImage->Picture(), plain);
  QVERIFY(errors_->Messages.empty());
}

// Every setting goes round through QSettings (a file of the test's own); "Defaults" returns to the design's
// settings and so to the design's wallpaper, byte for byte; an empty store changes nothing.
void WindowTest::settingsAreRememberedAndReset() {
  const QString file = dir_.filePath(QStringLiteral("settings.ini"));
  QFile::remove(file);
  const auto store = [&] {
    return std::make_unique<TQtSettingsStore>(std::make_unique<QSettings>(file, QSettings::IniFormat));
  };
  form_->UseSettings(store());
  QCOMPARE(form_->CurrentSettings(), TWindowSettings{});
  Open(tall_);
  const QImage designed = form_->Image2->Picture();

  // Changed through the controls, as a user would.
  TypeInto(form_->MaskEdit1, QStringLiteral("5"));
  ClickRadio(form_->RG1->Button(1));
  ClickRadio(form_->RadioGroup2->Button(0));
  ClickRadio(form_->RadioGroup1->Button(3));
  form_->Adjust->MethodCombo->setCurrentIndex(2);
  form_->Adjust->StrengthSlider->setValue(40);
  form_->Adjust->LinearCheck->setChecked(true);
  form_->Adjust->ResampleLightCheck->setChecked(true);
  QCOMPARE(Conv().ResampleLight, TResampleLight::Linear);
  form_->Adjust->ResampleAlignCheck->setChecked(true);
  QCOMPARE(Conv().ResampleAlign, TResampleAlign::Areas);
  form_->Adjust->BrightnessSlider->setValue(10);
  form_->Adjust->GammaSlider->setValue(150);
  form_->Adjust->LuminanceCheck->setChecked(true);
  QTest::mouseClick(form_->P[2], Qt::LeftButton);
  form_->DeviceView->ZoomCombo->setCurrentIndex(4);
  form_->DeviceView->GridCheck->setChecked(true);
  form_->DeviceView->SeenCheck->setChecked(true);
  dialogs_.Answers.push_back(std::vector<std::string>{dir_.filePath("remembered.png").toStdString()});
  QTest::mouseClick(form_->Button4, Qt::LeftButton);
  const TWindowSettings changed = form_->CurrentSettings();
  QCOMPARE(changed.Render.WallWidth, 5);
  QCOMPARE(changed.Render.Fitting, 1);
  QCOMPARE(changed.BackgroundSwatch(), 2);
  QCOMPARE(changed.DesignDither, 3);
  QCOMPARE(changed.MoreMethodItem(), 2);
  QVERIFY(changed.Seen);
  QCOMPARE(changed.Folders.at("SavePictureDialog1"), dir_.path().toStdString());
  QCOMPARE(changed.RecentFiles, std::vector<std::string>{tall_});
  const QImage changedWall = form_->Image2->Picture();
  form_->close();

  // The next run shows them all, and renders the same wallpaper from them.
  form_ = std::make_unique<TForm1>();
  form_->SetDialogRunner(std::make_unique<TFakeDialogs>(dialogs_));
  form_->UseSettings(store());
  form_->show();
  QCOMPARE(form_->CurrentSettings(), changed);
  QCOMPARE(form_->MaskEdit1->Text(), std::string("5 "));
  QCOMPARE(form_->RadioGroup1->ItemIndex(), -1);
  QCOMPARE(Conv().DitherMode, dmSierra2);
  QCOMPARE(Conv().BackgroundLevel, 192);
  QCOMPARE(Conv().Tone.GreyMode, gmLuminance);
  QCOMPARE(Conv().ResampleLight, TResampleLight::Linear);
  QCOMPARE(Conv().ResampleAlign, TResampleAlign::Areas);
  dialogs_.Answers.push_back(std::vector<std::string>{tall_});
  QTest::mouseClick(form_->Button1, Qt::LeftButton);
  QCOMPARE(dialogs_.Asked.back().Folder, dir_.path().toStdString());  // the open dialog was last used there too
  QCOMPARE(form_->Image2->Picture(), changedWall);

  // "Defaults": the design's settings and wallpaper; the folders and recent files stay.
  QTest::mouseClick(form_->Status->DefaultsButton, Qt::LeftButton);
  TWindowSettings defaults;
  defaults.Folders = changed.Folders;
  defaults.RecentFiles = changed.RecentFiles;
  QCOMPARE(form_->CurrentSettings(), defaults);
  QCOMPARE(form_->RadioGroup1->ItemIndex(), 1);
  QCOMPARE(Conv().DitherMode, dmFloydSteinberg);
  QCOMPARE(Conv().BackgroundLevel, 0);
  QCOMPARE(Conv().Tone, TToneSettings{});
  QCOMPARE(Conv().ResampleLight, TResampleLight::CodeValues);
  QCOMPARE(Conv().ResampleAlign, TResampleAlign::Ends);
  QCOMPARE(form_->Image2->Picture(), designed);
  QVERIFY(errors_->Messages.empty());
}

// "Pass through" renders at once: a picture not of the wallpaper's size is refused in the error box and leaves no
// wallpaper; unchecked, the picture renders as before. The setting is one of the window's settings.
void WindowTest::passThroughRefusesAPictureNotOfTheWallpapersSize() {
  TPresetsPanel& presets = *form_->Presets;
  Open(ramp_);
  QVERIFY(!form_->Converter().Wallpaper().Empty());
  presets.PassThroughCheck->setChecked(true);
  QVERIFY(form_->Converter().PassThrough);
  QVERIFY(form_->CurrentSettings().Render.PassThrough);
  QCOMPARE(errors_->Messages.size(), std::size_t{1});
  QVERIFY2(errors_->Messages[0].ends_with("Pass-through: the picture is 200 x 150 pixels, not the wallpaper's 96 x 92"),
           errors_->Messages[0].c_str());
  QVERIFY(form_->Converter().Wallpaper().Empty());
  presets.PassThroughCheck->setChecked(false);
  QVERIFY(!form_->Converter().PassThrough);
  QVERIFY(!form_->Converter().Wallpaper().Empty());
  QCOMPARE(errors_->Messages.size(), std::size_t{1});
}

// Arrow keys in the picture move the frame by one source pixel, ten with Shift, held inside as a drag is; the
// window's shortcuts run their commands; title and status line follow the picture.
// "Best for the device" sets the controls; a preset saved keeps the settings shown, comes back when chosen,
// survives "Defaults" and goes with the remembered settings; a name refused shows in the error box.
void WindowTest::presetsSetTheControlsAndAreSaved() {
  TPresetsPanel& presets = *form_->Presets;
  QCOMPARE(presets.PresetCombo->count(), 2);
  QVERIFY(!presets.DeleteButton->isEnabled());
  Open(ramp_);
  QCOMPARE(form_->Converter().DestRect.Width(), 95);  // the design's fit of 200 x 150
  emit presets.PresetCombo->activated(1);
  QVERIFY(form_->Adjust->LuminanceCheck->isChecked());
  QVERIFY(form_->Adjust->LinearCheck->isChecked());
  QVERIFY(presets.RoundFitCheck->isChecked());
  QVERIFY(form_->Adjust->ResampleLightCheck->isChecked());
  QVERIFY(form_->Adjust->ResampleAlignCheck->isChecked());
  QCOMPARE(form_->Converter().DestRect.Width(), 96);
  QCOMPARE(form_->CurrentSettings().Render, BuiltInPreset("best")->Settings);

  ClickRadio(form_->RadioGroup1->Button(2));  // Stucki over the best preset
  std::deque<std::optional<std::string>> names = {std::string("stucki best"), std::string("Design's choice"),
                                                  std::nullopt};
  presets.AskName = [&names]() {
    std::optional<std::string> name = names.front();
    names.pop_front();
    return name;
  };
  QTest::mouseClick(presets.SaveButton, Qt::LeftButton);
  QCOMPARE(presets.PresetCombo->count(), 3);
  QCOMPARE(presets.PresetCombo->currentText(), QStringLiteral("stucki best"));
  QVERIFY(presets.DeleteButton->isEnabled());
  const TRenderSettings saved = form_->CurrentSettings().Render;
  QCOMPARE(presets.Saved().at(0).Settings, saved);
  QTest::mouseClick(presets.SaveButton, Qt::LeftButton);
  QCOMPARE(errors_->Messages, std::vector<std::string>{"\"Design's choice\" is a built-in preset's name"});
  QTest::mouseClick(presets.SaveButton, Qt::LeftButton);  // cancelled
  QCOMPARE(presets.PresetCombo->count(), 3);

  emit presets.PresetCombo->activated(0);
  QCOMPARE(form_->CurrentSettings().Render, TRenderSettings{});
  QCOMPARE(form_->Converter().DestRect.Width(), 95);
  emit presets.PresetCombo->activated(2);
  QCOMPARE(form_->CurrentSettings().Render, saved);
  QCOMPARE(form_->RadioGroup1->ItemIndex(), 2);

  form_->ResetToDefaults();
  QCOMPARE(presets.Saved().size(), std::size_t{1});
  TMemorySettingsStore store;
  SaveWindowSettings(store, form_->CurrentSettings());
  QCOMPARE(LoadWindowSettings(store).Presets, presets.Saved());

  presets.PresetCombo->setCurrentIndex(2);
  QTest::mouseClick(presets.DeleteButton, Qt::LeftButton);
  QVERIFY(presets.Saved().empty());
  QCOMPARE(presets.PresetCombo->count(), 2);
}

void WindowTest::keysMoveTheFrameAndRunCommands() {
  QCOMPARE(form_->windowTitle(), QStringLiteral("Korvana Wallpaper Converter 1.0"));
  QVERIFY(form_->Status->StatusLabel->text().contains(QStringLiteral("Open a picture")));
  form_->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(form_.get()));
  dialogs_.Answers.push_back(std::vector<std::string>{tall_});
  QTest::keyClick(form_.get(), Qt::Key_O, Qt::ControlModifier);
  QCOMPARE(dialogs_.Asked.back().Name, std::string("OpenPictureDialog1"));
  QCOMPARE(form_->windowTitle(), QStringLiteral("tall.bmp - Korvana Wallpaper Converter 1.0"));
  QVERIFY(form_->Status->StatusLabel->text().contains(QStringLiteral("480 x 960 pixels")));
  QVERIFY(form_->Status->StatusLabel->text().contains(QStringLiteral("crop 0, 250, 480 x 460")));

  form_->PaintBox1->setFocus();
  struct Case {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int top;
  };
  const Case cases[] = {{Qt::Key_Down, Qt::NoModifier, 251},
                        {Qt::Key_Down, Qt::ShiftModifier, 261},
                        {Qt::Key_Up, Qt::NoModifier, 260},
                        {Qt::Key_Left, Qt::NoModifier, 260},
                        {Qt::Key_Right, Qt::ShiftModifier, 260}};  // the frame is the picture's width
  for (const Case& c : cases) {
    QTest::keyClick(form_->PaintBox1, c.key, c.modifiers);
    QCOMPARE(Conv().CropRect.Top, c.top);
  }
  for (int i = 0; i < 30; ++i) QTest::keyClick(form_->PaintBox1, Qt::Key_Down, Qt::ShiftModifier);
  QCOMPARE(Conv().CropRect, Rect(0, 500, 480, 960));
  QVERIFY(Subset(Colours(form_->Image2->Picture()), kFourGreys));
  QVERIFY(form_->Status->StatusLabel->text().contains(QStringLiteral("crop 0, 500, 480 x 460")));

  // Ctrl+S asks for a name the first time, then saves there again; Ctrl+Shift+S always asks.
  const std::string first = dir_.filePath("keys.bmp").toStdString(), second = dir_.filePath("keys2.gif").toStdString();
  dialogs_.Answers.push_back(std::vector<std::string>{first});
  QTest::keyClick(form_.get(), Qt::Key_S, Qt::ControlModifier);
  const size_t asked = dialogs_.Asked.size();
  QFile::remove(QString::fromStdString(first));
  QTest::keyClick(form_.get(), Qt::Key_S, Qt::ControlModifier);
  QCOMPARE(dialogs_.Asked.size(), asked);
  QVERIFY(QFile::exists(QString::fromStdString(first)));
  dialogs_.Answers.push_back(std::vector<std::string>{second});
  QTest::keyClick(form_.get(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
  QCOMPARE(dialogs_.Asked.size(), asked + 1);
  QCOMPARE(ReadBytes(second).substr(0, 4), std::string("GIF8"));
  QVERIFY(errors_->Messages.empty());

  QTest::keyClick(form_.get(), Qt::Key_W, Qt::ControlModifier);
  QVERIFY(!form_->isVisible());
}

// One file dropped opens; several (or one on "Make Wallpack") make a wallpack. Ctrl+V opens a file named on the
// clipboard, or the picture data itself.
void WindowTest::dropsAndPastesOpenPictures() {
  const auto drop = [&](const std::vector<std::string>& files, QPoint at) {
    QMimeData data;
    QList<QUrl> urls;
    for (const std::string& f : files) urls << QUrl::fromLocalFile(QString::fromStdString(f));
    data.setUrls(urls);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form_.get(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form_.get(), &dropped);
    QCoreApplication::processEvents();
  };
  drop({ramp_}, QPoint(100, 100));
  QCOMPARE(Conv().SourceBitmap().Width(), 200);
  QCOMPARE(Conv().LoadedFile(), ramp_);

  int thumbnails = 0;
  form_->OnWallpackDialog = [&](TGIFForm& dialog) {
    QTimer::singleShot(0, &dialog, [&] {
      thumbnails = static_cast<int>(dialog.Thumbnails.size());
      QTest::mouseClick(dialog.Button1, Qt::LeftButton);
    });
    QTimer::singleShot(20000, &dialog, &QDialog::reject);
  };
  drop({black_, white_, grey_}, QPoint(100, 100));
  QCOMPARE(thumbnails, 3);
  // Events reach the window in its own coordinates, where the menu bar lies above the design's controls.
  drop({black_}, form_->Button2->mapTo(form_.get(), form_->Button2->rect().center()));
  QCOMPARE(thumbnails, 1);

  form_->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(form_.get()));
  auto* urls = new QMimeData;
  urls->setUrls({QUrl::fromLocalFile(QString::fromStdString(tall_))});
  QGuiApplication::clipboard()->setMimeData(urls);
  QTest::keyClick(form_.get(), Qt::Key_V, Qt::ControlModifier);
  QCOMPARE(Conv().LoadedFile(), tall_);

  const QImage picture = ToQImage(MakeRamp(120, 90));
  QGuiApplication::clipboard()->setImage(picture);
  QTest::keyClick(form_.get(), Qt::Key_V, Qt::ControlModifier);
  QCOMPARE(ToQImage(Conv().SourceBitmap()), picture);
  QVERIFY(form_->windowTitle().startsWith(QStringLiteral("Pasted picture 1.png - ")));
  QVERIFY(errors_->Messages.empty());
}

// "Compare...": a labelled tile per filter and method, each the wallpaper that choice renders; a click applies it.
void WindowTest::compareSheetShowsAndChoosesEveryPair() {
  QVERIFY(!form_->Status->CompareButton->isEnabled());
  Open(tall_);
  QVERIFY(form_->Status->CompareButton->isEnabled());
  struct Case {
    int tile;  // row-major: DitherModeCount methods a filter
    int filter;
    TDitherMode mode;
  };
  const int n = DitherModeCount;
  const Case cases[] = {{0 * n + 2, 0, dmStucki},
                        {6 * n + 8, 6, dmSierra2},
                        {3 * n + 11, 3, dmBayer8},
                        {4 * n + dmDbs, 4, dmDbs},
                        {5 * n + 1, 5, dmFloydSteinberg}};
  for (const Case& c : cases) {
    QImage tile;
    QString tip;
    int count = 0;
    form_->OnCompareDialog = [&](TCompareForm& sheet) {
      QTimer::singleShot(0, &sheet, [&] {
        count = static_cast<int>(sheet.Tiles.size());
        tile = sheet.Tiles[c.tile]->Picture();
        tip = sheet.Tiles[c.tile]->toolTip();
        QTest::mouseClick(sheet.Tiles[c.tile], Qt::LeftButton);
      });
      QTimer::singleShot(20000, &sheet, &QDialog::reject);
    };
    QTest::mouseClick(form_->Status->CompareButton, Qt::LeftButton);
    QCOMPARE(count, 7 * n);
    QCOMPARE(form_->FilterIndex(), c.filter);
    QCOMPARE(Conv().DitherMode, c.mode);
    QCOMPARE(form_->DitherModeFromControls(), c.mode);
    QVERIFY2(tip.startsWith(form_->RadioGroup2->Button(c.filter)->text()), qPrintable(tip));
    QCOMPARE(tile.convertToFormat(QImage::Format_RGB32),
             form_->Image2->Picture().convertToFormat(QImage::Format_RGB32));
    // The tile's score is the status line's once it is chosen (the greys' shares follow it there).
    const QString score = tip.mid(tip.indexOf(QStringLiteral(": ")) + 2);
    QVERIFY2(score.startsWith(QStringLiteral("WSNR ")), qPrintable(tip));
    QVERIFY2(form_->Status->StatusLabel->text().contains(QStringLiteral("   ") + score + QStringLiteral(", greys: ")),
             qPrintable(form_->Status->StatusLabel->text()));
  }
  QVERIFY(errors_->Messages.empty());
}

// Every tile shows its WSNR; the highest is marked "best" and is the only one marked.
void WindowTest::compareSheetScoresTilesAndMarksTheBest() {
  Open(tall_);
  const std::vector<TComparisonTile> tiles = Conv().RenderComparison();
  std::vector<TQualityScore> scores;
  scores.reserve(tiles.size());
  for (const TComparisonTile& tile : tiles) scores.push_back(tile.Score);
  QStringList texts;
  int best = -2;
  form_->OnCompareDialog = [&](TCompareForm& sheet) {
    QTimer::singleShot(0, &sheet, [&] {
      for (QLabel* label : sheet.Scores) texts.append(label->text());
      best = sheet.Best;
      sheet.reject();
    });
    QTimer::singleShot(20000, &sheet, &QDialog::reject);
  };
  QTest::mouseClick(form_->Status->CompareButton, Qt::LeftButton);
  QCOMPARE(texts.size(), static_cast<qsizetype>(tiles.size()));
  QCOMPARE(best, static_cast<int>(BestScore(scores)));
  for (int i = 0; i < texts.size(); ++i) {
    const QString wsnr = QString::fromStdString(WsnrText(scores[static_cast<std::size_t>(i)].Wsnr));
    QCOMPARE(texts[i], i == best ? wsnr + QStringLiteral(" best") : wsnr);
    QVERIFY(scores[static_cast<std::size_t>(i)].Wsnr <= scores[static_cast<std::size_t>(best)].Wsnr);
  }
  QVERIFY(errors_->Messages.empty());
}

// Tab walks through every control the mouse can use (a radio group is one stop); Space on a swatch chooses it.
void WindowTest::tabReachesEveryControl() {
  Open(tall_);
  form_->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(form_.get()));
  form_->PaintBox1->setFocus();
  std::set<QWidget*> reached;
  for (int i = 0; i < 80; ++i) {
    reached.insert(QApplication::focusWidget());
    // A radio group is one stop; the arrow keys move within it.
    if (auto* group = dynamic_cast<TRadioGroup*>(QApplication::focusWidget()->parentWidget())) reached.insert(group);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  QWidget* const controls[] = {form_->PaintBox1,
                               form_->Button1,
                               form_->Button2,
                               form_->Button4,
                               form_->CB1,
                               form_->RG1,
                               form_->MaskEdit1,
                               form_->MaskEdit2,
                               form_->RadioGroup1,
                               form_->RadioGroup2,
                               form_->Adjust->BrightnessSlider,
                               form_->Adjust->ContrastSlider,
                               form_->Adjust->GammaSlider,
                               form_->Adjust->AutoButton,
                               form_->Adjust->ResetButton,
                               form_->Adjust->LuminanceCheck,
                               form_->Adjust->GroundCheck,
                               form_->Adjust->MethodCombo,
                               form_->Adjust->StrengthSlider,
                               form_->Adjust->LinearCheck,
                               form_->Adjust->ResampleLightCheck,
                               form_->Adjust->ResampleAlignCheck,
                               form_->DeviceView->ZoomCombo,
                               form_->DeviceView->GridCheck,
                               form_->DeviceView->SeenCheck,
                               form_->DeviceView->RecentButton,
                               form_->Status->CompareButton,
                               form_->Status->DefaultsButton};
  for (QWidget* control : controls) {
    QVERIFY2(reached.count(control) == 1, qPrintable(control->objectName() + control->property("text").toString()));
  }
  form_->P[3]->setFocus();
  QTest::keyClick(form_->P[3], Qt::Key_Space);
  QCOMPARE(Conv().BackgroundLevel, 255);
  QCOMPARE(form_->P[3]->BevelInner(), bvLowered);
}

// "Device..." reads a device file through the open dialog: its name shows, a swatch for each of its greys in the
// room of the four, the size fields take its digits and the wallpaper its size and greys; a bad file is refused
// in the box and the device stays; the file is remembered, and one gone bad at the next start gives the design's
// device with a warning; "Design's device" brings back the design's swatches and wallpaper, pixel for pixel.
void WindowTest::deviceSettingChoosesAFileAndGoesBack() {
  Open(tall_);
  const QImage designWall = form_->Image2->Picture();
  std::vector<QImage> designSwatches;
  for (int i = 0; i < 4; ++i) designSwatches.push_back(form_->P[i]->grab().toImage());
  const std::string file = dir_.filePath(QStringLiteral("nine.json")).toStdString();
  TDeviceProfile nine{"nine greys", 1200, 900, {0, 32, 64, 96, 128, 160, 192, 224, 255}};
  WriteDeviceFile(file, nine);
  dialogs_.Answers.push_back(std::vector<std::string>{file});
  QTest::mouseClick(form_->DevicePanel->DeviceButton, Qt::LeftButton);
  QVERIFY(errors_->Messages.empty());
  QCOMPARE(dialogs_.Asked.back().Name, std::string("OpenDeviceDialog"));
  QCOMPARE(form_->DevicePanel->NameLabel->text(), QStringLiteral("nine greys"));
  QCOMPARE(Conv().Device, nine);
  for (int i = 0; i < static_cast<int>(MaxDeviceGreys); ++i) QCOMPARE(form_->P[i]->isVisible(), i < 9);
  QVERIFY(form_->GroupBox1->contentsRect().contains(form_->P[8]->geometry()));
  TypeInto(form_->MaskEdit1, QStringLiteral("1100"));
  QCOMPARE(Conv().ReadWallWidth(), 1100);
  QCOMPARE(Conv().Wallpaper().Width(), 1100);
  std::set<TColor> greys;
  for (const std::uint8_t g : nine.Greys) greys.insert(RGB(g, g, g));
  QVERIFY(Subset(Colours(form_->Image2->Picture()), greys));
  QTest::mouseClick(form_->P[5], Qt::LeftButton);
  QCOMPARE(Conv().BackgroundLevel, 160);

  const std::string bad = dir_.filePath(QStringLiteral("bad.json")).toStdString();
  std::ofstream(bad) << R"({"name": "x", "width": 96, "height": 92, "greys": [0, 192, 128]})";
  dialogs_.Answers.push_back(std::vector<std::string>{bad});
  QTest::mouseClick(form_->DevicePanel->DeviceButton, Qt::LeftButton);
  QCOMPARE(errors_->Messages.size(), std::size_t{1});
  QCOMPARE(errors_->Messages.back(), std::string("bad.json\ngreys must rise: 128 after 192"));
  QCOMPARE(Conv().Device, nine);

  // Remembered as its file; gone bad, the next start has the design's device and says why.
  TMemorySettingsStore store;
  SaveWindowSettings(store, form_->CurrentSettings());
  QCOMPARE(LoadWindowSettings(store).Render.Device, nine);
  QCOMPARE(LoadWindowSettings(store).Render.BackgroundLevel, 160);
  std::ofstream(file) << "{";
  const QString ini = dir_.filePath(QStringLiteral("device.ini"));
  QFile::remove(ini);
  {
    QSettings settings(ini, QSettings::IniFormat);
    for (const auto& [key, value] : store.Values)
      settings.setValue(QString::fromStdString(key), QString::fromStdString(value));
  }
  auto next = std::make_unique<TForm1>();
  next->UseSettings(std::make_unique<TQtSettingsStore>(std::make_unique<QSettings>(ini, QSettings::IniFormat)));
  QCOMPARE(next->Converter().Device, DesignDevice);
  QVERIFY(next->WarningLabel->text().contains(QStringLiteral("the design's device is used")));
  next.reset();

  form_->DevicePanel->DesignDeviceAction->trigger();
  QCOMPARE(Conv().Device, DesignDevice);
  QCOMPARE(form_->DevicePanel->NameLabel->text(), QStringLiteral("design"));
  for (int i = 0; i < static_cast<int>(MaxDeviceGreys); ++i) QCOMPARE(form_->P[i]->isVisible(), i < 4);
  QCOMPARE(Conv().ReadWallWidth(), 96);
  QTest::mouseClick(form_->P[0], Qt::LeftButton);
  QCOMPARE(form_->Image2->Picture(), designWall);
  for (int i = 0; i < 4; ++i) QCOMPARE(form_->P[i]->grab().toImage(), designSwatches[static_cast<std::size_t>(i)]);
  QVERIFY(errors_->Messages.size() == 1);
}

// The menu beside the presets: "Rename..." keeps the preset's place and settings (a name refused shows in the error
// box), "Export..." writes the preset file --preset FILE.json takes, "Import..." reads one back as a preset of the
// user's; a built-in preset is neither renamed nor exported.
void WindowTest::presetsAreRenamedExportedAndImported() {
  TPresetsPanel& presets = *form_->Presets;
  QVERIFY(!presets.RenameAction->isEnabled());
  QVERIFY(!presets.ExportAction->isEnabled());
  ClickRadio(form_->RadioGroup1->Button(2));
  presets.AskName = [] { return std::optional<std::string>("mine"); };
  QTest::mouseClick(presets.SaveButton, Qt::LeftButton);
  const TRenderSettings saved = form_->CurrentSettings().Render;
  QVERIFY(presets.RenameAction->isEnabled());
  std::deque<std::optional<std::string>> names = {std::string("best"), std::string("stucki")};
  std::vector<std::string> asked;
  presets.AskRename = [&names, &asked](const std::string& current) {
    asked.push_back(current);
    std::optional<std::string> name = names.front();
    names.pop_front();
    return name;
  };
  presets.RenameAction->trigger();
  QCOMPARE(errors_->Messages, std::vector<std::string>{"\"best\" is a built-in preset's name"});
  presets.RenameAction->trigger();
  QCOMPARE(presets.PresetCombo->currentText(), QStringLiteral("stucki"));
  QCOMPARE(presets.Saved().at(0).Name, std::string("stucki"));
  QCOMPARE(presets.Saved().at(0).Settings, saved);
  QCOMPARE(asked, (std::vector<std::string>{"mine", "mine"}));

  const std::string file = dir_.filePath(QStringLiteral("stucki.json")).toStdString();
  dialogs_.Answers.push_back(std::vector<std::string>{file});
  presets.ExportAction->trigger();
  QCOMPARE(dialogs_.Asked.back().Name, std::string("SavePresetDialog"));
  QCOMPARE(ReadPresetFile(file), presets.Saved().at(0));
  presets.DeleteChosen();
  QVERIFY(presets.Saved().empty());
  dialogs_.Answers.push_back(std::vector<std::string>{file});
  presets.ImportAction->trigger();
  QCOMPARE(dialogs_.Asked.back().Name, std::string("OpenPresetDialog"));
  QCOMPARE(presets.Saved().size(), std::size_t{1});
  QCOMPARE(presets.PresetCombo->currentText(), QStringLiteral("stucki"));
  QCOMPARE(presets.Saved().at(0).Settings, saved);
  QCOMPARE(errors_->Messages.size(), std::size_t{1});
}

// "Presets" on the device's menu: a preset becomes the device (its greys, the size fields' digits, the wallpaper at
// its largest) and is remembered by name; "Save device..." writes the device shown as a device file.
void WindowTest::devicePresetsAreChosenAndTheDeviceSaved() {
  Open(tall_);
  const TDevicePreset& even = *DevicePresetNamed("epd-2.13");
  auto* action = form_->DevicePanel->findChild<QAction*>(QStringLiteral("DevicePreset_epd-2.13"));
  QVERIFY(action != nullptr);
  action->trigger();
  QCOMPARE(Conv().Device, even.Device);
  QVERIFY(action->isChecked());
  QCOMPARE(form_->DevicePanel->NameLabel->text(), QStringLiteral("epd-2.13"));
  TypeInto(form_->MaskEdit1, QStringLiteral("250"));
  TypeInto(form_->MaskEdit2, QStringLiteral("122"));
  QCOMPARE(Conv().Wallpaper().Width(), 250);
  QCOMPARE(Conv().Wallpaper().Height(), 122);
  QVERIFY(Subset(Colours(form_->Image2->Picture()),
                 std::set<TColor>{RGB(0, 0, 0), RGB(85, 85, 85), RGB(170, 170, 170), RGB(255, 255, 255)}));
  TMemorySettingsStore store;
  SaveWindowSettings(store, form_->CurrentSettings());
  QCOMPARE(store.Values.at("device/preset"), std::string("epd-2.13"));
  QCOMPARE(LoadWindowSettings(store).Render.Device, even.Device);

  const std::string file = dir_.filePath(QStringLiteral("saved.json")).toStdString();
  dialogs_.Answers.push_back(std::vector<std::string>{file});
  form_->DevicePanel->SaveDeviceAction->trigger();
  QVERIFY(errors_->Messages.empty());
  QCOMPARE(dialogs_.Asked.back().Name, std::string("SaveDeviceDialog"));
  QCOMPARE(ReadDeviceFile(file), even.Device);
  form_->DevicePanel->DesignDeviceAction->trigger();
  QVERIFY(!action->isChecked());
  QCOMPARE(form_->CurrentSettings().DevicePreset, std::string());
}

// "Calibrate...": a frame for each grey between black and white, enlarged by whole pixels (each frame pixel one
// square of its grey, but for the ring around the chosen pattern), its pattern preselected by the profile's light
// (the nearest of k/16, never below pattern 1) and the light that pattern records; Cancel changes nothing.
void WindowTest::calibrationDialogShowsTheFramesAndPreselects() {
  struct Case {
    const char* name;
    TDeviceProfile device;
    std::vector<int> preselected;
    QString firstLight;
  };
  TDeviceProfile measured{"measured", 96, 92, {0, 64, 128, 192, 255}};
  measured.LightKnown = true;
  measured.Light = {0, 0.01, 0.3, 0.33, 1};
  const Case cases[] = {
      {"design", DesignDevice, {3, 8}, QStringLiteral("Records 0.1875 of white (the profile now: 0.216)")},
      {"measured", measured, {1, 5, 5}, QStringLiteral("Records 0.0625 of white (the profile now: 0.01)")},
      {"calibrated",
       CalibratedDevice(DesignDevice, {4, 11}),
       {4, 11},
       QStringLiteral("Records 0.25 of white (the profile now: 0.25)")},
  };
  for (const Case& c : cases) {
    const std::string file = dir_.filePath(QStringLiteral("calibrate.json")).toStdString();
    WriteDeviceFile(file, c.device);
    dialogs_.Answers.push_back(std::vector<std::string>{file});
    QTest::mouseClick(form_->DevicePanel->DeviceButton, Qt::LeftButton);
    const std::size_t asked = dialogs_.Asked.size();
    const std::vector<TCalibrationFrame> frames = CalibrationFrames(c.device);
    Calibrate([&](TCalibrateForm& dialog) {
      QVERIFY2(dialog.Matches() == c.preselected, c.name);
      QVERIFY2(dialog.LightLabels.front()->text() == c.firstLight,
               qPrintable(QString::fromLatin1(c.name) + ": " + dialog.LightLabels.front()->text()));
      QCOMPARE(dialog.Zoom(), 3);
      QCOMPARE(dialog.FrameImages.size(), static_cast<qsizetype>(frames.size()));
      for (std::size_t i = 0; i < frames.size(); ++i) {
        const TBitmap& frame = frames[i].Picture;
        const QImage shown =
            dialog.FrameImages[static_cast<qsizetype>(i)]->Picture().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shown.size(), QSize(frame.Width(), frame.Height()) * 3);
        const TCalibrationPatch& chosen = frames[i].Patches[static_cast<std::size_t>(c.preselected[i] - 1)];
        const QRect ringOuter(QPoint(std::min(chosen.Square.Left, chosen.Label.Left) - 1, chosen.Square.Top - 1),
                              QPoint(std::max(chosen.Square.Right, chosen.Label.Right), chosen.Label.Bottom));
        const QRect ringInner = ringOuter.adjusted(1, 1, -1, -1);
        int ring = 0;
        for (int y = 0; y < shown.height(); ++y)
          for (int x = 0; x < shown.width(); ++x) {
            const QPoint at(x / 3, y / 3);
            const TColor expected = ringOuter.contains(at) && !ringInner.contains(at)
                                        ? PreviewGridColour
                                        : frame.GetPixelColor(at.x(), at.y());
            ring += expected == PreviewGridColour;
            if (FromQColor(shown.pixelColor(x, y)) != expected)
              QFAIL(qPrintable(QStringLiteral("%1: frame %2 pixel %3, %4").arg(c.name).arg(i).arg(x).arg(y)));
          }
        QVERIFY(ring > 0);
      }
      // Another pattern moves the ring and the light shown.
      const QImage before = dialog.FrameImages.back()->Picture();
      dialog.MatchSpins.back()->setValue(c.preselected.back() + 1);
      QVERIFY(dialog.FrameImages.back()->Picture() != before);
      QVERIFY(dialog.LightLabels.back()->text().startsWith(
          QStringLiteral("Records %1 of white").arg((c.preselected.back() + 1) / 16.0)));
      QTest::mouseClick(dialog.CancelButton, Qt::LeftButton);
      QVERIFY(!dialog.isVisible());
    });
    QCOMPARE(dialogs_.Asked.size(), asked);
    QCOMPARE(Conv().Device, c.device);
    QCOMPARE(form_->DevicePanel->File(), file);
  }
  // A device of black and white alone has nothing to calibrate.
  const std::string two = dir_.filePath(QStringLiteral("two.json")).toStdString();
  WriteDeviceFile(two, TDeviceProfile{"two", 96, 92, {0, 255}});
  dialogs_.Answers.push_back(std::vector<std::string>{two});
  QTest::mouseClick(form_->DevicePanel->DeviceButton, Qt::LeftButton);
  QVERIFY(!form_->DevicePanel->CalibrateAction->isEnabled());
  QVERIFY(errors_->Messages.empty());
}

// "Save profile..." with the patterns chosen writes the profile (proposed as device.json in the picture folder)
// and makes it the window's device as "Device..." would: its light is the patterns', it is remembered as its
// file, and a wallpaper of a method that works in the device's light (DBS) is made for that light: grey 128 now
// gives 0.5 of white, so a grey-128 picture becomes black and grey 128 mixed to the picture's light. "Save
// pack..." is asked in the same folder.
void WindowTest::calibrationProfileBecomesTheDevice() {
  const std::string grey =
      WritePicture(dir_, "grey128.bmp", MakePicture(96, 92, [](int, int) { return RGB(128, 128, 128); }));
  Open(grey);
  form_->ChooseFilterAndMethod(-1, dmDbs);
  const QImage before = form_->Image2->Picture();
  QCOMPARE(Colours(before), (std::set<TColor>{RGB(128, 128, 128)}));
  const std::string folder = dir_.path().toStdString();
  const std::string pack = dir_.filePath(QStringLiteral("calibration.gif")).toStdString();
  const std::string profile = dir_.filePath(QStringLiteral("calibrated.json")).toStdString();
  dialogs_.Answers.push_back(std::vector<std::string>{pack});
  dialogs_.Answers.push_back(std::vector<std::string>{profile});
  Calibrate([&](TCalibrateForm& dialog) {
    QTest::mouseClick(dialog.SavePackButton, Qt::LeftButton);
    QVERIFY(dialog.isVisible());
    dialog.MatchSpins[0]->setValue(8);
    dialog.MatchSpins[1]->setValue(12);
    QTest::mouseClick(dialog.SaveProfileButton, Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
  });
  QVERIFY(errors_->Messages.empty());
  QCOMPARE(dialogs_.Asked.size(), std::size_t{3});
  QCOMPARE(dialogs_.Asked[1].Name, std::string("SaveCalibrationDialog"));
  QCOMPARE(dialogs_.Asked[1].FileName, std::string("calibration.gif"));
  QCOMPARE(dialogs_.Asked[2].Name, std::string("SaveDeviceDialog"));
  QCOMPARE(dialogs_.Asked[2].FileName, std::string("device.json"));
  for (std::size_t i = 1; i < 3; ++i) QCOMPARE(dialogs_.Asked[i].Folder, folder);
  QCOMPARE(ReadBytes(pack).substr(0, 3), std::string("GIF"));

  TDeviceProfile expected = DesignDevice;
  expected.Name = "design (calibrated)";
  expected.LightKnown = true;
  expected.Light = {0, 0.5, 0.75, 1};
  QCOMPARE(ReadDeviceFile(profile), expected);
  QCOMPARE(Conv().Device, expected);
  QCOMPARE(form_->DevicePanel->NameLabel->toolTip(), QStringLiteral("design (calibrated)"));
  QCOMPARE(form_->CurrentSettings().DeviceFile, profile);
  const QImage after = form_->Image2->Picture();
  QCOMPARE(Colours(after), (std::set<TColor>{RGB(0, 0, 0), RGB(128, 128, 128)}));
  // Grey 128 alone would be 28 % of white too light now.
  QVERIFY(std::abs(Conv().WallpaperQuality().ToneError) < 3);
  // The next calibration starts from the light measured.
  Calibrate([&](TCalibrateForm& dialog) { QCOMPARE(dialog.Matches(), (std::vector<int>{8, 12})); });
}

// Matches that do not rise are refused in the error box before a file is asked for; nothing is written, the
// dialog stays open and the device stays.
void WindowTest::calibrationRefusesMatchesThatDoNotRise() {
  const std::string profile = dir_.filePath(QStringLiteral("refused.json")).toStdString();
  QFile::remove(QString::fromStdString(profile));
  dialogs_.Answers.push_back(std::vector<std::string>{profile});
  Calibrate([&](TCalibrateForm& dialog) {
    dialog.MatchSpins[0]->setValue(9);
    dialog.MatchSpins[1]->setValue(9);
    QTest::mouseClick(dialog.SaveProfileButton, Qt::LeftButton);
    QVERIFY(dialog.isVisible());
  });
  QCOMPARE(errors_->Messages,
           (std::vector<std::string>{"The greys' light must rise: grey 192 matches pattern 9, which is no lighter than "
                                     "pattern 9 of grey 128"}));
  QVERIFY(dialogs_.Asked.empty());
  QVERIFY(!QFile::exists(QString::fromStdString(profile)));
  QCOMPARE(Conv().Device, DesignDevice);
  QCOMPARE(form_->DevicePanel->File(), std::string());
}
