// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The catalogues of the converter's own choices: the fittings, the grey modes, the light resampling averages and
// where it places the pixels, the grounds of transparent pixels and the kinds of wallpaper file, each a table in its
// enumeration's order, checked against its count. The command line, the project file, the remembered settings and the
// window read their names, captions and ranges here (the dithering methods have theirs in
// gifimage/reduction/DitherMethods.h, the filters in ResampleFilters).

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "converter/Tone.h"
#include "resample/Resample.h"

// The "Fitting" group's items (TConverterView::FittingIndex).
enum TFitting : std::uint8_t { ftFitWidth, ftFitHeight, ftCustomFit };
inline constexpr int FittingCount = ftCustomFit + 1;

struct TFittingChoice {
  TFitting Fitting;
  const char* Name;     // the command line's --fit and the project file's "fit"
  const char* Caption;  // the window's item, as designed
};
inline constexpr TFittingChoice Fittings[] = {
    {ftFitWidth, "width", "Fit width"},
    {ftFitHeight, "height", "Fit height"},
    {ftCustomFit, "custom", "Custom Fit"},
};

struct TGreyChoice {
  TGreyMode Mode;
  const char* Name;  // --grey and "grey"
};
inline constexpr TGreyChoice GreyModes[] = {{gmNearest, "nearest"}, {gmLuminance, "luminance"}};
inline constexpr int GreyModeCount = gmLuminance + 1;

struct TResampleLightChoice {
  TResampleLight Light;
  const char* Name;  // --resample-light and "resampleLight"
};
inline constexpr TResampleLightChoice ResampleLights[] = {{TResampleLight::CodeValues, "code"},
                                                          {TResampleLight::Linear, "linear"}};

struct TResampleAlignChoice {
  TResampleAlign Align;
  const char* Name;  // --resample-align and "resampleAlign"
};
inline constexpr TResampleAlignChoice ResampleAligns[] = {{TResampleAlign::Ends, "ends"},
                                                          {TResampleAlign::Areas, "areas"}};

// Indexed by TToneSettings::TransparentOnBackground.
struct TGroundChoice {
  bool OnBackground;
  const char* Name;  // --transparent-on and "transparentOn"
};
inline constexpr TGroundChoice Grounds[] = {{false, "white"}, {true, "background"}};

// The kinds of file a wallpaper is saved as (converter/WallpaperFile.h).
enum TWallpaperFileKind { wfBitmap, wfPng, wfGif, wfRaw, wfCHeader, wfBmp2, wfBmp4, wfPgm, wfGreyPng };
inline constexpr int WallpaperFileKindCount = wfGreyPng + 1;

struct TWallpaperFileChoice {
  TWallpaperFileKind Kind;
  const char* Extension;  // lower case, with its dot; nullptr for a kind only a format name chooses
  const char* Format;     // the command line's --format
};
inline constexpr TWallpaperFileChoice WallpaperFileKinds[] = {
    {wfBitmap, ".bmp", "bmp8"}, {wfPng, ".png", "png"}, {wfGif, ".gif", "gif"},
    {wfRaw, ".raw", "raw"},     {wfCHeader, ".h", "c"}, {wfBmp2, nullptr, "bmp2"},
    {wfBmp4, nullptr, "bmp4"},  {wfPgm, ".pgm", "pgm"}, {wfGreyPng, nullptr, "png-grey"},
};

namespace choicesdetail {

template <class Row, std::size_t N, class Key>
constexpr bool InOrder(const Row (&rows)[N], Key Row::*key) {
  for (std::size_t i = 0; i < N; ++i)
    if (static_cast<std::size_t>(rows[i].*key) != i) return false;
  return true;
}

}  // namespace choicesdetail

static_assert(std::size(Fittings) == FittingCount && choicesdetail::InOrder(Fittings, &TFittingChoice::Fitting));
static_assert(std::size(GreyModes) == GreyModeCount && choicesdetail::InOrder(GreyModes, &TGreyChoice::Mode));
static_assert(std::size(Grounds) == 2 && choicesdetail::InOrder(Grounds, &TGroundChoice::OnBackground));
static_assert(std::size(ResampleLights) == 2 && choicesdetail::InOrder(ResampleLights, &TResampleLightChoice::Light));
static_assert(std::size(ResampleAligns) == 2 && choicesdetail::InOrder(ResampleAligns, &TResampleAlignChoice::Align));
static_assert(std::size(WallpaperFileKinds) == WallpaperFileKindCount &&
              choicesdetail::InOrder(WallpaperFileKinds, &TWallpaperFileChoice::Kind));
