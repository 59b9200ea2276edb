// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// "Compare...": the current crop as a wallpaper with every resampling filter (rows) and every dithering method
// (columns), each tile device-true (whole device pixels per wallpaper pixel) under its labels, with its score
// below it (its WSNR against the one target of every tile, "19.7 dB"; the tool tip gives the whole score). The
// tile of the highest WSNR is marked "best" and framed; of equal ones the first in the sheet's order (row by row,
// left to right) is. A click on a tile chooses its filter and method and closes the sheet; "Close" (or Escape)
// closes it choosing nothing. The tile of the filter and method in use is marked "in use" on a tinted ground.
//
// The sheet fits the screen it opens on: each tile takes whole device pixels a wallpaper pixel (as many as the
// screen's scaling rounds to, fewer where the sheet would not fit), and where even one does not fit the tiles
// shrink smoothly, down to MinTileScale of a device pixel a pixel; only then does the sheet scroll.

#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QList>
#include <QPushButton>
#include <QScrollArea>
#include <QSizeF>
#include <functional>
#include <vector>

#include "app/Controls.h"
#include "converter/Converter.h"

class TCompareForm : public QDialog {
  Q_DECLARE_TR_FUNCTIONS(TCompareForm)

 public:
  // current: the filter (-1 for a one-to-one frame) and method in use, whose tile is marked; none marked when no
  // tile has them.
  TCompareForm(QWidget* owner, const std::vector<TComparisonTile>& tiles, int currentFilter = -2,
               TDitherMode currentMode = dmNearest);
  // Raised by a click on a tile, before the sheet closes (filter -1: the frame is copied one to one).
  std::function<void(int filter, TDitherMode mode)> OnChoose;
  // In the tiles' order; each shows its wallpaper and names its choice and score in its tool tip.
  QList<TImage*> Tiles;
  // The score under each tile, in the tiles' order, and the index of the tile marked best (-1 without tiles).
  QList<QLabel*> Scores;
  int Best = -1;
  // The index of the tile in use (-1: none), and its mark.
  int Current = -1;
  QLabel* CurrentMark = nullptr;
  QPushButton* CloseButton;
  QScrollArea* Scroll;
  // Device pixels a wallpaper pixel in the tiles as shown (below 1: shrunk smoothly).
  qreal TileDevicePixels = 1;
  static constexpr qreal MinTileScale = 0.35;
  // The device pixels a wallpaper pixel for the tiles: the natural whole number, or the largest fewer at which
  // fits says the sheet fits, or the largest fraction from MinTileScale up (MinTileScale when none fits: the
  // sheet scrolls).
  static qreal FitTileDevicePixels(int natural, const std::function<bool(qreal scale)>& fits);
};
