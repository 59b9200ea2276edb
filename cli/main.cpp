// SPDX-License-Identifier: GPL-2.0-or-later
#include <unistd.h>

#include <iostream>

#include "cli/Commands.h"
#include "platform/TempFileCleanup.h"

// Installs temporary-file cleanup before any command runs, then returns RunKorvana's result as the
// exit status.
int main(int argc, char** argv) {
  InstallTemporaryFileCleanup();
  return RunKorvana(argc, argv, std::cout, std::cerr, isatty(STDERR_FILENO) != 0);
}
