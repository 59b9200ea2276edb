#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "cli/Progress.h"
#include "platform/Bitmap.h"

namespace {

struct Event {
  TProgressStage Stage;
  int Percent;
  const char* Message;
};

struct Case {
  const char* name;
  TProgressMode mode;
  std::vector<Event> events;
  const char* expected;  // everything written, including what the reporter writes when it goes away
};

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
};

TEST(ProgressReporter, WritesStagesAsDesignedForEachMode) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::ostringstream out;
    {
      TProgressReporter reporter(out, c.mode);
      for (const Event& e : c.events) reporter.Report(e.Stage, e.Percent, e.Message);
    }
    EXPECT_EQ(out.str(), c.expected);
  }
}

TEST(ProgressReporter, ForwardsAGraphicsProgressEvent) {
  std::ostringstream out;
  TProgressReporter reporter(out, pmLines);
  TBitmap sender;
  sender.OnProgress = reporter.Event();
  const TRect rect{};
  sender.OnProgress(sender, psStarting, 0, false, rect, "Converting...");
  sender.OnProgress(sender, psRunning, 42, true, rect, "");
  sender.OnProgress(sender, psEnding, 100, false, rect, "");
  EXPECT_EQ(out.str(), "Converting... 0%\nConverting... 40%\nConverting... 100%\n");
}

}  // namespace
