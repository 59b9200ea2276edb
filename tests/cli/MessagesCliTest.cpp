// SPDX-License-Identifier: GPL-2.0-or-later
// The command line's messages for inputs and arguments that are not what a command takes: each says what is wrong
// with the thing named, in a line of reasonable length, and nothing is written.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "gifimage/document/GIFImageDocument.h"
#include "tests/cli/RunCli.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::Result;
using testsupport::RunCli;
namespace fs = std::filesystem;

void WriteText(const std::string& path, const std::string& text) {
  testsupport::WriteFile(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::string Project(const std::string& source) {
  return R"({"kind": "korvana-wallpack", "version": 1, "frames": [{"source": ")" + source + "\"}]}";
}

TEST(MessagesCliTest, EveryRefusalSaysWhatIsWrong) {
  GIFImageInitialize();
  testsupport::TempDir dir;
  const std::string rose = dir.File("rose.bmp"), out = dir.File("out.bmp"), pack = dir.File("pack.gif");
  fs::copy_file(testsupport::DataPath("photo/rose.bmp"), rose);
  fs::create_directory(dir.File("photos"));
  fs::copy_file(rose, dir.File("photos/...png"));
  fs::copy_file(rose, dir.File("photos/..png"));
  WriteText(dir.File("long.json"), Project(std::string(100000, 'a')));
  WriteText(dir.File("nul.json"), Project("rose.bmp\\u0000.txt"));
  WriteText(dir.File("a-file"), "");
  const std::string whole = "expected a whole number from ";
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string err;  // after "korvana: "
  };
  const Case cases[] = {
      // What cannot be opened, without an extension to judge.
      {{"convert", dir.File("nosuch"), out},
       ExitFailure,
       "Cannot open file \"" + dir.File("nosuch") + "\". No such file or directory"},
      {{"convert", dir.File("photos"), out},
       ExitFailure,
       "Cannot open file \"" + dir.File("photos") + "\". Is a directory"},
      {{"convert", "/dev/null", out}, ExitFailure, "Cannot open file \"/dev/null\". Is a device"},
      {{"wallpack", "/dev/zero", "-o", pack}, ExitFailure, "Cannot open file \"/dev/zero\". Is a device"},
      // Whole numbers in decimal digits only.
      {{"convert", rose, out, "--max-pixels", "1e3"},
       ExitUsage,
       "--max-pixels: " + whole + "1 to 268435456, not \"1e3\""},
      {{"convert", rose, out, "--max-pixels", "0x10"},
       ExitUsage,
       "--max-pixels: " + whole + "1 to 268435456, not \"0x10\""},
      {{"convert", rose, out, "--max-pixels", "99999999999999999999999"},
       ExitUsage,
       "--max-pixels: " + whole + "1 to 268435456, not \"99999999999999999999999\""},
      {{"convert", rose, out, "--brightness", "0x10"},
       ExitUsage,
       "--brightness: " + whole + "-100 to 100, not \"0x10\""},
      {{"convert", rose, out, "--contrast", "5.0"}, ExitUsage, "--contrast: " + whole + "-100 to 100, not \"5.0\""},
      {{"reduce", rose, out, "--strength", "0b1"}, ExitUsage, "--strength: " + whole + "0 to 100, not \"0b1\""},
      {{"convert", rose, "--output-dir", dir.File("walls"), "-j", " 2"},
       ExitUsage,
       "--jobs: " + whole + "1 to 64, not \" 2\""},
      {{"wallpack", rose, "-o", pack, "--max-frames", "1e3"},
       ExitUsage,
       "--max-frames: " + whole + "1 to 1000000, not \"1e3\""},
      {{"gif", "info", rose, "--max-read-pixels", "1e3"},
       ExitUsage,
       "--max-read-pixels: " + whole + "1 to 1099511627776, not \"1e3\""},
      // A project's paths: refused where they stand, not echoed whole, not cut at a NUL.
      {{"wallpack", "--project", dir.File("long.json"), pack},
       ExitFailure,
       dir.File("long.json") + ": line 1, column 66: \"source\" is 100000 bytes long; a path has at most 4095"},
      {{"wallpack", "--project", dir.File("nul.json"), pack},
       ExitFailure,
       dir.File("nul.json") +
           ": line 1, column 66: \"source\" holds a NUL character (\\u0000), which no file name has"},
      // A stem of dots makes no name.
      {{"convert", dir.File("photos/...png"), dir.File("photos/..png"), "--output-dir", dir.File("walls"),
        "--name-template", "{stem}", "-q"},
       ExitFailure,
       dir.File("photos/...png") +
           ": the name template \"{stem}\" makes \"..\" of it, which is no file name\nkorvana: " +
           dir.File("photos/..png") + ": the name template \"{stem}\" makes \".\" of it, which is no file name"},
      // One text for a folder that cannot be made.
      {{"gif", "decode", testsupport::DataPath("gif/hippopotamus.regular.gif"), dir.File("a-file/frames")},
       ExitFailure,
       "Cannot create directory \"" + dir.File("a-file/frames") + "\". Not a directory"},
      {{"convert", rose, "--output-dir", dir.File("a-file/walls")},
       ExitFailure,
       "Cannot create directory \"" + dir.File("a-file/walls") + "\". Not a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const Result r = RunCli(c.args);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.err, "korvana: " + c.err + "\n");
    EXPECT_FALSE(fs::exists(out));
    EXPECT_FALSE(fs::exists(pack));
    EXPECT_FALSE(fs::exists(dir.File("walls")) && !fs::is_empty(dir.File("walls")));
  }
}

// gif decode leaves the files of an earlier decode alone unless told to replace them, as the batch does, and
// writes nothing at all when one is in the way.
TEST(MessagesCliTest, DecodeReplacesFramesOnlyWithOverwrite) {
  GIFImageInitialize();
  testsupport::TempDir dir;
  const std::string three = dir.File("three.gif"), frames = dir.File("frames");
  const std::string rose = testsupport::DataPath("photo/rose.bmp");
  ASSERT_EQ(RunCli({"wallpack", rose, rose, rose, "-o", three, "-q"}).code, 0);
  ASSERT_EQ(RunCli({"gif", "decode", three, frames, "-q"}).code, 0);
  const std::string second = (fs::path(frames) / "frame-001.bmp").string();
  fs::remove(dir.File("frames/frame-000.bmp"));
  WriteText(second, "mine");
  struct Case {
    std::vector<std::string> options;
    int code;
    std::string err;
  };
  const Case cases[] = {
      {{}, ExitFailure, "korvana: " + second + " exists; --overwrite replaces it\n"},
      {{"--composite"}, ExitFailure, "korvana: " + second + " exists; --overwrite replaces it\n"},
      {{"--overwrite"}, ExitSuccess, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.options));
    std::vector<std::string> args = {"gif", "decode", three, frames, "-q"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const Result r = RunCli(args);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.err, c.err);
    // Refused: nothing written, not even the frame that was missing.
    EXPECT_EQ(fs::exists(dir.File("frames/frame-000.bmp")), c.code == ExitSuccess);
    EXPECT_EQ(testsupport::ReadFile(second).size() > 4, c.code == ExitSuccess);
  }
}

}  // namespace
