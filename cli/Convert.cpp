// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/Convert.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>
#include <utility>

#include "cli/Batch.h"
#include "cli/Outputs.h"
#include "cli/Reduce.h"
#include "cli/Resize.h"
#include "converter/Choices.h"
#include "converter/Converter.h"
#include "converter/Device.h"
#include "converter/DeviceFile.h"
#include "converter/DevicePresets.h"
#include "converter/Presets.h"
#include "converter/SettingsSchema.h"
#include "converter/SettingsView.h"
#include "converter/WallpackProject.h"
#include "converter/WallpaperFile.h"
#include "platform/Errors.h"
#include "platform/LetterCase.h"
#include "resample/Resample.h"

namespace {

constexpr int MaxOffset = MaxCropOrigin;         // the schema's range of the crop frame's corner
constexpr std::int64_t MaxPackFrames = 1000000;  // --max-frames: some 40 GB of pack in memory

// Decimal digits only, at most nine of them; -1 when malformed.
int ParseDigits(const std::string& text) {
  // Nine digits keep the value within a 32-bit int: the largest is 999999999, while ten digits
  // such as 3000000000 would overflow it. Leading zeros count towards the nine, so "0000000001" is
  // refused as well.
  if (text.empty() || text.size() > 9) return -1;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

// An optional minus sign and decimal digits; false when malformed. Values past MaxOffset saturate just beyond it, so
// a long number reads as out of range rather than overflowing.
bool ParseSigned(const std::string& text, int& value) {
  // A minus is the one sign accepted. "+5" fails in the digit loop, and a lone "-" leaves no
  // digits and is refused below.
  const bool negative = !text.empty() && text[0] == '-';
  const std::string digits = negative ? text.substr(1) : text;
  if (digits.empty()) return false;
  int magnitude = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    // Once the magnitude stands at MaxOffset + 1 a further digit is clamped back to the same
    // value, so the loop still looks at the rest of the text for stray characters while the number
    // stays put. The sign is applied afterwards, so a long negative number ends one step below the
    // range in the same way.
    magnitude = std::min(magnitude * 10 + (c - '0'), MaxOffset + 1);
  }
  // Written on success alone; the caller's value is untouched when the text is refused.
  value = negative ? -magnitude : magnitude;
  return true;
}

// The window's "Keep proportions" check box and "Fitting" item index together.
struct TFitOption {
  // Both fields take part in the comparison. "stretch" carries the same fitting as fit width and
  // differs from it in this flag, so comparing the fitting alone would confuse the two.
  bool KeepProportions;
  int Fitting;  // a TFitting
  bool operator==(const TFitOption&) const = default;
};
// The fittings' names with "Keep proportions" checked, and "stretch", which unchecks it (the fitting group keeps
// fit width).
const std::vector<TChoice<TFitOption>> kFittings = [] {
  // Built by a lambda so that the list can be const and still follow the Fittings table: a fitting
  // added there gets its name here without a change, and "stretch" stays last.
  std::vector<TChoice<TFitOption>> choices;
  for (const TFittingChoice& fit : Fittings) choices.push_back({fit.Name, {true, fit.Fitting}});
  choices.push_back({"stretch", {false, ftFitWidth}});
  return choices;
}();

// The schema's row of a project-file member.
const TSettingRow& Row(const char* member) { return *SettingRowNamed(member); }

// A background level's text: decimal digits naming one of the device's greys; -1 for any other text.
int BackgroundLevelOf(const std::string& text, const TDeviceProfile& device) {
  // ParseDigits gives -1 for malformed text, and the test of the sign stops that before the schema
  // is asked. With the greys 0, 128, 192 and 255, "192" gives 192 while "100" and "grey" both give
  // -1.
  const int level = ParseDigits(text);
  return level >= 0 && Row("background").Accepts(level, device) ? level : -1;
}

// A fresh window with the options set, as the user would set them before "Open".
void Configure(TSettingsView& view, TConverter& converter, const TConvertOptions& options) {
  // Shared by TPictureConverter and MakeWallpackFile, so a single picture and the frames of a pack
  // made from pictures get the same reading, render and resampling settings. A step added here
  // reaches both; MakeWallpackFromPlan sets up its pack by itself.
  converter.SetPictureReading(options.Reading);
  ConfigureHeadless(view, converter, options.Render);
  converter.ResampleOptions = options.Resample;
}

// The wallpack dialog without a window: reports each thumbnail as progress, closes with "Save" and names output.
class TCommandWallpackView : public TWallpackView {
 public:
  // skipBad: where a file that cannot be read is named before it is skipped; nullptr stops the wallpack there.
  TCommandWallpackView(const std::string& output, std::size_t count, TProgressReporter& progress,
                       std::ostream* skipBad = nullptr)
      : output_(output), count_(count), progress_(progress), skipBad_(skipBad) {}
  void AddThumbnail(const TBitmap&, int, int, int) override {
    // done_ drives the percentage and counts skipped pictures too, while added_ counts those that
    // reached the pack. Mixing them up would either hold the progress below 100 or let ShowModal
    // save an empty pack.
    ++done_;
    ++added_;
    // The division truncates: the third of eight pictures reports 37. The count can be zero when
    // MakeWallpackFile dropped every file while counting frames, hence the lower bound of one on
    // the divisor.
    progress_.Report(psRunning, static_cast<int>(100 * done_ / std::max<std::size_t>(count_, 1)), "");
  }
  bool SkipBadFile(const std::string&, const std::string& message) override {
    // Without a stream to name the file in, the answer is false and the bad picture is not passed
    // over; with one, the picture is named, counted as done and skipped.
    if (skipBad_ == nullptr) return false;
    ++done_;
    // The progress shown is cleared first so that the warning does not run into it.
    progress_.Clear();
    *skipBad_ << "korvana: warning: " << message << " (skipped)\n" << std::flush;
    return true;
  }
  // Saves only a pack that holds a picture.
  bool ShowModal() override {
    // Ends the "Converting..." stage that MakeWallpackFile started. AskSaveFileName then starts
    // "Saving...", and MakeWallpackFile reports the end of that stage after MakeWallpack returns,
    // so the stages are split between this class and its caller.
    progress_.Report(psEnding, 100, "");
    return added_ > 0;
  }
  // Read by MakeWallpackFile after the run, since a pack without a picture is an error there
  // rather than a quiet success.
  std::size_t Added() const { return added_; }
  std::optional<std::string> AskSaveFileName() override {
    progress_.Report(psStarting, 0, "Saving...");
    // The name comes from the command line, so there is no refusal to report and the optional is
    // filled on each call.
    return output_;
  }
  void SavingProgress(int percent) override { progress_.Report(psRunning, percent, ""); }

 private:
  std::string output_;
  // Fixed when the dialog is made, so it includes pictures that may still turn out to be
  // unreadable; SkipBadFile counts those as done to keep the two in step.
  std::size_t count_;
  std::size_t done_ = 0;   // pictures converted or skipped
  std::size_t added_ = 0;  // pictures in the pack
  TProgressReporter& progress_;
  std::ostream* skipBad_;
};

// What the parser fills in for both commands. The option callbacks keep references into this
// object, so it has to stay at one address until the line is parsed; both commands hold it by
// shared pointer for that reason. A field that belongs to one command keeps its default in the
// other.
struct TConvertArguments {
  std::vector<std::string> Inputs;
  std::string Output;
  // "" for the device's largest wallpaper.
  std::string Size;
  std::string DeviceFile;  // the device file --device read; "" for the design's device or a preset
  // The fitting in force when neither --fit nor --preset is given; with a preset it is used only
  // if --fit is on the line (see OptionsOf).
  TFitOption Fit = {true, ftFitWidth};
  std::string Offset;
  // The settings of their own options (the schema's cfOwn rows); --size, --fit and --offset are read into the
  // texts and choices above.
  TRenderSettings Render;
  // --preset's entry of BuiltInPresets(), -1 when not given; the setting options given on the line, which change
  // single settings on top of the preset.
  int Preset = -1;
  std::string PresetFile;  // --preset's file, "" for none or a built-in one
  // Pairs a schema row with its option, so that OptionsOf can ask the option's count whether the
  // user gave it. The value alone cannot tell, because a setting given at its default looks the
  // same as one left out.
  std::vector<std::pair<const TSettingRow*, CLI::Option*>> Given;
  CLI::Option* SizeOption = nullptr;
  CLI::Option* FitOption = nullptr;
  std::int64_t MaxPixels = 0;
  std::int64_t MaxFrames = TWallpackLimits::DefaultMaxFrames;  // wallpack's
  std::int64_t MaxReadPixels = 0;
  TPictureReading Reading;
  bool Quiet = false;
  // convert's batch form and frames; wallpack's frames and bad files.
  std::string OutputDir;
  std::string NameTemplate;  // "" for the default
  bool Recursive = false;
  int Jobs = 0;
  bool SkipExisting = false;
  bool Overwrite = false;
  // Kept as text, because "not given" and "0" both mean the first frame while "all" also changes
  // the default file name and needs --output-dir.
  std::string Frame;  // "" (the first), a frame number, or "all"
  bool Frames = false;
  bool SkipBad = false;
  bool ReportQuality = false;  // convert's
  std::string Delays;          // wallpack's, "" when not given
  // 0 is a loop count of its own, so a negative number marks the option as absent.
  std::int64_t Loop = -1;      // wallpack's, -1 when not given
  TWallpaperFileOptions File;  // convert's --format and the packing
};

// A --preset that is no built-in one's name names a file: one ending in ".json", in any letter case.
bool IsPresetFileName(const std::string& text) {
  // The length test also guards the subtraction: with fewer than five characters size() - 5 would
  // wrap round to a huge position. A bare ".json" has no name before the ending and is refused;
  // "a.json" is the shortest kind accepted.
  return text.size() > 5 && LowerCase(text.substr(text.size() - 5)) == ".json";
}

// --frame's text: "all" (-1) or a frame number 0 to 65535 (a GIF has at most that many).
std::string ParseFrame(const std::string& text, int& frame) {
  // The return value is the complaint, empty on success, which is the form a CLI11 validator
  // wants. That lets the option's check and RunConvert share this function, and frame is left
  // alone when the text is refused.
  if (text == "all") {
    frame = -1;
    return "";
  }
  const int value = ParseDigits(text);
  if (value < 0 || value > 65535) return "frame must be a number from 0 (the first) or \"all\", not \"" + text + "\"";
  frame = value;
  return "";
}

// The option of a setting of its own (a cfOwn row of the schema), storing into render; its default is render's
// value before the parse.
CLI::Option* AddSettingOption(CLI::App& command, const TSettingRow& row, TRenderSettings& render) {
  // The callbacks below capture the row and render by reference and run later, during the parse.
  // The row must therefore be the schema's own and not a copy, and render must outlive the parser.
  const std::string help = row.Help;
  CLI::Option* option = nullptr;
  switch (row.Type) {
    case stChoice:
      // The choice is stored as its index, carried through the schema's numeric Set; the names
      // must therefore stay in the order of the setting's values.
      option = AddChoiceIndexOption(
          command, row.Flags, row.Names(), static_cast<std::size_t>(row.Get(render)), row.Noun, help, row.Note,
          [&row, &render](std::size_t index) { row.Set(render, static_cast<double>(index)); });
      break;
    case stBool:
      // As a flag of a bool: "--linear=false" clears it, the last of several counts.
      option = command.add_flag_function(
          row.Flags, [&row, &render](std::int64_t count) { row.Set(render, count > 0 ? 1 : 0); }, help);
      break;
    case stWhole:
      // The bounds come from the schema row, so the range enforced on the command line cannot
      // drift from the one the schema declares. The default shown in the help is read from render
      // at this moment, before any option has changed it.
      option = command
                   .add_option_function<std::int64_t>(
                       row.Flags, [&row, &render](const std::int64_t& value) { row.Set(render, value); }, help)
                   ->default_str(NumberText(row.Get(render)))
                   ->transform(WholeNumber(static_cast<std::int64_t>(row.Min), static_cast<std::int64_t>(row.Max),
                                           row.ShowRange));
      break;
    case stReal:
      // The check looks at the text before it is stored, and the row's Accepts decides. The
      // message is built from the row's noun and range, so a changed limit in the schema changes
      // the error with it.
      option = command
                   .add_option_function<double>(
                       row.Flags, [&row, &render](const double& value) { row.Set(render, value); }, help)
                   ->default_str(NumberText(row.Get(render)))
                   ->check(CLI::Validator(
                       [&row](std::string& text) {
                         // strtod reads "nan" too, which the range refuses.
                         return row.Accepts(std::strtod(text.c_str(), nullptr))
                                    ? std::string()
                                    : std::string(row.Noun) + " must be " + row.RangeText() + ", not \"" + text + "\"";
                       },
                       "", row.Noun));
      break;
    case stGrey:
      // The text is turned into a level twice, once in the check and once when stored, both times
      // against render's device at that moment. This is why --device has to be processed first;
      // the help can name only the default range, as the device is not known when it is built.
      option =
          command
              .add_option_function<std::string>(
                  row.Flags,
                  [&row, &render](const std::string& text) { row.Set(render, BackgroundLevelOf(text, render.Device)); },
                  help + row.RangeText() + " (or another of --device's greys)")
              ->default_str(NumberText(row.Get(render)))
              ->check(CLI::Validator(
                  [&row, &render](std::string& text) {
                    return BackgroundLevelOf(text, render.Device) >= 0
                               ? std::string()
                               : std::string(row.Noun) + " must be " + row.RangeText(render.Device) + ", not \"" +
                                     text + "\"";
                  },
                  "", row.Noun));
      break;
    // The crop frame's corner has no option here, since --offset is added by AddSourceOptions, and
    // the result stays null. A row of this type must not be marked cfOwn: the callers of
    // AddSettingOptions and OptionsOf dereference the options they are handed.
    case stOrigin: break;
  }
  // Done after the switch so that a row's own type name replaces whatever the case above set.
  if (option != nullptr && row.TypeName != nullptr) option->type_name(row.TypeName);
  return option;
}

// The options both commands share, one per row of the settings schema in its order; returns those that are
// settings of the wallpaper (not --max-pixels, --quiet).
std::vector<CLI::Option*> AddSettingOptions(CLI::App& command, TConvertArguments& arguments) {
  // Held by reference because the loop below recognises the width row by its address, which works
  // as long as the lookup and RenderSettingRows hand out the same objects.
  const TSettingRow& width = Row("width");
  const TSettingRow& height = Row("height");
  std::vector<CLI::Option*> settings;
  // First: the options after it are checked against its device (CLI11 checks and stores options in the order they
  // were added, whatever the order on the line).
  settings.push_back(command
                         .add_option_function<std::string>(
                             "--device",
                             [&arguments](const std::string& nameOrFile) {
                               // Stores the device at once, and with it the file it was read from,
                               // if it was a file. The later checks read Render.Device, and the
                               // file's name is needed afterwards so that no output is written
                               // over it.
                               arguments.Render.Device = ResolveDevice(nameOrFile, &arguments.DeviceFile);
                             },
                             "Make the wallpaper for a device preset (korvana devices lists them) or the device a "
                             "device file describes (its name, largest wallpaper, 2 to 16 greys and their light; "
                             "README, \"The device file\"); by default the design's 96 x 92 device of the greys 0, "
                             "128, 192 and 255")
                         ->type_name("NAME|FILE"));
  // A built-in preset's name, else a preset file (".json"), read once the device is known.
  std::string builtIns;
  // Joins the names with commas for the help and for the error message: the separator is left out
  // while the string is still empty, so the list neither starts nor ends with one.
  for (const std::string& name : PresetNames()) builtIns += (builtIns.empty() ? "" : ", ") + name;
  settings.push_back(
      command
          .add_option_function<std::string>(
              "--preset",
              [&arguments](const std::string& text) {
                // The difference from the start of the table turns the pointer into an index: a
                // pointer to the third preset gives 2. This needs BuiltInPreset to return an
                // element of that same table and not a copy.
                const TPreset* builtIn = BuiltInPreset(text);
                arguments.Preset = builtIn ? static_cast<int>(builtIn - BuiltInPresets().data()) : -1;
                // Both fields are set together, so a built-in preset and a preset file are never
                // in force at once. The file is not opened here; OptionsOf reads it when the
                // device is settled.
                arguments.PresetFile = builtIn ? "" : text;
              },
              "Start from a preset's settings, which the other options given change one by one whatever their "
              "order: " +
                  builtIns +
                  " (design is the design's defaults; best grey by luminance, resampling in linear light by pixel "
                  "areas, direct binary search in the device's light and the fitted side rounded to fill the "
                  "wallpaper), or a preset file (.json) the window exported (README, \"The preset file\")")
          ->type_name("NAME|FILE")
          ->check(CLI::Validator(
              [builtIns](std::string& text) {
                // The list of names is captured by value, because the check runs during the parse,
                // when this function and its local string are gone.
                return BuiltInPreset(text) != nullptr || IsPresetFileName(text)
                           ? std::string()
                           : "unknown preset \"" + text + "\"; choose one of " + builtIns + " or a preset file (.json)";
              },
              "", "preset")));
  // The loop follows the schema, so a new row marked cfOwn gets its option, its help and its place
  // under a preset without a change here. The size and the fitting each cover more than one row
  // and are added on just one of them.
  for (const TSettingRow& row : RenderSettingRows()) {
    switch (row.Cli) {
      case cfNone: break;
      case cfSize:
        // The height row arrives here too and is passed over; adding the option for both would
        // give CLI11 the same name twice, which it refuses.
        if (&row != &width) break;  // one option for both sides
        arguments.SizeOption =
            command
                .add_option("-s,--size", arguments.Size,
                            "Wallpaper size WxH, " + width.RangeText() + " by " + height.RangeText() +
                                " (with --device up to its largest wallpaper, the default)")
                ->type_name("WxH")
                ->default_str(std::to_string(DesignDevice.MaxWidth) + "x" + std::to_string(DesignDevice.MaxHeight))
                ->check(CLI::Validator(
                    [&arguments](std::string& text) {
                      int w = 0, h = 0;
                      // The numbers are thrown away; this pass is for the error message alone.
                      // OptionsOf parses the text again into the render settings, with the same
                      // function and device, so the two agree.
                      return ParseWallpaperSize(text, w, h, arguments.Render.Device);
                    },
                    "", "size"));
        settings.push_back(arguments.SizeOption);
        break;
      case cfFitting:
        // Of the rows marked as fitting, the one that is a choice brings the option; TFitOption
        // then carries the values of both.
        if (row.Type != stChoice) break;  // with the fitting: "stretch" clears "keep proportions"
        arguments.FitOption =
            AddChoiceOption(command, "--fit", arguments.Fit, kFittings, "fitting", "Fitting",
                            " (width and height fit the picture to that side of the wallpaper, custom copies a "
                            "wallpaper-sized frame one to one, stretch squeezes the whole picture)")
                ->type_name("MODE");
        settings.push_back(arguments.FitOption);
        break;
      case cfOwn:
        settings.push_back(AddSettingOption(command, row, arguments.Render));
        // Settings of their own are remembered for OptionsOf. --size and --fit are not, because
        // each has its own rule there about what happens when it is missing.
        arguments.Given.emplace_back(&row, settings.back());
        break;
    }
  }
  // Automatic tone chooses the three values itself.
  CLI::Option* automatic = command.get_option("--auto-tone");
  for (const char* chosen : {"--brightness", "--contrast", "--gamma"}) automatic->excludes(command.get_option(chosen));
  AddMaxPixelsOption(command, arguments.MaxPixels);
  AddMaxReadPixelsOption(command, arguments.MaxReadPixels);
  AddReadingFlags(command, arguments.Reading);
  AddQuietFlag(command, arguments.Quiet);
  return settings;
}

// The arguments as options; the validators have already refused anything malformed.
TConvertOptions OptionsOf(const TConvertArguments& arguments) {
  // The order below matters: the options as parsed, then a preset over them, then the given
  // options once more, and after that the size, the background, the fitting and the offset, which
  // depend on the device or on whether a preset was used.
  TConvertOptions options;
  options.Limits.MaxPixels = arguments.MaxPixels;
  options.PackLimits.MaxFrames = arguments.MaxFrames;
  options.Limits.MaxReadPixels = arguments.MaxReadPixels;
  options.Reading = arguments.Reading;
  options.Render = arguments.Render;
  options.ReportQuality = arguments.ReportQuality;
  if (!arguments.Delays.empty()) {
    // The delays are kept as text until now and parsed a second time, this time into the result.
    const std::string wrong = ParseDelayList(arguments.Delays, options.Timing.Delays);
    if (!wrong.empty()) throw EInvalidArgument(wrong);  // the validator already refused it
  }
  // Left unset when --loop was not given, so that a project's own loop count survives in
  // MakeWallpackFromPlan.
  if (arguments.Loop >= 0) options.Timing.Loops = static_cast<int>(arguments.Loop);
  options.File = arguments.File;
  // An alias into the result, which is a copy. arguments.Render keeps the values from the line
  // unchanged, and they are needed again once the preset has overwritten this copy.
  TRenderSettings& render = options.Render;
  // A preset under the options given, whatever their order.
  const bool preset = arguments.Preset >= 0 || !arguments.PresetFile.empty();
  if (preset) {
    // ApplyPreset writes over the copied settings, including those the user gave. With a preset
    // and --gamma on one line, the preset's gamma lands first and the loop below puts the user's
    // back, while settings not on the line stay as the preset has them. A preset file is opened
    // here and may throw.
    ApplyPreset(arguments.Preset >= 0 ? BuiltInPresets()[static_cast<std::size_t>(arguments.Preset)].Settings
                                      : ReadPresetFile(arguments.PresetFile, render.Device).Settings,
                render);
    for (const auto& [row, option] : arguments.Given)
      if (option->count() > 0) row->Set(render, row->Get(arguments.Render));
  }
  std::string why;
  // Both branches write width and height, after the preset, so the size comes from --size or from
  // the device's largest wallpaper and not from a preset.
  if (arguments.SizeOption->count() == 0) {
    render.WallWidth = render.Device.MaxWidth;
    render.WallHeight = render.Device.MaxHeight;
  } else {
    why = ParseWallpaperSize(arguments.Size, render.WallWidth, render.WallHeight, render.Device);
    if (!why.empty()) throw EInvalidArgument(why);
  }
  // --background is checked against the device; only the default (black) can miss a device's greys, which then
  // lays the wallpaper on its darkest, as the design's black is.
  if (render.Device.GreyIndex(render.BackgroundLevel) < 0) render.BackgroundLevel = render.Device.Greys.front();
  // With a preset the default of Fit must not be used, as it would silently replace the preset's
  // fitting with fit width.
  if (!preset || arguments.FitOption->count() > 0) {
    render.KeepProportions = arguments.Fit.KeepProportions;
    render.Fitting = arguments.Fit.Fitting;
  }
  if (!arguments.Offset.empty()) {
    int x = 0, y = 0;
    why = ParseOffset(arguments.Offset, x, y);
    if (!why.empty()) throw EInvalidArgument(why);
    // This is only a request: the corner is placed by PlaceCropFrame once a picture is loaded,
    // because it depends on the picture whether the frame can move.
    render.CropOrigin = TPoint{x, y};
  }
  return options;
}

// The single-file form's picture and wallpaper.
void CheckConvertFiles(const TConvertArguments& arguments) {
  // Taking the first input relies on SettleConvertForm, which has made sure that the single-file
  // form has exactly one. The true marks the file that is written, the others are read.
  std::vector<TNamedFile> files = {{arguments.Inputs[0], "the picture"}, {arguments.Output, "the wallpaper", true}};
  if (!arguments.DeviceFile.empty()) files.push_back({arguments.DeviceFile, "the device file"});
  if (!arguments.PresetFile.empty()) files.push_back({arguments.PresetFile, "the preset file"});
  CheckCommandFiles(files);
}

// wallpack's pack and project written, and what it reads that they may not be: its pictures and the project read,
// which may be the project written (it is read whole before anything is written, as gif optimize reads its IN).
void CheckWallpackFiles(const TConvertArguments& arguments, const TWallpackPlan& plan) {
  std::vector<TNamedFile> files = {{arguments.Output, "the pack", true}};
  if (!plan.SaveProject.empty()) files.push_back({plan.SaveProject, "the project written (--save-project)", true});
  // A project may be read and written under one name in a single run. The names are compared by
  // file identity, not as text, so two spellings of one path count as the same file; then only the
  // written entry is listed, as listing both would look like a clash.
  if (!plan.Project.empty() &&
      (plan.SaveProject.empty() || FileIdentity(plan.Project, false) != FileIdentity(plan.SaveProject, true)))
    files.push_back({plan.Project, "the project read (--project)"});
  for (const std::string& input : arguments.Inputs) files.push_back({input, "the picture"});
  if (!arguments.DeviceFile.empty()) files.push_back({arguments.DeviceFile, "the device file"});
  if (!arguments.PresetFile.empty()) files.push_back({arguments.PresetFile, "the preset file"});
  CheckCommandFiles(files);
}

// convert IN... --output-dir DIR: plans the jobs, runs them, reports; any failure ends the command with
// ExitFailure once everything else is done.
void RunConvertBatch(const TConvertArguments& arguments, const TConvertOptions& options, int frame,
                     const TCommandContext& context) {
  TBatchSettings settings;
  settings.OutputDir = arguments.OutputDir;
  // Frame -1, which ParseFrame gives for "all", sets AllFrames and leaves Frame at 0; frame 7
  // gives false and 7. The rest of the batch thus never sees a negative frame number.
  settings.AllFrames = frame < 0;
  settings.Frame = std::max(frame, 0);
  // These defaults must match the ones in SettleConvertForm, which checks the template before
  // anything runs; if they differ, the name checked is not the name used. With all frames the
  // number has to be in the name, or the frames of one picture would share a file.
  settings.NameTemplate = !arguments.NameTemplate.empty() ? arguments.NameTemplate
                          : settings.AllFrames            ? "{stem}-{frame}.bmp"
                                                          : "{stem}.bmp";
  settings.Recursive = arguments.Recursive;
  // The parser refuses the two flags together, so the order of the tests decides nothing; with
  // neither, an existing wallpaper makes its picture fail.
  settings.Existing = arguments.Overwrite ? eoOverwrite : arguments.SkipExisting ? eoSkip : eoRefuse;
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  // hardware_concurrency may return 0 when the number of cores is unknown, and the clamp turns
  // that into one job. It also keeps a machine with many cores within the limit --jobs has.
  settings.Jobs = arguments.Jobs > 0 ? arguments.Jobs : std::clamp(cores, 1, MaxBatchJobs);
  CheckOutputFolderLinks(settings.OutputDir, "directory");
  std::error_code code;
  // The result is not used: create_directories returns false for a directory that already exists,
  // which is no failure. What counts is whether a directory is there afterwards, tested next, and
  // the code serves to explain it when there is none.
  std::filesystem::create_directories(settings.OutputDir, code);
  if (!std::filesystem::is_directory(settings.OutputDir))
    throw EFCreateError("Cannot create directory \"" + settings.OutputDir + "\". " +
                        (code ? code.message() : std::string("Not a directory")));
  // Planned in full before the first picture is converted, so whatever the planning refuses stops
  // the command with no wallpaper written.
  const std::vector<TBatchJob> jobs = PlanBatch(arguments.Inputs, settings, options.Limits);
  TBatchReport report;
  {
    // The reporter lives in this block so that it is gone before the report is printed to the same
    // error stream.
    TProgressReporter progress(context.Err, context.ProgressMode(arguments.Quiet), context.Clock);
    report = RunBatch(jobs, options, settings.Jobs, progress, context.Clock);
  }
  PrintBatchReport(context.Out, context.Err, report, jobs.size(), arguments.Quiet);
  // Thrown after the report, so the wallpapers that succeeded stay on disk and the user has read
  // which ones failed before the command ends with an error.
  if (!report.Failures.empty()) throw TCommandFailed();
}

}  // namespace

// Returns the complaint, or an empty string on success, and writes width and height only then. It
// splits at the first x: "96x92" gives 96 and 92, while "96x92x1" leaves "92x1" for the height,
// which is no number. An empty side, as in "x92", is refused in the same way.
std::string ParseWallpaperSize(const std::string& text, int& width, int& height, const TDeviceProfile& device) {
  const std::size_t x = text.find_first_of("xX");
  const int w = x == std::string::npos ? -1 : ParseDigits(text.substr(0, x));
  const int h = x == std::string::npos ? -1 : ParseDigits(text.substr(x + 1));
  if (w < 0 || h < 0) return "expected WxH with two whole numbers, such as 96x92, not \"" + text + "\"";
  // Row dereferences what the lookup returns without testing it, so the names passed to it must be
  // members the schema has.
  const TSettingRow& widthRow = Row("width");
  const TSettingRow& heightRow = Row("height");
  // Each side is checked against this device alone, so a size that suits one device may be refused
  // for another; the message gives the ranges that apply.
  if (!widthRow.Accepts(w, device) || !heightRow.Accepts(h, device)) {
    return "wallpaper size \"" + text + "\" is out of range: the width may be " + widthRow.RangeText(device) +
           " and the height " + heightRow.RangeText(device);
  }
  width = w;
  height = h;
  return "";
}

// Works like ParseWallpaperSize: a complaint or an empty string, with x and y written only on
// success. "-5,40" gives -5 and 40; "1,2,3" fails because the part after the first comma still
// holds one.
std::string ParseOffset(const std::string& text, int& x, int& y) {
  const std::size_t comma = text.find(',');
  int px = 0, py = 0;
  if (comma == std::string::npos || !ParseSigned(text.substr(0, comma), px) ||
      !ParseSigned(text.substr(comma + 1), py)) {
    return "expected X,Y with two whole numbers of source pixels, such as 120,40, not \"" + text + "\"";
  }
  // ParseSigned stops long numbers at one past the limit on either side, so this test catches them
  // and taking the absolute value is harmless. The limit itself is still accepted.
  if (std::abs(px) > MaxOffset || std::abs(py) > MaxOffset) {
    return "offset \"" + text + "\" is out of range: each coordinate may be " + Row("crop").RangeText();
  }
  x = px;
  y = py;
  return "";
}

TPictureConverter::TPictureConverter(const TConvertOptions& options)
    : options_(options), converter_(view_, options.Limits) {
  // The settings are applied once, here, so one object can convert picture after picture; Convert
  // itself handles just what belongs to a single picture, such as its frame and the place of its
  // crop frame.
  Configure(view_, converter_, options_);
}

// Returns false only when an offset was asked for and this picture's crop frame could not take it;
// real failures are thrown. Warnings are appended to the caller's list, so one list can collect
// several pictures, and both that list and quality may be null.
bool TPictureConverter::Convert(const std::string& input, int frame, const std::string& output,
                                TProgressReporter& progress, std::vector<TFileWarnings>* warnings,
                                TWallpaperScore* quality) {
  // An output kind that cannot be written is refused before the picture is read.
  NamingFile(output, [&] {
    CheckWallpaperFile(ChosenWallpaperFileKind(output, options_.File), options_.Render.Device, options_.File, output);
  });
  progress.Report(psStarting, 0, "Converting...");
  // The view outlives the call. Without this, the warnings of the previous picture would be
  // reported again under the next one's name.
  view_.Warnings.clear();
  converter_.LoadPicture(input, frame);
  if (warnings) warnings->insert(warnings->end(), view_.Warnings.begin(), view_.Warnings.end());
  // Without an offset the answer is true, since nothing went unused. The placing comes after
  // LoadPicture, as the corner is a position in the loaded picture, and before the save, so that
  // the wallpaper written is the moved one.
  const bool offsetUsed = !options_.Render.CropOrigin || PlaceCropFrame(converter_, *options_.Render.CropOrigin);
  progress.Report(psEnding, 100, "");

  progress.Report(psStarting, 0, "Saving...");
  converter_.SaveWallpaper(output, options_.File);
  progress.Report(psEnding, 100, "");
  // Scored after the save, so a score is handed out only for a wallpaper that was written. The
  // work is skipped when it was not asked for or has nowhere to go.
  if (options_.ReportQuality && quality != nullptr) *quality = WallpaperScore(converter_);
  return offsetUsed;
}

bool ConvertPicture(const std::string& input, const std::string& output, const TConvertOptions& options,
                    TProgressReporter& progress, std::vector<TFileWarnings>* warnings, TWallpaperScore* quality) {
  // A converter for this one call, set up and thrown away. To convert several pictures with the
  // same settings, keep a TPictureConverter instead.
  return TPictureConverter(options).Convert(input, options.Frame, output, progress, warnings, quality);
}

// Pairs the quality figures with the text of how the wallpaper's pixels are shared among the
// device's greys. Both are taken from what the converter holds now, so a picture must have been
// converted first.
TWallpaperScore WallpaperScore(TConverter& converter) {
  return {converter.WallpaperQuality(),
          GreySharesText(GreyShares(converter.Wallpaper(), converter.Device), converter.Device)};
}

std::string QualityLine(const TWallpaperScore& score) {
  // The comma belongs to the second part and disappears with it, so a score without grey shares
  // ends after the quality figures.
  return "quality: " + QualityText(score.Quality) + (score.Greys.empty() ? "" : ", " + score.Greys);
}

void MakeWallpackFile(const std::vector<std::string>& inputs, const std::string& output, const TConvertOptions& options,
                      TProgressReporter& progress, std::vector<TFileWarnings>* warnings, bool allFrames,
                      std::ostream* skipBad) {
  TSettingsView view;
  // Tells the view that the sources may be the frames of one picture one after another.
  view.FramesInTurn = allFrames;
  TConverter converter(view, options.Limits);
  Configure(view, converter, options);
  std::vector<TConverter::TSourceFrame> sources;
  for (const std::string& input : inputs) {
    // Without allFrames no file is opened here: each input gives a single source, frame 0, and a
    // bad file shows up later, during the conversion.
    int frames = 1;
    if (allFrames) {
      try {
        // At least one, so that a file whose count comes back as zero still yields a source and is
        // dealt with by the conversion instead of vanishing without a word.
        frames = std::max(TConverter::PictureFrameCount(input, options.Limits), 1);
      } catch (const Exception& e) {
        // A file can fail at two points, here while its frames are counted and later while it is
        // converted. This branch and TCommandWallpackView::SkipBadFile print the same form of
        // warning, so keep them alike.
        if (skipBad == nullptr) throw;
        progress.Clear();
        *skipBad << "korvana: warning: " << e.what() << " (skipped)\n" << std::flush;
        continue;
      }
    }
    // A picture of three frames adds itself three times, with frames 0, 1 and 2, so the pack
    // follows the order of the inputs and, within each, the order of its frames.
    for (int frame = 0; frame < frames; ++frame) sources.push_back({input, frame});
    // Before any picture is converted, and as soon as the frames counted so far are too many.
    options.PackLimits.Check(sources.size());
  }
  // Made after the loop because its percentages are shares of the final number of sources; files
  // dropped while counting are not part of it.
  TCommandWallpackView dialog(output, sources.size(), progress, skipBad);
  progress.Report(psStarting, 0, "Converting...");
  // Drives the dialog through its callbacks: a thumbnail or a skip for the pictures, then the
  // modal answer, the file name and the saving progress.
  converter.MakeWallpack(dialog, sources, options.Timing);
  progress.Report(psEnding, 100, "");
  // The dialog answered "do not save" in this case, which the converter treats as a normal end, so
  // the failure has to be raised here.
  if (dialog.Added() == 0) throw EInvalidGraphic("No picture could be read; \"" + output + "\" is not written");
  if (warnings) warnings->insert(warnings->end(), view.Warnings.begin(), view.Warnings.end());
}

void MakeWallpackFromPlan(const TWallpackPlan& plan, const std::string& output, const TConvertOptions& options,
                          TProgressReporter& progress, std::vector<TFileWarnings>* warnings,
                          std::vector<std::string>* missing) {
  // The pack carries the limits itself, and the project's frames are loaded into it below; the
  // check two lines on covers the pictures, whose number is known already.
  TWallpack pack(options.Limits, options.PackLimits);
  pack.Reading = options.Reading;
  options.PackLimits.Check(plan.Inputs.size());
  progress.Report(psStarting, 0, "Converting...");
  // The project's frames and the pictures share the stage, a frame a step.
  const auto converted = [&](std::size_t done, std::size_t total) {
    // The larger of total and 1 avoids a division by zero when there is nothing to convert.
    progress.Report(psRunning, static_cast<int>(100 * done / std::max<std::size_t>(total, 1)), "");
  };
  if (!plan.Project.empty()) {
    // The pictures still to come are added to the project's total, so the bar does not reach 100
    // early. With three project frames and two pictures the project reports 20, 40 and 60, and the
    // pictures go on with 80 and 100.
    TWallpackProjectLoad load = OpenWallpackProject(
        pack, plan.Project, [&](std::size_t done, std::size_t total) { converted(done, total + plan.Inputs.size()); });
    if (warnings) warnings->insert(warnings->end(), load.Warnings.begin(), load.Warnings.end());
    if (missing) missing->insert(missing->end(), load.Missing.begin(), load.Missing.end());
  }
  TRenderSettings settings = options.Render;
  settings.CropOrigin.reset();  // a new frame starts where its fitting places the crop frame
  // The number of frames the project brought; the pictures' progress counts on from it.
  const std::size_t before = pack.Count();
  for (std::size_t i = 0; i < plan.Inputs.size(); ++i) {
    pack.Add(plan.Inputs[i], settings);
    // The frame just added is the last one. Its warnings are filed under the picture's name, and a
    // picture without warnings adds no entry.
    const TWallpackFrame& frame = pack.Frame(pack.Count() - 1);
    if (warnings && !frame.Warnings.empty()) warnings->push_back({plan.Inputs[i], frame.Warnings});
    converted(before + i + 1, before + plan.Inputs.size());
  }
  // Applied to the whole pack, the project's frames included. A list of 50, 50, 200 on five frames
  // gives 50, 50, 200, 200, 200. Without a list the delays stay as the frames have them.
  if (!options.Timing.Delays.empty())
    for (std::size_t i = 0; i < pack.Count(); ++i) pack.SetDelay(i, ListValue(options.Timing.Delays, i, 0));
  // Replaces the pack's loop count only when one was given, so a project keeps its own.
  if (options.Timing.Loops) pack.Loops = options.Timing.Loops;
  progress.Report(psEnding, 100, "");
  progress.Report(psStarting, 0, "Saving...");
  pack.SaveToFile(output, [&progress](int percent) { progress.Report(psRunning, percent, ""); });
  // The project comes after the pack because it describes the pack as written and is given its
  // name; if saving the pack throws, no project is left pointing at it.
  if (!plan.SaveProject.empty()) SaveWallpackProject(pack, plan.SaveProject, output);
  progress.Report(psEnding, 100, "");
}

void PrintWarnings(std::ostream& err, const std::vector<TFileWarnings>& warnings) {
  // One line for each file, however many messages it has, so a badly damaged picture does not
  // flood the output.
  for (const TFileWarnings& file : warnings)
    err << "korvana: warning: " << file.FileName << ": " << WarningSummary(file.Messages) << '\n';
}

namespace {

// IN and OUT: every name goes to IN at first; the single-file form's last one is OUT (SettleConvertForm).
void AddConvertFiles(CLI::App& command, TConvertArguments& arguments) {
  // Takes any number of names, since the parser cannot know whether the last one is an output
  // until it has seen whether --output-dir is on the line.
  command
      .add_option("IN", arguments.Inputs,
                  "Picture to read (with --output-dir any number, and directories with --recursive): " + PictureKinds())
      ->required()
      ->type_name("FILE");
  command
      .add_option("OUT", arguments.Output,
                  "Wallpaper to write (.bmp, .png, .gif, .raw, .h or .pgm, or any name with --format; any other "
                  "extension is refused); an existing file is replaced only on success")
      ->type_name("FILE");
}

// --offset and --frame: where in the picture the wallpaper is taken from.
void AddSourceOptions(CLI::App& command, TConvertArguments& arguments) {
  command
      .add_option("--offset", arguments.Offset,
                  "Move the crop frame's top-left corner to X,Y source pixels, as a drag would; used only when the "
                  "frame is movable (custom fit, or a picture that overflows the fitted side), then held inside "
                  "the picture")
      ->type_name("X,Y")
      ->check(CLI::Validator(
          [](std::string& text) {
            int x = 0, y = 0;
            // Checked here for an early message and parsed again in OptionsOf, so the two
            // coordinates are dropped.
            return ParseOffset(text, x, y);
          },
          "", "offset"));
  command
      .add_option("--frame", arguments.Frame,
                  "Frame of an animated GIF to convert, 0 for the first (as gif info counts them), composited as a "
                  "viewer shows it; \"all\" makes a wallpaper of every frame (with --output-dir)")
      ->type_name("N|all")
      ->check(CLI::Validator(
          [](std::string& text) {
            int frame = 0;
            // The same double use as for the offset: RunConvert parses the text again and keeps
            // the number.
            return ParseFrame(text, frame);
          },
          "", "frame"));
}

// The batch form's options, each of which needs --output-dir.
void AddBatchOptions(CLI::App& command, TConvertArguments& arguments) {
  // Kept in a variable because the options below are tied to it with needs, which makes the parser
  // refuse them in the single-file form, where they would have no effect.
  CLI::Option* outputDir =
      command
          .add_option("--output-dir", arguments.OutputDir,
                      "Convert every IN into a wallpaper in this directory (made if missing), named by "
                      "--name-template")
          ->type_name("DIR");
  command
      .add_option("--name-template", arguments.NameTemplate,
                  "Name of each wallpaper in DIR: {stem} is the picture's name without its extension, {frame} the "
                  "frame number (000, 001, ...); the extension chooses the kind. Default {stem}.bmp, and "
                  "{stem}-{frame}.bmp with --frame all")
      ->type_name("TEXT")
      ->needs(outputDir);
  command.add_flag("-r,--recursive", arguments.Recursive, "Directories among IN give every picture below them")
      ->needs(outputDir);
  command
      .add_option(
          "-j,--jobs", arguments.Jobs,
          "Pictures converted at once, 1 to " + std::to_string(MaxBatchJobs) + "; default one per processor core")
      ->type_name("N")
      ->transform(WholeNumber(1, MaxBatchJobs))
      ->needs(outputDir);
  // Kept so that --overwrite can exclude it: the two give opposite answers for a wallpaper that
  // already exists.
  CLI::Option* skipExisting =
      command.add_flag("--skip-existing", arguments.SkipExisting, "Leave a wallpaper that exists in DIR and go on")
          ->needs(outputDir);
  command
      .add_flag("--overwrite", arguments.Overwrite,
                "Replace a wallpaper that exists in DIR (by default such a picture fails and the file stays)")
      ->needs(outputDir)
      ->excludes(skipExisting);
}

// --format and how a raw file or C header packs the greys.
void AddFileOptions(CLI::App& command, TConvertArguments& arguments) {
  // The choices hold an optional kind because "no --format" is a state of its own, in which the
  // extension of the output's name decides.
  std::vector<TChoice<std::optional<TWallpaperFileKind>>> formats;
  for (const TWallpaperFileChoice& kind : WallpaperFileKinds) formats.push_back({kind.Format, kind.Kind});
  TWallpaperFileOptions& file = arguments.File;
  AddChoiceOption(command, "--format", file.Kind, formats, "format",
                  "Kind of wallpaper file, whatever OUT's extension (by default the extension's)",
                  " (bmp8 the 8-bit bitmap of .bmp, png the indexed PNG, gif one frame, raw the greys packed as "
                  "--bits says (.raw), c a C/C++ header of that array (.h), bmp2 and bmp4 a 2-bit and 4-bit BMP of "
                  "the device's greys, pgm an 8-bit grey PGM (.pgm), png-grey an 8-bit grey PNG)")
      ->type_name("KIND");
  // The numbers are offered as named choices and not as a range, since 3 or 5 bits would pass a
  // range check but are no layout.
  const std::vector<TChoice<int>> depths = {{"2", 2}, {"4", 4}, {"8", 8}};
  AddChoiceOption(command, "--bits", file.Layout.Depth, depths, "bits",
                  "Bits a pixel of a raw file or C header: 2 and 4 hold the index of each pixel's grey (0 the "
                  "darkest), 8 its code value; by default 2 for a device of up to 4 greys, else 4")
      ->type_name("N");
  const std::vector<TChoice<bool>> orders = {{"msb", true}, {"lsb", false}};
  AddChoiceOption(command, "--bit-order", file.Layout.MsbFirst, orders, "bit order",
                  "Where a raw file or C header puts the first pixel of a byte: msb in its high bits (the default), "
                  "lsb in its low bits")
      ->type_name("ORDER");
  const std::vector<TChoice<bool>> paddings = {{"byte", true}, {"none", false}};
  AddChoiceOption(command, "--row-padding", file.Layout.PadRows, paddings, "row padding",
                  "Whether each row of a raw file or C header starts on a byte (byte, the default) or follows the "
                  "row before bit by bit (none)")
      ->type_name("PADDING");
  command.add_flag("--raw-header", file.Layout.Header,
                   "Begin a raw file with its header: \"KVGR\", width and height (16-bit little-endian), bits a "
                   "pixel, flags, the grey count and the greys (README, \"The files devices read\"); none by default");
  command
      .add_option("--array-name", file.ArrayName,
                  "Name of a C header's array (a C identifier); by default OUT's name without its extension")
      ->type_name("NAME")
      ->check(CLI::Validator(
          [](std::string& text) {
            try {
              // Called for its check alone: the name it makes is dropped, and the text of the
              // exception becomes the validator's complaint, so a bad name is refused while the
              // line is parsed and before a picture is read.
              WallpaperArrayName("", text);
              return std::string();
            } catch (const Exception& e) {
              return std::string(e.what());
            }
          },
          "", "name"));
}

// Once the line is parsed: the single-file form takes its OUT from the names and needs exactly one IN; the batch
// form takes every name as an IN and checks the name template.
void SettleConvertForm(TConvertArguments& a) {
  if (a.OutputDir.empty()) {
    // The single-file form: IN OUT.
    if (a.Output.empty() && a.Inputs.size() == 2) {
      // For "convert a.bmp b.bmp" the inputs hold both names; the last becomes the output and
      // a.bmp stays as the one input.
      a.Output = a.Inputs.back();
      a.Inputs.pop_back();
    }
    // Tested before the general count so that a single name is answered with the missing OUT
    // rather than with the advice about several pictures.
    if (a.Output.empty() && a.Inputs.size() == 1) throw CLI::RequiredError("OUT");
    if (a.Inputs.size() != 1)
      throw CLI::ValidationError(
          "convert", "several pictures need --output-dir DIR: convert IN OUT, or convert IN... --output-dir DIR");
    if (a.Frame == "all") throw CLI::ValidationError("--frame", "all needs --output-dir DIR");
    return;
  }
  // In the batch form a name that the parser put into OUT is a picture like the others. It goes to
  // the end, which keeps the order of the line, and the exchange leaves the output empty.
  if (!a.Output.empty()) a.Inputs.push_back(std::exchange(a.Output, ""));
  // The default is worked out here as well as in RunConvertBatch, and the two have to stay equal.
  const std::string name =
      a.NameTemplate.empty() ? (a.Frame == "all" ? "{stem}-{frame}.bmp" : "{stem}.bmp") : a.NameTemplate;
  const std::string why = CheckNameTemplate(name, a.Frame == "all");
  if (!why.empty()) throw CLI::ValidationError("--name-template", why);
}

// convert's run: the batch form, or the single picture with its warnings and a word when --offset went unused.
void RunConvert(const TConvertArguments& arguments, const TCommandContext& context) {
  TConvertOptions options = OptionsOf(arguments);
  int frame = 0;
  // The validator has accepted the text by now, so the complaint is not looked at. The result is
  // -1 for "all", which SettleConvertForm lets through with --output-dir alone, so the single-file
  // path below gets a real frame number.
  ParseFrame(arguments.Frame.empty() ? "0" : arguments.Frame, frame);
  if (!arguments.OutputDir.empty()) {
    RunConvertBatch(arguments, options, frame, context);
    return;
  }
  CheckConvertFiles(arguments);
  options.Frame = frame;
  bool used = true;
  std::vector<TFileWarnings> warnings;
  TWallpaperScore quality;
  {
    TProgressReporter progress(context.Err, context.ProgressMode(arguments.Quiet), context.Clock);
    used = ConvertPicture(arguments.Inputs[0], arguments.Output, options, progress, &warnings, &quality);
  }
  // Not progress: shown under --quiet too.
  PrintWarnings(context.Err, warnings);
  // The score goes to the output stream and the warnings to the error stream, so a script can read
  // the figures by themselves.
  if (options.ReportQuality) context.Out << QualityLine(quality) << '\n' << std::flush;
  // A hint and not an error: the wallpaper is written and the command succeeds, so --quiet
  // silences it.
  if (!used && !arguments.Quiet) {
    context.Err << "korvana: --offset not used: the crop frame of this picture cannot move with "
                   "this fitting\n";
  }
}

}  // namespace

TCommand AddConvertCommand(CLI::App& app) {
  // Shared by the parser's callbacks and the returned action, which run after this function has
  // returned; a local object would be gone by then.
  auto arguments = std::make_shared<TConvertArguments>();
  CLI::App* command = app.add_subcommand(
      "convert",
      "Turn a picture into a wallpaper as the window does (fit, resample, lay on the background grey, reduce to "
      "the four greys) and write it as the extension of OUT says: .bmp (or none) an 8-bit Windows bitmap, .png an "
      "8-bit indexed PNG of the four greys, .gif a GIF of one frame. With --output-dir, every IN becomes a "
      "wallpaper in DIR, several at once");
  AddConvertFiles(*command, *arguments);
  // The list of options returned is not needed here; wallpack uses it to bar them beside
  // --project.
  AddSettingOptions(*command, *arguments);
  AddSourceOptions(*command, *arguments);
  AddBatchOptions(*command, *arguments);
  AddFileOptions(*command, *arguments);
  command->add_flag("--report-quality", arguments->ReportQuality,
                    "Print each wallpaper's score on stdout once it is written, a line each (with --output-dir its "
                    "name first, in the order of the pictures), such as \"quality: WSNR 19.72 dB, tone error +0.41 "
                    "%, SSIM 0.823\": the wallpaper's light on the device against the picture's (the crop frame "
                    "resampled with Lanczos3 and toned, on the background's light), both seen through a model of "
                    "the eye at the device's viewing. WSNR in dB, higher is better (inf: no difference); the tone "
                    "error is the difference of their mean light in % of white (+ lighter); SSIM is 1 for equal "
                    "pictures. The window shows the same figures. Shown under --quiet too");
  // Sorts the names into inputs and output at the end of the parse, so the mistakes it finds are
  // reported as usage errors and RunConvert can rely on the result.
  command->parse_complete_callback([arguments] { SettleConvertForm(*arguments); });
  command->footer(
      "Examples: korvana convert photo.bmp wall.bmp\n"
      "          korvana convert photo.gif wall.bmp --fit custom --offset 120,40 --dither stucki --background 192\n"
      "          korvana convert photo.jpg wall.bmp --grey luminance --linear --report-quality\n"
      "          korvana convert photos/ --recursive --output-dir walls/ -j 2\n"
      "          korvana convert anim.gif --frame all --output-dir frames/");
  // Nothing is converted while parsing: the caller gets the subcommand and the action to run for
  // it, and the action keeps the arguments alive.
  return TCommand{command, [arguments](const TCommandContext& context) { RunConvert(*arguments, context); }};
}

TCommand AddWallpackCommand(CLI::App& app) {
  auto arguments = std::make_shared<TConvertArguments>();
  auto plan = std::make_shared<TWallpackPlan>();
  CLI::App* command = app.add_subcommand(
      "wallpack",
      "Turn several pictures into wallpapers with the same settings and write them as the frames of one GIF "
      "file, in the order given; or build the pack a project file describes, each frame with its own settings");
  // Not marked as required, because a project takes the place of the pictures; the callback below
  // decides whether names are missing.
  command->add_option("IN", arguments->Inputs, "Pictures to read: " + PictureKinds())->type_name("FILE");
  command->add_option("-o,--output", arguments->Output, "GIF file to write; written only when every picture converted")
      ->type_name("FILE");
  const std::vector<CLI::Option*> settings = AddSettingOptions(*command, *arguments);
  CLI::Option* project =
      command
          ->add_option("--project", plan->Project,
                       "Build the pack a project file describes (each frame its source, settings and crop frame; "
                       "a missing source is kept from the project's pack); OUT may then be given without -o")
          ->type_name("FILE");
  // A project's frames bring their own settings, so a setting on the line would have nothing to
  // act on and is refused instead of being ignored.
  for (CLI::Option* setting : settings) setting->excludes(project);
  CLI::Option* saveProject =
      command
          ->add_option("--save-project", plan->SaveProject,
                       "Also write a project file of the pack written, which can be opened again and built afresh "
                       "from the pictures")
          ->type_name("FILE");
  command
      ->add_option("--max-frames", arguments->MaxFrames,
                   "Refuse a pack of more frames than this (the pictures, the frames --frames gives, or a project's "
                   "frames), before converting any, and a pack or project's pack of more")
      ->type_name("N")
      ->capture_default_str()
      ->transform(WholeNumber(1, MaxPackFrames));
  for (CLI::Option* packOnly :
       {command->add_flag("--frames", arguments->Frames,
                          "Every frame of an animated GIF becomes a wallpaper of the pack, composited as a viewer "
                          "shows it (without it, a GIF gives its first frame)"),
        command->add_flag("--skip-bad", arguments->SkipBad,
                          "Name a picture that cannot be read in a warning and leave it out (without it, the first "
                          "such picture stops the pack and nothing is written)")}) {
    // These two are passed to MakeWallpackFile alone. A run that reads or writes a project goes
    // through MakeWallpackFromPlan, which has no parameter for them, so the parser refuses the
    // combination.
    packOnly->excludes(project);
    packOnly->excludes(saveProject);
  }
  command
      ->add_option("--delays", arguments->Delays,
                   "Delay after each frame in 1/100 s (0-65535), in frame order, comma-separated (50,50,200); frames "
                   "past the end of the list take its last value. With --project it replaces the project's delays. "
                   "Without it a frame has no delay, as the design's pack")
      ->type_name("LIST")
      ->check(CLI::Validator(
          [](const std::string& text) {
            std::vector<int> delays;
            // The list is parsed into a local one for its complaint only; OptionsOf fills the real
            // one.
            return ParseDelayList(text, delays);
          },
          "", "delays"));
  command
      ->add_option("--loop", arguments->Loop,
                   "Loop count for players (0-65535, 0 repeats for ever), in a NETSCAPE2.0 block on the first frame; "
                   "without it the pack has none, as the design's")
      ->type_name("N")
      ->transform(WholeNumber(0, MaxLoopCount));
  command->footer(
      "Examples: korvana wallpack a.bmp b.gif c.bmp -o pack.gif --dither burkes\n"
      "          korvana wallpack anim.gif --frames -o pack.gif\n"
      "          korvana wallpack a.bmp b.gif -o pack.gif --save-project pack.json\n"
      "          korvana wallpack --project pack.json pack.gif\n"
      "          korvana wallpack a.bmp b.bmp c.bmp -o pack.gif --delays 50,50,200 --loop 0");
  // Settles what the names mean once they are all known, since that depends on --project wherever
  // it stands on the line.
  command->callback([arguments, plan] {
    if (!plan->Project.empty()) {
      // OUT.gif after the project names the output: the one positional there is.
      if (arguments->Output.empty() && arguments->Inputs.size() == 1) {
        // For "--project pack.json pack.gif" the parser has filed pack.gif as a picture; it
        // becomes the output and the inputs are emptied. With -o given as well the name stays an
        // input and is refused next.
        arguments->Output = arguments->Inputs.front();
        arguments->Inputs.clear();
      }
      if (!arguments->Inputs.empty()) {
        throw CLI::ValidationError("IN", "pictures cannot be given with --project; name only the GIF to write");
      }
    } else if (arguments->Inputs.empty()) {
      throw CLI::RequiredError("IN");
    }
    // Checked last, after a positional name has had its chance to become the output.
    if (arguments->Output.empty()) throw CLI::RequiredError("--output");
  });

  return TCommand{command, [arguments, plan](const TCommandContext& context) {
                    const TConvertOptions options = OptionsOf(*arguments);
                    // Runs before either way of making the pack, so a clash between the files read
                    // and written is found while the disk is still unchanged.
                    CheckWallpackFiles(*arguments, *plan);
                    std::vector<TFileWarnings> warnings;
                    std::vector<std::string> missing;
                    {
                      TProgressReporter progress(context.Err, context.ProgressMode(arguments->Quiet), context.Clock);
                      // A plain run takes the dialog route, which can spread a picture's frames
                      // and skip bad files; as soon as a project is read or written, the plan
                      // route is needed, which keeps each frame's source and settings.
                      if (plan->Project.empty() && plan->SaveProject.empty()) {
                        MakeWallpackFile(arguments->Inputs, arguments->Output, options, progress, &warnings,
                                         arguments->Frames, arguments->SkipBad ? &context.Err : nullptr);
                      } else {
                        // The pictures were parsed into the arguments, so they are filled into a
                        // copy and the parsed plan stays as it was.
                        TWallpackPlan run = *plan;
                        run.Inputs = arguments->Inputs;
                        MakeWallpackFromPlan(run, arguments->Output, options, progress, &warnings, &missing);
                      }
                    }
                    // Printed after the block above has ended the reporter. A missing source is a
                    // warning and not a failure, as the pack still has a frame for it.
                    for (const std::string& file : missing) {
                      context.Err << "korvana: warning: " << file << ": not found; its frame is kept from the pack\n";
                    }
                    PrintWarnings(context.Err, warnings);
                  }};
}
