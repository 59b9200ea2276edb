// The files every command writes: a write that fails.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "gifimage/document/GIFImageDocument.h"
#include "tests/cli/RunCli.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Result;
using testsupport::RunCli;

class OutputsCliTest : public ::testing::Test {
 protected:
  OutputsCliTest() {
    GIFImageInitialize();
    fs::copy_file(testsupport::DataPath("photo/rose.bmp"), rose);
    fs::copy_file(testsupport::DataPath("gif/hippopotamus.regular.gif"), hippo);
  }
  testsupport::TempDir Dir;
  const std::string rose = Dir.File("rose.bmp"), hippo = Dir.File("hippo.gif");
};

// A write that fails names the file and why, for every command and every kind of file it writes.
TEST_F(OutputsCliTest, AFailedWriteNamesTheFileAndTheReason) {
  const std::string full = "/dev/full", png = Dir.File("full.png");
  fs::create_symlink(full, png);
  struct Case {
    std::vector<std::string> args;
    std::string written;
  };
  const Case cases[] = {
      {{"convert", rose, full}, full},
      {{"convert", rose, png}, png},
      {{"resize", rose, full, "--size", "4x4"}, full},
      {{"reduce", rose, full}, full},
      {{"gif", "encode", full, rose}, full},
      {{"gif", "optimize", hippo, full}, full},
      {{"wallpack", rose, "-o", full}, full},
      {{"wallpack", rose, "-o", Dir.File("pack.gif"), "--save-project", full}, full},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    std::vector<std::string> args = c.args;
    args.push_back("-q");
    const Result r = RunCli(args);
    EXPECT_EQ(r.code, ExitFailure);
    EXPECT_EQ(r.err, "korvana: Cannot write file \"" + c.written + "\". No space left on device\n");
  }
}

}  // namespace
