// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// How long each frame of an animated GIF stays, what becomes of its rectangle before the next frame is drawn, and
// how often players run the animation: the graphic control extension of each frame and the NETSCAPE2.0 loop
// extension of the first, as the library writes them. `korvana gif encode` and the wallpack share it.

#include <optional>
#include <string>
#include <vector>

#include "gifimage/document/GIFImageDocument.h"

// The largest delay (hundredths of a second) and loop count a GIF's 16-bit fields hold.
inline constexpr int MaxFrameDelay = 65535;
inline constexpr int MaxLoopCount = 65535;

struct TFrameTiming {
  // Hundredths of a second each frame stays, 0 to MaxFrameDelay, in frame order; a frame past the end of the list
  // takes its last value. Disposals likewise. When both are empty, no frame gets a graphic control extension.
  std::vector<int> Delays;
  std::vector<TDisposalMethod> Disposals;
  // 0 to MaxLoopCount, 0 for ever; nothing: no loop extension (players show the animation once).
  std::optional<int> Loops;

  bool Empty() const { return Delays.empty() && Disposals.empty() && !Loops; }
  bool operator==(const TFrameTiming&) const = default;
};

// The value of a list for frame index: its entry, its last for a frame past its end, fallback for an empty list.
template <typename T>
T ListValue(const std::vector<T>& list, std::size_t index, T fallback) {
  if (list.empty()) return fallback;
  return list[index < list.size() ? index : list.size() - 1];
}

// Gives every frame of gif its delay and disposal (a graphic control extension, the frame's own changed where it has
// one; delay 0 and disposal dmNone where only the other list is given) and the first frame a loop extension ahead of
// its other extensions. An empty timing leaves gif as it is.
void ApplyFrameTiming(TGIFImage& gif, const TFrameTiming& timing);

// Gives frame a graphic control extension of delay hundredths (its own changed where it has one), last among its
// extensions.
void SetFrameDelay(TGIFSubImage& frame, int delay);

// The command line's lists: comma-separated, no spaces. Each returns "" and fills the list, or the reason the text
// is refused, naming the item at fault ("\"x\" is not a whole number of hundredths").
std::string ParseDelayList(const std::string& text, std::vector<int>& delays);
// Names: none (no disposal given: dmNone), keep (dmNoDisposal), background (dmBackground), previous (dmPrevious).
std::string ParseDisposalList(const std::string& text, std::vector<TDisposalMethod>& disposals);
// "none, keep, background or previous", for help and messages.
const char* DisposalNames();
