// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The wallpaper as the device shows it, enlarged for a modern screen: every wallpaper pixel becomes a square of
// zoom x zoom pixels of exactly its colour (no smoothing), optionally with a grid line on each square's top and
// left edge so that single pixels can be counted.

#include "platform/Bitmap.h"
#include "platform/Types.h"

// Zoom factors the window offers; "fit" picks the largest whole factor that fits the space.
inline constexpr int MinPreviewZoom = 1;
inline constexpr int MaxPreviewZoom = 4;

// A mark drawn over device-true pixels (the calibration's chosen pattern): none of the four greys, so it is never
// taken for a pixel.
inline constexpr TColor PreviewGridColour = RGB(0, 120, 215);

// A grid line over a square of colour c: c a quarter of the way to black (c light) or to white (c dark), so that
// the line shows on every grey and the square's grey still reads through it.
TColor PreviewGridLine(TColor c);

// The largest whole factor at which a width x height picture fits in spaceWidth x spaceHeight, at least 1
// (also for an empty picture or space).
int FitPreviewZoom(int width, int height, int spaceWidth, int spaceHeight);

// A 24-bit bitmap of (width * zoom) x (height * zoom): pixel (x, y) of the wallpaper fills the square at
// (x * zoom, y * zoom). With grid (used only where zoom >= 3, so a square keeps most of its pixels) the first row
// and column of every square are PreviewGridLine of its colour. An empty wallpaper or zoom < 1 gives an empty bitmap.
TBitmap DevicePreview(const TBitmap& wallpaper, int zoom, bool grid);
