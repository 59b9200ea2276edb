// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// JPEG pictures (baseline and progressive; grey, YCbCr, RGB, CMYK and YCCK), decoded with TurboJPEG.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/RasterImage.h"
#include "platform/RowSource.h"

// One CMYK pixel as TurboJPEG hands it out of a CMYK or YCCK file, to red, green, blue. Such files store the
// inverted values Photoshop writes (255 = no ink), so each channel is the product of its own component and
// black: r = c * k / 255, rounded half up, and likewise for m (green) and y (blue). No colour management.
constexpr std::uint8_t CmykChannel(unsigned inverted, unsigned invertedBlack) {
  return static_cast<std::uint8_t>((inverted * invertedBlack + 127) / 255);
}

class TJpegImage : public TRasterImage {
 public:
  std::string ClassName() const override { return "TJpegImage"; }

 protected:
  std::string Kind() const override { return "JPEG"; }
  TBitmap Decode(const std::uint8_t* data, std::size_t size) const override;
};

// The size of the JPEG file in data after the checks TJpegImage's load makes before any pixel is decoded (which
// raise as they raise there), and whether its rows can be read a band at a time (not a CMYK or YCCK file, which only
// TJpegImage decodes).
struct TJpegSize {
  int Width, Height;
  bool Rows;
};
TJpegSize CheckJpegHeader(const std::uint8_t* data, std::size_t size, const TPictureLimits& limits);

// The rows of the JPEG file in data (which must outlive them), decoded a band at a time: the bytes and the verdicts
// TJpegImage gives, without the whole picture in memory. Nothing for a file whose rows cannot be read so.
std::unique_ptr<TRowSource> OpenJpegRows(const std::uint8_t* data, std::size_t size, const TPictureLimits& limits);
