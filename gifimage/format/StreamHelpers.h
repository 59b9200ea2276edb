// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Byte-level reading and writing shared by the whole GIF library: single bytes, exact reads, and text carried
// in data sub-blocks (a length byte 1-255 followed by that many bytes; a zero length ends the run).

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Stream.h"

// Writes one byte; a failed write is not reported.
void PutByte(TStream& stream, std::uint8_t value);

// Reads one byte. At the end of the stream there is none to give and 0 is returned, which every caller takes
// as a terminator (a zero-length sub-block), so no reader loops or runs past the end because of it.
std::uint8_t GetByte(TStream& stream);

// Reads one byte into value; false when the stream has no byte left (value is then 0).
bool TryReadByte(TStream& stream, std::uint8_t& value);

// Reads exactly count bytes, else GIFException "Premature end of data" (the bytes that did arrive are in buffer).
void ReadExact(TStream& stream, void* buffer, std::int64_t count);

// Writes each line as data sub-blocks of at most 255 bytes (an empty line writes nothing), then one zero byte.
void WriteTextBlocks(TStream& stream, const std::vector<std::string>& lines);

// Replaces lines by the sub-blocks read up to a zero length or the end of the stream: each sub-block is one line,
// ending at its first zero byte. A sub-block cut short raises "Premature end of data".
void ReadTextBlocks(TStream& stream, std::vector<std::string>& lines);
