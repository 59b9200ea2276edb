// SPDX-License-Identifier: GPL-2.0-or-later
#include "converter/WallpaperFile.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "converter/Device.h"
#include "platform/Canvas.h"
#include "platform/Errors.h"
#include "platform/Graphic.h"
#include "platform/LetterCase.h"

namespace {

// The extension with its dot, "" when the last part of the name has none or is a dot file's name.
std::string Extension(const std::string& fileName) {
  std::string ext = ExtractFileExt(fileName);
  const std::size_t slash = fileName.find_last_of('/');
  const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
  if (ext.empty() || fileName.size() - ext.size() == base) return "";
  return ext;
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// A chunk: +0 length u32be | +4 type | +8 data | CRC-32 u32be of type and data.
void PutChunk(std::vector<std::uint8_t>& out, const char (&type)[5], const std::vector<std::uint8_t>& data) {
  PutU32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  const uLong crc = crc32(0L, out.data() + start, static_cast<uInt>(out.size() - start));
  PutU32(out, static_cast<std::uint32_t>(crc));
}

// The index of the device's grey nearest to colour (the PNG palette is the greys in the device's order).
std::uint8_t NearestGrey(const TDeviceProfile& device, TColor colour) {
  int best = 0, bestDistance = 1 << 30;
  for (std::size_t i = 0; i < device.GreyCount(); ++i) {
    const int g = device.Greys[i];
    const int d = std::abs(int(GetRValue(colour)) - g) + std::abs(int(GetGValue(colour)) - g) +
                  std::abs(int(GetBValue(colour)) - g);
    if (d < bestDistance) best = static_cast<int>(i), bestDistance = d;
  }
  return static_cast<std::uint8_t>(best);
}

}  // namespace

int PngDepth(std::size_t greys) {
  int depth = 1;
  while ((std::size_t{1} << depth) < greys) depth *= 2;
  return depth;
}

std::optional<TWallpaperFileKind> WallpaperFileKind(const std::string& fileName) {
  const std::string ext = LowerCase(Extension(fileName));
  if (ext.empty()) return wfBitmap;
  for (const TWallpaperFileChoice& kind : WallpaperFileKinds)
    if (ext == kind.Extension) return kind.Kind;
  return std::nullopt;
}

TWallpaperFileKind CheckedWallpaperFileKind(const std::string& fileName) {
  if (const auto kind = WallpaperFileKind(fileName)) return *kind;
  EInvalidGraphic error("Cannot save a wallpaper as \"" + Extension(fileName) +
                        "\" files; use a name ending in .bmp, .png or .gif");
  error.NameFile(fileName);
  throw error;
}

std::string WallpaperSaveName(const std::string& fileName) {
  return Extension(fileName).empty() ? fileName + WallpaperFileKinds[wfBitmap].Extension : fileName;
}

void WriteWallpaperPng(const TBitmap& wallpaper, TStream& stream, const TDeviceProfile& device) {
  const int width = wallpaper.Width(), height = wallpaper.Height();
  if (width <= 0 || height <= 0) throw EInvalidGraphic("Cannot save an empty bitmap");
  // The design's greys are written a byte a pixel, as designed; another device's in the fewest bits that hold
  // its greys' indexes (1, 2 or 4), packed from the high bits as PNG packs them.
  const int depth = device.Greys == DesignDevice.Greys ? 8 : PngDepth(device.GreyCount());
  const std::size_t rowBytes = (static_cast<std::size_t>(width) * depth + 7) / 8;
  // Rows of one filter byte (0, none) and the packed palette indexes, read through a copy's canvas so that any
  // pixel format gives its colours.
  TBitmap copy;
  copy.Assign(wallpaper);
  const TCanvas& canvas = copy.Canvas();
  std::vector<std::uint8_t> raw((rowBytes + 1) * static_cast<std::size_t>(height), 0);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = raw.data() + (rowBytes + 1) * static_cast<std::size_t>(y) + 1;
    for (int x = 0; x < width; ++x) {
      const std::size_t bit = static_cast<std::size_t>(x) * depth;
      row[bit / 8] |= static_cast<std::uint8_t>(NearestGrey(device, canvas.Pixel(x, y)) << (8 - depth - bit % 8));
    }
  }
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::vector<std::uint8_t> packed(packedSize);
  if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), Z_BEST_COMPRESSION) != Z_OK)
    throw EOutOfMemory(SOutOfMemory);
  packed.resize(packedSize);

  std::vector<std::uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // IHDR: width u32be | height u32be | bit depth 8 | colour type 3 | compression 0 | filter 0 | interlace 0
  std::vector<std::uint8_t> header;
  PutU32(header, static_cast<std::uint32_t>(width));
  PutU32(header, static_cast<std::uint32_t>(height));
  header.insert(header.end(), {static_cast<std::uint8_t>(depth), 3, 0, 0, 0});
  PutChunk(file, "IHDR", header);
  std::vector<std::uint8_t> palette;
  for (const std::uint8_t g : device.Greys) palette.insert(palette.end(), 3, g);
  PutChunk(file, "PLTE", palette);
  PutChunk(file, "IDAT", packed);
  PutChunk(file, "IEND", {});
  stream.WriteBuffer(file.data(), static_cast<std::int64_t>(file.size()));
}
