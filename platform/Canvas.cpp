// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/Canvas.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/Palette.h"
#include "platform/PixelAccess.h"

namespace {

using pixelaccess::Is24;
using pixelaccess::IsIndexed;
using pixelaccess::PixelReader;
using pixelaccess::PixelWriter;

// The colour a bitmap holds after colour is written into it: the nearest table colour for indexed formats,
// the colour with its low bits dropped and widened again for 15 and 16 bits. Colour comparisons (flood fill
// borders, transparent colours) are made between such colours, as the device compares its own pixel values.
TColor StoredColour(const TBitmap& bitmap, TColor colour) {
  colour &= 0xFFFFFF;
  const TPixelFormat f = bitmap.PixelFormat();
  if (IsIndexed(f)) {
    const auto& table = bitmap.ColorTable();
    if (table.empty()) return clBlack;
    return EntryColor(
        table[static_cast<std::size_t>(NearestEntry(table.data(), static_cast<int>(table.size()), colour))]);
  }
  const auto widen5 = [](unsigned v) { return std::uint8_t(((v >> 3) << 3) | (v >> 5)); };
  const auto widen6 = [](unsigned v) { return std::uint8_t(((v >> 2) << 2) | (v >> 6)); };
  const unsigned r = GetRValue(colour), g = GetGValue(colour), b = GetBValue(colour);
  if (f == pf15bit) return RGB(widen5(r), widen5(g), widen5(b));
  if (f == pf16bit) return RGB(widen5(r), widen6(g), widen5(b));
  return colour;
}

// A raster operation of three operands: bit (P << 2 | S << 1 | D) of rop is the result for pattern bit P,
// source bit S and destination bit D; applied to every bit of the 24 colour bits.
TColor Rop3(std::uint8_t rop, TColor p, TColor s, TColor d) {
  switch (rop) {
    case 0xCC: return s;
    case 0x88: return s & d;
    case 0xEE: return s | d;
    case 0x66: return s ^ d;
    default: break;
  }
  std::uint32_t r = 0;
  for (int i = 0; i < 8; ++i) {
    if (((rop >> i) & 1) == 0) continue;
    r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
  }
  return r & 0xFFFFFF;
}

bool RopUsesSource(std::uint8_t rop) { return ((rop >> 2) & 0x33) != (rop & 0x33); }
bool RopUsesDest(std::uint8_t rop) { return ((rop >> 1) & 0x55) != (rop & 0x55); }

// Source offset (0 .. srcLen-1) of destination offset i (0 .. dstLen-1): the source pixel under the centre of
// the destination pixel, floor((i + 1/2) * srcLen / dstLen), in integers as floor((2i + 1) * srcLen / (2 dstLen)).
// A same-size copy maps i to i; a 2x enlargement repeats every pixel twice; a 2x shrink keeps the odd pixels.
// Lengths can reach 2^32 - 1 when a rectangle spans the whole int range, so the product needs 128 bits.
std::int64_t MapOffset(std::int64_t i, std::int64_t srcLen, std::int64_t dstLen, bool mirror) {
  const __int128 num = static_cast<__int128>(2 * i + 1) * srcLen;
  auto j = static_cast<std::int64_t>(num / (2 * static_cast<__int128>(dstLen)));
  return mirror ? srcLen - 1 - j : j;
}

struct Span {
  std::int64_t Lo, Hi;  // Lo < Hi
};

// Orders a rectangle's edges; returns whether they were given high-to-low.
bool Normalise(std::int64_t a, std::int64_t b, Span& out) {
  if (a <= b) {
    out = {a, b};
    return false;
  }
  out = {b, a};
  return true;
}

struct CopyOptions {
  std::uint8_t Rop = 0xCC;
  TColor Pattern = clWhite;
  bool SkipColour = false;  // source pixels of Transparent are not drawn
  TColor Transparent = 0;
  // Source pixels whose pixel at the same place in Mask is not black are not drawn; pixels beyond the mask are.
  const TBitmap* Mask = nullptr;
};

bool SameTableColours(const TBitmap& a, const TBitmap& b) {
  const auto& ta = a.ColorTable();
  const auto& tb = b.ColorTable();
  if (ta.size() != tb.size()) return false;
  for (std::size_t i = 0; i < ta.size(); ++i)
    if (EntryColor(ta[i]) != EntryColor(tb[i])) return false;
  return true;
}

// Where a stretching copy draws and reads: the destination rectangle clipped to the destination bitmap (X0..X1-1,
// Y0..Y1-1), and for each of its rows and columns the source row or column under its centre.
struct TStretch {
  Span Dx, Dy, Sx, Sy;
  std::int64_t Dw, Dh, Sw, Sh;
  bool MirrorX, MirrorY;  // destination and source given in opposite directions
  int X0, X1, Y0, Y1;

  // May lie outside the source bitmap.
  std::int64_t SourceColumn(int x) const { return Sx.Lo + MapOffset(x - Dx.Lo, Sw, Dw, MirrorX); }
  std::int64_t SourceRow(int y) const { return Sy.Lo + MapOffset(y - Dy.Lo, Sh, Dh, MirrorY); }
};

// False when the copy draws nothing: a rectangle without area, or a destination wholly outside dst.
bool PlanStretch(const TBitmap& dst, const TRect& dest, const TRect& source, TStretch& plan) {
  const bool flipDx = Normalise(dest.Left, dest.Right, plan.Dx), flipDy = Normalise(dest.Top, dest.Bottom, plan.Dy);
  const bool flipSx = Normalise(source.Left, source.Right, plan.Sx);
  const bool flipSy = Normalise(source.Top, source.Bottom, plan.Sy);
  plan.MirrorX = flipDx != flipSx;
  plan.MirrorY = flipDy != flipSy;
  plan.Dw = plan.Dx.Hi - plan.Dx.Lo;
  plan.Dh = plan.Dy.Hi - plan.Dy.Lo;
  plan.Sw = plan.Sx.Hi - plan.Sx.Lo;
  plan.Sh = plan.Sy.Hi - plan.Sy.Lo;
  if (plan.Dw == 0 || plan.Dh == 0 || plan.Sw == 0 || plan.Sh == 0) return false;

  plan.X0 = static_cast<int>(std::max<std::int64_t>(plan.Dx.Lo, 0));
  plan.X1 = static_cast<int>(std::min<std::int64_t>(plan.Dx.Hi, dst.Width()));
  plan.Y0 = static_cast<int>(std::max<std::int64_t>(plan.Dy.Lo, 0));
  plan.Y1 = static_cast<int>(std::min<std::int64_t>(plan.Dy.Hi, dst.Height()));
  return plan.X0 < plan.X1 && plan.Y0 < plan.Y1;
}

// Source column of each destination column in X0..X1-1; -1 where it falls outside the source bitmap.
void MapColumns(const TStretch& plan, const TBitmap& src, std::vector<int>& columns) {
  for (int x = plan.X0; x < plan.X1; ++x) {
    const std::int64_t c = plan.SourceColumn(x);
    columns[static_cast<std::size_t>(x - plan.X0)] = (c < 0 || c >= src.Width()) ? -1 : static_cast<int>(c);
  }
}

// The mask's row for one source row: column c of the source is held back where the mask is not black. Row is
// nullptr without a mask or below its last row.
struct TMaskRow {
  const PixelReader* Reader;
  const std::uint8_t* Row;
  int Width;
  bool Out(int c) const { return Row && c < Width && Reader->At(Row, c) != clBlack; }
};

// The row loops below write destination columns x0..x1-1 of drow from source row srow; columns holds the source
// column of each (from x0 on), -1 outside the source.

// A plain copy between 24-bit bitmaps: three bytes a pixel.
void CopyRow24(std::uint8_t* drow, const std::uint8_t* srow, const int* columns, int x0, int x1, TMaskRow mask) {
  for (int x = x0; x < x1; ++x) {
    const int c = columns[x - x0];
    if (c >= 0 && !mask.Out(c)) std::memcpy(drow + 3 * x, srow + 3 * c, 3);
  }
}

// A plain copy between indexed bitmaps of one format and the same colours: the indexes.
void CopyRowIndexes(std::uint8_t* drow, const std::uint8_t* srow, const int* columns, int x0, int x1, TMaskRow mask,
                    const PixelReader& srcReader, const PixelWriter& writer) {
  for (int x = x0; x < x1; ++x) {
    const int c = columns[x - x0];
    if (c >= 0 && !mask.Out(c)) writer.PutIndex(drow, x, srcReader.Index(srow, c));
  }
}

// Any other copy: each pixel through its colour and the raster operation. Without a source (srow unused) the
// operation reads the pattern and the destination alone.
void RasterRow(std::uint8_t* drow, const std::uint8_t* srow, const int* columns, int x0, int x1, TMaskRow mask,
               const CopyOptions& o, const PixelReader& srcReader, const PixelReader& dstReader, PixelWriter& writer) {
  const bool usesSource = RopUsesSource(o.Rop);
  const bool usesDest = RopUsesDest(o.Rop);
  for (int x = x0; x < x1; ++x) {
    TColor s = 0;
    if (usesSource) {
      const int c = columns[x - x0];
      if (c < 0 || mask.Out(c)) continue;
      s = srcReader.At(srow, c);
      if (o.SkipColour && s == o.Transparent) continue;
    }
    const TColor d = usesDest ? dstReader.At(drow, x) : 0;
    writer.Put(drow, x, Rop3(o.Rop, o.Pattern, s, d));
  }
}

// The stretching block transfer behind CopyRect and StretchDraw; src must not be dst.
void StretchCopy(TBitmap& dst, const TRect& dest, const TBitmap& src, const TRect& source, const CopyOptions& o) {
  TStretch plan;
  if (!PlanStretch(dst, dest, source, plan)) return;
  const bool usesSource = RopUsesSource(o.Rop);
  if (usesSource && src.Empty()) return;

  std::vector<int> columns(static_cast<std::size_t>(plan.X1 - plan.X0), 0);
  if (usesSource) MapColumns(plan, src, columns);

  const PixelReader srcReader(src), dstReader(dst);
  PixelWriter writer(dst);
  const TPixelFormat sf = src.PixelFormat(), df = dst.PixelFormat();
  const bool plainCopy = o.Rop == 0xCC && !o.SkipColour;
  const bool copyBytes24 = plainCopy && Is24(sf) && Is24(df);
  const bool copyIndexes = plainCopy && IsIndexed(sf) && sf == df && SameTableColours(src, dst);
  const TBitmap* mask = usesSource ? o.Mask : nullptr;
  const PixelReader maskReader(mask ? *mask : src);

  for (int y = plan.Y0; y < plan.Y1; ++y) {
    const std::uint8_t* srow = nullptr;
    TMaskRow maskRow{&maskReader, nullptr, mask ? mask->Width() : 0};
    if (usesSource) {
      const std::int64_t r = plan.SourceRow(y);
      if (r < 0 || r >= src.Height()) continue;
      srow = src.ScanLine(static_cast<int>(r));
      if (mask && r < mask->Height()) maskRow.Row = mask->ScanLine(static_cast<int>(r));
    }
    std::uint8_t* drow = dst.ScanLine(y);
    if (copyBytes24)
      CopyRow24(drow, srow, columns.data(), plan.X0, plan.X1, maskRow);
    else if (copyIndexes)
      CopyRowIndexes(drow, srow, columns.data(), plan.X0, plan.X1, maskRow, srcReader, writer);
    else
      RasterRow(drow, srow, columns.data(), plan.X0, plan.X1, maskRow, o, srcReader, dstReader, writer);
  }
}

// Fills the clipped rectangle with one colour, encoded once.
void FillColour(TBitmap& bitmap, std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom,
                TColor colour) {
  const int x0 = static_cast<int>(std::max<std::int64_t>(left, 0));
  const int x1 = static_cast<int>(std::min<std::int64_t>(right, bitmap.Width()));
  const int y0 = static_cast<int>(std::max<std::int64_t>(top, 0));
  const int y1 = static_cast<int>(std::min<std::int64_t>(bottom, bitmap.Height()));
  if (x0 >= x1 || y0 >= y1) return;
  PixelWriter writer(bitmap);
  const TPixelFormat f = bitmap.PixelFormat();
  const unsigned index = IsIndexed(f) ? writer.Nearest(colour) : 0;
  for (int y = y0; y < y1; ++y) {
    std::uint8_t* row = bitmap.ScanLine(y);
    if (IsIndexed(f)) {
      for (int x = x0; x < x1; ++x) writer.PutIndex(row, x, index);
    } else {
      for (int x = x0; x < x1; ++x) writer.Put(row, x, colour);
    }
  }
}

int Saturate(std::int64_t v) {
  return static_cast<int>(
      std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

TColor TCanvas::Pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= bitmap_.Width() || y >= bitmap_.Height()) return clNone;
  return bitmap_.GetPixelColor(x, y);
}

void TCanvas::SetPixel(int x, int y, TColor colour) {
  if (x < 0 || y < 0 || x >= bitmap_.Width() || y >= bitmap_.Height()) return;
  bitmap_.SetPixelColor(x, y, colour);
}

void TCanvas::FillRect(const TRect& rect) {
  if (Brush.Style == bsClear) return;
  FillColour(bitmap_, rect.Left, rect.Top, rect.Right, rect.Bottom, Brush.Color);
}

void TCanvas::FrameRect(const TRect& rect) {
  if (Brush.Style == bsClear || rect.Left >= rect.Right || rect.Top >= rect.Bottom) return;
  const std::int64_t l = rect.Left, t = rect.Top, r = rect.Right, b = rect.Bottom;
  FillColour(bitmap_, l, t, r, t + 1, Brush.Color);
  FillColour(bitmap_, l, b - 1, r, b, Brush.Color);
  FillColour(bitmap_, l, t, l + 1, b, Brush.Color);
  FillColour(bitmap_, r - 1, t, r, b, Brush.Color);
}

void TCanvas::CopyRect(const TRect& dest, TCanvas& source, const TRect& sourceRect) {
  CopyOptions options;
  options.Rop = static_cast<std::uint8_t>(CopyMode >> 16);
  options.Pattern = Brush.Color & 0xFFFFFF;
  if (&source.bitmap_ == &bitmap_) {
    // Overlapping source and destination: read from a snapshot so that no pixel is read after being written.
    TBitmap snapshot;
    snapshot.Assign(bitmap_);
    StretchCopy(bitmap_, dest, snapshot, sourceRect, options);
    return;
  }
  StretchCopy(bitmap_, dest, source.bitmap_, sourceRect, options);
}

void TCanvas::MaskedCopyRect(const TRect& dest, TCanvas& source, const TRect& sourceRect, const TBitmap& mask) {
  CopyOptions options;
  options.Mask = &mask;
  if (&source.bitmap_ == &bitmap_ || &mask == &bitmap_) {
    TBitmap snapshot;
    snapshot.Assign(bitmap_);
    if (&mask == &bitmap_) options.Mask = &snapshot;
    StretchCopy(bitmap_, dest, &source.bitmap_ == &bitmap_ ? snapshot : source.bitmap_, sourceRect, options);
    return;
  }
  StretchCopy(bitmap_, dest, source.bitmap_, sourceRect, options);
}

TBitmap TransparentMask(const TBitmap& bitmap) {
  TBitmap mask(bitmap.Width(), bitmap.Height(), pf1bit);
  mask.SetColorTable({ColorEntry(clBlack), ColorEntry(clWhite)});
  if (bitmap.Empty()) return mask;
  const TColor chosen = bitmap.TransparentColor();
  const TColor transparent =
      chosen == clNone ? bitmap.GetPixelColor(0, bitmap.Height() - 1) : StoredColour(bitmap, chosen);
  const PixelReader reader(bitmap);
  for (int y = 0; y < bitmap.Height(); ++y) {
    const std::uint8_t* row = bitmap.ScanLine(y);
    std::uint8_t* out = mask.ScanLine(y);
    std::memset(out, 0, static_cast<std::size_t>(mask.RowBytes()));
    for (int x = 0; x < bitmap.Width(); ++x)
      if (reader.At(row, x) == transparent) out[x >> 3] = static_cast<std::uint8_t>(out[x >> 3] | (0x80 >> (x & 7)));
  }
  return mask;
}

void TCanvas::Draw(int x, int y, TGraphic& graphic) {
  StretchDraw(Rect(x, y, Saturate(std::int64_t(x) + graphic.Width()), Saturate(std::int64_t(y) + graphic.Height())),
              graphic);
}

void TCanvas::StretchDraw(const TRect& rect, TGraphic& graphic) {
  auto* bitmap = dynamic_cast<TBitmap*>(&graphic);
  if (bitmap == nullptr) {
    graphic.Draw(*this, rect);
    return;
  }
  if (bitmap->Empty()) return;
  CopyOptions options;
  if (bitmap->Transparent()) {
    // Transparent drawing is a plain copy of the opaque pixels; the copy mode does not apply.
    options.SkipColour = true;
    const TColor chosen = bitmap->TransparentColor();
    options.Transparent =
        chosen == clNone ? bitmap->GetPixelColor(0, bitmap->Height() - 1) : StoredColour(*bitmap, chosen);
  } else {
    options.Rop = static_cast<std::uint8_t>(CopyMode >> 16);
    options.Pattern = Brush.Color & 0xFFFFFF;
  }
  const TRect whole = Rect(0, 0, bitmap->Width(), bitmap->Height());
  if (bitmap == &bitmap_) {
    TBitmap snapshot;
    snapshot.Assign(bitmap_);
    StretchCopy(bitmap_, rect, snapshot, whole, options);
    return;
  }
  StretchCopy(bitmap_, rect, *bitmap, whole, options);
}

void TCanvas::FloodFill(int x, int y, TColor colour, TFillStyle style) {
  const int w = bitmap_.Width(), h = bitmap_.Height();
  if (Brush.Style == bsClear || x < 0 || y < 0 || x >= w || y >= h) return;
  const TColor target = StoredColour(bitmap_, colour);
  const PixelReader reader(bitmap_);
  const auto fillable = [&](const std::uint8_t* row, int px) {
    return (reader.At(row, px) == target) == (style == fsSurface);
  };
  if (!fillable(bitmap_.ScanLine(y), x)) return;

  // One bit per pixel marks what has been filled, so that a brush of the surface colour (or of any colour other
  // than the border's) is never taken for fillable again. At most MaxPixels bits.
  std::vector<std::uint64_t> filled((static_cast<std::size_t>(w) * static_cast<std::size_t>(h) + 63) / 64, 0);
  const auto bit = [&](int px, int py) {
    return static_cast<std::size_t>(py) * static_cast<std::size_t>(w) + static_cast<std::size_t>(px);
  };
  const auto isFilled = [&](int px, int py) {
    const std::size_t b = bit(px, py);
    return (filled[b >> 6] >> (b & 63)) & 1u;
  };
  const auto markFilled = [&](int px, int py) {
    const std::size_t b = bit(px, py);
    filled[b >> 6] |= std::uint64_t(1) << (b & 63);
  };

  PixelWriter writer(bitmap_);
  const TPixelFormat f = bitmap_.PixelFormat();
  const unsigned brushIndex = IsIndexed(f) ? writer.Nearest(Brush.Color) : 0;
  const TColor brush = Brush.Color;

  // Scanline fill: each seed grows into the widest run of its row; the rows above and below contribute one seed
  // per run of fillable pixels next to it. Every pixel is filled once and seeds a bounded number of times.
  std::vector<std::pair<int, int>> seeds;
  seeds.emplace_back(x, y);
  while (!seeds.empty()) {
    const auto [sx, sy] = seeds.back();
    seeds.pop_back();
    if (isFilled(sx, sy)) continue;
    std::uint8_t* row = bitmap_.ScanLine(sy);
    int left = sx, right = sx;
    while (left > 0 && !isFilled(left - 1, sy) && fillable(row, left - 1)) --left;
    while (right + 1 < w && !isFilled(right + 1, sy) && fillable(row, right + 1)) ++right;
    for (int px = left; px <= right; ++px) {
      markFilled(px, sy);
      if (IsIndexed(f))
        writer.PutIndex(row, px, brushIndex);
      else
        writer.Put(row, px, brush);
    }
    for (const int ny : {sy - 1, sy + 1}) {
      if (ny < 0 || ny >= h) continue;
      const std::uint8_t* next = bitmap_.ScanLine(ny);
      bool inRun = false;
      for (int px = left; px <= right; ++px) {
        const bool open = !isFilled(px, ny) && fillable(next, px);
        if (open && !inRun) seeds.emplace_back(px, ny);
        inRun = open;
      }
    }
  }
}
