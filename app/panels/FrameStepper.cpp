// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/panels/FrameStepper.h"

using namespace WindowLayout;

// Steps through the frames of a picture: a click on either button only raises OnStep, and the
// display changes when the owner passes the new position to SetFrames and then calls Place.
// SetFrames must come before Place, since text, enabled buttons and visibility are all worked out
// there from the two stored numbers.
TFrameStepper::TFrameStepper(QWidget* form) : QObject(form) {
  PrevFrameButton = new QToolButton(form);
  PrevFrameButton->setObjectName(QStringLiteral("PrevFrameButton"));
  PrevFrameButton->setText(tr("<"));
  PrevFrameButton->setToolTip(tr("The frame before (Ctrl+Page Up)"));
  FrameLabel = new QLabel(form);
  FrameLabel->setObjectName(QStringLiteral("FrameLabel"));
  FrameLabel->setAlignment(Qt::AlignCenter);
  NextFrameButton = new QToolButton(form);
  NextFrameButton->setObjectName(QStringLiteral("NextFrameButton"));
  NextFrameButton->setText(tr(">"));
  NextFrameButton->setToolTip(tr("The frame after (Ctrl+Page Down)"));
  connect(PrevFrameButton, &QToolButton::clicked, this, [this] {
    if (OnStep) OnStep(-1);
  });
  connect(NextFrameButton, &QToolButton::clicked, this, [this] {
    if (OnStep) OnStep(1);
  });
}

void TFrameStepper::SetFrames(int shown, int count) {
  shown_ = shown;
  count_ = count;
}

// Within the width of 156 the buttons take 4 to 26 and 130 to 152, and the label 28 to 128.
void TFrameStepper::Place(int left) {
  const int top = kClientHeight + 2, height = kStatusHeight - 4;
  PrevFrameButton->setGeometry(left + 4, top, 22, height);
  FrameLabel->setGeometry(left + 28, top, Width - 56, height);
  NextFrameButton->setGeometry(left + Width - 26, top, 22, height);
  FrameLabel->setText(tr("GIF frame %1 of %2").arg(shown_ + 1).arg(count_));
  // shown_ counts from 0, so of 7 frames "<" is off at 0 and ">" at 6.
  PrevFrameButton->setEnabled(shown_ > 0);
  NextFrameButton->setEnabled(shown_ + 1 < count_);
  for (QWidget* w : {static_cast<QWidget*>(PrevFrameButton), static_cast<QWidget*>(FrameLabel),
                     static_cast<QWidget*>(NextFrameButton)})
    w->setVisible(Wanted());
}
