// SPDX-License-Identifier: GPL-2.0-or-later
#include "converter/SettingsSchema.h"

#include <charconv>
#include <cmath>
#include <iterator>
#include <type_traits>

#include "converter/Choices.h"
#include "gifimage/reduction/DitherMethods.h"
#include "platform/Graphic.h"
#include "resample/Resample.h"

namespace {

// As --offset: keeps origin + frame size inside 32 bits.
constexpr double MaxCropOrigin = 1000000000;

template <class Row, std::size_t N>
std::vector<std::string> NamesOf(const Row (&rows)[N]) {
  std::vector<std::string> names;
  for (const Row& row : rows) names.emplace_back(row.Name);
  return names;
}

std::vector<std::string> FilterNames() {
  std::vector<std::string> names;
  for (int i = 0; i < ResampleFilterCount; ++i) names.push_back(LowerCase(ResampleFilters[i].Name));
  return names;
}

// A setting's value from the schema's number: a whole number for every field but a real one.
template <class T>
T FromNumber(double value) {
  if constexpr (std::is_floating_point_v<T>) {
    return value;
  } else {
    return static_cast<T>(static_cast<long long>(value));
  }
}

constexpr double Last(std::size_t count) { return static_cast<double>(count) - 1; }

// Get and Set of a field of TRenderSettings, as numbers.
#define KORVANA_FIELD(field, type)                                       \
  [](const TRenderSettings& s) { return static_cast<double>(s.field); }, \
      [](TRenderSettings& s, double v) { s.field = FromNumber<type>(v); }

// clang-format off
const TSettingRow kRows[] = {
    {"width", "wall/width", sfValue, cfSize, nullptr, stWhole, 1, DesignDevice.MaxWidth,
     KORVANA_FIELD(WallWidth, int), nullptr, nullptr, nullptr, nullptr, nullptr},
    {"height", "wall/height", sfValue, cfSize, nullptr, stWhole, 1, DesignDevice.MaxHeight,
     KORVANA_FIELD(WallHeight, int), nullptr, nullptr, nullptr, nullptr, nullptr},
    {"keepProportions", "wall/keepProportions", sfValue, cfFitting, nullptr, stBool, 0, 1,
     KORVANA_FIELD(KeepProportions, bool), nullptr, nullptr, nullptr, nullptr, nullptr},
    {"fit", "wall/fitting", sfValue, cfFitting, nullptr, stChoice, 0, Last(std::size(Fittings)),
     KORVANA_FIELD(Fitting, int), [] { return NamesOf(Fittings); }, nullptr, nullptr, nullptr, nullptr},
    {"filter", "wall/filter", sfValue, cfOwn, "-f,--filter", stChoice, 0, Last(ResampleFilterCount),
     KORVANA_FIELD(Filter, int), FilterNames, "Resampling filter", "filter", "", nullptr},
    {"dither", "dither/method", sfMoreItem, cfOwn, "-d,--dither", stChoice, 0, Last(std::size(DitherMethods)),
     KORVANA_FIELD(DitherMode, TDitherMode), [] { return NamesOf(DitherMethods); }, "Dithering to the four greys",
     "dither", "", nullptr},
    {"strength", "dither/strength", sfValue, cfOwn, "--strength", stWhole, 0, 100,
     KORVANA_FIELD(DitherOptions.Strength, int), nullptr,
     "Share of each pixel's error that the diffusing dithers spread, in percent, 0 to 100 (0 gives what nearest "
     "gives); nearest and bayer ignore it", nullptr, nullptr, "N"},
    {"linear", "dither/linear", sfValue, cfOwn, "--linear", stBool, 0, 1,
     KORVANA_FIELD(DitherOptions.LinearLight, bool), nullptr,
     "Diffuse errors in linear light and choose colours there, so dithered areas keep the original's brightness "
     "(off by default; bayer uses it with grey palettes only)", nullptr, nullptr, nullptr},
    {"background", "wall/background", sfGreyIndex, cfOwn, "-b,--background", stGrey, 0, 255,
     KORVANA_FIELD(BackgroundLevel, int), nullptr, "Background grey: ", "background", nullptr, "LEVEL"},
    {"brightness", "tone/brightness", sfValue, cfOwn, "--brightness", stWhole, TToneSettings::MinLevel,
     TToneSettings::MaxLevel, KORVANA_FIELD(Tone.Brightness, int), nullptr,
     "Brightness of the picture, -100 to 100: added to every channel as that percentage of full scale", nullptr,
     nullptr, "N"},
    {"contrast", "tone/contrast", sfValue, cfOwn, "--contrast", stWhole, TToneSettings::MinLevel,
     TToneSettings::MaxLevel, KORVANA_FIELD(Tone.Contrast, int), nullptr,
     "Contrast of the picture, -100 to 100: distances from middle grey times 2^(N/25)", nullptr, nullptr, "N"},
    {"gamma", "tone/gamma", sfHundredths, cfOwn, "--gamma", stReal, TToneSettings::MinGamma, TToneSettings::MaxGamma,
     KORVANA_FIELD(Tone.Gamma, double), nullptr,
     "Midtones of the picture, 0.2 to 5: each channel raised to 1/G after brightness and contrast (above 1 "
     "lightens)", "gamma", nullptr, "G"},
    {"autoTone", "tone/auto", sfValue, cfOwn, "--auto-tone", stBool, 0, 1, KORVANA_FIELD(Tone.Auto, bool), nullptr,
     "Choose brightness, contrast and gamma from the picture: its darkest and brightest 0.5 % go to black and "
     "white, its median luminance to middle grey", nullptr, nullptr, nullptr},
    {"grey", "tone/luminance", sfChoiceBool, cfOwn, "--grey", stChoice, 0, Last(std::size(GreyModes)),
     KORVANA_FIELD(Tone.GreyMode, TGreyMode), [] { return NamesOf(GreyModes); }, "How colours become grey",
     "grey mode", " (nearest leaves each colour to the nearest of the four greys, luminance first turns it into the "
     "grey of its luminance, so hue does not count)", "MODE"},
    {"transparentOn", "tone/groundOnBackground", sfChoiceBool, cfOwn, "--transparent-on", stChoice, 0,
     Last(std::size(Grounds)), KORVANA_FIELD(Tone.TransparentOnBackground, bool), [] { return NamesOf(Grounds); },
     "What transparent pixels (alpha, icons, metafiles, a GIF's transparent colour) lie on", "ground", "",
     "GROUND"},
    {"crop", nullptr, sfNone, cfNone, nullptr, stOrigin, -MaxCropOrigin, MaxCropOrigin, nullptr, nullptr, nullptr,
     nullptr, nullptr, nullptr, nullptr},
};
// clang-format on

#undef KORVANA_FIELD

}  // namespace

bool TSettingRow::Accepts(double value) const {
  switch (Type) {
    case stWhole:
    case stOrigin: return value == std::trunc(value) && value >= Min && value <= Max;
    case stReal: return value >= Min && value <= Max;  // false for a NaN
    case stBool:
    case stChoice: return value == std::trunc(value) && value >= Min && value <= Max;
    case stGrey: return value == std::trunc(value) && DesignDevice.GreyIndex(static_cast<int>(value)) >= 0;
  }
  return false;
}

std::string TSettingRow::RangeText() const {
  if (Type == stGrey) return DesignDevice.GreysText();
  return NumberText(Min) + " to " + NumberText(Max);
}

double TSettingRow::Default() const { return Get ? Get(TRenderSettings{}) : 0; }

std::span<const TSettingRow> RenderSettingRows() { return kRows; }

const TSettingRow* SettingRowNamed(const std::string& projectName) {
  for (const TSettingRow& row : kRows)
    if (projectName == row.ProjectName) return &row;
  return nullptr;
}

std::string NumberText(double value) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}
