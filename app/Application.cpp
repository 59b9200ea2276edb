// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/Application.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QString>
#include <exception>

#include "app/QtDispatcher.h"
#include "gifimage/GIFImage.h"
#include "platform/Errors.h"
#include "platform/Host.h"

namespace {

// Ties the GIF library's lifetime to the application object and turns exceptions that leave
// handlers into message boxes. A handler runs through RunGuarded, which counts nesting in
// guardDepth and parks the first nested failure in pendingException; the outermost run passes one
// failure to ShowException. Error and question boxes are held in function-local statics that can
// be replaced, and an empty one means the built-in QMessageBox. The nesting state is unlocked and
// belongs to the user-interface thread.
TErrorBox& CurrentErrorBox() {
  static TErrorBox box;
  return box;
}

void DefaultErrorBox(const std::string& message) {
  QMessageBox::critical(QApplication::activeWindow(), QApplication::applicationName(), QString::fromStdString(message));
}

}  // namespace

std::string NoDisplayMessage(int argc, const char* const* argv,
                             const std::function<const char*(const char* name)>& environment) {
  // A variable that exists but is empty counts as unset.
  const auto set = [&](const char* name) {
    const char* value = environment(name);
    return value != nullptr && *value != '\0';
  };
  if (set("QT_QPA_PLATFORM") || set("DISPLAY") || set("WAYLAND_DISPLAY")) return "";
  // Starts at 1 because argv[0] is the program. The option is matched whole or up to its equals
  // sign, so "-platformtheme" is not mistaken for it.
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "-platform" || argument == "--platform" || argument.rfind("-platform=", 0) == 0 ||
        argument.rfind("--platform=", 0) == 0)
      return "";
  }
  const std::string program = argc > 0 && argv[0] != nullptr && *argv[0] ? argv[0] : "korvana-converter";
  return program + ": no display (DISPLAY and WAYLAND_DISPLAY are unset); try: xvfb-run -a " + program;
}

// Moves the new box in and hands the old one out in one step, so a caller can keep the result and
// pass it back later.
TErrorBox SetErrorBox(TErrorBox box) { return std::exchange(CurrentErrorBox(), std::move(box)); }

namespace {

TQuestionBox& CurrentQuestionBox() {
  static TQuestionBox box;
  return box;
}

}  // namespace

TQuestionBox SetQuestionBox(TQuestionBox box) { return std::exchange(CurrentQuestionBox(), std::move(box)); }

// A replaced box answers alone and its result is returned unchecked; otherwise the index is found
// by comparing the clicked button with those added, and no match gives -1.
int AskQuestion(const std::string& message, const std::string& question, const std::vector<std::string>& choices) {
  if (CurrentQuestionBox()) return CurrentQuestionBox()(message, question, choices);
  QMessageBox box(QMessageBox::Warning, QApplication::applicationName(), QString::fromStdString(message),
                  QMessageBox::NoButton, QApplication::activeWindow());
  box.setInformativeText(QString::fromStdString(question));
  std::vector<QAbstractButton*> buttons;
  buttons.reserve(choices.size());
  for (const std::string& choice : choices)
    buttons.push_back(box.addButton(QString::fromStdString(choice), QMessageBox::AcceptRole));
  // The first choice is the default. The test protects front(), which is undefined on an empty
  // vector; the cast holds because addButton with a text creates a QPushButton.
  if (!buttons.empty()) box.setDefaultButton(static_cast<QPushButton*>(buttons.front()));
  box.exec();
  for (std::size_t i = 0; i < buttons.size(); ++i)
    if (box.clickedButton() == buttons[i]) return static_cast<int>(i);
  return -1;
}

// The choices are converted in order, so the returned index also fits the caller's list.
int AskUser(const QString& message, const QString& question, const QStringList& choices) {
  std::vector<std::string> texts;
  texts.reserve(static_cast<std::size_t>(choices.size()));
  for (const QString& choice : choices) texts.push_back(choice.toStdString());
  return AskQuestion(message.toStdString(), question.toStdString(), texts);
}

// For "/a/b/cat.png" and "bad data" the result is "cat.png", a line break, then "bad data".
std::string FileMessage(const std::string& fileName, const std::string& detail) {
  return QFileInfo(QString::fromStdString(fileName)).fileName().toStdString() + "\n" + detail;
}

// Rethrows to find the type again. The pointer must not be null, which RunGuarded checks before
// calling. The Exception clause stands first so that the file name is not lost to the more general
// one.
void ShowException(const std::exception_ptr& error) noexcept {
  try {
    std::rethrow_exception(error);
  } catch (const Exception& e) {
    if (e.FileName().empty()) {
      ShowException(e.Message());
    } else {
      ShowException(FileMessage(e.FileName(), e.Detail()));
    }
  } catch (const std::exception& e) {
    ShowException(e.what());
  } catch (...) {
    ShowException(std::string());
  }
}

void ShowException(const std::string& message) noexcept {
  try {
    if (CurrentErrorBox()) {
      CurrentErrorBox()(message);
    } else {
      DefaultErrorBox(message);
    }
  } catch (...) {
    // The error box itself failed (out of memory at worst): there is nothing left to show it with.
  }
}

namespace {

int guardDepth = 0;                   // handlers running on the user-interface thread, outermost 1
std::exception_ptr pendingException;  // the first exception a nested handler kept

}  // namespace

void RunGuarded(const std::function<void()>& handler) noexcept {
  // A nested run keeps only the first failure and returns normally, so Qt's signal code sees no
  // exception. If the outer handler then calls RethrowPendingException, that failure arrives below
  // as error, and one box appears.
  if (guardDepth > 0) {
    ++guardDepth;
    try {
      handler();
    } catch (...) {
      if (!pendingException) pendingException = std::current_exception();
    }
    --guardDepth;
    return;
  }
  guardDepth = 1;
  std::exception_ptr error;
  try {
    handler();
  } catch (...) {
    error = std::current_exception();
  }
  // Reset before anything is shown: the message box runs its own event loop, and handlers started
  // there must count as outermost again.
  guardDepth = 0;
  // A nested failure that was not rethrown still ended its own handler; it shows after the outer one.
  std::exception_ptr kept = std::exchange(pendingException, nullptr);
  // The outer handler's own failure wins; a different kept one is then dropped, since
  // pendingException was already emptied.
  if (error)
    ShowException(error);
  else if (kept)
    ShowException(kept);
}

void RethrowPendingException() {
  // Emptied before the throw, so the same failure is not shown a second time when the outermost
  // run ends.
  if (pendingException) std::rethrow_exception(std::exchange(pendingException, nullptr));
}

void StartGIFLibrary() {
  TScreenDepth depth;
  // Without a primary screen the depth keeps its default.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) depth.BitsPerPixel = screen->depth();
  SetScreenDepth(depth);
  InstallQtDispatcher();
  GIFImageInitialize();
}

// Undoes the start in reverse order.
void StopGIFLibrary() {
  GIFImageFinalize();
  RemoveQtDispatcher();
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName(QStringLiteral("Korvana Wallpaper Converter"));
  StartGIFLibrary();
}

// The destructor body runs before the QApplication base is destroyed, so the library stops while
// the application still exists.
TApplication::~TApplication() { StopGIFLibrary(); }

bool TApplication::notify(QObject* receiver, QEvent* event) {
  bool result = false;
  // An event whose handler throws is reported as false. A Guarded handler called during delivery
  // is already a nested run, so its failure is shown once this outermost call returns.
  Guarded([&] { result = QApplication::notify(receiver, event); });
  return result;
}
