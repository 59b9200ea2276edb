// SPDX-License-Identifier: GPL-2.0-or-later
#include "gifimage/document/GIFImageDocument.h"

#include <algorithm>
#include <string>

#include "gifimage/common/Errors.h"
#include "gifimage/document/ColorMapOptimizer.h"
#include "gifimage/document/Painter.h"
#include "gifimage/document/Progress.h"

// Reduction, dithering and compression come from the caller's settings, while draw options, thread
// priority and animation speed start from the global defaults.
TGIFImage::TGIFImage(const TGIFImageSettings& settings)
    : drawOptions_(GIFImageDefaultDrawOptions),
      colorReduction_(settings.ColorReduction),
      reductionBits_(settings.ReductionBits),
      ditherMode_(settings.DitherMode),
      ditherOptions_(settings.DitherOptions),
      reductionPalette_(settings.Palette),
      compression_(settings.Compression),
      threadPriority_(GIFImageDefaultThreadPriority),
      animationSpeed_(GIFImageDefaultAnimationSpeed) {
  NewImage();
}

TGIFImage::~TGIFImage() {
  // Painting is stopped before the list is touched, so the code below deals only with painters
  // that could not end yet.
  PaintStop();
  // Left only painters whose step (or synchronous run) is under way below us: they end after it returns, without
  // this document, and the reaper frees them then.
  std::vector<std::unique_ptr<TGIFPainter>> orphans;
  {
    // The inner block holds the list lock just long enough to detach the painters and move them
    // out. It is released before ReapOrphans runs, so the reaper is not called with the list
    // locked.
    auto painters = painters_.LockList();
    for (const std::unique_ptr<TGIFPainter>& painter : *painters) painter->Detach();
    orphans = std::move(*painters);
    // A moved-from vector has an unspecified content, so it is emptied explicitly.
    painters->clear();
  }
  if (!orphans.empty()) TGIFPainter::ReapOrphans(std::move(orphans));
  // Frames leave the list as they go; afterwards the members are destroyed empty.
  Clear();
}

void TGIFImage::OptimizeColorMap() {
  TColorMapOptimizer optimizer(*this);
  optimizer.Optimize();
}

void TGIFImage::Clear() {
  // Painters must stop before the frames and colour map they draw from are dropped.
  PaintStop();
  images_.Clear();
  header_.ColorMap().Clear();
  header_.ScreenDescriptor().ScreenWidth = 0;
  header_.ScreenDescriptor().ScreenHeight = 0;
  header_.Prepare();
  SetPalette(nullptr);
}

// Every frame is checked before anything changes, so a refused width leaves the document as it
// was. A frame at Left 10 that is 50 wide needs a width of at least 60.
void TGIFImage::SetWidth(int width) {
  for (int i = 0; i < images_.GetCount(); ++i) {
    const TGIFSubImage* frame = images_.GetImage(i);
    if (width < frame->Left() + frame->Width()) RaiseGIFError(sScreenWidthTooSmall);
  }
  if (width != header_.GetWidth()) {
    header_.ScreenDescriptor().ScreenWidth = static_cast<std::uint16_t>(width);
    // The cached bitmap has the old size. It goes before Changed, so a handler that asks for the
    // bitmap gets one rendered at the new width.
    FreeBitmap();
    Changed();
  }
}

void TGIFImage::SetHeight(int height) {
  for (int i = 0; i < images_.GetCount(); ++i) {
    const TGIFSubImage* frame = images_.GetImage(i);
    if (height < frame->Top() + frame->Height()) RaiseGIFError(sScreenHeightTooSmall);
  }
  if (height != header_.GetHeight()) {
    header_.ScreenDescriptor().ScreenHeight = static_cast<std::uint16_t>(height);
    FreeBitmap();
    Changed();
  }
}

void TGIFImage::LoadFromStream(TStream& stream) {
  const char* message = "Loading...";
  TEndingProgress ending(this, message);
  Progress(psStarting, 0, false, TRect{}, message);
  Clear();
  // Taken before the header is read, so a failure at any later stage rewinds the stream to where
  // the GIF data began.
  const std::int64_t start = stream.Position();
  try {
    header_.LoadFromStream(stream);
    // The logical screen is what the document renders into.
    PictureLimits().Check(header_.ScreenDescriptor().ScreenWidth, header_.ScreenDescriptor().ScreenHeight);
    images_.LoadFromStream(stream, *this);
    TGIFTrailer trailer(this);
    trailer.LoadFromStream(stream);
  } catch (...) {
    // Frames read completely stay in the document.
    stream.SetPosition(start);
    throw;
  }
}

void TGIFImage::SaveToStream(TStream& stream) {
  const char* message = "Saving...";
  TEndingProgress ending(this, message);
  Progress(psStarting, 0, false, TRect{}, message);
  header_.SaveToStream(stream);
  // Computed once for the whole save: while the field is 0 or more, GetWrittenBitsPerPixel returns
  // it without walking the frames again.
  savingBitsPerPixel_ = GetWrittenBitsPerPixel();
  try {
    images_.SaveToStream(stream);
  } catch (...) {
    // Back to -1, meaning not cached, on failure too; otherwise later calls would return this
    // value even after the frames had changed.
    savingBitsPerPixel_ = -1;
    throw;
  }
  savingBitsPerPixel_ = -1;
  TGIFTrailer trailer(this);
  trailer.SaveToStream(stream);
}

std::int64_t TGIFImage::ReadPixelLimit() const {
  return std::min(frameLimits_.MaxReadPixels, PictureLimits().MaxReadPixels);
}

// Draws on a budget shared by the frames of one load; a negative budget means no counting. With
// 1000 left, taking 600 leaves 400; taking 500 next throws and still leaves 400, while taking
// exactly 400 is accepted.
void TGIFImage::TakeReadPixels(std::int64_t pixels) {
  if (readLeft_ < 0) return;
  if (pixels > readLeft_) {
    throw EOutOfMemory("Frames are too large together (the read limit is " + std::to_string(ReadPixelLimit()) +
                       " pixels)");
  }
  readLeft_ -= pixels;
}

std::int64_t TGIFImage::HeldPixelBytes() const {
  std::int64_t bytes = 0;
  for (int i = 0; i < images_.GetCount(); ++i) bytes += images_.GetImage(i)->HeldBytes();
  return bytes;
}

void TGIFImage::Warning(TPersistent* sender, TGIFSeverity severity, const std::string& message) {
  if (OnWarning) OnWarning(sender, severity, message);
}

// The highest version any frame needs, relying on the enumerators being in ascending order. The
// walk ends early at gv89a, and a document without frames gives gvUnknown.
TGIFVersion TGIFImage::GetVersion() const {
  TGIFVersion version = gvUnknown;
  for (int i = 0; i < images_.GetCount() && version != gv89a; ++i) {
    const TGIFVersion v = images_.GetImage(i)->GetVersion();
    if (v > version) version = v;
  }
  return version;
}

int TGIFImage::GetBitsPerPixel() const {
  int bits = header_.GetBitsPerPixel();
  for (int i = 0; i < images_.GetCount(); ++i) bits = std::max(bits, images_.GetImage(i)->GetBitsPerPixel());
  return bits;
}

// Unlike GetBitsPerPixel, this passes over empty frames. With 2 bits in the header, a filled frame
// of 4 and an empty one of 8, the result is 4 here and 8 there.
int TGIFImage::GetWrittenBitsPerPixel() const {
  if (savingBitsPerPixel_ >= 0) return savingBitsPerPixel_;
  int bits = header_.GetBitsPerPixel();
  for (int i = 0; i < images_.GetCount(); ++i) {
    const TGIFSubImage* frame = images_.GetImage(i);
    if (!frame->GetEmpty()) bits = std::max(bits, frame->GetBitsPerPixel());
  }
  return bits;
}

int TGIFImage::GetColorResolution() const {
  int resolution = header_.GetColorResolution();
  for (int i = 0; i < images_.GetCount(); ++i)
    resolution = std::max(resolution, images_.GetImage(i)->GetColorResolution());
  return resolution;
}

void TGIFImage::SetPalette(HPALETTE handle) {
  if (handle == palette_.get()) return;
  // A bitmap that already carries this handle stays valid and is kept. Otherwise it is dropped,
  // and paletteModified_ is set before Changed so that handlers can see it.
  const bool dropBitmap = bitmap_ && bitmap_->Palette() != handle;
  palette_.reset(handle);
  if (dropBitmap) {
    FreeBitmap();
    paletteModified_ = true;
    Changed();
  }
}
