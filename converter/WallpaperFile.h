// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The files a wallpaper is saved as. The file name's extension chooses the kind, letter case not counting: ".bmp"
// an 8-bit Windows bitmap (the design's kind, and what a name without an extension gets), ".png" an 8-bit indexed
// PNG of the four greys, ".gif" a GIF of one frame. Any other extension is refused before a byte is written.

#include <cstddef>
#include <optional>
#include <string>

#include "converter/Choices.h"
#include "converter/Device.h"
#include "platform/Bitmap.h"
#include "platform/Stream.h"

// The kind the name asks for; nothing for an extension no kind has. A name without an extension (also a dot file
// such as ".wall", and a device such as /dev/stdout) is a bitmap.
std::optional<TWallpaperFileKind> WallpaperFileKind(const std::string& fileName);

// The kind the name asks for, or EInvalidGraphic naming the file: "<file>: Cannot save a wallpaper as "<ext>"
// files; use a name ending in .bmp, .png or .gif".
TWallpaperFileKind CheckedWallpaperFileKind(const std::string& fileName);

// The name the window's save dialog writes to: the name with ".bmp" added when it has no extension.
std::string WallpaperSaveName(const std::string& fileName);

// The bit depth of an indexed PNG of that many greys: the fewest of 1, 2, 4 and 8 bits that index them all.
int PngDepth(std::size_t greys);

// Writes the wallpaper (a bitmap of the device's greys, for the design's device black, 128, 192, white; any pixel
// format) as a PNG of colour type 3 (indexed) whose palette is those greys in the device's order: bit depth 8 for
// the design's greys, PngDepth of the count for another device's. Every other colour is written as the nearest of
// them (by the sum of the channels' distances; ties to the darker).
void WriteWallpaperPng(const TBitmap& wallpaper, TStream& stream, const TDeviceProfile& device = DesignDevice);
