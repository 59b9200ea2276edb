// SPDX-License-Identifier: GPL-2.0-or-later
// The window's parts that stand on their own: the dialog filters, the bitmap bridge, the exception wrapper, the
// application's start-up order and the logo.

#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <map>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "app/Application.h"
#include "app/Controls.h"
#include "app/FileDialogs.h"
#include "app/Logo.h"
#include "app/QtBridge.h"
#include "app/Unit1.h"
#include "converter/WallpaperFile.h"
#include "gifimage/GIFImage.h"
#include "platform/Canvas.h"
#include "platform/Errors.h"
#include "platform/Host.h"

// Checks the support code around the main window by calling it directly, without building the
// window itself. Qt Test runs the slots in the order they are declared, and that order matters:
// the first slot must find the GIF library not yet started, then starts it, and the logo test
// after it can decode a GIF only because of that. The library's registration and the screen depth
// are therefore state shared by the whole process. The other slots build their own data and mostly
// walk a table of cases. The last one also runs the real program as a child process.
class WindowSupportTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs first: nothing has started the GIF library yet.
  void startUpRegistersTheGIFReaderBeforeTheLogoIsDecoded();
  void logoIsTheTwoColourGIFDrawnWithTransparency();
  void filtersKeepDescriptionsAndPatterns();
  void dialogsAreSetUpAsDesigned();
  void openDialogKeepsEveryTypedName();
  void bridgeKeepsEveryPixelFormatsColours();
  void picturesKeepSquarePixelsOnEveryScreenScale();
  void guardedShowsEveryKindOfException();
  void nestedFailureEndsTheOuterHandlerWithOneBox();
  void logoAddressIsTheBuildSetting();
  void withoutADisplayTheProgramSaysSoInOneLine();
};

// Shows the dependency from both sides: LoadLogo fails while no GIF reader is registered, and
// after StartGIFLibrary the extension "gif" has a file format. It holds only while nothing earlier
// in the process has started the library, which the first check makes sure of.
void WindowSupportTest::startUpRegistersTheGIFReaderBeforeTheLogoIsDecoded() {
  QVERIFY(!GIFImageInitialized());
  try {
    LoadLogo();
    // Reached only when LoadLogo does not throw; the exception expected jumps straight to the
    // handler, which pins its exact text.
    QFAIL("the logo decoded without the GIF registration");
  } catch (const EInvalidGraphic& e) {
    QCOMPARE(e.Message(), std::string("Unknown picture file extension (.gif)"));
  }
  // A depth of one bit is planted on purpose, so that the comparison with the primary screen below
  // can succeed only if StartGIFLibrary replaces it.
  SetScreenDepth(TScreenDepth{1, 1});
  StartGIFLibrary();
  QVERIFY(GIFImageInitialized());
  // The depth comes from the real (here: offscreen) screen, not from what was set before.
  QCOMPARE(ScreenDepth().BitsPerPixel, QGuiApplication::primaryScreen()->depth());
  QVERIFY(TPicture::FindFileFormat("gif") != nullptr);
}

// Checks the decoded structure first (one frame, two colours, a transparent index), then the
// drawing. It needs the GIF reader that the first test registered.
void WindowSupportTest::logoIsTheTwoColourGIFDrawnWithTransparency() {
  std::unique_ptr<TGraphic> logo = LoadLogo();
  // The cast only looks at the object; logo keeps ownership, so gif, frame and colours are valid
  // just as long as logo lives.
  auto* gif = dynamic_cast<TGIFImage*>(logo.get());
  QVERIFY(gif != nullptr);
  QCOMPARE(gif->Width(), 96);
  QCOMPARE(gif->Height(), 40);
  QCOMPARE(gif->Images().GetCount(), 1);
  QVERIFY(gif->GetIsTransparent());
  TGIFSubImage& frame = *gif->Images().GetImage(0);
  TGIFColorMap& colours = frame.GetActiveColorMap();
  QCOMPARE(colours.Count(), 2);
  const TGIFGraphicControlExtension* gce = frame.GraphicControlExtension();
  QVERIFY(gce != nullptr);
  QCOMPARE(colours.GetColor(gce->GetTransparentColorIndex()), clWhite);
  // With exactly two colours, checked above, 1 - index is the other entry: transparent index 0
  // gives 1, and 1 gives 0.
  QCOMPARE(colours.GetColor(1 - gce->GetTransparentColorIndex()), RGB(13, 13, 13));

  // Drawn over red: the ink shows, the white background lets the red through; both occur.
  TBitmap surface(96, 40, pf24bit);
  // Red is neither of the logo's colours, so a red pixel afterwards can only be surface that the
  // drawing left alone.
  surface.Canvas().Brush.Color = clRed;
  surface.Canvas().FillRect(Rect(0, 0, 96, 40));
  logo->Draw(surface.Canvas(), Rect(0, 0, 96, 40));
  int ink = 0, through = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 96; ++x) {
      const TColor c = surface.GetPixelColor(x, y);
      if (c == RGB(13, 13, 13))
        ++ink;
      else if (c == clRed)
        ++through;
      else
        QFAIL(qPrintable(QStringLiteral("unexpected colour at %1,%2").arg(x).arg(y)));
      // Ties each drawn pixel to its index in the frame: ink exactly where the index is not the
      // transparent one. Counting the colours alone would not notice a shifted or mirrored
      // drawing.
      QCOMPARE(c == RGB(13, 13, 13), frame.GetPixel(x, y) != gce->GetTransparentColorIndex());
    }
  // Guards against a blank or solid logo, which would pass the check of each pixel without showing
  // that both colours occur.
  QVERIFY(ink > 100);
  QVERIFY(through > ink);
}

// A filter is a list of description|patterns pairs, and Qt wants "description (patterns)" for
// each. A bracketed list in the description is replaced only when it names the same patterns: "Two
// (*.a)|*.a;*.b" keeps its own and becomes "Two (*.a) (*.a *.b)". Pairs whose patterns are blank,
// such as " ; ", and a last description without a partner give no entry.
void WindowSupportTest::filtersKeepDescriptionsAndPatterns() {
  struct Case {
    const char* name;
    const char* filter;
    QStringList expected;
  };
  const Case cases[] = {
      {"picture dialogs",
       "All (*.gif;*.bmp;*.emf;*.wmf)|*.gif;*.bmp;*.emf;*.wmf|GIF Image (*.gif)|*.gif|Bitmaps (*.bmp)|*.bmp|"
       "Enhanced Metafiles (*.emf)|*.emf|Metafiles (*.wmf)|*.wmf|"
       "Other pictures (*.png;*.jpg;*.jpeg;*.jpe;*.jfif;*.webp;*.ico)|*.png;*.jpg;*.jpeg;*.jpe;*.jfif;*.webp;*.ico|"
       "*.*|*.*",
       // Each list once, as Qt reads it (space-separated).
       {"All (*.gif *.bmp *.emf *.wmf)", "GIF Image (*.gif)", "Bitmaps (*.bmp)", "Enhanced Metafiles (*.emf)",
        "Metafiles (*.wmf)", "Other pictures (*.png *.jpg *.jpeg *.jpe *.jfif *.webp *.ico)", "*.* (*.*)"}},
      {"save dialog",
       "Windows bitmap (*.bmp)|*.bmp|PNG, four greys (*.png)|*.png",
       {"Windows bitmap (*.bmp)", "PNG, four greys (*.png)"}},
      {"a description showing other patterns keeps them",
       "Odd (*.y)|*.x|Two (*.a)|*.a;*.b",
       {"Odd (*.y) (*.x)", "Two (*.a) (*.a *.b)"}},
      {"wallpack dialog", "GIF files|*.GIF", {"GIF files (*.GIF)"}},
      {"a description without patterns is dropped", "Odd|*.x|Lonely", {"Odd (*.x)"}},
      {"empty patterns are dropped", "Nothing| ; |Some|*.a; *.b", {"Some (*.a *.b)"}},
      {"empty filter", "", {}},
  };
  for (const Case& c : cases) {
    const QStringList got = ConvertFilter(c.filter);
    QVERIFY2(got == c.expected, qPrintable(QStringLiteral("%1: got \"%2\"").arg(c.name, got.join("\", \""))));
  }
}

// Pins the settings of the open, save and wallpack dialogs word for word, so a change to a filter
// or default extension has to be made here as well.
void WindowSupportTest::dialogsAreSetUpAsDesigned() {
  const std::string pictures = OpenPictureDialog1().Filter;
  QCOMPARE(OpenPictureDialog1().Kind, TFileDialogSettings::fdOpen);
  QVERIFY(OpenPictureDialog1().MultiSelect);
  QCOMPARE(OpenPictureDialog1().DefaultExt, std::string());
  QCOMPARE(SavePictureDialog1().Kind, TFileDialogSettings::fdSave);
  QCOMPARE(SavePictureDialog1().Filter,
           std::string("Windows bitmap (*.bmp)|*.bmp|PNG, four greys (*.png)|*.png|GIF, one frame (*.gif)|*.gif|"
                       "Packed greys, raw (*.raw)|*.raw|C/C++ header (*.h)|*.h|PGM, 8-bit grey (*.pgm)|*.pgm"));
  // Every kind the save dialog offers is one "Save" writes.
  const QStringList offered = ConvertFilter(SavePictureDialog1().Filter);
  for (const QString& filter : offered) {
    // Cuts the pattern out of the converted entry: "PNG, four greys (*.png)" gives "*.png)" after
    // the bracket, then "*.png", and without its star the name "wall.png". This relies on each
    // save description having no other opening bracket.
    const QString pattern = filter.section(QLatin1Char('('), 1).chopped(1);
    QVERIFY2(WallpaperFileKind(("wall" + pattern.mid(1)).toStdString()).has_value(), qPrintable(filter));
  }
  QCOMPARE(SavePictureDialog1().DefaultExt, std::string("bmp"));
  QCOMPARE(SaveGIFDialog().Kind, TFileDialogSettings::fdSave);
  QCOMPARE(SaveGIFDialog().Filter, std::string("GIF files|*.GIF"));
  QCOMPARE(SaveGIFDialog().DefaultExt, std::string("gif"));
  // First (and so chosen) every kind the window reads, then the design's entries.
  const std::string others =
      "*.png;*.jpg;*.jpeg;*.jpe;*.jfif;*.webp;*.ico;*.tif;*.tiff;*.svg;*.heic;*.heif;*.avif;*.jxl";
  QCOMPARE(pictures, "All pictures (*.gif;*.bmp;*.emf;*.wmf;" + others + ")|*.gif;*.bmp;*.emf;*.wmf;" + others +
                         "|All (*.gif;*.bmp;*.emf;*.wmf)|*.gif;*.bmp;*.emf;*.wmf|GIF Image (*.gif)|*.gif|"
                         "Bitmaps (*.bmp)|*.bmp|Enhanced Metafiles (*.emf)|*.emf|Metafiles (*.wmf)|*.wmf|"
                         "Other pictures (" +
                         others + ")|" + others + "|*.*|*.*");
  // Eight entries: all pictures, the design's "All", GIF, bitmaps, two metafile kinds, other
  // pictures and *.*.
  QCOMPARE(ConvertFilter(pictures).size(), 8);
  // Names typed into the name field, as the dialog reads them (it drops those its filter does not match; the
  // window keeps them all).
  struct Case {
    const char* text;
    QStringList names;
  };
  const Case cases[] = {
      {"", {}},
      {"  one.jpg ", {"one.jpg"}},
      {"name with spaces.gif", {"name with spaces.gif"}},
      {"\"a.gif\" \"b c.jpg\"  \"/abs/d.png\"", {"a.gif", "b c.jpg", "/abs/d.png"}},
      {"\"\" \"x.bmp\"", {"x.bmp"}},
  };
  // Unquoted text is one name, trimmed at its ends but with inner spaces kept; quoted text is a
  // list, in which empty quotes are skipped.
  for (const Case& c : cases) QVERIFY2(TypedFileNames(QString::fromLatin1(c.text)) == c.names, c.text);
}

// Qt's own dialog drops typed names that its chosen filter does not match; the runner keeps every one, in the
// order typed, and opens in the folder it is given.
void WindowSupportTest::openDialogKeepsEveryTypedName() {
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  // The files are created empty, since only their names are compared. "e.txt" matches neither of
  // the filters the cases choose.
  QStringList names = {"a.gif", "b.jpg", "c d.png", "e.txt"};
  for (const QString& name : names) {
    QFile file(dir.filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
  }
  struct Case {
    const char* typed;
    int filter;  // chosen in the dialog: 0 every picture kind, 1 the design's "All"
    QStringList expected;
  };
  const Case cases[] = {
      {"\"a.gif\" \"b.jpg\" \"c d.png\" \"e.txt\"", 1, {"a.gif", "b.jpg", "c d.png", "e.txt"}},
      {"\"b.jpg\" \"a.gif\"", 0, {"b.jpg", "a.gif"}},
      {"c d.png", 1, {"c d.png"}},
  };
  for (const Case& c : cases) {
    TFileDialogSettings settings = OpenPictureDialog1();
    settings.Folder = dir.path().toStdString();
    QString folder;
    // Queued before Execute, which blocks until the dialog closes; the callback then runs inside
    // the dialog's own event loop and finds it among the top-level widgets. The captured locals
    // outlive it because Execute returns within the same pass of the loop.
    QTimer::singleShot(0, [&] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        if (dialog == nullptr || !dialog->isVisible()) continue;
        folder = dialog->directory().absolutePath();
        dialog->selectNameFilter(ConvertFilter(settings.Filter)[c.filter]);
        // This is the object name of the name field in Qt's own file dialog, so the test depends
        // on that dialog being used and not a native one.
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QString::fromLatin1(c.typed));
        // accept is protected in QFileDialog, so it is called by name. Queueing it lets this
        // callback finish before the dialog closes.
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
      }
    });
    const auto files = TQtFileDialogRunner().Execute(settings);
    QVERIFY2(files.has_value(), c.typed);
    QCOMPARE(folder, dir.path());
    QStringList got;
    for (const std::string& f : *files) got << QFileInfo(QString::fromStdString(f)).fileName();
    QVERIFY2(got == c.expected, qPrintable(got.join(QStringLiteral(", "))));
  }
}

// On a 125 % or 150 % screen a wallpaper is drawn 1:1, on 250 % 2 x 2: whole device pixels per picture pixel, never
// Qt's uneven stretch. Whole ratios and pictures made for the screen's ratio are Qt's to draw as they are.
void WindowSupportTest::picturesKeepSquarePixelsOnEveryScreenScale() {
  // The six pixels all differ, so a swapped, dropped or blended pixel shows up in the comparison.
  QImage picture(3, 2, QImage::Format_RGB32);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) picture.setPixel(x, y, qRgb(40 * x, 100 * y, 7));
  // The expected scale is the ratio rounded down: 1.25 and 1.5 give 1, and 2.5 gives 2, which
  // makes the 3 x 2 picture 6 x 4 device pixels.
  const struct {
    qreal ratio;
    int scale;  // device pixels per picture pixel; 0: the picture as it is
  } cases[] = {{1.0, 0}, {2.0, 0}, {1.25, 1}, {1.5, 1}, {2.5, 2}};
  for (const auto& c : cases) {
    const QImage exact = DeviceExact(picture, c.ratio);
    if (c.scale == 0) {
      QCOMPARE(exact, picture);
      continue;
    }
    QCOMPARE(exact.devicePixelRatio(), c.ratio);
    QCOMPARE(exact.size(), picture.size() * c.scale);
    // Integer division maps each block of device pixels back to its picture pixel: at scale 2,
    // columns 4 and 5 both compare with column 2.
    for (int y = 0; y < exact.height(); ++y)
      for (int x = 0; x < exact.width(); ++x) QCOMPARE(exact.pixel(x, y), picture.pixel(x / c.scale, y / c.scale));
  }
  // A picture that already carries the screen's ratio must not be enlarged or have its size
  // changed again.
  QImage forTheScreen = picture;
  forTheScreen.setDevicePixelRatio(1.5);
  QCOMPARE(DeviceExact(forTheScreen, 1.5).size(), picture.size());
}

// Converts one ramp through each listed pixel format to a QImage, then a 24-bit one there and
// back, and last the empty bitmap and the null image.
void WindowSupportTest::bridgeKeepsEveryPixelFormatsColours() {
  const TBitmap ramp = MakeRamp(13, 7);  // odd width: rows carry padding
  for (TPixelFormat format : {pf24bit, pf32bit, pf8bit, pf4bit, pf1bit, pf15bit, pf16bit, pfDevice}) {
    TBitmap bitmap;
    bitmap.Assign(ramp);
    bitmap.SetPixelFormat(format);
    const QImage image = ToQImage(bitmap);
    QVERIFY2(image.size() == QSize(13, 7), qPrintable(QStringLiteral("pixel format %1").arg(int(format))));
    // Compares with the converted bitmap's own colours and not with the ramp, because the formats
    // of few bits cannot hold all the ramp's colours.
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 13; ++x)
        QVERIFY2(FromQColor(image.pixelColor(x, y)) == bitmap.GetPixelColor(x, y),
                 qPrintable(QStringLiteral("pixel format %1 at %2,%3").arg(int(format)).arg(x).arg(y)));
  }
  const TBitmap back = FromQImage(ToQImage(ramp));
  QCOMPARE(back.PixelFormat(), pf24bit);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 13; ++x) QCOMPARE(back.GetPixelColor(x, y), ramp.GetPixelColor(x, y));
  QVERIFY(ToQImage(TBitmap()).isNull());
  QVERIFY(FromQImage(QImage()).Empty());
}

// Each call of Guarded must swallow what its function throws and report one message. The list
// compared at the end holds four for five calls, as the function that succeeds adds none.
void WindowSupportTest::guardedShowsEveryKindOfException() {
  TErrorCollector errors;
  Guarded([] { throw EInvalidGraphic("Bitmap image is not valid"); });
  Guarded([] { throw std::runtime_error("runtime"); });
  // An int carries no text, so the message is empty, yet it is still reported.
  Guarded([] { throw 42; });
  // Naming a file puts its name without the folders on a line before the message.
  Guarded([] {
    EInvalidGraphic e("JPEG image is not valid");
    e.NameFile("/home/user/pictures/bad.jpg");
    throw e;
  });
  bool ran = false;
  Guarded([&] { ran = true; });
  QVERIFY(ran);
  QCOMPARE(errors.Messages,
           (std::vector<std::string>{"Bitmap image is not valid", "runtime", "", "bad.jpg\nJPEG image is not valid"}));
}

// An inner Guarded leaves its exception pending instead of reporting it at once. The outer
// function can then stop itself with RethrowPendingException, and either way the failure is
// reported once.
void WindowSupportTest::nestedFailureEndsTheOuterHandlerWithOneBox() {
  TErrorCollector errors;
  bool outerGoesOn = false;
  Guarded([&] {
    Guarded([] { throw EZeroDivide(SZeroDivide); });  // a change handler raised by setting a control
    // Throws the pending division error again inside the outer function, so the assignment after
    // it must not run.
    RethrowPendingException();
    outerGoesOn = true;
  });
  QVERIFY(!outerGoesOn);
  // Not rethrown by anyone: still shown once the outer handler is done.
  Guarded([&] { Guarded([] { throw EInvalidOp(SInvalidOp); }); });
  QCOMPARE(errors.Messages, (std::vector<std::string>{SZeroDivide, SInvalidOp}));
  // Outside any Guarded, so an exception still pending would escape and fail the test; this shows
  // that reporting also clears it.
  RethrowPendingException();  // nothing left over
}

// The expected address is a macro that the build must define as a string literal, compared with
// what LogoUrl returns.
void WindowSupportTest::logoAddressIsTheBuildSetting() {
  QCOMPARE(LogoUrl(), QUrl(QStringLiteral(KORVANA_EXPECTED_LOGO_URL)));
  // Empty by default: the logo then opens nothing (WindowTest::logoClickOpensTheAddress).
  QVERIFY(LogoUrl().isEmpty() || LogoUrl().isValid());
}

// Checked before the application object exists; an explicit platform (offscreen tests) or display goes ahead.
void WindowSupportTest::withoutADisplayTheProgramSaysSoInOneLine() {
  const std::string expected =
      "korvana-converter: no display (DISPLAY and WAYLAND_DISPLAY are unset); try: xvfb-run -a korvana-converter";
  struct Case {
    std::vector<const char*> argv;
    std::map<std::string, std::string> environment;
    bool refused;
  };
  // A variable set to an empty text counts as unset. One display variable, QT_QPA_PLATFORM or the
  // -platform option in either spelling is enough to go ahead; an ordinary argument such as a
  // picture is not.
  const Case cases[] = {
      {{"korvana-converter"}, {}, true},
      {{"korvana-converter"}, {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}}, true},
      {{"korvana-converter"}, {{"DISPLAY", ":0"}}, false},
      {{"korvana-converter"}, {{"WAYLAND_DISPLAY", "wayland-0"}}, false},
      {{"korvana-converter"}, {{"QT_QPA_PLATFORM", "offscreen"}}, false},
      {{"korvana-converter", "-platform", "offscreen"}, {}, false},
      {{"korvana-converter", "-platform=offscreen"}, {}, false},
      {{"korvana-converter", "picture.png"}, {}, true},
  };
  for (const Case& c : cases) {
    const std::string message =
        NoDisplayMessage(static_cast<int>(c.argv.size()), c.argv.data(), [&](const char* name) -> const char* {
          const auto found = c.environment.find(name);
          return found == c.environment.end() ? nullptr : found->second.c_str();
        });
    QCOMPARE(message, c.refused ? expected : std::string());
  }

  // The program itself, started with neither display nor platform: one line, exit 1, no abort.
  QProcess program;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // QT_QPA_PLATFORM has to go too: main below sets it to offscreen when it is empty, and the child
  // would inherit it and start normally.
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) environment.remove(name);
  program.setProcessEnvironment(environment);
  program.start(QStringLiteral(KORVANA_CONVERTER), {});
  QVERIFY(program.waitForFinished(60000));
  // Tells a deliberate exit from a crash: an abort, as Qt makes when it finds no usable platform,
  // would be CrashExit.
  QCOMPARE(program.exitStatus(), QProcess::NormalExit);
  QCOMPARE(program.exitCode(), 1);
  const QString err = QString::fromUtf8(program.readAllStandardError());
  QCOMPARE(err.count(QLatin1Char('\n')), 1);
  QVERIFY2(err.contains(QStringLiteral("no display (DISPLAY and WAYLAND_DISPLAY are unset); try: xvfb-run -a ")),
           qPrintable(err));
}

// Uses a plain QApplication, not the program's TApplication, which starts the GIF library and
// would spoil the first test. The platform is set before that object is built, because Qt reads it
// then, and a platform given by the caller is kept.
int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  WindowSupportTest test;
  const int result = QTest::qExec(&test, argc, argv);
  // Ends what the first test started; the result is held back so that this runs whether tests
  // passed or failed.
  StopGIFLibrary();
  return result;
}

#include "WindowSupportTest.moc"
