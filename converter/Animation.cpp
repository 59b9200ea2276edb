// SPDX-License-Identifier: GPL-2.0-or-later
#include "converter/Animation.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "gifimage/document/Extensions.h"
#include "gifimage/reduction/DIB.h"
#include "platform/Canvas.h"
#include "platform/Errors.h"

namespace {

// Composites a GIF's frames onto one persistent 24-bit screen and hands out copies of it. Frame
// steps from the one after shown_ to the one asked for, and each step disposes of the previous
// frame, saves the area if the new frame will be taken back, then draws. The screen, shown_ and
// the saved area must advance together, since disposing of a frame relies on what its own step
// left there. A frame without a graphic control extension counts as dmNone and stays in place.
TDisposalMethod DisposalOf(TGIFSubImage& image) {
  const TGIFGraphicControlExtension* control = image.GraphicControlExtension();
  return control != nullptr ? control->GetDisposal() : dmNone;
}

}  // namespace

TGifFrames::TGifFrames(std::unique_ptr<TGIFImage> gif, TColor ground) : gif_(std::move(gif)), ground_(ground) {}

int TGifFrames::Count() const { return gif_->Images().GetCount(); }

std::unique_ptr<TBitmap> TGifFrames::Frame(int frame) {
  const int count = Count();
  if (frame < 0 || frame >= count) {
    throw EInvalidGraphic("The picture has no frame " + std::to_string(frame) + " (its frames are " +
                          (count == 0 ? std::string("none") : "0 to " + std::to_string(count - 1)) + ")");
  }
  const int width = gif_->Width(), height = gif_->Height();
  if (width <= 0 || height <= 0) return std::make_unique<TBitmap>(width, height, pf24bit);
  const TRect whole = Rect(0, 0, width, height);
  // Disposals cannot be undone, so the same or an earlier frame starts over: with 3 shown, asking
  // for 5 draws only 4 and 5, while asking for 3 or 2 composites again from 0.
  if (frame <= shown_) shown_ = -1;
  if (shown_ < 0) {
    screen_ = TBitmap(width, height, pf24bit);
    screen_.Canvas().Brush.Color = ground_;
    screen_.Canvas().FillRect(whole);
  }
  for (int i = shown_ + 1; i <= frame; ++i) {
    // Disposal waits until the next frame is needed, so the copy returned for a frame still shows
    // that frame.
    if (i > 0) Dispose(i - 1);
    TGIFSubImage& image = *gif_->Images().GetImage(i);
    // Must come after the previous disposal and before the drawing, to hold exactly what lay under
    // this frame. One buffer is enough, because Dispose uses it before a later step can overwrite
    // it.
    if (DisposalOf(image) == dmPrevious) {
      savedArea_ = ScreenArea(image);
      saved_.resize(std::size_t(std::max(savedArea_.Width(), 0)) * std::max(savedArea_.Height(), 0) * 3);
      const std::size_t bytes = std::size_t(savedArea_.Width()) * 3;
      for (int y = savedArea_.Top; y < savedArea_.Bottom; ++y)
        std::memcpy(saved_.data() + std::size_t(y - savedArea_.Top) * bytes,
                    screen_.ScanLine(y) + std::size_t(savedArea_.Left) * 3, bytes);
    }
    // A palette display dithers to the web palette: the frame's own rendering does that.
    if (gif_->GetDoDither())
      image.Draw(screen_.Canvas(), whole, true, false);
    else
      DrawFrame(image);
    shown_ = i;
  }
  auto copy = std::make_unique<TBitmap>();
  copy->Assign(screen_);
  return copy;
}

TRect TGifFrames::ScreenArea(TGIFSubImage& image) const {
  const TRect frame = image.ScaleRect(Rect(0, 0, gif_->Width(), gif_->Height()));
  TRect area = Rect(std::max(frame.Left, 0), std::max(frame.Top, 0), std::min(frame.Right, gif_->Width()),
                    std::min(frame.Bottom, gif_->Height()));
  // A frame wholly off the screen would give negative sides: columns 120 to 150 on a screen 100
  // wide become 120 to 100, so the area is emptied.
  if (area.Right <= area.Left || area.Bottom <= area.Top) area = Rect(0, 0, 0, 0);
  return area;
}

const TGifFrames::TColours& TGifFrames::ColoursOf(TGIFSubImage& image) {
  const HPALETTE palette = image.GetPalette();
  const auto known = colours_.find(palette);
  if (known != colours_.end()) return known->second;
  // Every pixel value through the frame's own rendering (an 8-bit bitmap of its palette) copied onto a 24-bit
  // canvas, so that values beyond the palette come out as they do there.
  TBitmap indexes;
  {
    TDIBWriter writer(indexes, pf8bit, 256, 1, palette);
    std::uint8_t* row = writer.RowAddress(0);
    for (int i = 0; i < 256; ++i) row[i] = static_cast<std::uint8_t>(i);
    writer.Store();
  }
  TBitmap colours(256, 1, pf24bit);
  colours.Canvas().CopyRect(Rect(0, 0, 256, 1), indexes.Canvas(), Rect(0, 0, 256, 1));
  // A std::map keeps its elements in place when others are added, so references returned earlier
  // stay valid.
  TColours& table = colours_[palette];
  std::memcpy(table.data(), colours.ScanLine(0), table.size());
  return table;
}

void TGifFrames::DrawFrame(TGIFSubImage& image) {
  if (image.GetEmpty()) return;
  const TRect area = ScreenArea(image);
  // Testing the width is enough, as ScreenArea empties both sides together.
  if (area.Right <= area.Left) return;
  const TColours& colours = ColoursOf(image);
  const TGIFGraphicControlExtension* control = image.GraphicControlExtension();
  // No pixel byte equals -1, so without a transparent index every pixel is drawn.
  const int transparent = image.Transparent() && control != nullptr ? control->GetTransparentColorIndex() : -1;
  const int left = image.Left(), top = image.Top();
  for (int y = area.Top; y < area.Bottom; ++y) {
    // Skips the columns cut off at the left: a frame at -5 starts from its sixth index.
    const std::uint8_t* source = image.Row(y - top) + (area.Left - left);
    std::uint8_t* out = screen_.ScanLine(y) + std::size_t(area.Left) * 3;
    for (int x = area.Left; x < area.Right; ++x, ++source, out += 3) {
      if (*source == transparent) continue;
      const std::uint8_t* colour = colours.data() + std::size_t(*source) * 3;
      out[0] = colour[0];
      out[1] = colour[1];
      out[2] = colour[2];
    }
  }
}

void TGifFrames::Dispose(int index) {
  TGIFSubImage& image = *gif_->Images().GetImage(index);
  const TRect whole = Rect(0, 0, gif_->Width(), gif_->Height());
  TCanvas& canvas = screen_.Canvas();
  switch (DisposalOf(image)) {
    case dmBackground:
      canvas.Brush.Color = ground_;
      canvas.FillRect(image.ScaleRect(whole));
      break;
    // savedArea_ still belongs to this frame, the last one drawn.
    case dmPrevious: {
      const std::size_t bytes = std::size_t(std::max(savedArea_.Width(), 0)) * 3;
      for (int y = savedArea_.Top; y < savedArea_.Bottom; ++y)
        std::memcpy(screen_.ScanLine(y) + std::size_t(savedArea_.Left) * 3,
                    saved_.data() + std::size_t(y - savedArea_.Top) * bytes, bytes);
      break;
    }
    case dmNone:
    case dmNoDisposal: break;
  }
}
