// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Runs small Python scripts with Debian's Pillow as a peer codec. /usr/bin/python3 is named in full because
// another python3 without Pillow may come first on PATH.

#include <string>
#include <vector>

namespace testsupport {

// True when /usr/bin/python3 can import PIL.
bool PillowAvailable();

// Runs the script with /usr/bin/python3 and the arguments (sys.argv[1:]); returns the exit status, 0 on success.
int RunPython(const std::string& script, const std::vector<std::string>& args = {});

}  // namespace testsupport
