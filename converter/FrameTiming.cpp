// SPDX-License-Identifier: GPL-2.0-or-later
#include "converter/FrameTiming.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "gifimage/document/Extensions.h"

namespace {

// Reads the command line's lists of frame delays and disposals, and writes such values and a loop
// count into the extensions of an animated GIF. The two parsers cut the text at commas, check item
// by item and hand over the result only when the whole text passes. ApplyFrameTiming spreads the
// lists over the frames, and reaches delay and disposal through a helper that finds or makes the
// frame's graphic control extension.
constexpr struct {
  const char* Name;
  TDisposalMethod Method;
} kDisposals[] = {
    {"none", dmNone},
    {"keep", dmNoDisposal},
    {"background", dmBackground},
    {"previous", dmPrevious},
};

// The comma-separated items of text; "" gives one empty item, which every caller refuses by name.
std::vector<std::string> Items(const std::string& text) {
  std::vector<std::string> items;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    // Empty items are kept: "5,,7" gives "5", "" and "7", and a comma at the end gives a last
    // empty item.
    items.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) return items;
    start = comma + 1;
  }
}

// The frame's graphic control extension, made (last among its extensions, next to its image) when it has none.
TGIFGraphicControlExtension& ControlOf(TGIFSubImage& frame) {
  if (TGIFGraphicControlExtension* own = frame.GraphicControlExtension()) return *own;
  auto made = std::make_unique<TGIFGraphicControlExtension>(frame);
  // Taken before the move, because made no longer owns the object once it is handed to the frame.
  TGIFGraphicControlExtension& control = *made;
  frame.Extensions().Add(std::move(made));
  return control;
}

}  // namespace

void SetFrameDelay(TGIFSubImage& frame, int delay) { ControlOf(frame).SetDelay(delay); }

void ApplyFrameTiming(TGIFImage& gif, const TFrameTiming& timing) {
  TGIFImageList& frames = gif.Images();
  if (frames.GetCount() == 0) return;
  if (timing.Loops) {
    TGIFSubImage& first = *frames.GetImage(0);
    auto loop = std::make_unique<TGIFAppExtNSLoop>(first);
    // The cast keeps only 16 bits, so the count must already lie within 0 to MaxLoopCount: 65536
    // would become 0, which is for ever.
    loop->Loops = static_cast<std::uint16_t>(*timing.Loops);
    first.Extensions().Insert(0, std::move(loop));
  }
  // Leaving here keeps a timing that holds only a loop count from making control extensions
  // through ControlOf.
  if (timing.Delays.empty() && timing.Disposals.empty()) return;
  for (int i = 0; i < frames.GetCount(); ++i) {
    TGIFGraphicControlExtension& control = ControlOf(*frames.GetImage(i));
    const auto index = static_cast<std::size_t>(i);
    // Delays of 10 and 20 over four frames give 10, 20, 20, 20.
    if (!timing.Delays.empty()) control.SetDelay(ListValue(timing.Delays, index, 0));
    if (!timing.Disposals.empty()) control.SetDisposal(ListValue(timing.Disposals, index, dmNone));
  }
}

std::string ParseDelayList(const std::string& text, std::vector<int>& delays) {
  std::vector<int> parsed;
  for (const std::string& item : Items(text)) {
    const bool digits =
        !item.empty() && std::all_of(item.begin(), item.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!digits) return "\"" + item + "\" is not a whole number of hundredths";
    // The length is tested first, so that std::stol sees at most five digits and cannot overflow.
    if (item.size() > 5 || std::stol(item) > MaxFrameDelay)
      return "\"" + item + "\" is more than " + std::to_string(MaxFrameDelay) + " hundredths";
    parsed.push_back(std::stoi(item));
  }
  // Reached only when every item passed; a refused text leaves the caller's list as it was.
  delays = std::move(parsed);
  return "";
}

std::string ParseDisposalList(const std::string& text, std::vector<TDisposalMethod>& disposals) {
  std::vector<TDisposalMethod> parsed;
  for (const std::string& item : Items(text)) {
    const auto* found = std::find_if(std::begin(kDisposals), std::end(kDisposals),
                                     [&item](const auto& entry) { return item == entry.Name; });
    if (found == std::end(kDisposals)) return "\"" + item + "\" is not a disposal; choose " + DisposalNames();
    parsed.push_back(found->Method);
  }
  disposals = std::move(parsed);
  return "";
}

const char* DisposalNames() { return "none, keep, background or previous"; }
