// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The frames of an animated GIF as a viewer shows them, composited in turn: a 24-bit screen of the ground, each
// frame drawn on it with its transparent colour left out, and each frame before the one shown disposed of as its
// graphic control extension says (left in place, its rectangle cleared to the ground, or its rectangle taken back
// to what it was before that frame). A later frame continues from the one shown last; an earlier one starts again
// from the first, so reading every frame in order costs each frame's drawing once.
//
// Drawing and disposing a frame cost its own rectangle (within the screen), not the screen's: the frame's colour
// indices go straight onto the screen row by row, through a table of the 256 colours its palette gives (made once
// per palette), and only the rectangle a frame that restores is saved. Only Frame's copy of the screen costs the
// screen's size, once per frame asked for.

#include <array>
#include <map>
#include <memory>
#include <vector>

#include "gifimage/document/GIFImageDocument.h"
#include "platform/Bitmap.h"
#include "platform/Palette.h"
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
  // Blue, green, red of each pixel value, as the frame's rendered bitmap shows it on a 24-bit canvas.
  using TColours = std::array<std::uint8_t, 3 * 256>;

  // The frame's rectangle on the screen, cut to the screen.
  TRect ScreenArea(TGIFSubImage& image) const;
  // Draws the frame's pixels onto the screen, its transparent pixels left out.
  void DrawFrame(TGIFSubImage& image);
  const TColours& ColoursOf(TGIFSubImage& image);
  // Frame index's disposal applied to the screen.
  void Dispose(int index);

  std::unique_ptr<TGIFImage> gif_;
  TColor ground_;
  TBitmap screen_;
  // The screen's rectangle under the frame shown, when that frame takes it back (its rows, 3 bytes a pixel).
  std::vector<std::uint8_t> saved_;
  TRect savedArea_{};
  std::map<HPALETTE, TColours> colours_;  // per palette handle of the document's frames (owned by them)
  int shown_ = -1;
};
