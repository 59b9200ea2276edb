// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/GifBuilder.h"

#include <algorithm>
#include <stdexcept>

namespace testsupport {

// Builds GIF streams as byte vectors, larger pieces from smaller ones. Pixels become (code, width)
// pairs, the pairs are packed into bits, the bits are cut into sub-blocks, and MinimalGif sets
// that image data between a header and a trailer. The later builders give separate pieces for
// tests that assemble a file themselves. Values are narrowed to bytes unchecked, so arguments must
// fit their fields. FindFirstFrame goes the other way and locates image data in a finished file.
Bytes PackCodes(const std::vector<LZWCode>& codes) {
  Bytes out;
  std::size_t bit = 0;
  for (const LZWCode& c : codes) {
    for (int i = 0; i < c.Width; ++i, ++bit) {
      // The index equals the size just when a new byte begins. Codes 4, 1, 5 of 3 bits set bits 2,
      // 3, 6 and 8, giving 0x4C 0x01.
      if (bit / 8 == out.size()) out.push_back(0);
      if ((c.Code >> i) & 1) out[bit / 8] |= static_cast<std::uint8_t>(1u << (bit % 8));
    }
  }
  return out;
}

Bytes SubBlocks(const Bytes& data, int blockSize, bool terminator) {
  Bytes out;
  // blockSize must be 1-255: 0 would never advance, and 256 would write a length of 0. 600 bytes
  // at 255 give blocks of 255, 255 and 90; empty data gives no block.
  for (std::size_t at = 0; at < data.size(); at += static_cast<std::size_t>(blockSize)) {
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(blockSize), data.size() - at);
    out.push_back(static_cast<std::uint8_t>(n));
    out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
               data.begin() + static_cast<std::ptrdiff_t>(at + n));
  }
  if (terminator) out.push_back(0);
  return out;
}

Bytes ImageData(int minCodeSize, const std::vector<LZWCode>& codes, int blockSize, bool terminator) {
  Bytes out{static_cast<std::uint8_t>(minCodeSize)};
  const Bytes blocks = SubBlocks(PackCodes(codes), blockSize, terminator);
  out.insert(out.end(), blocks.begin(), blocks.end());
  return out;
}

std::vector<LZWCode> LiteralCodes(int minCodeSize, const Bytes& pixels) {
  // For minCodeSize 2, clear is 4, the end code 5 and the width 3, so three pixels become 4 p p 4
  // p 5.
  const int clear = 1 << minCodeSize;
  const int width = minCodeSize + 1;
  // After a clear the decoder adds an entry for every code but the first; the width grows when the next free
  // code (clear + 2 at the start) reaches 2 x clear, that is after clear - 1 literals.
  const int perClear = std::max(1, clear - 2);
  std::vector<LZWCode> codes;
  // Starting at the limit makes the first pixel emit the leading clear code; without pixels only
  // the end code is written. The floor of 1 matters for minCodeSize 1, where a limit of 0 would
  // never be met again after the first pixel.
  int sinceClear = perClear;
  for (std::uint8_t p : pixels) {
    if (sinceClear == perClear) {
      codes.push_back({clear, width});
      sinceClear = 0;
    }
    codes.push_back({p, width});
    ++sinceClear;
  }
  codes.push_back({clear + 1, width});
  return codes;
}

namespace {
// Low byte first, as GIF stores its words: 300 becomes 0x2C 0x01.
void Put16(Bytes& out, int v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
}  // namespace

Bytes MinimalGif(int width, int height, int tableBits, bool interlaced, const Bytes& imageData) {
  Bytes out{'G', 'I', 'F', '8', '9', 'a'};
  // Logical screen: width, height, packed (global table flag bit 7, colour resolution bits 6-4, size bits 2-0),
  // background index, aspect ratio.
  Put16(out, width);
  Put16(out, height);
  // The size field n stands for 2^(n+1) colours, hence tableBits - 1, with tableBits from 1 to 8;
  // 2 bits give 0x91.
  out.push_back(static_cast<std::uint8_t>(0x80 | ((tableBits - 1) << 4) | (tableBits - 1)));
  out.push_back(0);
  out.push_back(0);
  for (int i = 0; i < (1 << tableBits); ++i) {
    out.push_back(static_cast<std::uint8_t>(i));
    out.push_back(static_cast<std::uint8_t>(255 - i));
    out.push_back(static_cast<std::uint8_t>(i * 7));
  }
  // Image descriptor: 0x2C, left, top, width, height, packed (interlace bit 6).
  out.push_back(0x2C);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, width);
  Put16(out, height);
  // Bit 7 stays clear, so no local table follows and the image uses the global one.
  out.push_back(interlaced ? 0x40 : 0x00);
  out.insert(out.end(), imageData.begin(), imageData.end());
  out.push_back(0x3B);
  return out;
}

GifFrameInfo FindFirstFrame(const Bytes& gif) {
  std::size_t at = 0;
  auto need = [&](std::size_t n) {
    if (at + n > gif.size()) throw std::runtime_error("GIF ends before its first frame");
  };
  auto u16 = [&](std::size_t p) { return gif[p] | (gif[p + 1] << 8); };
  // Bit 7 tells whether a table is present; 0x91 gives 3 * (2 << 1) = 12 bytes for 4 colours.
  auto tableBytes = [](std::uint8_t packed) { return (packed & 0x80) ? 3u * (2u << (packed & 7)) : 0u; };
  need(13);
  // The signature takes 6 bytes and the logical screen 7, with its packed byte at offset 10. The
  // signature itself is not compared.
  at = 13 + tableBytes(gif[10]);
  for (;;) {
    need(1);
    const std::uint8_t kind = gif[at];
    if (kind == 0x21) {  // extension: label, then sub-blocks
      at += 2;
      for (;;) {
        need(1);
        const std::uint8_t n = gif[at++];
        if (n == 0) break;
        // This may step past the end; the next need call then throws before anything is read
        // there.
        at += n;
      }
    } else if (kind == 0x2C) {
      need(10);
      GifFrameInfo info;
      info.Width = u16(at + 5);
      info.Height = u16(at + 7);
      info.Interlaced = (gif[at + 9] & 0x40) != 0;
      at += 10 + tableBytes(gif[at + 9]);
      need(1);
      info.DataOffset = at;
      return info;
    } else {
      // A trailer ends up here too, so a file without images also throws.
      throw std::runtime_error("unexpected GIF block before the first frame");
    }
  }
}

// The table's length is not derived from packed or checked against it; the caller keeps its flag
// and size bits in step.
Bytes GifStart(const char* version, int width, int height, int packed, const Bytes& table) {
  Bytes out{'G', 'I', 'F'};
  for (int i = 0; i < 3; ++i) out.push_back(static_cast<std::uint8_t>(version[i]));
  Put16(out, width);
  Put16(out, height);
  out.push_back(static_cast<std::uint8_t>(packed));
  out.push_back(0);
  out.push_back(0);
  out.insert(out.end(), table.begin(), table.end());
  return out;
}

Bytes ColorTable(int n) {
  Bytes out;
  for (int i = 0; i < n; ++i) {
    out.push_back(static_cast<std::uint8_t>(i));
    out.push_back(static_cast<std::uint8_t>(255 - i));
    out.push_back(static_cast<std::uint8_t>(i * 7));
  }
  return out;
}

Bytes Descriptor(int left, int top, int width, int height, int packed) {
  Bytes out{0x2C};
  Put16(out, left);
  Put16(out, top);
  Put16(out, width);
  Put16(out, height);
  out.push_back(static_cast<std::uint8_t>(packed));
  return out;
}

Bytes ControlExtension(int packed, int delay, int transparentIndex) {
  Bytes out{0x21, 0xF9, 4, static_cast<std::uint8_t>(packed)};
  Put16(out, delay);
  out.push_back(static_cast<std::uint8_t>(transparentIndex));
  out.push_back(0);
  return out;
}

Bytes CommentExtension(const std::string& text) {
  // The zero fill already supplies the terminator: "abc" gives 21 FE 03 61 62 63 00.
  Bytes out(text.size() + 4, 0);  // label, size, text, terminator
  out[0] = 0x21;
  out[1] = 0xFE;
  out[2] = static_cast<std::uint8_t>(text.size());
  std::copy(text.begin(), text.end(), out.begin() + 3);
  return out;
}

}  // namespace testsupport
