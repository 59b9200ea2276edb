// SPDX-License-Identifier: GPL-2.0-or-later
// korvana wallpack --save-project and --project: a project written beside the pack builds the same pack again, each
// frame with its own settings; a missing source is kept from the pack and named.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/Commands.h"
#include "converter/Wallpack.h"
#include "converter/WallpackProject.h"
#include "gifimage/document/GIFImageDocument.h"
#include "tests/cli/RunCli.h"
#include "tests/support/Pillow.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::PixelsOf;
using testsupport::ReadFile;
using testsupport::Result;
using testsupport::RunCli;
namespace fs = std::filesystem;

class WallpackProjectCliTest : public ::testing::Test {
 protected:
  WallpackProjectCliTest() {
    GIFImageInitialize();
    rose = Dir.File("rose.bmp");
    hippo = Dir.File("hippo.gif");
    fs::copy_file(testsupport::DataPath("photo/rose.bmp"), rose);
    fs::copy_file(testsupport::DataPath("gif/hippopotamus.regular.gif"), hippo);
  }
  testsupport::TempDir Dir;
  std::string rose, hippo;
};

// --save-project changes no byte of the pack; --project builds that pack again, from the project alone, also once
// a frame has its own settings; a missing source is named and its frame kept.
TEST_F(WallpackProjectCliTest, AProjectBuildsItsPackAgain) {
  const std::string plain = Dir.File("plain.gif"), pack = Dir.File("pack.gif"), project = Dir.File("pack.json");
  const std::vector<std::string> settings = {"--size", "60x50", "--dither", "burkes", "--background", "192"};
  std::vector<std::string> args = {"wallpack", rose, hippo, "-q", "-o", plain};
  args.insert(args.end(), settings.begin(), settings.end());
  ASSERT_EQ(RunCli(args).code, 0);
  args[5] = pack;
  args.insert(args.end(), {"--save-project", project});
  ASSERT_EQ(RunCli(args).code, 0);
  EXPECT_EQ(ReadFile(pack), ReadFile(plain));

  const std::string again = Dir.File("again.gif");
  Result r = RunCli({"wallpack", "--project", project, again, "-q"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(ReadFile(again), ReadFile(plain));

  // The second frame on its own settings: the pack built from the project holds that frame's render.
  TWallpack edited;
  OpenWallpackProject(edited, project);
  TRenderSettings own = edited.Frame(1).Settings;
  own.Fitting = 2;
  own.CropOrigin = TPoint{30, 20};
  edited.SetSettings(1, own);
  edited.SaveToFile(pack);
  SaveWallpackProject(edited, project, pack);
  r = RunCli({"wallpack", "--project", project, "-o", again, "-q"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(ReadFile(again), ReadFile(pack));

  // The picture gone, its frame comes from the pack: the same file, and a warning naming it, also under --quiet.
  fs::remove(hippo);
  r = RunCli({"wallpack", "--project", project, again, "-q"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "korvana: warning: " + hippo + ": not found; its frame is kept from the pack\n");
  EXPECT_EQ(ReadFile(again), ReadFile(pack));
  fs::remove(pack);
  r = RunCli({"wallpack", "--project", project, again, "-q"});
  EXPECT_EQ(r.code, ExitFailure);
  EXPECT_EQ(r.err, "korvana: Cannot open file \"" + pack + "\". No such file or directory\n");
}

// --delays and --loop reach the pack alike on both ways it is built (with and without a project), as our reader and
// Pillow read it; the project records them and builds that pack again; --delays given with --project replaces the
// project's. Without them the pack is the design's.
TEST_F(WallpackProjectCliTest, DelaysAndTheLoopReachThePack) {
  const std::string plain = Dir.File("plain.gif"), timed = Dir.File("timed.gif"), planned = Dir.File("planned.gif"),
                    project = Dir.File("pack.json");
  const std::vector<std::string> pictures = {rose, hippo, rose};
  const auto wallpack = [&](const std::string& out, std::vector<std::string> more) {
    std::vector<std::string> args = {"wallpack"};
    args.insert(args.end(), pictures.begin(), pictures.end());
    args.insert(args.end(), {"-q", "-o", out});
    args.insert(args.end(), more.begin(), more.end());
    const Result r = RunCli(args);
    EXPECT_EQ(r.code, 0) << r.err;
  };
  wallpack(plain, {});
  wallpack(timed, {"--delays", "50,200", "--loop", "0"});
  wallpack(planned, {"--delays", "50,200", "--loop", "0", "--save-project", project});
  EXPECT_EQ(ReadFile(planned), ReadFile(timed));

  // The same wallpapers, timed; the design's pack has no extension at all.
  TPackTiming timing;
  const std::vector<TBitmap> frames = ReadPackFrames(timed, {}, nullptr, {}, &timing);
  const std::vector<TBitmap> design = ReadPackFrames(plain, {}, nullptr, {});
  ASSERT_EQ(frames.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(PixelsOf(frames[i]), PixelsOf(design[i])) << i;
  EXPECT_EQ(timing.Delays, (std::vector<std::optional<int>>{50, 200, 200}));
  EXPECT_EQ(timing.Loops, 0);
  const Result info = RunCli({"gif", "info", plain, "-q"});
  EXPECT_EQ(info.out.find("graphic control"), std::string::npos) << info.out;
  EXPECT_EQ(info.out.find("loop"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("version: GIF87a"), std::string::npos) << info.out;
  if (testsupport::PillowAvailable()) {
    const char* peer = R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1])
assert im.info.get('loop') == 0, im.info
seen = []
for i in range(im.n_frames):
    im.seek(i)
    seen.append(im.info.get('duration'))
assert seen == [500, 2000, 2000], seen
)";
    EXPECT_EQ(testsupport::RunPython(peer, {timed}), 0);
  }

  // The project builds the timed pack again; --delays over it replaces every frame's.
  const std::string again = Dir.File("again.gif");
  Result r = RunCli({"wallpack", "--project", project, again, "-q"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(ReadFile(again), ReadFile(timed));
  r = RunCli({"wallpack", "--project", project, again, "-q", "--delays", "7", "--loop", "3"});
  ASSERT_EQ(r.code, 0) << r.err;
  TPackTiming replaced;
  ReadPackFrames(again, {}, nullptr, {}, &replaced);
  EXPECT_EQ(replaced.Delays, (std::vector<std::optional<int>>{7, 7, 7}));
  EXPECT_EQ(replaced.Loops, 3);

  for (const auto& [option, message] : std::vector<std::pair<std::string, std::string>>{
           {"--delays=50,soon", "korvana: --delays: \"soon\" is not a whole number of hundredths\n"},
           {"--loop=-1", "korvana: --loop: expected a whole number from 0 to 65535, not \"-1\"\n"}}) {
    SCOPED_TRACE(option);
    r = RunCli({"wallpack", rose, "-o", again, option});
    EXPECT_EQ(r.code, ExitUsage);
    EXPECT_EQ(r.err, message);
  }
}

// --max-frames bounds the pack however its frames come: pictures, the frames of an animation, a project; a pack
// past it is refused before a picture is converted, and nothing is written.
TEST_F(WallpackProjectCliTest, APackPastTheFrameLimitIsRefused) {
  const std::string three = Dir.File("three.gif"), project = Dir.File("three.json"), out = Dir.File("out.gif");
  ASSERT_EQ(RunCli({"wallpack", rose, rose, hippo, "-o", three, "--save-project", project, "-q"}).code, 0);
  const std::string tooMany = "korvana: The wallpack would have 3 frames; the limit is 2\n";
  struct Case {
    std::vector<std::string> args;
    std::string err;  // "" for a pack written
  };
  const Case cases[] = {
      {{"wallpack", rose, rose, hippo, "-o", out}, tooMany},
      {{"wallpack", rose, rose, hippo, "-o", out, "--skip-bad"}, tooMany},
      {{"wallpack", rose, rose, hippo, "-o", out, "--save-project", Dir.File("p.json")}, tooMany},
      {{"wallpack", three, "--frames", "-o", out}, tooMany},
      {{"wallpack", "--project", project, out},
       "korvana: " + project + ": line 5, column 13: the project has 3 frames; the limit is 2\n"},
      {{"wallpack", rose, hippo, "-o", out}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1] + " " + c.args[2]);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--max-frames", "2", "-q"});
    const Result r = RunCli(args);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.code, c.err.empty() ? ExitSuccess : ExitFailure);
    EXPECT_EQ(fs::exists(out), c.err.empty());
    fs::remove(out);
  }
  // The default holds them.
  EXPECT_EQ(RunCli({"wallpack", "--project", project, out, "-q"}).code, ExitSuccess);
}

// A pack of many frames shows its converting and its saving advance, a frame a step, whichever way it is built.
TEST_F(WallpackProjectCliTest, ProgressAdvancesWhileFramesAreConvertedAndSaved) {
  const std::string project = Dir.File("ten.json"), out = Dir.File("out.gif");
  std::vector<std::string> ten = {"wallpack"};
  for (int i = 0; i < 10; ++i) ten.push_back(rose);
  ten.insert(ten.end(), {"-o", out});
  std::vector<std::string> saving = ten;
  saving.insert(saving.end(), {"--save-project", project});
  ASSERT_EQ(RunCli(saving).code, 0);
  const std::vector<std::string> fromProject = {"wallpack", "--project", project, out};
  for (const std::vector<std::string>* args :
       std::vector<const std::vector<std::string>*>{&ten, &saving, &fromProject}) {
    SCOPED_TRACE(::testing::PrintToString(*args));
    const Result r = RunCli(*args, false, testsupport::SlowClock());
    ASSERT_EQ(r.code, 0) << r.err;
    for (const char* line : {"Converting... 50%\n", "Converting... 90%\n", "Converting... 100%\nSaving... 0%\n",
                             "Saving... 20%\n", "Saving... 60%\n", "Saving... 90%\n", "Saving... 100%\n"}) {
      EXPECT_NE(r.err.find(line), std::string::npos) << line << " in\n" << r.err;
    }
  }
}

TEST_F(WallpackProjectCliTest, WrongArgumentsExitWithTwo) {
  const std::string project = Dir.File("pack.json"), out = Dir.File("out.gif");
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {{"wallpack", "--project", project, "--size", "40x40", out}, "--size excludes --project"},
      {{"wallpack", "--project", project, "--dither", "stucki", out}, "--dither excludes --project"},
      {{"wallpack", "--project", project, rose, out}, "pictures cannot be given with --project"},
      {{"wallpack", "--project", project, rose, "-o", out}, "pictures cannot be given with --project"},
      {{"wallpack", "--project", project}, "--output is required"},
      {{"wallpack", "-o", out}, "IN is required"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const Result r = RunCli(c.args);
    EXPECT_EQ(r.code, ExitUsage);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  // A project that cannot be read is the run's failure, naming the file.
  testsupport::WriteFile(project, {'{', '}'});
  const Result r = RunCli({"wallpack", "--project", project, out});
  EXPECT_EQ(r.code, ExitFailure);
  EXPECT_EQ(r.err, "korvana: " + project +
                       ": line 1, column 1: not a wallpack project (\"kind\" must be \"korvana-wallpack\")\n");
  EXPECT_FALSE(fs::exists(out));
}

}  // namespace
