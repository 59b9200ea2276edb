// SPDX-License-Identifier: GPL-2.0-or-later
// korvana-docs OUTDIR [DATE]: writes korvana.1, korvana.bash, _korvana (zsh) and korvana.fish into OUTDIR, made
// from the command line's own definitions. Run by the build; not installed.

#include <fstream>
#include <functional>
#include <iostream>
#include <string>

#include "cli/Commands.h"
#include "cli/Documents.h"
#include "gifimage/document/Defaults.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::cerr << "usage: korvana-docs OUTDIR [DATE]\n";
    return 2;
  }
  GIFImageInitialize();  // the GIF document's extension is among the picture kinds the help texts list
  const TKorvanaParser parser = MakeKorvanaParser();
  const std::string folder = argv[1];
  const char* date = argc > 2 ? argv[2] : "";
  const std::pair<const char*, std::function<void(std::ostream&)>> files[] = {
      {"korvana.1", [&](std::ostream& out) { WriteManPage(*parser.App, date, out); }},
      {"korvana.bash", [&](std::ostream& out) { WriteBashCompletion(*parser.App, out); }},
      {"_korvana", [&](std::ostream& out) { WriteZshCompletion(*parser.App, out); }},
      {"korvana.fish", [&](std::ostream& out) { WriteFishCompletion(*parser.App, out); }},
  };
  for (const auto& [name, write] : files) {
    std::ofstream out(folder + "/" + name, std::ios::binary);
    write(out);
    if (!out.flush()) {
      std::cerr << "korvana-docs: cannot write " << folder << "/" << name << '\n';
      return 1;
    }
  }
  GIFImageFinalize();
  return 0;
}
