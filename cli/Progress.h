// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Progress of long work on the command line's error stream.

#include <functional>
#include <ostream>
#include <string>

#include "platform/Graphic.h"
#include "platform/Types.h"

enum TProgressMode : std::uint8_t {
  pmQuiet,   // nothing is written
  pmLines,   // a line per 10% step, for logs and pipes: "Loading... 0%", "Loading... 10%", ...
  pmRedraw,  // one line redrawn in place with "\r", for a terminal; a finished stage keeps its line
  pmErase,   // as pmRedraw, but a finished stage erases its line: for a command whose report follows on stdout
};

// Seconds on a clock that never goes back; only differences between two readings count. An empty clock stands
// for the process's steady clock.
using TProgressClock = std::function<double()>;

// Work shorter than this many seconds (from the reporter's making) shows no progress at all.
inline constexpr double ProgressDelaySeconds = 0.5;

class TProgressReporter {
 public:
  // Nothing is written before ProgressDelaySeconds have passed on clock; the first report after that writes the
  // line of the moment (the stage under way, at its percent), and the reporter goes on as its mode says.
  TProgressReporter(std::ostream& out, TProgressMode mode, TProgressClock clock = {});
  // Ends a line that is still being redrawn, so that whatever comes next (an error, say) starts on its own line.
  ~TProgressReporter();
  TProgressReporter(const TProgressReporter&) = delete;
  TProgressReporter& operator=(const TProgressReporter&) = delete;

  // percentDone is clamped to 0..100. An empty message keeps the one of the stage's start; psEnding always
  // reports 100%. A line drawn in place is drawn again when its percent or its message changes. A psRunning or psEnding
  // without a psStarting opens the stage itself.
  void Report(TProgressStage stage, int percentDone, const std::string& message);

  // Blanks a line drawn in place (pmRedraw, pmErase) and returns to its start; the stage, if open, goes on and
  // is drawn again at its next new percent. Call before writing a report to the same terminal.
  void Clear();

  // A graphic's progress event that forwards here; the reporter must outlive the graphic's use of it.
  TProgressEvent Event();

 private:
  bool Due();
  void Draw(int percent);

  std::ostream& out_;
  TProgressMode mode_;
  TProgressClock clock_;
  double start_;
  bool due_ = false;  // the delay has passed
  std::string message_;
  bool open_ = false;  // a stage has started and not yet ended
  int shown_ = -1;     // percent (pmRedraw, pmErase) or 10% step (pmLines) last written in this stage, -1 for none
  std::size_t drawnLength_ = 0;  // characters of the line on screen, to blank a longer previous one
  std::string drawnMessage_;     // of the line drawn last (pmRedraw, pmErase): a new message is drawn at once
};
