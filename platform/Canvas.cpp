#include "platform/Canvas.h"

#include <algorithm>

#include "platform/Bitmap.h"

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
  const int left = std::max(rect.Left, 0), right = std::min(rect.Right, bitmap_.Width());
  const int top = std::max(rect.Top, 0), bottom = std::min(rect.Bottom, bitmap_.Height());
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) bitmap_.SetPixelColor(x, y, Brush.Color);
}

// Completed with the canvas work; kept so that everything links meanwhile.
void TCanvas::FrameRect(const TRect&) {}
void TCanvas::CopyRect(const TRect&, TCanvas&, const TRect&) {}
void TCanvas::Draw(int, int, TGraphic&) {}
void TCanvas::StretchDraw(const TRect&, TGraphic&) {}
void TCanvas::FloodFill(int, int, TColor, TFillStyle) {}
