// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>

// Rows of a 24-bit picture handed over from top to bottom, a band at a time: a decoder that never holds the whole
// picture.
class TRowSource {
 public:
  virtual ~TRowSource() = default;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  // Writes the next rows, at most count of them, into rows (3 * Width() bytes each, stride bytes apart) and returns
  // how many; 0 once every row has been read. Raises what the decoder raises.
  virtual int Read(std::uint8_t* rows, std::ptrdiff_t stride, int count) = 0;
};
