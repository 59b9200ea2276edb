// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/Documents.h"

#include <CLI/CLI.hpp>
#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "platform/LetterCase.h"

namespace {

// The commands below app, depth first, each with its words from the program's name on ("gif info").
struct TCommandEntry {
  const CLI::App* App;
  std::string Path;  // "" for the program itself, else "resize", "gif info", ...
};

void CollectCommands(const CLI::App& app, const std::string& path, std::vector<TCommandEntry>& into) {
  into.push_back({&app, path});
  for (const CLI::App* sub : app.get_subcommands([](const CLI::App* s) { return !s->get_group().empty(); }))
    CollectCommands(*sub, path.empty() ? sub->get_name() : path + " " + sub->get_name(), into);
}

std::vector<TCommandEntry> Commands(const CLI::App& program) {
  std::vector<TCommandEntry> commands;
  CollectCommands(program, "", commands);
  return commands;
}

std::vector<const CLI::App*> Subcommands(const CLI::App& app) {
  return app.get_subcommands([](const CLI::App* s) { return !s->get_group().empty(); });
}

// The options a user sees in --help (the hidden ones have no group), positionals apart.
std::vector<const CLI::Option*> Options(const CLI::App& app, bool positional) {
  return app.get_options([positional](const CLI::Option* o) {
    return !o->get_group().empty() && (positional ? !o->nonpositional() : o->nonpositional());
  });
}

// Text for roff: backslashes escaped, hyphens as minus signs where they are typed (option names), and a line that
// would start with a control character guarded.
std::string Roff(const std::string& text, bool minus = false) {
  std::string out;
  bool lineStart = true;
  for (const char c : text) {
    if (lineStart && (c == '.' || c == '\'')) out += "\\&";
    if (c == '\\')
      out += "\\e";
    else if (c == '-' && minus)
      out += "\\-";
    else
      out += c;
    lineStart = c == '\n';
  }
  return out;
}

std::string Trim(const std::string& text) {
  const auto begin = text.find_first_not_of(" \n");
  if (begin == std::string::npos) return "";
  return text.substr(begin, text.find_last_not_of(" \n") - begin + 1);
}

// "-s,--size" as "\fB\-s\fR, \fB\-\-size\fR".
std::string BoldNames(const std::string& names) {
  std::string out;
  std::istringstream in(names);
  for (std::string name; std::getline(in, name, ',');)
    out += (out.empty() ? "" : ", ") + std::string("\\fB") + Roff(name, true) + "\\fR";
  return out;
}

// The usage line of a command: "korvana gif encode OUT IN... [OPTIONS]".
std::string Usage(const CLI::App& program, const TCommandEntry& command) {
  std::string usage = "\\fB" + program.get_name() + (command.Path.empty() ? "" : " " + command.Path) + "\\fR";
  if (!Subcommands(*command.App).empty()) return usage + " \\fICOMMAND\\fR";
  for (const CLI::Option* option : Options(*command.App, true)) {
    const std::string name =
        "\\fI" + option->get_name(true, false) + "\\fR" + (option->get_items_expected_max() > 1 ? "..." : "");
    usage += " " + (option->get_required() ? name : "[" + name + "]");
  }
  return usage + " [\\fIOPTIONS\\fR]";
}

// A footer or description as roff paragraphs: its lines kept as lines where they are examples or lists.
void WriteText(const std::string& text, std::ostream& out) {
  std::istringstream in(Trim(text));
  bool first = true;
  for (std::string line; std::getline(in, line);) {
    if (!first) out << ".br\n";
    out << Roff(line) << '\n';
    first = false;
  }
}

void WriteOption(const CLI::Formatter& formatter, const CLI::Option& option, std::ostream& out) {
  out << ".TP\n";
  if (option.nonpositional())
    out << BoldNames(formatter.make_option_name(&option, false));
  else
    out << "\\fI" << Roff(option.get_name(true, false)) << "\\fR";
  out << Roff(formatter.make_option_opts(&option)) << '\n';
  out << Roff(Trim(formatter.make_option_desc(&option))) << '\n';
}

// Words for the shells: every name of every visible option of app ("-s", "--size", ...).
std::vector<std::string> OptionNames(const CLI::App& app) {
  std::vector<std::string> names;
  for (const CLI::Option* option : Options(app, false)) {
    for (const std::string& s : option->get_snames()) names.push_back("-" + s);
    for (const std::string& l : option->get_lnames()) names.push_back("--" + l);
  }
  return names;
}

std::string Join(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
  return text;
}

// text inside single quotes for a POSIX shell or fish (which also takes \' there).
std::string ShellQuoted(const std::string& text, bool fish) {
  std::string out = "'";
  for (const char c : text) {
    if (c == '\'')
      out += fish ? "\\'" : "'\\''";
    else if (c == '\\' && fish)
      out += "\\\\";
    else
      out += c;
  }
  return out + "'";
}

// The first sentence of a description, for the shells' one-line descriptions.
std::string Summary(const std::string& description) {
  std::string line = description.substr(0, description.find('\n'));
  // A sentence ends at ". " before a capital ("e.g. 96x92" goes on).
  for (std::size_t stop = line.find(". "); stop != std::string::npos; stop = line.find(". ", stop + 1))
    if (stop + 2 < line.size() && std::isupper(static_cast<unsigned char>(line[stop + 2]))) return line.substr(0, stop);
  return line;
}

// The command paths as one shell case pattern: " gif info"|" gif decode"|...
std::string PathPattern(const std::vector<TCommandEntry>& commands) {
  std::string paths;
  for (const TCommandEntry& command : commands)
    if (!command.Path.empty()) paths += (paths.empty() ? "" : "|") + ShellQuoted(" " + command.Path, false);
  return paths;
}

// The licence section both man pages carry (data/korvana-converter.1 has the same words).
void WriteCopying(std::ostream& out) {
  out << ".SH COPYRIGHT\n"
         "Copyright \\(co 2026\\-2027 The Korvana developers.\n"
         "Korvana is free software, licensed under the GNU General Public License, version 2 or (at your option)\n"
         "any later version (GPL\\-2.0\\-or\\-later). There is NO WARRANTY, to the extent permitted by law.\n";
}

}  // namespace

void WriteManPage(const CLI::App& program, const char* date, std::ostream& out) {
  const CLI::Formatter formatter;
  const std::string& name = program.get_name();
  const std::string upper = UpperCase(name);
  std::string description = program.get_description();
  // "Korvana Wallpaper Converter 1.0: turns pictures ..." gives the title and the one-line summary.
  const auto colon = description.find(": ");
  const std::string title = colon == std::string::npos ? name : description.substr(0, colon);
  const std::string summary = colon == std::string::npos ? description : description.substr(colon + 2);

  out << ".\\\" Made by korvana-docs from the program's command definitions; do not edit.\n";
  out << ".TH " << upper << " 1 \"" << date << "\" \"" << Roff(title) << "\" \"User Commands\"\n";
  out << ".SH NAME\n" << Roff(name) << " \\- " << Roff(summary) << '\n';
  out << ".SH SYNOPSIS\n";
  const std::vector<TCommandEntry> commands = Commands(program);
  bool firstUsage = true;
  for (const TCommandEntry& command : commands) {
    if (command.Path.empty() || !Subcommands(*command.App).empty()) continue;
    if (!firstUsage) out << ".br\n";
    out << Usage(program, command) << '\n';
    firstUsage = false;
  }
  out << ".br\n\\fB" << name << "\\fR \\fB\\-\\-help\\fR | \\fB\\-\\-version\\fR [\\fB\\-\\-verbose\\fR]\n";
  out << ".SH DESCRIPTION\n" << Roff(description) << '\n';
  out << ".PP\nEvery command takes \\fB\\-\\-help\\fR, which shows the same text as this page.\n";
  out << ".SH OPTIONS\n";
  for (const CLI::Option* option : Options(program, false)) WriteOption(formatter, *option, out);
  out << ".TP\n\\fB\\-\\-version \\-\\-verbose\\fR\n"
         "The version, then the metafile renderer's path and the protections it draws under.\n";
  out << ".SH COMMANDS\n";
  for (const TCommandEntry& command : commands) {
    if (command.Path.empty()) continue;
    out << ".SS \"" << Roff(command.Path) << "\"\n" << Usage(program, command) << "\n.PP\n";
    WriteText(command.App->get_description(), out);
    const std::vector<const CLI::App*> subs = Subcommands(*command.App);
    if (!subs.empty()) {
      out << ".PP\nCommands:";
      for (const CLI::App* sub : subs) out << " \\fB" << Roff(sub->get_name()) << "\\fR";
      out << ".\n";
    }
    for (const bool positional : {true, false})
      for (const CLI::Option* option : Options(*command.App, positional)) WriteOption(formatter, *option, out);
    if (!Trim(command.App->get_footer()).empty()) {
      out << ".PP\n";
      WriteText(command.App->get_footer(), out);
    }
  }
  out << ".SH EXIT STATUS\n";
  WriteText(program.get_footer(), out);
  WriteCopying(out);
  out << ".SH SEE ALSO\n\\fBkorvana\\-converter\\fR(1)\n";
}

void WriteBashCompletion(const CLI::App& program, std::ostream& out) {
  const std::string& name = program.get_name();
  out << "# bash completion for " << name << "; made by korvana-docs from the program's command definitions.\n"
      << "_" << name << "() {\n"
      << "  local cur=${COMP_WORDS[COMP_CWORD]} path= i\n"
      << "  # The command words typed so far, each one only where it is a command at that place.\n"
      << "  for ((i = 1; i < COMP_CWORD; i++)); do\n"
      << "    case \"$path ${COMP_WORDS[i]}\" in\n";
  const std::vector<TCommandEntry> commands = Commands(program);
  const std::string paths = PathPattern(commands);
  out << "      " << paths << ") path=\"$path ${COMP_WORDS[i]}\" ;;\n"
      << "    esac\n"
      << "  done\n"
      << "  local subs= opts=\n"
      << "  case \"$path\" in\n";
  for (const TCommandEntry& command : commands) {
    std::vector<std::string> subs;
    for (const CLI::App* sub : Subcommands(*command.App)) subs.push_back(sub->get_name());
    out << "    " << ShellQuoted(command.Path.empty() ? "" : " " + command.Path, false)
        << ") subs=" << ShellQuoted(Join(subs), false)
        << " opts=" << ShellQuoted(Join(OptionNames(*command.App)), false) << " ;;\n";
  }
  out << "  esac\n"
      << "  # Option names after a dash, the command's own commands; otherwise bash's completion of file names.\n"
      << "  if [[ $cur == -* ]]; then\n"
      << "    COMPREPLY=($(compgen -W \"$opts\" -- \"$cur\"))\n"
      << "  elif [[ -n $subs ]]; then\n"
      << "    COMPREPLY=($(compgen -W \"$subs\" -- \"$cur\"))\n"
      << "  fi\n"
      << "}\n"
      << "complete -o default -o bashdefault -F _" << name << ' ' << name << '\n';
}

void WriteZshCompletion(const CLI::App& program, std::ostream& out) {
  const std::string& name = program.get_name();
  out << "#compdef " << name << "\n# zsh completion for " << name
      << "; made by korvana-docs from the program's command definitions.\n"
      << "local p= i\n"
      << "for ((i = 2; i < CURRENT; i++)); do\n"
      << "  case \"$p ${words[i]}\" in\n";
  const std::vector<TCommandEntry> commands = Commands(program);
  const std::string paths = PathPattern(commands);
  out << "    (" << paths << ") p=\"$p ${words[i]}\" ;;\n"
      << "  esac\n"
      << "done\n"
      << "local -a subs opts\n"
      << "case \"$p\" in\n";
  for (const TCommandEntry& command : commands) {
    out << "  (" << ShellQuoted(command.Path.empty() ? "" : " " + command.Path, false) << ")\n";
    out << "    subs=(";
    for (const CLI::App* sub : Subcommands(*command.App))
      out << ' ' << ShellQuoted(sub->get_name() + ":" + Summary(sub->get_description()), false);
    out << " )\n    opts=(";
    for (const CLI::Option* option : Options(*command.App, false)) {
      std::vector<std::string> names;
      for (const std::string& s : option->get_snames()) names.push_back("-" + s);
      for (const std::string& l : option->get_lnames()) names.push_back("--" + l);
      // _describe takes "word:description"; a colon inside the word would need escaping, option names have none.
      for (const std::string& n : names) out << ' ' << ShellQuoted(n + ":" + Summary(option->get_description()), false);
    }
    out << " ) ;;\n";
  }
  out << "esac\n"
      << "if (( ${#subs} )); then\n"
      << "  _describe -t commands command subs\n"
      << "  [[ $PREFIX == -* ]] && _describe -t options option opts\n"
      << "elif [[ $PREFIX == -* ]]; then\n"
      << "  _describe -t options option opts\n"
      << "else\n"
      << "  _files\n"
      << "fi\n";
}

void WriteFishCompletion(const CLI::App& program, std::ostream& out) {
  const std::string& name = program.get_name();
  out << "# fish completion for " << name << "; made by korvana-docs from the program's command definitions.\n";
  for (const TCommandEntry& command : Commands(program)) {
    // The condition: the command's words seen (each level in turn), and none of its own subcommands yet.
    std::string condition;
    std::istringstream words(command.Path);
    for (std::string word; words >> word;)
      condition += (condition.empty() ? "" : "; and ") + std::string("__fish_seen_subcommand_from ") + word;
    const std::vector<const CLI::App*> subs = Subcommands(*command.App);
    std::string subNames;
    for (const CLI::App* sub : subs) subNames += " " + sub->get_name();
    if (!subs.empty())
      condition += (condition.empty() ? "" : "; and ") + std::string("not __fish_seen_subcommand_from") + subNames;
    const std::string head = "complete -c " + name + (condition.empty() ? "" : " -n " + ShellQuoted(condition, true));
    for (const CLI::App* sub : subs)
      out << head << " -f -a " << ShellQuoted(sub->get_name(), true) << " -d "
          << ShellQuoted(Summary(sub->get_description()), true) << '\n';
    for (const CLI::Option* option : Options(*command.App, false)) {
      out << head;
      for (const std::string& s : option->get_snames()) out << " -s " << s;
      for (const std::string& l : option->get_lnames()) out << " -l " << l;
      if (option->get_type_size() != 0) out << " -r";
      out << " -d " << ShellQuoted(Summary(option->get_description()), true) << '\n';
    }
  }
}
