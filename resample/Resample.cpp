#include "resample/Resample.h"

#include <new>

#include "platform/Errors.h"
#include "resample/ResampleDetail.h"

namespace resample_detail {

void StrecthWith(TBitmap& source, TBitmap& dest, ResampleFilterProc filter, float width, const TPasses& passes,
                 TSimdLevel level, const TRect* area) {
  const int sw = area != nullptr ? area->Width() : source.Width();
  const int sh = area != nullptr ? area->Height() : source.Height();
  if (sw < 1 || sh < 1) throw EInvalidGraphic("Source bitmap too small");
  const int dw = dest.Width();
  const int dh = dest.Height();
  if (dw < 1 || dh < 1) throw EInvalidGraphic("Destination bitmap too small");
  // The work image is a bitmap of its own, so the platform's size limit applies to it.
  if (static_cast<std::int64_t>(dw) * sh > TBitmap::MaxPixels) throw EOutOfResources(SOutOfResources);

  // Every byte of the work image is written by the horizontal pass before the vertical one reads it.
  TPixelMemory workBits;
  try {
    workBits = TPixelMemory(static_cast<std::size_t>(dw) * 3 * static_cast<std::size_t>(sh));
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory(SOutOfMemory);
  }

  if (area == nullptr) source.SetPixelFormat(pf24bit);
  dest.SetPixelFormat(pf24bit);
  // Rows are addressed by index from the first row, so one-row pictures need no second row.
  std::uint8_t* first = source.Bits();
  if (area != nullptr)
    first += static_cast<std::ptrdiff_t>(area->Top) * source.RowBytes() + 3 * static_cast<std::ptrdiff_t>(area->Left);
  const TPlane in{first, source.RowBytes(), sw, sh};
  const TPlane work{workBits.data(), 3 * std::ptrdiff_t(dw), dw, sh};
  const TPlane out{dest.Bits(), dest.RowBytes(), dw, dh};

  passes.Horizontal(in, work, BuildContributors(sw, dw, filter, width), level);
  passes.Vertical(work, out, BuildContributors(sh, dh, filter, width), level);
}

}  // namespace resample_detail

void Strecth(TBitmap& source, TBitmap& dest, ResampleFilterProc filter, float width) {
  resample_detail::StrecthFast(source, dest, filter, width, resample_detail::BestSimdLevel());
}

void StrecthArea(TBitmap& source, const TRect& area, TBitmap& dest, ResampleFilterProc filter, float width) {
  if (source.PixelFormat() != pf24bit && source.PixelFormat() != pfDevice)
    throw EInvalidArgument("Strecth of an area needs a 24-bit source");
  if (area.Left < 0 || area.Top < 0 || area.Right > source.Width() || area.Bottom > source.Height())
    throw EInvalidArgument("Strecth area outside the source bitmap");
  resample_detail::StrecthWith(source, dest, filter, width,
                               {resample_detail::HorizontalFast, resample_detail::VerticalFast},
                               resample_detail::BestSimdLevel(), &area);
}
