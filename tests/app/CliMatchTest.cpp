// SPDX-License-Identifier: GPL-2.0-or-later
// The window and the command line run the same converter: the window, driven offscreen through its controls,
// and `korvana convert` / `korvana wallpack` with the same pictures and settings write identical files, and the
// window's status line shows the score `korvana convert --report-quality` prints; the calibration dialog's "Save
// pack..." writes what `korvana calibrate` writes.

#include <QCheckBox>
#include <QProcess>
#include <QTimer>
#include <QtTest>

#include "AppTestSupport.h"
#include "app/CalibrateDialog.h"
#include "app/Unit1.h"
#include "app/Unit2.h"
#include "app/panels/StatusLine.h"
#include "converter/DeviceFile.h"
#include "converter/Presets.h"

namespace {

struct Settings {
  const char* size = "96x92";
  const char* fit = "width";  // width, height, custom, stretch
  int filter = 5;
  int dither = 1;
  int background = 0;  // swatch 0..3
  QPoint drag{};       // custom fit only: a left-button drag by this many paint-box pixels after loading
  // "Adjust": the sliders' values (gamma in hundredths), "Auto", the two check boxes.
  int brightness = 0, contrast = 0, gamma = 100;
  bool autoTone = false, luminance = false, onBackground = false;
  // "More methods" (0: the radio group's dither), "Strength", "Linear light".
  int more = 0, strength = 100;
  bool linear = false;
  // "Resample in linear light", "Resample by pixel areas".
  bool resampleLight = false, resampleAlign = false;
  // "Presets": the list's entry chosen last (-1: none), after the controls above.
  int preset = -1;
  // "Turn" pressed this many times, then "Mirror" (which mirrors the turned picture as shown), before the load.
  int turns = 0;
  bool mirror = false;
  // "Crop zoom", set before the load (1: none); its frame starts in the picture's middle.
  double zoom = 1;
};

const char* const kFilters[] = {"box", "triangle", "hermite", "bell", "b-spline", "lanczos3", "mitchell"};
const char* const kDithers[] = {"nearest", "floydsteinberg", "stucki", "sierra", "jajuni", "stevearche", "burkes"};
const char* const kMoreDithers[] = {"atkinson", "sierra2", "sierralite", "bayer4", "bayer8", "dbs"};
const int kLevels[] = {0, 128, 192, 255};

QStringList CliArguments(const Settings& s) {
  QStringList args{"--size",       s.size,
                   "--fit",        s.fit,
                   "--filter",     kFilters[s.filter],
                   "--background", QString::number(kLevels[s.background]),
                   "--quiet"};
  // The window's preset is chosen after the method, so it decides the method; on the command line a method given
  // would win over the preset's.
  if (s.preset < 0) args << "--dither" << (s.more > 0 ? kMoreDithers[s.more - 1] : kDithers[s.dither]);
  if (!s.drag.isNull()) args << "--offset" << QStringLiteral("%1,%2").arg(s.drag.x()).arg(s.drag.y());
  if (s.autoTone) {
    args << "--auto-tone";
  } else if (s.brightness != 0 || s.contrast != 0 || s.gamma != 100) {
    args << "--brightness" << QString::number(s.brightness) << "--contrast" << QString::number(s.contrast) << "--gamma"
         << QString::number(s.gamma / 100.0);
  }
  if (s.luminance)
    args << "--grey"
         << "luminance";
  if (s.onBackground)
    args << "--transparent-on"
         << "background";
  if (s.strength != 100) args << "--strength" << QString::number(s.strength);
  if (s.linear) args << "--linear";
  if (s.resampleLight)
    args << "--resample-light"
         << "linear";
  if (s.resampleAlign)
    args << "--resample-align"
         << "areas";
  if (s.preset >= 0) args << "--preset" << QString::fromStdString(BuiltInPresets()[s.preset].Name);
  // The command line mirrors first and turns after: the window's mirror of a picture turned by R is that.
  const int rotate = (s.mirror ? 360 - 90 * s.turns % 360 : 90 * s.turns) % 360;
  if (rotate != 0) args << "--rotate" << QString::number(rotate);
  if (s.mirror) args << "--mirror";
  if (s.zoom != 1) args << "--zoom" << QString::number(s.zoom);
  return args;
}

// out, when given, receives what the command printed on stdout.
void RunCli(const QStringList& args, QString* out = nullptr) {
  QProcess cli;
  cli.start(QStringLiteral(KORVANA_CLI), args);
  QVERIFY(cli.waitForFinished(60000));
  QVERIFY2(cli.exitCode() == 0, cli.readAllStandardError().constData());
  if (out != nullptr) *out = QString::fromUtf8(cli.readAllStandardOutput());
}

}  // namespace

class CliMatchTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void convertMatchesSave();
  void wallpackMatches();
  void calibrationPackMatches();

 private:
  // Sets the window's controls the way a user would, before any picture is loaded.
  void Apply(TForm1& form, const Settings& s);

  QTemporaryDir dir_;
  std::string ramp_, wide_, gif_, rose_, alpha_, jpeg_;
};

void CliMatchTest::initTestCase() {
  QVERIFY(dir_.isValid());
  ramp_ = WritePicture(dir_, "ramp.bmp", MakeRamp(200, 150));
  wide_ = WritePicture(dir_, "wide.bmp", MakeRamp(700, 300));
  gif_ = WritePicture(dir_, "tall.gif", MakeRamp(90, 260));
  rose_ = qEnvironmentVariable("KORVANA_TEST_DATA").toStdString() + "/photo/rose.bmp";
  QVERIFY(QFile::exists(QString::fromStdString(rose_)));
  alpha_ = qEnvironmentVariable("KORVANA_TEST_DATA").toStdString() + "/pictures/alpha.png";
  jpeg_ = qEnvironmentVariable("KORVANA_TEST_DATA").toStdString() + "/pictures/photo.jpg";
}

void CliMatchTest::Apply(TForm1& form, const Settings& s) {
  const QString size = QString::fromLatin1(s.size);
  const QStringList sides = size.split(QLatin1Char('x'));
  TypeInto(form.MaskEdit1, sides[0].rightJustified(2, QLatin1Char('0')));
  TypeInto(form.MaskEdit2, sides[1].rightJustified(2, QLatin1Char('0')));
  const QString fit = QString::fromLatin1(s.fit);
  if (fit == "stretch") {
    QTest::mouseClick(form.CB1, Qt::LeftButton);
  } else {
    ClickRadio(form.RG1->Button(fit == "width" ? 0 : fit == "height" ? 1 : 2));
  }
  ClickRadio(form.RadioGroup2->Button(s.filter));
  ClickRadio(form.RadioGroup1->Button(s.dither));
  QTest::mouseClick(form.P[s.background], Qt::LeftButton);
  form.Adjust->BrightnessSlider->setValue(s.brightness);
  form.Adjust->ContrastSlider->setValue(s.contrast);
  form.Adjust->GammaSlider->setValue(s.gamma);
  if (s.autoTone) QTest::mouseClick(form.Adjust->AutoButton, Qt::LeftButton);
  if (s.luminance) form.Adjust->LuminanceCheck->click();
  if (s.onBackground) form.Adjust->GroundCheck->click();
  form.Adjust->MethodCombo->setCurrentIndex(s.more);
  form.Adjust->StrengthSlider->setValue(s.strength);
  if (s.linear) form.Adjust->LinearCheck->click();
  if (s.resampleLight) form.Adjust->ResampleLightCheck->click();
  if (s.resampleAlign) form.Adjust->ResampleAlignCheck->click();
  if (s.preset >= 0) emit form.Presets->PresetCombo->activated(s.preset);
  for (int i = 0; i < s.turns; ++i) QTest::mouseClick(form.TurnButton, Qt::LeftButton);
  if (s.mirror) QTest::mouseClick(form.MirrorButton, Qt::LeftButton);
  if (s.zoom != 1) form.CropZoom->ZoomValue->setValue(s.zoom);
}

void CliMatchTest::convertMatchesSave() {
  struct Case {
    const char* name;
    const std::string* input;
    Settings settings;
  };
  const Case cases[] = {
      {"a fresh window", &ramp_, {}},
      {"the photo", &rose_, {}},
      {"fit height, smaller, Stucki, Bell, silver", &wide_, {"80x60", "height", 3, 2, 2, {}}},
      {"a GIF, fit width overflowing, Sierra, Mitchell, white", &gif_, {"96x92", "width", 6, 3, 3, {}}},
      {"stretch, Burkes, Box, grey", &wide_, {"64x50", "stretch", 0, 6, 1, {}}},
      {"custom fit dragged, Nearest", &ramp_, {"50x40", "custom", 5, 0, 0, QPoint(10, 5)}},
      {"one pixel high, JaJuNI, Triangle", &ramp_, {"96x01", "width", 1, 4, 0, {}}},
      {"brightness, contrast, gamma, luminance grey",
       &rose_,
       {"96x92", "width", 5, 1, 1, {}, -25, 30, 140, false, true, false}},
      {"auto tone, fit height on grey", &wide_, {"80x60", "height", 5, 2, 1, {}, 0, 0, 100, true, false, false}},
      {"transparency on the background grey", &alpha_, {"96x92", "width", 5, 1, 2, {}, 0, 0, 100, false, false, true}},
      {"Atkinson at 60 %", &rose_, {"96x92", "width", 5, 1, 0, {}, 0, 0, 100, false, false, false, 1, 60, false}},
      {"Stucki from the group, 80 %, linear light",
       &rose_,
       {"96x92", "width", 5, 2, 1, {}, 0, 0, 100, false, false, false, 0, 80, true}},
      {"Sierra Lite in linear light, auto tone",
       &wide_,
       {"80x60", "height", 5, 1, 3, {}, 0, 0, 100, true, false, false, 3, 100, true}},
      {"Bayer 8 x 8 in linear light on silver",
       &rose_,
       {"96x92", "width", 6, 1, 2, {}, 0, 0, 100, false, false, false, 5, 100, true}},
      // The command line reads a JPEG's rows as they come (StrecthRows), the window the decoded picture.
      {"resampled in linear light",
       &rose_,
       {"96x92", "width", 5, 1, 0, {}, 0, 0, 100, false, false, false, 0, 100, true, true}},
      {"resampled in linear light, fit height, Mitchell, Stucki",
       &wide_,
       {"80x60", "height", 6, 2, 1, {}, 0, 0, 100, false, false, false, 0, 100, false, true}},
      {"a JPEG resampled in linear light, Box",
       &jpeg_,
       {"96x92", "width", 0, 1, 0, {}, 0, 0, 100, false, true, false, 0, 100, true, true}},
      // By pixel areas: in code values and in light, shrinking and enlarging, the JPEG's rows as they come.
      {"resampled by pixel areas",
       &rose_,
       {"96x92", "width", 5, 1, 0, {}, 0, 0, 100, false, false, false, 0, 100, false, false, true}},
      {"by pixel areas in linear light, fit height, Box, Stucki",
       &wide_,
       {"80x60", "height", 0, 2, 1, {}, 0, 0, 100, false, false, false, 0, 100, true, true, true}},
      {"a JPEG by pixel areas, Mitchell",
       &jpeg_,
       {"96x92", "width", 6, 1, 0, {}, 0, 0, 100, false, true, false, 0, 100, false, false, true}},
      {"enlarged by pixel areas, custom fit dragged",
       &ramp_,
       {"50x40", "custom", 5, 1, 0, QPoint(10, 5), 0, 0, 100, false, false, false, 0, 100, false, false, true}},
      {"stretched by pixel areas in linear light, Triangle",
       &ramp_,
       {"96x92", "stretch", 1, 1, 2, {}, 0, 0, 100, false, false, false, 0, 100, false, true, true}},
      {"direct binary search on the photo",
       &rose_,
       {"96x92", "width", 5, 1, 0, {}, 0, 0, 100, false, true, false, 6, 100, false}},
      {"direct binary search on the ramp",
       &ramp_,
       {"96x92", "width", 5, 1, 0, {}, 0, 0, 100, false, true, false, 6, 100, false}},
      // The fitted side of the ramp comes out a pixel short without the preset's rounding.
      {"the best preset on the photo",
       &rose_,
       {"96x92", "width", 5, 1, 0, {}, 0, 0, 100, false, false, false, 0, 100, false, false, false, 1}},
      {"the best preset",
       &ramp_,
       {"96x92", "width", 5, 1, 0, {}, 0, 0, 100, false, false, false, 0, 100, false, false, false, 1}},
      {"the photo turned a quarter, fit height", &rose_, {.fit = "height", .turns = 1}},
      {"a JPEG turned half round and mirrored", &jpeg_, {.turns = 2, .mirror = true}},
      {"a GIF turned three quarters and mirrored, fit width, Stucki", &gif_, {.dither = 2, .turns = 3, .mirror = true}},
      {"the ramp mirrored, custom fit dragged",
       &ramp_,
       {.size = "50x40", .fit = "custom", .drag = QPoint(10, 5), .mirror = true}},
      {"the photo zoomed 2.5 times", &rose_, {.zoom = 2.5}},
      {"fit height zoomed 3 times, Stucki, a little wallpaper",
       &wide_,
       {.size = "40x30", .fit = "height", .dither = 2, .zoom = 3}},
      {"a JPEG zoomed past one to one, turned", &jpeg_, {.turns = 1, .zoom = 1000}},
      {"the ramp zoomed 1.5 times by pixel areas in linear light",
       &ramp_,
       {.size = "50x40", .resampleLight = true, .resampleAlign = true, .zoom = 1.5}},
  };
  int n = 0;
  for (const Case& c : cases) {
    TFakeDialogs::Shared dialogs;
    TErrorCollector errors;
    TForm1 form;
    form.SetDialogRunner(std::make_unique<TFakeDialogs>(dialogs));
    form.show();
    Apply(form, c.settings);
    dialogs.Answers.push_back(std::vector<std::string>{*c.input});
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    if (!c.settings.drag.isNull()) {
      QCOMPARE(form.Converter().DisplayScale, 1.0);  // paint-box pixels are picture pixels
      const QPoint from(30, 30), to = from + c.settings.drag;
      QTest::mousePress(form.PaintBox1, Qt::LeftButton, {}, from);
      DragTo(form.PaintBox1, to, Qt::LeftButton);
      QTest::mouseRelease(form.PaintBox1, Qt::LeftButton, {}, to);
    }
    const std::string windowFile = dir_.filePath(QStringLiteral("window%1.bmp").arg(n)).toStdString();
    const std::string cliFile = dir_.filePath(QStringLiteral("cli%1.bmp").arg(n)).toStdString();
    ++n;
    dialogs.Answers.push_back(std::vector<std::string>{windowFile});
    QTest::mouseClick(form.Button4, Qt::LeftButton);
    QVERIFY2(errors.Messages.empty(), c.name);

    QString report;
    RunCli(
        QStringList{"convert", QString::fromStdString(*c.input), QString::fromStdString(cliFile), "--report-quality"} +
            CliArguments(c.settings),
        &report);
    const std::string fromWindow = ReadBytes(windowFile), fromCli = ReadBytes(cliFile);
    QVERIFY2(fromWindow.size() > 54, c.name);
    QVERIFY2(fromWindow == fromCli, c.name);
    // The status line shows the score the command line reports for the same wallpaper.
    QVERIFY2(report.startsWith(QStringLiteral("quality: WSNR ")) && report.endsWith(QLatin1Char('\n')), c.name);
    const QString figures = report.mid(9).trimmed();
    QVERIFY2(form.Status->StatusLabel->text().endsWith(QStringLiteral("   ") + figures),
             qPrintable(QString::fromLatin1(c.name) + ": " + form.Status->StatusLabel->text() + " / " + figures));
  }
}

void CliMatchTest::wallpackMatches() {
  // The window's plain settings, automatic tone and the luminance grey (each picture its own tone), two-row
  // Sierra at 70 % in linear light, Floyd-Steinberg in linear light resampled in linear light, and resampled in
  // linear light by pixel areas.
  const Settings settingsList[] = {
      {"72x64", "height", 2, 5, 1, {}},
      {"72x64", "height", 2, 5, 1, {}, 0, 0, 100, true, true, false},
      {"72x64", "height", 2, 5, 1, {}, 0, 0, 100, false, false, false, 2, 70, true},
      {"72x64", "height", 5, 1, 1, {}, 0, 0, 100, false, false, false, 0, 100, true, true},
      {"72x64", "height", 5, 1, 1, {}, 0, 0, 100, false, false, false, 0, 100, false, true, true}};
  const std::vector<std::string> inputs{ramp_, gif_, rose_, wide_};
  for (const Settings& settings : settingsList) {
    const std::string windowFile = dir_.filePath("window-pack.gif").toStdString();
    const std::string cliFile = dir_.filePath("cli-pack.gif").toStdString();

    TFakeDialogs::Shared dialogs;
    TErrorCollector errors;
    TForm1 form;
    form.SetDialogRunner(std::make_unique<TFakeDialogs>(dialogs));
    form.show();
    Apply(form, settings);
    dialogs.Answers.push_back(inputs);
    dialogs.Answers.push_back(std::vector<std::string>{windowFile});
    form.OnWallpackDialog = [](TGIFForm& dialog) {
      WhenWallpackShown(dialog, [&dialog] { QTest::mouseClick(dialog.Button2, Qt::LeftButton); });
      QTimer::singleShot(20000, &dialog, &QDialog::reject);
    };
    QTest::mouseClick(form.Button2, Qt::LeftButton);
    QVERIFY(errors.Messages.empty());

    QStringList args{"wallpack"};
    for (const std::string& input : inputs) args << QString::fromStdString(input);
    args << "-o" << QString::fromStdString(cliFile);
    RunCli(args + CliArguments(settings));
    const std::string fromWindow = ReadBytes(windowFile), fromCli = ReadBytes(cliFile);
    QCOMPARE(fromWindow.substr(0, 3), std::string("GIF"));
    QVERIFY(fromWindow.size() > 100);
    QVERIFY(fromWindow == fromCli);
  }
}

// For the design's device and for one of a device file (read with "Device..." and --device).
void CliMatchTest::calibrationPackMatches() {
  const std::string deviceFile = dir_.filePath("six.json").toStdString();
  WriteDeviceFile(deviceFile, TDeviceProfile{"six greys", 160, 120, {0, 40, 90, 150, 210, 255}});
  for (const std::string& device : {std::string(), deviceFile}) {
    const std::string windowFile = dir_.filePath("window-calibration.gif").toStdString();
    const std::string cliFile = dir_.filePath("cli-calibration.gif").toStdString();
    TFakeDialogs::Shared dialogs;
    TErrorCollector errors;
    TForm1 form;
    form.SetDialogRunner(std::make_unique<TFakeDialogs>(dialogs));
    form.show();
    if (!device.empty()) {
      dialogs.Answers.push_back(std::vector<std::string>{device});
      form.DevicePanel->DeviceButton->click();
    }
    dialogs.Answers.push_back(std::vector<std::string>{windowFile});
    form.OnCalibrateDialog = [](TCalibrateForm& dialog) {
      QTimer::singleShot(0, &dialog, [&dialog] {
        dialog.SavePackButton->click();
        dialog.reject();
      });
      QTimer::singleShot(20000, &dialog, &QDialog::reject);
    };
    form.DevicePanel->CalibrateAction->trigger();
    QVERIFY(errors.Messages.empty());

    QStringList args{"calibrate", QString::fromStdString(cliFile), "--quiet"};
    if (!device.empty()) args << "--device" << QString::fromStdString(device);
    RunCli(args);
    const std::string fromWindow = ReadBytes(windowFile), fromCli = ReadBytes(cliFile);
    QCOMPARE(fromWindow.substr(0, 3), std::string("GIF"));
    QVERIFY(fromWindow == fromCli);
  }
}

int main(int argc, char** argv) {
  // Qt picks its platform when the application object is created, so this must come first. A
  // platform already set in the environment is kept, which lets the test run on a visible screen.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  TApplication app(argc, argv);
  CliMatchTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "CliMatchTest.moc"
