// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The files a wallpaper is saved as. The file name's extension chooses the kind, letter case not counting: ".bmp"
// an 8-bit Windows bitmap (the design's kind, and what a name without an extension gets), ".png" an 8-bit indexed
// PNG of the four greys, ".gif" a GIF of one frame, ".raw" the greys packed 2 or 4 bits a pixel, ".h" a C/C++ header
// holding those packed bytes as an array, ".pgm" an 8-bit grey PGM. Any other extension is refused before a byte is
// written. A format name (TWallpaperFileOptions::Kind) chooses any kind whatever the extension, also those that
// have none of their own: a 2-bit or 4-bit BMP of the device's greys, an 8-bit grey PNG. The README shows each.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "converter/Choices.h"
#include "converter/Device.h"
#include "platform/Bitmap.h"
#include "platform/Stream.h"

// The kind the name asks for; nothing for an extension no kind has. A name without an extension (also a dot file
// such as ".wall", and a device such as /dev/stdout) is a bitmap.
std::optional<TWallpaperFileKind> WallpaperFileKind(const std::string& fileName);

// The kind the name asks for, or EInvalidGraphic naming the file: "<file>: Cannot save a wallpaper as "<ext>"
// files; use a name ending in .bmp, .png, .gif, .raw, .h or .pgm".
TWallpaperFileKind CheckedWallpaperFileKind(const std::string& fileName);

// The kind of a --format name ("bmp8", "png", "raw", ...); nothing for another name.
std::optional<TWallpaperFileKind> WallpaperFormatNamed(const std::string& name);

// How the greys are packed in a raw file and a C header. A pixel is the index of its grey in the device's order
// (0 the darkest) in Depth bits; at 8 bits it is the grey's code value instead, as a "gray:" reader takes bytes.
struct TPackedLayout {
  int Depth = 0;         // 2, 4 or 8 bits a pixel; 0 for the fewest of 2 and 4 that index the device's greys
  bool MsbFirst = true;  // the first pixel of a byte in its high bits, as e-paper firmware reads them
  bool PadRows = true;   // each row starts on a byte; false packs the rows end to end
  bool Header = false;   // a raw file begins with the header WriteRawHeader describes
  friend bool operator==(const TPackedLayout&, const TPackedLayout&) = default;
};

// What "Save" is told besides the name: the kind, overriding the extension's, and the packing.
struct TWallpaperFileOptions {
  std::optional<TWallpaperFileKind> Kind;
  TPackedLayout Layout;
  std::string ArrayName;  // the C header's array; "" for one made of the file's name ("wall.h": wall)
  friend bool operator==(const TWallpaperFileOptions&, const TWallpaperFileOptions&) = default;
};

// The kind options.Kind names, else the one the name's extension names (CheckedWallpaperFileKind).
TWallpaperFileKind ChosenWallpaperFileKind(const std::string& fileName, const TWallpaperFileOptions& options);

// The index of each pixel's grey in the device's order, row by row from the top: the nearest of the greys by the
// sum of the channels' distances, ties to the darker.
std::vector<std::uint8_t> GreyIndexes(const TBitmap& wallpaper, const TDeviceProfile& device);

// The depth layout.Depth resolves to for the device; EInvalidArgument when its greys do not fit in it ("a 2-bit
// file holds 4 greys; the device has 16").
int PackedDepth(const TPackedLayout& layout, const TDeviceProfile& device);

// The indexes (GreyIndexes) packed as layout says, at PackedDepth; at 8 bits the greys' code values.
std::vector<std::uint8_t> PackGreys(const std::vector<std::uint8_t>& indexes, int width, int height,
                                    const TPackedLayout& layout, const TDeviceProfile& device);

// The C name of a header's array: options' name, or the file's name without folder and extension, each character
// that is not a letter, digit or underscore as "_", a leading digit after "_". EInvalidArgument for a given name
// that is no C identifier.
std::string WallpaperArrayName(const std::string& fileName, const std::string& given);

// The share of the wallpaper's pixels on each of the device's greys, 0 to 1, in the device's order.
std::vector<double> GreyShares(const TBitmap& wallpaper, const TDeviceProfile& device);
// The shares as whole percent: "greys: 0 31 %, 128 40 %, 192 20 %, 255 9 %".
std::string GreySharesText(const std::vector<double>& shares, const TDeviceProfile& device);

// EInvalidArgument when the kind cannot be written for the device with these options: its greys do not fit in
// the depth, the array name is no C identifier.
void CheckWallpaperFile(TWallpaperFileKind kind, const TDeviceProfile& device, const TWallpaperFileOptions& options,
                        const std::string& fileName);

// Writes the wallpaper as one of the kinds written here (wfRaw, wfCHeader, wfBmp2, wfBmp4, wfPgm, wfGreyPng,
// wfPng); fileName only names the C header's array and guard.
void WriteWallpaperFile(const TBitmap& wallpaper, TWallpaperFileKind kind, TStream& stream,
                        const TDeviceProfile& device, const TWallpaperFileOptions& options,
                        const std::string& fileName);

// The name the window's save dialog writes to: the name with ".bmp" added when it has no extension.
std::string WallpaperSaveName(const std::string& fileName);

// The bit depth of an indexed PNG of that many greys: the fewest of 1, 2, 4 and 8 bits that index them all.
int PngDepth(std::size_t greys);

// Writes the wallpaper (a bitmap of the device's greys, for the design's device black, 128, 192, white; any pixel
// format) as a PNG of colour type 3 (indexed) whose palette is those greys in the device's order: bit depth 8 for
// the design's greys, PngDepth of the count for another device's. Every other colour is written as the nearest of
// them (by the sum of the channels' distances; ties to the darker).
void WriteWallpaperPng(const TBitmap& wallpaper, TStream& stream, const TDeviceProfile& device = DesignDevice);
