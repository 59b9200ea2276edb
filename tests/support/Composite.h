// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A test oracle that composites the frames of a loaded GIF document into RGBA canvases the way the public GIF
// conformance suites expect, so decoded files can be compared with their reference pictures. It is deliberately
// small and literal; the library's own frame rendering is not used, so a fault there cannot hide a fault here.
//
// Conventions: the canvas starts fully transparent (0,0,0,0) and the background colour is never painted. Before
// an image is drawn the previous image's disposal runs: 0 and 1 keep the canvas, 2 clears the previous image's
// rectangle to transparent, 3 puts back the canvas as it was before the previous image (other values keep). Pixels
// equal to the transparent index of the image's graphic control extension are skipped; indices at or beyond the
// active colour table are drawn opaque black; pixels outside the logical screen are clipped.

#include <cstdint>
#include <string>
#include <vector>

class TGIFImage;

namespace testsupport {

// width x height pixels, 4 bytes each (R, G, B, A), rows top to bottom.
struct RgbaCanvas {
  int Width = 0;
  int Height = 0;
  std::vector<std::uint8_t> Pixels;
};

// True when both canvases have one size and every pixel matches, pixels with alpha 0 matching whatever their RGB.
// On a mismatch, where (when given) receives the first differing pixel as "x,y ours R,G,B,A theirs R,G,B,A".
bool SameRgba(const RgbaCanvas& ours, const RgbaCanvas& theirs, std::string* where = nullptr);

// Frames without pixels (a group of extensions only) draw nothing.
// eachImage false: a shown frame ends with an image whose graphic control extension has a non-zero delay, or with
// the last image; the images before it are merged into it. eachImage true: every image is a shown frame.
// Returns the canvas after each shown frame; a document without images gives its empty canvas once.
std::vector<RgbaCanvas> CompositeFrames(TGIFImage& gif, bool eachImage);

}  // namespace testsupport
