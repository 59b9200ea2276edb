// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/QtBridge.h"

#include <cstdint>

// Copies pixels row by row between a TBitmap and a QImage, so each result owns its pixels and
// outlives its source. A bitmap without area gives a null QImage, and a null QImage gives a
// default TBitmap.
QImage ToQImage(const TBitmap& bitmap) {
  const int w = bitmap.Width();
  const int h = bitmap.Height();
  if (w <= 0 || h <= 0) return QImage();
  QImage image(w, h, QImage::Format_RGB32);
  const TPixelFormat format = bitmap.PixelFormat();
  for (int y = 0; y < h; ++y) {
    auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
    if (format == pf24bit || format == pfDevice || format == pf32bit) {
      // Stored blue, green, red (and an unused byte for pf32bit).
      const std::uint8_t* in = bitmap.ScanLine(y);
      // pfDevice rows are stepped like pf24bit, three bytes a pixel: pixel 10 starts at byte 30,
      // against byte 40 in pf32bit.
      const int step = format == pf32bit ? 4 : 3;
      for (int x = 0; x < w; ++x, in += step) out[x] = qRgb(in[2], in[1], in[0]);
    } else {
      for (int x = 0; x < w; ++x) {
        const TColor c = bitmap.GetPixelColor(x, y);
        out[x] = qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
      }
    }
  }
  return image;
}

TBitmap FromQImage(const QImage& image) {
  if (image.isNull()) return TBitmap();
  // Whatever the image's format, its rows can then be read as QRgb; alpha has no place in pf24bit
  // and is dropped.
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  TBitmap bitmap(rgb.width(), rgb.height(), pf24bit);
  for (int y = 0; y < rgb.height(); ++y) {
    const auto* in = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    std::uint8_t* out = bitmap.ScanLine(y);
    for (int x = 0; x < rgb.width(); ++x, out += 3) {
      out[0] = static_cast<std::uint8_t>(qBlue(in[x]));
      out[1] = static_cast<std::uint8_t>(qGreen(in[x]));
      out[2] = static_cast<std::uint8_t>(qRed(in[x]));
    }
  }
  return bitmap;
}
