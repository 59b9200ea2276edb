// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What the program says about itself: the command line's --help and --version, the window's help (the README's
// section on the window, compiled in as a resource at build time) and the About box (version, licence, the
// libraries and their versions).

#include <QDialog>
#include <QString>
#include <optional>
#include <string>

class QTextBrowser;

// The text korvana-converter prints and leaves with (exit 0) for -h, --help, --version among its arguments; nothing
// when the window should start. Runs before the application object, so it needs no display.
std::optional<std::string> CommandLineAnswer(int argc, const char* const* argv);

// The README's "The window" section as Markdown, without its pictures.
QString WindowHelpMarkdown();
// The About box's text (HTML): name, version, licence, the libraries linked and their versions.
QString AboutHtml();

// A dialog of one text (help, About) and a Close button.
class TTextDialog : public QDialog {
 public:
  enum TFormat { tfMarkdown, tfHtml };
  TTextDialog(QWidget* parent, const QString& title, const QString& text, TFormat format);
  QTextBrowser* Text;
};
