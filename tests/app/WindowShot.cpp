// SPDX-License-Identifier: GPL-2.0-or-later
// korvana-window-shot PICTURE OUT.png [--device FILE] [--as-seen] [--turn N] [--mirror] [--compare SHEET.png]
// [--calibrate DIALOG.png] [--editor EDITOR.png]: opens the window on the current display, loads PICTURE as "Open"
// would, and saves what the window shows; with --device the window makes the wallpaper for the device file's device,
// with --as-seen the device view shows the wallpaper as seen, --turn and --mirror press "Turn" N times and "Mirror"
// once after the load, with --compare the comparison sheet is opened too and saved as SHEET.png (scrolled to its best
// tile), with
// --calibrate the calibration dialog of the device box, as DIALOG.png, with --editor the wallpack editor with
// PICTURE added twice, the second chosen, as EDITOR.png. Used for the README's screenshot (under xvfb-run).

#include <QPixmap>
#include <QScrollArea>
#include <QStyleFactory>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/Application.h"
#include "app/CalibrateDialog.h"
#include "app/CompareDialog.h"
#include "app/Translation.h"
#include "app/Unit1.h"
#include "app/Unit2.h"
#include "app/panels/DeviceViewPanel.h"
#include "app/panels/StatusLine.h"
#include "converter/DeviceFile.h"

int main(int argc, char** argv) {
  const char* sheetFile = nullptr;
  const char* calibrateFile = nullptr;
  const char* editorFile = nullptr;
  const char* deviceFile = nullptr;
  bool asSeen = false;
  int turns = 0;
  bool mirror = false;
  int width = 0, height = 0;
  double zoom = 1;
  for (int i = 3; i < argc; ++i) {
    if (std::strcmp(argv[i], "--as-seen") == 0) {
      asSeen = true;
    } else if (std::strcmp(argv[i], "--turn") == 0 && i + 1 < argc) {
      turns = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc &&
               std::sscanf(argv[i + 1], "%dx%d", &width, &height) == 2) {
      ++i;
    } else if (std::strcmp(argv[i], "--zoom") == 0 && i + 1 < argc) {
      zoom = std::atof(argv[++i]);
    } else if (std::strcmp(argv[i], "--mirror") == 0) {
      mirror = true;
    } else if (std::strcmp(argv[i], "--compare") == 0 && i + 1 < argc) {
      sheetFile = argv[++i];
    } else if (std::strcmp(argv[i], "--editor") == 0 && i + 1 < argc) {
      editorFile = argv[++i];
    } else if (std::strcmp(argv[i], "--device") == 0 && i + 1 < argc) {
      deviceFile = argv[++i];
    } else if (std::strcmp(argv[i], "--calibrate") == 0 && i + 1 < argc) {
      calibrateFile = argv[++i];
    } else {
      argc = 0;
    }
  }
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: korvana-window-shot PICTURE OUT.png [--device FILE] [--as-seen] [--turn N] [--mirror] "
                 "[--size WxH] [--zoom Z] [--compare SHEET.png] [--calibrate DIALOG.png] [--editor EDITOR.png]\n");
    return 2;
  }
  TApplication app(argc, argv);
  // In the user's language, as the program starts (LANG=de_DE.UTF-8 for the German window).
  InstallTranslation(QLocale::system());
  if (QStyle* style = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(style);
  int failures = 0;
  SetErrorBox([&failures](const std::string& message) {
    std::fprintf(stderr, "korvana-window-shot: %s\n", message.c_str());
    ++failures;
  });
  TForm1 form;
  if (width > 0 && height > 0) form.resize(width, height);
  form.show();
  if (zoom != 1) form.CropZoom->ZoomValue->setValue(zoom);
  if (deviceFile != nullptr) {
    Guarded([&] {
      TWindowSettings settings = form.CurrentSettings();
      settings.DeviceFile = deviceFile;
      settings.Render.Device = ReadDeviceFile(deviceFile);
      form.ApplySettings(settings);
    });
  }
  Guarded([&] { form.Converter().LoadPicture(argv[1]); });
  for (int i = 0; i < turns; ++i) form.TurnButton->click();
  if (mirror) form.MirrorButton->click();
  if (asSeen) form.DeviceView->SeenCheck->setChecked(true);
  QApplication::processEvents();
  if (!form.grab().save(QString::fromLocal8Bit(argv[2]))) {
    std::fprintf(stderr, "korvana-window-shot: cannot write %s\n", argv[2]);
    return 1;
  }
  if (sheetFile != nullptr) {
    bool saved = false;
    form.OnCompareDialog = [&](TCompareForm& sheet) {
      QTimer::singleShot(0, &sheet, [&] {
        // Scrolled to the best tile.
        if (auto* scroll = sheet.findChild<QScrollArea*>(); scroll != nullptr && sheet.Best >= 0)
          scroll->ensureWidgetVisible(sheet.Tiles[sheet.Best], 100, 100);
        QApplication::processEvents();
        saved = sheet.grab().save(QString::fromLocal8Bit(sheetFile));
        sheet.reject();
      });
    };
    form.Status->CompareButton->click();
    if (!saved) {
      std::fprintf(stderr, "korvana-window-shot: cannot write %s\n", sheetFile);
      return 1;
    }
  }
  if (calibrateFile != nullptr) {
    bool saved = false;
    form.OnCalibrateDialog = [&](TCalibrateForm& dialog) {
      QTimer::singleShot(0, &dialog, [&] {
        QApplication::processEvents();
        saved = dialog.grab().save(QString::fromLocal8Bit(calibrateFile));
        dialog.reject();
      });
    };
    form.DevicePanel->CalibrateAction->trigger();
    if (!saved) {
      std::fprintf(stderr, "korvana-window-shot: cannot write %s\n", calibrateFile);
      return 1;
    }
  }
  if (editorFile != nullptr) {
    TQtFileDialogRunner dialogs;
    TGIFForm editor(&form, dialogs);
    editor.show();
    Guarded([&] { editor.AddPictures({argv[1], argv[1]}, false); });
    editor.SelectFrame(1);
    QApplication::processEvents();
    if (!editor.grab().save(QString::fromLocal8Bit(editorFile))) {
      std::fprintf(stderr, "korvana-window-shot: cannot write %s\n", editorFile);
      return 1;
    }
  }
  return failures == 0 ? 0 : 1;
}
