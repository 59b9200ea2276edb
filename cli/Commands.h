#pragma once
// The korvana command line: option parsing, dispatch to the commands, errors and exit codes.

#include <cstdint>
#include <functional>
#include <ostream>

#include "cli/Progress.h"

namespace CLI {
class App;
}

// Exit codes: the work succeeded (or help/version was shown), the work failed, the arguments were wrong.
inline constexpr int ExitSuccess = 0;
inline constexpr int ExitFailure = 1;
inline constexpr int ExitUsage = 2;

// Where a command writes: results and help to Out, progress and errors to Err.
struct TCommandContext {
  std::ostream& Out;
  std::ostream& Err;
  bool ErrIsTerminal;

  // The progress mode for a command that was (or was not) asked to be quiet.
  TProgressMode ProgressMode(bool quiet) const { return quiet ? pmQuiet : ErrIsTerminal ? pmRedraw : pmLines; }
};

// A command registered on the program's parser: its subcommand and the work to run once it was parsed. Run raises
// on failure; the program turns the exception into "korvana: <message>" and exit code 1.
struct TCommand {
  CLI::App* Parser;
  std::function<void(const TCommandContext&)> Run;
};

// Adds the flag that every working command takes to turn progress off.
void AddQuietFlag(CLI::App& command, bool& quiet);
// Adds --max-pixels N, the picture limit of every command that reads pictures: 1 to TBitmap::MaxPixels, the
// library default when not given.
void AddMaxPixelsOption(CLI::App& command, std::int64_t& maxPixels);

// Runs the program on argv (argv[0] is the program's name and is ignored). Never raises.
int RunKorvana(int argc, const char* const* argv, std::ostream& out, std::ostream& err, bool errIsTerminal = false);
