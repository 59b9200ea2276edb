// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The one crossing between our bitmaps and Qt's images. Every pixel format of TBitmap converts to a 32-bit
// opaque QImage (Format_RGB32); the way back gives a pf24bit bitmap.

#include <QColor>
#include <QImage>

#include "platform/Bitmap.h"
#include "platform/Types.h"

QImage ToQImage(const TBitmap& bitmap);
TBitmap FromQImage(const QImage& image);

inline QColor ToQColor(TColor colour) { return QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour)); }
inline TColor FromQColor(const QColor& colour) {
  return RGB(static_cast<std::uint8_t>(colour.red()), static_cast<std::uint8_t>(colour.green()),
             static_cast<std::uint8_t>(colour.blue()));
}
