// SPDX-License-Identifier: GPL-2.0-or-later
// Frames and documents rendered into bitmaps, their palettes, and frames drawn onto canvases.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "gifimage/common/Errors.h"
#include "gifimage/document/Extensions.h"
#include "gifimage/document/GIFImageDocument.h"
#include "gifimage/document/GIFItem.h"
#include "gifimage/document/Progress.h"
#include "gifimage/reduction/ColorLookup.h"
#include "gifimage/reduction/DIB.h"
#include "gifimage/reduction/Ditherers.h"
#include "gifimage/reduction/Palettes.h"
#include "platform/Arithmetic.h"
#include "platform/Canvas.h"
#include "platform/ScopeExit.h"

namespace {

constexpr const char* kRendering = "Rendering...";

// Frames of more pixels than this are set to 1 bit per pixel before their 8-bit picture is stored.
constexpr std::int64_t kLargeFrame = 500000;

// The transparency mask while it is built: one bit per pixel, most significant first, a set bit for each
// transparent pixel, rows padded to 16 bits (the monochrome bitmap's row layout).
class TMaskRows {
 public:
  TMaskRows(int width, int height)
      : stride_(static_cast<int>(AlignedBytes(static_cast<std::uint32_t>(width), 1, 16))),
        width_(width),
        height_(height),
        bits_(static_cast<std::size_t>(stride_) * static_cast<std::size_t>(height), 0) {}

  void Set(int x, int y) {
    bits_[static_cast<std::size_t>(y) * static_cast<std::size_t>(stride_) + static_cast<std::size_t>(x >> 3)] |=
        static_cast<std::uint8_t>(0x80 >> (x & 7));
    any_ = true;
  }
  bool Any() const { return any_; }

  // A pf1bit bitmap of black (index 0) and white (index 1) whose rows carry these bits; the bitmap pads its rows
  // to 32 bits, the padding stays zero.
  std::unique_ptr<TBitmap> ToBitmap() const {
    auto mask = std::make_unique<TBitmap>(width_, height_, pf1bit);
    mask->SetColorTable({ColorEntry(clBlack), ColorEntry(clWhite)});
    for (int y = 0; y < height_; ++y) {
      std::uint8_t* row = mask->ScanLine(y);
      std::memset(row, 0, static_cast<std::size_t>(mask->RowBytes()));
      std::memcpy(row, bits_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride_),
                  static_cast<std::size_t>(stride_));
    }
    return mask;
  }

 private:
  int stride_;
  int width_;
  int height_;
  std::vector<std::uint8_t> bits_;
  bool any_ = false;
};

// The active table as 256 colours: pixel values beyond its entries (damaged files) read as black.
std::array<TGIFColor, 256> ColorsOf(const TGIFColorMap& map) {
  std::array<TGIFColor, 256> colours{};
  for (int i = 0; i < map.Count(); ++i) colours[static_cast<std::size_t>(i)] = map[i];
  return colours;
}

// The first and step of the tile positions along one axis: tiles start at origin and advance by step while a
// tile's start is below end. Positions whose tile ends at or before 0 show nothing on a canvas and are skipped
// arithmetically, so a far-off origin does not loop.
std::int64_t FirstVisibleTile(std::int64_t origin, std::int64_t step, std::int64_t size) {
  if (origin + size > 0) return origin;
  const std::int64_t skip = (-(origin + size)) / step + 1;
  return origin + skip * step;
}

}  // namespace

// ---- Frame rendering ----

TBitmap* TGIFSubImage::GetBitmap() {
  if (bitmap_ || GetEmpty()) return bitmap_.get();
  try {
    frameprogress::Send(*this, psStarting, 0, false, kRendering);
    {
      TEndingProgress ending(image_, kRendering, TEndingProgress::rdWhenPaletteModified);
      bitmap_ = (image_ && image_->GetDoDither()) ? DoGetDitherBitmap() : DoGetBitmap();
    }
    if (image_ && image_->PaletteModified()) image_->NotifyChanged();
  } catch (const EAbort&) {
    bitmap_.reset();
    return nullptr;
  }
  return bitmap_.get();
}

namespace {

// What an empty frame renders to: its size and palette, no pixels written.
std::unique_ptr<TBitmap> BlankBitmap(int width, int height, HPALETTE palette) {
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetSize(width, height);
  bitmap->SetPalette(palette);
  return bitmap;
}

}  // namespace

std::unique_ptr<TBitmap> TGIFSubImage::DoGetBitmap() {
  if (GetEmpty()) return BlankBitmap(Width(), Height(), GetPalette());
  auto bitmap = std::make_unique<TBitmap>();
  const int width = Width(), height = Height();
  if (static_cast<std::int64_t>(width) * height > kLargeFrame) bitmap->SetPixelFormat(pf1bit);

  TDIBWriter writer(*bitmap, pf8bit, width, height, GetPalette());
  const bool buildMask = needMask_ && transparent_ && gce_ != nullptr;
  needMask_ = false;
  const int transparentIndex = buildMask ? gce_->GetTransparentColorIndex() : -1;
  std::optional<TMaskRows> mask;
  if (buildMask) mask.emplace(width, height);

  for (int y = 0; y < height; ++y) {
    frameprogress::Row(*this, y, height, kRendering);
    const std::uint8_t* row = Row(y);
    std::memcpy(writer.RowAddress(y), row, static_cast<std::size_t>(width));
    if (mask) {
      for (int x = 0; x < width; ++x)
        if (row[x] == transparentIndex) mask->Set(x, y);
    }
  }
  // A rendering that did not build the mask keeps the one an earlier rendering built for the same pixels: a
  // palette change renders again, and must not lose the transparency.
  if (mask)
    mask_ = mask->Any() ? mask->ToBitmap() : nullptr;
  else if (!transparent_)
    mask_.reset();
  writer.Store();
  return bitmap;
}

std::unique_ptr<TBitmap> TGIFSubImage::DoGetDitherBitmap() {
  if (GetEmpty()) return BlankBitmap(Width(), Height(), GetPalette());
  auto bitmap = std::make_unique<TBitmap>();
  const int width = Width(), height = Height();
  if (static_cast<std::int64_t>(width) * height > kLargeFrame) bitmap->SetPixelFormat(pf1bit);

  // The web palette, unless a palette was given to the frame.
  if (!palette_) palette_.reset(EnsureGDIHandle(WebPalette()));
  HPALETTE palette = palette_.get();
  TNetscapeColorLookup lookup(palette);
  TFloydSteinbergDitherer ditherer(width, lookup);
  TDIBWriter writer(*bitmap, pf8bit, width, height, palette);
  const std::array<TGIFColor, 256> colours = ColorsOf(GetActiveColorMap());

  const bool buildMask = needMask_ && transparent_ && gce_ != nullptr;
  needMask_ = false;
  int transparentIndex = -1;
  std::uint8_t fill = 0;
  std::optional<TMaskRows> mask;
  if (buildMask) {
    transparentIndex = gce_->GetTransparentColorIndex();
    mask.emplace(width, height);
    // The web-cube entry of the transparent colour, one further on: the transparent pixels' value in the bitmap.
    // 36R/51 = 12R/17 and 6G/51 = 2G/17 never fall on a half.
    const TGIFColor& c = colours[static_cast<std::size_t>(transparentIndex)];
    const long f = std::lround(36.0L * c.Red / 51) + std::lround(6.0L * c.Green / 51) + c.Blue / 51 + 1;
    fill = static_cast<std::uint8_t>(f % 256);
  }

  std::uint8_t red, green, blue;
  for (int y = 0; y < height; ++y) {
    frameprogress::Row(*this, y, height, kRendering);
    const std::uint8_t* row = Row(y);
    std::uint8_t* out = writer.RowAddress(y);
    if (mask) std::memset(out, fill, static_cast<std::size_t>(width));
    // The ditherer's walk: its own column and direction. Transparent pixels are passed over without being
    // quantized, so the error runs on from one opaque pixel to the next.
    for (int x = ditherer.Column(); x >= 0 && x < width; x = ditherer.Column()) {
      const std::uint8_t p = row[x];
      if (mask && p == transparentIndex) {
        mask->Set(x, y);
        ditherer.AdvanceColumn();
        continue;
      }
      const TGIFColor& c = colours[p];
      out[x] = ditherer.QuantizePixel(c.Red, c.Green, c.Blue, red, green, blue);
    }
    ditherer.StartNextRow();
  }
  if (mask)
    mask_ = mask->Any() ? mask->ToBitmap() : nullptr;
  else if (!transparent_)
    mask_.reset();
  writer.Store();
  return bitmap;
}

void TGIFSubImage::SetHasBitmap(bool value) {
  if (value == GetHasBitmap()) return;
  if (value)
    GetBitmap();
  else
    FreeBitmap();
}

bool TGIFSubImage::HasMask() {
  if (needMask_ && transparent_) {
    FreeBitmap();
    GetBitmap();
  }
  return mask_ != nullptr;
}

HPALETTE TGIFSubImage::GetPalette() {
  if (bitmap_) {
    if (HPALETTE own = bitmap_->Palette()) return own;
  }
  if (palette_) return palette_.get();
  if (image_ && image_->GetDoDither()) {
    palette_.reset(EnsureGDIHandle(WebPalette()));
    return palette_.get();
  }
  if (colorMap_.Count() == 0) return image_ ? image_->GetPalette() : nullptr;
  palette_.reset(EnsureGDIHandle(colorMap_.ExportPalette()));
  return palette_.get();
}

void TGIFSubImage::AssignTo(TGraphic& dest) {
  auto* bitmap = dynamic_cast<TBitmap*>(&dest);
  if (!bitmap) throw EConvertError("Cannot assign a " + ClassName() + " to a " + dest.ClassName());
  if (TBitmap* own = GetBitmap())
    bitmap->Assign(*own);
  else
    bitmap->FreeImage();
}

TRect TGIFSubImage::ScaleRect(const TRect& rect) const {
  const int screenWidth = image_ ? image_->Width() : Width();
  const int screenHeight = image_ ? image_->Height() : Height();
  const int w = rect.Width(), h = rect.Height();
  return Rect(rect.Left + MulDiv(Left(), w, screenWidth), rect.Top + MulDiv(Top(), h, screenHeight),
              rect.Left + MulDiv(Left() + Width(), w, screenWidth),
              rect.Top + MulDiv(Top() + Height(), h, screenHeight));
}

void TGIFSubImage::Draw(TCanvas& canvas, const TRect& rect, bool doTransparent, bool doTile) {
  StretchDraw(canvas, doTile ? rect : ScaleRect(rect), doTransparent, doTile);
}

void TGIFSubImage::StretchDraw(TCanvas& canvas, const TRect& rect, bool doTransparent, bool doTile) {
  // HasMask may render again, so the bitmap is fetched after it.
  const bool transparent = doTransparent && transparent_ && HasMask();
  TBitmap* bitmap = GetBitmap();
  if (!bitmap || bitmap->Empty()) return;
  const TRect whole = Rect(0, 0, bitmap->Width(), bitmap->Height());
  const auto copy = [&](const TRect& dest) {
    if (transparent)
      canvas.MaskedCopyRect(dest, bitmap->Canvas(), whole, *mask_);
    else
      canvas.CopyRect(dest, bitmap->Canvas(), whole);
  };
  if (!doTile) {
    copy(rect);
    return;
  }
  // Tiles at the frame's own size, one per screen-sized cell of rect. Only tiles that can reach the canvas are
  // visited.
  const std::int64_t tileWidth = bitmap->Width(), tileHeight = bitmap->Height();
  const std::int64_t stepX = (image_ && image_->Width() > 0) ? image_->Width() : tileWidth;
  const std::int64_t stepY = (image_ && image_->Height() > 0) ? image_->Height() : tileHeight;
  const std::int64_t endX = std::min<std::int64_t>(rect.Right, canvas.Bitmap().Width());
  const std::int64_t endY = std::min<std::int64_t>(rect.Bottom, canvas.Bitmap().Height());
  for (std::int64_t x = FirstVisibleTile(std::int64_t(rect.Left) + Left(), stepX, tileWidth); x < endX; x += stepX) {
    for (std::int64_t y = FirstVisibleTile(std::int64_t(rect.Top) + Top(), stepY, tileHeight); y < endY; y += stepY)
      copy(Rect(static_cast<int>(x), static_cast<int>(y), static_cast<int>(x + tileWidth),
                static_cast<int>(y + tileHeight)));
  }
}

// ---- Document rendering ----

bool TGIFImage::GetDoDither() const {
  return drawOptions_.Contains(goDither) && (!drawOptions_.Contains(goAutoDither) || DoAutoDither);
}

HPALETTE TGIFImage::GetPalette() {
  if (paletteBusy_) RaiseGIFError(sNoColorTable);
  paletteBusy_ = true;
  const TScopeExit clearOnExit([this] { paletteBusy_ = false; });
  if (bitmap_) {
    if (HPALETTE own = bitmap_->Palette()) return own;
  }
  if (palette_) return palette_.get();
  if (GetDoDither()) {
    palette_.reset(EnsureGDIHandle(WebPalette()));
    return palette_.get();
  }
  if (header_.ColorMap().Count() > 0) {
    palette_.reset(EnsureGDIHandle(header_.ColorMap().ExportPalette()));
    return palette_.get();
  }
  if (images_.GetCount() > 0) return images_.GetImage(0)->GetPalette();
  return nullptr;
}

TBitmap* TGIFImage::GetBitmap() {
  if (images_.GetCount() == 0) return nullptr;
  if (bitmap_) return bitmap_.get();
  bitmap_ = std::make_unique<TBitmap>();
  bitmap_->OnChange = [this](TGraphic&) { Changed(); };
  try {
    TGIFSubImage* first = images_.GetImage(0);
    if (first->Width() == Width() && first->Height() == Height()) {
      if (TBitmap* frameBitmap = first->GetBitmap())
        bitmap_->Assign(*frameBitmap);
      else
        bitmap_->FreeImage();
      return bitmap_.get();
    }
    bitmap_->SetPalette(GetPalette());
    bitmap_->SetSize(Width(), Height());
    first->Draw(bitmap_->Canvas(), Rect(0, 0, Width(), Height()), false, false);
  } catch (...) {
    // A half-made cache is not kept.
    bitmap_.reset();
    throw;
  }
  return bitmap_.get();
}

TBitmap* TGIFImage::NewBitmap() {
  if (bitmap_) return bitmap_.get();
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetPalette(GetPalette());
  bitmap->SetSize(Width(), Height());
  bitmap->OnChange = [this](TGraphic&) { Changed(); };
  bitmap_ = std::move(bitmap);
  return bitmap_.get();
}

bool TGIFImage::AssignTo(TGraphic& dest) const {
  auto* bitmap = dynamic_cast<TBitmap*>(&dest);
  if (!bitmap) return TGraphic::AssignTo(dest);
  // The caches are made on demand even when the document is reached through a const reference.
  if (TBitmap* own = const_cast<TGIFImage*>(this)->GetBitmap())
    bitmap->Assign(*own);
  else
    bitmap->FreeImage();
  return true;
}
