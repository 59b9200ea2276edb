// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/panels/StatusLine.h"

#include <QFile>
#include <QFileInfo>

#include "converter/Quality.h"
#include "converter/WallpaperFile.h"
#include "platform/Errors.h"

using namespace WindowLayout;

namespace {

// "Compare..." and "Defaults", right of the status text.
constexpr int kButtonsWidth = 176;

}  // namespace

// The view and the device view are kept as references and read anew by each ShowState, so both
// must outlive the status line. The label and buttons are children of form, which places and
// deletes them.
TStatusLine::TStatusLine(QWidget* form, const TConverterView& view, const TDeviceViewPanel& deviceView)
    : QObject(form), view_(view), deviceView_(deviceView) {
  StatusLabel = new QLabel(form);
  StatusLabel->setObjectName(QStringLiteral("StatusLabel"));
  StatusLabel->setGeometry(0, kClientHeight + 2, kClientWidth - kButtonsWidth, kStatusHeight - 4);
  CompareButton = new QPushButton(tr("Compare..."), form);
  CompareButton->setObjectName(QStringLiteral("CompareButton"));
  CompareButton->setToolTip(tr("Every filter with every dithering method; click one to use it"));
  // With a client width of 1176 the text ends at 1000, "Compare..." runs from 1008 to 1086 and
  // "Defaults" from 1092 to 1170.
  CompareButton->setGeometry(kClientWidth - 168, kClientHeight + 2, 78, kStatusHeight - 4);
  // Off until Refresh finds a wallpaper to compare.
  CompareButton->setEnabled(false);
  DefaultsButton = new QPushButton(tr("Defaults"), form);
  DefaultsButton->setObjectName(QStringLiteral("DefaultsButton"));
  DefaultsButton->setToolTip(tr("Every setting back to its default"));
  DefaultsButton->setGeometry(kClientWidth - 84, kClientHeight + 2, 78, kStatusHeight - 4);
  StatusLabel->setIndent(8);
  StatusLabel->setFrameShape(QFrame::StyledPanel);
  StatusLabel->setFrameShadow(QFrame::Sunken);
  connect(CompareButton, &QPushButton::clicked, this, [this] {
    if (OnCompare) OnCompare();
  });
  connect(DefaultsButton, &QPushButton::clicked, this, [this] {
    if (OnDefaults) OnDefaults();
  });
}

// The frame stepper's room of 156 gives 1176 - 176 - 156 = 844, which is both the label's width
// and the left edge of the room, as the label starts at 0. A room of 0 brings back the full width.
int TStatusLine::LeaveRoom(int room) {
  const int width = kClientWidth - kButtonsWidth - room;
  StatusLabel->setGeometry(0, kClientHeight + 2, width, kStatusHeight - 4);
  return width;
}

// Only stored; the line changes with the next ShowState.
void TStatusLine::SetNoPictureText(const QString& text) { noPictureText_ = text; }

void TStatusLine::ShowLoading(const std::string& fileName) {
  StatusLabel->setText(tr("Loading %1...").arg(QFileInfo(QFile::decodeName(fileName.c_str())).fileName()));
  // setText only schedules a paint, which would wait for the event loop while the load keeps it
  // busy; repaint draws at once.
  StatusLabel->repaint();
}

void TStatusLine::ShowNotice(const QString& notice, TConverter& converter) {
  // The notice is held just for this one call of ShowState, so the next state or render builds its
  // text without it.
  notice_ = notice;
  ShowState(converter);
  notice_.clear();
}

// Builds the whole line anew from the converter, from left to right: size, crop, zoom, score and
// grey shares. Nothing of the text before is reused, so it can be called at any time.
void TStatusLine::ShowState(TConverter& converter) {
  if (converter.SourceBitmap().Empty()) {
    StatusLabel->setText(noPictureText_.isEmpty() ? tr("Open a picture (Ctrl+O), drop one here or paste one (Ctrl+V)")
                                                  : noPictureText_);
    return;
  }
  const TBitmap& source = converter.SourceBitmap();
  QString text = tr("%1 x %2 pixels").arg(source.Width()).arg(source.Height());
  const TRect& crop = converter.CropRect;
  if (view_.KeepProportions())
    // The crop frame as left, top, width x height in picture pixels, the one convention the window uses.
    text += tr("   crop %1, %2, %3 x %4%5")
                .arg(crop.Left)
                .arg(crop.Top)
                .arg(crop.Right - crop.Left)
                .arg(crop.Bottom - crop.Top)
                .arg(converter.FrameActive ? tr(" (drag it, or arrow keys in the picture)") : QString());
  text += tr("   Zoom %1x").arg(deviceView_.ZoomText(converter.Wallpaper()));
  // The wallpaper's score and its greys' shares, as --report-quality gives them (the comparison sheet the score);
  // not for the drag's quick preview, which is not the wallpaper yet.
  if (!converter.Wallpaper().Empty() && !converter.Dragging) {
    // Each right side is worked out in full before text grows, so an exception leaves no
    // half-written part. If only the shares fail, the score already added stays.
    try {
      text += QStringLiteral("   ") + QString::fromStdString(QualityText(converter.WallpaperQuality()));
      text += QStringLiteral(", ") + QString::fromStdString(GreySharesText(
                                         GreyShares(converter.Wallpaper(), converter.Device), converter.Device));
    } catch (const Exception&) {
      // A wallpaper that cannot be scored shows without a score; the render itself said what went wrong.
    }
  }
  if (!notice_.isEmpty()) text = notice_ + QStringLiteral("   ") + text;
  StatusLabel->setText(text);
  // The label may be too narrow for the whole text, above all after LeaveRoom; the tooltip shows
  // it in full.
  StatusLabel->setToolTip(text);
}

void TStatusLine::Refresh(TConverter& converter) {
  CompareButton->setEnabled(!converter.Wallpaper().Empty());
  ShowState(converter);
}
