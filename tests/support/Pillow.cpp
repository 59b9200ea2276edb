// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/Pillow.h"

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>

#include "tests/support/TestSupport.h"

namespace testsupport {

namespace {
// Runs a script by writing it to a temporary folder and passing a shell command to std::system,
// with single quotes keeping the shell from interpreting paths and arguments.
std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}
}  // namespace

bool PillowAvailable() {
  // The import is tried once per process and the answer kept.
  static const bool available = RunPython("try:\n  import PIL\nexcept ImportError:\n  raise SystemExit(1)\n") == 0;
  return available;
}

int RunPython(const std::string& script, const std::vector<std::string>& args) {
  TempDir dir;
  const std::string file = dir.File("script.py");
  // The temporary stream closes here, so the script is complete before Python starts.
  std::ofstream(file) << script;
  std::string command = "/usr/bin/python3 " + Quote(file);
  for (const std::string& a : args) {
    command += ' ';
    command += Quote(a);
  }
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace testsupport
