// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// TEditHistory: undo and redo of the main window's edits. What an edit can change is one TWindowEdit: every
// setting the window renders with (TWindowSettings less what is no edit: the device view's zoom and grid, the
// folders, the recent files and the user's presets) and where the crop frame stands. After each action of the
// user (a key, a click, a wheel turn) the history reads the window's state and records a step when it differs
// from the last one; a drag (a slider, the crop frame) is one action from press to release. Opening another
// picture starts a new history (Reset).
//
// Its commands are actions on the window, for its menu: "Undo" (Ctrl+Z) and "Redo" (Ctrl+Shift+Z, Ctrl+Y).

#include <QAction>
#include <QCoreApplication>
#include <QObject>
#include <cstdint>
#include <functional>
#include <optional>

#include "converter/UndoStack.h"
#include "converter/WindowSettings.h"
#include "platform/Types.h"

struct TWindowEdit {
  TWindowSettings Settings;
  // The crop frame's corner in picture pixels while it can move; nothing otherwise.
  std::optional<TPoint> CropOrigin;
  friend bool operator==(const TWindowEdit&, const TWindowEdit&) = default;
};

// settings less what is no edit.
TWindowSettings EditedPart(TWindowSettings settings);

class TEditHistory : public QObject {
  Q_DECLARE_TR_FUNCTIONS(TEditHistory)

 public:
  // read gives the window's state now; apply puts a state back through the window's controls.
  TEditHistory(QWidget* window, std::function<TWindowEdit()> read, std::function<void(const TWindowEdit&)> apply);
  ~TEditHistory() override;

  QAction* UndoAction;
  QAction* RedoAction;

  // Records a step when the window's state differs from the last one read (run after each action of the user).
  void Commit();
  // The state now becomes the start of a new history (another picture shown).
  void Reset();
  void Undo();
  void Redo();
  bool CanUndo() const { return stack_.CanUndo(); }
  bool CanRedo() const { return stack_.CanRedo(); }

  // The history set aside while the wallpack editor shows its frames, and given back afterwards (read again).
  TUndoStack<TWindowEdit> SetAside();
  void PutBack(TUndoStack<TWindowEdit> stack);

  // The user's actions, numbered: a key press, a mouse press or a wheel turn starts the next. Renders of one
  // action share its number (the wallpack editor takes them as one step).
  std::uint64_t Gesture() const { return gesture_; }

 protected:
  // Watches the application's input: counts the actions, knows whether a button is held, and commits once the
  // action is done.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowActions();
  void CommitLater();

  std::function<TWindowEdit()> read_;
  std::function<void(const TWindowEdit&)> apply_;
  TUndoStack<TWindowEdit> stack_;
  std::uint64_t gesture_ = 0;
  bool held_ = false;  // a mouse button is down: the action goes on
  bool commitPending_ = false;
  bool applying_ = false;
};
