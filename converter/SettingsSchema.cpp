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

// Holds the table that ties each render setting to its project name, stored key, command line
// flags, range and help, and answers questions about its rows. Values pass through the schema as
// doubles: a row's Get casts the field to a number, and its Set converts back through FromNumber,
// which checks nothing. A caller therefore asks Accepts, with the device in hand, before it calls
// Set. Choices travel as indices into their list of names, so the order of those lists is part of
// a value's meaning. The table is constant, and the lookups hand out views of it, not copies.
template <class Row, std::size_t N>
std::vector<std::string> NamesOf(const Row (&rows)[N]) {
  std::vector<std::string> names;
  // The order of the rows is kept because a choice is stored as its index: the name at position i
  // must belong to the value i. Reordering a source table without its values would give names to
  // the wrong settings.
  for (const Row& row : rows) names.emplace_back(row.Name);
  return names;
}

// Lists the filters in the order of ResampleFilters, since the Filter field is an index into that
// table. The names come out in lower case, so text matched exactly against them has to be lower
// case too.
std::vector<std::string> FilterNames() {
  std::vector<std::string> names;
  names.reserve(ResampleFilterCount);
  for (int i = 0; i < ResampleFilterCount; ++i) names.push_back(LowerCase(ResampleFilters[i].Name));
  return names;
}

// A setting's value from the schema's number: a whole number for every field but a real one.
template <class T>
T FromNumber(double value) {
  // Decided at compile time, so a real field such as Tone.Gamma keeps its fraction: 1.25 stays
  // 1.25.
  if constexpr (std::is_floating_point_v<T>) {
    return value;
  } else {
    // Going through a whole number drops the fraction towards zero for every target type. For a
    // bool that matters: 0.5 becomes false here, where a direct cast from double would make it
    // true. A NaN or a number too large for long long has no defined result, so the value must
    // have been checked first.
    return static_cast<T>(static_cast<long long>(value));
  }
}

// The highest index of a list, used as the Max of a choice row: four names give 3. The count is
// converted before 1 is taken off, so an empty list gives -1, a range that accepts nothing,
// instead of wrapping round to a huge number.
constexpr double Last(std::size_t count) { return static_cast<double>(count) - 1; }

// Get and Set of a field of TRenderSettings, as numbers.
#define KORVANA_FIELD(field, type)                                              \
  .Get = [](const TRenderSettings& s) { return static_cast<double>(s.field); }, \
  .Set = [](TRenderSettings& s, double v) { s.field = FromNumber<type>(v); }

// clang-format off
const TSettingRow kRows[] = {
    {.ProjectName = "width", .StoreKey = "wall/width", .Store = sfValue, .Cli = cfSize, .Type = stWhole,
     .Min = 1, .Max = static_cast<double>(DesignDevice.MaxWidth), .DeviceMax = &TDeviceProfile::MaxWidth, KORVANA_FIELD(WallWidth, int)},
    {.ProjectName = "height", .StoreKey = "wall/height", .Store = sfValue, .Cli = cfSize, .Type = stWhole,
     .Min = 1, .Max = static_cast<double>(DesignDevice.MaxHeight), .DeviceMax = &TDeviceProfile::MaxHeight,
     KORVANA_FIELD(WallHeight, int)},
    {.ProjectName = "keepProportions", .StoreKey = "wall/keepProportions", .Store = sfValue, .Cli = cfFitting,
     .Type = stBool, .Min = 0, .Max = 1, KORVANA_FIELD(KeepProportions, bool)},
    {.ProjectName = "fit", .StoreKey = "wall/fitting", .Store = sfValue, .Cli = cfFitting, .Type = stChoice,
     .Min = 0, .Max = Last(std::size(Fittings)), KORVANA_FIELD(Fitting, int), .Names = [] { return NamesOf(Fittings); }},
    {.ProjectName = "roundFit", .StoreKey = "wall/roundFit", .Store = sfValue, .Cli = cfOwn, .Flags = "--round-fit",
     .Type = stBool, .Min = 0, .Max = 1, KORVANA_FIELD(RoundFit, bool), .WrittenWhenSet = true,
     .Help = "With fit width or height, round the fitted size to the nearest pixel so that the fitted side always "
             "fills the wallpaper (off by default: the fitted side can come out a pixel short, leaving a line of "
             "background)"},
    {.ProjectName = "rotate", .StoreKey = "wall/rotate", .Store = sfValue, .Cli = cfOwn, .Flags = "--rotate",
     .Type = stChoice, .Min = 0, .Max = 3, .Get = [](const TRenderSettings& s) { return s.Rotate / 90.0; },
     .Set = [](TRenderSettings& s, double v) { s.Rotate = 90 * FromNumber<int>(v); },
     .Names = [] { return std::vector<std::string>{"0", "90", "180", "270"}; }, .WrittenWhenSet = true,
     .OfPicture = true,
     .Help = "Turn the picture clockwise before it is fitted, in degrees (after its file's orientation and after "
             "--mirror)",
     .Noun = "rotation", .TypeName = "DEGREES"},
    {.ProjectName = "mirror", .StoreKey = "wall/mirror", .Store = sfValue, .Cli = cfOwn, .Flags = "--mirror",
     .Type = stBool, .Min = 0, .Max = 1, KORVANA_FIELD(Mirror, bool), .WrittenWhenSet = true, .OfPicture = true,
     .Help = "Mirror the picture left to right before it is fitted (after its file's orientation, before --rotate)"},
    {.ProjectName = "filter", .StoreKey = "wall/filter", .Store = sfValue, .Cli = cfOwn, .Flags = "-f,--filter",
     .Type = stChoice, .Min = 0, .Max = Last(ResampleFilterCount), KORVANA_FIELD(Filter, int), .Names = FilterNames,
     .OneOf = true, .Help = "Resampling filter", .Noun = "filter"},
    {.ProjectName = "resampleLight", .StoreKey = "wall/resampleLight", .Store = sfValue, .Cli = cfOwn,
     .Flags = "--resample-light", .Type = stChoice, .Min = 0, .Max = Last(std::size(ResampleLights)),
     KORVANA_FIELD(ResampleLight, TResampleLight), .Names = [] { return NamesOf(ResampleLights); },
     .WrittenWhenSet = true, .Help = "What resampling averages", .Noun = "resample light",
     .Note = " (code averages the code values, as designed; linear their light, so thin bright lines and text keep "
             "their weight)",
     .TypeName = "LIGHT"},
    {.ProjectName = "resampleAlign", .StoreKey = "wall/resampleAlign", .Store = sfValue, .Cli = cfOwn,
     .Flags = "--resample-align", .Type = stChoice, .Min = 0, .Max = Last(std::size(ResampleAligns)),
     KORVANA_FIELD(ResampleAlign, TResampleAlign), .Names = [] { return NamesOf(ResampleAligns); },
     .WrittenWhenSet = true, .Help = "Where resampling places the wallpaper's pixels", .Noun = "resample alignment",
     .Note = " (ends: the first and last pixels' centres meet the picture's, as designed; areas: each wallpaper "
             "pixel covers its share of the picture, as ImageMagick and Pillow resample)",
     .TypeName = "ALIGN"},
    {.ProjectName = "dither", .StoreKey = "dither/method", .Store = sfMoreItem, .Cli = cfOwn, .Flags = "-d,--dither",
     .Type = stChoice, .Min = 0, .Max = Last(std::size(DitherMethods)), KORVANA_FIELD(DitherMode, TDitherMode),
     .Names = [] { return NamesOf(DitherMethods); }, .Help = "Dithering to the four greys", .Noun = "dither"},
    {.ProjectName = "strength", .StoreKey = "dither/strength", .Store = sfValue, .Cli = cfOwn, .Flags = "--strength",
     .Type = stWhole, .Min = 0, .Max = 100, KORVANA_FIELD(DitherOptions.Strength, int),
     .Help = "Share of each pixel's error that the diffusing dithers spread, in percent, 0 to 100 (0 gives what "
             "nearest gives); nearest and bayer ignore it",
     .TypeName = "N", .ShowRange = false},
    {.ProjectName = "linear", .StoreKey = "dither/linear", .Store = sfValue, .Cli = cfOwn, .Flags = "--linear",
     .Type = stBool, .Min = 0, .Max = 1, KORVANA_FIELD(DitherOptions.LinearLight, bool),
     .Help = "Diffuse errors in linear light and choose colours there, so dithered areas keep the original's "
             "brightness (off by default; bayer uses it with grey palettes only)"},
    {.ProjectName = "background", .StoreKey = "wall/background", .Store = sfGreyIndex, .Cli = cfOwn,
     .Flags = "-b,--background", .Type = stGrey, .Min = 0, .Max = 255, KORVANA_FIELD(BackgroundLevel, int),
     .Help = "Background grey: ", .Noun = "background", .TypeName = "LEVEL"},
    {.ProjectName = "brightness", .StoreKey = "tone/brightness", .Store = sfValue, .Cli = cfOwn,
     .Flags = "--brightness", .Type = stWhole, .Min = TToneSettings::MinLevel, .Max = TToneSettings::MaxLevel,
     KORVANA_FIELD(Tone.Brightness, int),
     .Help = "Brightness of the picture, -100 to 100: added to every channel as that percentage of full scale",
     .TypeName = "N"},
    {.ProjectName = "contrast", .StoreKey = "tone/contrast", .Store = sfValue, .Cli = cfOwn, .Flags = "--contrast",
     .Type = stWhole, .Min = TToneSettings::MinLevel, .Max = TToneSettings::MaxLevel,
     KORVANA_FIELD(Tone.Contrast, int),
     .Help = "Contrast of the picture, -100 to 100: distances from middle grey times 2^(N/25)", .TypeName = "N"},
    {.ProjectName = "gamma", .StoreKey = "tone/gamma", .Store = sfHundredths, .Cli = cfOwn, .Flags = "--gamma",
     .Type = stReal, .Min = TToneSettings::MinGamma, .Max = TToneSettings::MaxGamma, KORVANA_FIELD(Tone.Gamma, double),
     .Help = "Midtones of the picture, 0.2 to 5: each channel raised to 1/G after brightness and contrast (above 1 "
             "lightens)",
     .Noun = "gamma", .TypeName = "G"},
    {.ProjectName = "autoTone", .StoreKey = "tone/auto", .Store = sfValue, .Cli = cfOwn, .Flags = "--auto-tone",
     .Type = stBool, .Min = 0, .Max = 1, KORVANA_FIELD(Tone.Auto, bool),
     .Help = "Choose brightness, contrast and gamma from the picture: its darkest and brightest 0.5 % go to black "
             "and white, its median luminance to middle grey"},
    {.ProjectName = "grey", .StoreKey = "tone/luminance", .Store = sfChoiceBool, .Cli = cfOwn, .Flags = "--grey",
     .Type = stChoice, .Min = 0, .Max = Last(std::size(GreyModes)), KORVANA_FIELD(Tone.GreyMode, TGreyMode),
     .Names = [] { return NamesOf(GreyModes); }, .Help = "How colours become grey", .Noun = "grey mode",
     .Note = " (nearest leaves each colour to the nearest of the four greys, luminance first turns it into the grey "
             "of its luminance, so hue does not count)",
     .TypeName = "MODE"},
    {.ProjectName = "transparentOn", .StoreKey = "tone/groundOnBackground", .Store = sfChoiceBool, .Cli = cfOwn,
     .Flags = "--transparent-on", .Type = stChoice, .Min = 0, .Max = Last(std::size(Grounds)),
     KORVANA_FIELD(Tone.TransparentOnBackground, bool), .Names = [] { return NamesOf(Grounds); },
     .Help = "What transparent pixels (alpha, icons, metafiles, a GIF's transparent colour) lie on", .Noun = "ground",
     .TypeName = "GROUND"},
    {.ProjectName = "zoom", .StoreKey = "wall/cropZoom", .Store = sfHundredths, .Cli = cfOwn, .Flags = "--zoom",
     .Type = stReal, .Min = 1, .Max = MaxCropZoom, KORVANA_FIELD(CropZoom, double), .WrittenWhenSet = true,
     .OfPicture = true,
     .Help = "Crop zoom with fit width or height: 1 is the fitting's frame, Z a frame Z times smaller (the "
             "wallpaper's proportions, centred, movable with --offset), up to one picture pixel a wallpaper pixel; "
             "larger values are held there",
     .Noun = "zoom", .TypeName = "Z"},
    {.ProjectName = "passThrough", .StoreKey = "wall/passThrough", .Store = sfValue, .Cli = cfOwn,
     .Flags = "--pass-through", .Type = stBool, .Min = 0, .Max = 1, KORVANA_FIELD(PassThrough, bool),
     .WrittenWhenSet = true,
     .Help = "Take a picture already in the device's greys at the wallpaper's size as it is, with no resampling, "
             "tone or dithering; any other picture is refused, naming its first pixel that is not one of the "
             "greys, or its size"},
    // --offset is convert's own option (a wallpack's frames start where their fitting places the crop frame).
    {.ProjectName = "crop", .Type = stOrigin, .Min = -MaxCropOrigin, .Max = MaxCropOrigin},
};
// clang-format on

#undef KORVANA_FIELD

}  // namespace

// Tells whether Set may be given this number. The device matters to whole numbers and origins,
// through MaxFor, and to greys, so a value accepted for one device can be refused for another and
// needs checking again when the device changes.
bool TSettingRow::Accepts(double value, const TDeviceProfile& device) const {
  switch (Type) {
    case stWhole:
    // Comparing with the truncated value refuses fractions, such as 12.5 against 12, and also a
    // NaN, which equals nothing. An infinity does equal its own truncation; the bounds are what
    // stop it.
    case stOrigin: return value == std::trunc(value) && value >= Min && value <= MaxFor(device);
    case stReal: return value >= Min && value <= Max;  // false for a NaN
    case stBool:
    // The number is the index of the choice, not the value it stands for. For the rotate row 2 is
    // accepted and Set turns it into 180 degrees, while 180 itself is above Max and refused.
    case stChoice: return value == std::trunc(value) && value >= Min && value <= Max;
    case stGrey:
      // The range test has to come before GreyIndex: it guarantees that the cast to int is
      // defined. Being within 0 to 255 is not enough, since the level must also be one of the
      // device's greys, which a negative index denies.
      return value == std::trunc(value) && value >= Min && value <= Max &&
             device.GreyIndex(static_cast<int>(value)) >= 0;
  }
  // Reached only when Type holds none of the values listed above; such a row accepts nothing. With
  // no default case in the switch, compilers that warn about unhandled enumerators can point out a
  // newly added type here.
  return false;
}

// The text for telling a user which values fit. It takes the same device as Accepts, so that the
// limits named are those of the device in use.
std::string TSettingRow::RangeText(const TDeviceProfile& device) const {
  // A grey's Min and Max span 0 to 255, but Accepts takes only the device's own levels, so the
  // levels are listed instead of the range.
  if (Type == stGrey) return device.GreysText();
  // For a choice this gives its indices, not its names: the rotate row reads "0 to 3".
  return NumberText(Min) + " to " + NumberText(MaxFor(device));
}

// Reads the default out of a fresh TRenderSettings, so a default changed there needs no second
// change in the table. The result is in the schema's numbers: the filter row gives 5. A row
// without Get, such as crop, gives 0, which says nothing about the setting itself.
double TSettingRow::Default() const { return Get ? Get(TRenderSettings{}) : 0; }

// The rows come in table order, and the span stays valid for the whole run because the table has
// static storage.
std::span<const TSettingRow> RenderSettingRows() { return kRows; }

// Compares names exactly, letter case included, so "Filter" does not find "filter". The pointer
// leads into the table and must not be freed; an unknown name gives nullptr, which the caller has
// to test. A found row may still lack Get and Set, as crop does.
const TSettingRow* SettingRowNamed(const std::string& projectName) {
  for (const TSettingRow& row : kRows)
    if (projectName == row.ProjectName) return &row;
  return nullptr;
}

// Writes whole numbers without point or exponent and others in the shortest form that reads back
// as the same double: 5.0 becomes "5" and 0.2 becomes "0.2".
std::string NumberText(double value) {
  // Below 1e15 the cast to long long is in range and a double holds every whole number exactly.
  // The limit also turns away infinities, which pass the first test; they and a NaN go on to
  // to_chars.
  if (value == std::trunc(value) && std::abs(value) < 1e15) return std::to_string(static_cast<long long>(value));
  char text[32];
  // Unlike printf, to_chars ignores the locale, so the decimal sign is always a point. The longest
  // shortest form of a double takes 24 characters, which fits the 32 here.
  const auto result = std::to_chars(text, text + sizeof text, value);
  // No terminating zero has been written, so the end of the text must come from result.ptr.
  return std::string(text, result.ptr);
}
