// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Colour-table optimization of a whole document: the colours that the frames' pixels use, counted per colour
// table, combined across tables (equal colours collapse), ordered by use into one global table; the frames are
// renumbered into it and lose their local tables. Transparent pixels of all frames share one extra entry at the
// end. More than 256 (255 with transparency) colours: the surplus maps onto the nearest kept colour.

#include <cstdint>
#include <memory>
#include <vector>

#include "gifimage/format/GIFTypes.h"

class TGIFColorMap;
class TGIFImage;
class TGIFSubImage;

// The usage of one colour table over the frames whose pixels index it.
class THistogram {
 public:
  struct TEntry {
    std::int32_t Count = 0;        // pixels counted; saturates at INT32_MAX; -1 once cut as unused
    int TableIndex = 0;            // position in the counted table
    int NewIndex = 256;            // position in the final table; 256 until assigned
    std::int32_t Color = 0;        // red + 256 green + 65536 blue
    TEntry* MergedInto = nullptr;  // the entry of another table that absorbed this one's count
  };

  explicit THistogram(TGIFColorMap& map);

  // Counts one frame's pixels against the table (the frame joins the histogram's frames). Pixels beyond the
  // table become 0 with the warning "Color not in color table". A transparent frame without a pixel of its
  // transparent index loses its transparency. Returns whether a transparent pixel was met.
  bool Count(TGIFSubImage& frame);
  // Orders the entries by use and cuts the unused ones off the list.
  void Prune();
  // Renumbers every counted frame's pixels through the entries' new indices; with useTransparency, pixels of a
  // transparent frame's transparent index become transparentIndex (and so does the frame's index).
  void MapImages(bool useTransparency, int transparentIndex);

  std::vector<TEntry*>& List() { return list_; }
  bool HasFrames() const { return !frames_.empty(); }

 private:
  TGIFColorMap& map_;
  std::unique_ptr<TEntry[]> entries_;  // one per table entry
  std::vector<TEntry*> list_;          // the entries in use, in the order the algorithm leaves them
  std::vector<TGIFSubImage*> frames_;  // counted frames, document order; not owned
};

// Runs the optimization on a document; one object per call.
class TColorMapOptimizer {
 public:
  explicit TColorMapOptimizer(TGIFImage& image) : image_(image) {}
  // Stops painting and holds the document's painter lock throughout. A document without a counted colour
  // raises EListError "List index out of bounds (0)" before any table or pixel changes.
  void Optimize();

 private:
  TGIFImage& image_;
  std::vector<std::unique_ptr<THistogram>> histograms_;  // the global table's first, then the frames' in order
  std::vector<THistogram::TEntry*> combined_;
  TGIFColor table_[256] = {};
  int count_ = 0;
  bool useTransparency_ = false;
  int transparentIndex_ = 0;
};
