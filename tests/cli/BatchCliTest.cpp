// SPDX-License-Identifier: GPL-2.0-or-later
// korvana convert IN... --output-dir DIR (many pictures on several workers), --frame, and wallpack's --frames and
// --skip-bad, end to end.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "cli/Commands.h"
#include "gifimage/document/GIFImageDocument.h"
#include "tests/cli/RunCli.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testsupport::DataPath;
using testsupport::ReadFile;
using testsupport::Result;
using testsupport::RunCli;
using Bytes = std::vector<std::uint8_t>;

// The files of a folder and their bytes, by name.
std::map<std::string, Bytes> FilesIn(const fs::path& dir) {
  std::map<std::string, Bytes> files;
  if (!fs::exists(dir)) return files;
  for (const auto& entry : fs::directory_iterator(dir))
    files[entry.path().filename().string()] = ReadFile(entry.path().string());
  return files;
}

std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// Starts the program itself with the arguments in a child process, its stdout and stderr into files named
// output + ".out" and ".err" (when output is not empty). With dropDac, the child has no right to read or enter what
// the permission bits forbid, also as root (exit 125 when that right cannot be given up).
pid_t StartProgram(const std::vector<std::string>& arguments, const std::string& output = "", bool dropDac = false) {
  std::vector<std::string> args = With({KORVANA_PROGRAM}, arguments);
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const std::string out = output + ".out", err = output + ".err";
  const pid_t child = ::fork();
  if (child != 0) return child;
  // Root keeps reading anything unless the capabilities are gone from the bounding set, which exec keeps.
  if (dropDac && ::geteuid() == 0 &&
      (::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0) != 0 ||
       ::prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0) != 0))
    ::_exit(125);
  if (!output.empty()) {
    const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (outFd < 0 || errFd < 0 || ::dup2(outFd, 1) < 0 || ::dup2(errFd, 2) < 0) ::_exit(126);
  }
  ::execv(argv[0], argv.data());
  ::_exit(127);
}

std::string TextOf(const std::string& file) {
  const Bytes bytes = ReadFile(file);
  return std::string(bytes.begin(), bytes.end());
}

class BatchCliTest : public ::testing::Test {
 protected:
  BatchCliTest() { GIFImageInitialize(); }

  // What the single-file form writes for input with the options.
  Bytes Alone(const std::string& input, const std::vector<std::string>& options = {}) {
    const std::string out = Dir.File("alone.bmp");
    const Result r = RunCli(With({"convert", input, out, "-q"}, options));
    EXPECT_EQ(r.code, 0) << r.err;
    return ReadFile(out);
  }
  std::string Junk(const std::string& name) {
    const std::string path = Dir.File(name);
    const std::string text = "this is not a picture";
    testsupport::WriteFile(path, Bytes(text.begin(), text.end()));
    return path;
  }

  testsupport::TempDir Dir;
};

// Every kind of picture, any number of workers: each output is the single-file form's, byte for byte.
TEST_F(BatchCliTest, WorkersWriteWhatEachFileGivesAlone) {
  // photo.webp under another stem: photo.jpg has that one.
  fs::copy_file(DataPath("pictures/photo.webp"), Dir.Path() / "leaf.webp");
  const std::vector<std::string> inputs = {
      DataPath("photo/rose.bmp"),     DataPath("gif/bricks-nodither.gif"),  DataPath("gif/muybridge.gif"),
      DataPath("pictures/photo.jpg"), DataPath("pictures/progressive.jpg"), DataPath("pictures/alpha.png"),
      Dir.File("leaf.webp"),          DataPath("pictures/magick.ico")};
  const std::vector<std::string> options = {"--dither", "stucki", "-b", "128", "--fit", "height"};
  std::map<std::string, Bytes> expected;
  for (const std::string& input : inputs) expected[fs::path(input).stem().string() + ".bmp"] = Alone(input, options);
  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(std::string("-j ") + jobs);
    const std::string dir = Dir.File(std::string("out-") + jobs);
    const Result r = RunCli(With(With({"convert"}, inputs), With({"--output-dir", dir, "-j", jobs}, options)));
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "8 files: 8 converted, 0 skipped, 0 failed in 0.0 s\n");
    const auto files = FilesIn(dir);
    ASSERT_EQ(files.size(), expected.size());
    for (const auto& [name, bytes] : expected) EXPECT_TRUE(files.count(name) && files.at(name) == bytes) << name;
  }
}

// A file that fails is named in its error line and the others go on; the run exits with 1 after the summary.
// Error lines keep the order of the inputs, whatever worker finished first.
TEST_F(BatchCliTest, FailuresAreNamedAndDoNotStopTheOthers) {
  const std::string rose = DataPath("photo/rose.bmp"), hippo = DataPath("gif/hippopotamus.regular.gif");
  const std::string bad = Junk("bad.jpg"), missing = Dir.File("missing.png"), out = Dir.File("out");
  const std::string cut = DataPath("gif/hippopotamus.interlaced.truncated.gif");
  const Result r = RunCli({"convert", bad, rose, missing, hippo, cut, "--output-dir", out, "-j", "3"});
  EXPECT_EQ(r.code, ExitFailure);
  EXPECT_EQ(r.err, "korvana: " + bad + ": JPEG image is not valid\nkorvana: Cannot open file \"" + missing +
                       "\". No such file or directory\nkorvana: warning: " + cut + ": Premature end of data\n");
  EXPECT_EQ(r.out, "5 files: 3 converted, 0 skipped, 2 failed in 0.0 s\n");
  const auto files = FilesIn(out);
  EXPECT_EQ(files.size(), 3u);
  EXPECT_EQ(files.at("rose.bmp"), Alone(rose));
  EXPECT_EQ(files.at("hippopotamus.regular.bmp"), Alone(hippo));

  // --quiet keeps the error lines and drops the summary and the progress.
  const Result quiet = RunCli({"convert", bad, "--output-dir", Dir.File("q"), "-q"}, false, testsupport::SlowClock());
  EXPECT_EQ(quiet.code, ExitFailure);
  EXPECT_EQ(quiet.err, "korvana: " + bad + ": JPEG image is not valid\n");
  EXPECT_EQ(quiet.out, "");

  // A write that fails names the picture, the wallpaper and why.
  const fs::path full = Dir.Path() / "full";
  fs::create_directory(full);
  fs::create_symlink("/dev/full", full / "rose.bmp");
  const Result r2 = RunCli({"convert", rose, hippo, "--output-dir", full.string(), "--overwrite"});
  EXPECT_EQ(r2.code, ExitFailure);
  EXPECT_EQ(r2.err, "korvana: " + rose + ": Cannot write file \"" + (full / "rose.bmp").string() +
                        "\". No space left on device\n");
  EXPECT_EQ(r2.out, "2 files: 1 converted, 0 skipped, 1 failed in 0.0 s\n");
}

// --report-quality: a line per wallpaper written, its name first, in the order of the pictures whatever worker
// finished first; each the single-file form's line. A picture that fails has none.
TEST_F(BatchCliTest, ReportQualityScoresEachWallpaperWrittenInOrder) {
  const std::string rose = DataPath("photo/rose.bmp"), hippo = DataPath("gif/hippopotamus.regular.gif");
  const std::string bad = Junk("bad.jpg"), out = Dir.File("out");
  const auto single = [this](const std::string& input) {
    const Result r = RunCli({"convert", input, Dir.File("single.bmp"), "-q", "--report-quality", "-b", "128"});
    EXPECT_EQ(r.code, 0) << r.err;
    return r.out;
  };
  const Result r =
      RunCli({"convert", hippo, bad, rose, "--output-dir", out, "-j", "3", "--report-quality", "-b", "128"});
  EXPECT_EQ(r.code, ExitFailure);
  EXPECT_EQ(r.out, out + "/hippopotamus.regular.bmp: " + single(hippo) + out + "/rose.bmp: " + single(rose) +
                       "3 files: 2 converted, 0 skipped, 1 failed in 0.0 s\n");
  // Under --quiet the scores stay and the summary goes.
  const Result quiet = RunCli({"convert", rose, "--output-dir", Dir.File("q"), "-q", "--report-quality", "-b", "128"});
  EXPECT_EQ(quiet.out, Dir.File("q") + "/rose.bmp: " + single(rose));
}

// One progress line for the whole batch: files done of the total, and the file under way (on a terminal) or the
// one just done (a line per 10% step otherwise).
TEST_F(BatchCliTest, ProgressCountsFiles) {
  const std::string rose = DataPath("photo/rose.bmp"), bricks = DataPath("gif/bricks-nodither.gif");
  const std::vector<std::string> args = {"convert", rose, bricks, "--output-dir", Dir.File("out"), "-j", "1"};
  Result r = RunCli(args, false, testsupport::SlowClock());
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "Converting 0/2 0%\nConverting 1/2 " + rose + " 50%\nConverting 2/2 " + bricks + " 100%\n");
  fs::remove_all(Dir.File("out"));
  r = RunCli(args, true, testsupport::SlowClock());
  EXPECT_EQ(r.code, 0) << r.err;
  const std::string blank(bricks.size() + 1, ' ');
  EXPECT_EQ(r.err, "\rConverting 0/2 0%\rConverting 0/2 " + rose + " 0%\rConverting 1/2 " + rose +
                       " 50%\rConverting 1/2 " + bricks + " 50%\rConverting 2/2 " + bricks +
                       " 100%\rConverting 2/2 100%" + blank + "\n");
}

// An output that exists fails its file by default (the file stays), is left with --skip-existing and replaced with
// --overwrite; two inputs that give the same name leave the second unwritten, named.
TEST_F(BatchCliTest, ExistingOutputsAndCollisions) {
  const std::string rose = DataPath("photo/rose.bmp"), bricks = DataPath("gif/bricks-nodither.gif");
  const std::string out = Dir.File("out");
  struct Case {
    std::vector<std::string> options;
    int code;
    std::string err, summary;
    bool replaced;
  };
  const std::string exists = "korvana: " + rose + ": " + out + "/rose.bmp exists; --overwrite replaces it, " +
                             "--skip-existing leaves it and goes on\n";
  const Case cases[] = {
      {{}, ExitFailure, exists, "2 files: 1 converted, 0 skipped, 1 failed in 0.0 s\n", false},
      {{"--skip-existing"}, 0, "", "2 files: 1 converted, 1 skipped, 0 failed in 0.0 s\n", false},
      {{"--overwrite"}, 0, "", "2 files: 2 converted, 0 skipped, 0 failed in 0.0 s\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.empty() ? "refuse" : c.options[0]);
    fs::remove_all(out);
    fs::create_directory(out);
    testsupport::WriteFile(out + "/rose.bmp", {'o', 'l', 'd'});
    const Result r = RunCli(With({"convert", rose, bricks, "--output-dir", out}, c.options));
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, c.summary);
    EXPECT_EQ(ReadFile(out + "/rose.bmp"), c.replaced ? Alone(rose) : Bytes({'o', 'l', 'd'}));
    EXPECT_EQ(ReadFile(out + "/bricks-nodither.bmp"), Alone(bricks));
  }

  fs::create_directories(Dir.Path() / "a");
  fs::copy_file(DataPath("gif/bricks-nodither.gif"), Dir.Path() / "a" / "rose.gif");
  const std::string other = Dir.File("a/rose.gif"), clash = Dir.File("clash");
  const Result r = RunCli({"convert", rose, other, "--output-dir", clash});
  EXPECT_EQ(r.code, ExitFailure);
  EXPECT_EQ(r.err, "korvana: " + other + ": " + clash + "/rose.bmp is also the output of " + rose +
                       "; nothing is written for this one (--name-template can tell them apart)\n");
  EXPECT_EQ(FilesIn(clash), (std::map<std::string, Bytes>{{"rose.bmp", Alone(rose)}}));
}

// --recursive takes the pictures below a directory (by extension, any letter case) in path order; without it a
// directory fails, named.
TEST_F(BatchCliTest, DirectoriesWithRecursive) {
  const fs::path tree = Dir.Path() / "tree";
  fs::create_directories(tree / "deep" / "deeper");
  fs::copy_file(DataPath("photo/rose.bmp"), tree / "one.BMP");
  fs::copy_file(DataPath("gif/bricks-nodither.gif"), tree / "deep" / "two.gif");
  fs::copy_file(DataPath("pictures/photo.png"), tree / "deep" / "deeper" / "three.png");
  testsupport::WriteFile((tree / "notes.txt").string(), {'h', 'i'});
  const std::string out = Dir.File("out");
  Result r = RunCli({"convert", tree.string(), "--output-dir", out, "--recursive", "--name-template", "{stem}.png"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "3 files: 3 converted, 0 skipped, 0 failed in 0.0 s\n");
  const auto files = FilesIn(out);
  EXPECT_EQ(files.size(), 3u);
  const std::string png = Dir.File("alone.png");
  ASSERT_EQ(RunCli({"convert", (tree / "deep" / "deeper" / "three.png").string(), png, "-q"}).code, 0);
  EXPECT_EQ(files.at("three.png"), ReadFile(png));

  r = RunCli({"convert", tree.string(), "--output-dir", Dir.File("flat")});
  EXPECT_EQ(r.code, ExitFailure);
  EXPECT_EQ(r.err, "korvana: " + tree.string() + ": Is a directory; --recursive converts the pictures below it\n");
}

// A wallpaper is never written over a picture of the batch, whatever name leads to it (the folder converted into
// itself, a hard link); two names of one wallpaper are one output. --skip-existing leaves such a file as any other.
TEST_F(BatchCliTest, AWallpaperIsNeverWrittenOverAPictureOfTheBatch) {
  const fs::path in = Dir.Path() / "in", out = Dir.Path() / "out";
  fs::create_directories(in);
  fs::create_directories(out);
  fs::copy_file(DataPath("photo/rose.bmp"), in / "a.bmp");
  fs::copy_file(DataPath("gif/bricks-nodither.gif"), in / "b.gif");
  fs::copy_file(DataPath("gif/hippopotamus.regular.gif"), in / "c.gif");
  const std::string a = (in / "a.bmp").string(), b = (in / "b.gif").string(), c = (in / "c.gif").string();
  const Bytes pictureA = ReadFile(a);

  // The folder into itself: in/a.bmp would be its own wallpaper.
  Result r = RunCli({"convert", in.string(), "-r", "--output-dir", in.string(), "--overwrite"});
  EXPECT_EQ(r.code, ExitFailure);
  EXPECT_EQ(r.err, "korvana: " + a + ": " + a + " is the picture itself; nothing is written for this one\n");
  EXPECT_EQ(r.out, "3 files: 2 converted, 0 skipped, 1 failed in 0.0 s\n");
  EXPECT_EQ(ReadFile(a), pictureA);
  fs::remove(in / "b.bmp");
  fs::remove(in / "c.bmp");

  // out/b.bmp is another name of in/a.bmp; out/c.bmp a link to out/a.bmp.
  fs::create_hard_link(a, out / "b.bmp");
  testsupport::WriteFile((out / "a.bmp").string(), {'o', 'l', 'd'});
  fs::create_symlink("a.bmp", out / "c.bmp");
  r = RunCli({"convert", a, b, c, "--output-dir", out.string(), "--overwrite"});
  EXPECT_EQ(r.code, ExitFailure);
  EXPECT_EQ(r.err, "korvana: " + b + ": " + (out / "b.bmp").string() + " is the picture " + a +
                       "; nothing is written for this one\nkorvana: " + c + ": " + (out / "c.bmp").string() +
                       " is also the output of " + a +
                       "; nothing is written for this one (--name-template can tell them apart)\n");
  EXPECT_EQ(r.out, "3 files: 1 converted, 0 skipped, 2 failed in 0.0 s\n");
  EXPECT_EQ(ReadFile(a), pictureA);
  EXPECT_EQ(ReadFile((out / "a.bmp").string()), Alone(a));

  r = RunCli({"convert", a, b, "--output-dir", out.string(), "--skip-existing"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "2 files: 0 converted, 2 skipped, 0 failed in 0.0 s\n");
  EXPECT_EQ(ReadFile(a), pictureA);
}

// A folder below an input that cannot be read is a failure of the batch, named, in path order among the pictures;
// the others are converted.
TEST_F(BatchCliTest, AFolderThatCannotBeReadFails) {
  const fs::path tree = Dir.Path() / "tree";
  fs::create_directories(tree / "locked");
  fs::create_directories(tree / "open");
  fs::copy_file(DataPath("photo/rose.bmp"), tree / "one.bmp");
  fs::copy_file(DataPath("photo/rose.bmp"), tree / "locked" / "two.bmp");
  fs::copy_file(DataPath("gif/bricks-nodither.gif"), tree / "open" / "three.gif");
  ASSERT_EQ(::chmod((tree / "locked").c_str(), 0), 0);
  const std::string out = Dir.File("out"), log = Dir.File("log");
  const pid_t child = StartProgram({"convert", tree.string(), "-r", "--output-dir", out}, log, true);
  ASSERT_GT(child, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::chmod((tree / "locked").c_str(), 0755);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  if (WEXITSTATUS(status) == 125) GTEST_SKIP() << "cannot give up root's right to read any folder";
  EXPECT_EQ(WEXITSTATUS(status), ExitFailure);
  EXPECT_EQ(TextOf(log + ".err"), "korvana: Cannot open directory \"" + (tree / "locked").string() +
                                      "\". Permission denied; the pictures in it are not converted\n");
  EXPECT_TRUE(TextOf(log + ".out").starts_with("3 files: 2 converted, 0 skipped, 1 failed in "))
      << TextOf(log + ".out");
  EXPECT_EQ(FilesIn(out).size(), 2u);
}

// --frame N converts that frame (0 the first); --frame all one wallpaper per frame, each what --frame N writes
// and what wallpack --frames holds.
TEST_F(BatchCliTest, FramesOfAnAnimation) {
  const std::string anim = DataPath("gif/muybridge.gif"), out = Dir.File("frames");
  const Result r = RunCli({"convert", anim, "--frame", "all", "--output-dir", out, "-q"});
  ASSERT_EQ(r.code, 0) << r.err;
  const auto files = FilesIn(out);
  ASSERT_EQ(files.size(), 15u);
  const std::string pack = Dir.File("pack.gif");
  ASSERT_EQ(RunCli({"wallpack", anim, "--frames", "-o", pack, "-q"}).code, 0);
  TGIFImage gif;
  gif.LoadFromFile(pack);
  ASSERT_EQ(gif.Images().GetCount(), 15);
  for (int frame : {0, 6, 14}) {
    SCOPED_TRACE(frame);
    char name[32];
    std::snprintf(name, sizeof name, "muybridge-%03d.bmp", frame);
    const Bytes alone = Alone(anim, {"--frame", std::to_string(frame)});
    EXPECT_EQ(files.at(name), alone);
    TBitmap expected, inPack;
    expected.LoadFromFile(Dir.File("alone.bmp"));
    inPack.Assign(*gif.Images().GetImage(frame)->GetBitmap());
    for (int y = 0; y < 92; ++y)
      for (int x = 0; x < 96; ++x) ASSERT_EQ(inPack.GetPixelColor(x, y), expected.GetPixelColor(x, y));
  }
  EXPECT_NE(files.at("muybridge-000.bmp"), files.at("muybridge-001.bmp"));
  EXPECT_EQ(Alone(anim, {"--frame", "0"}), Alone(anim));
}

TEST_F(BatchCliTest, WrongBatchArgumentsExitWithTwo) {
  const std::string rose = DataPath("photo/rose.bmp"), out = Dir.File("out");
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {{"convert", rose, out, out}, "several pictures need --output-dir DIR"},
      {{"convert", rose, out, "--frame", "all"}, "--frame: all needs --output-dir DIR"},
      {{"convert", rose, out, "--frame", "-1"}, "frame must be a number from 0"},
      {{"convert", rose, out, "--name-template", "{stem}.bmp"}, "--name-template requires --output-dir"},
      {{"convert", rose, out, "-j", "2"}, "requires --output-dir"},
      {{"convert", rose, "--output-dir", out, "-j", "0"}, "--jobs"},
      {{"convert", rose, "--output-dir", out, "--overwrite", "--skip-existing"}, "excludes"},
      {{"convert", rose, "--output-dir", out, "--name-template", "{name}.bmp"}, "placeholder other than"},
      {{"convert", rose, "--output-dir", out, "--name-template", "a/{stem}.bmp"}, "cannot hold \"/\""},
      {{"convert", rose, "--output-dir", out, "--name-template", "{stem}.jpg"}, "not a wallpaper kind"},
      {{"convert", rose, "--output-dir", out, "--frame", "all", "--name-template", "{stem}.bmp"}, "needs {frame}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const Result r = RunCli(c.args);
    EXPECT_EQ(r.code, ExitUsage);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  EXPECT_FALSE(fs::exists(out));
}

// wallpack: a file that cannot be read stops the pack naming it, or with --skip-bad is named in a warning and left
// out; a pack left with no picture is not written.
TEST_F(BatchCliTest, WallpackSkipBad) {
  const std::string rose = DataPath("photo/rose.bmp"), bricks = DataPath("gif/bricks-nodither.gif");
  const std::string bad = Junk("bad.jpg"), missing = Dir.File("missing.png"), pack = Dir.File("pack.gif");
  const std::string skipped = "korvana: warning: " + bad + ": JPEG image is not valid (skipped)\n" +
                              "korvana: warning: Cannot open file \"" + missing +
                              "\". No such file or directory (skipped)\n";
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string err;
    int frames;  // in the pack written, -1 for none
  };
  const Case cases[] = {
      {{"wallpack", rose, bad, bricks, "-o", pack}, ExitFailure, "korvana: " + bad + ": JPEG image is not valid\n", -1},
      {{"wallpack", rose, bad, missing, bricks, "-o", pack, "--skip-bad"}, 0, skipped, 2},
      {{"wallpack", bad, missing, "-o", pack, "--skip-bad", "--frames"},
       ExitFailure,
       skipped + "korvana: No picture could be read; \"" + pack + "\" is not written\n",
       -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    fs::remove(pack);
    const Result r = RunCli(c.args);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.err, c.err);
    ASSERT_EQ(fs::exists(pack), c.frames >= 0);
    if (c.frames < 0) continue;
    TGIFImage gif;
    gif.LoadFromFile(pack);
    EXPECT_EQ(gif.Images().GetCount(), c.frames);
    const std::string good = Dir.File("good.gif");
    ASSERT_EQ(RunCli({"wallpack", rose, bricks, "-o", good, "-q"}).code, 0);
    EXPECT_EQ(ReadFile(pack), ReadFile(good));
  }
}

// SIGINT in the middle of a batch ends the program by that signal; every wallpaper left in the output directory
// is complete, and no temporary file remains.
TEST_F(BatchCliTest, AnInterruptedBatchLeavesNoPartialFile) {
  const std::string big = Dir.File("big.bmp");
  testsupport::RandomBitmap(1600, 1200, 7).SaveToFile(big);
  const fs::path in = Dir.Path() / "in";
  fs::create_directory(in);
  std::vector<std::string> args = {KORVANA_PROGRAM, "convert", "-q", "-j", "2", "--output-dir", Dir.File("out")};
  for (int i = 0; i < 200; ++i) {
    const fs::path name = in / ("p" + std::to_string(i) + ".bmp");
    fs::create_symlink(big, name);
    args.push_back(name.string());
  }
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  // Interrupted once the first wallpaper is complete, so that the batch is under way.
  const fs::path out = Dir.Path() / "out";
  for (int i = 0; i < 6000 && !(fs::exists(out / "p0.bmp") || fs::exists(out / "p1.bmp")); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ::kill(child, SIGINT);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the batch ended before the signal: status " << status;
  EXPECT_EQ(WTERMSIG(status), SIGINT);

  const Bytes whole = Alone(big);
  const auto files = FilesIn(out);
  EXPECT_GE(files.size(), 1u);
  EXPECT_LT(files.size(), 200u);
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    EXPECT_EQ(name.find(".tmp"), std::string::npos);
    EXPECT_EQ(bytes, whole);
  }
}

// SIGINT, SIGTERM or SIGHUP at any moment of a batch of many workers leaves no temporary file, whatever worker the
// signal lands in while others are naming theirs: fifty runs over many small pictures, each stopped a random moment
// after its first wallpaper.
TEST_F(BatchCliTest, ASignalAtAnyMomentLeavesNoTemporaryFile) {
  const std::string small = Dir.File("small.bmp");
  testsupport::RandomBitmap(64, 48, 11).SaveToFile(small);
  const Bytes whole = Alone(small);
  const fs::path in = Dir.Path() / "in";
  fs::create_directory(in);
  std::vector<std::string> inputs;
  for (int i = 0; i < 600; ++i) {
    const fs::path name = in / ("p" + std::to_string(i) + ".bmp");
    fs::create_symlink(small, name);
    inputs.push_back(name.string());
  }
  std::mt19937 random(2024);
  const int signals[] = {SIGINT, SIGTERM, SIGHUP};
  int interrupted = 0;
  for (int trial = 0; trial < 50; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    const fs::path out = Dir.Path() / ("out" + std::to_string(trial));
    const pid_t child = StartProgram(With({"convert", "-q", "-j", "16", "--output-dir", out.string()}, inputs));
    ASSERT_GT(child, 0);
    const auto anyWallpaper = [&] {
      std::error_code code;
      for (fs::directory_iterator it(out, code), end; !code && it != end; it.increment(code))
        if (it->path().extension() == ".bmp") return true;
      return false;
    };
    for (int i = 0; i < 5000 && !anyWallpaper(); ++i) std::this_thread::sleep_for(std::chrono::microseconds(200));
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 8000));
    const int sig = signals[random() % 3];
    ::kill(child, sig);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A run that ended first proves nothing but must leave no temporary file either.
    if (WIFSIGNALED(status)) {
      EXPECT_EQ(WTERMSIG(status), sig);
      ++interrupted;
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    for (const auto& [name, bytes] : FilesIn(out)) {
      ASSERT_EQ(name.find(".tmp"), std::string::npos) << name;
      ASSERT_EQ(bytes, whole) << name;
    }
    fs::remove_all(out);
  }
  EXPECT_GT(interrupted, 0);
}

}  // namespace
