// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converter/UndoStack.h"

namespace {

// The states undo walks back through, then redo forward again.
std::vector<int> WalkBack(TUndoStack<int>& stack) {
  // Undo returns the state it lands on, so the starting present is not in the list. The stack is
  // left at its oldest state, with the undone steps ready for redo.
  std::vector<int> seen;
  while (stack.CanUndo()) seen.push_back(stack.Undo());
  return seen;
}

TEST(UndoStackTest, UndoAndRedoWalkTheEditsBothWays) {
  TUndoStack<int> stack(0);
  for (int state : {1, 2, 3}) stack.Record(state);
  EXPECT_EQ(WalkBack(stack), (std::vector<int>{2, 1, 0}));
  EXPECT_EQ(stack.Undo(), 0);  // nothing more: the present stays
  // The extra undo at the oldest state added no redo step.
  EXPECT_EQ(stack.RedoCount(), 3u);
  EXPECT_EQ(stack.Redo(), 1);
  EXPECT_EQ(stack.Redo(), 2);
  EXPECT_EQ(stack.Redo(), 3);
  EXPECT_FALSE(stack.CanRedo());
  EXPECT_EQ(stack.Redo(), 3);
  EXPECT_EQ(stack.UndoCount(), 3u);
}

TEST(UndoStackTest, AnEditAfterUndoDropsTheRedoSteps) {
  TUndoStack<int> stack(0);
  stack.Record(1);
  stack.Record(2);
  stack.Undo();
  // The present is 1 here, so recording 5 discards the undone 2 and leaves 1 and 0 behind it.
  stack.Record(5);
  EXPECT_FALSE(stack.CanRedo());
  EXPECT_EQ(WalkBack(stack), (std::vector<int>{1, 0}));
}

// A gesture's edits are one step; another gesture, an edit without one, or an undo in between start a new step.
TEST(UndoStackTest, OneGestureIsOneStep) {
  struct Case {
    const char* name;
    // Gesture 0 stands for no gesture, so consecutive edits with 0 stay separate steps.
    std::vector<std::pair<int, unsigned>> edits;  // state, gesture
    bool undoAfterFirst;
    std::vector<int> back;
  };
  const Case cases[] = {
      {"one drag", {{1, 7}, {2, 7}, {3, 7}}, false, {0}},
      {"two drags", {{1, 7}, {2, 7}, {3, 8}, {4, 8}}, false, {2, 0}},
      {"edits without a gesture", {{1, 0}, {2, 0}}, false, {1, 0}},
      {"a drag after a plain edit", {{1, 0}, {2, 3}, {3, 3}}, false, {1, 0}},
      {"undo ends the gesture", {{1, 7}, {2, 7}}, true, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TUndoStack<int> stack(0);
    bool first = true;
    for (const auto& [state, gesture] : c.edits) {
      stack.Record(state, gesture);
      // Undoing 1 returns to 0. If gesture 7 were still open, recording 2 would overwrite that 0
      // and leave nothing to undo.
      if (first && c.undoAfterFirst) stack.Undo();
      first = false;
    }
    // Checked before WalkBack, which moves the present.
    EXPECT_EQ(stack.Present(), c.edits.back().first);
    EXPECT_EQ(WalkBack(stack), c.back);
  }
}

TEST(UndoStackTest, AmendAndResetKeepOrForgetTheSteps) {
  TUndoStack<std::string> stack("a");
  stack.Record("b");
  // Amend replaces the present without adding a step, so one undo still reaches "a".
  stack.Amend("b as read back");
  EXPECT_EQ(stack.Present(), "b as read back");
  EXPECT_EQ(stack.Undo(), "a");
  EXPECT_EQ(stack.Redo(), "b as read back");
  stack.Reset("c");
  EXPECT_FALSE(stack.CanUndo());
  EXPECT_FALSE(stack.CanRedo());
  EXPECT_EQ(stack.Present(), "c");
}

TEST(UndoStackTest, TheOldestStepsGoPastTheDepth) {
  // With depth 3 and present 5, states 0 and 1 have been dropped, oldest first.
  TUndoStack<int> stack(0, 3);
  for (int state = 1; state <= 5; ++state) stack.Record(state);
  EXPECT_EQ(WalkBack(stack), (std::vector<int>{4, 3, 2}));
}

}  // namespace
