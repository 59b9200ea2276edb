// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Runs the korvana command line in-process, as the tests of every command do.

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "tests/support/TestSupport.h"

namespace testsupport {

struct Result {
  int code;
  std::string out;
  std::string err;
};

// Progress clocks, so that no test depends on how fast it runs. On the fast one no time passes: a command shows
// no progress. On the slow one every reading is a second after the one before: progress shows from the first
// report on.
inline TProgressClock FastClock() {
  return [] { return 0.0; };
}
inline TProgressClock SlowClock() {
  auto now = std::make_shared<double>(0.0);
  return [now] { return *now += 1.0; };
}

// korvana with the arguments (argv[0] is supplied); stdout and stderr are captured.
inline Result RunCli(const std::vector<std::string>& args, bool errIsTerminal = false,
                     const TProgressClock& clock = FastClock()) {
  std::vector<const char*> argv{"korvana"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  std::ostringstream out, err;
  const int code = RunKorvana(static_cast<int>(argv.size()), argv.data(), out, err, errIsTerminal, clock);
  return {code, out.str(), err.str()};
}

}  // namespace testsupport
