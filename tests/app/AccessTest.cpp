// SPDX-License-Identifier: GPL-2.0-or-later
// The window for every person: the German translation built in and loaded for a German locale (the design's
// captions in English without it), the dialogs, questions and file dialogs too; a name and a description on every
// control of the window and its dialogs for screen readers, the picture's keyboard focus drawn, Page Up and Page
// Down for the focused slider while Ctrl+Page Up and Ctrl+Page Down step the frames.

#include <QAccessible>
#include <QCheckBox>
#include <QInputDialog>
#include <QSlider>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>
#include <QtTest>
#include <cmath>
#include <set>

#include "AppTestSupport.h"
#include "app/Application.h"
#include "app/CalibrateDialog.h"
#include "app/CompareDialog.h"
#include "app/FileDialogTexts.h"
#include "app/Translation.h"
#include "app/Unit1.h"
#include "app/Unit2.h"
#include "platform/Bitmap.h"
#include "platform/ScopeExit.h"

class AccessTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void cleanup();
  void germanCaptionsForAGermanLocale();
  void dialogsAndQuestionsSpeakTheUsersLanguage();
  void germanCaptionsFitTheirControls();
  void everyControlHasANameAndADescription();
  void everyDialogsControlHasANameAndADescription();
  void thePicturesFocusShows();
  void pageKeysGoToTheFocusedSlider();

 private:
  void Open(const std::string& path);
  // The texts the dialogs and questions show in the language installed now, in the order of the test's table.
  std::vector<QString> DialogTexts();
  QTemporaryDir dir_;
  std::string tall_, damaged_;
  TFakeDialogs::Shared dialogs_;
  std::unique_ptr<TErrorCollector> errors_;
  std::unique_ptr<TForm1> form_;
};

void AccessTest::initTestCase() {
  QVERIFY(dir_.isValid());
  tall_ = WritePicture(dir_, "tall.bmp", MakeRamp(480, 960));
  damaged_ = WriteBytes(dir_, "damaged.bmp", std::string("BM\x10\0\0\0garbage", 13));
}

void AccessTest::init() {
  dialogs_ = {};
  errors_ = std::make_unique<TErrorCollector>();
  form_ = std::make_unique<TForm1>();
  form_->SetDialogRunner(std::make_unique<TFakeDialogs>(dialogs_));
  form_->show();
}

void AccessTest::cleanup() {
  QVERIFY(errors_->Messages.empty());
  form_.reset();
  errors_.reset();
}

void AccessTest::Open(const std::string& path) {
  dialogs_.Answers.push_back(std::vector<std::string>{path});
  QTest::mouseClick(form_->Button1, Qt::LeftButton);
}

void AccessTest::germanCaptionsForAGermanLocale() {
  // Without a translation: the design's captions.
  QCOMPARE(form_->Button1->text(), QStringLiteral("Open"));
  QCOMPARE(form_->RG1->title(), QStringLiteral("Fitting"));
  // No translation for a language without one.
  QVERIFY(!InstallTranslation(QLocale(QLocale::Finnish, QLocale::Finland)));
  form_.reset();
  struct Case {
    QLocale locale;
  };
  const Case cases[] = {{QLocale(QLocale::German, QLocale::Germany)}, {QLocale(QLocale::German, QLocale::Austria)}};
  for (const Case& c : cases) {
    QVERIFY(InstallTranslation(c.locale));
    TForm1 form;
    struct Caption {
      QString shown, german;
    };
    const Caption captions[] = {
        {form.Button1->text(), QStringLiteral("Öffnen")},
        {form.Button2->text(), QStringLiteral("Wallpack bauen")},
        {form.Button4->text(), QStringLiteral("Speichern")},
        {form.CB1->text(), QStringLiteral("Seitenverhältnis")},
        {form.RG1->title(), QStringLiteral("Einpassung")},
        {form.RG1->Button(0)->text(), QStringLiteral("Breite füllen")},
        {form.RadioGroup1->title(), QStringLiteral("Rasterverfahren")},
        {form.RadioGroup1->Button(0)->text(), QStringLiteral("Ohne Raster")},
        {form.RadioGroup2->title(), QStringLiteral("Skalierfilter")},
        {form.Label1->text(), QStringLiteral("Breite:")},
        {form.GroupBox1->title(), QStringLiteral("Hintergrund")},
        {form.DeviceView->title(), QStringLiteral("Geräteansicht")},
        {form.Status->StatusLabel->text(),
         QStringLiteral("Ein Bild öffnen (Strg+O), hier ablegen oder einfügen (Strg+V)")},
        {form.Stepper->NextFrameButton->toolTip(), QStringLiteral("Das nächste Einzelbild (Strg+Bild ab)")},
        {form.PaintBox1->accessibleName(), QStringLiteral("Bild")},
    };
    for (const Caption& caption : captions) QCOMPARE(caption.shown, caption.german);
    // Every translator installed here goes again, so the next window is English.
    for (QTranslator* translator : QCoreApplication::instance()->findChildren<QTranslator*>()) {
      QCoreApplication::removeTranslator(translator);
      delete translator;
    }
  }
  form_ = std::make_unique<TForm1>();
  QCOMPARE(form_->Button1->text(), QStringLiteral("Open"));
}

namespace {

// The controls of root that take the focus, and the others given, that lack a name or a description for a screen
// reader ("CalibrateForm.MatchSpin0: no name"). looked counts the controls looked at.
QStringList Unnamed(QWidget& root, std::vector<QWidget*> controls, int& looked) {
  for (QWidget* widget : root.findChildren<QWidget*>())
    if (widget->focusPolicy() & Qt::TabFocus) controls.push_back(widget);
  QStringList problems;
  looked = 0;
  for (QWidget* control : controls) {
    // Qt's own parts of a control (a combo box's list, a scroll area's bars) are named by Qt.
    if (control->objectName().isEmpty() || control->objectName().startsWith(QLatin1String("qt_"))) continue;
    ++looked;
    const QString what = root.objectName() + QLatin1Char('.') + control->objectName();
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(control);
    if (access == nullptr || access->text(QAccessible::Name).isEmpty()) problems << what + QStringLiteral(": no name");
    if (control->accessibleDescription().isEmpty()) problems << what + QStringLiteral(": no description");
  }
  return problems;
}

}  // namespace

void AccessTest::everyControlHasANameAndADescription() {
  Open(tall_);
  // Every widget that takes the focus, and the pictures.
  std::vector<QWidget*> controls = {form_->PaintBox1, form_->Image2, form_->Image3, form_->DeviceView->PreviewImage,
                                    form_->Status->StatusLabel};
  for (QWidget* widget : form_->findChildren<QWidget*>())
    if (widget->focusPolicy() & Qt::TabFocus) controls.push_back(widget);
  QVERIFY(controls.size() > 40);
  for (QWidget* control : controls) {
    // Qt's own parts of a control (a combo box's list, a scroll area's bars) are named by Qt.
    if (control->objectName().isEmpty() || control->objectName().startsWith(QLatin1String("qt_"))) continue;
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(control);
    QVERIFY(access != nullptr);
    const QString what = control->objectName();
    QVERIFY2(!access->text(QAccessible::Name).isEmpty(), qPrintable(what));
    QVERIFY2(!control->accessibleDescription().isEmpty(), qPrintable(what));
  }
  // Each radio item is named by its caption and described as one of its group.
  QCOMPARE(form_->RG1->Button(2)->accessibleName(), form_->RG1->Button(2)->text());
  QCOMPARE(form_->RG1->Button(2)->accessibleDescription(), QStringLiteral("Fitting: one of 3"));
}

void AccessTest::thePicturesFocusShows() {
  Open(tall_);
  form_->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(form_.get()));
  form_->Button1->setFocus();
  const QImage unfocused = form_->PaintBox1->grab().toImage();
  form_->PaintBox1->setFocus();
  QVERIFY(form_->PaintBox1->hasFocus());
  const QImage focused = form_->PaintBox1->grab().toImage();
  QCOMPARE(focused.size(), unfocused.size());
  // A ring round the edge, the inside as it was.
  int edge = 0, inside = 0;
  for (int y = 0; y < focused.height(); ++y)
    for (int x = 0; x < focused.width(); ++x) {
      if (focused.pixel(x, y) == unfocused.pixel(x, y)) continue;
      const bool ring = x < 4 || y < 4 || x >= focused.width() - 4 || y >= focused.height() - 4;
      ++(ring ? edge : inside);
    }
  QVERIFY2(edge > focused.width(), qPrintable(QString::number(edge)));
  QCOMPARE(inside, 0);
}

void AccessTest::pageKeysGoToTheFocusedSlider() {
  Open(tall_);
  form_->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(form_.get()));
  QSlider* slider = form_->Adjust->BrightnessSlider;
  slider->setFocus();
  const int before = slider->value();
  QTest::keyClick(slider, Qt::Key_PageUp);
  QCOMPARE(slider->value(), before + slider->pageStep());
  QTest::keyClick(slider, Qt::Key_PageDown);
  QCOMPARE(slider->value(), before);
  QVERIFY(form_->Stepper->PrevFrameButton->toolTip().contains(QStringLiteral("Ctrl+Page Up")));
  QVERIFY(form_->Stepper->NextFrameButton->toolTip().contains(QStringLiteral("Ctrl+Page Down")));
}

std::vector<QString> AccessTest::DialogTexts() {
  std::vector<QString> texts;
  {
    TFakeDialogs runner(dialogs_);
    TGIFForm editor(nullptr, runner);
    for (QString text : {editor.windowTitle(), editor.Button2->text(), editor.Button1->text(), editor.Hint->text(),
                         editor.AddButton->text(), editor.AddButton->toolTip(), editor.SaveProjectButton->text(),
                         editor.RemoveButton->accessibleDescription(), editor.SB->accessibleName()})
      texts.push_back(text);
    // A bad file among the ones added: skip it (the first choice); then Cancel asks about the frame added, and
    // the collector discards it (the last choice).
    errors_->Answers = {0};
    dialogs_.Answers.push_back(std::vector<std::string>{damaged_, tall_});
    QTest::mouseClick(editor.AddButton, Qt::LeftButton);
    texts.push_back(editor.Hint->text());
    if (!editor.Thumbnails.isEmpty()) texts.push_back(editor.Thumbnails.front()->accessibleName());
    editor.reject();
    for (std::size_t i = 0; i < errors_->Questions.size() && i < errors_->Choices.size(); ++i) {
      texts.push_back(QString::fromStdString(errors_->Questions[i]));
      QStringList buttons;
      for (const std::string& choice : errors_->Choices[i]) buttons << QString::fromStdString(choice);
      texts.push_back(buttons.join(QLatin1Char('|')));
    }
    errors_->Messages.clear();
    errors_->Questions.clear();
    errors_->Choices.clear();
  }
  {
    TCalibrateForm calibrate(nullptr, DesignDevice);
    for (QString text : {calibrate.windowTitle(), calibrate.SavePackButton->text(), calibrate.CancelButton->text(),
                         calibrate.LightLabels.front()->text(), calibrate.MatchSpins.front()->accessibleName()})
      texts.push_back(text);
  }
  TPicturePane pane(nullptr);
  texts.push_back(pane.FitButton->text());
  texts.push_back(pane.OneToOneButton->toolTip());
  texts.push_back(FileDialogTitle(SavePictureDialog1().Name));
  texts.push_back(TranslatedNameFilter(ConvertFilter(SavePictureDialog1().Filter).front()));
  texts.push_back(TranslatedNameFilter(ConvertFilter(OpenPictureDialog1().Filter).back()));
  return texts;
}

// Without a translation the dialogs show their English source texts; with the German one, German, the buttons of
// a question (through the question box's seam) and the file dialogs' titles and filters too.
void AccessTest::dialogsAndQuestionsSpeakTheUsersLanguage() {
  struct Text {
    QString english, german;
  };
  const Text table[] = {
      {QStringLiteral("WallPack"), QStringLiteral("WallPack")},
      {QStringLiteral("Save"), QStringLiteral("Speichern")},
      {QStringLiteral("Cancel"), QStringLiteral("Abbrechen")},
      {QStringLiteral("Click a frame to edit it in the main window"),
       QStringLiteral("Ein Einzelbild anklicken, um es im Hauptfenster zu bearbeiten")},
      {QStringLiteral("Add..."), QStringLiteral("Hinzufügen...")},
      {QStringLiteral("Add pictures (or drop them here)"), QStringLiteral("Bilder hinzufügen (oder hier ablegen)")},
      {QStringLiteral("Save project..."), QStringLiteral("Projekt speichern...")},
      {QStringLiteral("Remove the chosen frame (Delete)"), QStringLiteral("Das gewählte Einzelbild entfernen (Entf)")},
      {QStringLiteral("Frames"), QStringLiteral("Einzelbilder")},
      {QStringLiteral("Frame 1 of 1"), QStringLiteral("Einzelbild 1 von 1")},
      {QStringLiteral("Frame 1"), QStringLiteral("Einzelbild 1")},
      {QStringLiteral("Skip this picture and go on with the others, or stop?"),
       QStringLiteral("Dieses Bild überspringen und mit den anderen weitermachen, oder aufhören?")},
      {QStringLiteral("Skip|Skip all|Stop"), QStringLiteral("Überspringen|Alle überspringen|Aufhören")},
      {QStringLiteral("Save them before closing?"), QStringLiteral("Vor dem Schließen speichern?")},
      {QStringLiteral("Save|Cancel|Discard"), QStringLiteral("Speichern|Abbrechen|Verwerfen")},
      {QStringLiteral("Calibrate the device's greys"), QStringLiteral("Die Graustufen des Geräts kalibrieren")},
      {QStringLiteral("Save pack..."), QStringLiteral("Paket speichern...")},
      {QStringLiteral("Cancel"), QStringLiteral("Abbrechen")},
      {QStringLiteral("Records 0.1875 of white (the profile now: 0.216)"),
       QStringLiteral("Hält 0.1875 von Weiß fest (das Profil jetzt: 0.216)")},
      {QStringLiteral("Matching pattern, frame 1"), QStringLiteral("Passendes Muster, Einzelbild 1")},
      {QStringLiteral("Fit"), QStringLiteral("Ganz")},
      {QStringLiteral("One screen pixel a picture pixel (Ctrl+1)"),
       QStringLiteral("Ein Bildschirmpixel je Bildpixel (Strg+1)")},
      {QStringLiteral("Save the wallpaper"), QStringLiteral("Hintergrundbild speichern")},
      {QStringLiteral("Windows bitmap (*.bmp)"), QStringLiteral("Windows-Bitmap (*.bmp)")},
      {QStringLiteral("*.* (*.*)"), QStringLiteral("*.* (*.*)")},
  };
  for (const bool german : {false, true}) {
    if (german) QVERIFY(InstallTranslation(QLocale(QLocale::German, QLocale::Germany)));
    const std::vector<QString> shown = DialogTexts();
    for (QTranslator* translator : QCoreApplication::instance()->findChildren<QTranslator*>()) {
      QCoreApplication::removeTranslator(translator);
      delete translator;
    }
    QCOMPARE(shown.size(), std::size(table));
    for (std::size_t i = 0; i < shown.size(); ++i)
      QVERIFY2(shown[i] == (german ? table[i].german : table[i].english),
               qPrintable(QString::number(i) + QStringLiteral(": ") + shown[i]));
  }
}

namespace {

// The captions of root's buttons, check boxes and labels that do not fit their controls ("GIFForm.AddButton").
QStringList Clipped(QWidget& root) {
  QStringList clipped;
  for (QWidget* control : root.findChildren<QWidget*>()) {
    // A pane closed in its splitter shows nothing to clip.
    if (!control->isVisibleTo(&root) || control->width() <= 0 || control->visibleRegion().isEmpty()) continue;
    const QString text = control->property("text").toString();
    const QFontMetrics metrics = control->fontMetrics();
    const QStyle* style = control->style();
    int need = 0;
    if (qobject_cast<QPushButton*>(control)) {
      // The caption within the style's margin and frame (the size hint is never below 80 pixels).
      need = metrics.horizontalAdvance(text) + style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, control) +
             2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, control);
    } else if (qobject_cast<QCheckBox*>(control) || qobject_cast<QRadioButton*>(control)) {
      // The indicator, its spacing and the caption's ink to its last whole pixel (an antialiased edge may touch
      // the border); the size hint adds 4 pixels for the focus frame.
      const QRectF ink = QFontMetricsF(control->font()).tightBoundingRect(text);
      need =
          control->sizeHint().width() - 4 - metrics.horizontalAdvance(text) + static_cast<int>(std::floor(ink.right()));
    } else if (auto* label = qobject_cast<QLabel*>(control); label && !label->wordWrap() && !text.isEmpty()) {
      need = metrics.horizontalAdvance(text) + label->indent() + 2 * label->frameWidth();
    } else {
      continue;
    }
    if (need > control->width())
      clipped << QStringLiteral("%1.%2 \"%3\": %4 > %5")
                     .arg(root.objectName(), control->objectName(), text)
                     .arg(need)
                     .arg(control->width());
  }
  return clipped;
}

}  // namespace

// German captions are longer than the design's: every one of the window's, the editor's and the calibration
// dialog's fits its control, the editor growing as wide as its rows of commands need; in English the editor keeps
// the design's width and places.
void AccessTest::germanCaptionsFitTheirControls() {
  Open(tall_);
  TFakeDialogs runner(dialogs_);
  {
    TGIFForm editor(nullptr, runner);
    editor.show();
    QCOMPARE(editor.width(), 440);
    QCOMPARE(editor.AddButton->geometry().topLeft().x(), 8);
    QCOMPARE(editor.AddButton->width(), 56);
    QCOMPARE(editor.SaveProjectButton->geometry().right(), 271);
  }
  form_.reset();
  QVERIFY(InstallTranslation(QLocale(QLocale::German, QLocale::Germany)));
  const TScopeExit english([] {
    for (QTranslator* translator : QCoreApplication::instance()->findChildren<QTranslator*>()) {
      QCoreApplication::removeTranslator(translator);
      delete translator;
    }
  });
  form_ = std::make_unique<TForm1>();
  form_->SetDialogRunner(std::make_unique<TFakeDialogs>(dialogs_));
  form_->show();
  Open(tall_);
  TGIFForm editor(nullptr, runner);
  editor.show();
  TCalibrateForm calibrate(nullptr, DesignDevice);
  calibrate.show();
  QStringList clipped = Clipped(*form_) + Clipped(editor) + Clipped(calibrate);
  QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QLatin1Char('\n'))));
  // The editor's rows in order, apart, inside the dialog.
  const std::vector<std::vector<QWidget*>> rows = {
      {editor.AddButton, editor.AddFramesButton, editor.ReplaceButton, editor.RemoveButton, editor.LeftButton,
       editor.RightButton, editor.ZoomCombo},
      {editor.OpenPackButton, editor.OpenProjectButton, editor.SaveProjectButton, editor.Button2, editor.Button1}};
  for (const auto& row : rows) {
    for (std::size_t i = 1; i < row.size(); ++i)
      QVERIFY2(row[i - 1]->geometry().right() < row[i]->geometry().left(), qPrintable(row[i]->objectName()));
    QVERIFY(row.back()->geometry().right() < editor.width());
  }
  QVERIFY(editor.width() > 440);
}

// The wallpack editor with its frames, the calibration dialog, the comparison sheet and the box asking for a
// preset's name: every control named and described.
void AccessTest::everyDialogsControlHasANameAndADescription() {
  Open(tall_);
  int looked = 0;
  {
    TFakeDialogs runner(dialogs_);
    TGIFForm editor(nullptr, runner);
    dialogs_.Answers.push_back(std::vector<std::string>{tall_, tall_});
    QTest::mouseClick(editor.AddButton, Qt::LeftButton);
    QCOMPARE(editor.Thumbnails.size(), 2);
    std::vector<QWidget*> shown(editor.Thumbnails.begin(), editor.Thumbnails.end());
    for (QWidget* thumbnail : shown) thumbnail->setObjectName(QStringLiteral("Thumbnail"));
    shown.push_back(editor.Hint);
    const QStringList problems = Unnamed(editor, shown, looked);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    QVERIFY(looked >= 14);
    QCOMPARE(editor.Thumbnails[1]->accessibleName(), QStringLiteral("Frame 2"));
    QCOMPARE(editor.Thumbnails[1]->accessibleDescription(),
             QStringLiteral("From tall.bmp; click to edit it in the main window"));
    // The collector discards the frames added.
  }
  errors_->Messages.clear();
  {
    TCalibrateForm calibrate(nullptr, DesignDevice);
    std::vector<QWidget*> shown;
    for (QWidget* image : calibrate.FrameImages) shown.push_back(image);
    for (QWidget* label : calibrate.LightLabels) shown.push_back(label);
    const QStringList problems = Unnamed(calibrate, shown, looked);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    QVERIFY(looked >= 3 + 3 * calibrate.MatchSpins.size());
  }
  {
    std::unique_ptr<QInputDialog> ask = form_->Presets->NameDialog();
    const QStringList problems = Unnamed(*ask, {}, looked);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    QCOMPARE(looked, 3);  // the name, OK and Cancel
  }
  bool compared = false;
  form_->OnCompareDialog = [&](TCompareForm& sheet) {
    QTimer::singleShot(0, &sheet, [&] {
      std::vector<QWidget*> shown(sheet.Tiles.begin(), sheet.Tiles.end());
      for (QWidget* tile : shown) tile->setObjectName(QStringLiteral("Tile"));
      const QStringList problems = Unnamed(sheet, shown, looked);
      compared = problems.isEmpty() && looked > 2;
      if (!compared) qWarning("%s", qPrintable(problems.join(QLatin1Char('\n'))));
      sheet.reject();
    });
    QTimer::singleShot(20000, &sheet, &QDialog::reject);
  };
  QTest::mouseClick(form_->Status->CompareButton, Qt::LeftButton);
  form_->OnCompareDialog = nullptr;
  QVERIFY(compared);
}

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  TApplication app(argc, argv);
  AccessTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "AccessTest.moc"
