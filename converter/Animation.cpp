// SPDX-License-Identifier: GPL-2.0-or-later
#include "converter/Animation.h"

#include <string>

#include "gifimage/document/Extensions.h"
#include "platform/Canvas.h"
#include "platform/Errors.h"

namespace {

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
  if (frame <= shown_) shown_ = -1;
  if (shown_ < 0) {
    screen_ = TBitmap(width, height, pf24bit);
    screen_.Canvas().Brush.Color = ground_;
    screen_.Canvas().FillRect(whole);
  }
  for (int i = shown_ + 1; i <= frame; ++i) {
    if (i > 0) Dispose(i - 1);
    TGIFSubImage& image = *gif_->Images().GetImage(i);
    if (DisposalOf(image) == dmPrevious) saved_.Assign(screen_);
    image.Draw(screen_.Canvas(), whole, true, false);
    shown_ = i;
  }
  auto copy = std::make_unique<TBitmap>();
  copy->Assign(screen_);
  return copy;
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
    case dmPrevious: canvas.CopyRect(whole, saved_.Canvas(), whole); break;
    case dmNone:
    case dmNoDisposal: break;
  }
}
