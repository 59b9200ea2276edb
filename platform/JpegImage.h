// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// JPEG pictures (baseline and progressive; grey, YCbCr, RGB, CMYK and YCCK), decoded with TurboJPEG.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/Errors.h"
#include "platform/PictureReading.h"
#include "platform/RasterImage.h"
#include "platform/RowSource.h"

// What streamed rows raise when the file turns out damaged ("JPEG image is not valid"): the whole decode then shows
// what it holds.
class EJpegDamaged : public EInvalidGraphic {
 public:
  using EInvalidGraphic::EInvalidGraphic;
};

// One CMYK pixel as TurboJPEG hands it out of a CMYK or YCCK file, to red, green, blue. Such files store the
// inverted values Photoshop writes (255 = no ink), so each channel is the product of its own component and
// black: r = c * k / 255, rounded half up, and likewise for m (green) and y (blue). The file's own CMYK profile, when
// it has one and colour management is on, converts them instead.
constexpr std::uint8_t CmykChannel(unsigned inverted, unsigned invertedBlack) {
  return static_cast<std::uint8_t>((inverted * invertedBlack + 127) / 255);
}

class TJpegImage : public TRasterImage {
 public:
  std::string ClassName() const override { return "TJpegImage"; }
  bool AppliesTurn() const override { return true; }

 protected:
  std::string Kind() const override { return "JPEG"; }
  TBitmap Decode(const std::uint8_t* data, std::size_t size) const override;
};

// The size of the JPEG file in data after the checks TJpegImage's load makes before any pixel is decoded (which
// raise as they raise there), as reading stands it upright, and whether its rows can be read a band at a time: not
// a CMYK or YCCK file, nor one that reading turns or flips top to bottom (orientations 3 to 8), which only TJpegImage
// decodes.
struct TJpegSize {
  int Width, Height;
  bool Rows;
};
TJpegSize CheckJpegHeader(const std::uint8_t* data, std::size_t size, const TPictureLimits& limits,
                          const TPictureReading& reading = {});

// The rows of the JPEG file in data (which must outlive them), decoded a band at a time, converted to sRGB and
// mirrored as reading says: the bytes TJpegImage gives, without the whole picture in memory. Nothing for a file
// whose rows cannot be read so. A damaged file raises EJpegDamaged, at the first warning of the decoder, where the
// whole decode would show the rows before it.
std::unique_ptr<TRowSource> OpenJpegRows(const std::uint8_t* data, std::size_t size, const TPictureLimits& limits,
                                         const TPictureReading& reading = {});
