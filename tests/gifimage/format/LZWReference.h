// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The LZW decoder and the LZW and RLE encoders written plainly, one value and one code at a time, as the design
// describes them: the yardstick that the fast codec in gifimage/format is held to, byte for byte, warning for
// warning. Not used by the library.

#include "gifimage/format/LZWDecoder.h"
#include "gifimage/format/LZWEncoder.h"
#include "platform/Stream.h"

namespace lzwref {

void DecompressLZW(TStream& stream, const TLZWDecodeTarget& target, const TGIFWarningSink& warn);
void CompressLZW(TStream& stream, const TEncodeSource& source);
void CompressRLE(TStream& stream, const TEncodeSource& source);

}  // namespace lzwref
