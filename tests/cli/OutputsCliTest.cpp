// SPDX-License-Identifier: GPL-2.0-or-later
// The files every command writes: two names of one file among a command's outputs and inputs, a symbolic link that
// another user planted in a shared folder, and a write that fails.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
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

// A symbolic link that another user put in a sticky folder that everyone may write to is not followed by any
// output, file or folder, of any command: the command fails naming the link and writes nothing at all, neither
// where the link leads nor its other outputs. Our own link there is followed.
TEST_F(OutputsCliTest, NoOutputFollowsAnotherUsersLinkInASharedFolder) {
  const fs::path shared = Dir.Path() / "shared", victim = Dir.Path() / "victim";
  fs::create_directories(shared);
  fs::create_directories(victim / "walls");
  const std::string notes = (victim / "notes.txt").string();
  testsupport::WriteFile(notes, {'o', 'l', 'd'});
  const std::string file = (shared / "wall.bmp").string(), folder = (shared / "walls").string();
  const std::string dangling = (shared / "new.gif").string(), mine = (shared / "mine.bmp").string();
  fs::create_symlink(notes, file);
  fs::create_symlink(victim / "walls", folder);
  fs::create_symlink(victim / "new.gif", dangling);
  fs::create_symlink(victim / "mine.bmp", mine);
  const uid_t other = ::geteuid() + 1234;
  for (const std::string& link : {file, folder, dangling}) {
    if (::lchown(link.c_str(), other, gid_t(-1)) != 0)
      GTEST_SKIP() << "cannot give a link to another user: " << std::strerror(errno);
  }
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);

  const std::string reason =
      " is not followed: it is in a sticky folder that everyone may write to, and belongs neither to you nor to the "
      "folder's owner\n";
  const auto refused = [&](const std::string& what, const std::string& name, const std::string& link) {
    return "korvana: Cannot create " + what + " \"" + name + "\". The symbolic link \"" + link + "\"" + reason;
  };
  const std::string pack = Dir.File("pack.gif");
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"convert", rose, file}, refused("file", file, file)},
      {{"resize", rose, file, "--size", "4x4"}, refused("file", file, file)},
      {{"gif", "encode", dangling, rose}, refused("file", dangling, dangling)},
      {{"wallpack", rose, "-o", dangling}, refused("file", dangling, dangling)},
      {{"wallpack", rose, "-o", pack, "--save-project", file}, refused("file", file, file)},
      {{"gif", "decode", hippo, folder}, refused("folder", folder, folder)},
      {{"convert", rose, "--output-dir", folder + "/"}, refused("directory", folder + "/", folder)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const auto before = Tree(Dir.Path());
    std::vector<std::string> args = c.args;
    args.push_back("-q");
    const Result r = RunCli(args);
    EXPECT_EQ(r.code, ExitFailure);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(Tree(Dir.Path()), before);
  }

  const Result r = RunCli({"convert", rose, mine, "-q"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(fs::is_symlink(mine));
  EXPECT_TRUE(fs::is_regular_file(victim / "mine.bmp"));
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
