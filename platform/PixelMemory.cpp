// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/PixelMemory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace {

// The size and alignment of a transparent huge page on x86-64 and the usual arm64 configuration.
constexpr std::size_t kHugePage = std::size_t(2) << 20;
// The smallest page the system maps (x86-64, and arm64 kernels with 4 KB pages; a larger page only wastes a little).
constexpr std::size_t kPage = 4096;

std::size_t RoundUp(std::size_t value, std::size_t unit) { return (value + unit - 1) / unit * unit; }

// length bytes (a multiple of kHugePage) at a kHugePage boundary: one huge page more is mapped and the unaligned
// head and tail are unmapped again. Nothing when the system refuses.
void* MapAligned(std::size_t length) {
  void* raw = ::mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = RoundUp(start, kHugePage);
  const std::uintptr_t end = start + length + kHugePage;
  if (aligned > start) ::munmap(raw, aligned - start);
  if (end > aligned + length) ::munmap(reinterpret_cast<void*>(aligned + length), end - (aligned + length));
  // Only advice: without huge pages the block works the same, with more page faults.
  ::madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
  // Every page is written soon after (a decoder's rows, a work image): faulting them all in one call costs far less
  // than one trap per page, which matters most where huge pages are off. Kernels before 5.14 refuse it, harmlessly.
  ::madvise(reinterpret_cast<void*>(aligned), length, MADV_POPULATE_WRITE);
#endif
  return reinterpret_cast<void*>(aligned);
}

}  // namespace

TPixelMemory::TPixelMemory(std::size_t size) {
  if (size == 0) return;
  if (size >= LargeBlock) {
    if (size > SIZE_MAX - 2 * kHugePage) throw std::bad_alloc();
    const std::size_t length = RoundUp(size, kHugePage);
    void* block = MapAligned(length);
    if (block == nullptr) throw std::bad_alloc();
    data_ = static_cast<std::uint8_t*>(block);
    mapped_ = length;
  } else {
    data_ = static_cast<std::uint8_t*>(std::malloc(size));
    if (data_ == nullptr) throw std::bad_alloc();
  }
  size_ = size;
}

TPixelMemory::TPixelMemory(TPixelMemory&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      mapped_(std::exchange(other.mapped_, 0)) {}

TPixelMemory& TPixelMemory::operator=(TPixelMemory&& other) noexcept {
  if (this != &other) {
    Release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    mapped_ = std::exchange(other.mapped_, 0);
  }
  return *this;
}

TPixelMemory TPixelMemory::Clone() const {
  TPixelMemory copy(size_);
  if (size_ != 0) std::memcpy(copy.data_, data_, size_);
  return copy;
}

void TPixelMemory::Shrink(std::size_t size) {
  if (size >= size_) return;
  if (size == 0) {
    Release();
    return;
  }
  size_ = size;
  if (mapped_ == 0) return;
  const std::size_t keep = RoundUp(size, kPage);
  if (keep < mapped_ && ::munmap(data_ + keep, mapped_ - keep) == 0) mapped_ = keep;
}

void TPixelMemory::Release() noexcept {
  if (mapped_ != 0)
    ::munmap(data_, mapped_);
  else
    std::free(data_);
  data_ = nullptr;
  size_ = 0;
  mapped_ = 0;
}
