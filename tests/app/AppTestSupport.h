// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What the window tests share: answers for the file dialogs, a collecting error box, and pictures written to a
// temporary folder by our own libraries.

#include <QPoint>
#include <QRadioButton>
#include <QTemporaryDir>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/Application.h"
#include "app/Controls.h"
#include "app/FileDialogs.h"
#include "platform/Bitmap.h"

// Answers the dialogs in order and records which dialogs were asked. An unexpected dialog counts as cancelled.
class TFakeDialogs : public TFileDialogRunner {
 public:
  struct Shared {
    std::deque<std::optional<std::vector<std::string>>> Answers;
    std::vector<TFileDialogSettings> Asked;
  };
  explicit TFakeDialogs(Shared& shared) : shared_(shared) {}
  std::optional<std::vector<std::string>> Execute(const TFileDialogSettings& dialog) override;

 private:
  Shared& shared_;
};

// Replaces the error box and the question box for its lifetime and keeps every message shown, a question's too.
// A question takes the next of Answers (a button's index), or without one its last choice (the one that changes
// least: "Stop").
class TErrorCollector {
 public:
  TErrorCollector();
  ~TErrorCollector();
  std::vector<std::string> Messages;
  std::vector<std::string> Questions;
  std::vector<std::vector<std::string>> Choices;  // each question's buttons
  std::deque<int> Answers;

 private:
  TErrorBox previous_;
  TQuestionBox previousQuestion_;
};

// A pf24bit picture whose pixel (x, y) is colour(x, y).
TBitmap MakePicture(int width, int height, const std::function<TColor(int x, int y)>& colour);
// A smooth colour ramp: red along x, green along y, blue from both.
TBitmap MakeRamp(int width, int height);
// Writes the picture as a Windows bitmap, or as a GIF (through our library, reduced under its defaults) when the
// name ends in ".gif"; returns the full path.
std::string WritePicture(const QTemporaryDir& dir, const std::string& name, const TBitmap& picture);
// Writes raw bytes; returns the full path.
std::string WriteBytes(const QTemporaryDir& dir, const std::string& name, const std::string& bytes);
std::string ReadBytes(const std::string& path);

// A click near a radio button's indicator, where users click.
void ClickRadio(QRadioButton* button);
// A mouse move with buttons held, sent straight to the widget (QTest's moves carry no buttons).
void DragTo(QWidget* widget, QPoint pos, Qt::MouseButtons buttons);
// Selects the whole field and types keys over it; empty keys delete the selection instead.
void TypeInto(TMaskEdit* field, const QString& keys);

class TGIFForm;
// Runs run once the wallpack dialog shows with its pictures converted. A timer of the hook that announces the
// dialog can otherwise fire between two files of the conversion (a slow build, the sanitizers', lets it), while
// "Converting pictures..." still holds the window and the dialog cannot be used.
void WhenWallpackShown(TGIFForm& dialog, std::function<void()> run);
