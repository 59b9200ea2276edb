// The files every command writes: two names of one file among a command's outputs and inputs, and a write that
// fails.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "gifimage/document/GIFImageDocument.h"
#include "tests/cli/RunCli.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::Result;
using testsupport::RunCli;
using Bytes = std::vector<std::uint8_t>;

// Every file below a folder (links as links) and its bytes, by path.
std::map<std::string, Bytes> Tree(const fs::path& dir) {
  std::map<std::string, Bytes> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const std::string path = entry.path().string();
    if (entry.is_symlink())
      files[path] = {'-', '>'};
    else if (entry.is_regular_file())
      files[path] = ReadFile(path);
    else
      files[path] = {};
  }
  return files;
}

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

// An output that is the same file as another output or as an input is refused before anything is read, whatever
// names it: the same text, another path to it, a symbolic or a hard link. Exit 2, and no file changes.
TEST_F(OutputsCliTest, TwoNamesOfOneFileAreRefusedBeforeAnythingIsRead) {
  fs::create_symlink("rose.bmp", Dir.Path() / "rose-link.bmp");
  fs::create_hard_link(rose, Dir.Path() / "rose-hard.bmp");
  fs::copy_file(rose, Dir.Path() / "palette.bmp");
  fs::create_directory(Dir.Path() / "frames");
  fs::copy_file(hippo, Dir.Path() / "frames" / "frame-000.bmp");
  const std::string project = Dir.File("pack.json"), pack = Dir.File("pack.gif");
  ASSERT_EQ(RunCli({"wallpack", rose, "-o", pack, "--save-project", project, "-q"}).code, 0);
  const std::string link = Dir.File("rose-link.bmp"), hard = Dir.File("rose-hard.bmp");
  const std::string palette = Dir.File("palette.bmp"), frame = Dir.File("frames/frame-000.bmp");
  const std::string fresh = Dir.File("fresh.gif"), roundabout = Dir.File("frames/../fresh.gif");

  struct Case {
    std::vector<std::string> args;
    std::string first, second;  // the two files named, each "role \"name\""
  };
  const auto named = [](const std::string& role, const std::string& name) { return role + " \"" + name + "\""; };
  const Case cases[] = {
      {{"convert", rose, rose}, named("the picture", rose), named("the wallpaper", rose)},
      {{"convert", rose, link}, named("the picture", rose), named("the wallpaper", link)},
      {{"resize", rose, hard, "--size", "4x4"}, named("the picture", rose), named("the bitmap", hard)},
      {{"reduce", rose, palette, "--palette", palette},
       named("the palette (--palette)", palette),
       named("the bitmap", palette)},
      {{"gif", "encode", hippo, rose, hippo}, named("the GIF", hippo), named("the picture", hippo)},
      {{"gif", "decode", frame, Dir.File("frames")}, named("the GIF", frame), named("the frame bitmap", frame)},
      {{"wallpack", rose, "-o", fresh, "--save-project", roundabout},
       named("the pack", fresh),
       named("the project written (--save-project)", roundabout)},
      {{"wallpack", "--project", project, project},
       named("the pack", project),
       named("the project read (--project)", project)},
      {{"wallpack", rose, hippo, "-o", link}, named("the pack", link), named("the picture", rose)},
      {{"wallpack", rose, "-o", pack, "--save-project", hard},
       named("the project written (--save-project)", hard),
       named("the picture", rose)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const auto before = Tree(Dir.Path());
    std::vector<std::string> args = c.args;
    args.push_back("-q");
    const Result r = RunCli(args);
    EXPECT_EQ(r.code, ExitUsage);
    EXPECT_EQ(r.err, "korvana: " + c.first + " and " + c.second + " are the same file; nothing is read or written\n");
    EXPECT_EQ(Tree(Dir.Path()), before);
  }

  // Inputs may repeat; a project may be written over the one read, and gif optimize's OUT may be its IN.
  const std::vector<std::vector<std::string>> allowed = {
      {"wallpack", rose, rose, "-o", fresh},
      {"wallpack", "--project", project, pack, "--save-project", project},
      {"gif", "optimize", hippo, hippo},
  };
  for (const std::vector<std::string>& args : allowed) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const Result r = RunCli(args);
    EXPECT_EQ(r.code, 0) << r.err;
  }
}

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
