// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/Composite.h"

#include <algorithm>
#include <cstdio>

#include "gifimage/document/Extensions.h"
#include "gifimage/document/GIFImageDocument.h"
#include "gifimage/document/GIFItem.h"

namespace testsupport {

// Reports only the first difference in row order, and where may be null.
bool SameRgba(const RgbaCanvas& ours, const RgbaCanvas& theirs, std::string* where) {
  if (ours.Width != theirs.Width || ours.Height != theirs.Height || ours.Pixels.size() != theirs.Pixels.size()) {
    if (where) *where = "size differs";
    return false;
  }
  for (std::size_t i = 0; i < ours.Pixels.size(); i += 4) {
    const std::uint8_t* a = &ours.Pixels[i];
    const std::uint8_t* b = &theirs.Pixels[i];
    // Colour under zero alpha is invisible, so two fully transparent pixels match whatever their
    // RGB.
    if (a[3] == 0 && b[3] == 0) continue;
    if (std::equal(a, a + 4, b)) continue;
    if (where) {
      // Turns the byte offset into a pixel number: on a canvas 4 wide, offset 36 is pixel 9,
      // reported as 1,2.
      const int p = static_cast<int>(i / 4);
      char text[96];
      std::snprintf(text, sizeof text, "%d,%d ours %d,%d,%d,%d theirs %d,%d,%d,%d", p % ours.Width, p / ours.Width,
                    a[0], a[1], a[2], a[3], b[0], b[1], b[2], b[3]);
      *where = text;
    }
    return false;
  }
  return true;
}

namespace {

struct Rect {
  int x0, y0, x1, y1;  // clipped to the canvas, exclusive ends
};

// Limits the frame at the right and bottom edges: on a canvas 10 wide, a frame at 8 that is 5 wide
// covers 8 to 10. One wholly beyond an edge gets equal ends, so loops over it do nothing.
Rect Clip(const TGIFSubImage& frame, const RgbaCanvas& canvas) {
  return {std::min(frame.Left(), canvas.Width), std::min(frame.Top(), canvas.Height),
          std::min(frame.Left() + frame.Width(), canvas.Width), std::min(frame.Top() + frame.Height(), canvas.Height)};
}

void Draw(TGIFSubImage& frame, RgbaCanvas& canvas) {
  const TGIFColorMap& colors = frame.GetActiveColorMap();
  const TGIFGraphicControlExtension* gce = frame.GraphicControlExtension();
  // No byte index equals -1, so without a transparent colour every pixel is drawn.
  const int transparent = gce && gce->GetTransparent() ? gce->GetTransparentColorIndex() : -1;
  const Rect r = Clip(frame, canvas);
  for (int y = r.y0; y < r.y1; ++y) {
    // Steps by the frame's full width, since clipping shortens the copied part but not the stored
    // rows.
    const std::uint8_t* row = frame.Data() + static_cast<std::size_t>(y - frame.Top()) * frame.Width();
    for (int x = r.x0; x < r.x1; ++x) {
      const int index = row[x - frame.Left()];
      // Leaves whatever earlier frames put there.
      if (index == transparent) continue;
      std::uint8_t* out = &canvas.Pixels[(static_cast<std::size_t>(y) * canvas.Width + x) * 4];
      if (index < colors.Count()) {
        out[0] = colors[index].Red;
        out[1] = colors[index].Green;
        out[2] = colors[index].Blue;
      } else {
        // An index past the colour map becomes opaque black.
        out[0] = out[1] = out[2] = 0;
      }
      out[3] = 255;
    }
  }
}

// Zeroes alpha too, so the area turns transparent rather than taking a background colour.
void ClearRect(const TGIFSubImage& frame, RgbaCanvas& canvas) {
  const Rect r = Clip(frame, canvas);
  for (int y = r.y0; y < r.y1; ++y)
    std::fill_n(&canvas.Pixels[(static_cast<std::size_t>(y) * canvas.Width + r.x0) * 4],
                static_cast<std::size_t>(r.x1 - r.x0) * 4, std::uint8_t{0});
}

}  // namespace

std::vector<RgbaCanvas> CompositeFrames(TGIFImage& gif, bool eachImage) {
  RgbaCanvas canvas;
  canvas.Width = gif.Width();
  canvas.Height = gif.Height();
  canvas.Pixels.assign(static_cast<std::size_t>(canvas.Width) * canvas.Height * 4, 0);

  std::vector<TGIFSubImage*> images;
  // Dropping empty images here makes the last-image test below refer to the last one drawn.
  for (int i = 0; i < gif.Images().GetCount(); ++i)
    if (!gif.Images().GetImage(i)->GetEmpty()) images.push_back(gif.Images().GetImage(i));

  std::vector<RgbaCanvas> shown;
  const TGIFSubImage* previous = nullptr;
  int previousDisposal = dmNone;
  RgbaCanvas saved;
  for (std::size_t i = 0; i < images.size(); ++i) {
    TGIFSubImage& frame = *images[i];
    // A frame is disposed of only when the next one arrives, so its own snapshot still shows it.
    if (previous && previousDisposal == dmBackground) ClearRect(*previous, canvas);
    if (previous && previousDisposal == dmPrevious) canvas = saved;
    const TGIFGraphicControlExtension* gce = frame.GraphicControlExtension();
    const int disposal = gce ? gce->GetDisposal() : dmNone;
    // Has to come after the previous frame's disposal and before Draw, so that saved holds the
    // canvas without this frame.
    if (disposal == dmPrevious) saved = canvas;
    Draw(frame, canvas);
    // Unless eachImage is set, frames without a delay merge into the next snapshot: delays 0, 0,
    // 10 give one canvas. The last image always yields one, even with no delay.
    if (eachImage || (gce && gce->GetDelay() != 0) || i + 1 == images.size()) shown.push_back(canvas);
    previous = &frame;
    previousDisposal = disposal;
  }
  // A file without images still shows its (empty) screen once.
  if (shown.empty()) shown.push_back(canvas);
  return shown;
}

}  // namespace testsupport
