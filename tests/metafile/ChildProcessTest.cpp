// SPDX-License-Identifier: GPL-2.0-or-later
// The child process that metafiles are rendered in, driven with stand-ins for the renderer that crash, hang,
// exhaust memory or lie in their replies: each ends as a clear error, the child is reaped, no descriptor stays
// open, and this process lives on. Stand-ins boxed in as the renderer is try to break out, and the renderer
// reports its box.

#include <gtest/gtest.h>
#include <linux/landlock.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "converter/Converter.h"
#include "platform/Bitmap.h"
#include "platform/Canvas.h"
#include "platform/ChildProcess.h"
#include "platform/Errors.h"
#include "platform/MetafileProtocol.h"
#include "tests/metafile/MetafileBytes.h"
#include "tests/support/TestSupport.h"
#include "tools/metafile-render/Sandbox.h"

namespace {

using namespace metafiletest;

std::string StandIn(const std::string& mode) { return std::string(KORVANA_STAND_INS) + "/stand-in-" + mode; }
std::string Boxed(const std::string& mode) { return std::string(KORVANA_STAND_INS) + "/boxed-" + mode; }

int OpenDescriptors() {
  int n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// No child of this process is left, running or zombie.
bool NoChildren() {
  int status = 0;
  return ::waitpid(-1, &status, WNOHANG) < 0 && errno == ECHILD;
}

// Renders under shorter limits than a program's, with a stand-in for the renderer where a test names one.
class StandInTest : public ::testing::Test {
 protected:
  static TChildLimits Limits() {
    TChildLimits limits;
    limits.WallMilliseconds = 1500;
    limits.CpuSeconds = 2;
    return limits;
  }
  // Both kinds drawn by renderer ("" for the default renderers).
  static TMetafileRendering Rendering(const std::string& renderer) {
    return {{renderer, renderer, renderer}, Limits()};
  }
};

TEST_F(StandInTest, EveryMisbehaviourEndsTheWayItShould) {
  TChildLimits limits;
  limits.WallMilliseconds = 1500;
  limits.AddressSpace = std::uint64_t(256) << 20;
  limits.MaxOutput = 20 + 4 * 4 * 3;
  // A request for 4 x 3 pixels with a few bytes of metafile.
  Bytes request = {'K', 'M', 'F', 'Q'};
  Put(request, 4, 1, 4);
  Put(request, 8, 4, 4);
  Put(request, 12, 3, 4);
  Put(request, 16, 8, 8);
  Put(request, 24, 0, 8);
  struct Case {
    const char* mode;
    TChildEnd end;
    int status;
    std::size_t output;
  };
  const Case cases[] = {
      {"crash", ceSignalled, SIGABRT, 0},
      {"hang", ceTimedOut, 0, 0},
      {"hog", ceExited, 3, 0},  // malloc failed at the address-space limit before the clock ran out
      {"short", ceExited, 0, 20 + 24},
      {"long", ceOutputTooLong, 0, 0},
      {"failing", ceExited, 1, 68},
      {"green", ceExited, 0, 68},
  };
  const int descriptors = OpenDescriptors();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    const auto start = std::chrono::steady_clock::now();
    const TChildResult r = RunChildProcess(StandIn(c.mode), request, limits);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(r.End, c.end);
    if (c.end == ceExited || c.end == ceSignalled) {
      EXPECT_EQ(r.Status, c.status);
    }
    if (c.end == ceExited) {
      EXPECT_EQ(r.Output.size(), c.output);
    }
    if (c.end == ceTimedOut) {
      EXPECT_GE(ms, 1400);
    } else {
      EXPECT_LT(ms, 1400);
    }
    EXPECT_TRUE(NoChildren());
    EXPECT_EQ(OpenDescriptors(), descriptors);
  }

  const TChildResult missing = RunChildProcess("/nonexistent/korvana-emf-render", request, limits);
  EXPECT_EQ(missing.End, ceExited);
  EXPECT_EQ(missing.Status, 127);
  EXPECT_TRUE(NoChildren());
}

TEST_F(StandInTest, ABadRendererIsAClearErrorOfTheMetafile) {
  const std::unique_ptr<TMetafile> metafile = Load(Emf({0, 0, 9, 9}, {0, 0, 2540, 1270}));
  const int descriptors = OpenDescriptors();
  for (const char* mode : {"crash", "hang", "hog", "short", "wrongsize", "wrongcount", "long", "badmagic", "failing"}) {
    SCOPED_TRACE(mode);
    TMetafile copy;
    copy.SetMetafileRendering(Rendering(StandIn(mode)));
    copy.Assign(*metafile);  // a fresh copy remembers no earlier render
    TBitmap bitmap(96, 48, pf24bit);
    try {
      bitmap.Canvas().Draw(0, 0, copy);
      ADD_FAILURE() << "drawn";
    } catch (const EInvalidGraphic& e) {
      EXPECT_EQ(e.Message(), "Metafile could not be rendered");
    }
    EXPECT_EQ(bitmap.GetPixelColor(10, 10), clWhite);  // the canvas is untouched
    EXPECT_TRUE(NoChildren());
    EXPECT_EQ(OpenDescriptors(), descriptors);
  }
}

TEST_F(StandInTest, AReplyIsCompositedOverTheCanvasAndRemembered) {
  const std::unique_ptr<TMetafile> metafile = Load(Emf({0, 0, 9, 9}, {0, 0, 2540, 1270}), Rendering(StandIn("green")));
  TBitmap bitmap(120, 60, pf24bit);
  bitmap.Canvas().Draw(10, 5, *metafile);
  EXPECT_EQ(bitmap.GetPixelColor(9, 4), clWhite);
  EXPECT_EQ(bitmap.GetPixelColor(10, 5), RGB(0, 255, 0));
  EXPECT_EQ(bitmap.GetPixelColor(105, 52), RGB(0, 255, 0));
  EXPECT_EQ(bitmap.GetPixelColor(106, 53), clWhite);

  // The same size again does not run the renderer (which is now one that would fail).
  metafile->SetMetafileRendering(Rendering(StandIn("crash")));
  TBitmap again(96, 48, pf24bit);
  again.Canvas().Draw(0, 0, *metafile);
  EXPECT_EQ(again.GetPixelColor(50, 20), RGB(0, 255, 0));
  // A failure is remembered as well: no second wait for a renderer that hangs.
  metafile->SetMetafileRendering(Rendering(StandIn("hang")));
  TBitmap other(20, 20, pf24bit);
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 2; ++i) EXPECT_THROW(other.Canvas().StretchDraw(Rect(0, 0, 20, 20), *metafile), EInvalidGraphic);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2 * 1500));
  EXPECT_TRUE(NoChildren());
}

// The rendering travels as a value: from a picture to the graphic it reads, and from the converter's read settings
// to the picture; the next picture or converter draws with its own.
TEST_F(StandInTest, TheRenderingTravelsFromThePictureAndTheConverterToTheMetafile) {
  const testsupport::TempDir temp;
  const std::string file = temp.File("square.emf");
  testsupport::WriteFile(file, Emf({0, 0, 9, 9}, {0, 0, 2540, 1270}));

  TPicture picture;
  picture.Metafiles = Rendering(StandIn("green"));
  picture.LoadFromFile(file);
  TBitmap bitmap(96, 48, pf24bit);
  bitmap.Canvas().Draw(0, 0, *picture.Graphic());
  EXPECT_EQ(bitmap.GetPixelColor(50, 20), RGB(0, 255, 0));
  TPicture failing;
  failing.Metafiles = Rendering(StandIn("crash"));
  failing.LoadFromFile(file);
  EXPECT_THROW(bitmap.Canvas().Draw(0, 0, *failing.Graphic()), EInvalidGraphic);

  TConverter::TReadSettings settings;
  settings.Metafiles = Rendering(StandIn("green"));
  const TConverter::TPictureRead read = TConverter::ReadPicture(file, settings);
  ASSERT_NE(read.Bitmap, nullptr);
  EXPECT_EQ(read.Bitmap->GetPixelColor(50, 20), RGB(0, 255, 0));
  settings.Metafiles = Rendering(StandIn("failing"));
  EXPECT_THROW(TConverter::ReadPicture(file, settings), EInvalidGraphic);
  EXPECT_TRUE(NoChildren());
}

// The pid of a child of parent (from /proc), waiting up to two seconds for one to appear; 0 if none did.
pid_t ChildOf(pid_t parent) {
  for (int tries = 0; tries < 200; ++tries) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      const std::string name = entry.path().filename().string();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      std::ifstream stat(entry.path() / "stat");
      std::string line;
      std::getline(stat, line);
      // pid (comm) state ppid ...: the name in parentheses may hold spaces, so read after its last ')'.
      const std::size_t close = line.rfind(')');
      if (close == std::string::npos) continue;
      char state = 0;
      int ppid = 0;
      if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == parent)
        return static_cast<pid_t>(std::stoi(name));
    }
    ::usleep(10000);
  }
  return 0;
}

// Whether pid has ended (gone, or a zombie waiting for whoever adopted it), waiting up to three seconds.
bool Ended(pid_t pid) {
  for (int tries = 0; tries < 300; ++tries) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const std::size_t close = line.rfind(')');
    if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z') return true;
    ::usleep(10000);
  }
  return false;
}

// A renderer ends with the program that started it, however that program ends: killed, terminated or
// interrupted while the renderer works (here: one that never answers, under a long wall-clock limit).
TEST_F(StandInTest, ARendererEndsWithItsParent) {
  for (const int signal : {SIGKILL, SIGTERM, SIGINT}) {
    SCOPED_TRACE(strsignal(signal));
    const pid_t parent = ::fork();
    ASSERT_GE(parent, 0);
    if (parent == 0) {
      TChildLimits limits;
      limits.WallMilliseconds = 20000;
      RunChildProcess(StandIn("hang"), {}, limits);
      ::_exit(0);
    }
    const pid_t renderer = ChildOf(parent);
    ::kill(parent, signal);
    int status = 0;
    ASSERT_EQ(::waitpid(parent, &status, 0), parent);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal);
    ASSERT_GT(renderer, 0);
    EXPECT_TRUE(Ended(renderer)) << "the renderer " << renderer << " runs on";
  }
}

TEST_F(StandInTest, ARendererThatStopsReadingDoesNotEndThisProgram) {
  // 8 MiB of metafile: far more than a pipe holds, so writing meets the closed pipe (SIGPIPE, EPIPE).
  const std::unique_ptr<TMetafile> metafile =
      Load(Emf({0, 0, 9, 9}, {0, 0, 254, 254}, 8u << 20), Rendering(StandIn("noread")));
  TBitmap bitmap(10, 10, pf24bit);
  bitmap.Canvas().Draw(0, 0, *metafile);
  EXPECT_EQ(bitmap.GetPixelColor(5, 5), RGB(0, 255, 0));
  sigset_t pending;
  sigpending(&pending);
  EXPECT_FALSE(sigismember(&pending, SIGPIPE));
  EXPECT_TRUE(NoChildren());
}

TEST_F(StandInTest, SizesBeyondTheCapAreRefusedBeforeAnythingRuns) {
  const std::unique_ptr<TMetafile> metafile = Load(Emf({0, 0, 9, 9}, {0, 0, 2540, 1270}), Rendering(StandIn("green")));
  TBitmap bitmap(4, 4, pf24bit);
  for (const TRect rect : {Rect(0, 0, 8193, 8192), Rect(0, 0, 1 << 26, 2), Rect(0, 0, 1, (1 << 26) + 1)}) {
    SCOPED_TRACE(testing::Message() << rect.Right << " x " << rect.Bottom);
    try {
      bitmap.Canvas().StretchDraw(rect, *metafile);
      ADD_FAILURE() << "drawn";
    } catch (const EInvalidGraphic& e) {
      EXPECT_EQ(e.Message(), "Metafile could not be rendered");
    }
  }
  // Exactly at the cap is allowed.
  EXPECT_TRUE(metafileprotocol::SizeAllowed(8192, 8192));
  EXPECT_TRUE(metafileprotocol::SizeAllowed(std::uint64_t(1) << 26, 1));
  EXPECT_FALSE(metafileprotocol::SizeAllowed(std::uint64_t(1) << 32, std::uint64_t(1) << 32));  // product wraps

  // A file larger than the renderer takes is refused at load.
  TMemoryStream stream;
  stream.SetSize((64 << 20) + 1);
  stream.SetPosition(0);
  TMetafile big;
  try {
    big.LoadFromStream(stream);
    ADD_FAILURE() << "loaded";
  } catch (const EInvalidGraphic& e) {
    EXPECT_EQ(e.Message(), "Metafile could not be rendered");
  }
}

int KernelLandlockAbi() {
  const long abi = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
  return abi > 0 ? static_cast<int>(abi) : 0;
}

TEST_F(StandInTest, EachRendererDrawsInsideItsBox) {
  struct Case {
    bool enhanced;
    const char* libraries;  // what its "Libraries: " line names first
  };
  for (const Case& c : {Case{true, "librsvg "}, Case{false, "ImageMagick "}}) {
    SCOPED_TRACE(c.libraries);
    const std::string status = MetafileSandboxStatus(DefaultMetafileRenderers().For(c.enhanced), Limits());
    ASSERT_FALSE(status.empty());
    const std::string first = status.substr(0, status.find('\n'));
    EXPECT_EQ(first.rfind("no_new_privs, ", 0), 0u) << status;
    EXPECT_TRUE(first.ends_with(", seccomp")) << status;
    EXPECT_NE(status.find(std::string("\nLibraries: ") + c.libraries), std::string::npos) << status;
    // What the kernel says about the process, from inside.
    EXPECT_NE(status.find("\nNoNewPrivs:\t1\n"), std::string::npos) << status;
    EXPECT_NE(status.find("\nSeccomp:\t2\n"), std::string::npos) << status;
    if (const int abi = KernelLandlockAbi(); abi > 0) {
      EXPECT_NE(first.find("Landlock ABI " + std::to_string(abi) + " (files read-only"), std::string::npos) << status;
      EXPECT_NE(status.find("\nLandlock probe: open / EACCES\n"), std::string::npos) << status;
      EXPECT_EQ(first.find("threads outside"), std::string::npos) << status;  // every thread is inside
    }
  }
  // A renderer that cannot answer gives no status (and no stray process).
  EXPECT_EQ(MetafileSandboxStatus(StandIn("crash"), Limits()), "");
  EXPECT_EQ(MetafileSandboxStatus("", Limits()), "");
  EXPECT_TRUE(NoChildren());
}

// Each renderer draws its own kind only: a request of the other kind is refused before anything is read.
TEST_F(StandInTest, EachRendererRefusesTheOtherKind) {
  for (const bool enhanced : {true, false}) {
    SCOPED_TRACE(enhanced ? "korvana-emf-render" : "korvana-wmf-render");
    const Bytes request =
        RenderRequest(enhanced ? metafileprotocol::KindWindows : metafileprotocol::KindEnhanced, 8, 8, {0});
    const TChildResult r = RunChildProcess(DefaultMetafileRenderers().For(enhanced), request, Limits());
    EXPECT_EQ(r.End, ceExited);
    EXPECT_EQ(r.Status, 1);
    EXPECT_TRUE(r.Output.empty());
  }
}

// An EMF whose bytes after its EOF record carry "PATH=" and a file name, as a hostile metafile would aim a parser
// at a file (the boxed stand-ins take the name from there).
Bytes EmfAimedAt(const std::string& path) {
  const std::string aim = "PATH=" + path;
  Bytes b = Emf({0, 0, 9, 9}, {0, 0, 2540, 1270}, static_cast<std::uint32_t>((108 + aim.size() + 1 + 3) / 4 * 4));
  std::memcpy(b.data() + 108, aim.c_str(), aim.size() + 1);
  return b;
}

TEST_F(StandInTest, ABoxedRendererCanNeitherWriteNorReadOutsideNorStartNorConnectAnything) {
  if (KernelLandlockAbi() == 0) GTEST_SKIP() << "the kernel offers no Landlock";
  const testsupport::TempDir temp;
  const std::string secret = temp.File("secret");
  std::ofstream(secret) << "not for metafiles";
  const char* home = std::getenv("HOME");
  const std::string inHome = home != nullptr && *home != 0
                                 ? std::string(home) + "/korvana-boxed-" + std::to_string(::getpid())
                                 : temp.File("home-unset");
  // A font stays readable: the stand-in does read, and the box is no blanket refusal.
  std::string font;
  for (const std::string& dir : ReadOnlyPaths()) {
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, error);
         font.empty() && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
      const std::string ext = it->path().extension().string();
      if (!it->is_symlink(error) && it->is_regular_file(error) && (ext == ".ttf" || ext == ".otf"))
        font = it->path().string();
    }
  }
  struct Case {
    const char* mode;
    std::string path;
    TChildEnd end;
    int status;  // the exit status (the errno met) or the signal
  };
  const Case cases[] = {
      {"write", inHome, ceExited, EPERM},  // seccomp: no opening for writing
      {"write", temp.File("written"), ceExited, EPERM},
      {"read", secret, ceExited, EACCES},  // Landlock: no rule covers the folder
      {"read", font, ceExited, 0},
      {"connect", "", ceSignalled, SIGSYS},
      {"exec", "", ceSignalled, SIGSYS},
      {"fork", "", ceSignalled, SIGSYS},
      {"ptrace", "", ceSignalled, SIGSYS},
  };
  const int descriptors = OpenDescriptors();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " " + c.path);
    if (c.path.empty() && c.status == 0) continue;  // no font found
    const Bytes emf = EmfAimedAt(c.path);
    const Bytes request = RenderRequest(metafileprotocol::KindEnhanced, 96, 48, emf);
    const TChildResult r = RunChildProcess(Boxed(c.mode), request, Limits());
    EXPECT_EQ(r.End, c.end);
    EXPECT_EQ(r.Status, c.status);

    // Through TMetafile: a clear error and nothing drawn, unless the attempt was allowed.
    const std::unique_ptr<TMetafile> metafile = Load(emf, Rendering(Boxed(c.mode)));
    TBitmap bitmap(96, 48, pf24bit);
    if (c.status == 0) {
      bitmap.Canvas().Draw(0, 0, *metafile);
      EXPECT_EQ(bitmap.GetPixelColor(10, 10), RGB(0, 255, 0));
    } else {
      try {
        bitmap.Canvas().Draw(0, 0, *metafile);
        ADD_FAILURE() << "drawn";
      } catch (const EInvalidGraphic& e) {
        EXPECT_EQ(e.Message(), "Metafile could not be rendered");
      }
      EXPECT_EQ(bitmap.GetPixelColor(10, 10), clWhite);
    }
    EXPECT_TRUE(NoChildren());
    EXPECT_EQ(OpenDescriptors(), descriptors);
  }
  EXPECT_FALSE(std::filesystem::exists(inHome));
  EXPECT_FALSE(std::filesystem::exists(temp.File("written")));
  std::filesystem::remove(inHome);  // should the box have failed
}

}  // namespace
