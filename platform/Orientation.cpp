// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/Orientation.h"

#include <libexif/exif-data.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

int ExifOrientation(const std::uint8_t* exif, std::size_t size) {
  if (exif == nullptr || size < 8) return 1;
  // libexif looks for the "Exif\0\0" header (or a JPEG's markers) before the TIFF structure: a bare one gets it.
  std::vector<std::uint8_t> framed;
  const bool bare = std::memcmp(exif, "II*\0", 4) == 0 || std::memcmp(exif, "MM\0*", 4) == 0;
  if (bare) {
    framed.assign({'E', 'x', 'i', 'f', 0, 0});
    framed.insert(framed.end(), exif, exif + size);
    exif = framed.data();
    size = framed.size();
  }
  if (size > 0xFFFFFFFFu) return 1;
  ExifData* data = exif_data_new();
  if (data == nullptr) return 1;
  // The maker notes and the tag checks are not needed for one tag of IFD 0.
  exif_data_unset_option(data, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
  exif_data_unset_option(data, EXIF_DATA_OPTION_IGNORE_UNKNOWN_TAGS);
  exif_data_load_data(data, exif, static_cast<unsigned int>(size));
  int orientation = 1;
  if (ExifEntry* entry = exif_content_get_entry(data->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
      entry != nullptr && entry->format == EXIF_FORMAT_SHORT && entry->components >= 1 && entry->data != nullptr &&
      entry->size >= 2) {
    const int value = exif_get_short(entry->data, exif_data_get_byte_order(data));
    if (value >= 1 && value <= 8) orientation = value;
  }
  exif_data_unref(data);
  return orientation;
}

namespace {

struct TTurn {
  bool Mirror;   // left to right, first
  int Quarters;  // clockwise, after the mirror, 0 to 3
};

constexpr TTurn kTurns[9] = {{false, 0}, {false, 0}, {true, 0}, {false, 2}, {true, 2},
                             {true, 3},  {false, 1}, {true, 1}, {false, 3}};

TTurn TurnOf(int orientation) { return kTurns[orientation >= 1 && orientation <= 8 ? orientation : 1]; }

}  // namespace

int TurnOrientation(int quarterTurns, bool mirror) {
  static constexpr int kPlain[4] = {1, 6, 3, 8}, kMirrored[4] = {2, 7, 4, 5};
  const int quarters = ((quarterTurns % 4) + 4) % 4;
  return mirror ? kMirrored[quarters] : kPlain[quarters];
}

int ComposeOrientations(int first, int then) {
  const TTurn a = TurnOf(first), b = TurnOf(then);
  return TurnOrientation(b.Mirror ? b.Quarters - a.Quarters : b.Quarters + a.Quarters, a.Mirror != b.Mirror);
}

void MirrorRow(std::uint8_t* row, int width) {
  for (std::uint8_t *left = row, *right = row + 3 * (width - 1); left < right; left += 3, right -= 3)
    std::swap_ranges(left, left + 3, right);
}

TBitmap Orient(TBitmap picture, int orientation) {
  const int width = picture.Width(), height = picture.Height();
  if (orientation < 2 || orientation > 8 || width == 0 || height == 0) return picture;
  if (orientation == 2 || orientation == 3)
    for (int y = 0; y < height; ++y) MirrorRow(picture.ScanLine(y), width);
  if (orientation == 3 || orientation == 4)
    for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom)
      std::swap_ranges(picture.ScanLine(top), picture.ScanLine(top) + 3 * width, picture.ScanLine(bottom));
  if (!OrientationTransposes(orientation)) return picture;
  // Pixel (x, y) of the upright picture, height x width, from the stored one: 5 (y, x); 6 (y, H-1-x);
  // 7 (W-1-y, H-1-x); 8 (W-1-y, x).
  TBitmap upright(height, width, pf24bit, TBitmap::Unfilled);
  const bool flipX = orientation == 7 || orientation == 8;  // the stored column runs from the right
  const bool flipY = orientation == 6 || orientation == 7;  // the stored row runs from the bottom
  const std::ptrdiff_t stride = picture.RowBytes();
  for (int y = 0; y < width; ++y) {
    const int from = flipX ? width - 1 - y : y;  // the stored column of upright row y
    std::uint8_t* out = upright.ScanLine(y);
    const std::uint8_t* in = picture.ScanLine(flipY ? height - 1 : 0) + 3 * from;
    const std::ptrdiff_t step = flipY ? -stride : stride;
    for (int x = 0; x < height; ++x, in += step, out += 3) {
      out[0] = in[0];
      out[1] = in[1];
      out[2] = in[2];
    }
  }
  return upright;
}
