// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include "platform/PixelMemory.h"

TEST(PixelMemory, BlocksOfEverySizeHoldTheirBytesAndMove) {
  constexpr std::size_t large = TPixelMemory::LargeBlock;
  for (const std::size_t size : {std::size_t(0), std::size_t(1), std::size_t(4097), large - 1, large, large + 12345}) {
    SCOPED_TRACE(size);
    TPixelMemory block(size);
    ASSERT_EQ(block.size(), size);
    EXPECT_EQ(block.empty(), size == 0);
    // Large blocks start on a 2 MB boundary, where the system can back them with huge pages.
    if (size >= large) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block.data()) % (std::uintptr_t(2) << 20), 0u);
    }
    for (std::size_t i = 0; i < size; i += 4093) block.data()[i] = std::uint8_t(i);
    if (size != 0) block.data()[size - 1] = 0xA5;

    const TPixelMemory copy = block.Clone();
    ASSERT_EQ(copy.size(), size);
    if (size != 0) {
      EXPECT_NE(copy.data(), block.data());
      EXPECT_EQ(std::memcmp(copy.data(), block.data(), size), 0);
    }

    std::uint8_t* const bytes = block.data();
    TPixelMemory moved(std::move(block));
    EXPECT_EQ(moved.data(), bytes);
    EXPECT_TRUE(block.empty());  // NOLINT(bugprone-use-after-move): what a move leaves behind is the point
    TPixelMemory assigned(100);
    assigned = std::move(moved);
    EXPECT_EQ(assigned.data(), bytes);
    EXPECT_EQ(assigned.size(), size);
    assigned.clear();
    EXPECT_TRUE(assigned.empty());
  }
}

// Shrinking keeps the first bytes where they are, of a heap block and of a mapped one (whose tail pages go back).
TEST(PixelMemory, ShrinkKeepsTheFirstBytes) {
  for (const std::size_t size : {std::size_t(5000), TPixelMemory::LargeBlock + 5000}) {
    SCOPED_TRACE(size);
    TPixelMemory block(size);
    for (std::size_t i = 0; i < size; ++i) block.data()[i] = std::uint8_t(i * 7);
    std::uint8_t* const bytes = block.data();
    const std::size_t kept = size / 3 + 1;
    block.Shrink(kept);
    block.Shrink(size);  // growing is not shrinking: nothing changes
    EXPECT_EQ(block.data(), bytes);
    ASSERT_EQ(block.size(), kept);
    for (std::size_t i = 0; i < kept; ++i) ASSERT_EQ(block.data()[i], std::uint8_t(i * 7));
    block.Shrink(0);
    EXPECT_TRUE(block.empty());
  }
}

TEST(PixelMemory, SizesTheSystemCannotGiveRaiseBadAlloc) {
  EXPECT_THROW(TPixelMemory(SIZE_MAX - 1), std::bad_alloc);
  EXPECT_THROW(TPixelMemory(std::size_t(1) << 60), std::bad_alloc);
}
