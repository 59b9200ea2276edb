// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// How a dithering method is tuned. A value: callers pass it down with the dither mode (ReduceColors, a document's
// TGIFImageSettings, the converter); the defaults leave every method exactly as it is without options.

#include <cstdint>
#include <vector>

// How the picture is seen, for the methods that model the eye (dmDbs): the pixel pitch and the viewing distance
// give the pixels per degree of visual angle, the luminance of the display's white the eye's contrast sensitivity.
struct TViewing {
  double PitchMm = 0.3;       // the distance between pixel centres, mm
  double DistanceMm = 300.0;  // from the eye to the screen, mm
  double WhiteCdM2 = 11.0;    // the display's white, cd/m2 (the usual figure of halftoning work)

  friend bool operator==(const TViewing&, const TViewing&) = default;
};

// Strength applies to the error-diffusing methods only; nearest and the ordered (Bayer) methods ignore it.
// Linear light applies to the error-diffusing methods, and to the ordered methods when the palette is all greys.
struct TDitherOptions {
  // Share of each pixel's error that is diffused, in percent, 0 to 100 (values outside are clamped): 100 is the
  // kernel as published, 0 diffuses nothing and gives what dmNearest gives.
  int Strength = 100;
  // Errors measured and spread in linear light (sRGB decoded with the standard sRGB curve), and the palette
  // colour nearest in linear light chosen, so that a dithered area keeps the mean light of the original. With a
  // palette of greys only, the colour's luminance in linear light is what is spread, against the greys' light.
  bool LinearLight = false;
  // The light each palette entry gives, by index, 0 (black) to 65535 (white), where the device's is known; an
  // entry beyond the list (and every entry when it is empty) gives the sRGB decoding of its colour. Read by the
  // methods that work in light (linear light with a palette of greys only, dmDbs).
  std::vector<std::uint16_t> PaletteLight{};
  // How the result is seen: read by dmDbs.
  TViewing Viewing{};

  // True for the defaults: the methods run exactly as without options.
  bool Neutral() const { return Strength >= 100 && !LinearLight; }
  friend bool operator==(const TDitherOptions&, const TDitherOptions&) = default;
};
