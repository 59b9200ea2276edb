// SPDX-License-Identifier: GPL-2.0-or-later
// JPEG reading: any input either loads or raises one of our exceptions; a picture that loads hands out a 24-bit
// bitmap of its size. Its rows read a band at a time (the command line's way) give the same verdict and bytes, but
// for a damaged file: the rows stop with EJpegDamaged at the decoder's first warning (the converter then decodes the
// file whole), where the whole decode shows what it holds, with a warning when rows are lost.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/Errors.h"
#include "platform/JpegImage.h"
#include "platform/Stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // 4 million pixels keep each run small; the limit itself is tested, not fuzzed.
  const TPictureLimits limits{std::int64_t(1) << 22};
  std::string wholeMessage;
  std::vector<std::uint8_t> wholeRows;
  bool wholeWarned = false;
  try {
    TBytesStream stream(data, size);
    TJpegImage jpeg;
    jpeg.SetPictureLimits(limits);
    jpeg.LoadFromStream(stream);
    TBitmap bitmap;
    bitmap.Assign(jpeg);
    if (bitmap.Width() != jpeg.Width() || bitmap.Height() != jpeg.Height() || bitmap.PixelFormat() != pf24bit ||
        jpeg.Empty())
      std::abort();
    wholeWarned = !jpeg.Warnings().empty();
    for (int y = 0; y < bitmap.Height(); ++y)
      wholeRows.insert(wholeRows.end(), bitmap.ScanLine(y), bitmap.ScanLine(y) + 3 * bitmap.Width());
  } catch (const Exception& e) {
    wholeMessage = e.Message();
  }

  std::string rowsMessage;
  std::vector<std::uint8_t> rows;
  try {
    const std::unique_ptr<TRowSource> source = OpenJpegRows(data, size, limits);
    if (source == nullptr) return 0;  // CMYK and YCCK: the whole decode only
    const int rowBytes = 3 * source->Width();
    std::vector<std::uint8_t> band(static_cast<std::size_t>(rowBytes) * 7);
    for (int count; (count = source->Read(band.data(), rowBytes, 7)) > 0;)
      rows.insert(rows.end(), band.begin(), band.begin() + std::ptrdiff_t(count) * rowBytes);
    if (rows.size() != static_cast<std::size_t>(rowBytes) * source->Height()) std::abort();
  } catch (const EJpegDamaged&) {
    return 0;
  } catch (const Exception& e) {
    rowsMessage = e.Message();
  }
  if (wholeWarned) return 0;  // the whole decode salvaged rows of a damaged file, which the rows do not read past
  if (rowsMessage != wholeMessage || (wholeMessage.empty() && rows != wholeRows)) std::abort();
  return 0;
}
