// SPDX-License-Identifier: GPL-2.0-or-later
// The application object: the GIF library starts (screen depth, registration) before the window is created and
// stops after it is gone. A picture named on the command line (korvana-converter photo.jpg, as a desktop's
// "Open with" starts it) is opened as "Open" would; --help and --version print and leave, with no window.

#include <QStyleFactory>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>

#include "KorvanaVersion.h"
#include "app/Application.h"
#include "app/QtSettingsStore.h"
#include "app/Translation.h"
#include "app/Unit1.h"
#include "app/WindowHelp.h"
#include "platform/TempFileCleanup.h"

int main(int argc, char** argv) {
  InstallTemporaryFileCleanup();
  if (const std::optional<std::string> answer = CommandLineAnswer(argc, argv)) {
    std::cout << *answer;
    return 0;
  }
  if (const std::string noDisplay = NoDisplayMessage(argc, argv, [](const char* name) { return std::getenv(name); });
      !noDisplay.empty()) {
    std::cerr << noDisplay << '\n';
    return 1;
  }
  TApplication application(argc, argv);  // takes Qt's own arguments (-platform, ...) out of argc and argv
  QApplication::setApplicationVersion(QStringLiteral(KORVANA_VERSION));
  // Ties the window to its installed desktop entry (its icon and name on Wayland).
  QGuiApplication::setDesktopFileName(QStringLiteral(KORVANA_APP_ID));
  // The user's language, before any window is made.
  InstallTranslation(QLocale::system());
  if (QStyle* style = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(style);
  int result = 0;
  {
    TForm1 form1;
    // The user's remembered settings; a first run finds none and shows the design's window.
    form1.UseSettings(std::make_unique<TQtSettingsStore>());
    form1.show();
    // The file name's bytes as given, not through a text encoding.
    if (argc > 1) Guarded([&] { form1.OpenFile(argv[1]); });
    result = application.exec();
  }
  return result;
}
