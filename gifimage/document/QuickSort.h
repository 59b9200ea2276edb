// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The quicksort that orders colour tables and histograms. It does not keep the order of equal elements, and the
// order it leaves them in decides the order of equally used colours in written files, so every step is fixed:
// the pivot is (a copy of) the middle element, both scans stop at elements equal to it, swapped elements move
// both scans on.

#include <cstdint>
#include <utility>

// Sorts items[left..right] so that compare(a, b) < 0 puts a before b. compare returns a signed number.
// The two parts of a partition never overlap, so sorting the smaller one first (by recursion) and the larger
// one in the loop gives the same result as any other order while keeping the stack depth logarithmic.
template <typename Item, typename Compare>
void ExactQuickSort(Item* items, std::int64_t left, std::int64_t right, Compare compare) {
  while (left < right) {
    const Item pivot = items[(left + right) / 2];
    std::int64_t i = left;
    std::int64_t j = right;
    do {
      while (compare(items[i], pivot) < 0) ++i;
      while (compare(items[j], pivot) > 0) --j;
      if (i <= j) {
        std::swap(items[i], items[j]);
        ++i;
        --j;
      }
    } while (i <= j);
    if (j - left < right - i) {
      if (left < j) ExactQuickSort(items, left, j, compare);
      left = i;
    } else {
      if (i < right) ExactQuickSort(items, i, right, compare);
      right = j;
    }
  }
}
