#pragma once
// Runs the korvana command line in-process, as the tests of every command do.

#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "cli/Commands.h"

namespace testsupport {

struct Result {
  int code;
  std::string out;
  std::string err;
};

// korvana with the arguments (argv[0] is supplied); stdout and stderr are captured.
inline Result RunCli(const std::vector<std::string>& args, bool errIsTerminal = false) {
  std::vector<const char*> argv{"korvana"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  std::ostringstream out, err;
  const int code = RunKorvana(static_cast<int>(argv.size()), argv.data(), out, err, errIsTerminal);
  return {code, out.str(), err.str()};
}

inline void WriteFile(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(name, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<std::uint8_t> ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace testsupport
