// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The texts made from the command line's own definitions (MakeKorvanaParser), so that they say what --help says:
// the man page korvana(1) and the completion scripts for bash, zsh and fish. The build writes them with
// korvana-docs (cli/DocsMain.cpp); they are installed beside the program.

#include <ostream>

namespace CLI {
class App;
}

// korvana(1) in roff (man macros): the program's description, every command and subcommand with its usage,
// description, arguments and options (names, value, help text, default, whether required) and its footer, the exit
// codes. date is the page's date ("" for none).
void WriteManPage(const CLI::App& program, const char* date, std::ostream& out);

// Completion of commands, subcommands and option names; file names elsewhere.
void WriteBashCompletion(const CLI::App& program, std::ostream& out);
void WriteZshCompletion(const CLI::App& program, std::ostream& out);
void WriteFishCompletion(const CLI::App& program, std::ostream& out);
