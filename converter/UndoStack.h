// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// TUndoStack: the states an editor has been in, for undo and redo. It holds the present state and the states
// before it (undo) and after it (redo, until the next edit). An edit records the state it left; a gesture that
// makes many small changes (a slider dragged, a frame edited render after render) amends the step it opened, so
// that one user action is one step. Plain value semantics: the editor snapshots its own state (the window's
// settings, the wallpack's frames) and puts back what Undo and Redo return.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <utility>

template <class TState>
class TUndoStack {
 public:
  // The most steps kept; the oldest go first.
  static constexpr std::size_t DefaultDepth = 100;

  explicit TUndoStack(TState present = TState{}, std::size_t depth = DefaultDepth)
      : present_(std::move(present)), depth_(depth == 0 ? 1 : depth) {}

  const TState& Present() const { return present_; }
  bool CanUndo() const { return !undo_.empty(); }
  bool CanRedo() const { return !redo_.empty(); }
  std::size_t UndoCount() const { return undo_.size(); }
  std::size_t RedoCount() const { return redo_.size(); }

  // An edit made now the state it is: the state before becomes a step to undo and the redo steps go. With a
  // gesture (non-zero), an edit of the same gesture as the step recorded last amends that step instead, so the
  // whole gesture is undone at once.
  void Record(TState now, std::uint64_t gesture = 0) {
    if (gesture != 0 && gesture == lastGesture_ && !undo_.empty() && redo_.empty()) {
      present_ = std::move(now);
      return;
    }
    undo_.push_back(std::move(present_));
    if (undo_.size() > depth_) undo_.pop_front();
    present_ = std::move(now);
    redo_.clear();
    lastGesture_ = gesture;
  }
  // The present state read again without an edit (after the state was put back, or shown as loaded).
  void Amend(TState now) { present_ = std::move(now); }
  // Forgets every step: a new document, the present state as it is.
  void Reset(TState present) {
    undo_.clear();
    redo_.clear();
    present_ = std::move(present);
    lastGesture_ = 0;
  }

  // The state to put back; the present becomes a step to redo (undo). Nothing to undo (redo) leaves the stack as
  // it is and returns the present.
  const TState& Undo() {
    if (undo_.empty()) return present_;
    redo_.push_back(std::exchange(present_, std::move(undo_.back())));
    undo_.pop_back();
    lastGesture_ = 0;
    return present_;
  }
  const TState& Redo() {
    if (redo_.empty()) return present_;
    undo_.push_back(std::exchange(present_, std::move(redo_.back())));
    redo_.pop_back();
    lastGesture_ = 0;
    return present_;
  }

 private:
  std::deque<TState> undo_;
  TState present_;
  std::deque<TState> redo_;
  std::size_t depth_;
  std::uint64_t lastGesture_ = 0;
};
