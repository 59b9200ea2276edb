// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "cli/Progress.h"
#include "platform/Bitmap.h"

namespace {

// Feeds stage events to a TProgressReporter under a clock the test sets by hand, and compares the
// exact characters written to a string stream. The table test sends each case's events in order
// and reads the stream after the reporter is destroyed, since closing an open stage can write too.
// The other tests cover Clear and the handler a bitmap calls. In each, the clock reads 0 when the
// reporter is made and has to move on before text can appear, because early reports are held back.
struct Event {
  TProgressStage Stage;
  int Percent;
  // An empty message keeps the stage's current one. A text given in mid-stage replaces it for the
  // rest of that stage, as "Go" does in the shorter-text case.
  const char* Message;
  double At = 1.0;  // seconds on the reporter's clock, which reads 0 when it is made
};

struct Case {
  const char* name;
  TProgressMode mode;
  std::vector<Event> events;
  const char* expected;  // everything written, including what the reporter writes when it goes away
};

// The padding in the expected strings is counted: "Converting... 0%" has 16 characters and "Go
// 50%" has 6, so 10 blanks follow to cover the rest. Erasing "Loading... 100%" takes 15 blanks
// between two carriage returns. In the delay cases 0.4 is still silent and 0.7 is not; 45 and 48
// both fall to step 40, so "Saving... 40%" appears once.
const Case kCases[] = {
    {"lines: one per 10% step, repeats and in-between values dropped",
     pmLines,
     {{psStarting, 0, "Loading..."},
      {psRunning, 3, ""},
      {psRunning, 10, ""},
      {psRunning, 15, ""},
      {psRunning, 27, ""},
      {psRunning, 27, ""},
      {psEnding, 100, ""}},
     "Loading... 0%\nLoading... 10%\nLoading... 20%\nLoading... 100%\n"},
    {"lines: a jump writes only the step reached; ending means 100%",
     pmLines,
     {{psStarting, 0, "Saving..."}, {psRunning, 55, ""}, {psEnding, 60, ""}},
     "Saving... 0%\nSaving... 50%\nSaving... 100%\n"},
    {"lines: percent outside 0..100 is clamped, going back writes nothing",
     pmLines,
     {{psStarting, -5, "Rendering..."}, {psRunning, 250, ""}, {psRunning, 40, ""}, {psEnding, 100, ""}},
     "Rendering... 0%\nRendering... 100%\n"},
    {"lines: each stage starts over with its own message",
     pmLines,
     {{psStarting, 0, "Loading..."}, {psEnding, 100, ""}, {psStarting, 0, "Resizing..."}, {psEnding, 100, ""}},
     "Loading... 0%\nLoading... 100%\nResizing... 0%\nResizing... 100%\n"},
    {"lines: running without a start opens the stage",
     pmLines,
     {{psRunning, 30, "Converting..."}, {psEnding, 100, ""}},
     "Converting... 30%\nConverting... 100%\n"},
    {"redraw: one line rewritten per new percent, ended by a newline",
     pmRedraw,
     {{psStarting, 0, "Loading..."}, {psRunning, 5, ""}, {psRunning, 5, ""}, {psEnding, 100, ""}},
     "\rLoading... 0%\rLoading... 5%\rLoading... 100%\n"},
    {"redraw: a shorter text blanks the rest of the longer one",
     pmRedraw,
     {{psStarting, 0, "Converting..."}, {psRunning, 50, "Go"}, {psEnding, 100, ""}},
     "\rConverting... 0%\rGo 50%          \rGo 100%\n"},
    {"redraw: a stage left open is ended when the reporter goes",
     pmRedraw,
     {{psStarting, 0, "Loading..."}, {psRunning, 40, ""}},
     "\rLoading... 0%\rLoading... 40%\n"},
    {"redraw: a new stage over an open one moves to a new line",
     pmRedraw,
     {{psStarting, 0, "Loading..."}, {psStarting, 0, "Saving..."}, {psEnding, 100, ""}},
     "\rLoading... 0%\n\rSaving... 0%\rSaving... 100%\n"},
    {"quiet: nothing at all", pmQuiet, {{psStarting, 0, "Loading..."}, {psRunning, 50, ""}}, ""},
    {"lines: a stage over within the delay writes nothing; the next shows from the step it is at when due",
     pmLines,
     {{psStarting, 0, "Loading...", 0.0},
      {psEnding, 100, "", 0.2},
      {psStarting, 0, "Saving...", 0.3},
      {psRunning, 20, "", 0.4},
      {psRunning, 45, "", 0.6},
      {psRunning, 48, "", 0.7},
      {psEnding, 100, "", 0.8}},
     "Saving... 40%\nSaving... 100%\n"},
    {"redraw: nothing within the delay, not even the end of the line",
     pmRedraw,
     {{psStarting, 0, "Loading...", 0.0},
      {psEnding, 100, "", 0.1},
      {psStarting, 0, "Resizing...", 0.2},
      {psRunning, 70, "", 0.9},
      {psEnding, 100, "", 1.0}},
     "\rResizing... 70%\rResizing... 100%\n"},
    {"redraw: work that ends within the delay leaves nothing when the reporter goes",
     pmRedraw,
     {{psStarting, 0, "Loading...", 0.0}, {psRunning, 50, "", 0.4}},
     ""},
    {"erase: a finished stage blanks its line, the next starts on a clean one",
     pmErase,
     {{psStarting, 0, "Loading..."}, {psEnding, 100, ""}, {psStarting, 0, "Go"}, {psEnding, 100, ""}},
     "\rLoading... 0%\rLoading... 100%\r               \r\rGo 0%\rGo 100%\r       \r"},
    {"erase: a stage left open is blanked when the reporter goes",
     pmErase,
     {{psStarting, 0, "Loading..."}, {psRunning, 40, ""}},
     "\rLoading... 0%\rLoading... 40%\r              \r"},
};

TEST(ProgressReporter, WritesStagesAsDesignedForEachMode) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::ostringstream out;
    double now = 0;
    {
      // The inner block ends the reporter's life before the stream is compared, so the closing
      // newline or blanking is part of the result. The clock captures now by reference and sees
      // each later change.
      TProgressReporter reporter(out, c.mode, [&now] { return now; });
      for (const Event& e : c.events) {
        // The time is set before the report, because the reporter reads the clock to decide
        // whether the delay is over.
        now = e.At;
        reporter.Report(e.Stage, e.Percent, e.Message);
      }
    }
    EXPECT_EQ(out.str(), c.expected);
  }
}

TEST(ProgressReporter, ClearBlanksTheLineAndTheStageGoesOn) {
  // These are the modes that rewrite a line in place, so there is something on it to blank.
  for (const TProgressMode mode : {pmRedraw, pmErase}) {
    SCOPED_TRACE(int(mode));
    std::ostringstream out;
    double now = 0;
    TProgressReporter reporter(out, mode, [&now] { return now; });
    reporter.Clear();  // nothing drawn yet
    // Moves the clock past the delay; at 0 the report below would be held back.
    now = 1;
    reporter.Report(psStarting, 0, "Loading...");
    reporter.Clear();
    reporter.Report(psRunning, 0, "");  // the same percent: drawn again all the same
    // Read while the reporter is still alive, so what it writes on closing, which differs between
    // the two modes, is not included. "Loading... 0%" has 13 characters, hence 13 blanks.
    EXPECT_EQ(out.str(), "\rLoading... 0%\r             \r\rLoading... 0%");
  }
}

TEST(ProgressReporter, ForwardsAGraphicsProgressEvent) {
  std::ostringstream out;
  double now = 0;
  TProgressReporter reporter(out, pmLines, [&now] { return now; });
  now = 1;
  TBitmap sender;
  sender.OnProgress = reporter.Event();
  const TRect rect{};
  sender.OnProgress(sender, psStarting, 0, false, rect, "Converting...");
  // 42 comes out as step 40, and the empty message keeps "Converting...". The flag and the
  // rectangle leave no trace in the text.
  sender.OnProgress(sender, psRunning, 42, true, rect, "");
  sender.OnProgress(sender, psEnding, 100, false, rect, "");
  EXPECT_EQ(out.str(), "Converting... 0%\nConverting... 40%\nConverting... 100%\n");
}

}  // namespace
