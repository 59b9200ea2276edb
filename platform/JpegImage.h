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

// The rows of the JPEG file in stream (read from its position to the end), decoded a band at a time: the bytes
// and the verdicts TJpegImage gives, without the whole picture in memory. The checks before any pixel is decoded
// raise as TJpegImage's load raises them. Nothing for a CMYK or YCCK file, which only TJpegImage decodes.
std::unique_ptr<TRowSource> OpenJpegRows(TStream& stream, const TPictureLimits& limits);
