// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/Commands.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "KorvanaVersion.h"
#include "cli/Calibrate.h"
#include "cli/Convert.h"
#include "cli/Devices.h"
#include "cli/Gif.h"
#include "cli/Reduce.h"
#include "cli/Resize.h"
#include "gifimage/document/Defaults.h"
#include "platform/Bitmap.h"
#include "platform/BoxedPicture.h"
#include "platform/Errors.h"
#include "platform/Graphic.h"
#include "platform/Metafile.h"

namespace {

// Runs the program from its arguments to its exit code. RunKorvana starts the GIF library, builds
// the parser, answers a few argument forms itself, lets CLI11 parse the others and then runs the
// command that was parsed. Parsing fills the variables bound to the options, so a command's Run
// must come after it. The option helpers put their checks into the parser, so bad text is refused
// before work starts, and failures that arrive as exceptions become an exit code in RunKorvana.
constexpr const char* ProgramName = "korvana";
constexpr const char* ProgramVersion = "korvana " KORVANA_VERSION;

void PrintError(std::ostream& err, const std::string& message) { err << ProgramName << ": " << message << '\n'; }

// The GIF library's start for one run of the program, and its stop unless someone else had started it.
class TGIFLibraryRun {
 public:
  // started_ is set before the constructor's body runs, so it records the state before this
  // object's own start. If the library was running already it stays false, and the destructor
  // leaves the library running.
  TGIFLibraryRun() : started_(!GIFImageInitialized()) { GIFImageInitialize(); }
  ~TGIFLibraryRun() {
    if (started_) GIFImageFinalize();
  }
  // A copy would carry started_ along and stop the library a second time.
  TGIFLibraryRun(const TGIFLibraryRun&) = delete;
  TGIFLibraryRun& operator=(const TGIFLibraryRun&) = delete;

 private:
  bool started_;
};

}  // namespace

std::string PictureKinds() {
  std::vector<std::string> extensions;
  for (const TPicture::FileFormat& format : TPicture::FileFormats()) extensions.push_back("." + format.Extension);
  std::sort(extensions.begin(), extensions.end());
  // unique drops only neighbouring duplicates, so the sort has to come first.
  extensions.erase(std::unique(extensions.begin(), extensions.end()), extensions.end());
  std::string text;
  for (const std::string& extension : extensions) text += (text.empty() ? "" : ", ") + extension;
  return text;
}

// The check returns an empty string to accept and a message to refuse, and on success rewrites
// text in place. With 1 to 64, "010" builds up 0, 1, 10 and becomes "10", while "65" is refused.
// The lambda holds its bounds by value because it outlives this call.
CLI::Validator WholeNumber(std::int64_t low, std::int64_t high, bool showRange) {
  const std::string range = std::to_string(low) + " to " + std::to_string(high);
  return CLI::Validator(
      [low, high, range](std::string& text) {
        const bool negative = text.starts_with('-');
        const std::string_view digits = std::string_view(text).substr(negative ? 1 : 0);
        // A lone "-" or an empty text has no digits and is refused. Once a character is not a
        // digit, number stays false, so the 3 in "12a3" cannot make it valid again.
        bool number = !digits.empty();
        // A number of many digits stops growing at Huge, past every bound an option has, so it reads as out of
        // range instead of overflowing.
        constexpr std::int64_t Huge = 100000000000000000;  // 10^17
        std::int64_t magnitude = 0;
        for (const char c : digits) {
          number = number && c >= '0' && c <= '9';
          // The last step that is allowed starts below 10^17 and so ends at 10^18 - 1 at most,
          // which fits in 64 bits. Further digits are still checked but no longer added.
          if (number && magnitude < Huge) magnitude = magnitude * 10 + (c - '0');
        }
        const std::int64_t value = negative ? -magnitude : magnitude;
        if (!number || value < low || value > high)
          return "expected a whole number from " + range + ", not \"" + text + "\"";
        text = std::to_string(value);
        return std::string();
      },
      showRange ? "INT in [" + std::to_string(low) + " - " + std::to_string(high) + "]" : std::string());
}

void AddQuietFlag(CLI::App& command, bool& quiet) {
  command.add_flag("-q,--quiet", quiet, "Do not report progress on stderr");
}

// The option keeps a reference to maxPixels, so the variable must live until the parse is done.
void AddMaxPixelsOption(CLI::App& command, std::int64_t& maxPixels) {
  // Must be set before capture_default_str, which takes the default shown in the help from the
  // variable's value at that moment.
  maxPixels = TPictureLimits::DefaultMaxPixels;
  command
      .add_option("--max-pixels", maxPixels,
                  "Refuse pictures of more pixels (width x height) than this, before reading their pixels")
      ->type_name("N")
      ->capture_default_str()
      ->transform(WholeNumber(1, TBitmap::MaxPixels));
}

void AddReadingFlags(CLI::App& command, TPictureReading& reading) {
  // The flag is worded as a negative and the field as a positive, so giving the flag stores false.
  // When it is absent the field keeps the value the caller gave it.
  command.add_flag_callback(
      "--no-auto-orient", [&reading] { reading.AutoOrient = false; },
      "Keep the stored pixels of a JPEG, PNG or WebP file instead of turning them as its EXIF orientation says");
  command.add_flag_callback(
      "--no-colour-management", [&reading] { reading.ColourManagement = false; },
      "Take the stored values as sRGB instead of converting them from the file's colour profile");
}

// The upper bound, 2^40 = 1099511627776, lies well below the point where WholeNumber stops
// counting, so larger numbers still read as out of range.
void AddMaxReadPixelsOption(CLI::App& command, std::int64_t& maxReadPixels) {
  maxReadPixels = TPictureLimits::DefaultMaxReadPixels;
  command
      .add_option("--max-read-pixels", maxReadPixels,
                  "Refuse animated GIFs whose frames take more pixels than this together; a frame costs the pixels "
                  "its data fills")
      ->type_name("N")
      ->capture_default_str()
      ->transform(WholeNumber(1, std::int64_t(1) << 40));
}

std::string JoinChoiceNames(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

CLI::Option* AddChoiceIndexOption(CLI::App& command, const std::string& flags, const std::vector<std::string>& names,
                                  std::size_t current, const std::string& noun, const std::string& help,
                                  const std::string& note, std::function<void(std::size_t)> choose) {
  const std::string list = JoinChoiceNames(names);
  // The position of text among the names, names.size() when it is none of them.
  const auto find = [names](const std::string& text) {
    // With the names nearest and floydsteinberg, "Nearest" gives 0 and "halftone" gives 2, the
    // count, which the check below takes as unknown. The names are captured by value because the
    // parser calls this after the function has returned.
    return static_cast<std::size_t>(std::find(names.begin(), names.end(), LowerCase(text)) - names.begin());
  };
  // CLI11 runs the check first, so the callback only sees names.
  CLI::Option* option = command.add_option_function<std::string>(
      flags, [find, choose = std::move(choose)](const std::string& text) { choose(find(text)); },
      help + ": " + list + note);
  option->type_name("NAME");
  // A current past the end means that no name matches the present value; the test also keeps the
  // index in range. This sets only the text shown as the default and does not call choose.
  if (current < names.size()) option->default_str(names[current]);
  option->check(CLI::Validator(
      [find, count = names.size(), noun, list](std::string& text) {
        return find(text) < count ? std::string() : "unknown " + noun + " \"" + text + "\"; choose one of " + list;
      },
      "", noun));
  return option;
}

namespace {

// "Readers:", then a line per kind: its description, its extensions and where it is read, e.g.
// "  TIFF images (.tif, .tiff): boxed, in korvana-picture-decode".
void PrintReaders(std::ostream& out) {
  out << "Readers:\n";
  const std::vector<TPicture::FileFormat> formats = TPicture::FileFormats();
  std::vector<std::string> done;
  for (const TPicture::FileFormat& kind : formats) {
    // Formats that share class and description are one kind, printed where the first of them
    // stands. The extension alone would give .tif and .tiff a line each.
    const std::string key = kind.ClassName + "/" + kind.Description;
    // A format without a factory is left out, because its reader is found out below by making an
    // object.
    if (!kind.Factory || std::find(done.begin(), done.end(), key) != done.end()) continue;
    done.push_back(key);
    std::string extensions;
    // Goes over the whole list again, so extensions registered further on are gathered too.
    for (const TPicture::FileFormat& format : formats)
      if (format.ClassName == kind.ClassName && format.Description == kind.Description)
        extensions += (extensions.empty() ? "." : ", .") + format.Extension;
    // An empty graphic is made just to ask its type. Boxed pictures are recognised first; of the
    // others, whatever is not a metafile is read in process, and a metafile's renderer follows
    // from the extension of the kind's first format.
    const std::unique_ptr<TGraphic> graphic = kind.Factory();
    const char* where = dynamic_cast<TBoxedPicture*>(graphic.get()) != nullptr ? "boxed, in korvana-picture-decode"
                        : dynamic_cast<TMetafile*>(graphic.get()) == nullptr   ? "in process"
                        : kind.Extension == "emf"                              ? "boxed, in korvana-emf-render"
                                                                               : "boxed, in korvana-wmf-render";
    out << "  " << kind.Description << " (" << extensions << "): " << where << "\n";
  }
}

}  // namespace

TKorvanaParser::TKorvanaParser() = default;
TKorvanaParser::TKorvanaParser(TKorvanaParser&&) noexcept = default;
TKorvanaParser& TKorvanaParser::operator=(TKorvanaParser&&) noexcept = default;
TKorvanaParser::~TKorvanaParser() = default;

// Each TCommand holds a plain pointer to a subcommand owned by App. App is on the heap, so these
// pointers stay valid when the parser is moved, but they must not be used after it is destroyed.
TKorvanaParser MakeKorvanaParser() {
  TKorvanaParser parser;
  parser.App = std::make_unique<CLI::App>("Korvana Wallpaper Converter " KORVANA_VERSION
                                          ": turns pictures into wallpapers for a four-grey handheld display.",
                                          ProgramName);
  CLI::App& app = *parser.App;
  app.set_version_flag("--version", ProgramVersion);
  // Exactly one command must be given, so no more than one Run is called after a parse.
  app.require_subcommand(1);
  app.footer(
      "Run 'korvana COMMAND --help' for the options of a command.\n"
      "Exit codes: 0 done, 1 the work failed, 2 wrong arguments. Errors are one line on stderr.");
  parser.Commands.push_back(AddResizeCommand(app));
  parser.Commands.push_back(AddReduceCommand(app));
  parser.Commands.push_back(AddGifCommand(app));
  parser.Commands.push_back(AddConvertCommand(app));
  parser.Commands.push_back(AddWallpackCommand(app));
  parser.Commands.push_back(AddCalibrateCommand(app));
  parser.Commands.push_back(AddDevicesCommand(app));
  return parser;
}

int RunKorvana(int argc, const char* const* argv, std::ostream& out, std::ostream& err, bool errIsTerminal,
               const TProgressClock& clock) {
  try {
    // Declared before the parser, so it is destroyed after it: the library is still running while
    // the commands and what they own go away, also when an exception ends the run.
    const TGIFLibraryRun gifLibrary;
    TKorvanaParser parser = MakeKorvanaParser();
    CLI::App& app = *parser.App;
    const std::vector<TCommand>& commands = parser.Commands;

    // Besides showing the help, this makes sure that argv[1] exists for the code below.
    if (argc <= 1) {
      err << app.help();
      return ExitUsage;
    }
    // "--version --verbose", in either order: the version, every reader and whether it runs boxed, then each
    // child program (the metafile renderers, the picture decoder), the libraries it runs and the box it runs in.
    if (argc == 3 && ((argv[1] == std::string_view("--version") && argv[2] == std::string_view("--verbose")) ||
                      (argv[1] == std::string_view("--verbose") && argv[2] == std::string_view("--version")))) {
      out << ProgramVersion << "\n";
      PrintReaders(out);
      // 0 is the EMF renderer, 1 the WMF renderer and 2 the picture decoder.
      for (const int program : {0, 1, 2}) {
        const TMetafileRenderers& defaults = DefaultMetafileRenderers();
        const std::string& renderer = program == 2 ? defaults.PictureDecoder() : defaults.For(program == 0);
        out << (program == 0   ? "EMF renderer: "
                : program == 1 ? "WMF renderer: "
                               : "Picture decoder: ")
            << (renderer.empty() ? "not found" : renderer) << "\n";
        const std::string status = program == 2 ? PictureDecoderStatus(renderer) : MetafileSandboxStatus(renderer);
        // No answer from one program does not end the report; the next one is still asked.
        if (status.empty()) {
          out << "  sandbox: unknown (the renderer gave no answer)\n";
          continue;
        }
        // The status is read as lines: the first describes the box, and a later one may begin with
        // "Libraries: ". Searching with the line break in front keeps the label from matching in
        // the middle of a line.
        const std::size_t libraries = status.find("\nLibraries: ");
        if (libraries != std::string::npos) {
          // 12 is the length of the searched text: the line break, the ten characters of
          // "Libraries:" and a space. In "ok\nLibraries: a 1\nx" the match is at 2, from is 14 and
          // the next break is at 17, which leaves "a 1". Without a further break the length is
          // still huge, so substr runs to the end.
          const std::size_t from = libraries + 12;
          out << "  libraries: " << status.substr(from, status.find('\n', from) - from) << "\n";
        }
        out << "  sandbox: " << status.substr(0, status.find('\n')) << "\n";
      }
      return ExitSuccess;
    }
    // CLI11 would call a misspelt command "not expected" only after asking for a command; name it plainly.
    const std::string first = argv[1];
    const bool known = std::any_of(commands.begin(), commands.end(),
                                   [&](const TCommand& command) { return command.Parser->check_name(first); });
    // Words that begin with a dash are left to CLI11, as they may be options such as --help.
    if (!first.starts_with('-') && !known) {
      PrintError(err, "unknown command \"" + first + "\"; see korvana --help");
      return ExitUsage;
    }
    // The same one level down, for a command that is a group of commands ("korvana gif bogus").
    for (const TCommand& command : commands) {
      // Without a second word there is nothing to compare, and CLI11 handles the command as it
      // stands.
      if (argc <= 2 || !command.Parser->check_name(first)) continue;
      // The filter that accepts everything is needed: without one, CLI11 returns only the
      // subcommands already parsed, and nothing has been parsed yet.
      const std::vector<CLI::App*> group = command.Parser->get_subcommands([](CLI::App*) { return true; });
      const std::string second = argv[2];
      const bool knownSecond =
          std::any_of(group.begin(), group.end(), [&](CLI::App* sub) { return sub->check_name(second); });
      // A command without subcommands has an empty group, so its second word, such as a picture's
      // name, is not taken for a misspelt command.
      if (!group.empty() && !second.starts_with('-') && !knownSecond) {
        std::string message = "unknown command \"" + first;
        message.append(" ").append(second).append("\"; see korvana ").append(first).append(" --help");
        PrintError(err, message);
        return ExitUsage;
      }
    }
    try {
      app.parse(argc, argv);
    } catch (const CLI::Success& e) {
      // CLI11 reports help and version as exceptions too. Success derives from ParseError, so its
      // handler must stay first, or asking for help would end as a usage error.
      return app.exit(e, out, err);  // help or version, on out
    } catch (const CLI::ParseError& e) {
      // Caught here because the general handler at the end would turn a parse error into
      // ExitFailure.
      PrintError(err, e.what());
      return ExitUsage;
    }

    const TCommandContext context{out, err, errIsTerminal, clock};
    for (const TCommand& command : commands) {
      if (command.Parser->parsed()) command.Run(context);
    }
    return ExitSuccess;
  } catch (const TCommandFailed&) {
    return ExitFailure;
  } catch (const EUsageError& e) {
    // Returns its own code, as the handler above does; the handlers that follow only print and
    // then fall through to the ExitFailure at the end.
    PrintError(err, e.what());
    return ExitUsage;
  } catch (const std::bad_alloc&) {
    PrintError(err, SOutOfMemory);
  } catch (const std::exception& e) {
    PrintError(err, e.what());
  } catch (...) {
    PrintError(err, "unexpected failure");
  }
  return ExitFailure;
}
