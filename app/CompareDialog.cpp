// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/CompareDialog.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/Accessibility.h"
#include "app/Captions.h"
#include "app/QtBridge.h"
#include "app/Unit1.h"
#include "converter/DevicePreview.h"
#include "converter/Quality.h"
#include "gifimage/reduction/DitherMethods.h"
#include "resample/Resample.h"

namespace {

// A tile drawn at its widget's size: its picture as it is where the sizes agree, else shrunk smoothly (a shrunk
// dithered wallpaper read pixel for pixel would show a pattern the device never shows).
class TCompareTile : public TImage {
 public:
  TCompareTile() : TImage(nullptr) {}

 protected:
  void paintEvent(QPaintEvent* event) override {
    const QImage& picture = Picture();
    if (picture.isNull() || picture.deviceIndependentSize().toSize() == size()) return TImage::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect(), picture);
  }
};

// A cell's margins and the best tile's frame around its tile, in window pixels.
constexpr int kCellExtra = 8;

// Room the window manager's frame takes around a dialog, in window pixels, before the dialog is shown.
constexpr int kFrameAllowance = 48;

}  // namespace

qreal TCompareForm::FitTileDevicePixels(int natural, const std::function<bool(qreal)>& fits) {
  for (int whole = natural; whole >= 1; --whole)
    if (fits(whole)) return whole;
  // Below one device pixel a pixel: the largest scale that fits, to a hundredth.
  qreal low = MinTileScale, high = 1;
  if (!fits(low)) return MinTileScale;
  while (high - low > 0.01) {
    const qreal middle = (low + high) / 2;
    (fits(middle) ? low : high) = middle;
  }
  return low;
}

TCompareForm::TCompareForm(QWidget* owner, const std::vector<TComparisonTile>& tiles, int currentFilter,
                           TDitherMode currentMode)
    : QDialog(owner) {
  setObjectName(QStringLiteral("CompareForm"));
  setWindowTitle(tr("Compare filters and dithering"));
  setFont(WindowFont());
  auto* sheet = new QWidget;
  auto* grid = new QGridLayout(sheet);
  grid->setSpacing(6);
  // The window's captions: the "ResampleFilter" items, the "Dithering Method" items and the "More methods".
  const auto methodName = [](TDitherMode mode) {
    return IsDitherMode(mode) ? DitherCaption(DitherMethodOf(mode).Caption) : QStringLiteral("?");
  };
  const auto filterName = [](int filter) {
    return filter < 0 ? tr("One to one")
                      : QString::fromLatin1(filter < ResampleFilterCount ? ResampleFilters[filter].Name : "?");
  };
  const qreal ratio = devicePixelRatioF();
  const int natural = std::max(1, static_cast<int>(std::lround(ratio)));
  std::vector<TQualityScore> scores;
  scores.reserve(tiles.size());
  for (const TComparisonTile& tile : tiles) scores.push_back(tile.Score);
  Best = tiles.empty() ? -1 : static_cast<int>(BestScore(scores));
  for (std::size_t i = 0; i < tiles.size() && Current < 0; ++i)
    if (tiles[i].DitherMode == currentMode && (tiles[i].Filter == currentFilter || tiles[i].Filter < 0))
      Current = static_cast<int>(i);
  int row = 0, column = 0, previousFilter = -2, columns = 0;
  // The narrowest each column of tiles can be: its caption's longest word, its scores.
  std::vector<int> columnFloor;
  for (const TComparisonTile& tile : tiles) {
    const bool best = Tiles.size() == Best;
    const bool current = Tiles.size() == Current;
    if (tile.Filter != previousFilter) {
      ++row;
      column = 0;
      previousFilter = tile.Filter;
      auto* label = new QLabel(filterName(tile.Filter));
      grid->addWidget(label, row, 0, Qt::AlignRight | Qt::AlignVCenter);
    }
    ++column;
    columns = std::max(columns, column);
    if (row == 1) {
      // Over a narrow tile a long caption takes two lines.
      auto* header = new QLabel(methodName(tile.DitherMode));
      header->setWordWrap(true);
      header->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
      int widest = 0;
      for (const QString& word : header->text().split(QLatin1Char(' ')))
        widest = std::max(widest, header->fontMetrics().horizontalAdvance(word));
      columnFloor.push_back(widest);
      grid->addWidget(header, 0, column);
    }
    auto* image = new TCompareTile;
    QImage picture = ToQImage(tile.Wallpaper);
    image->setCursor(Qt::PointingHandCursor);
    image->setToolTip(filterName(tile.Filter) + QStringLiteral(", ") + methodName(tile.DitherMode) +
                      QStringLiteral(": ") + QString::fromStdString(QualityText(tile.Score)) +
                      (current ? tr(" (in use)") : QString()));
    image->setAccessibleName(filterName(tile.Filter) + QStringLiteral(", ") + methodName(tile.DitherMode));
    image->setAccessibleDescription(QString::fromStdString(QualityText(tile.Score)) +
                                    (best ? tr(", the best") : QString()) + (current ? tr(", in use") : QString()));
    image->SetPicture(std::move(picture));
    image->OnClick = [this, filter = tile.Filter, mode = tile.DitherMode] {
      if (OnChoose) OnChoose(filter, mode);
      accept();
    };
    // The tile over its score, the best one framed in the highlight colour, the one in use on a tinted ground.
    auto* cell = new QFrame;
    cell->setObjectName(best ? QStringLiteral("BestTile") : current ? QStringLiteral("CurrentTile") : QString());
    QPalette palette = cell->palette();
    if (best) {
      cell->setFrameShape(QFrame::Box);
      cell->setLineWidth(2);
      palette.setColor(QPalette::WindowText, palette.color(QPalette::Highlight));
    }
    if (current) {
      cell->setAutoFillBackground(true);
      palette.setColor(QPalette::Window, palette.color(QPalette::Highlight).lighter(170));
    }
    cell->setPalette(palette);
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
    if (static_cast<std::size_t>(column) <= columnFloor.size())
      columnFloor[static_cast<std::size_t>(column - 1)] =
          std::max(columnFloor[static_cast<std::size_t>(column - 1)], score->sizeHint().width() + kCellExtra);
    if (current) {
      CurrentMark = new QLabel(tr("in use"));
      CurrentMark->setObjectName(QStringLiteral("CurrentMark"));
      QFont font = CurrentMark->font();
      font.setItalic(true);
      CurrentMark->setFont(font);
      stack->addWidget(CurrentMark, 0, Qt::AlignCenter);
    }
    grid->addWidget(cell, row, column);
    Tiles.append(image);
    Scores.append(score);
  }
  Scroll = new QScrollArea;
  Scroll->setObjectName(QStringLiteral("CompareScroll"));
  Scroll->setFrameShape(QFrame::NoFrame);
  auto* layout = new QVBoxLayout(this);
  auto* intro = new QLabel(
      tr("Click a wallpaper to use its filter and dithering method. Under each: how true it looks to the picture "
         "(WSNR through a model of the eye at the device's viewing; higher is better), the best one marked, and "
         "the one in use."));
  intro->setWordWrap(true);
  layout->addWidget(intro);
  layout->addWidget(Scroll);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
  CloseButton = buttons->button(QDialogButtonBox::Close);
  CloseButton->setObjectName(QStringLiteral("CloseButton"));
  CloseButton->setText(tr("Close"));
  CloseButton->setAccessibleName(tr("Close"));
  CloseButton->setAccessibleDescription(tr("Closes the sheet and keeps the filter and method in use"));
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);

  // The room the screen leaves for the tiles: its free area less the frame, the text, the buttons, the labels
  // and the cells' margins (measured with the tiles at one device pixel a pixel).
  const QScreen* screen = owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
  const QSize available = screen ? screen->availableGeometry().size() : QSize(1024, 768);
  const int rows = row;
  const QSize wallpaper =
      tiles.empty() ? QSize() : QSize(tiles.front().Wallpaper.Width(), tiles.front().Wallpaper.Height());
  const QSizeF oneToOne = QSizeF(wallpaper) / ratio;
  for (TImage* image : Tiles) image->setFixedSize(oneToOne.toSize());
  const QSize sheetHint = sheet->sizeHint();
  const QSizeF tilesOneToOne(columns * oneToOne.width(), rows * oneToOne.height());
  const int textWidth = std::min(available.width() - kFrameAllowance, sheetHint.width());
  const QMargins margins = layout->contentsMargins();
  const int chrome = intro->heightForWidth(textWidth) + buttons->sizeHint().height() + 2 * layout->spacing() +
                     margins.top() + margins.bottom();
  const QSizeF sheetRoom(available.width() - kFrameAllowance - margins.left() - margins.right(),
                         available.height() - kFrameAllowance - chrome);
  // The sheet's size with tiles of scale device pixels a pixel: what is not a tile column stays as measured at
  // one device pixel a pixel; a column is as wide as its tile and margins, or its floor.
  const auto columnsWidth = [&](qreal tileWidth) {
    qreal width = 0;
    for (const int floor : columnFloor) width += std::max<qreal>(floor, tileWidth + kCellExtra);
    return width;
  };
  const qreal fixedWidth = sheetHint.width() - columnsWidth(oneToOne.width());
  const qreal fixedHeight = sheetHint.height() - tilesOneToOne.height();
  TileDevicePixels = FitTileDevicePixels(natural, [&](qreal scale) {
    return fixedWidth + columnsWidth(oneToOne.width() * scale) <= sheetRoom.width() &&
           fixedHeight + tilesOneToOne.height() * scale <= sheetRoom.height();
  });
  {
    const int whole = static_cast<int>(std::floor(TileDevicePixels));
    for (qsizetype i = 0; i < Tiles.size(); ++i) {
      TImage* image = Tiles[i];
      const TBitmap& wall = tiles[static_cast<std::size_t>(i)].Wallpaper;
      if (whole >= 1 && whole == TileDevicePixels) {
        // Device-true: whole device pixels a wallpaper pixel.
        QImage picture = ToQImage(DevicePreview(wall, whole, false));
        picture.setDevicePixelRatio(ratio);
        image->setFixedSize(picture.deviceIndependentSize().toSize());
        image->SetPicture(std::move(picture));
      } else {
        image->setFixedSize((QSizeF(wall.Width(), wall.Height()) * TileDevicePixels / ratio).toSize());
      }
    }
  }
  Scroll->setWidget(sheet);
  // Scrolls only when the tiles at their smallest still do not fit.
  const QSize content(static_cast<int>(std::ceil(fixedWidth + columnsWidth(oneToOne.width() * TileDevicePixels))),
                      static_cast<int>(std::ceil(fixedHeight + tilesOneToOne.height() * TileDevicePixels)));
  const QSize wanted(content.width() + margins.left() + margins.right() + 2, content.height() + chrome + 2);
  resize(std::min(wanted.width(), available.width() - kFrameAllowance),
         std::min(wanted.height(), available.height() - kFrameAllowance));
  DescribeForAccess(*this);
}
