// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The korvana command line: option parsing, dispatch to the commands, errors and exit codes.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "cli/Progress.h"
#include "platform/Errors.h"
#include "platform/PictureReading.h"

namespace CLI {
class App;
class Option;
class Validator;
}  // namespace CLI

// Exit codes: the work succeeded (or help/version was shown), the work failed, the arguments were wrong.
inline constexpr int ExitSuccess = 0;
inline constexpr int ExitFailure = 1;
inline constexpr int ExitUsage = 2;

// Where a command writes: results and help to Out, progress and errors to Err.
struct TCommandContext {
  std::ostream& Out;
  std::ostream& Err;
  bool ErrIsTerminal;
  TProgressClock Clock;  // for the progress reporters; empty for the steady clock

  // The progress mode for a command that was (or was not) asked to be quiet.
  TProgressMode ProgressMode(bool quiet) const { return quiet ? pmQuiet : ErrIsTerminal ? pmRedraw : pmLines; }
  // The same for a command whose report goes to Out: no progress unless Err is a terminal, and there the line
  // is erased before the report.
  TProgressMode ReportProgressMode(bool quiet) const { return quiet || !ErrIsTerminal ? pmQuiet : pmErase; }
};

// A command registered on the program's parser: its subcommand and the work to run once it was parsed. Run raises
// on failure; the program turns the exception into "korvana: <message>" and exit code 1.
struct TCommand {
  CLI::App* Parser;
  std::function<void(const TCommandContext&)> Run;
};

// Raised by a command whose arguments turn out to be wrong only once it looks at the files they name (two of them
// are the same file): the program writes "korvana: <message>" and exits with ExitUsage, as for any wrong argument.
class EUsageError : public Exception {
 public:
  using Exception::Exception;
};

// Raised by a command that has already written why it failed (a batch's error lines): the program exits with
// ExitFailure and writes nothing more.
struct TCommandFailed {};

// The picture kinds every command that reads pictures takes, for help texts: the extensions of the picture
// registry, in alphabetical order (".bmp, .emf, .gif, ..."). The GIF library must be started, so that .gif is
// among them.
std::string PictureKinds();

// The check of an option that takes a whole number from low to high: decimal digits, a minus sign before a
// negative one. Any other text ("1e3", "0x10", "5.0", " 5") is refused before the command runs, as every bad
// argument is: "--max-pixels: expected a whole number from 1 to 268435456, not "1e3"". Leading zeros are decimal
// ("010" is 10; the parser alone would read it as octal, and "0x10" as 16). Add it with Option::transform: it
// hands the parser the number's plain digits. With showRange the help shows "INT in [low - high]" after the
// option's type name.
CLI::Validator WholeNumber(std::int64_t low, std::int64_t high, bool showRange = true);

// Adds the flag that every working command takes to turn progress off.
void AddQuietFlag(CLI::App& command, bool& quiet);
// Adds --max-pixels N, the picture limit of every command that reads pictures: 1 to TBitmap::MaxPixels, the
// library default when not given.
void AddMaxPixelsOption(CLI::App& command, std::int64_t& maxPixels);
// Adds --max-read-pixels N, the pixels all frames of one animated file (GIF) may take together while it is read:
// 1 to 2^40, the library default when not given.
void AddMaxReadPixelsOption(CLI::App& command, std::int64_t& maxReadPixels);
// --no-auto-orient and --no-colour-management, each turning its part of reading off.
void AddReadingFlags(CLI::App& command, TPictureReading& reading);

// One name of a choice option and the value it stands for.
template <class T>
struct TChoice {
  std::string Name;  // lower case; the user may write it in any letter case
  T Value;
};

// The names of a table of choices, comma-separated in table order, for help texts and errors.
std::string JoinChoiceNames(const std::vector<std::string>& names);
template <class T>
std::vector<std::string> ChoiceNames(const std::vector<TChoice<T>>& table) {
  std::vector<std::string> names;
  names.reserve(table.size());
  for (const TChoice<T>& choice : table) names.push_back(choice.Name);
  return names;
}

// Adds an option (flags such as "-d,--dither") whose text must be one of names, letter case not counting; when it
// is given, choose receives that name's position. Help: "<help>: <names><note>", with names[current] shown as the
// default (none when current is past the end). Any other text is refused before a command runs, as every bad
// argument is: --dither: unknown dither "halftone"; choose one of nearest, floydsteinberg, ...
CLI::Option* AddChoiceIndexOption(CLI::App& command, const std::string& flags, const std::vector<std::string>& names,
                                  std::size_t current, const std::string& noun, const std::string& help,
                                  const std::string& note, std::function<void(std::size_t)> choose);

// The same for a table of (name, value): the option stores the chosen value into value, whose value before the
// parse is the default shown.
template <class T>
CLI::Option* AddChoiceOption(CLI::App& command, const std::string& flags, T& value,
                             const std::vector<TChoice<T>>& table, const std::string& noun, const std::string& help,
                             const std::string& note = "") {
  std::size_t current = 0;
  while (current < table.size() && !(table[current].Value == value)) ++current;
  return AddChoiceIndexOption(command, flags, ChoiceNames(table), current, noun, help, note,
                              [&value, table](std::size_t index) { value = table[index].Value; });
}

// The program's parser, every command on it; the commands' Run functions own what their options fill. The help
// texts, the man page and the shell completions are all made from it. The GIF library must be started (see
// PictureKinds).
struct TKorvanaParser {
  // Out of line, where CLI::App is complete.
  TKorvanaParser();
  TKorvanaParser(TKorvanaParser&&) noexcept;
  TKorvanaParser& operator=(TKorvanaParser&&) noexcept;
  ~TKorvanaParser();

  std::unique_ptr<CLI::App> App;
  std::vector<TCommand> Commands;
};
TKorvanaParser MakeKorvanaParser();

// Runs the program on argv (argv[0] is the program's name and is ignored). Never raises. The GIF library is
// started for the run (and stopped after it, unless it was started already), so every command reads every
// kind of picture. clock times the progress reporters; empty for the steady clock.
int RunKorvana(int argc, const char* const* argv, std::ostream& out, std::ostream& err, bool errIsTerminal = false,
               const TProgressClock& clock = {});
