// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// TFrameStepper: right of the status line, shown for a picture of several frames only: "<", "Frame 2 of 7",
// ">". Its buttons sit on the window itself, beside the status line, which gives up the stepper's room while it
// shows.

#include <QCoreApplication>
#include <QLabel>
#include <QObject>
#include <QToolButton>
#include <functional>

#include "app/panels/Panel.h"

class TFrameStepper : public QObject, public TWindowPanel {
  Q_DECLARE_TR_FUNCTIONS(TFrameStepper)

 public:
  explicit TFrameStepper(QWidget* form);

  QToolButton* PrevFrameButton;
  QLabel* FrameLabel;
  QToolButton* NextFrameButton;
  // The room it takes right of the status line, in pixels.
  static constexpr int Width = 156;

  // Which frame of the picture's file is shown (from 0), and how many it has (1 for any picture but an animated
  // GIF). SetFrames only keeps them; Place shows them.
  int Shown() const { return shown_; }
  int Count() const { return count_; }
  void SetFrames(int shown, int count);
  // Whether it shows: for a picture of several frames.
  bool Wanted() const { return count_ > 1; }
  // Shows the frames, from left on the status line's row (hidden when not Wanted).
  void Place(int left);
  // Raised with -1 or 1 by "<" and ">".
  std::function<void(int step)> OnStep;

 private:
  int shown_ = 0;
  int count_ = 1;
};
