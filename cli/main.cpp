#include <CLI/CLI.hpp>

int main(int argc, char** argv) {
  CLI::App app{"korvana: turns pictures into four-grey wallpapers"};
  app.require_subcommand(1);
  CLI11_PARSE(app, argc, argv);
  return 0;
}
