// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/Resize.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <memory>

#include "cli/Outputs.h"
#include "platform/Bitmap.h"
#include "platform/Errors.h"
#include "platform/Graphic.h"

namespace {

// A side of a size: decimal digits only, -1 when malformed. Values past MaxResizeSide saturate just above it, so a
// long number reads as too large rather than overflowing.
int ParseSide(const std::string& text) {
  // Covers a missing side: "x92" and "96x" both reach here with an empty text.
  if (text.empty()) return -1;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    // Clamping at every digit keeps the product small: value is at most 65536 beforehand, so the
    // largest intermediate is 655369, well within an int. "99999999" reaches 9999, then 65536, and
    // stays there, which ParseSize reports as too large.
    value = std::min(value * 10 + (c - '0'), MaxResizeSide + 1);
  }
  return value;
}

// What the parser stores for one resize command; Size stays text until the command runs.
struct TResizeArguments {
  std::string Input;
  std::string Output;
  std::string Size;
  // A position in ResampleFilters, so reordering that table would change the default filter as
  // well.
  int Filter = 5;  // lanczos3
  std::int64_t MaxPixels = 0;
  bool Quiet = false;
};

}  // namespace

const std::vector<TChoice<int>>& ResampleFilterChoices() {
  static const std::vector<TChoice<int>> table = [] {
    std::vector<TChoice<int>> choices;
    choices.reserve(ResampleFilterCount);
    // The value is the entry's index, which AddResizeCommand later uses to look the filter up in
    // ResampleFilters again.
    for (int i = 0; i < ResampleFilterCount; ++i) choices.push_back({LowerCase(ResampleFilters[i].Name), i});
    return choices;
  }();
  return table;
}

void AddFilterOption(CLI::App& command, int& filterIndex) {
  AddChoiceOption(command, "-f,--filter", filterIndex, ResampleFilterChoices(), "filter", "Resampling filter");
}

// Width and height are written only after every check has passed, so a refused text leaves the
// caller's values alone. Malformed text is tested first, then zero, then size, so each message
// fits its case.
std::string ParseSize(const std::string& text, int& width, int& height) {
  // Splits at the first x only: "96x92x3" leaves "92x3" for the height, which ParseSide refuses
  // because of its letter.
  const std::size_t x = text.find_first_of("xX");
  const int w = x == std::string::npos ? -1 : ParseSide(text.substr(0, x));
  const int h = x == std::string::npos ? -1 : ParseSide(text.substr(x + 1));
  if (w < 0 || h < 0) return "expected WxH with two whole numbers, such as 96x92, not \"" + text + "\"";
  if (w == 0 || h == 0) return "width and height must be at least 1, not \"" + text + "\"";
  // The area is computed in 64 bits, since two sides of 65535 give 4294836225, which does not fit
  // a 32-bit int.
  if (w > MaxResizeSide || h > MaxResizeSide || std::int64_t(w) * h > TBitmap::MaxPixels) {
    return "\"" + text + "\" is too large: each side may be at most " + std::to_string(MaxResizeSide) +
           " and the area at most " + std::to_string(TBitmap::MaxPixels) + " pixels";
  }
  width = w;
  height = h;
  return "";
}

// Loads, resamples and saves as three progress stages, with nothing written to output before the
// last.
void ResizePicture(const std::string& input, const std::string& output, int width, int height,
                   const ResampleFilterEntry& filter, TProgressReporter& progress, const TPictureLimits& limits) {
  progress.Report(psStarting, 0, "Loading...");
  TPicture picture;
  picture.Limits = limits;
  NamingFile(input, [&] { picture.LoadFromFile(input); });
  // A bitmap is resampled where it is; another class of graphic is drawn into a bitmap of its own first (a
  // graphic that cannot do that raises "Cannot assign a <class> to a TBitmap").
  TBitmap converted;
  // Null both for another class of graphic and for no graphic at all; the next two tests tell
  // these apart. source ends up pointing into picture or at converted, so both must live until the
  // resampling is done.
  TBitmap* source = dynamic_cast<TBitmap*>(picture.Graphic());
  if (source == nullptr && picture.Graphic() != nullptr) {
    NamingFile(input, [&] { converted.Assign(*picture.Graphic()); });
    source = &converted;
  }
  // With no graphic loaded, this gives source something to point at, so the emptiness check needs
  // no null test.
  if (source == nullptr) source = &picture.Bitmap();
  if (source->Empty()) RaiseEmptyPicture(input);
  progress.Report(psEnding, 100, "");

  progress.Report(psStarting, 0, "Resizing...");
  // The wanted size reaches Strecth only through dest; the width passed to it belongs to the
  // filter.
  TBitmap dest(width, height, pf24bit);
  Strecth(*source, dest, filter.Filter, filter.Width);
  progress.Report(psEnding, 100, "");

  progress.Report(psStarting, 0, "Saving...");
  dest.SaveToFile(output);
  progress.Report(psEnding, 100, "");
}

TCommand AddResizeCommand(CLI::App& app) {
  // Held by the returned function as well, since the parser's references to these fields are used
  // after this function has returned.
  auto arguments = std::make_shared<TResizeArguments>();
  CLI::App* command =
      app.add_subcommand("resize", "Resample a picture to a new size and write it as a 24-bit Windows bitmap (.bmp)");
  command->add_option("IN", arguments->Input, "Picture to read: " + PictureKinds())->required()->type_name("FILE");
  command->add_option("OUT", arguments->Output, "Bitmap to write; an existing file is replaced only on success")
      ->required()
      ->type_name("FILE");
  command->add_option("-s,--size", arguments->Size, "Size of the result in pixels, e.g. 96x92")
      ->required()
      ->type_name("WxH")
      ->check(CLI::Validator(
          [](std::string& text) {
            // Thrown away: the validator only judges the text, and the numbers are parsed again
            // when the command runs.
            int width = 0, height = 0;
            return ParseSize(text, width, height);
          },
          "", "size"));
  AddFilterOption(*command, arguments->Filter);
  AddMaxPixelsOption(*command, arguments->MaxPixels);
  AddQuietFlag(*command, arguments->Quiet);
  command->footer("Example: korvana resize photo.bmp wall.bmp --size 96x92 --filter mitchell");

  return TCommand{command, [arguments](const TCommandContext& context) {
                    int width = 0, height = 0;
                    const std::string why = ParseSize(arguments->Size, width, height);
                    if (!why.empty()) throw EInvalidArgument(why);  // the validator already refused it
                    // Comes before the reporter and the load, so naming one file as both picture
                    // and bitmap stops the command with nothing read.
                    CheckCommandFiles({{arguments->Input, "the picture"}, {arguments->Output, "the bitmap", true}});
                    TProgressReporter progress(context.Err, context.ProgressMode(arguments->Quiet), context.Clock);
                    ResizePicture(arguments->Input, arguments->Output, width, height,
                                  ResampleFilters[arguments->Filter], progress, TPictureLimits{arguments->MaxPixels});
                  }};
}
