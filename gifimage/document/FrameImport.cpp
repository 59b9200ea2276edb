// SPDX-License-Identifier: GPL-2.0-or-later
// Frames made from other frames, bitmaps and graphics, and the frame's geometry and pixel buffer.

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include "gifimage/common/Errors.h"
#include "gifimage/document/Extensions.h"
#include "gifimage/document/GIFImageDocument.h"
#include "gifimage/document/GIFItem.h"
#include "gifimage/document/Progress.h"
#include "gifimage/reduction/DIB.h"
#include "gifimage/reduction/ReduceColors.h"
#include "platform/Canvas.h"
#include "platform/Icon.h"
#include "platform/ScopeExit.h"

namespace {

constexpr const char* kConverting = "Converting...";

// Indexes of the colours of a 24-bit picture, each colour appended to the table at its first appearance. Eight
// slots remember recent (colour, index) answers: a pixel is looked up in the current slot and then backwards
// (slot 0 is followed by slot 7) up to the first empty slot; a miss asks the table and fills the slot after the
// current one, which becomes current. Pictures run in long stretches of a few colours, so most pixels never
// reach the table's linear search.
class TColorCollector {
 public:
  explicit TColorCollector(TGIFColorMap& map) : map_(map) {}

  std::uint8_t IndexOf(TColor colour) {
    int slot = current_;
    for (int n = 0; n < kSlots && slots_[slot].Used; ++n) {
      if (slots_[slot].Colour == colour) {
        current_ = slot;
        return slots_[slot].Index;
      }
      slot = (slot + kSlots - 1) % kSlots;
    }
    // "Color table overflow" from the table at the 257th colour.
    const auto index = static_cast<std::uint8_t>(map_.AddUnique(colour));
    current_ = (current_ + 1) % kSlots;
    slots_[current_] = {true, colour, index};
    return index;
  }

 private:
  static constexpr int kSlots = 8;
  struct TSlot {
    bool Used = false;
    TColor Colour = 0;
    std::uint8_t Index = 0;
  };
  TGIFColorMap& map_;
  TSlot slots_[kSlots];
  int current_ = 0;
};

bool IsIndexedFormat(TPixelFormat format) { return format == pf1bit || format == pf4bit || format == pf8bit; }

// Graphics that are drawn rather than assigned first, and bring their own transparency.
bool IsIcon(const TGraphic& graphic) { return graphic.ClassName() == "TIcon"; }
bool IsMetafile(const TGraphic& graphic) { return graphic.ClassName() == "TMetafile"; }

// A 24-bit bitmap of the graphic's size filled with background, the graphic drawn at (0, 0) over it.
TBitmap DrawnBitmap(const TGraphic& graphic, TColor background) {
  TBitmap bitmap;
  bitmap.SetSize(graphic.Width(), graphic.Height());
  bitmap.SetPixelFormat(pf24bit);
  if (background != clWhite) {
    bitmap.Canvas().Brush.Color = background;
    bitmap.Canvas().Brush.Style = bsSolid;
    bitmap.Canvas().FillRect(Rect(0, 0, bitmap.Width(), bitmap.Height()));
  }
  // Drawing does not change the graphic; the platform's Draw is not const.
  bitmap.Canvas().Draw(0, 0, const_cast<TGraphic&>(graphic));
  return bitmap;
}

TBitmap AssignedBitmap(const TGraphic& graphic) {
  TBitmap bitmap;
  bitmap.Assign(graphic);
  return bitmap;
}

// The pixels a metafile leaves alone: drawn over white and over black, they differ (white xor black); the pixels
// it paints come out the same in both. pf1bit, index 1 where untouched.
TBitmap UntouchedMask(const TGraphic& graphic) {
  const TBitmap overWhite = DrawnBitmap(graphic, clWhite);
  const TBitmap overBlack = DrawnBitmap(graphic, clBlack);
  TBitmap mask(overWhite.Width(), overWhite.Height(), pf1bit);
  mask.SetColorTable({ColorEntry(clBlack), ColorEntry(clWhite)});
  for (int y = 0; y < mask.Height(); ++y) {
    const std::uint8_t* a = overWhite.ScanLine(y);
    const std::uint8_t* b = overBlack.ScanLine(y);
    std::uint8_t* out = mask.ScanLine(y);
    std::memset(out, 0, static_cast<std::size_t>(mask.RowBytes()));
    for (int x = 0; x < mask.Width(); ++x) {
      if ((a[3 * x] ^ b[3 * x]) | (a[3 * x + 1] ^ b[3 * x + 1]) | (a[3 * x + 2] ^ b[3 * x + 2]))
        out[x >> 3] = static_cast<std::uint8_t>(out[x >> 3] | (0x80 >> (x & 7)));
    }
  }
  return mask;
}

}  // namespace

// ---- Geometry and pixels ----

int TGIFSubImage::GetBounds(int index) const {
  switch (index) {
    case 1: return Left();
    case 2: return Top();
    case 3: return Width();
    case 4: return Height();
    default: return 0;
  }
}

void TGIFSubImage::SetBounds(int index, int value) {
  int left = Left(), top = Top(), width = Width(), height = Height();
  switch (index) {
    case 1: left = value; break;
    case 2: top = value; break;
    case 3: width = value; break;
    case 4: height = value; break;
    default: return;
  }
  DoSetBounds(left, top, width, height);
}

void TGIFSubImage::DoSetBounds(int left, int top, int width, int height) {
  const auto cut = [](int v) { return static_cast<std::uint16_t>(v); };
  const bool sizeChanged = cut(width) != imageDescriptor_.Width || cut(height) != imageDescriptor_.Height;
  imageDescriptor_.Left = cut(left);
  imageDescriptor_.Top = cut(top);
  imageDescriptor_.Width = cut(width);
  imageDescriptor_.Height = cut(height);
  if (sizeChanged) {
    FreeBitmap();
    FreeMask();
    NewImage();
  }
  if (!image_) return;
  bool warned = false;
  const int right = Left() + Width();
  if (image_->Width() < right) {
    if (image_->Width() > 0) {
      Warning(gsWarning, sScreenWidthTooSmall);
      warned = true;
    }
    image_->SetWidth(right);
  }
  const int bottom = Top() + Height();
  if (image_->Height() < bottom) {
    if (image_->Height() > 0) {
      Warning(gsWarning, sScreenHeightTooSmall);
      warned = true;
    }
    image_->SetHeight(bottom);
  }
  if (warned) Warning(gsWarning, sBadScreenSize);
}

void TGIFSubImage::SetBoundsRect(const TRect& rect) {
  DoSetBounds(rect.Left, rect.Top, rect.Right - rect.Left + 1, rect.Bottom - rect.Top + 1);
}

TRect TGIFSubImage::GetBoundsRect() const { return Rect(Left(), Top(), Left() + Width(), Top() + Height()); }

TRect TGIFSubImage::GetClientRect() const { return Rect(0, 0, Width(), Height()); }

void TGIFSubImage::NeedImage() {
  if (!hasImage_) NewImage();
  if (DataSize() == 0) RaiseGIFError(sEmptyImage);
}

std::uint8_t* TGIFSubImage::GetScanline(int row) {
  if (row < 0 || row >= Height()) RaiseGIFError(sBadPixelCoordinates);
  NeedImage();
  return Data() + static_cast<std::ptrdiff_t>(row) * Width();
}

std::uint8_t TGIFSubImage::GetPixel(int x, int y) {
  if (x < 0 || x >= Width()) RaiseGIFError(sBadPixelCoordinates);
  if (y < 0 || y >= Height()) RaiseGIFError(sBadPixelCoordinates);
  NeedImage();
  return Row(y)[x];
}

// ---- Import ----

TBitmap* TGIFSubImage::NewBitmap() {
  bitmap_ = std::make_unique<TBitmap>();
  return bitmap_.get();
}

void TGIFSubImage::SetBitmap(const TBitmap* bitmap) {
  // A copy first: the bitmap may be this frame's own cache, which FreeBitmap frees.
  std::optional<TBitmap> copy;
  if (bitmap) {
    copy.emplace();
    copy->Assign(*bitmap);
  }
  FreeBitmap();
  if (copy) Assign(*copy);
}

void TGIFSubImage::Assign(const TPersistent& source) {
  if (&source == this) return;
  if (const auto* frame = dynamic_cast<const TGIFSubImage*>(&source)) {
    CopyFrame(*frame);
    return;
  }
  TGIFItem::Assign(source);
}

void TGIFSubImage::Assign(const TGraphic& source) {
  if (const auto* bitmap = dynamic_cast<const TBitmap*>(&source))
    ImportBitmap(*bitmap);
  else
    ImportGraphic(source);
}

void TGIFSubImage::Assign(const TPicture& source) {
  if (const TGraphic* graphic = source.Graphic())
    Assign(*graphic);
  else
    Clear();
}

void TGIFSubImage::CopyFrame(const TGIFSubImage& source) {
  Clear();
  if (source.GetEmpty()) return;
  source.CheckPixelsKept();
  imageDescriptor_ = source.imageDescriptor_;
  transparent_ = source.transparent_;
  // The rows as the source holds them: a frame its data did not fill stays as small.
  data_ = source.data_;
  heldRows_ = source.heldRows_;
  fill_ = source.fill_;
  hasImage_ = true;
  colorMap_.Assign(source.colorMap_);
  if (source.extensions_.GetCount() > 0) {
    // Through the stream grammar, so that every extension is a new object of this frame (a graphic control
    // extension becomes this frame's reference and brings its transparency).
    TMemoryStream stream;
    const_cast<TGIFExtensionList&>(source.extensions_).SaveToStream(stream);
    stream.SetPosition(0);
    extensions_.LoadFromStream(stream, *this);
  }
  if (source.bitmap_) {
    bitmap_ = std::make_unique<TBitmap>();
    bitmap_->Assign(*source.bitmap_);
  }
}

void TGIFSubImage::ImportBitmap(const TBitmap& source) {
  // A private copy: the reduction converts the bitmap it reads to 24 bits, and the source may be a cache (this
  // frame's, its document's) that the steps below free.
  auto work = std::make_unique<TBitmap>();
  work->Assign(source);
  Clear();
  if (work->Empty()) return;

  // Taken before any conversion, so the transparent colour is compared in the source's own format.
  std::optional<TBitmap> mask;
  if (work->Transparent()) mask.emplace(TransparentMask(*work));

  SetBounds(3, work->Width());
  SetBounds(4, work->Height());

  // The cache joins the frame when the import ends, however it ends. Until then the colour-table changes below
  // (which release the frame's palette handle and with it any bitmap cache) cannot take it away while it is read.
  std::unique_ptr<TBitmap> cache;
  const TScopeExit install([this, &cache] {
    if (cache) bitmap_ = std::move(cache);
  });

  TPixelFormat format = work->PixelFormat();
  if (IsIndexedFormat(format)) {
    cache = std::move(work);
  } else {
    // A frame outside any document reduces as a new document would.
    const TColorReduction reduction = image_ ? image_->ColorReduction() : GIFImageDefaultColorReduction;
    const TDitherMode dither = image_ ? image_->DitherMode() : GIFImageDefaultDitherMode;
    const int bits = image_ ? image_->ReductionBits() : GIFImageDefaultColorReductionBits;
    const TDitherOptions ditherOptions = image_ ? image_->DitherOptions() : TDitherOptions{};
    // rmPalette's colours; no handle (an empty result) without any.
    PaletteHandle palette;
    if (image_ && !image_->ReductionPalette().empty()) palette.reset(CreatePalette(image_->ReductionPalette()));
    cache = ReduceColors(*work, reduction, dither, bits, palette.get(), ditherOptions);
    format = cache->PixelFormat();
  }

  NewImage();
  frameprogress::Send(*this, psStarting, 0, false, kConverting);
  TEndingProgress ending(image_, kConverting, TEndingProgress::rdWhenPaletteModified);

  const TPixelFormat readFormat = (IsIndexedFormat(format) || format == pf24bit) ? format : pf24bit;
  const int width = Width(), height = Height();
  {
    TDIBReader reader(*cache, readFormat);
    // A reduction that gave nothing (an unknown method, no palette) has no rows to read.
    if (cache->Width() < width || cache->Height() < height) throw EInvalidGraphicOperation(SScanLine);
    switch (readFormat) {
      case pf1bit:
      case pf4bit: colorMap_.ImportPalette(cache->Palette()); break;
      case pf8bit: colorMap_.ImportDIBColors(cache.get()); break;
      case pfDevice:
      case pf15bit:
      case pf16bit:
      case pf24bit:
      case pf32bit:
      case pfCustom: break;
    }
    TColorCollector collector(colorMap_);
    for (int y = 0; y < height; ++y) {
      frameprogress::Row(*this, y, height, kConverting);
      const std::uint8_t* row = reader.RowAddress(y);
      std::uint8_t* out = data_.data() + static_cast<std::ptrdiff_t>(y) * width;
      switch (readFormat) {
        case pf1bit:
          for (int x = 0; x < width; ++x) out[x] = static_cast<std::uint8_t>((row[x >> 3] >> (7 - (x & 7))) & 1);
          break;
        case pf4bit:
          for (int x = 0; x < width; ++x) out[x] = static_cast<std::uint8_t>((row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15);
          break;
        case pf8bit: std::memcpy(out, row, static_cast<std::size_t>(width)); break;
        case pfDevice:  // readFormat is indexed or pf24bit: the others never reach here
        case pf15bit:
        case pf16bit:
        case pf24bit:
        case pf32bit:
        case pfCustom:
          for (int x = 0; x < width; ++x, row += 3) out[x] = collector.IndexOf(RGB(row[2], row[1], row[0]));
          break;
      }
    }
  }
  if (mask) ApplyMask(*mask);
}

void TGIFSubImage::ApplyMask(TBitmap& mask) {
  colorMap_.Optimize();
  // No room for a transparent colour: the frame stays opaque.
  if (colorMap_.Count() == 0 || colorMap_.Count() >= TGIFColorMap::MaxColors) return;
  const int transparentIndex = colorMap_.Add(clBlack);
  TDIBReader reader(mask, pf8bit);
  const int rows = std::min(Height(), mask.Height());
  const int columns = std::min(Width(), mask.Width());
  bool any = false;
  for (int y = 0; y < rows; ++y) {
    const std::uint8_t* marks = reader.RowAddress(y);
    std::uint8_t* out = Data() + static_cast<std::ptrdiff_t>(y) * Width();
    for (int x = 0; x < columns; ++x) {
      if (marks[x] != 0) {
        out[x] = static_cast<std::uint8_t>(transparentIndex);
        any = true;
      }
    }
  }
  if (!any) {
    colorMap_.Delete(transparentIndex);
    return;
  }
  auto gce = std::make_unique<TGIFGraphicControlExtension>(*this);
  gce->SetTransparent(true);
  gce->SetTransparentColorIndex(transparentIndex);
  extensions_.Add(std::move(gce));
}

void TGIFSubImage::ImportGraphic(const TGraphic& source) {
  Clear();
  if (source.Empty()) return;
  TBitmap bitmap;
  if (IsIcon(source) || IsMetafile(source)) {
    try {
      bitmap = DrawnBitmap(source, clWhite);
    } catch (const Exception&) {
      bitmap = AssignedBitmap(source);
    }
  } else {
    try {
      bitmap = AssignedBitmap(source);
    } catch (const Exception&) {
      bitmap = DrawnBitmap(source, clWhite);
    }
  }
  ImportBitmap(bitmap);
  // The icon was drawn over white; its AND mask marks which of those pixels are really transparent.
  if (const auto* icon = dynamic_cast<const TIcon*>(&source); icon != nullptr && !GetEmpty()) {
    TBitmap mask = icon->MaskBitmap();
    ApplyMask(mask);
  }
  if (IsMetafile(source) && !GetEmpty()) {
    TBitmap mask = UntouchedMask(source);
    ApplyMask(mask);
  }
}
