// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// "Compare...": the current crop as a wallpaper with every resampling filter (rows) and every dithering method
// (columns), each tile device-true (whole device pixels per wallpaper pixel) under its labels, with its score
// below it (its WSNR against the one target of every tile, "19.7 dB"; the tool tip gives the whole score). The
// tile of the highest WSNR is marked "best" and framed; of equal ones the first in the sheet's order (row by row,
// left to right) is. A click on a tile chooses its filter and method and closes the sheet.

#include <QDialog>
#include <QLabel>
#include <QList>
#include <functional>
#include <vector>

#include "app/Controls.h"
#include "converter/Converter.h"

class TCompareForm : public QDialog {
 public:
  TCompareForm(QWidget* owner, const std::vector<TComparisonTile>& tiles);
  // Raised by a click on a tile, before the sheet closes (filter -1: the frame is copied one to one).
  std::function<void(int filter, TDitherMode mode)> OnChoose;
  // In the tiles' order; each shows its wallpaper and names its choice and score in its tool tip.
  QList<TImage*> Tiles;
  // The score under each tile, in the tiles' order, and the index of the tile marked best (-1 without tiles).
  QList<QLabel*> Scores;
  int Best = -1;
};
