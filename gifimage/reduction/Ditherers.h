// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Error-diffusion ditherers: turn rows of 24-bit pixels into palette indexes through a colour lookup.
//
// Every ditherer walks the picture in serpentine order. Calling contract: for each picture row from top to
// bottom, process the pixel in Column() while 0 <= Column() < Width(), moving the source and destination by one
// pixel in Direction() after each pixel; then call StartNextRow. The first row runs from column 0 to width - 1,
// the second from width - 1 to 0, and so on. QuantizeRow does exactly that for one whole row.
//
// Errors are kept as integer weighted sums (units of 1/16, 1/42, 1/32, 1/48, 1/200, 1/8 or 1/4 of a level) in rows of
// signed 32-bit slots and divided once, when the pixel they belong to is processed. The kernel ditherers map
// column c to slot c + 3 of every row in both directions; the margins take the error aimed beyond the row ends,
// and no pixel reads them. TFloydSteinbergDitherer uses slot c in left-to-right rows and slot c + 2 in
// right-to-left rows.
//
// A ditherer serves one picture of one width, with one lookup that it references but does not own. The concrete
// classes are final; QuantizeRow runs the whole row with the lookup's concrete class resolved once per row, so
// neither the ditherer nor the lookup is dispatched virtually per pixel.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "gifimage/common/DitherOptions.h"
#include "gifimage/common/Enums.h"
#include "gifimage/reduction/ColorLookup.h"
#include "gifimage/reduction/DitherKernels.h"

// Nearest colour, no diffusion (dmNearest), and the base of every ditherer.
class TDitherEngine {
 public:
  // Raises EOutOfMemory (in the subclasses) when the error rows cannot be allocated. A negative width counts as 0.
  TDitherEngine(int width, TColorLookup& lookup);
  virtual ~TDitherEngine() = default;
  TDitherEngine(const TDitherEngine&) = delete;
  TDitherEngine& operator=(const TDitherEngine&) = delete;

  // +1 left to right, -1 right to left.
  int Direction() const { return FDirection; }
  // The column of the next pixel.
  int Column() const { return FColumn; }
  int Width() const { return FWidth; }

  // Quantizes the pixel at Column(): returns its palette index, writes the chosen colour to the out bytes,
  // diffuses the error and moves Column() one step in Direction(). Call it only while 0 <= Column() < Width():
  // the error positions are not checked per pixel.
  virtual std::uint8_t QuantizePixel(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t& outRed,
                                     std::uint8_t& outGreen, std::uint8_t& outBlue);
  // Ends the row and prepares the next one, reversing the scan direction.
  virtual void StartNextRow();
  // Moves Column() one step in Direction() and does nothing else: the diffusing ditherers' error positions move
  // only when a pixel is quantized.
  void AdvanceColumn() { FColumn += FDirection; }

  // Follows the calling contract for one row and then calls StartNextRow. source is column 0 of a row of
  // Width() pixels of blue, green, red; dest is column 0 of a row of Width() index bytes. Pixels from Column()
  // on in the scan direction are written; the others are left as they are. Every ditherer overrides it with a
  // loop over its own step.
  virtual void QuantizeRow(const std::uint8_t* source, std::uint8_t* dest);

 protected:
  // Calls f with the lookup as its own final class, or as TColorLookup for any other class.
  template <class F>
  decltype(auto) WithLookup(F&& f);
  // The per-row loop of the calling contract; step(red, green, blue) quantizes one pixel and returns its index.
  template <class PixelStep>
  void RunRow(const std::uint8_t* source, std::uint8_t* dest, PixelStep step);

  int FDirection = 1;
  int FColumn = 0;
  int FWidth = 0;
  TColorLookup* FLookup;

 private:
  enum class TLookupKind : std::uint8_t { Other, Fast, Netscape, GrayScale, Monochrome };

  template <class L>
  std::uint8_t Step(L& lookup, std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t& outRed,
                    std::uint8_t& outGreen, std::uint8_t& outBlue);

  TLookupKind FLookupKind = TLookupKind::Other;
};

// Floyd-Steinberg: 7/16 of a pixel's error to the next pixel of its row; 3/16, 5/16 and 1/16 gathered through
// the running values into the error row that the next picture row reads.
class TFloydSteinbergDitherer final : public TDitherEngine {
 public:
  TFloydSteinbergDitherer(int width, TColorLookup& lookup);

  std::uint8_t QuantizePixel(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t& outRed,
                             std::uint8_t& outGreen, std::uint8_t& outBlue) override;
  void StartNextRow() override;
  void QuantizeRow(const std::uint8_t* source, std::uint8_t* dest) override;

 private:
  // Per channel: carried is the share of the previous pixel's error for the next pixel of the row, previous
  // that pixel's error, pending the part already gathered of the next row's total for the slot written next.
  struct TRunning {
    int Carried = 0;
    int Previous = 0;
    int Pending = 0;
  };

  // count pixels from Column() in direction Dir, with the running values in locals for the whole span.
  template <int Dir, class M>
  void RunSpan(const M& match, const std::uint8_t* pixel, std::uint8_t* out, int count);

  // Red, green and blue slots interleaved, 3 x (Width() + 2) in all: slot p of channel c is FErrors[3p + c].
  std::vector<std::int32_t> FErrors;
  // The slot of the next pixel, the same for all three channels.
  int FPosition = 0;
  TRunning FRunning[3];
};

// Base of the ditherers that spread by a kernel table: every one but Floyd-Steinberg. QuantizePixel adds each
// share to its slot as it goes (the plain form, kept as the reference); QuantizeRow gathers the shares of a span
// in a window of running sums that moves along with the pixel and writes each slot once, when no later pixel of
// the span reaches it. Both leave the same slots behind, so they may be mixed within a row.
class TKernelDitherer : public TDitherEngine {
 public:
  void StartNextRow() override;
  int Divisor() const { return FDivisor; }

 protected:
  // rows: the picture rows the kernel reaches, its own included (2 to 4).
  TKernelDitherer(int width, TColorLookup& lookup, int divisor, int rows);

  // QuantizePixel and QuantizeRow of the subclasses, with their kernel (a type that names its table) resolved at
  // compile time.
  template <class Kernel>
  std::uint8_t QuantizePixelWith(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t& outRed,
                                 std::uint8_t& outGreen, std::uint8_t& outBlue);
  template <class Kernel>
  void QuantizeRowWith(const std::uint8_t* source, std::uint8_t* dest);

 private:
  template <class Kernel, class L>
  std::uint8_t Step(L& lookup, std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t& outRed,
                    std::uint8_t& outGreen, std::uint8_t& outBlue);
  // count pixels from Column() in direction Dir.
  template <class Kernel, int Dir, class M>
  void RunSpan(const M& match, const std::uint8_t* pixel, std::uint8_t* out, int count);

  int FDivisor;
  int FRowCount;
  // FRowCount rows of Width() + 6 slots of four lanes (red, green, blue, unused), in one block: lane c of slot p
  // of row k is FRows[k][4p + c]. Rows are rotated by exchanging these pointers.
  std::vector<std::int32_t> FErrors;
  std::int32_t* FRows[4] = {};
  int FPosition = 3;
};

// A ditherer of a kernel table of DitherKernels.h (the catalogue's rows name them).
template <const TKernelTable& Kernel>
class TTableDitherer final : public TKernelDitherer {
 public:
  TTableDitherer(int width, TColorLookup& lookup);
  std::uint8_t QuantizePixel(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t& outRed,
                             std::uint8_t& outGreen, std::uint8_t& outBlue) override;
  void QuantizeRow(const std::uint8_t* source, std::uint8_t* dest) override;
};

using TStuckiDitherer = TTableDitherer<StuckiKernel>;
using TSierraDitherer = TTableDitherer<SierraKernel>;
using TJaJuNiDitherer = TTableDitherer<JaJuNiKernel>;
using TAtkinsonDitherer = TTableDitherer<AtkinsonKernel>;
using TSierra2Ditherer = TTableDitherer<Sierra2Kernel>;
using TSierraLiteDitherer = TTableDitherer<SierraLiteKernel>;
using TSteveArcheDitherer = TTableDitherer<SteveArcheKernel>;
using TBurkesDitherer = TTableDitherer<BurkesKernel>;

// The ditherer of a mode for a picture of width pixels, built from the mode's row of the dithering catalogue
// (DitherMethods.h); a value beyond the enumeration raises EInvalidArgument. lookup answers
// in sRGB (and must outlive the ditherer); palette (read during construction only) is the palette lookup stands
// for, needed by linear light and by the ordered modes (nullptr: no entries).
//
// With neutral options every mode is the class above (dmBayer4 and dmBayer8 are the ordered ditherer). Otherwise
// the diffusing modes run through one ditherer that takes the same kernels with strength and linear light:
// - Strength S multiplies every share by S/100: the weighted sums are kept in units of 1/(100 x divisor) and
//   rounded as above, so S = 100 gives exactly the kernel's own results and S = 0 exactly dmNearest's.
// - Linear light: pixels are decoded to linear light (SRGBToLinear, 0 to 65535), corrected, clamped, matched
//   against the palette in linear light and their error measured there; lookup is not asked. A palette of greys
//   only takes one value per pixel, its luminance (LinearLuminance): that is corrected, clamped, matched to the
//   grey of nearest light (TGreyLevels: options.PaletteLight, else the sRGB decoding) and its error alone spread,
//   so a grey pixel (its luminance its own light) is diffused as its three equal channels would be. Any other
//   palette, the fixed ones too, is searched by distance in linear light over the three channels
//   (TLinearLookup), and PaletteLight is not read.
// Ordered dithering (dmBayer4, dmBayer8) compares with the standard Bayer index matrix M (n x n, n = 4 or 8)
// at (column mod n, row mod n), threshold t = (M + 1/2) / n^2:
// - A palette of greys only (the four greys, black and white, the grey ramp): the pixel's grey is its
//   luminance (red x 77 + green x 150 + blue x 29) / 256, a grey pixel's own value. Between the palette's two
//   adjacent greys lo <= grey < hi it becomes hi when (grey - lo) > t x (hi - lo), else lo; outside the greys'
//   range the nearest end. The palette's lowest index of each grey is used. With linear light the same rule
//   holds in light, so an area keeps its mean light: the pixel's luminance in linear light (LinearLuminance)
//   against the greys' light (TGreyLevels: options.PaletteLight, else the sRGB decoding).
// - Any other palette: each channel is offset by (t - 1/2) x step, step = 255 / (L - 1) where L^3 is the cube
//   nearest the palette's size (at least 2 levels; 51 for the 216-colour web cube and 256 colours), clamped to a
//   byte and given to lookup; on a colour cube that is per-channel ordered dithering between adjacent levels.
//   Linear light has no effect there.
// dmDbs searches the whole picture, which ReduceColors does itself (Dbs.h) for the palettes it serves; its
// ditherer here is the row-by-row stand-in ReduceColors uses for any other palette: Floyd-Steinberg in linear
// light at full strength, whatever options.Strength and options.LinearLight say.
std::unique_ptr<TDitherEngine> MakeDitherer(TDitherMode mode, int width, TColorLookup& lookup,
                                            const TDitherOptions& options = {}, HPALETTE palette = nullptr);

template <class F>
decltype(auto) TDitherEngine::WithLookup(F&& f) {
  switch (FLookupKind) {
    case TLookupKind::Fast: return f(static_cast<TFastColorLookup&>(*FLookup));
    case TLookupKind::Netscape: return f(static_cast<TNetscapeColorLookup&>(*FLookup));
    case TLookupKind::GrayScale: return f(static_cast<TGrayScaleLookup&>(*FLookup));
    case TLookupKind::Monochrome: return f(static_cast<TMonochromeLookup&>(*FLookup));
    case TLookupKind::Other: break;
  }
  return f(*FLookup);
}

template <class PixelStep>
void TDitherEngine::RunRow(const std::uint8_t* source, std::uint8_t* dest, PixelStep step) {
  while (FColumn >= 0 && FColumn < FWidth) {
    const int column = FColumn;
    const std::uint8_t* pixel = source + 3 * static_cast<std::ptrdiff_t>(column);
    dest[column] = step(pixel[2], pixel[1], pixel[0]);
  }
  StartNextRow();
}
