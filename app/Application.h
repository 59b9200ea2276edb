// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The application object: start-up and shut-down of the GIF library around the window, and the one place where
// exceptions that leave an event handler are shown. Qt's event loop must never see a C++ exception, so every
// handler of the window runs through Guarded().

#include <QApplication>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// The window needs a display: without DISPLAY or WAYLAND_DISPLAY, and with no platform chosen (QT_QPA_PLATFORM, a
// -platform argument), Qt would abort. Returns the one line to print then ("" when there is a display); must run
// before the QApplication is constructed. environment reads a variable (nullptr when unset), as std::getenv does.
std::string NoDisplayMessage(int argc, const char* const* argv,
                             const std::function<const char*(const char* name)>& environment);

// Shows an exception's message; the program goes on afterwards. The default is a QMessageBox with the
// application's name as its title; tests replace it to collect the messages.
using TErrorBox = std::function<void(const std::string& message)>;

// Replaces the error box; an empty function restores the default. Returns the previous one.
TErrorBox SetErrorBox(TErrorBox box);
// Asks the user to choose: message as the error box shows its text, question below it, one button per choice.
// Returns the chosen button's index, or -1 when the box was closed. The default is a QMessageBox; tests replace it.
using TQuestionBox = std::function<int(const std::string& message, const std::string& question,
                                       const std::vector<std::string>& choices)>;
// Replaces the question box; an empty function restores the default. Returns the previous one.
TQuestionBox SetQuestionBox(TQuestionBox box);
int AskQuestion(const std::string& message, const std::string& question, const std::vector<std::string>& choices);
// AskQuestion with the window's texts, translated by the caller (a name of its own, so that a call with plain
// literals stays unambiguous).
int AskUser(const QString& message, const QString& question, const QStringList& choices);
// The error box's text for a failure about fileName: its name (without its folder) on a line of its own, then
// detail.
std::string FileMessage(const std::string& fileName, const std::string& detail);

// The application's exception display. Never throws.
void ShowException(const std::string& message) noexcept;
// The message of a caught exception (ours, a standard one, or none for anything else) through ShowException. One
// of ours that names its file shows the file's name (without its folder) on a line of its own, then the message.
void ShowException(const std::exception_ptr& error) noexcept;

// Runs handler; an exception that leaves it (ours, any std::exception, or anything else, which shows with an
// empty message) goes to the error box instead of the caller.
//
// Handlers nest: a handler that sets a control's value raises that control's change handler at once, as the
// platform does. An exception of a nested handler must end the outer handler too (one error box, not two), but it
// may not travel through Qt's signal code: the nested run keeps it, and the code that raised the nested event
// calls RethrowPendingException() once Qt has returned. A kept exception that nobody rethrew is shown when the
// outermost handler ends.
void RunGuarded(const std::function<void()>& handler) noexcept;
void RethrowPendingException();

template <class Handler>
void Guarded(Handler&& handler) noexcept {
  RunGuarded(std::function<void()>(std::forward<Handler>(handler)));
}

// Sets the platform's screen depth from the primary screen (the real display; offscreen and virtual screens
// report theirs), then starts the GIF library, which reads that depth and registers the GIF document with the
// picture loader. Must run after the QApplication exists and before the window is created.
void StartGIFLibrary();
// The library's shut-down: unregisters the document class.
void StopGIFLibrary();

class TApplication : public QApplication {
 public:
  TApplication(int& argc, char** argv);
  ~TApplication() override;

  // A last line of defence: an exception escaping a receiver's event handler is shown, not propagated.
  bool notify(QObject* receiver, QEvent* event) override;
};
