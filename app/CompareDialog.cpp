// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/CompareDialog.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/QtBridge.h"
#include "app/Unit1.h"
#include "converter/DevicePreview.h"
#include "converter/Quality.h"
#include "gifimage/reduction/DitherMethods.h"
#include "resample/Resample.h"

TCompareForm::TCompareForm(QWidget* owner, const std::vector<TComparisonTile>& tiles) : QDialog(owner) {
  setObjectName(QStringLiteral("CompareForm"));
  setWindowTitle(QStringLiteral("Compare filters and dithering"));
  setFont(WindowFont());
  auto* sheet = new QWidget;
  auto* grid = new QGridLayout(sheet);
  grid->setSpacing(6);
  // The window's captions: the "ResampleFilter" items, the "Dithering Method" items and the "More methods".
  const auto methodName = [](TDitherMode mode) {
    return QString::fromLatin1(IsDitherMode(mode) ? DitherMethodOf(mode).Caption : "?");
  };
  const auto filterName = [](int filter) {
    return filter < 0 ? QStringLiteral("One to one")
                      : QString::fromLatin1(filter < ResampleFilterCount ? ResampleFilters[filter].Name : "?");
  };
  const qreal ratio = devicePixelRatioF();
  const int devicePixels = std::max(1, static_cast<int>(std::lround(ratio)));
  std::vector<TQualityScore> scores;
  scores.reserve(tiles.size());
  for (const TComparisonTile& tile : tiles) scores.push_back(tile.Score);
  Best = tiles.empty() ? -1 : static_cast<int>(BestScore(scores));
  int row = 0, column = 0, previousFilter = -2;
  for (const TComparisonTile& tile : tiles) {
    const bool best = Tiles.size() == Best;
    if (tile.Filter != previousFilter) {
      ++row;
      column = 0;
      previousFilter = tile.Filter;
      auto* label = new QLabel(filterName(tile.Filter));
      grid->addWidget(label, row, 0, Qt::AlignRight | Qt::AlignVCenter);
    }
    ++column;
    if (row == 1) grid->addWidget(new QLabel(methodName(tile.DitherMode)), 0, column, Qt::AlignCenter);
    auto* image = new TImage(nullptr);
    QImage picture = ToQImage(DevicePreview(tile.Wallpaper, devicePixels, false));
    picture.setDevicePixelRatio(ratio);
    image->setFixedSize(picture.deviceIndependentSize().toSize());
    image->SetPicture(std::move(picture));
    image->setCursor(Qt::PointingHandCursor);
    image->setToolTip(filterName(tile.Filter) + QStringLiteral(", ") + methodName(tile.DitherMode) +
                      QStringLiteral(": ") + QString::fromStdString(QualityText(tile.Score)));
    image->OnClick = [this, filter = tile.Filter, mode = tile.DitherMode] {
      if (OnChoose) OnChoose(filter, mode);
      accept();
    };
    // The tile over its score, the best one framed in the highlight colour.
    auto* cell = new QFrame;
    cell->setObjectName(best ? QStringLiteral("BestTile") : QString());
    if (best) {
      cell->setFrameShape(QFrame::Box);
      cell->setLineWidth(2);
      QPalette palette = cell->palette();
      palette.setColor(QPalette::WindowText, palette.color(QPalette::Highlight));
      cell->setPalette(palette);
    }
    auto* stack = new QVBoxLayout(cell);
    stack->setContentsMargins(2, 2, 2, 2);
    stack->setSpacing(1);
    stack->addWidget(image, 0, Qt::AlignCenter);
    auto* score = new QLabel(QString::fromStdString(WsnrText(tile.Score.Wsnr)) + (best ? tr(" best") : QString()));
    if (best) {
      QFont font = score->font();
      font.setBold(true);
      score->setFont(font);
    }
    stack->addWidget(score, 0, Qt::AlignCenter);
    grid->addWidget(cell, row, column);
    Tiles.append(image);
    Scores.append(score);
  }
  auto* scroll = new QScrollArea;
  scroll->setWidget(sheet);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(
      tr("Click a wallpaper to use its filter and dithering method. Under each: how true it looks to the picture "
         "(WSNR through a model of the eye at the device's viewing; higher is better), the best one marked.")));
  layout->addWidget(scroll);
  resize(std::min(sheet->sizeHint().width() + 40, 1200), std::min(sheet->sizeHint().height() + 60, 760));
}
