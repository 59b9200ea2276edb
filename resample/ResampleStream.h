// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The streaming horizontal pass: for shrinking, where each source pixel feeds only a few destination columns.
//
// A block of source rows is transposed once into columns of bytes (one column per byte of a row, the rows of the
// block side by side), so that one vector holds one byte position of every row of the block. The pass then walks
// the candidate positions from left to right; at each one, the pixel's three columns are multiplied into every list
// open there. A list's sums thus take its entries in list order, as the designed pass forms them, while each source
// byte is read and converted once per block instead of once per list that reads it.
//
// Candidates outside the source (the reflected edges) get columns of their own, copies of the columns they
// reflect, so every list reads a run of consecutive columns; a candidate left out for its zero weight becomes a
// weight of zero, which leaves a sum as it is.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "resample/ResampleKernels.h"

namespace resample_detail {

// Rows transposed together: the lanes of one vector.
inline constexpr int kStreamRows = 16;
// The most lists one source position may feed; beyond that the accumulators no longer fit the registers.
inline constexpr int kStreamMaxOpen = 8;

struct TStreamPlan {
  struct TList {
    int Index;           // destination column
    int First, End;      // candidate positions First .. End-1
    std::size_t Weight;  // offset of its End - First weights in Weights
    bool Double;         // an lkDouble list: run outside the segments, checked from candidate Checked - First on
    int Checked;
  };
  // A run of positions First .. End-1 over which the same lists are open: Open[OpenAt .. OpenAt + OpenCount) are
  // their indices in Lists, and Closing[ClosingAt .. ClosingAt + ClosingCount) the lists whose last position is End-1.
  struct TSegment {
    int First, End;
    int OpenAt, OpenCount;
    int ClosingAt, ClosingCount;
  };
  int SourceWidth = 0;
  int Low = 0, High = 0;  // the columns cover candidate positions Low .. High-1 (all of the source among them)
  std::vector<TList> Lists;
  std::vector<float> Weights;
  std::vector<TSegment> Segments;
  std::vector<int> Open, Closing;
  // Column copies for the reflected positions: {destination position, source pixel}.
  std::vector<std::pair<int, int>> Mirrors;

  std::size_t ColumnBytes() const { return static_cast<std::size_t>(High - Low) * 3 * kStreamRows; }
};

// The plan for the lkFma and lkDouble lists of a horizontal pass over sourceWidth pixels, or false when the pass
// does not suit it (too many lists open at one position, reflected edges wider than the source).
bool PlanStream(const TContributorLists& lists, const std::uint8_t* kinds, int sourceWidth, TStreamPlan& plan);

// The rows of source through the planned lists into work (AVX-512; permute: with AVX-512 VBMI's byte permutes).
// Writes whole rows: the columns of lists outside the plan get zeros, for a later pass to write over.
void HorizontalStreamAvx512(const TPlane& source, const TPlane& work, const TStreamPlan& plan, bool permute);

}  // namespace resample_detail
