// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// TPixelMemory: the storage of pixel rows (bitmaps, decode targets, work images). Blocks of LargeBlock bytes or
// more are mapped from the system on their own, 2 MB aligned and marked for transparent huge pages, so that the
// first touch of a 70 MB picture costs a few dozen page faults instead of some 17000, and are returned to the
// system when freed; smaller blocks come from the ordinary heap.
//
// A new block's bytes are unspecified: the owner writes every byte it later reads (large blocks happen to read as
// zeros, the system's fresh pages, but nobody may rely on that). Nothing is cleared twice or copied behind the
// owner's back.

#include <cstddef>
#include <cstdint>

class TPixelMemory {
 public:
  // Bytes from which a block is mapped on its own (4 MB: a 1200 x 1200 24-bit picture).
  static constexpr std::size_t LargeBlock = std::size_t(4) << 20;

  TPixelMemory() = default;
  // size bytes, contents unspecified; std::bad_alloc when the system refuses them. Zero bytes hold no memory.
  explicit TPixelMemory(std::size_t size);
  ~TPixelMemory() { Release(); }
  TPixelMemory(TPixelMemory&& other) noexcept;
  TPixelMemory& operator=(TPixelMemory&& other) noexcept;
  TPixelMemory(const TPixelMemory&) = delete;
  TPixelMemory& operator=(const TPixelMemory&) = delete;

  // A new block of the same size and bytes.
  TPixelMemory Clone() const;

  std::uint8_t* data() { return data_; }
  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // Gives the memory back; the block is then empty.
  void clear() { Release(); }
  // Keeps the first size bytes (at most size()) and returns what the system can take back of the rest: the whole
  // pages past them of a mapped block. A heap block keeps its memory.
  void Shrink(std::size_t size);

 private:
  void Release() noexcept;

  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t mapped_ = 0;  // bytes of the mapping, 0 for a heap block
};
