// SPDX-License-Identifier: GPL-2.0-or-later
// Valid files cut at every byte: each load either returns (with warnings at most) or ends with one of a closed set
// of the library's exceptions; nothing crashes or reads outside the data (run under ASan+UBSan too). What did load
// agrees with the whole file: complete frames are identical, and the last frame holds the whole file's values in
// decoding order up to the cut and the fill value after it.

#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "gifimage/common/Errors.h"
#include "gifimage/document/Extensions.h"
#include "tests/gifimage/corpus/CorpusFiles.h"

namespace {

using corpus::Bytes;

// Pixel offsets in the order the decoder fills them: row by row, interlaced frames in their four passes.
std::vector<std::size_t> DecodeOrder(const TGIFSubImage& frame) {
  const int w = frame.Width(), h = frame.Height();
  std::vector<int> rows;
  if (!frame.GetInterlaced()) {
    for (int y = 0; y < h; ++y) rows.push_back(y);
  } else {
    for (const auto& [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
      for (int y = start; y < h; y += step) rows.push_back(y);
  }
  std::vector<std::size_t> order;
  for (int y : rows)
    for (int x = 0; x < w; ++x) order.push_back(static_cast<std::size_t>(y) * w + x);
  return order;
}

// Empty when the cut frame is the whole frame or a prefix of it in decoding order followed by the fill value.
std::string PrefixMismatch(const TGIFSubImage& cut, const TGIFSubImage& whole, bool mayBePartial) {
  if (cut.Left() != whole.Left() || cut.Top() != whole.Top() || cut.Width() != whole.Width() ||
      cut.Height() != whole.Height())
    return "rectangle";
  const TGIFGraphicControlExtension* gce = cut.GraphicControlExtension();
  const int fill = cut.Transparent() && gce ? gce->GetTransparentColorIndex() : 0;
  bool ended = false;
  for (std::size_t p : DecodeOrder(whole)) {
    if (!ended && cut.Data()[p] == whole.Data()[p]) continue;
    if (!mayBePartial) return "pixel " + std::to_string(p);
    ended = true;
    if (cut.Data()[p] != fill) return "pixel " + std::to_string(p) + " after the cut";
  }
  return "";
}

TEST(Truncation, EveryPrefixOfValidFiles) {
  const char* kFiles[] = {
      "pygif/four-colors.gif",                                    // one small frame, global table
      "pygif/interlace.gif",                                      // interlaced
      "go/video-001.interlaced.gif",                              // interlaced, many sub-blocks
      "wuffs/animated-red-blue.gif",                              // animation with loop extension
      "peterdn/animated_transparent_frame_restoreprev_loop.gif",  // transparency, disposal
      "pygif/comment.gif",                                        // comment extension
      "pygif/plain-text.gif",                                     // plain text extension
      "pygif/loop-buffer.gif",                                    // NETSCAPE loop with buffer-size sub-block
      "pygif/xmp-data.gif",                                       // raw application extension
      "wuffs/artificial-gif/metadata-full.gif",
  };
  // Exceptions a cut file may end with: a header, table, descriptor or sub-block of an extension that is cut
  // short, or a cut right after an extension introducer (no label to look up).
  const std::set<std::string> kErrors = {std::string("GIFException: ") + sOutOfData,
                                         std::string("GIFException: ") + sUnknownExtension};
  // Warnings: image data or a graphic control record cut short, image data cut right after its terminator
  // position, an extension run that ends where a block should start.
  const std::set<std::string> kWarnings = {sOutOfData, sDecoderUnderrun};
  std::map<std::string, int> tally;
  for (const char* name : kFiles) {
    SCOPED_TRACE(name);
    const Bytes bytes = corpus::ReadFile(corpus::CorpusPath(name));
    ASSERT_FALSE(bytes.empty());
    corpus::Loaded whole = corpus::Load(bytes);
    ASSERT_TRUE(whole.ok()) << whole.error;
    const auto wholeFrames = corpus::ImageFrames(*whole.gif);
    for (std::size_t length = 0; length < bytes.size(); ++length) {
      SCOPED_TRACE("cut at " + std::to_string(length));
      corpus::Loaded cut = corpus::Load(Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length)));
      if (!cut.ok()) {
        ++tally["error " + cut.error];
        EXPECT_TRUE(kErrors.count(cut.error)) << cut.error;
      }
      for (const std::string& w : cut.warnings) {
        ++tally["warning " + w];
        EXPECT_TRUE(kWarnings.count(w)) << w;
      }
      if (cut.ok() && cut.warnings.empty()) ++tally["clean"];
      const auto frames = corpus::ImageFrames(*cut.gif);
      ASSERT_LE(frames.size(), wholeFrames.size());
      for (std::size_t i = 0; i < frames.size(); ++i) {
        // After an exception only frames read completely remain.
        const bool mayBePartial = cut.ok() && i + 1 == frames.size();
        const std::string mismatch = PrefixMismatch(*frames[i], *wholeFrames[i], mayBePartial);
        ASSERT_TRUE(mismatch.empty()) << "image " << i << ": " << mismatch;
      }
    }
  }
  std::cout << "outcomes of every cut:\n";
  for (const auto& [outcome, count] : tally) std::cout << "  " << count << "  " << outcome << "\n";
}

}  // namespace
