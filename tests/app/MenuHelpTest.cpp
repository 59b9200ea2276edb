// SPDX-License-Identifier: GPL-2.0-or-later
// The window explaining itself: the menu bar with every command and its keys, the tool tips, the help and About
// dialogs, korvana-converter --help and --version, the picture-size limit as a setting; and saving that helps
// (the name proposed, the filters, a refused name asked again, the status line's confirmations) and the status
// line's words for the crop frame and a GIF's frames.

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QMenuBar>
#include <QProcess>
#include <QShortcut>
#include <QSlider>
#include <QTextBrowser>
#include <QTimer>
#include <QtTest>
#include <set>

#include "AppTestSupport.h"
#include "KorvanaVersion.h"
#include "app/Unit1.h"
#include "app/WindowHelp.h"
#include "converter/WindowSettings.h"
#include "platform/LibraryVersions.h"

class MenuHelpTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void cleanup();

  void menusHoldEveryCommandWithItsKeys();
  void theMenuBarLeavesTheDesignsPlaces();
  void everyControlHasATip();
  void helpAndAboutShowInADialog();
  void commandLineHelpAndVersionPrintAndLeave();
  void pictureLimitIsASettingInMillions();
  void saveProposesTheNameAndAsksAgainWhenRefused();
  void statusLineWritesTheCropAsLeftTopWidthHeight();

 private:
  QAction* Action(const char* name) { return form_->findChild<QAction*>(QString::fromLatin1(name)); }

  QTemporaryDir dir_;
  std::string ramp_;
  TFakeDialogs::Shared dialogs_;
  std::unique_ptr<TErrorCollector> errors_;
  std::unique_ptr<TForm1> form_;
};

void MenuHelpTest::initTestCase() {
  QVERIFY(dir_.isValid());
  ramp_ = WritePicture(dir_, "ramp.bmp", MakeRamp(200, 150));
}

void MenuHelpTest::init() {
  dialogs_ = {};
  errors_ = std::make_unique<TErrorCollector>();
  form_ = std::make_unique<TForm1>();
  form_->SetDialogRunner(std::make_unique<TFakeDialogs>(dialogs_));
  form_->OpenUrl = [](const QUrl&) {};
  form_->show();
}

void MenuHelpTest::cleanup() {
  form_.reset();
  errors_.reset();
}

void MenuHelpTest::menusHoldEveryCommandWithItsKeys() {
  QStringList titles;
  for (QAction* menu : form_->menuBar()->actions()) titles << menu->text().remove(QLatin1Char('&'));
  QCOMPARE(titles, (QStringList{"File", "Edit", "View", "Wallpack", "Help"}));
  struct Row {
    TForm1::TMenuName menu;
    const char* action;
    QKeySequence keys;  // empty: none
  };
  const Row rows[] = {
      {TForm1::mnFile, "OpenAction", QKeySequence::Open},
      {TForm1::mnFile, "PasteAction", QKeySequence::Paste},
      {TForm1::mnFile, "SaveAgainAction", QKeySequence(Qt::CTRL | Qt::Key_S)},
      {TForm1::mnFile, "SaveAsAction", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
      {TForm1::mnFile, "AutoOrientAction", {}},
      {TForm1::mnFile, "ColourManagementAction", {}},
      {TForm1::mnFile, "PictureLimitAction", {}},
      {TForm1::mnFile, "CloseAction", QKeySequence(Qt::CTRL | Qt::Key_W)},
      {TForm1::mnFile, "QuitAction", QKeySequence(Qt::CTRL | Qt::Key_Q)},
      {TForm1::mnEdit, "TurnAction", QKeySequence(Qt::CTRL | Qt::Key_R)},
      {TForm1::mnEdit, "MirrorAction", QKeySequence(Qt::CTRL | Qt::Key_M)},
      {TForm1::mnEdit, "DeviceFileAction", {}},
      {TForm1::mnEdit, "DesignDeviceAction", {}},
      {TForm1::mnEdit, "CalibrateAction", {}},
      {TForm1::mnEdit, "DefaultsAction", {}},
      {TForm1::mnView, "PreviousFrameAction", QKeySequence(Qt::CTRL | Qt::Key_PageUp)},
      {TForm1::mnView, "NextFrameAction", QKeySequence(Qt::CTRL | Qt::Key_PageDown)},
      {TForm1::mnView, "CompareAction", {}},
      {TForm1::mnWallpack, "MakeWallpackAction", {}},
      {TForm1::mnWallpack, "EditPackAction", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W)},
      {TForm1::mnWallpack, "OpenProjectAction", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P)},
      {TForm1::mnHelp, "HelpAction", QKeySequence::HelpContents},
      {TForm1::mnHelp, "AboutAction", {}},
  };
  for (const Row& row : rows) {
    QAction* action = Action(row.action);
    QVERIFY2(action != nullptr, row.action);
    QVERIFY2(form_->Menu(row.menu)->actions().contains(action), row.action);
    QVERIFY2(action->shortcut() == row.keys, row.action);
    QVERIFY2(!action->text().isEmpty(), row.action);
  }
  QVERIFY(form_->Menu(TForm1::mnFile)->findChild<QMenu*>(QStringLiteral("RecentMenu")) != nullptr);
  // One owner per key: no shortcut of the window's own beside the actions', which would make both ambiguous.
  QVERIFY(form_->findChildren<QShortcut*>().isEmpty());

  // The keys run the commands with the menus closed: Ctrl+O asks for a picture, Ctrl+R turns it, Defaults from
  // the menu puts it upright again.
  form_->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(form_.get()));
  dialogs_.Answers.push_back(std::vector<std::string>{ramp_});
  QTest::keyClick(form_.get(), Qt::Key_O, Qt::ControlModifier);
  QCOMPARE(form_->Converter().LoadedFile(), ramp_);
  QTest::keyClick(form_.get(), Qt::Key_R, Qt::ControlModifier);
  QCOMPARE(form_->Converter().Rotate, 90);
  Action("DefaultsAction")->trigger();
  QCOMPARE(form_->Converter().Rotate, 0);
  // Make Wallpack from the menu asks for pictures as the button does.
  Action("MakeWallpackAction")->trigger();
  QCOMPARE(dialogs_.Asked.back().Name, std::string("OpenPictureDialog1"));
  QVERIFY(errors_->Messages.empty());
}

// The design's controls keep their places inside the central widget, which lies right below the menu bar; the
// window grows by the bar's height.
void MenuHelpTest::theMenuBarLeavesTheDesignsPlaces() {
  QWidget* central = form_->Central;
  QCOMPARE(form_->centralWidget(), central);
  QCOMPARE(central->y(), form_->menuBar()->geometry().bottom() + 1);
  QCOMPARE(central->size(),
           QSize(WindowLayout::kClientWidth, WindowLayout::kClientHeight + WindowLayout::kStatusHeight));
  QCOMPARE(form_->height(), form_->menuBar()->height() + central->height());
  for (QWidget* control : std::initializer_list<QWidget*>{form_->PaintBox1, form_->Button1, form_->RG1, form_->Adjust,
                                                          form_->Status->StatusLabel})
    QCOMPARE(control->parentWidget(), central);
  QCOMPARE(form_->PaintBox1->geometry(), QRect(0, 0, 249, 281));
  // Controls hidden before the move stay hidden; the others show.
  QVERIFY(form_->P[4]->isHidden() && form_->WarningLabel->isHidden());
  QVERIFY(form_->P[3]->isVisible() && form_->Image3->isVisible());
}

void MenuHelpTest::everyControlHasATip() {
  // Every control a user points at: buttons, boxes, sliders, fields, the swatches, the pictures.
  int checked = 0;
  QStringList without;
  for (QWidget* widget : form_->Central->findChildren<QWidget*>()) {
    const bool control = qobject_cast<QAbstractButton*>(widget) || qobject_cast<QSlider*>(widget) ||
                         qobject_cast<QComboBox*>(widget) || qobject_cast<QLineEdit*>(widget) ||
                         dynamic_cast<TPanel*>(widget) || dynamic_cast<TPaintBox*>(widget);
    // A combo box's or a spin box's own parts show their owner's tip.
    if (!control || widget->isHidden() || qobject_cast<QComboBox*>(widget->parentWidget()) ||
        qobject_cast<QAbstractSpinBox*>(widget->parentWidget()))
      continue;
    ++checked;
    if (widget->toolTip().isEmpty())
      without << widget->objectName() + QLatin1Char(':') + widget->metaObject()->className();
  }
  QVERIFY2(without.isEmpty(), qPrintable(without.join(QStringLiteral(", "))));
  QVERIFY(checked > 30);
  // Readable names beside the design's captions, which stay as designed.
  QCOMPARE(form_->RadioGroup1->Button(1)->text(), QStringLiteral("FloydSteinberg"));
  QCOMPARE(form_->RadioGroup1->Button(1)->toolTip(), QStringLiteral("Floyd-Steinberg error diffusion"));
  QCOMPARE(form_->RadioGroup1->Button(4)->toolTip(), QStringLiteral("Jarvis-Judice-Ninke error diffusion"));
  QCOMPARE(form_->RadioGroup2->Button(5)->toolTip(), QStringLiteral("Lanczos, three lobes: sharp"));
  QComboBox* more = form_->Adjust->MethodCombo;
  for (int i = 1; i < more->count(); ++i) QVERIFY(!more->itemData(i, Qt::ToolTipRole).toString().isEmpty());
  // The keys where a control has them.
  QVERIFY(form_->Button4->toolTip().contains(QStringLiteral("Ctrl+Shift+S")));
  QVERIFY(form_->Button1->toolTip().contains(QStringLiteral("Open a picture")));
}

void MenuHelpTest::helpAndAboutShowInADialog() {
  QString help, about;
  form_->OnTextDialog = [&](QDialog& dialog) {
    QTimer::singleShot(0, &dialog, [&] {
      auto* text = dialog.findChild<QTextBrowser*>(QStringLiteral("Text"));
      (dialog.objectName() == QStringLiteral("HelpDialog") ? help : about) = text->toPlainText();
      dialog.reject();
    });
    QTimer::singleShot(20000, &dialog, &QDialog::reject);
  };
  Action("HelpAction")->trigger();
  Action("AboutAction")->trigger();
  // The README's window section as shipped in the program, without its screenshot.
  QVERIFY2(help.startsWith(QStringLiteral("The window")), qPrintable(help.left(80)));
  for (const char* words : {"Make Wallpack", "Fitting", "Ctrl+Shift+W", "Device view"})
    QVERIFY2(help.contains(QString::fromLatin1(words)), words);
  QVERIFY(!help.contains(QStringLiteral("The command line")));
  QVERIFY(!WindowHelpMarkdown().contains(QStringLiteral("![")));
  QVERIFY(about.contains(QStringLiteral(KORVANA_VERSION)));
  QVERIFY(about.contains(QStringLiteral("GPL-2.0-or-later")));
  QVERIFY(about.contains(QStringLiteral("Qt ") + QString::fromLatin1(qVersion())));
  for (const TLibraryVersion& library : PlatformLibraries()) {
    QVERIFY(!library.Version.empty() && library.Version != "unknown");
    QVERIFY2(about.contains(QString::fromStdString(library.Name + " " + library.Version)), library.Name.c_str());
  }
}

void MenuHelpTest::commandLineHelpAndVersionPrintAndLeave() {
  struct Case {
    std::vector<const char*> argv;
    const char* starts;  // nullptr: the window starts
  };
  const Case cases[] = {
      {{"korvana-converter", "--help"}, "Usage: korvana-converter [PICTURE]"},
      {{"korvana-converter", "-h"}, "Usage: korvana-converter [PICTURE]"},
      {{"korvana-converter", "-platform", "offscreen", "--version"}, "korvana-converter " KORVANA_VERSION "\n"},
      {{"korvana-converter"}, nullptr},
      {{"korvana-converter", "photo.jpg"}, nullptr},
      {{"korvana-converter", "--", "--help"}, nullptr},
  };
  for (const Case& c : cases) {
    const auto answer = CommandLineAnswer(static_cast<int>(c.argv.size()), c.argv.data());
    QCOMPARE(answer.has_value(), c.starts != nullptr);
    if (answer) QVERIFY2(answer->starts_with(c.starts), answer->c_str());
  }
  // The program itself, without a display: it prints, leaves with 0 and opens no window.
  for (const QString& option : {QStringLiteral("--help"), QStringLiteral("--version")}) {
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) environment.remove(name);
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(KORVANA_CONVERTER), {option});
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitCode(), 0);
    QCOMPARE(program.readAllStandardError(), QByteArray());
    const QString out = QString::fromUtf8(program.readAllStandardOutput());
    QVERIFY2(out.contains(option == QStringLiteral("--help") ? QStringLiteral("--version")
                                                             : QStringLiteral(KORVANA_VERSION)),
             qPrintable(out));
  }
}

void MenuHelpTest::pictureLimitIsASettingInMillions() {
  std::vector<std::pair<int, int>> asked;
  std::optional<int> answer = 1;
  form_->AskPictureLimit = [&](int millions, int most) {
    asked.emplace_back(millions, most);
    return answer;
  };
  // The command line's default at first, shown as 134 (of at most 268).
  QCOMPARE(form_->CurrentSettings().MaxPixels, TPictureLimits::DefaultMaxPixels);
  Action("PictureLimitAction")->trigger();
  QCOMPARE(asked.back(), std::make_pair(134, 268));
  QCOMPARE(form_->Converter().PictureLimits().MaxPixels, std::int64_t(1000000));
  QCOMPARE(form_->CurrentSettings().MaxPixels, std::int64_t(1000000));
  const std::string large = WritePicture(dir_, "large.bmp", MakeRamp(1250, 1000));
  dialogs_.Answers.push_back(std::vector<std::string>{large});
  QTest::mouseClick(form_->Button1, Qt::LeftButton);
  QCOMPARE(errors_->Messages.size(), size_t(1));
  QVERIFY2(errors_->Messages[0].find("Picture is too large (1250 x 1000; the limit is 1 million pixels)") !=
               std::string::npos,
           errors_->Messages[0].c_str());
  // Cancelled, or the same figure again: the limit stays.
  answer = std::nullopt;
  Action("PictureLimitAction")->trigger();
  answer = 1;
  Action("PictureLimitAction")->trigger();
  QCOMPARE(form_->Converter().PictureLimits().MaxPixels, std::int64_t(1000000));
  answer = 2;
  Action("PictureLimitAction")->trigger();
  dialogs_.Answers.push_back(std::vector<std::string>{large});
  QTest::mouseClick(form_->Button1, Qt::LeftButton);
  QCOMPARE(form_->Converter().LoadedFile(), large);

  // Remembered, and back to the default with Defaults.
  TMemorySettingsStore store;
  SaveWindowSettings(store, form_->CurrentSettings());
  QCOMPARE(store.Values.at("read/max-pixels"), std::string("2000000"));
  TForm1 again;
  auto kept = std::make_unique<TMemorySettingsStore>(store);
  again.UseSettings(std::move(kept));
  QCOMPARE(again.Converter().PictureLimits().MaxPixels, std::int64_t(2000000));
  form_->ResetToDefaults();
  QCOMPARE(form_->Converter().PictureLimits().MaxPixels, TPictureLimits::DefaultMaxPixels);
}

void MenuHelpTest::saveProposesTheNameAndAsksAgainWhenRefused() {
  // One pattern list per filter.
  QCOMPARE(ConvertFilter(SavePictureDialog1().Filter),
           (QStringList{"Windows bitmap (*.bmp)", "PNG, four greys (*.png)", "GIF, one frame (*.gif)",
                        "Packed greys, raw (*.raw)", "C/C++ header (*.h)", "PGM, 8-bit grey (*.pgm)"}));
  QTemporaryDir elsewhere;
  const QString pictureFolder = QFileInfo(QString::fromStdString(ramp_)).absolutePath();
  dialogs_.Answers.push_back(std::vector<std::string>{ramp_});
  QTest::mouseClick(form_->Button1, Qt::LeftButton);
  const auto save = [&](const std::vector<std::string>& answers) {
    for (const std::string& answer : answers) dialogs_.Answers.push_back(std::vector<std::string>{answer});
    const std::size_t before = dialogs_.Asked.size();
    QTest::mouseClick(form_->Button4, Qt::LeftButton);
    return std::vector<TFileDialogSettings>(dialogs_.Asked.begin() + static_cast<std::ptrdiff_t>(before),
                                            dialogs_.Asked.end());
  };

  // The picture's stem as a bitmap, in the picture's folder; the status line confirms.
  const std::string first = elsewhere.filePath("wall.png").toStdString();
  std::vector<TFileDialogSettings> asked = save({first});
  QCOMPARE(asked.size(), size_t(1));
  QCOMPARE(asked[0].FileName, std::string("ramp.bmp"));
  QCOMPARE(QString::fromStdString(asked[0].Folder), pictureFolder);
  QVERIFY(asked[0].FolderFirst);
  QCOMPARE(ReadBytes(first).substr(0, 4), std::string("\x89PNG"));
  // Before what the line shows of the picture, which stays.
  QVERIFY2(
      form_->Status->StatusLabel->text().startsWith(
          QStringLiteral("Saved wall.png in %1   200 x 150 pixels").arg(QDir::toNativeSeparators(elsewhere.path()))),
      qPrintable(form_->Status->StatusLabel->text()));

  // Then the kind last saved, still in the picture's folder although the dialog was left elsewhere. A refused
  // extension is said and the dialog comes back with the name as typed.
  const std::string refused = elsewhere.filePath("wall.jpg").toStdString();
  const std::string second = elsewhere.filePath("wall.gif").toStdString();
  asked = save({refused, second});
  QCOMPARE(asked.size(), size_t(2));
  QCOMPARE(asked[0].FileName, std::string("ramp.png"));
  QCOMPARE(QString::fromStdString(asked[0].Folder), pictureFolder);
  QCOMPARE(asked[1].FileName, std::string("wall.jpg"));
  QCOMPARE(QString::fromStdString(asked[1].Folder), QFileInfo(elsewhere.path()).absoluteFilePath());
  QCOMPARE(errors_->Messages.size(), size_t(1));
  QVERIFY(errors_->Messages[0].find("wall.jpg") != std::string::npos);
  QVERIFY(!QFile::exists(QString::fromStdString(refused)));
  QCOMPARE(ReadBytes(second).substr(0, 4), std::string("GIF8"));
  errors_->Messages.clear();

  // Ctrl+S writes the same file again and says which one it replaced.
  QFile::remove(QString::fromStdString(second));
  form_->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(form_.get()));
  const std::size_t before = dialogs_.Asked.size();
  QTest::keyClick(form_.get(), Qt::Key_S, Qt::ControlModifier);
  QCOMPARE(dialogs_.Asked.size(), before);
  QCOMPARE(ReadBytes(second).substr(0, 4), std::string("GIF8"));
  QVERIFY(form_->Status->StatusLabel->text().startsWith(
      QStringLiteral("Saved wall.gif again, replacing the file in %1   ")
          .arg(QDir::toNativeSeparators(QFileInfo(elsewhere.path()).absoluteFilePath()))));
  // The next render shows the state alone again.
  form_->CB1->setChecked(false);
  QVERIFY(form_->Status->StatusLabel->text().startsWith(QStringLiteral("200 x 150 pixels")));

  // Without FolderFirst the folder the dialog was left in wins (the calibration's dialogs), with it the given one.
  TFakeDialogs::Shared shared;
  TRememberingDialogs remembering;
  remembering.Inner = std::make_unique<TFakeDialogs>(shared);
  remembering.Folders["SavePictureDialog1"] = "/left/here";
  TFileDialogSettings settings = SavePictureDialog1();
  settings.Folder = "/given";
  remembering.Execute(settings);
  settings.FolderFirst = true;
  remembering.Execute(settings);
  QCOMPARE(shared.Asked.size(), size_t(2));
  QCOMPARE(shared.Asked[0].Folder, std::string("/left/here"));
  QCOMPARE(shared.Asked[1].Folder, std::string("/given"));
  QVERIFY(errors_->Messages.empty());
}

// One convention, "crop left, top, width x height", for a frame inside the picture and for the whole picture.
void MenuHelpTest::statusLineWritesTheCropAsLeftTopWidthHeight() {
  struct Case {
    int width, height;
    const char* crop;
  };
  const Case cases[] = {
      {192, 184, "crop 0, 0, 192 x 184"},    // the wallpaper's proportions: the frame is the whole picture
      {480, 960, "crop 0, 250, 480 x 460"},  // fit width: the frame in the middle
  };
  for (const Case& c : cases) {
    const std::string file = WritePicture(dir_, "status.bmp", MakeRamp(c.width, c.height));
    dialogs_.Answers.push_back(std::vector<std::string>{file});
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
    const QString text = form_->Status->StatusLabel->text();
    QVERIFY2(text.startsWith(QStringLiteral("%1 x %2 pixels   %3").arg(c.width).arg(c.height).arg(c.crop)),
             qPrintable(text));
    QVERIFY2(!text.contains(QStringLiteral("Frame")) && !text.contains(QStringLiteral(" to ")), qPrintable(text));
  }
}

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  TApplication app(argc, argv);
  MenuHelpTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "MenuHelpTest.moc"
