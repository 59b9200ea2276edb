// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The frames of an animated GIF as a viewer shows them, composited in turn: a 24-bit screen of the ground, each
// frame drawn on it with its transparent colour left out, and each frame before the one shown disposed of as its
// graphic control extension says (left in place, its rectangle cleared to the ground, or the screen taken back to
// what it was before that frame). A later frame continues from the one shown last; an earlier one starts again from
// the first, so reading every frame in order costs each frame's drawing once.

#include <memory>

#include "gifimage/document/GIFImageDocument.h"
#include "platform/Bitmap.h"
#include "platform/Types.h"

class TGifFrames {
 public:
  TGifFrames(std::unique_ptr<TGIFImage> gif, TColor ground);

  int Count() const;
  // The frame composited last; -1 before the first.
  int Shown() const { return shown_; }
  // A 24-bit copy of the screen at frame (0 to Count() - 1; another raises EInvalidGraphic "The picture has no
  // frame N (its frames are 0 to M)").
  std::unique_ptr<TBitmap> Frame(int frame);

 private:
  // Frame index's disposal applied to the screen.
  void Dispose(int index);

  std::unique_ptr<TGIFImage> gif_;
  TColor ground_;
  TBitmap screen_;
  TBitmap saved_;  // the screen before the frame shown, when that frame takes it back
  int shown_ = -1;
};
