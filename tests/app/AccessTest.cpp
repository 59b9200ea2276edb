// SPDX-License-Identifier: GPL-2.0-or-later
// The window for every person: the German translation built in and loaded for a German locale (the design's
// captions in English without it), a name and a description on every control for screen readers, the picture's
// keyboard focus drawn, Page Up and Page Down for the focused slider while Ctrl+Page Up and Ctrl+Page Down step
// the frames.

#include <QAccessible>
#include <QSlider>
#include <QTranslator>
#include <QtTest>
#include <set>

#include "AppTestSupport.h"
#include "app/Application.h"
#include "app/Translation.h"
#include "app/Unit1.h"
#include "platform/Bitmap.h"

class AccessTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void cleanup();
  void germanCaptionsForAGermanLocale();
  void everyControlHasANameAndADescription();
  void thePicturesFocusShows();
  void pageKeysGoToTheFocusedSlider();

 private:
  void Open(const std::string& path);
  QTemporaryDir dir_;
  std::string tall_;
  TFakeDialogs::Shared dialogs_;
  std::unique_ptr<TErrorCollector> errors_;
  std::unique_ptr<TForm1> form_;
};

void AccessTest::initTestCase() {
  QVERIFY(dir_.isValid());
  tall_ = WritePicture(dir_, "tall.bmp", MakeRamp(480, 960));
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
        {form.RadioGroup1->Button(0)->text(), QStringLiteral("Nächstes Grau")},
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

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  TApplication app(argc, argv);
  AccessTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "AccessTest.moc"
