// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/CalibrateDialog.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/Accessibility.h"
#include "app/Application.h"
#include "app/QtBridge.h"
#include "app/Unit1.h"
#include "converter/DevicePreview.h"

namespace {

// The room a frame is enlarged into, pixels: the design's 96 x 92 three times, up to 165 pixels a side twice.
constexpr int kFrameRoom = 330;

}  // namespace

// Builds the dialog in which the user picks, for each grey, the black and white pattern that looks
// equally bright, and hands the picks to the owner's callbacks. The constructor creates one group
// per calibration frame, with image, spin box and light label appended to three parallel lists at
// the same index. A changed spin box calls ShowChoice, which redraws that frame and its text. The
// save buttons only call OnSavePack and OnSaveProfile; the dialog itself writes no file.
TCalibrateForm::TCalibrateForm(QWidget* owner, const TDeviceProfile& device)
    : QDialog(owner), device_(device), frames_(CalibrationFrames(device)) {
  setObjectName(QStringLiteral("CalibrateForm"));
  setWindowTitle(tr("Calibrate the device's greys"));
  setFont(WindowFont());
  zoom_ = FitPreviewZoom(device.MaxWidth, device.MaxHeight, kFrameRoom, kFrameRoom);

  auto* explanation = new QLabel(
      tr("How much light each grey of \"%1\" gives, measured by eye:\n"
         "1. \"Save pack...\" writes the calibration wallpack; show it on the device.\n"
         "2. Hold the device at arm's length, where its pixels blend. Each frame is one grey (its code value at "
         "the top left) around %2 patterns of black and white; pattern k lights k of every %3 pixels.\n"
         "3. For each grey choose the pattern that melts into the grey around it (the nearest, if none quite "
         "does).\n"
         "4. \"Save profile...\" writes the device profile with that light and makes the wallpaper for it.")
          .arg(QString::fromStdString(device.Name))
          .arg(CalibrationPatterns)
          .arg(CalibrationSteps));
  explanation->setObjectName(QStringLiteral("CalibrateExplanation"));
  explanation->setWordWrap(true);

  auto* sheet = new QWidget;
  auto* grid = new QGridLayout(sheet);
  grid->setSpacing(8);
  // Up to four frames stand in two columns, more in three; with three columns, frame 4 lands in
  // row 1, column 1, counted from 0.
  const int columns = frames_.size() <= 4 ? 2 : 3;
  // Rounded to a whole number so that each frame pixel stays an equal square: a ratio of 1.25
  // gives 1, and 1.5 gives 2.
  devicePixels_ = std::max(1, static_cast<int>(std::lround(devicePixelRatioF())));
  for (std::size_t i = 0; i < frames_.size(); ++i) {
    const TCalibrationFrame& frame = frames_[i];
    const int greyIndex = frame.Grey;
    auto* box = new QGroupBox(tr("Grey %1").arg(device.Greys[static_cast<std::size_t>(greyIndex)]));
    auto* stack = new QVBoxLayout(box);
    auto* image = new TImage(nullptr);
    image->setObjectName(QStringLiteral("CalibrationFrame%1").arg(i));
    // The size is in logical pixels, so devicePixels_ is left out here; ShowChoice brings it in
    // through the picture's pixel ratio.
    const QSize side = QSize(frame.Picture.Width(), frame.Picture.Height()) * zoom_;
    image->setFixedSize(side);
    stack->addWidget(image, 0, Qt::AlignCenter);
    auto* choice = new QHBoxLayout;
    auto* caption = new QLabel(tr("Matches pattern"));
    auto* spin = new QSpinBox;
    spin->setObjectName(QStringLiteral("MatchSpin%1").arg(i));
    // The range comes before the value because a spin box clamps a value to the range it has at
    // that time.
    spin->setRange(1, CalibrationPatterns);
    spin->setValue(NearestPattern(greyIndex));
    spin->setToolTip(tr("The pattern that melts into grey %1 on the device, seen from arm's length")
                         .arg(device.Greys[static_cast<std::size_t>(greyIndex)]));
    caption->setBuddy(spin);
    choice->addWidget(caption);
    choice->addWidget(spin);
    choice->addStretch();
    stack->addLayout(choice);
    auto* light = new QLabel;
    light->setObjectName(QStringLiteral("MatchLight%1").arg(i));
    stack->addWidget(light);
    grid->addWidget(box, static_cast<int>(i) / columns, static_cast<int>(i) % columns);
    FrameImages.append(image);
    MatchSpins.append(spin);
    LightLabels.append(light);
    // Connected after the starting value is set and the lists are filled, since ShowChoice reads
    // all three lists at index i. The index is captured by value, as the loop variable is gone
    // when the signal fires.
    connect(spin, &QSpinBox::valueChanged, this, [this, i] { ShowChoice(static_cast<int>(i)); });
    // Setting the starting value raised no handler, so the first picture and text are made by this
    // direct call.
    ShowChoice(static_cast<int>(i));
  }

  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("CalibrateScroll"));
  // The scroll area takes ownership of the sheet, which was created without a parent.
  scroll->setWidget(sheet);
  scroll->setFrameShape(QFrame::NoFrame);

  SavePackButton = new QPushButton(tr("Save pack..."));
  SavePackButton->setObjectName(QStringLiteral("SavePackButton"));
  SavePackButton->setToolTip(tr("Write the calibration wallpack, to show on the device"));
  SaveProfileButton = new QPushButton(tr("Save profile..."));
  SaveProfileButton->setObjectName(QStringLiteral("SaveProfileButton"));
  SaveProfileButton->setToolTip(tr("Write the device profile with the light of the patterns chosen and use it"));
  // Makes this the button that Enter presses in the dialog.
  SaveProfileButton->setDefault(true);
  CancelButton = new QPushButton(tr("Cancel"));
  CancelButton->setObjectName(QStringLiteral("CancelButton"));
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(SavePackButton);
  buttons->addStretch();
  buttons->addWidget(SaveProfileButton);
  buttons->addWidget(CancelButton);
  connect(SavePackButton, &QPushButton::clicked, this, [this] {
    Guarded([this] {
      // An unset callback makes the click do nothing.
      if (OnSavePack) OnSavePack();
    });
  });
  connect(SaveProfileButton, &QPushButton::clicked, this, [this] {
    Guarded([this] {
      // Closes only on true; a false result or an exception skips accept(), and the choices stay
      // on screen.
      if (OnSaveProfile && OnSaveProfile(Matches())) accept();
    });
  });
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(explanation);
  layout->addWidget(scroll, 1);
  layout->addLayout(buttons);
  // Room for every frame where the screen has it, else scrolled.
  sheet->adjustSize();
  const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  // The height swaps the scroll area's modest size hint for the sheet's full height: a dialog hint
  // of 500 with 200 for the area, a sheet of 700 and a bar of 16 asks for 1016. The bar's extent
  // is added both ways so that one scroll bar does not force the other.
  const QSize wanted(sheet->width() + scrollBar + 2 * layout->contentsMargins().left(),
                     sizeHint().height() - scroll->sizeHint().height() + sheet->height() + scrollBar);
  const QRect screen = this->screen() != nullptr ? this->screen()->availableGeometry() : QRect(0, 0, 1200, 800);
  // At most nine tenths of the available screen, so an available height of 1000 limits the dialog
  // to 900 and the rest scrolls.
  resize(std::min(wanted.width(), screen.width() * 9 / 10), std::min(wanted.height(), screen.height() * 9 / 10));
  // Comes last because it copies captions and tooltips and finds the scroll area as a child, which
  // it becomes when added to the layout.
  DescribeForAccess(*this);
}

// Entry i belongs to frames_[i], as the spin boxes were appended in that order.
std::vector<int> TCalibrateForm::Matches() const {
  std::vector<int> matches;
  for (const QSpinBox* spin : MatchSpins) matches.push_back(spin->value());
  return matches;
}

int TCalibrateForm::NearestPattern(int grey) const {
  // Turns a light between 0 and 1 into a pattern number: with 16 steps, 0.3 gives 4.8 and so
  // pattern 5. A light of 0.02 rounds to 0 and is raised to 1, as there is no pattern 0.
  const long nearest = std::lround(device_.LightOf(static_cast<std::size_t>(grey)) * CalibrationSteps);
  return static_cast<int>(std::clamp<long>(nearest, 1, CalibrationPatterns));
}

void TCalibrateForm::ShowChoice(int i) {
  const TCalibrationFrame& frame = frames_[static_cast<std::size_t>(i)];
  const int pattern = MatchSpins[i]->value();
  // Drawn in the screen's own pixels: logical zoom 3 at a ratio of 2 gives 6 image pixels a side
  // for each frame pixel.
  const int zoom = zoom_ * devicePixels_;
  QImage picture = ToQImage(DevicePreview(frame.Picture, zoom, false));
  // The chosen pattern and its number framed by a ring of one frame pixel, in a colour none of the greys has.
  const TCalibrationPatch& patch = frame.Patches[static_cast<std::size_t>(pattern - 1)];
  const QRect around = QRect(QPoint(std::min(patch.Square.Left, patch.Label.Left) - 1, patch.Square.Top - 1),
                             QPoint(std::max(patch.Square.Right, patch.Label.Right), patch.Label.Bottom));
  // Scales corner and size separately, because QRect's right and bottom are inclusive. With zoom
  // 3, columns 10 to 19 are 10 wide and become 30 to 59; scaling the corner 19 itself would end at
  // 57.
  const QRect ring(around.topLeft() * zoom, around.size() * zoom);
  {
    QPainter painter(&picture);
    const QColor colour = ToQColor(PreviewGridColour);
    painter.fillRect(QRect(ring.left(), ring.top(), ring.width(), zoom), colour);
    // Adding 1 makes up for the inclusive bottom: with bottom 59 and zoom 3 the band starts at 57
    // and fills 57 to 59.
    painter.fillRect(QRect(ring.left(), ring.bottom() + 1 - zoom, ring.width(), zoom), colour);
    painter.fillRect(QRect(ring.left(), ring.top(), zoom, ring.height()), colour);
    painter.fillRect(QRect(ring.right() + 1 - zoom, ring.top(), zoom, ring.height()), colour);
  }
  // Set only after painting, since a painter on an image with a pixel ratio would scale the ring's
  // coordinates again. The painter's block has ended by now, so the image is free to be changed
  // and moved.
  picture.setDevicePixelRatio(devicePixels_);
  FrameImages[i]->SetPicture(std::move(picture));
  const double light = static_cast<double>(pattern) / CalibrationSteps;
  const double now = device_.LightOf(static_cast<std::size_t>(frame.Grey));
  // The light recorded exactly (k/16 has at most four digits), the profile's to three.
  LightLabels[i]->setText(tr("Records %1 of white (the profile now: %2)")
                              .arg(QString::number(light, 'g', 4), QString::number(now, 'g', 3)));
}
