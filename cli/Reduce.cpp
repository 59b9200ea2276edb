// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/Reduce.h"

#include <CLI/CLI.hpp>
#include <memory>
#include <unordered_set>

#include "cli/Outputs.h"
#include "converter/SettingsSchema.h"
#include "gifimage/document/GIFImageDocument.h"
#include "gifimage/reduction/DitherMethods.h"
#include "gifimage/reduction/ReduceColors.h"
#include "platform/Bitmap.h"
#include "platform/Errors.h"
#include "platform/Graphic.h"

namespace {

// A bitmap of whatever graphic the file holds; a graphic that cannot be drawn into a bitmap raises "Cannot assign
// a <class> to a TBitmap". An empty picture is refused.
void LoadBitmap(const std::string& file, TBitmap& bitmap, const TPictureLimits& limits) {
  TPicture picture;
  picture.Limits = limits;
  NamingFile(file, [&] {
    picture.LoadFromFile(file);
    // Without a graphic the caller's bitmap is left as it came, so a fresh one is still empty and
    // is refused below.
    if (picture.Graphic() != nullptr) bitmap.Assign(*picture.Graphic());
  });
  if (bitmap.Empty()) RaiseEmptyPicture(file);
}

// What the parser stores for one reduce command. The initial values are what applies when an
// option is not given.
struct TReduceArguments {
  std::string Input;
  std::string Output;
  TColorReduction Method = rmWindowsGray;
  TDitherMode Dither = dmFloydSteinberg;
  TDitherOptions DitherOptions;
  int Bits = 8;
  std::string Palette;
  std::int64_t MaxPixels = 0;
  bool Quiet = false;
};

}  // namespace

// The table is built on the first call and lives until the program ends, so callers may keep the
// reference.
const std::vector<TChoice<TColorReduction>>& ColorReductionChoices() {
  static const std::vector<TChoice<TColorReduction>> table = {
      {"none", rmNone},
      {"windows20", rmWindows20},
      {"windows256", rmWindows256},
      {"windowsgray", rmWindowsGray},
      {"monochrome", rmMonochrome},
      {"grayscale", rmGrayScale},
      {"netscape", rmNetscape},
      {"quantize", rmQuantize},
      {"quantizewindows", rmQuantizeWindows},
  };
  return table;
}

const std::vector<TChoice<TDitherMode>>& DitherModeChoices() {
  // Built once from DitherMethods, so a dither mode added to that table gets its command-line name
  // here without a second list to keep in step.
  static const std::vector<TChoice<TDitherMode>> table = [] {
    std::vector<TChoice<TDitherMode>> choices;
    for (const TDitherMethod& method : DitherMethods) choices.push_back({method.Name, method.Mode});
    return choices;
  }();
  return table;
}

// The parser keeps references to the fields of options and writes to them when the command line is
// parsed, so options must outlive this call and stay where it is. Both setting rows must exist,
// since the lookups are dereferenced at once.
void AddDitherOptions(CLI::App& command, TDitherOptions& options) {
  // The render settings' rows: their flags, help and range.
  const TSettingRow& strength = *SettingRowNamed("strength");
  const TSettingRow& linear = *SettingRowNamed("linear");
  command.add_option(strength.Flags, options.Strength, strength.Help)
      ->type_name(strength.TypeName)
      ->capture_default_str()
      ->transform(WholeNumber(static_cast<std::int64_t>(strength.Min), static_cast<std::int64_t>(strength.Max),
                              strength.ShowRange));
  command.add_flag(linear.Flags, options.LinearLight, linear.Help);
}

// The global colour table of a GIF file, or its first frame's own table when it has no global one.
std::vector<TPaletteEntry> LoadGIFPaletteColors(const std::string& file, const TPictureLimits& limits) {
  TGIFImage gif;
  // Set before the load, so that the file is read under the caller's limits.
  gif.SetPictureLimits(limits);
  gif.LoadFromFile(file);
  // Points into gif, which ends with this function; that is why the entries are copied into a
  // vector of their own below.
  const TGIFColorMap* map = &gif.GetColorMap();
  // Only an empty global table brings in the first frame's own. A file with neither, or with no
  // frames at all, ends in the exception on the next line.
  if (map->Count() == 0 && gif.Images().GetCount() > 0) map = &gif.Images().GetImage(0)->ColorMap();
  if (map->Count() == 0) throw EInvalidGraphic("The palette picture \"" + file + "\" has no colour table");
  std::vector<TPaletteEntry> colours;
  for (int i = 0; i < map->Count(); ++i) {
    const TGIFColor& c = map->Data()[i];
    colours.push_back(TPaletteEntry{c.Red, c.Green, c.Blue, 0});
  }
  return colours;
}

// Looks for the colours in three places in turn: a GIF's table, an indexed bitmap's table, and
// last the pixels themselves. The first two return the table as stored, unused and repeated
// entries included; only the pixel scan drops duplicates and counts against 256.
std::vector<TPaletteEntry> LoadPaletteColors(const std::string& file, const TPictureLimits& limits) {
  // A GIF is known by its content, as every reader is; a file without a signature goes by its extension.
  const std::string byContent = TPicture::ClassBySignature(file);
  // Content outranks the name: a file recognised as another class is not read as a GIF even when
  // it is called "x.gif", whereas an unrecognised "X.GIF" is, because its extension is lowered
  // before the comparison.
  const bool gif =
      byContent.empty() ? LowerCase(ExtractFileExt(file)) == ".gif" : byContent == TGIFImage::StaticClassName;
  if (gif) return NamingFile(file, [&] { return LoadGIFPaletteColors(file, limits); });
  TBitmap bitmap;
  LoadBitmap(file, bitmap, limits);
  const TPixelFormat format = bitmap.PixelFormat();
  if (format == pf1bit || format == pf4bit || format == pf8bit) {
    std::vector<TPaletteEntry> table = bitmap.ColorTable();
    // Zeroed so that entries carry the same flags as those built from a GIF's table.
    for (TPaletteEntry& e : table) e.peFlags = 0;
    return table;
  }
  std::vector<TPaletteEntry> colours;
  std::unordered_set<TColor> seen;
  for (int y = 0; y < bitmap.Height(); ++y) {
    for (int x = 0; x < bitmap.Width(); ++x) {
      const TColor c = bitmap.GetPixelColor(x, y);
      // insert reports false for a colour already met, so each colour is added once, at the place
      // of its first pixel.
      if (!seen.insert(c).second) continue;
      // Tested after the duplicate check and before the colour is added: a picture of exactly 256
      // colours passes however often they repeat, and the 257th distinct one raises without
      // scanning the rest.
      if (colours.size() == 256) {
        throw EInvalidGraphic("The palette picture \"" + file +
                              "\" has more than 256 colours; give an 8-bit bitmap or one of fewer colours");
      }
      colours.push_back(ColorEntry(c));
    }
  }
  return colours;
}

// Runs loading, reducing and saving as three progress stages. An exception leaves the current
// stage open, and the reporter's destructor then finishes its line. As saving comes last, a
// failure to load or reduce leaves output untouched.
void ReducePicture(const std::string& input, const std::string& output, const TReduceOptions& options,
                   TProgressReporter& progress) {
  progress.Report(psStarting, 0, "Loading...");
  TBitmap source;
  LoadBitmap(input, source, options.Limits);
  TColorReduction reduction = options.Reduction;
  // Stays empty without a palette file, in which case ReduceColors is handed a null palette. It is
  // declared at this level because the reduction further down still uses the handle.
  PaletteHandle custom;
  if (options.PaletteFile) {
    custom.reset(CreatePalette(LoadPaletteColors(*options.PaletteFile, options.Limits)));
    // Takes the place of whatever method the options name, so a caller need not set rmPalette
    // itself.
    reduction = rmPalette;
  }
  // The palette picture is read within the loading stage too, so a bad one is reported before any
  // reduction starts. The empty message keeps "Loading..." on the line.
  progress.Report(psEnding, 100, "");

  progress.Report(psStarting, 0, "Reducing...");
  const std::unique_ptr<TBitmap> result =
      ReduceColors(source, reduction, options.DitherMode, options.ReductionBits, custom.get(), options.DitherOptions);
  progress.Report(psEnding, 100, "");

  progress.Report(psStarting, 0, "Saving...");
  result->SaveToFile(output);
  progress.Report(psEnding, 100, "");
}

// Declares the subcommand and returns it with the function that carries it out. Parsing fills
// arguments; the returned function later turns them into TReduceOptions, checks the file names and
// calls ReducePicture.
TCommand AddReduceCommand(CLI::App& app) {
  // Shared with the returned function, because the parser writes into these fields and the
  // function reads them after this one has returned. A local struct would be gone by then.
  auto arguments = std::make_shared<TReduceArguments>();
  CLI::App* command = app.add_subcommand(
      "reduce", "Reduce a picture's colours and write it as an 8-bit Windows bitmap (.bmp) with 256 table entries");
  command->add_option("IN", arguments->Input, "Picture to read: " + PictureKinds())->required()->type_name("FILE");
  command->add_option("OUT", arguments->Output, "Bitmap to write; an existing file is replaced only on success")
      ->required()
      ->type_name("FILE");
  // Kept so that --palette can exclude it below: giving both is a usage error rather than one
  // silently winning.
  CLI::Option* method = AddChoiceOption(
      *command, "-m,--method", arguments->Method, ColorReductionChoices(), "method", "Colour reduction",
      " (none writes a 24-bit copy; quantize takes 2^bits colours from the picture, quantizewindows 236 framed by "
      "the 20 Windows colours)");
  AddChoiceOption(*command, "-d,--dither", arguments->Dither, DitherModeChoices(), "dither", "Dithering");
  AddDitherOptions(*command, arguments->DitherOptions);
  command->add_option("-b,--bits", arguments->Bits, "Colour bits of the quantize method, 1 to 8")
      ->type_name("N")
      ->capture_default_str()
      ->check(CLI::Validator(
          [](std::string& text) {
            // Exactly one character is accepted, so "8" passes while "08", "+4" and "9" are
            // refused. An empty string tells the parser that the value is good.
            const bool digit = text.size() == 1 && text[0] >= '1' && text[0] <= '8';
            return digit ? std::string() : "expected a whole number from 1 to 8, not \"" + text + "\"";
          },
          "", "bits"));
  CLI::Option* palette =
      command
          ->add_option("-p,--palette", arguments->Palette,
                       "Reduce to the colours of this picture: a GIF's global colour table (else its first frame's), "
                       "an indexed Windows bitmap's colour table, or the distinct colours (at most 256) of any other "
                       "picture; replaces --method")
          ->type_name("FILE")
          ->excludes(method);
  AddMaxPixelsOption(*command, arguments->MaxPixels);
  AddQuietFlag(*command, arguments->Quiet);
  command->footer(
      "Examples: korvana reduce wall.bmp wall8.bmp --dither stucki\n"
      "          korvana reduce photo.bmp photo8.bmp --method quantize --bits 6");

  return TCommand{command, [arguments, palette](const TCommandContext& context) {
                    TReduceOptions options;
                    options.Reduction = arguments->Method;
                    options.DitherMode = arguments->Dither;
                    options.DitherOptions = arguments->DitherOptions;
                    options.ReductionBits = arguments->Bits;
                    options.Limits.MaxPixels = arguments->MaxPixels;
                    // Goes by whether the option was given, not by whether its text is empty, so
                    // an empty name is still treated as a palette file.
                    if (palette->count() > 0) options.PaletteFile = arguments->Palette;
                    // The order here is the order in which a clash is reported, and the output
                    // comes last. The picture and the palette may be the same file, as neither is
                    // an output.
                    std::vector<TNamedFile> files = {{arguments->Input, "the picture"}};
                    if (options.PaletteFile) files.push_back({arguments->Palette, "the palette (--palette)"});
                    files.push_back({arguments->Output, "the bitmap", true});
                    CheckCommandFiles(files);
                    // Made after the file check, so the delay before progress shows is counted
                    // from the start of the real work.
                    TProgressReporter progress(context.Err, context.ProgressMode(arguments->Quiet), context.Clock);
                    ReducePicture(arguments->Input, arguments->Output, options, progress);
                  }};
}
