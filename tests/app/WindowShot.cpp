// SPDX-License-Identifier: GPL-2.0-or-later
// korvana-window-shot PICTURE OUT.png [--custom]: opens the window on the current display, loads PICTURE as
// "Open" would, and saves what the window shows. Used for the README's screenshot (under xvfb-run).

#include <QPixmap>
#include <QStyleFactory>
#include <cstdio>

#include "app/Application.h"
#include "app/Unit1.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: korvana-window-shot PICTURE OUT.png\n");
    return 2;
  }
  TApplication app(argc, argv);
  if (QStyle* style = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(style);
  int failures = 0;
  SetErrorBox([&failures](const std::string& message) {
    std::fprintf(stderr, "korvana-window-shot: %s\n", message.c_str());
    ++failures;
  });
  TForm1 form;
  form.show();
  Guarded([&] { form.Converter().LoadPicture(argv[1]); });
  QApplication::processEvents();
  if (!form.grab().save(QString::fromLocal8Bit(argv[2]))) {
    std::fprintf(stderr, "korvana-window-shot: cannot write %s\n", argv[2]);
    return 1;
  }
  return failures == 0 ? 0 : 1;
}
