#include <unistd.h>

#include <iostream>

#include "cli/Commands.h"

int main(int argc, char** argv) {
  return RunKorvana(argc, argv, std::cout, std::cerr, isatty(STDERR_FILENO) != 0);
}
