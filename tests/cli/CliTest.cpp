// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "tests/cli/RunCli.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::ReadFile;
using testsupport::Result;
using testsupport::RunCli;
using testsupport::WriteFile;

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

void Put16(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 2; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void Put32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
std::uint32_t Get32(const Bytes& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t(b[at + 3]) << 24;
}

// A 24-bit bottom-up Windows bitmap written byte by byte, so these tests do not rest on our own BMP writer.
// +0 "BM" | +2 file size | +6 reserved | +10 pixel offset 54 | +14 header size 40 | +18 width | +22 height |
// +26 planes 1 | +28 bits 24 | +30 compression 0 | +34 image size | +38.. resolution, colours used/important.
// Pixel (x, y) is blue, green, red of colourAt(x, y); rows padded to four bytes.
template <class ColourAt>
Bytes Bmp24(int width, int height, ColourAt colourAt) {
  const std::uint32_t rowBytes = (width * 3 + 3) & ~3u;
  const std::uint32_t imageSize = rowBytes * height;
  Bytes b{'B', 'M'};
  Put32(b, 54 + imageSize);
  Put32(b, 0);
  Put32(b, 54);
  Put32(b, 40);
  Put32(b, width);
  Put32(b, height);
  Put16(b, 1);
  Put16(b, 24);
  Put32(b, 0);
  Put32(b, imageSize);
  for (int i = 0; i < 4; ++i) Put32(b, 0);
  for (int y = height - 1; y >= 0; --y) {
    for (int x = 0; x < width; ++x) {
      const TColor c = colourAt(x, y);
      b.insert(b.end(), {GetBValue(c), GetGValue(c), GetRValue(c)});
    }
    b.resize(b.size() + rowBytes - width * 3, 0);
  }
  return b;
}

// The colour of pixel (x, y) of a 24-bit bitmap file with a 40-byte header, either row order.
TColor PixelOf(const Bytes& bmp, int x, int y) {
  const int width = static_cast<int>(Get32(bmp, 18));
  const int height = static_cast<std::int32_t>(Get32(bmp, 22));
  const std::size_t row = height > 0 ? height - 1 - y : y;
  const std::size_t at = Get32(bmp, 10) + row * ((width * 3 + 3) & ~3) + x * 3;
  return RGB(bmp[at + 2], bmp[at + 1], bmp[at]);
}

const TColor kOrange = RGB(250, 140, 20);

// Each command that reads pictures names every kind the program reads in its help.
TEST(Korvana, HelpOfEveryReadingCommandListsEveryKind) {
  const char* const kKinds[] = {".avif", ".bmp", ".emf", ".gif", ".heic", ".heif", ".ico",  ".jpeg",
                                ".jpg",  ".jxl", ".png", ".svg", ".tif",  ".tiff", ".webp", ".wmf"};
  const std::vector<std::vector<std::string>> kCommands = {
      {"resize"}, {"reduce"}, {"convert"}, {"wallpack"}, {"gif", "encode"}};
  for (const std::vector<std::string>& command : kCommands) {
    SCOPED_TRACE(::testing::PrintToString(command));
    std::vector<std::string> args = command;
    args.push_back("--help");
    const Result r = RunCli(args);
    ASSERT_EQ(r.code, 0) << r.err;
    for (const char* kind : kKinds) {
      // The extension as a whole word: ".jp" alone, or ".jpg" inside ".jpgx", does not count.
      bool listed = false;
      for (std::size_t at = r.out.find(kind); at != std::string::npos && !listed; at = r.out.find(kind, at + 1)) {
        const std::size_t after = at + std::string(kind).size();
        listed = after == r.out.size() || !std::isalnum(static_cast<unsigned char>(r.out[after]));
      }
      EXPECT_TRUE(listed) << kind << " missing in\n" << r.out;
    }
  }
}

class ResizeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(in_, Bmp24(7, 5, [](int, int) { return kOrange; }));
  }
  // The names in the folder besides the input: what a command left behind.
  std::vector<std::string> Leftovers() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_.Path())) {
      if (e.path().filename() != "in.bmp") names.push_back(e.path().filename().string());
    }
    return names;
  }

  testsupport::TempDir dir_;
  const std::string in_ = dir_.File("in.bmp");
  const std::string out_ = dir_.File("out.bmp");
};

TEST(Korvana, HelpAndVersion) {
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* outHas;  // "" when nothing must be on stdout
    const char* errHas;  // "" when stderr must be empty
  };
  const Case kCases[] = {
      {{"--help"}, 0, "resize", ""},
      {{"resize", "--help"}, 0, "b-spline, lanczos3, mitchell", ""},
      {{"--version"}, 0, "korvana 1.0\n", ""},
      {{}, 2, "", "resize"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const Result r = RunCli(c.args);
    EXPECT_EQ(r.code, c.code);
    EXPECT_NE(r.out.find(c.outHas), std::string::npos) << r.out;
    if (*c.outHas == 0) {
      EXPECT_EQ(r.out, "");
    }
    EXPECT_NE(r.err.find(c.errHas), std::string::npos) << r.err;
    if (*c.errHas == 0) {
      EXPECT_EQ(r.err, "");
    }
  }
  EXPECT_EQ(RunCli({"--version"}).out, "korvana 1.0\n");
  // With --verbose (either order): every reader and whether it runs boxed, then each child program (the metafile
  // renderers, the picture decoder), what it runs and the protections it runs under.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--version", "--verbose"}, std::vector<std::string>{"--verbose", "--version"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const Result r = RunCli(args);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.rfind("korvana 1.0\nReaders:\n  Bitmaps (.bmp): in process\n", 0), 0u) << r.out;
    for (const char* reader :
         {"\n  JPEG images (.jpg, .jpeg, .jpe, .jfif): in process\n", "\n  GIF Image (.gif): in process\n",
          "\n  Enhanced Metafiles (.emf): boxed, in korvana-emf-render\n",
          "\n  TIFF images (.tif, .tiff): boxed, in korvana-picture-decode\n",
          "\n  SVG drawings (.svg): boxed, in korvana-picture-decode\n",
          "\n  HEIF images (.heic, .heif): boxed, in korvana-picture-decode\n",
          "\n  AVIF images (.avif): boxed, in korvana-picture-decode\n",
          "\n  JPEG XL images (.jxl): boxed, in korvana-picture-decode\n"})
      EXPECT_NE(r.out.find(reader), std::string::npos) << reader << r.out;
    EXPECT_NE(r.out.find("\nEMF renderer: /"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("/korvana-picture-decode\n  libraries: LIBTIFF"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("libheif 1."), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("/korvana-emf-render\n  libraries: librsvg "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("libemf2svg (GPL-2.0-only"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nWMF renderer: /"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("/korvana-wmf-render\n  libraries: ImageMagick "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n  sandbox: no_new_privs, "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(", seccomp\n"), std::string::npos) << r.out;
  }
}

TEST_F(ResizeTest, RefusesBadArgumentsWithOneLineAndExitTwo) {
  const std::string tooLarge = "each side may be at most 65535 and the area at most 268435456 pixels";
  struct Case {
    std::vector<std::string> args;
    std::string message;  // the whole line after "korvana: ", or its start when it ends in "..."
  };
  const Case kCases[] = {
      {{"resize"}, "IN is required"},
      {{"resize", in_}, "OUT is required"},
      {{"resize", in_, out_}, "--size is required"},
      {{"resize", in_, out_, "--size"}, "--size: 1 required WxH missing"},
      {{"resize", in_, out_, "--size", "0x5"}, "--size: width and height must be at least 1, not \"0x5\""},
      {{"resize", in_, out_, "--size", "5x0"}, "--size: width and height must be at least 1, not \"5x0\""},
      {{"resize", in_, out_, "--size=-3x4"},
       "--size: expected WxH with two whole numbers, such as 96x92, not \"-3x4\""},
      {{"resize", in_, out_, "--size", "abc"},
       "--size: expected WxH with two whole numbers, such as 96x92, not \"abc\""},
      {{"resize", in_, out_, "--size", "5x"}, "--size: expected WxH with two whole numbers, such as 96x92, not \"5x\""},
      {{"resize", in_, out_, "--size", "x5"}, "--size: expected WxH with two whole numbers, such as 96x92, not \"x5\""},
      {{"resize", in_, out_, "--size", "5x5x5"},
       "--size: expected WxH with two whole numbers, such as 96x92, not \"5x5x5\""},
      {{"resize", in_, out_, "--size", "5*5"},
       "--size: expected WxH with two whole numbers, such as 96x92, not \"5*5\""},
      {{"resize", in_, out_, "--size", "+5x5"},
       "--size: expected WxH with two whole numbers, such as 96x92, not \"+5x5\""},
      {{"resize", in_, out_, "--size", "5x 5"},
       "--size: expected WxH with two whole numbers, such as 96x92, not \"5x 5\""},
      {{"resize", in_, out_, "--size", "65536x1"}, "--size: \"65536x1\" is too large: " + tooLarge},
      {{"resize", in_, out_, "--size", "1x99999999999999999999"},
       "--size: \"1x99999999999999999999\" is too large: " + tooLarge},
      {{"resize", in_, out_, "--size", "16385x16384"}, "--size: \"16385x16384\" is too large: " + tooLarge},
      {{"resize", in_, out_, "--size", "3x2", "--filter", "sinc"},
       "--filter: unknown filter \"sinc\"; choose one of box, triangle, hermite, bell, b-spline, lanczos3, mitchell"},
      {{"resize", in_, out_, "--size", "3x2", "--filter", ""}, "--filter: unknown filter \"\"; choose one of ..."},
      {{"resize", in_, out_, "--size", "3x2", "extra"}, "The following argument was not expected: extra"},
      {{"resize", in_, out_, "--size", "3x2", "--sharpen"}, "The following argument was not expected: --sharpen"},
      {{"frobnicate"}, "unknown command \"frobnicate\"; see korvana --help"},
      {{"Resize", in_, out_, "--size", "3x2"}, "unknown command \"Resize\"; see korvana --help"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const Result r = RunCli(c.args);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "");
    const std::string& m = c.message;
    if (m.ends_with("...")) {
      EXPECT_EQ(r.err.rfind("korvana: " + m.substr(0, m.size() - 3), 0), 0u) << r.err;
      EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    } else {
      EXPECT_EQ(r.err, "korvana: " + m + "\n");
    }
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
  }
}

TEST_F(ResizeTest, WritesA24BitBitmapOfTheSizeWithEveryFilter) {
  struct Case {
    std::vector<std::string> filter;  // the --filter arguments, none for the default
    const char* size;
    int width, height;
  };
  const Case kCases[] = {
      {{"--filter", "Box"}, "3x2", 3, 2},        {{"--filter", "TRIANGLE"}, "3x2", 3, 2},
      {{"--filter", "hermite"}, "3x2", 3, 2},    {{"-f", "BeLl"}, "3x2", 3, 2},
      {{"--filter=b-SPLINE"}, "3x2", 3, 2},      {{"--filter", "Lanczos3"}, "3x2", 3, 2},
      {{"--filter", "mitchelL"}, "3x2", 3, 2},   {{}, "3X2", 3, 2},
      {{"--filter", "lanczos3"}, "13x9", 13, 9}, {{"--filter", "box"}, "1x1", 1, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::PrintToString(c.filter) + " " + c.size);
    std::vector<std::string> args{"resize", in_, out_, "--size", c.size, "--quiet"};
    args.insert(args.end(), c.filter.begin(), c.filter.end());
    const Result r = RunCli(args);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");

    const Bytes bmp = ReadFile(out_);
    ASSERT_GE(bmp.size(), 54u);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(Get32(bmp, 18), std::uint32_t(c.width));
    EXPECT_EQ(std::abs(static_cast<std::int32_t>(Get32(bmp, 22))), c.height);
    EXPECT_EQ(bmp[28], 24);
    EXPECT_EQ(bmp[30], 0);  // uncompressed
    const std::size_t rowBytes = (c.width * 3 + 3) & ~3;
    ASSERT_EQ(bmp.size(), Get32(bmp, 10) + rowBytes * c.height);
    // A picture of one colour stays that colour under every filter, up to the few levels that weights which do
    // not sum exactly to one lose; a swapped channel or an unwritten pixel is far off.
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        const TColor p = PixelOf(bmp, x, y);
        EXPECT_NEAR(GetRValue(p), GetRValue(kOrange), 3) << x << "," << y;
        EXPECT_NEAR(GetGValue(p), GetGValue(kOrange), 3) << x << "," << y;
        EXPECT_NEAR(GetBValue(p), GetBValue(kOrange), 3) << x << "," << y;
      }
    }
    EXPECT_EQ(Leftovers(), std::vector<std::string>{"out.bmp"});
  }
}

TEST_F(ResizeTest, KeepsLeftAndRightApartAndRowsInOrder) {
  // Left half red, right half blue, top row green: a mirrored, flipped or channel-swapped result shows.
  WriteFile(in_, Bmp24(8, 6, [](int x, int y) { return y == 0 ? clLime : x < 4 ? clRed : clBlue; }));
  ASSERT_EQ(RunCli({"resize", in_, out_, "--size", "8x6", "--filter", "box", "-q"}).code, 0);
  const Bytes bmp = ReadFile(out_);
  EXPECT_EQ(PixelOf(bmp, 0, 0), clLime);
  EXPECT_EQ(PixelOf(bmp, 0, 5), clRed);
  EXPECT_EQ(PixelOf(bmp, 7, 5), clBlue);
}

TEST_F(ResizeTest, FailuresOfTheWorkExitOneAndLeaveOutAlone) {
  const Bytes good = ReadFile(in_);
  Bytes truncatedPixels(good.begin(), good.end() - 20);
  Bytes badBits = good;
  badBits[28] = 23;
  const Bytes oldOut{'o', 'l', 'd'};
  struct Case {
    const char* name;
    Bytes input;  // written to the input file unless empty
    std::string input_name;
    std::string message;
  };
  const Case kCases[] = {
      {"not a bitmap", Bytes{'h', 'e', 'l', 'l', 'o'}, "in.bmp", "Bitmap image is not valid"},
      {"header cut short", Bytes(good.begin(), good.begin() + 30), "in.bmp", "Bitmap image is not valid"},
      {"pixels cut short", truncatedPixels, "in.bmp", "Bitmap image is not valid"},
      {"24 bits per pixel misspelled", badBits, "in.bmp", "Bitmap image is not valid"},
      {"empty file", Bytes{}, "in.bmp", "Bitmap image is not valid"},
      {"no such file", Bytes{}, "missing.bmp",
       "Cannot open file \"" + dir_.File("missing.bmp") + "\". No such file or directory"},
      // A picture under such an extension is read by its content; anything else is refused by the extension.
      {"extension nobody reads", Bytes{'h', 'e', 'l', 'l', 'o'}, "in.xyz", "Unknown picture file extension (.xyz)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string input = dir_.File(c.input_name);
    if (c.input_name != "missing.bmp") WriteFile(input, c.input);
    for (bool outExists : {false, true}) {
      SCOPED_TRACE(outExists ? "OUT exists" : "no OUT");
      fs::remove(out_);
      if (outExists) WriteFile(out_, oldOut);
      const Result r = RunCli({"resize", input, out_, "--size", "3x2"});
      EXPECT_EQ(r.code, 1);
      EXPECT_EQ(r.out, "");
      // The message names the input, unless it is the open error that names it already.
      const std::string named = c.message.starts_with("Cannot open") ? c.message : input + ": " + c.message;
      EXPECT_EQ(r.err, "korvana: " + named + "\n");
      EXPECT_EQ(fs::exists(out_), outExists);
      if (outExists) {
        EXPECT_EQ(ReadFile(out_), oldOut);
      }
    }
    fs::remove(input);
  }
}

// Saving through a folder that does not exist, and a write cut off by the file size limit: the old OUT must survive
// whole and no temporary file may stay behind.
TEST_F(ResizeTest, AFailedSaveKeepsTheOldOut) {
  const Bytes oldOut{'o', 'l', 'd'};
  WriteFile(out_, oldOut);

  const std::string nowhere = dir_.File("no/such/folder/out.bmp");
  Result r = RunCli({"resize", in_, nowhere, "--size", "3x2", "-q"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "korvana: Cannot create file \"" + nowhere + "\". No such file or directory\n");

  // The limit makes writes past 4096 bytes fail (EFBIG) instead of raising SIGXFSZ; the old OUT is shorter.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  rlimit limited = saved;
  limited.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  r = RunCli({"resize", in_, out_, "--size", "100x100", "-q"});
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "korvana: Cannot write file \"" + out_ + "\". File too large\n");
  EXPECT_EQ(ReadFile(out_), oldOut);
  EXPECT_EQ(Leftovers(), std::vector<std::string>{"out.bmp"});
}

TEST_F(ResizeTest, ReportsEachStageOnStderr) {
  struct Case {
    const char* name;
    bool terminal;
    std::string input;
    int code;
    std::string err;
  };
  const Case kCases[] = {
      {"log lines", false, in_, 0,
       "Loading... 0%\nLoading... 100%\nResizing... 0%\nResizing... 100%\nSaving... 0%\nSaving... 100%\n"},
      {"terminal", true, in_, 0,
       "\rLoading... 0%\rLoading... 100%\n\rResizing... 0%\rResizing... 100%\n\rSaving... 0%\rSaving... 100%\n"},
      {"terminal, the error on a line of its own", true, dir_.File("missing.bmp"), 1,
       "\rLoading... 0%\nkorvana: Cannot open file \"" + dir_.File("missing.bmp") + "\". No such file or directory\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Result r = RunCli({"resize", c.input, out_, "--size", "3x2"}, c.terminal, testsupport::SlowClock());
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.err, c.err);
  }
}

}  // namespace
