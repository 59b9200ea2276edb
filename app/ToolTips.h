// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The main window's tool tips: what each control does and its key, and a readable name for each dithering method
// and resampling filter beside the design's captions ("FloydSteinberg": "Floyd-Steinberg error diffusion"). The
// design's captions stay as designed; the tips say what they stand for. Tips a control already carries (set where
// the control is made) are kept.

#include <QString>

#include "gifimage/common/Enums.h"

class TForm1;

// The readable name of a dithering method, "Floyd-Steinberg error diffusion".
QString DitherMethodToolTip(TDitherMode mode);
// The readable name of a resampling filter, by its entry of ResampleFilters: "Lanczos, three lobes: sharp".
QString FilterToolTip(int filter);
// Sets the tips on every control of the window that has none yet.
void ApplyToolTips(TForm1& form);
