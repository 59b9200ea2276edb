// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/Progress.h"

#include <algorithm>
#include <chrono>

namespace {

// Writes the progress of staged work to a stream, either as separate lines or as one line redrawn
// in place. Report opens a stage, writes once Due says the delay has passed, and closes the stage
// at psEnding. Between calls, shown_ and drawnLength_ remember what was last written, and Clear
// and the destructor rely on them to tidy the line.
double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// start_ reads clock_, so clock_ has to stay declared ahead of it in the class.
TProgressReporter::TProgressReporter(std::ostream& out, TProgressMode mode, TProgressClock clock)
    : out_(out), mode_(mode), clock_(clock ? std::move(clock) : TProgressClock(SteadySeconds)), start_(clock_()) {}

TProgressReporter::~TProgressReporter() {
  if (!open_ || shown_ < 0) return;
  if (mode_ == pmRedraw) out_ << '\n' << std::flush;
  if (mode_ == pmErase) Clear();
}

bool TProgressReporter::Due() {
  // Once true, due_ stays true and the clock is not read again.
  if (!due_) due_ = clock_() - start_ >= ProgressDelaySeconds;
  return due_;
}

void TProgressReporter::Report(TProgressStage stage, int percentDone, const std::string& message) {
  if (mode_ == pmQuiet) return;
  if (stage == psStarting || !open_) {
    if (mode_ == pmRedraw && open_ && shown_ >= 0) out_ << '\n';
    open_ = true;
    // With -1 here even 0% counts as new, so a stage can write its first line at 0.
    shown_ = -1;
    if (mode_ != pmErase) drawnLength_ = 0;  // an erasing line is drawn over, so the old text must be blanked
    message_.clear();
  }
  if (!message.empty()) message_ = message;
  int percent = std::clamp(percentDone, 0, 100);
  if (stage == psEnding) percent = 100;

  if (Due()) {
    if (mode_ == pmLines) {
      // Integer division rounds down: 47 gives 40, which is written only when the last step was
      // lower, so a percent that falls back writes nothing.
      const int step = percent / 10 * 10;
      if (step > shown_) {
        out_ << message_ << ' ' << step << "%\n" << std::flush;
        shown_ = step;
      }
    } else if (percent != shown_ || message_ != drawnMessage_) {
      Draw(percent);
      shown_ = percent;
    }
  }

  if (stage == psEnding) {
    if (mode_ == pmRedraw && shown_ >= 0) {
      out_ << '\n' << std::flush;
      drawnLength_ = 0;
    }
    if (mode_ == pmErase) Clear();
    open_ = false;
    shown_ = -1;
  }
}

void TProgressReporter::Clear() {
  if (mode_ != pmRedraw && mode_ != pmErase) return;
  if (drawnLength_ > 0) out_ << '\r' << std::string(drawnLength_, ' ') << '\r' << std::flush;
  drawnLength_ = 0;
  shown_ = -1;
}

void TProgressReporter::Draw(int percent) {
  std::string text = message_ + ' ' + std::to_string(percent) + '%';
  const std::size_t length = text.size();
  // A 9-character text over a 12-character line gets 3 blanks; drawnLength_ then takes the
  // unpadded 9.
  if (length < drawnLength_) text.append(drawnLength_ - length, ' ');
  out_ << '\r' << text << std::flush;
  drawnLength_ = length;
  drawnMessage_ = message_;
}

TProgressEvent TProgressReporter::Event() {
  return [this](TGraphic&, TProgressStage stage, int percentDone, bool, const TRect&, const std::string& message) {
    Report(stage, percentDone, message);
  };
}
