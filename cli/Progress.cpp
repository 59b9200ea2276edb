#include "cli/Progress.h"

#include <algorithm>

TProgressReporter::~TProgressReporter() {
  if (mode_ == pmRedraw && open_ && shown_ >= 0) out_ << '\n' << std::flush;
}

void TProgressReporter::Report(TProgressStage stage, int percentDone, const std::string& message) {
  if (mode_ == pmQuiet) return;
  if (stage == psStarting || !open_) {
    if (mode_ == pmRedraw && open_ && shown_ >= 0) out_ << '\n';
    open_ = true;
    shown_ = -1;
    drawnLength_ = 0;
    message_.clear();
  }
  if (!message.empty()) message_ = message;
  int percent = std::clamp(percentDone, 0, 100);
  if (stage == psEnding) percent = 100;

  if (mode_ == pmLines) {
    const int step = percent / 10 * 10;
    if (step > shown_) {
      out_ << message_ << ' ' << step << "%\n" << std::flush;
      shown_ = step;
    }
  } else if (percent != shown_) {
    Draw(percent);
    shown_ = percent;
  }

  if (stage == psEnding) {
    if (mode_ == pmRedraw) out_ << '\n' << std::flush;
    open_ = false;
    shown_ = -1;
  }
}

void TProgressReporter::Draw(int percent) {
  std::string text = message_ + ' ' + std::to_string(percent) + '%';
  const std::size_t length = text.size();
  if (length < drawnLength_) text.append(drawnLength_ - length, ' ');
  out_ << '\r' << text << std::flush;
  drawnLength_ = length;
}

TProgressEvent TProgressReporter::Event() {
  return [this](TGraphic&, TProgressStage stage, int percentDone, bool, const TRect&, const std::string& message) {
    Report(stage, percentDone, message);
  };
}
