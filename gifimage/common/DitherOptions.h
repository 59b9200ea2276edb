// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// How a dithering method is tuned. A value: callers pass it down with the dither mode (ReduceColors, a document's
// TGIFImageSettings, the converter); the defaults leave every method exactly as it is without options.

// Strength applies to the error-diffusing methods only; nearest and the ordered (Bayer) methods ignore it.
// Linear light applies to the error-diffusing methods, and to the ordered methods when the palette is all greys.
struct TDitherOptions {
  // Share of each pixel's error that is diffused, in percent, 0 to 100 (values outside are clamped): 100 is the
  // kernel as published, 0 diffuses nothing and gives what dmNearest gives.
  int Strength = 100;
  // Errors measured and spread in linear light (sRGB decoded with the standard sRGB curve), and the palette
  // colour nearest in linear light chosen, so that a dithered area keeps the mean light of the original.
  bool LinearLight = false;

  // True for the defaults: the methods run exactly as without options.
  bool Neutral() const { return Strength >= 100 && !LinearLight; }
  friend bool operator==(const TDitherOptions&, const TDitherOptions&) = default;
};
