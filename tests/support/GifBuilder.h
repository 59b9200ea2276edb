// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Builds GIF image data and small GIF files byte by byte for codec tests, without our encoder: codes are packed by
// hand from (code, width) lists, so a fault shared by our encoder and decoder cannot hide.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace testsupport {

using Bytes = std::vector<std::uint8_t>;

struct LZWCode {
  int Code;
  int Width;  // bits, 1-16
};

// Codes packed least significant bit first; the last byte's unused high bits are zero.
Bytes PackCodes(const std::vector<LZWCode>& codes);

// Data cut into sub-blocks (length byte, then the bytes) of blockSize bytes, the last one shorter, followed by a
// zero-length terminator unless terminator is false.
Bytes SubBlocks(const Bytes& data, int blockSize = 255, bool terminator = true);

// Image data as it follows an image descriptor: minimum code size byte, the packed codes in sub-blocks,
// terminator.
Bytes ImageData(int minCodeSize, const std::vector<LZWCode>& codes, int blockSize = 255, bool terminator = true);

// Codes (minimum code size 1-11) that send every pixel as a literal: a clear code first and again whenever the
// decoder's next code would be wider, so every code has minCodeSize + 1 bits; an end code last.
std::vector<LZWCode> LiteralCodes(int minCodeSize, const Bytes& pixels);

// A GIF89a file of one frame: screen of the frame's size, global table of 2^tableBits colours (entry i is
// (i, 255 - i, i * 7 mod 256), not a grey ramp), image descriptor at 0,0, the given image data, trailer.
Bytes MinimalGif(int width, int height, int tableBits, bool interlaced, const Bytes& imageData);

// Pieces of a whole file, to be joined with Concat (TestSupport.h).
// "GIF" + version (3 characters) + logical screen (width, height, packed, background 0, aspect 0) + table bytes.
Bytes GifStart(const char* version, int width, int height, int packed, const Bytes& table = {});
// n colours (entry i as in MinimalGif), 3 bytes each.
Bytes ColorTable(int n);
// 0x2C, left, top, width, height, packed.
Bytes Descriptor(int left, int top, int width, int height, int packed);
// A graphic control extension: 0x21 0xF9 4 packed delay(u16le) transparent-index 0.
Bytes ControlExtension(int packed, int delay, int transparentIndex);
// A comment extension of one sub-block (text of 1-255 characters) and its terminator.
Bytes CommentExtension(const std::string& text);

// The first frame of a GIF file: its size, interlace bit and the offset of its minimum code size byte.
struct GifFrameInfo {
  int Width = 0;
  int Height = 0;
  bool Interlaced = false;
  std::size_t DataOffset = 0;
};
// Walks the header, tables and extensions up to the first image descriptor; throws std::runtime_error when the
// file ends first.
GifFrameInfo FindFirstFrame(const Bytes& gif);

}  // namespace testsupport
