// The application object: the GIF library starts (screen depth, registration) before the window is created and
// stops after it is gone.

#include <QStyleFactory>
#include <cstdlib>
#include <iostream>
#include <memory>

#include "app/Application.h"
#include "app/QtSettingsStore.h"
#include "app/Unit1.h"
#include "platform/TempFileCleanup.h"

int main(int argc, char** argv) {
  InstallTemporaryFileCleanup();
  if (const std::string noDisplay = NoDisplayMessage(argc, argv, [](const char* name) { return std::getenv(name); });
      !noDisplay.empty()) {
    std::cerr << noDisplay << '\n';
    return 1;
  }
  TApplication application(argc, argv);
  if (QStyle* style = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(style);
  int result = 0;
  {
    TForm1 form1;
    // The user's remembered settings; a first run finds none and shows the design's window.
    form1.UseSettings(std::make_unique<TQtSettingsStore>());
    form1.show();
    result = application.exec();
  }
  return result;
}
