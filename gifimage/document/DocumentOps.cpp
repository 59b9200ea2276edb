// SPDX-License-Identifier: GPL-2.0-or-later
// Document operations beyond reading and writing: settings, packing and clipboard exchange.

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

#include "gifimage/common/Errors.h"
#include "gifimage/document/Extensions.h"
#include "gifimage/document/GIFImageDocument.h"
#include "gifimage/document/Painter.h"
#include "platform/Clipboard.h"

// Changes a document's settings, drops what was rendered from its frames, and exchanges content
// with other graphics and the clipboard. Foreign graphics, single frames and pictures pass through
// AssignAsFrame, which empties the document, and end in Add, which stores the frame, drops the
// document's bitmap and signals the change. On the clipboard GIF data uses the normal stream
// format, while a DIB is read into a bitmap and assigned. New draw options are stored only after
// painting has stopped, and Pack then discards the bitmaps made under the old ones.
void TGIFImage::SetDrawOptions(TGIFDrawOptions options) {
  if (options == drawOptions_) return;
  StopDraw();
  drawOptions_ = options;
  Pack();
  Changed();
}

void TGIFImage::SetAnimationSpeed(std::int32_t speed) {
  // Clamped before the comparison: with 1000 in force, a call with 1500 returns as unchanged.
  speed = std::clamp(speed, 0, 1000);
  if (speed == animationSpeed_) return;
  animationSpeed_ = speed;
  // The painter list stays locked until the method returns, covering both the lookup of the
  // painter and the call on it.
  auto painters = painters_.LockList();
  if (TGIFPainter* painter = drawPainter_.Get()) painter->SetAnimationSpeed(speed);
}

void TGIFImage::SetReductionBits(std::int32_t bits) {
  // A value outside 3 to 8 raises before the assignment, so the old setting stays.
  if (bits < 3 || bits > 8) RaiseGIFError(sInvalidBitsPerPixel);
  reductionBits_ = bits;
}

bool TGIFImage::GetIsTransparent() const {
  for (int i = 0; i < images_.GetCount(); ++i) {
    const TGIFSubImage* frame = images_.GetImage(i);
    if (frame->GraphicControlExtension() != nullptr && frame->GraphicControlExtension()->GetTransparent()) return true;
  }
  return false;
}

void TGIFImage::Pack() {
  FreeBitmap();
  SetPalette(nullptr);
  for (int i = 0; i < images_.GetCount(); ++i) {
    TGIFSubImage* frame = images_.GetImage(i);
    frame->FreeBitmap();
    frame->SetPalette(nullptr);
  }
  // A lone frame's local table becomes the global one if that is empty. With two or more frames
  // nothing moves.
  if (header_.ColorMap().Count() == 0 && images_.GetCount() == 1) {
    TGIFSubImage* frame = images_.GetImage(0);
    // The copy must come before the Clear below, which empties the source table.
    header_.ColorMap().Assign(frame->ColorMap());
    frame->ColorMap().Clear();
  }
}

void TGIFImage::SaveToClipboardFormat(std::uint16_t& format, std::vector<std::uint8_t>& data, HPALETTE& palette) {
  if (Empty()) return;
  // The caller's three outputs receive the bitmap form; the GIF form goes straight to the
  // clipboard below. An empty document leaves the outputs untouched.
  SaveBitmapToClipboardFormat(*GetBitmap(), format, data, palette);
  TMemoryStream stream;
  SaveToStream(stream);
  if (!Clipboard().SetData(CF_GIF, std::vector<std::uint8_t>(stream.Memory(), stream.Memory() + stream.Size())))
    RaiseGIFError(sFailedPaste);
}

void TGIFImage::LoadFromClipboardFormat(std::uint16_t format, const std::vector<std::uint8_t>* data, HPALETTE) {
  std::vector<std::uint8_t> fetched;
  if (data == nullptr) {
    // A format the clipboard cannot deliver gives an empty vector. The vector is declared outside
    // this block so that data still points to live bytes below.
    fetched = Clipboard().GetData(format).value_or(std::vector<std::uint8_t>());
    data = &fetched;
  }
  if (format != CF_GIF && format != CF_DIB) RaiseGIFError(sUnknownClipboardFormat);
  TBytesStream stream(data->data(), data->size());
  if (format == CF_GIF) {
    LoadFromStream(stream);
  } else {
    TBitmap bitmap;
    bitmap.LoadFromStream(stream);
    // A bitmap is no TGIFImage, so this replaces the document's content with one imported frame.
    Assign(bitmap);
  }
}

namespace {

constexpr const char* sProgressCopying = "Copying...";

// done of total as a whole percentage, rounded to nearest (ties to even).
int Percent(int done, int total) {
  // Widened before multiplying, so done * 100 cannot overflow an int. 1 of 8 is 12.5 and gives 12;
  // 3 of 8 is 37.5 and gives 38.
  return static_cast<int>(std::nearbyint(static_cast<long double>(done) * 100 / total));
}

}  // namespace

void TGIFImage::Assign(const TGraphic& source) {
  // Without this test, Clear would empty the source before it is copied.
  if (&source == this) return;
  const auto* other = dynamic_cast<const TGIFImage*>(&source);
  if (other == nullptr) {
    AssignAsFrame([&](TGIFSubImage& frame) { frame.Assign(source); }, &source);
    return;
  }
  Clear();
  // The source's handlers are in place only during the copy; success and failure both end by
  // setting them to null.
  OnProgress = other->OnProgress;
  OnWarning = other->OnWarning;
  const TRect none{0, 0, 0, 0};
  bool finished = false;
  try {
    Progress(psStarting, 0, false, none, sProgressCopying);
    header_.Assign(other->header_);
    threadPriority_ = other->threadPriority_;
    backgroundColor_ = other->backgroundColor_;
    drawOptions_ = other->drawOptions_;
    colorReduction_ = other->colorReduction_;
    ditherMode_ = other->ditherMode_;
    ditherOptions_ = other->ditherOptions_;
    reductionPalette_ = other->reductionPalette_;
    const int count = other->images_.GetCount();
    for (int i = 0; i < count; ++i) {
      auto frame = std::make_unique<TGIFSubImage>(this);
      // The cast selects the overload for a TPersistent. The frame was created for this document,
      // so only the content comes from the source.
      frame->Assign(static_cast<const TPersistent&>(*other->images_.GetImage(i)));
      Add(std::move(frame));
      Progress(psRunning, Percent(i + 1, count), false, none, sProgressCopying);
    }
    // Set before the last report: if a handler throws there, the catch block does not report the
    // end a second time.
    finished = true;
    Progress(psEnding, 100, false, none, sProgressCopying);
  } catch (...) {
    if (!finished) {
      try {
        // An exception from the handler is swallowed here so that the original one is rethrown
        // below.
        Progress(psEnding, 0, false, none, sProgressCopying);
      } catch (...) {
      }
    }
    OnProgress = nullptr;
    OnWarning = nullptr;
    throw;
  }
  OnProgress = nullptr;
  OnWarning = nullptr;
}

void TGIFImage::Assign(const TGIFSubImage& frame) {
  // With no fallback, a failed conversion reaches the caller as EConvertError.
  AssignAsFrame([&](TGIFSubImage& f) { f.Assign(static_cast<const TPersistent&>(frame)); }, nullptr);
}

void TGIFImage::Assign(const TPicture& picture) {
  AssignAsFrame([&](TGIFSubImage& f) { f.Assign(picture); }, picture.Graphic());
}

void TGIFImage::AssignAsFrame(const std::function<void(TGIFSubImage&)>& import, const TGraphic* fallback) {
  // The old content goes before the import is tried, so a failed import leaves the document
  // without it.
  Clear();
  auto frame = std::make_unique<TGIFSubImage>(this);
  try {
    import(*frame);
  } catch (const EConvertError&) {
    // The frame cannot take it: the platform asks the source to assign itself, or raises the conversion error.
    frame.reset();
    // Only conversion errors get this far; other exceptions leave at once and the unique_ptr frees
    // the frame.
    if (fallback == nullptr) throw;
    TGraphic::Assign(*fallback);
    return;
  }
  Add(std::move(frame));
}

int TGIFImage::Add(const TGraphic& source) {
  auto frame = std::make_unique<TGIFSubImage>(this);
  // Imported before it joins the list, so a failure here leaves the document as it was.
  frame->Assign(source);
  return Add(std::move(frame));
}

int TGIFImage::Add(std::unique_ptr<TGIFSubImage> frame) {
  const int index = images_.Add(std::move(frame));
  // The document's bitmap was made without the new frame and must be dropped.
  FreeBitmap();
  Changed();
  return index;
}

int TGIFImage::Add(const TPersistent&) { RaiseGIFError(sUnsupportedClass); }

void TGIFImage::WriteData(TStream& stream) {
  // Optimize works on this document itself, so storing it also changes the frames in memory.
  if (GIFImageOptimizeOnStream)
    Optimize({ooCrop, ooMerge, ooCleanup, ooColorMap, ooReduceColors}, rmNone, dmNearest, 8);
  SaveToStream(stream);
}
