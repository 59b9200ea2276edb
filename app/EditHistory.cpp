// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/EditHistory.h"

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QTimer>
#include <QWidget>
#include <utility>

// Keeps the undo and redo steps of a window whose state is read and put back through two
// callbacks. An application-wide event filter numbers the user's actions and asks for a commit,
// which a zero timer runs once the event is handled. The commit reads the state and records it
// only when it differs from the present one. Undo and redo commit first, then apply a stored state
// under a flag that stops recording, then read the state back into the stack. EditedPart sets the
// fields that are no edit to their defaults, so settings that differ only there become equal.
TWindowSettings EditedPart(TWindowSettings settings) {
  const TWindowSettings none;
  settings.Zoom = none.Zoom;
  settings.Grid = none.Grid;
  settings.Seen = none.Seen;
  settings.Folders.clear();
  settings.RecentFiles.clear();
  settings.Presets.clear();
  return settings;
}

// read is called during construction, so the window's controls must hold a state by then. read_ is
// declared before stack_, which lets stack_ start from it.
TEditHistory::TEditHistory(QWidget* window, std::function<TWindowEdit()> read,
                           std::function<void(const TWindowEdit&)> apply)
    : QObject(window), read_(std::move(read)), apply_(std::move(apply)), stack_(read_()) {
  UndoAction = new QAction(tr("Undo"), window);
  UndoAction->setObjectName(QStringLiteral("UndoAction"));
  UndoAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
  RedoAction = new QAction(tr("Redo"), window);
  RedoAction->setObjectName(QStringLiteral("RedoAction"));
  RedoAction->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
  for (QAction* action : {UndoAction, RedoAction}) {
    action->setShortcutContext(Qt::WindowShortcut);
    window->addAction(action);
  }
  connect(UndoAction, &QAction::triggered, this, [this] { Undo(); });
  connect(RedoAction, &QAction::triggered, this, [this] { Redo(); });
  // Installed on the application, not the window, so that input to child widgets is seen too.
  qApp->installEventFilter(this);
  ShowActions();
}

TEditHistory::~TEditHistory() { qApp->removeEventFilter(this); }

void TEditHistory::Commit() {
  commitPending_ = false;
  // Applying a state changes controls, and a commit from there would record the undo itself as a
  // new step.
  if (applying_) return;
  TWindowEdit now = read_();
  if (now == stack_.Present()) return;
  stack_.Record(std::move(now));
  ShowActions();
}

void TEditHistory::Reset() {
  stack_.Reset(read_());
  ShowActions();
}

void TEditHistory::Undo() {
  Commit();  // an edit not yet recorded is undone first
  if (!stack_.CanUndo()) return;
  {
    const QScopedValueRollback applying(applying_, true);
    apply_(stack_.Undo());
  }
  // What the controls hold now (a state put back may read back with the crop frame held inside the picture).
  stack_.Amend(read_());
  ShowActions();
}

void TEditHistory::Redo() {
  Commit();
  if (!stack_.CanRedo()) return;
  {
    const QScopedValueRollback applying(applying_, true);
    apply_(stack_.Redo());
  }
  stack_.Amend(read_());
  ShowActions();
}

TUndoStack<TWindowEdit> TEditHistory::SetAside() {
  Commit();
  TUndoStack<TWindowEdit> aside = std::move(stack_);
  // stack_ was moved from, so it gets a new history starting at the present state.
  stack_ = TUndoStack<TWindowEdit>(read_());
  ShowActions();
  return aside;
}

void TEditHistory::PutBack(TUndoStack<TWindowEdit> stack) {
  stack_ = std::move(stack);
  stack_.Amend(read_());
  ShowActions();
}

void TEditHistory::ShowActions() {
  UndoAction->setEnabled(stack_.CanUndo());
  RedoAction->setEnabled(stack_.CanRedo());
}

void TEditHistory::CommitLater() {
  if (commitPending_) return;
  commitPending_ = true;
  // Once the event's handlers have run (and a click's release has been handled).
  QTimer::singleShot(0, this, [this] {
    // With a button down nothing is recorded; the release asks for the commit again.
    if (!held_) Commit();
    commitPending_ = false;
  });
}

bool TEditHistory::eventFilter(QObject* watched, QEvent* event) {
  // An event offered to a widget and then to its parents reaches the filter once for each: what it does here is
  // the same for every time.
  if (!watched->isWidgetType()) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease: {
      const auto* mouse = static_cast<const QMouseEvent*>(event);
      const bool held = mouse->buttons() != Qt::NoButton;
      const bool wasHeld = std::exchange(held_, held);
      // Counts only the change from no button to some button, so a second button pressed during a
      // drag stays in the same action.
      if (held && !wasHeld) ++gesture_;
      // A move without buttons commits only if one was held before, which covers a release that
      // did not arrive here.
      if (!held && (wasHeld || event->type() != QEvent::MouseMove)) CommitLater();
      break;
    }
    case QEvent::KeyPress:
    case QEvent::Wheel:
      if (!held_) ++gesture_;
      CommitLater();
      break;
    case QEvent::KeyRelease: CommitLater(); break;
    default: break;
  }
  return false;
}
