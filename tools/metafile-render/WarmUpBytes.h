// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Little-endian fields for the small metafiles the renderers build in memory to warm their libraries up.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace warmupbytes {

inline void Append(std::vector<std::uint8_t>& b, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) b.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
inline void Append(std::vector<std::uint8_t>& b, std::initializer_list<std::int64_t> values, int bytes) {
  for (const std::int64_t v : values) Append(b, static_cast<std::uint64_t>(v), bytes);
}

// A 1 x 1 24-bit DIB: BITMAPINFOHEADER (40 bytes) and one padded row.
inline void AppendDib(std::vector<std::uint8_t>& b) {
  Append(b, {40, 1, 1}, 4);
  Append(b, {1, 24}, 2);
  Append(b, {0, 4, 0, 0, 0, 0}, 4);
  Append(b, 0x00FF8000, 4);
}

}  // namespace warmupbytes
