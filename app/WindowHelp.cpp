// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/WindowHelp.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <QtGlobal>
#include <string_view>

#include "KorvanaVersion.h"
#include "platform/LibraryVersions.h"

// Produces the texts the program gives about itself: plain text for the command line, Markdown for
// the help and HTML for the about box, and a dialog that shows either rich format. The command
// line is scanned left to right from argument 1, and the first version or help option decides the
// answer. Arguments it doesn't know are passed over, and with no match the result is empty. The
// text functions keep no state, so they can be called in any order.
std::optional<std::string> CommandLineAnswer(int argc, const char* const* argv) {
  const std::string program = "korvana-converter";
  for (int i = 1; i < argc; ++i) {
    // A null entry is read as an empty argument, since a string_view can't be built from a null
    // pointer.
    const std::string_view argument = argv[i] != nullptr ? argv[i] : "";
    if (argument == "--version") return program + " " KORVANA_VERSION "\n";
    if (argument == "-h" || argument == "--help")
      return "Usage: " + program +
             " [PICTURE]\n"
             "The Korvana Wallpaper Converter window: turns a picture into a wallpaper in a device's greys.\n"
             "\n"
             "  PICTURE      a picture to open at the start (GIF, BMP, PNG, JPEG, WebP, ICO, EMF, WMF)\n"
             "  -h, --help   print this help and leave\n"
             "  --version    print the version and leave\n"
             "\n"
             "Qt's own options are taken too (-platform NAME, -style NAME, ...). The window's help is in its Help\n"
             "menu (F1); the same converter without a window is `korvana` (korvana --help).\n";
    // Past "--" only pictures follow.
    if (argument == "--") break;
  }
  return std::nullopt;
}

QString WindowHelpMarkdown() {
  // The leading ":/" reads from the resources compiled into the program, so no installed file is
  // needed. If opening fails, the sentence returned takes the help's place.
  QFile file(QStringLiteral(":/help/window-help.md"));
  if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("The window's help was not built into this program.");
  // The pattern takes an image that starts a line together with the newlines after it:
  // "A\n\n![x](y.png)\n\nB" becomes "A\n\nB". MultilineOption lets ^ match at each line start;
  // without it only an image at the very beginning would go.
  QString text = QString::fromUtf8(file.readAll());
  // The screenshot lives beside the README, not in the program.
  text.remove(
      QRegularExpression(QStringLiteral("^!\\[[^\\]]*\\]\\([^)]*\\)\\n+"), QRegularExpression::MultilineOption));
  return text;
}

QString AboutHtml() {
  QString libraries = QStringLiteral("<li>Qt %1 (the window)</li>").arg(QString::fromLatin1(qVersion()));
  // One arg() call fills all four places in a single pass, so a "%1" inside a library's name or
  // use would stay as text. %3 directly follows the version: "1.2, built against" when AtRunTime
  // is false, just "1.2" otherwise.
  for (const TLibraryVersion& library : PlatformLibraries())
    libraries += QStringLiteral("<li>%1 %2%3 (%4)</li>")
                     .arg(QString::fromStdString(library.Name), QString::fromStdString(library.Version),
                          library.AtRunTime ? QString() : QStringLiteral(", built against"),
                          QString::fromStdString(library.Use));
  return QStringLiteral(
             "<h3>Korvana Wallpaper Converter %1</h3>"
             "<p>Turns pictures into wallpapers in a device's greys, with its own GIF library, resampler and "
             "colour reduction.</p>"
             "<p>Licence: GNU General Public License, version 2 or later (GPL-2.0-or-later). This program links "
             "Qt (LGPL-3.0) and is distributed as a whole under GPL-3.0.</p>"
             "<p>Libraries:</p><ul>%2</ul>"
             "<p>EMF and WMF pictures are drawn by separate programs started for each picture: korvana-emf-render "
             "(libemf2svg, libUEMF, librsvg, cairo) and korvana-wmf-render (ImageMagick, libwmf). GIF files are "
             "read and written by the program's own library; giflib is not linked.</p>")
      .arg(QStringLiteral(KORVANA_VERSION), libraries);
}

TTextDialog::TTextDialog(QWidget* parent, const QString& title, const QString& text, TFormat format) : QDialog(parent) {
  setWindowTitle(title);
  auto* layout = new QVBoxLayout(this);
  Text = new QTextBrowser(this);
  Text->setObjectName(QStringLiteral("Text"));
  Text->setOpenExternalLinks(true);
  format == tfMarkdown ? Text->setMarkdown(text) : Text->setHtml(text);
  layout->addWidget(Text);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  // Close has the reject role, so the button box reports it through rejected, not accepted.
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  resize(format == tfMarkdown ? QSize(720, 560) : QSize(520, 440));
}
