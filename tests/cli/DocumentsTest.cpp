// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <CLI/CLI.hpp>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/Documents.h"
#include "gifimage/document/Defaults.h"

namespace {

// Every command below the program (depth first) with its words ("gif info").
void EachCommand(const CLI::App& app, const std::string& path,
                 const std::function<void(const CLI::App&, const std::string&)>& visit) {
  for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; })) {
    const std::string words = path.empty() ? sub->get_name() : path + " " + sub->get_name();
    visit(*sub, words);
    EachCommand(*sub, words, visit);
  }
}

// The man page's text with roff's escapes for '-' and '\' undone, so that help texts can be found in it.
std::string PlainRoff(const std::string& roff) {
  std::string plain;
  for (std::size_t i = 0; i < roff.size(); ++i) {
    if (roff.compare(i, 2, "\\-") == 0 || roff.compare(i, 2, "\\e") == 0) {
      plain += roff[i + 1] == '-' ? '-' : '\\';
      ++i;
    } else if (roff.compare(i, 2, "\\&") == 0) {
      ++i;
    } else {
      plain += roff[i];
    }
  }
  return plain;
}

class DocumentsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!GIFImageInitialized()) {
      GIFImageInitialize();
      started_ = true;
    }
    parser_ = MakeKorvanaParser();
  }
  void TearDown() override {
    if (started_) GIFImageFinalize();
  }
  TKorvanaParser parser_;
  bool started_ = false;
};

// The man page has every command, and for each option its names and the help text --help shows for it: the page
// cannot say less than --help.
TEST_F(DocumentsTest, ManPageHasEveryCommandAndOptionWithItsHelpText) {
  std::ostringstream roff;
  WriteManPage(*parser_.App, "", roff);
  const std::string page = PlainRoff(roff.str());
  const CLI::Formatter formatter;
  int options = 0;
  EachCommand(*parser_.App, "", [&](const CLI::App& command, const std::string& words) {
    SCOPED_TRACE(words);
    EXPECT_NE(page.find(".SS \"" + words + "\""), std::string::npos);
    for (const CLI::Option* option : command.get_options()) {
      for (const std::string& name : option->get_lnames()) EXPECT_NE(page.find("--" + name), std::string::npos) << name;
      const std::string help = option->get_description();
      EXPECT_NE(page.find(help.substr(0, help.find('\n'))), std::string::npos) << help;
      ++options;
    }
  });
  EXPECT_GT(options, 50);
}

// Each shell's completion names every command and every long option.
TEST_F(DocumentsTest, CompletionsNameEveryCommandAndOption) {
  const struct {
    const char* shell;
    void (*write)(const CLI::App&, std::ostream&);
  } kShells[] = {{"bash", WriteBashCompletion}, {"zsh", WriteZshCompletion}, {"fish", WriteFishCompletion}};
  for (const auto& shell : kShells) {
    SCOPED_TRACE(shell.shell);
    std::ostringstream out;
    shell.write(*parser_.App, out);
    const std::string script = out.str();
    EachCommand(*parser_.App, "", [&](const CLI::App& command, const std::string& words) {
      EXPECT_NE(script.find(command.get_name()), std::string::npos) << words;
      for (const CLI::Option* option : command.get_options())
        for (const std::string& name : option->get_lnames()) {
          // fish names a long option "-l name", the others "--name".
          const bool found =
              script.find("--" + name) != std::string::npos || script.find("-l " + name) != std::string::npos;
          EXPECT_TRUE(found) << words << " --" << name;
        }
    });
  }
}

}  // namespace
