#pragma once
// Progress of long work on the command line's error stream.

#include <ostream>
#include <string>

#include "platform/Graphic.h"
#include "platform/Types.h"

enum TProgressMode : std::uint8_t {
  pmQuiet,   // nothing is written
  pmLines,   // a line per 10% step, for logs and pipes: "Loading... 0%", "Loading... 10%", ...
  pmRedraw,  // one line redrawn in place with "\r", for a terminal
};

class TProgressReporter {
 public:
  TProgressReporter(std::ostream& out, TProgressMode mode) : out_(out), mode_(mode) {}
  // Ends a line that is still being redrawn, so that whatever comes next (an error, say) starts on its own line.
  ~TProgressReporter();
  TProgressReporter(const TProgressReporter&) = delete;
  TProgressReporter& operator=(const TProgressReporter&) = delete;

  // percentDone is clamped to 0..100. An empty message keeps the one of the stage's start; psEnding always
  // reports 100%. A psRunning or psEnding without a psStarting opens the stage itself.
  void Report(TProgressStage stage, int percentDone, const std::string& message);

  // A graphic's progress event that forwards here; the reporter must outlive the graphic's use of it.
  TProgressEvent Event();

 private:
  void Draw(int percent);

  std::ostream& out_;
  TProgressMode mode_;
  std::string message_;
  bool open_ = false;   // a stage has started and not yet ended
  int shown_ = -1;      // percent (pmRedraw) or 10% step (pmLines) last written in this stage, -1 for none
  std::size_t drawnLength_ = 0;  // characters of the line on screen, to blank a longer previous one
};
