// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Decoder of a frame's image data: the LZW minimum code size byte, then variable-length LZW codes packed least
// significant bit first into data sub-blocks (a length byte 1-255 and that many bytes), ended by a zero length.
//
// It knows nothing of frames or documents: the frame's Decompress hands it the pixel buffer and a warning sink.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/Stream.h"

// Where the decoded indices go. Pixels points at Width x Height bytes owned by the caller, rows top to bottom,
// each row left to right. The decoder first sets every byte to Fill (the frame's transparent index when the frame
// is transparent, else 0), so pixels the data does not reach keep it. Width or Height of 0 or less: no pixels.
struct TLZWDecodeTarget {
  std::uint8_t* Pixels = nullptr;
  int Width = 0;
  int Height = 0;
  bool Interlaced = false;  // rows arrive in the four-pass order 0,8,16.. 4,12.. 2,6.. 1,3..
  std::uint8_t Fill = 0;
};

// The storage of count consecutive rows from row on (count x Width bytes, owned by the caller, set to Fill by it),
// asked for as the data reaches the first of them.
using TLZWRowStore = std::function<std::uint8_t*(int row, int count)>;

// Receives the decoder's non-fatal reports; the frame passes them on as warnings. May be empty.
using TGIFWarningSink = std::function<void(const std::string& message)>;

// Reads the image data at the stream's position into target.Pixels. The stream normally ends up just after the
// block terminator; damaged data yields a partly filled frame and at most the warnings "Premature end of data" or
// "Decoder bit buffer under-run". Raises GIFException "Invalid GIF data" for a minimum code size above 11 (before
// any code is read), "Circular decoder table entry" for a prefix chain that loops, and "Premature end of data" when
// the stream delivers fewer bytes than its size promised.
void DecompressLZW(TStream& stream, const TLZWDecodeTarget& target, const TGIFWarningSink& warn);
// The same into rows asked of rows in the order they arrive (target.Pixels is not used), once a value for the first
// of them has arrived: one row at a time when interlaced, else as many as fill 4096 bytes (at least one). The row
// where the data ends is completed with Fill; the rest, and the rows never asked for, are the caller's to fill, so
// a frame holds only the rows its data reaches (and at most 4096 bytes more).
void DecompressLZWRows(TStream& stream, const TLZWDecodeTarget& target, const TLZWRowStore& rows,
                       const TGIFWarningSink& warn);
