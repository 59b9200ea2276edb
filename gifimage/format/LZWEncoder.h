// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Writers of a frame's image data: the LZW minimum code size byte, variable-length codes packed least significant
// bit first into data sub-blocks of at most 255 bytes, and the zero-length block terminator.
//
// CompressLZW is a hashed LZW compressor; CompressRLE builds no dictionary and sends runs of one value as codes
// whose meaning every decoder's table predicts. Neither knows frames or documents: the frame's Compress chooses
// bits per pixel and colour limit from its colour tables and hands over the pixel buffer. The encoders themselves
// are in LZWEncoderDetail.h.

#include <cstdint>

#include "platform/Stream.h"

// What to encode. Pixels points at Width x Height bytes, rows top to bottom (borrowed).
struct TEncodeSource {
  const std::uint8_t* Pixels = nullptr;
  int Width = 0;
  int Height = 0;
  bool Interlaced = false;  // rows are written in the four-pass order the decoder fills them in
  int BitsPerPixel = 8;     // the minimum code size written; 0-1 become 2, above 8 is refused
  int ColorLimit = 256;     // every pixel must be below it, else GIFException "Color not in color table"
};

// Writes the minimum code size byte, the codes in sub-blocks and the terminator. On "Color not in color table" or a
// write error the whole bytes produced so far (sub-blocks included) stay written, without terminator.
void CompressLZW(TStream& stream, const TEncodeSource& source);
void CompressRLE(TStream& stream, const TEncodeSource& source);
