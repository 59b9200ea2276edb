// SPDX-License-Identifier: GPL-2.0-or-later
#include "gifimage/reduction/ReduceColors.h"

#include <optional>

#include "gifimage/common/Errors.h"
#include "gifimage/reduction/ColorLookup.h"
#include "gifimage/reduction/DIB.h"
#include "gifimage/reduction/Dbs.h"
#include "gifimage/reduction/DitherMethods.h"
#include "gifimage/reduction/Ditherers.h"
#include "gifimage/reduction/Palettes.h"
#include "gifimage/reduction/Quantizer.h"

namespace {

// The method's palette, made from the reader's pixels for the octree methods; nullptr for a method beyond the
// enumeration. The stock default palette may be returned: DeleteObject leaves it alone.
HPALETTE MakePalette(TColorReduction reduction, TDIBReader& reader, int reductionBits, HPALETTE customPalette) {
  switch (reduction) {
    case rmWindows20: return GetStockDefaultPalette();
    case rmWindows256: return MakeHalftonePalette();
    case rmWindowsGray: return MakeFourGrayPalette();
    case rmMonochrome: return MakeBlackWhitePalette();
    case rmGrayScale: return MakeGrayRampPalette();
    case rmNetscape: return WebPalette();
    case rmQuantize: return QuantizeToPalette(reader, 1 << reductionBits, 8, false);
    case rmQuantizeWindows: return BuildOptimizedPalette(reader.Bitmap(), 256, 8, true);
    case rmPalette: return CopyPalette(customPalette);
    case rmNone: break;
  }
  return nullptr;
}

std::unique_ptr<TColorLookup> MakeLookup(TColorReduction reduction, HPALETTE palette) {
  switch (reduction) {
    case rmMonochrome: return std::make_unique<TMonochromeLookup>(palette);
    case rmGrayScale: return std::make_unique<TGrayScaleLookup>(palette);
    case rmNetscape: return std::make_unique<TNetscapeColorLookup>(palette);
    case rmNone:
    case rmWindows20:
    case rmWindows256:
    case rmWindowsGray:
    case rmQuantize:
    case rmQuantizeWindows:
    case rmPalette: break;
  }
  return std::make_unique<TFastColorLookup>(palette);
}

}  // namespace

std::unique_ptr<TBitmap> ReduceColors(TBitmap& source, TColorReduction reduction, TDitherMode ditherMode,
                                      int reductionBits, HPALETTE customPalette, const TDitherOptions& ditherOptions) {
  auto result = std::make_unique<TBitmap>();
  if (reduction == rmNone) {
    result->Assign(source);
    result->SetPixelFormat(pf24bit);
    return result;
  }
  if (reduction == rmQuantize && (reductionBits < 1 || reductionBits > 8)) RaiseGIFError(sInvalidReductionBits);

  if (static_cast<std::int64_t>(source.Width()) * source.Height() > ReduceColorsLargePicture) {
    result->SetPixelFormat(pf1bit);
  }
  // Declared in the reverse of the clean-up order (lookup, ditherer, writer, reader, palette), so that their
  // destructors run in that order when anything raises; a raise also frees the result.
  PaletteHandle palette;
  std::optional<TDIBReader> reader;
  std::optional<TDIBWriter> writer;
  std::unique_ptr<TDitherEngine> ditherer;
  std::unique_ptr<TColorLookup> lookup;

  reader.emplace(source, pf24bit);
  if (reduction > rmPalette) return result;
  palette.reset(MakePalette(reduction, *reader, reductionBits, customPalette));
  lookup = MakeLookup(reduction, palette.get());
  if (lookup->EntryCount() == 0) return result;
  // A mode beyond the enumeration gives the empty result, as a palette that cannot be made does.
  if (!IsDitherMode(ditherMode)) return result;
  const int width = source.Width(), height = source.Height();
  writer.emplace(*result, pf8bit, width, height, palette.get());
  // A search takes the whole picture at once; where it does not serve the palette, its row-by-row stand-in runs.
  const bool searched = DitherMethodOf(ditherMode).Kind == dkSearch &&
                        HalftoneByDbs(*reader, *writer, width, height, palette.get(), ditherOptions);
  if (!searched) {
    ditherer = MakeDitherer(ditherMode, width, *lookup, ditherOptions, palette.get());
    for (int row = 0; row < height; ++row) ditherer->QuantizeRow(reader->RowAddress(row), writer->RowAddress(row));
  }

  lookup.reset();
  ditherer.reset();
  // Stored here rather than in the destructor so that a failing store reaches the caller.
  writer->Store();
  writer.reset();
  reader.reset();
  palette.reset();
  return result;
}
