// SPDX-License-Identifier: GPL-2.0-or-later
#include "converter/WallpaperFile.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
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
  // The last dot of the name starts ext; the test below then decides whether that dot really marks
  // an extension.
  std::string ext = ExtractFileExt(fileName);
  const std::size_t slash = fileName.find_last_of('/');
  const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
  // An extension that fills the whole base name is a dot file's name: for "a/.png" the 6
  // characters less the 4 of ".png" leave 2, which is where the base name starts.
  if (ext.empty() || fileName.size() - ext.size() == base) return "";
  return ext;
}

// High byte first, the order PNG uses for its numbers: 0x01020304 is appended as 01 02 03 04.
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// A chunk: +0 length u32be | +4 type | +8 data | CRC-32 u32be of type and data.
void PutChunk(std::vector<std::uint8_t>& out, const char (&type)[5], const std::vector<std::uint8_t>& data) {
  // The length counts the data alone, without the type or the CRC.
  PutU32(out, static_cast<std::uint32_t>(data.size()));
  // An offset rather than a pointer, because the inserts below may move the vector's storage. It
  // lies after the length, which the CRC leaves out.
  const std::size_t start = out.size();
  // The reference to five characters admits a four-letter literal with its terminating zero; only
  // the letters are copied.
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  const uLong crc = crc32(0L, out.data() + start, static_cast<uInt>(out.size() - start));
  PutU32(out, static_cast<std::uint32_t>(crc));
}

// The index of the device's grey nearest to colour (the PNG palette is the greys in the device's order).
std::uint8_t NearestGrey(const TDeviceProfile& device, TColor colour) {
  // The starting distance exceeds the largest possible one, 3 * 255 = 765, so the first grey is
  // taken whatever the colour.
  int best = 0, bestDistance = 1 << 30;
  for (std::size_t i = 0; i < device.GreyCount(); ++i) {
    const int g = device.Greys[i];
    const int d = std::abs(int(GetRValue(colour)) - g) + std::abs(int(GetGValue(colour)) - g) +
                  std::abs(int(GetBValue(colour)) - g);
    // Strictly less, so a tie stays with the earlier grey: a colour of 85, 85, 85 is 255 away from
    // both 0 and 170 and gets whichever the device lists first.
    if (d < bestDistance) best = static_cast<int>(i), bestDistance = d;
  }
  return static_cast<std::uint8_t>(best);
}

}  // namespace

// Doubling keeps to the depths PNG allows a palette as long as there are at most 256 greys: 2
// greys give 1 bit, 3 give 2, 5 give 4 and 17 give 8.
int PngDepth(std::size_t greys) {
  int depth = 1;
  while ((std::size_t{1} << depth) < greys) depth *= 2;
  return depth;
}

std::optional<TWallpaperFileKind> WallpaperFileKind(const std::string& fileName) {
  // Only the name is lowered, so the table's extensions must be in lower case to match at all.
  const std::string ext = LowerCase(Extension(fileName));
  // A name without an extension counts as a bitmap, which agrees with the ending WallpaperSaveName
  // adds to such a name.
  if (ext.empty()) return wfBitmap;
  // The first row with the extension decides. Rows without one are skipped before the comparison,
  // which may not be given a null pointer; such kinds are reached by their format name or by an
  // explicit choice.
  for (const TWallpaperFileChoice& kind : WallpaperFileKinds)
    if (kind.Extension != nullptr && ext == kind.Extension) return kind.Kind;
  return std::nullopt;
}

// The format name must match exactly, letter case included, unlike an extension.
std::optional<TWallpaperFileKind> WallpaperFormatNamed(const std::string& name) {
  for (const TWallpaperFileChoice& kind : WallpaperFileKinds)
    if (name == kind.Format) return kind.Kind;
  return std::nullopt;
}

TWallpaperFileKind ChosenWallpaperFileKind(const std::string& fileName, const TWallpaperFileOptions& options) {
  // An explicit kind wins without a look at the name, so an extension that would raise an error
  // does not matter then.
  return options.Kind ? *options.Kind : CheckedWallpaperFileKind(fileName);
}

TWallpaperFileKind CheckedWallpaperFileKind(const std::string& fileName) {
  if (const auto kind = WallpaperFileKind(fileName)) return *kind;
  // The message quotes the extension as typed and lists the endings by hand, so it has to follow
  // any change to the table.
  EInvalidGraphic error("Cannot save a wallpaper as \"" + Extension(fileName) +
                        "\" files; use a name ending in .bmp, .png, .gif, .raw, .h or .pgm");
  error.NameFile(fileName);
  throw error;
}

std::string WallpaperSaveName(const std::string& fileName) {
  // Indexing by wfBitmap relies on that kind's row standing at its enum value and having an
  // extension. A dot file's name counts as having none, so it gets the ending as well.
  return Extension(fileName).empty() ? fileName + WallpaperFileKinds[wfBitmap].Extension : fileName;
}

namespace {

// A PNG of one IDAT: IHDR (width u32be | height u32be | bit depth | colour type | compression 0 | filter 0 |
// interlace 0), the palette when given, the rows (each a filter byte 0 and rowBytes of pixels) compressed.
void WritePng(TStream& stream, int width, int height, int depth, int colourType,
              const std::vector<std::uint8_t>& palette, const std::vector<std::uint8_t>& raw) {
  // compressBound gives the worst case, so the output buffer cannot be too small. packedSize goes
  // in as the capacity and comes out as the length used, which the resize below trims to.
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::vector<std::uint8_t> packed(packedSize);
  if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), Z_BEST_COMPRESSION) != Z_OK)
    throw EOutOfMemory(SOutOfMemory);
  packed.resize(packedSize);

  // The eight signature bytes start the file. It is put together in memory and written in one go,
  // so a failure to compress leaves the stream untouched.
  std::vector<std::uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  PutU32(header, static_cast<std::uint32_t>(width));
  PutU32(header, static_cast<std::uint32_t>(height));
  header.insert(header.end(), {static_cast<std::uint8_t>(depth), static_cast<std::uint8_t>(colourType), 0, 0, 0});
  PutChunk(file, "IHDR", header);
  // PLTE has to come before IDAT. A plain grey image passes an empty palette, as its colour type
  // allows none.
  if (!palette.empty()) PutChunk(file, "PLTE", palette);
  PutChunk(file, "IDAT", packed);
  PutChunk(file, "IEND", {});
  stream.WriteBuffer(file.data(), static_cast<std::int64_t>(file.size()));
}

void CheckNotEmpty(const TBitmap& wallpaper) {
  if (wallpaper.Width() <= 0 || wallpaper.Height() <= 0) throw EInvalidGraphic("Cannot save an empty bitmap");
}

// Low byte first, and only the low 16 bits are kept: 0x0140 is appended as 40 01.
void PutU16Le(std::vector<std::uint8_t>& out, unsigned v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void PutU32Le(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void Write(TStream& stream, const std::vector<std::uint8_t>& bytes) {
  stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

// A raw file: without a header the packed rows alone; with one, 12 bytes and the greys before them:
// +0 "KVGR" | +4 width u16le | +6 height u16le | +8 bits a pixel (2, 4, 8) | +9 flags (bit 0 set: the first pixel
// in the low bits; bit 1 set: rows not padded to a byte) | +10 grey count n | +11 0 | +12 n code values, darkest first.
void WriteRaw(const TBitmap& wallpaper, TStream& stream, const TDeviceProfile& device, const TPackedLayout& layout) {
  const int width = wallpaper.Width(), height = wallpaper.Height();
  // Packing comes first because it checks the layout against the device; a bad depth raises before
  // anything reaches the stream.
  const std::vector<std::uint8_t> packed = PackGreys(GreyIndexes(wallpaper, device), width, height, layout, device);
  std::vector<std::uint8_t> file;
  if (layout.Header) {
    file = {'K', 'V', 'G', 'R'};
    PutU16Le(file, static_cast<unsigned>(width));
    PutU16Le(file, static_cast<unsigned>(height));
    file.push_back(static_cast<std::uint8_t>(PackedDepth(layout, device)));
    // Both flags are inverted settings, so the layout with the first pixel in the high bits and
    // padded rows gives 0, and the opposite of both gives 3.
    file.push_back(static_cast<std::uint8_t>((layout.MsbFirst ? 0 : 1) | (layout.PadRows ? 0 : 2)));
    file.push_back(static_cast<std::uint8_t>(device.GreyCount()));
    file.push_back(0);
    // At 2 or 4 bits the pixels are indexes into this list, so its order must be the device's own.
    file.insert(file.end(), device.Greys.begin(), device.Greys.end());
  }
  file.insert(file.end(), packed.begin(), packed.end());
  Write(stream, file);
}

// The text holds the packed rows as an array together with macros for what is needed to unpack
// them. The macros and the include guard derive from the array's name, so two headers with
// different array names can be included together unless the names differ only in case.
void WriteCHeader(const TBitmap& wallpaper, TStream& stream, const TDeviceProfile& device,
                  const TWallpaperFileOptions& options, const std::string& fileName) {
  const int width = wallpaper.Width(), height = wallpaper.Height();
  const TPackedLayout& layout = options.Layout;
  const std::vector<std::uint8_t> packed = PackGreys(GreyIndexes(wallpaper, device), width, height, layout, device);
  const int depth = PackedDepth(layout, device);
  const std::string name = WallpaperArrayName(fileName, options.ArrayName);
  std::string macro = name;
  // Letters are raised by hand, independent of the locale; digits and underscores pass unchanged,
  // so the macro stays a valid identifier.
  for (char& c : macro) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  const auto define = [&macro](const std::string& what, const std::string& value) {
    return "#define " + macro + "_" + what + " " + value + "\n";
  };
  std::string greys;
  for (std::size_t i = 0; i < device.GreyCount(); ++i) greys += (i ? ", " : "") + std::to_string(device.Greys[i]);
  // 96 pixels at 2 bits give (192 + 7) / 8 = 24 bytes. A value of 0 tells the reader that rows run
  // on without padding and must be addressed by bit.
  const std::size_t rowBytes = layout.PadRows ? (static_cast<std::size_t>(width) * depth + 7) / 8 : 0;
  std::string text = "/* A " + std::to_string(width) + " x " + std::to_string(height) + " wallpaper of " +
                     std::to_string(device.GreyCount()) + " greys, written by korvana. */\n";
  text += "#ifndef " + macro + "_H\n#define " + macro + "_H\n";
  text += define("WIDTH", std::to_string(width)) + define("HEIGHT", std::to_string(height)) +
          define("DEPTH", std::to_string(depth)) + define("MSB_FIRST", layout.MsbFirst ? "1" : "0") +
          define("ROW_BYTES", std::to_string(rowBytes)) + define("GREY_COUNT", std::to_string(device.GreyCount())) +
          define("GREYS", "{" + greys + "}");
  text += "static const unsigned char " + name + "[" + std::to_string(packed.size()) + "] = {";
  for (std::size_t i = 0; i < packed.size(); ++i) {
    char hex[8];
    // Four characters and the terminating zero, well within the buffer.
    std::snprintf(hex, sizeof hex, "0x%02x", packed[i]);
    // A new line starts before every twelfth value, the first included. The comma after the last
    // value is allowed in a C initializer.
    text += std::string(i % 12 == 0 ? "\n  " : " ") + hex + ",";
  }
  text += "\n};\n#endif\n";
  stream.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
}

// A Windows bitmap of BITMAPINFOHEADER, BI_RGB, biBitCount depth, the device's greys as its whole colour table
// (biClrUsed the count), rows bottom-up, packed from the high bits, each padded to 4 bytes.
void CheckBmpDepth(const TDeviceProfile& device, int depth) {
  // Pixels hold indexes, so 2 bits reach 4 greys and 4 bits reach 16.
  if (device.GreyCount() > (std::size_t{1} << depth))
    throw EInvalidArgument("A " + std::to_string(depth) + "-bit BMP holds " + std::to_string(1 << depth) +
                           " greys; the device has " + std::to_string(device.GreyCount()));
}

void WriteBmp(const TBitmap& wallpaper, TStream& stream, const TDeviceProfile& device, int depth) {
  // An index too large for the depth would spill into the bits of its neighbour, so the check has
  // to precede the packing.
  CheckBmpDepth(device, depth);
  const int width = wallpaper.Width(), height = wallpaper.Height();
  const std::vector<std::uint8_t> indexes = GreyIndexes(wallpaper, device);
  // Rounds up to whole 32-bit units: at 2 bits, 96 pixels take 192 bits and 24 bytes, while 97
  // take 194 bits and 28 bytes.
  const std::size_t rowBytes = (static_cast<std::size_t>(width) * depth + 31) / 32 * 4;
  const std::uint32_t tableBytes = static_cast<std::uint32_t>(4 * device.GreyCount());
  // The pixels follow the 14-byte file header, the 40-byte info header and the table: with 4 greys
  // at 54 + 16 = 70.
  const std::uint32_t offset = 14 + 40 + tableBytes;
  const std::uint32_t imageBytes = static_cast<std::uint32_t>(rowBytes * static_cast<std::size_t>(height));
  std::vector<std::uint8_t> file = {'B', 'M'};
  PutU32Le(file, offset + imageBytes);
  PutU32Le(file, 0);
  PutU32Le(file, offset);
  PutU32Le(file, 40);
  PutU32Le(file, static_cast<std::uint32_t>(width));
  // A positive height is what declares the rows bottom-up, so it goes together with the row order
  // used below.
  PutU32Le(file, static_cast<std::uint32_t>(height));
  PutU16Le(file, 1);
  PutU16Le(file, static_cast<unsigned>(depth));
  PutU32Le(file, 0);  // BI_RGB
  PutU32Le(file, imageBytes);
  PutU32Le(file, 2835);  // 72 dpi
  PutU32Le(file, 2835);
  PutU32Le(file, static_cast<std::uint32_t>(device.GreyCount()));
  // Zero important colours means that all of them matter.
  PutU32Le(file, 0);
  // An entry is blue, green, red and a reserved zero; for a grey the three are equal.
  for (const std::uint8_t g : device.Greys) file.insert(file.end(), {g, g, g, 0});
  // The pixels are combined into these bytes with OR, so they must start at zero; this also clears
  // the padding at the end of each row.
  file.resize(offset + imageBytes, 0);
  for (int y = 0; y < height; ++y) {
    // Picture row 0 goes to the last row of the file.
    std::uint8_t* row = file.data() + offset + rowBytes * static_cast<std::size_t>(height - 1 - y);
    for (int x = 0; x < width; ++x) {
      // The leftmost pixel takes the high bits. At 2 bits, pixel 5 starts at bit 10, which is byte
      // 1, shifted left by 8 - 2 - 2 = 4.
      const std::size_t bit = static_cast<std::size_t>(x) * depth;
      row[bit / 8] |=
          static_cast<std::uint8_t>(indexes[static_cast<std::size_t>(y) * width + x] << (8 - depth - bit % 8));
    }
  }
  Write(stream, file);
}

// "P5", the width, height and 255, then a byte a pixel: its grey's code value.
void WritePgm(const TBitmap& wallpaper, TStream& stream, const TDeviceProfile& device) {
  // The maximum of 255 makes each sample one byte. Exactly one whitespace character may stand
  // between it and the pixels, as further ones would be read as pixels.
  const std::string head =
      "P5\n" + std::to_string(wallpaper.Width()) + " " + std::to_string(wallpaper.Height()) + "\n255\n";
  std::vector<std::uint8_t> file(head.begin(), head.end());
  // GreyIndexes runs row by row from the top, the order PGM wants, so the values can be appended
  // as they come.
  for (const std::uint8_t i : GreyIndexes(wallpaper, device)) file.push_back(device.Greys[i]);
  Write(stream, file);
}

void WriteGreyPng(const TBitmap& wallpaper, TStream& stream, const TDeviceProfile& device) {
  const int width = wallpaper.Width(), height = wallpaper.Height();
  const std::vector<std::uint8_t> indexes = GreyIndexes(wallpaper, device);
  std::vector<std::uint8_t> raw;
  raw.reserve((static_cast<std::size_t>(width) + 1) * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    // Each row starts with filter type 0, its bytes stored as they are; the reserve above counts
    // this extra byte a row.
    raw.push_back(0);
    // The code value itself is written, not the index, because colour type 0 has no palette to
    // look it up in.
    for (int x = 0; x < width; ++x) raw.push_back(device.Greys[indexes[static_cast<std::size_t>(y) * width + x]]);
  }
  WritePng(stream, width, height, 8, 0, {}, raw);
}

}  // namespace

// One index a pixel, row by row from the top, so pixel (x, y) is at y * width + x. The writers and
// GreyShares all work from this list, and so agree on which grey a colour becomes.
std::vector<std::uint8_t> GreyIndexes(const TBitmap& wallpaper, const TDeviceProfile& device) {
  const int width = wallpaper.Width(), height = wallpaper.Height();
  std::vector<std::uint8_t> indexes;
  // An empty bitmap gives an empty list rather than an error; GreyShares depends on that.
  if (width <= 0 || height <= 0) return indexes;
  indexes.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  // Through a copy's canvas, so that any pixel format gives its colours.
  TBitmap copy;
  copy.Assign(wallpaper);
  const TCanvas& canvas = copy.Canvas();
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) indexes.push_back(NearestGrey(device, canvas.Pixel(x, y)));
  return indexes;
}

int PackedDepth(const TPackedLayout& layout, const TDeviceProfile& device) {
  // Depth 0 means choose: 2 bits for up to 4 greys, otherwise 4. The choice never goes to 8 by
  // itself, so a device of 17 greys fails the check below unless 8 is asked for.
  const int depth = layout.Depth != 0 ? layout.Depth : device.GreyCount() <= 4 ? 2 : 4;
  if (depth != 2 && depth != 4 && depth != 8) throw EInvalidArgument("A packed wallpaper has 2, 4 or 8 bits a pixel");
  // At 8 bits the pixels are code values instead of indexes, so the number of greys sets no limit
  // there.
  if (depth < 8 && device.GreyCount() > (std::size_t{1} << depth))
    throw EInvalidArgument("A " + std::to_string(depth) + "-bit file holds " + std::to_string(1 << depth) +
                           " greys; the device has " + std::to_string(device.GreyCount()));
  return depth;
}

std::vector<std::uint8_t> PackGreys(const std::vector<std::uint8_t>& indexes, int width, int height,
                                    const TPackedLayout& layout, const TDeviceProfile& device) {
  const int depth = PackedDepth(layout, device);
  // A negative size counts as 0 and gives an empty result. Otherwise indexes must hold at least
  // width * height entries, each below the device's grey count.
  const std::size_t w = static_cast<std::size_t>(std::max(width, 0)), h = static_cast<std::size_t>(std::max(height, 0));
  // Five pixels at 2 bits are 10 bits: with padding a row takes 16, without it the next row starts
  // at bit 10, in the middle of a byte.
  const std::size_t rowBits = layout.PadRows ? (w * depth + 7) / 8 * 8 : w * depth;
  // The total is rounded up to whole bytes, so even unpadded rows end in a full byte. The zeros
  // are needed because the pixels are added with OR.
  std::vector<std::uint8_t> packed((rowBits * h + 7) / 8, 0);
  for (std::size_t y = 0; y < h; ++y) {
    for (std::size_t x = 0; x < w; ++x) {
      const std::uint8_t index = indexes[y * w + x];
      const std::uint8_t value = depth == 8 ? device.Greys[index] : index;
      const std::size_t bit = y * rowBits + x * depth;
      // For a pixel at bit 2 of its byte with a depth of 2, the shift is 4 when the high bits come
      // first and 2 when the low bits do. A pixel never straddles two bytes, since the depth
      // divides 8 and every row starts at a multiple of it.
      const unsigned shift = layout.MsbFirst ? 8 - depth - bit % 8 : bit % 8;
      packed[bit / 8] |= static_cast<std::uint8_t>(value << shift);
    }
  }
  return packed;
}

std::string WallpaperArrayName(const std::string& fileName, const std::string& given) {
  // Spelled out in ASCII ranges, so the outcome does not hang on the locale.
  const auto identifier = [](const std::string& name) {
    if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
  };
  // A given name is refused when unusable, not repaired, and the file's name then plays no part.
  // Only a name taken from the file is adjusted.
  if (!given.empty()) {
    if (!identifier(given))
      throw EInvalidArgument("The array name \"" + given +
                             "\" is no C identifier (letters, digits and underscores, not starting with a digit)");
    return given;
  }
  const std::size_t slash = fileName.find_last_of('/');
  std::string name = fileName.substr(slash == std::string::npos ? 0 : slash + 1);
  // The extension is cut from the base name by its length; a dot file's name has none and stays
  // whole, so ".png" becomes "_png".
  name = name.substr(0, name.size() - Extension(name).size());
  // Replacement goes byte by byte: "my photo-2.h" gives my_photo_2, and a letter of two bytes in
  // UTF-8 gives two underscores.
  for (char& c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) c = '_';
  // "96x92.h" gives _96x92, and a file name that is empty or ends in a slash gives a single
  // underscore.
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) name = "_" + name;
  return name;
}

std::vector<double> GreyShares(const TBitmap& wallpaper, const TDeviceProfile& device) {
  std::vector<double> shares(device.GreyCount(), 0.0);
  const std::vector<std::uint8_t> indexes = GreyIndexes(wallpaper, device);
  // Without pixels the shares stay 0 and the division by the pixel count is avoided.
  if (indexes.empty()) return shares;
  // The entries first serve as counts and are then divided by the number of pixels, so they add up
  // to 1 but for rounding.
  for (const std::uint8_t i : indexes) shares[i] += 1;
  for (double& share : shares) share /= static_cast<double>(indexes.size());
  return shares;
}

std::string GreySharesText(const std::vector<double>& shares, const TDeviceProfile& device) {
  std::string text = "greys:";
  // Each share is rounded on its own, so the figures need not add up to 100: three equal shares
  // read 33 % each. The shares must be in the device's order; surplus ones are dropped.
  for (std::size_t i = 0; i < shares.size() && i < device.GreyCount(); ++i)
    text += (i ? ", " : " ") + std::to_string(device.Greys[i]) + " " +
            std::to_string(static_cast<int>(std::lround(100 * shares[i]))) + " %";
  return text;
}

// Runs the checks of the writers without a bitmap or a stream, so that a bad choice can be refused
// before any output is begun. The results are dropped, since only the exceptions count.
void CheckWallpaperFile(TWallpaperFileKind kind, const TDeviceProfile& device, const TWallpaperFileOptions& options,
                        const std::string& fileName) {
  switch (kind) {
    case wfRaw: PackedDepth(options.Layout, device); break;
    case wfCHeader:
      PackedDepth(options.Layout, device);
      // fileName must be the one later given to WriteWallpaperFile, as the array's name may come
      // from it.
      WallpaperArrayName(fileName, options.ArrayName);
      break;
    case wfBmp2: CheckBmpDepth(device, 2); break;
    case wfBmp4: CheckBmpDepth(device, 4); break;
    default: break;
  }
}

void WriteWallpaperFile(const TBitmap& wallpaper, TWallpaperFileKind kind, TStream& stream,
                        const TDeviceProfile& device, const TWallpaperFileOptions& options,
                        const std::string& fileName) {
  // Checked ahead of the choice of writer, since the writers below go by the sizes as they find
  // them.
  CheckNotEmpty(wallpaper);
  // There is no default, so a compiler that warns about unhandled enum values can point out a new
  // kind here.
  switch (kind) {
    case wfPng: WriteWallpaperPng(wallpaper, stream, device); break;
    case wfRaw: WriteRaw(wallpaper, stream, device, options.Layout); break;
    case wfCHeader: WriteCHeader(wallpaper, stream, device, options, fileName); break;
    case wfBmp2: WriteBmp(wallpaper, stream, device, 2); break;
    case wfBmp4: WriteBmp(wallpaper, stream, device, 4); break;
    case wfPgm: WritePgm(wallpaper, stream, device); break;
    case wfGreyPng: WriteGreyPng(wallpaper, stream, device); break;
    case wfBitmap:
    case wfGif: throw EInvalidArgument("The bitmap and the GIF are written by their documents");
  }
}

void WriteWallpaperPng(const TBitmap& wallpaper, TStream& stream, const TDeviceProfile& device) {
  const int width = wallpaper.Width(), height = wallpaper.Height();
  // Repeated here for callers that come directly and not through WriteWallpaperFile.
  CheckNotEmpty(wallpaper);
  // The design's greys are written a byte a pixel, as designed; another device's in the fewest bits that hold
  // its greys' indexes (1, 2 or 4), packed from the high bits as PNG packs them.
  const int depth = device.Greys == DesignDevice.Greys ? 8 : PngDepth(device.GreyCount());
  // A row is rounded up to whole bytes: 10 pixels at 1 bit take 2. PNG asks for no further
  // alignment.
  const std::size_t rowBytes = (static_cast<std::size_t>(width) * depth + 7) / 8;
  const std::vector<std::uint8_t> indexes = GreyIndexes(wallpaper, device);
  // The zeros serve twice: as the filter byte before each row and as the clear ground the pixels
  // are combined into.
  std::vector<std::uint8_t> raw((rowBytes + 1) * static_cast<std::size_t>(height), 0);
  for (int y = 0; y < height; ++y) {
    // The final + 1 steps over the row's filter byte.
    std::uint8_t* row = raw.data() + (rowBytes + 1) * static_cast<std::size_t>(y) + 1;
    for (int x = 0; x < width; ++x) {
      const std::size_t bit = static_cast<std::size_t>(x) * depth;
      row[bit / 8] |=
          static_cast<std::uint8_t>(indexes[static_cast<std::size_t>(y) * width + x] << (8 - depth - bit % 8));
    }
  }
  std::vector<std::uint8_t> palette;
  // Red, green and blue of an entry are the same grey, and the entries keep the device's order
  // because the pixels are indexes into it.
  for (const std::uint8_t g : device.Greys) palette.insert(palette.end(), 3, g);
  // Colour type 3 marks palette pixels, at 8 bits as well as at fewer.
  WritePng(stream, width, height, depth, 3, palette, raw);
}
