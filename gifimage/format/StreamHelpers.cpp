// SPDX-License-Identifier: GPL-2.0-or-later
#include "gifimage/format/StreamHelpers.h"

#include <algorithm>
#include <cstring>

#include "gifimage/common/Errors.h"

void PutByte(TStream& stream, std::uint8_t value) { stream.Write(&value, 1); }

std::uint8_t GetByte(TStream& stream) {
  std::uint8_t value = 0;
  TryReadByte(stream, value);
  return value;
}

bool TryReadByte(TStream& stream, std::uint8_t& value) {
  value = 0;
  return stream.Read(&value, 1) == 1;
}

void ReadExact(TStream& stream, void* buffer, std::int64_t count) {
  if (count <= 0) return;
  // Asks the stream once: a short read counts as the end of the data and is not retried.
  if (stream.Read(buffer, count) != count) RaiseGIFError(sOutOfData);
}

void WriteTextBlocks(TStream& stream, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    // A 600-byte line becomes blocks of 255, 255 and 90 bytes. ReadTextBlocks makes a line of each
    // block, so lines above 255 bytes come back split.
    for (std::size_t at = 0; at < line.size(); at += 255) {
      const std::size_t n = std::min<std::size_t>(255, line.size() - at);
      PutByte(stream, static_cast<std::uint8_t>(n));
      stream.Write(line.data() + at, static_cast<std::int64_t>(n));
    }
  }
  PutByte(stream, 0);
}

void ReadTextBlocks(TStream& stream, std::vector<std::string>& lines) {
  lines.clear();
  std::uint8_t size = 0;
  char block[255];
  while (TryReadByte(stream, size) && size != 0) {
    // size is at most 255, so it always fits block. If this raises, lines keeps the blocks read
    // before it.
    ReadExact(stream, block, size);
    const void* zero = std::memchr(block, 0, size);
    const std::size_t length = zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - block) : size;
    lines.emplace_back(block, length);
  }
}
