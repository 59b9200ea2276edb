// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cli/Commands.h"
#include "cli/Gif.h"
#include "cli/TextWriter.h"
#include "gifimage/document/Defaults.h"
#include "platform/Bitmap.h"
#include "tests/cli/RunCli.h"
#include "tests/support/BmpBuilder.h"
#include "tests/support/GifBuilder.h"
#include "tests/support/Pillow.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::ReadFile;
using testsupport::Result;
using testsupport::RunCli;
using testsupport::WriteFile;

namespace fs = std::filesystem;
using testsupport::Bytes;
using testsupport::Concat;

// Binary mode keeps newlines and stray bytes as given. The stream is a temporary, closed at the
// end of the statement, so a Python process started next finds the whole file on disk.
void WriteText(const std::string& name, const std::string& text) { std::ofstream(name, std::ios::binary) << text; }

// One byte for each char and no terminator, so text can stand beside byte lists in a Concat call.
Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Image data that sends every pixel as a literal code.
Bytes Literal(const Bytes& pixels) { return testsupport::ImageData(2, testsupport::LiteralCodes(2, pixels)); }

// 21 FF 0B, identifier and code, the data sub-blocks, terminator.
Bytes AppExtension(const std::string& id11, const Bytes& blocks) {
  // The size byte 0x0B is fixed, so id11 must have exactly 11 characters: eight of identifier,
  // then three of code. The blocks must bring their own length bytes; only the closing zero is
  // added here.
  return Concat({{0x21, 0xFF, 0x0B}, Text(id11), blocks, {0x00}});
}

// A 5 x 4 GIF89a with a 4-colour global table and every kind of extension:
//   frame 0: 3 x 2 at (1, 2) on the global table; loop 5, a comment of awkward bytes, graphic control with
//            disposal 2, user input and transparent index 3
//   frame 1: 4 x 4 interlaced with a 2-colour local table; plain text "Hi", an unknown application block
//   frame 2: a comment after the last image, which makes a frame of extensions only
const Bytes kFrame0 = {0, 1, 2, 3, 0, 1};
// Rows in display order; the file sends them in the interlaced order 0, 2, 1, 3.
const Bytes kFrame1 = {0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 0, 1, 1, 0, 1, 0};
const std::string kAwkwardComment = "a\"b\xFF\x01\xC3\xA9";  // quote, a stray byte, a control, U+00E9

// The packed bytes carry the layout. Screen byte 0x91 means a global table, 2 bits of colour
// resolution and 4 entries. Control byte 0x0B is disposal 2 (2 << 2) plus user input (2) plus
// transparency (1). Descriptor byte 0xC0 means a local table of 2 entries, interlaced. The tests
// spell these values out in their expected reports, so a change here must be made there too.
Bytes EveryExtensionGif() {
  // The rows of kFrame1 in sending order. With four rows, the first interlace pass takes row 0,
  // the second finds no row 4, the third takes row 2 and the last takes rows 1 and 3.
  const Bytes interlaced = {0, 0, 0, 0, 0, 1, 0, 1, 1, 1, 1, 1, 1, 0, 1, 0};
  return Concat({
      testsupport::GifStart("89a", 5, 4, 0x91, testsupport::ColorTable(4)),
      AppExtension("NETSCAPE2.0", {0x03, 0x01, 0x05, 0x00}),
      testsupport::CommentExtension(kAwkwardComment),
      testsupport::ControlExtension(0x0B, 25, 3),
      testsupport::Descriptor(1, 2, 3, 2, 0x00),
      Literal(kFrame0),
      // +0 21 01 0C | grid left 1, top 2, width 40, height 16 (u16le) | cell 8 x 16 | foreground 1 | background 0
      {0x21, 0x01, 0x0C, 1, 0, 2, 0, 40, 0, 16, 0, 8, 16, 1, 0, 0x02, 'H', 'i', 0x00},
      AppExtension("XMP DataXMP", {0x02, 'a', 'b', 0x03, 'c', 'd', 'e'}),
      testsupport::Descriptor(0, 0, 4, 4, 0xC0),
      testsupport::ColorTable(2),
      Literal(interlaced),
      testsupport::CommentExtension("end"),
      {0x3B},
  });
}

// A 4 x 1 GIF with a 2-colour global table whose frames are the given tails (descriptor onwards).
Bytes GifOf(std::initializer_list<Bytes> frames, const Bytes& trailer = {0x3B}) {
  // Packed byte 0x80 is a global table of the smallest size, 2 entries. Frames without a local
  // table use it.
  Bytes gif = testsupport::GifStart("89a", 4, 1, 0x80, testsupport::ColorTable(2));
  for (const Bytes& f : frames) gif = Concat({gif, f});
  // The trailer can be replaced, which lets a case end the file with an unknown block or a cut-off
  // extension instead of 0x3B.
  return Concat({gif, trailer});
}

// Needs exactly four indices to fill the rectangle. The codes are built for 2 bits, so indices 2
// and 3 can be sent although GifOf's table has only 2 entries; one case relies on that to make
// pixels beyond the table.
Bytes Frame4x1(const Bytes& pixels) { return Concat({testsupport::Descriptor(0, 0, 4, 1, 0), Literal(pixels)}); }

// Returns the whole table in order, unused entries included, so comparing two results also
// compares table lengths and padding.
std::vector<TColor> TableColours(const TBitmap& bitmap) {
  std::vector<TColor> colours;
  for (const TPaletteEntry& e : bitmap.ColorTable()) colours.push_back(EntryColor(e));
  return colours;
}

// Meant for 8-bit bitmaps, where a byte is an index. Each row contributes Width bytes only, so the
// padding at the end of a scan line stays out: a 3-pixel row gives 3 bytes, not 4. Rows come top
// first.
Bytes Indices(const TBitmap& bitmap) {
  Bytes indices;
  for (int y = 0; y < bitmap.Height(); ++y)
    indices.insert(indices.end(), bitmap.ScanLine(y), bitmap.ScanLine(y) + bitmap.Width());
  return indices;
}

// The colours MinimalGif and ColorTable give entry i.
TColor BuilderColour(int i) { return RGB(i, 255 - i, i * 7 % 256); }

class GifCliTest : public ::testing::Test {
 protected:
  testsupport::TempDir dir_;
  // Built from dir_, so it must stay declared after it: members are initialised in the order of
  // their declaration.
  const std::string gif_ = dir_.File("in.gif");
};

TEST_F(GifCliTest, InfoShowsEveryPartOfTheFile) {
  WriteFile(gif_, EveryExtensionGif());
  const Result r = RunCli({"gif", "info", gif_, "--quiet"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, "");
  // The whole report is compared, so an added, lost or reordered line fails. The text form writes
  // the stray byte as \xFF and the control as \x01, and keeps the well-formed two-byte letter. The
  // application line counts payload only: sub-blocks of 2 and 3 bytes make 5.
  EXPECT_EQ(r.out,
            "file: " + gif_ +
                "\n"
                "version: GIF89a (content needs GIF89a)\n"
                "screen: 5 x 4, background index 0, colour resolution 2 bits, aspect ratio byte 0 (not given)\n"
                "global table: 4 colours (2 bits)\n"
                "frames: 3, 1 of them extensions only\n"
                "frame 0: 3 x 2 at (1, 2), not interlaced, global table\n"
                "  loop: 5, NETSCAPE2.0\n"
                "  comment: \"a\\\"b\\xFF\\x01\xC3\xA9\"\n"
                "  graphic control: delay 25 cs, disposal 2 (background), transparent index 3, waits for user input\n"
                "frame 1: 4 x 4 at (0, 0), interlaced, local table 2 colours (1 bit)\n"
                "  plain text: grid 40 x 16 at (1, 2), cell 8 x 16, colour 1 on 0: \"Hi\"\n"
                "  application \"XMP Data\" code \"XMP\": 2 sub-blocks, 5 bytes\n"
                "frame 2: extensions only\n"
                "  comment: \"end\"\n"
                "warnings: none\n");

  // Progress never mixes into the report, however long the reading takes: none at all when stderr is not a
  // terminal; on a terminal the line is blanked before the report.
  const Result piped = RunCli({"gif", "info", gif_}, false, testsupport::SlowClock());
  // The same report must come out whether progress is switched off by --quiet, absent because
  // stderr is piped, or shown on a terminal. SlowClock makes even this tiny file take long enough
  // for progress to be due.
  EXPECT_EQ(piped.out, r.out);
  EXPECT_EQ(piped.err, "");
  const Result terminal = RunCli({"gif", "info", gif_}, true, testsupport::SlowClock());
  EXPECT_EQ(terminal.out, r.out);
  EXPECT_NE(terminal.err.find("Loading... 100%"), std::string::npos) << terminal.err;
  // "Loading... 100%" is 15 characters, so 15 spaces between two carriage returns wipe it and
  // leave the cursor at the start of the line. Fewer spaces would leave part of it in front of the
  // report.
  EXPECT_TRUE(terminal.err.ends_with("\rLoading... 100%\r" + std::string(15, ' ') + "\r")) << terminal.err;
}

TEST_F(GifCliTest, InfoJsonIsOneObjectThatPythonReads) {
  WriteFile(gif_, EveryExtensionGif());
  const Result r = RunCli({"gif", "info", gif_, "--json", "-q"});
  ASSERT_EQ(r.code, 0) << r.err;
  // Stray bytes and controls as \u00XX of the byte, well-formed UTF-8 as it is.
  EXPECT_NE(r.out.find(R"("text": "a\"b\u00ff\u0001)"
                       "\xC3\xA9\""),
            std::string::npos)
      << r.out;
  // The JSON goes to Python as a file, named in argv, so its quotes and backslashes need no
  // further escaping.
  const std::string json = dir_.File("info.json");
  WriteText(json, r.out);
  // A failed assertion ends Python with a non-zero status, which RunPython hands back. Whole
  // dictionaries are compared, so an extra key fails as well as a wrong value, and unpacking into
  // f0, f1, f2 fixes the number of frames. The colours follow the builder's rule: entry 3 is (3,
  // 255 - 3, 3 * 7), written #03fc15.
  const char* script = R"(
import json, sys
d = json.load(open(sys.argv[1], encoding='utf-8'))
assert d['signature'] == 'GIF89a' and d['content_version'] == 'GIF89a', d
assert d['screen'] == {'width': 5, 'height': 4, 'background_index': 0, 'color_resolution_bits': 2,
                       'aspect_ratio': 0}, d['screen']
assert d['global_table'] == {'count': 4, 'bits': 2, 'sorted': False,
                             'colors': ['#00ff00', '#01fe07', '#02fd0e', '#03fc15']}, d['global_table']
f0, f1, f2 = d['frames']
assert (f0['index'], f0['image'], f0['left'], f0['top'], f0['width'], f0['height']) == (0, True, 1, 2, 3, 2), f0
assert f0['interlaced'] is False and f0['table'] == 'global' and f0['local_table'] is None, f0
loop, comment, gce = f0['extensions']
assert loop == {'type': 'loop', 'application': 'NETSCAPE2.0', 'loops': 5, 'buffer_size': None}, loop
assert comment == {'type': 'comment', 'text': 'a"b\u00ff\u0001\u00e9'}, comment
assert gce == {'type': 'graphic_control', 'delay': 25, 'disposal': 2, 'disposal_name': 'background',
               'transparent': True, 'transparent_index': 3, 'user_input': True}, gce
assert f1['interlaced'] is True and f1['table'] == 'local', f1
assert f1['local_table'] == {'count': 2, 'bits': 1, 'sorted': False, 'colors': ['#00ff00', '#01fe07']}, f1
text, app = f1['extensions']
assert text == {'type': 'plain_text', 'left': 1, 'top': 2, 'width': 40, 'height': 16, 'cell_width': 8,
                'cell_height': 16, 'foreground_index': 1, 'background_index': 0, 'text': 'Hi'}, text
assert app == {'type': 'application', 'identifier': 'XMP Data', 'authentication': 'XMP', 'blocks': 2,
               'bytes': 5}, app
assert f2 == {'index': 2, 'image': False, 'extensions': [{'type': 'comment', 'text': 'end'}]}, f2
assert d['warnings'] == [], d['warnings']
)";
  EXPECT_EQ(testsupport::RunPython(script, {json}), 0) << r.out;
}

TEST_F(GifCliTest, InfoListsTheReaderWarnings) {
  const Bytes pixels = {0, 1, 1, 0};
  // Used by the cut-short case, whose sub-block announces five bytes more than these codes fill,
  // so the file ends inside the block.
  const Bytes codes = testsupport::PackCodes(testsupport::LiteralCodes(2, pixels));
  struct Case {
    const char* name;
    Bytes gif;
    std::string textLines;  // what follows "warnings:"
    std::vector<std::string> jsonWarnings;
  };
  // With a minimum code size of 2, code 4 clears the table, 5 ends the data and 6 is the first
  // free entry. In the first case code 7 follows a single pixel, when 6 is still the next free
  // one, so it refers to nothing. The second case sends one pixel and the end code, hence "1 of
  // 4". A warning that belongs to no frame has a null frame in the JSON.
  const Case kCases[] = {
      // Damage the reader decodes in silence: the frame shows what the data gives, the rest the fill value.
      {"a code beyond the decoder's table",
       GifOf({Concat({testsupport::Descriptor(0, 0, 4, 1, 0),
                      testsupport::ImageData(2, {{4, 3}, {0, 3}, {7, 3}, {1, 3}, {5, 3}})})}),
       "\n  warning in frame 0: Image data has code 7 beyond the decoder table (next free code 6)\n",
       {R"j({"severity": "warning", "message": "Image data has code 7 beyond the decoder table (next free code 6)", )j"
        R"j("frame": 0})j"}},
      {"too few pixels in the second frame, interlaced",
       GifOf({Frame4x1(pixels), Concat({testsupport::Descriptor(0, 0, 4, 1, 0x40),
                                        testsupport::ImageData(2, {{4, 3}, {1, 3}, {5, 3}})})}),
       "\n  warning in frame 1: Image data ends after 1 of 4 pixels\n",
       {R"({"severity": "warning", "message": "Image data ends after 1 of 4 pixels", "frame": 1})"}},
      {"image data sub-block cut short",
       Concat({testsupport::GifStart("89a", 4, 1, 0x80, testsupport::ColorTable(2)),
               testsupport::Descriptor(0, 0, 4, 1, 0),
               {2, static_cast<std::uint8_t>(codes.size() + 5)},
               codes}),
       "\n  warning in frame 0: Premature end of data\n",
       {R"({"severity": "warning", "message": "Premature end of data", "frame": 0})"}},
      {"frame of width 0 in the second frame",
       GifOf({Frame4x1(pixels), Concat({testsupport::Descriptor(0, 0, 0, 1, 0), Literal({1, 1, 1, 1})})}),
       "\n  warning in frame 1: Image exceeds Logical Screen size\n",
       {R"({"severity": "warning", "message": "Image exceeds Logical Screen size", "frame": 1})"}},
      {"graphic control cut off by the end of the file",
       GifOf({Frame4x1(pixels)}, {0x21, 0xF9, 0x04, 0x00}),
       "\n  warning in frame 1: Premature end of data\n",
       {R"({"severity": "warning", "message": "Premature end of data", "frame": 1})"}},
      {"unknown block, then the trailer check",
       GifOf({Frame4x1(pixels)}, {0x99}),
       "\n  warning: Unknown GIF block type\n  warning: Invalid Image trailer\n",
       {R"({"severity": "warning", "message": "Unknown GIF block type", "frame": null})",
        R"({"severity": "warning", "message": "Invalid Image trailer", "frame": null})"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    WriteFile(gif_, c.gif);
    const Result text = RunCli({"gif", "info", gif_, "-q"});
    // Warnings alone do not make the run fail: each of these damaged files is still reported with
    // exit code 0.
    EXPECT_EQ(text.code, 0) << text.err;
    const std::size_t at = text.out.find("warnings:");
    ASSERT_NE(at, std::string::npos) << text.out;
    // "warnings:" has 9 characters, so this takes everything after the colon to the end of the
    // report. An unexpected further warning fails here, while the JSON check below only looks for
    // the expected ones.
    EXPECT_EQ(text.out.substr(at + 9), c.textLines);
    const Result json = RunCli({"gif", "info", gif_, "-q", "--json"});
    for (const std::string& warning : c.jsonWarnings) EXPECT_NE(json.out.find(warning), std::string::npos) << json.out;
  }
}

TEST_F(GifCliTest, DecodeWritesEachImageFrameWithItsWholeTable) {
  WriteFile(gif_, EveryExtensionGif());
  const std::string out = dir_.File("frames/deeper");  // neither folder exists yet
  const Result r = RunCli({"gif", "decode", gif_, out, "-q"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "");
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(out)) names.push_back(e.path().filename().string());
  // A directory iterator promises no order, so the names are sorted before they are compared.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"frame-000.bmp", "frame-001.bmp"}));  // frame 2 has no image

  struct Expect {
    const char* name;
    int width, height;
    std::vector<TColor> table;
    Bytes indices;
  };
  // Frame 0 must bring the 4 colours of the global table and frame 1 only the 2 of its own.
  // kFrame1 is in display order, so the comparison also proves that decoding undid the
  // interlacing.
  const Expect kFrames[] = {
      {"frame-000.bmp", 3, 2, {BuilderColour(0), BuilderColour(1), BuilderColour(2), BuilderColour(3)}, kFrame0},
      {"frame-001.bmp", 4, 4, {BuilderColour(0), BuilderColour(1)}, kFrame1},
  };
  for (const Expect& f : kFrames) {
    SCOPED_TRACE(f.name);
    const std::string file = (fs::path(out) / f.name).string();
    TBitmap bitmap;
    bitmap.LoadFromFile(file);
    EXPECT_EQ(bitmap.PixelFormat(), pf8bit);
    EXPECT_EQ(bitmap.Width(), f.width);
    EXPECT_EQ(bitmap.Height(), f.height);
    EXPECT_EQ(TableColours(bitmap), f.table);
    EXPECT_EQ(Indices(bitmap), f.indices);

    // Pillow is a second reader of the same files. Without it the checks above still stand and the
    // loop goes on to the next frame.
    if (!testsupport::PillowAvailable()) continue;
    // The expected indices go beside the bitmap for Python to compare byte for byte. The folder
    // was listed before this, so the extra files do not disturb the check of names.
    std::ofstream(file + ".idx", std::ios::binary)
        .write(reinterpret_cast<const char*>(f.indices.data()), f.indices.size());
    const char* script = R"(
import sys
from PIL import Image
path, w, h, colours = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
im = Image.open(path)
assert im.format == 'BMP' and im.mode == 'P' and im.size == (w, h), (im.format, im.mode, im.size)
assert len(im.getpalette()) == 3 * colours, len(im.getpalette())
assert im.tobytes() == open(path + '.idx', 'rb').read(), 'indices differ'
)";
    EXPECT_EQ(testsupport::RunPython(
                  script, {file, std::to_string(f.width), std::to_string(f.height), std::to_string(f.table.size())}),
              0);
  }
}

TEST_F(GifCliTest, DecodeWritesTheFramesBeforeTheDamageThenFails) {
  // Frame 2's minimum code size of 12 is refused with "Invalid GIF data".
  WriteFile(gif_, GifOf({Frame4x1({0, 1, 1, 0}), Frame4x1({1, 0, 0, 1}),
                         Concat({testsupport::Descriptor(0, 0, 4, 1, 0), {12, 0x01, 0x00, 0x00}})}));
  const std::string out = dir_.File("frames");
  const Result r = RunCli({"gif", "decode", gif_, out, "--quiet"});
  // The run fails although two frames were saved: frames are written up to the damage and stay
  // there, and the exit code and the message tell that the set is incomplete.
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "korvana: " + gif_ + ": Invalid GIF data\n");
  TBitmap second;
  second.LoadFromFile((fs::path(out) / "frame-001.bmp").string());
  // Reading the pixels back shows that the last frame before the damage was written completely,
  // not just created.
  EXPECT_EQ(Indices(second), (Bytes{1, 0, 0, 1}));
  EXPECT_TRUE(fs::exists(fs::path(out) / "frame-000.bmp"));
  EXPECT_FALSE(fs::exists(fs::path(out) / "frame-002.bmp"));
}

TEST_F(GifCliTest, DecodeNamesFramesByTheirIndexInTheDocument) {
  // A zero byte after the comment ends frame 1 with extensions only; the second image becomes frame 2.
  WriteFile(gif_, GifOf({Frame4x1({0, 1, 1, 0}), testsupport::CommentExtension("x"), {0x00}, Frame4x1({1, 1, 0, 0})}));
  const std::string out = dir_.File("frames");
  ASSERT_EQ(RunCli({"gif", "decode", gif_, out, "-q"}).code, 0);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(out)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  // The number in a name counts frames of extensions only as well, so there is a gap at 001, and
  // the names agree with the frame numbers that gif info prints.
  EXPECT_EQ(names, (std::vector<std::string>{"frame-000.bmp", "frame-002.bmp"}));
  TBitmap third;
  third.LoadFromFile((fs::path(out) / "frame-002.bmp").string());
  EXPECT_EQ(Indices(third), (Bytes{1, 1, 0, 0}));
}

// Three indexed bitmaps of different depths, sizes and table lengths.
struct SourceBitmap {
  const char* name;
  int bits;
  // Every letter used in rows must occur here, because its position becomes the pixel's index. The
  // length is the table length, which need not be a power of two.
  std::string letters;  // the colour table, one letter per entry
  testsupport::Picture rows;
};
// The sizes are 3 x 2, 5 x 3 and 2 x 4, so the widest and the tallest picture differ and a screen
// of 5 x 4 can only come from taking each maximum separately. The tables have 2, 5 and 3 entries,
// two of which need padding in a GIF.
const SourceBitmap kSources[] = {
    {"one.bmp", 1, "KW", {"KWK", "WWK"}},
    {"four.bmp", 4, "KWRGB", {"KWRGB", "BGRWK", "RRRRR"}},
    {"eight.bmp", 8, "RGB", {"RG", "GB", "BR", "RR"}},
};

Bytes BuildSource(const SourceBitmap& s) {
  testsupport::BmpBuilder bmp;
  bmp.BitCount = static_cast<std::uint16_t>(s.bits);
  bmp.Width = static_cast<int>(s.rows[0].size());
  bmp.Height = static_cast<int>(s.rows.size());
  // Given explicitly because a count of 0 in a BMP header means the full table for the depth, 16
  // entries at 4 bits, which these short tables do not have.
  bmp.ColorsUsed = static_cast<std::uint32_t>(s.letters.size());
  bmp.Table = testsupport::TableOf(s.letters);
  bmp.Pixels = testsupport::PackIndexed(s.bits, s.rows, s.letters);
  return bmp.Build();
}

Bytes IndicesOf(const SourceBitmap& s) {
  // The indices the encoder should preserve: with letters "KW" the row "KWK" gives 0, 1, 0. They
  // refer to the source's own table, so they match only while encoding keeps its order.
  Bytes indices;
  for (const std::string& row : s.rows)
    for (char c : row) indices.push_back(static_cast<std::uint8_t>(s.letters.find(c)));
  return indices;
}

// Each source goes through encode and decode once with each compression. The result is then
// checked on three levels: pixels and tables read back here, the structure that gif info reports,
// and the colours Pillow shows.
TEST_F(GifCliTest, EncodeThenDecodeGivesBackIndicesAndTables) {
  std::vector<std::string> inputs;
  for (const SourceBitmap& s : kSources) {
    inputs.push_back(dir_.File(s.name));
    WriteFile(inputs.back(), BuildSource(s));
  }
  struct Case {
    const char* name;
    std::vector<std::string> options;
  };
  const Case kCases[] = {
      {"lzw", {}},
      {"rle", {"--rle"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string out = dir_.File(std::string(c.name) + ".gif");
    std::vector<std::string> args = {"gif", "encode", out};
    args.insert(args.end(), inputs.begin(), inputs.end());
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), {"--delay", "7", "--loop", "3", "--comment", "made by korvana", "-q"});
    const Result r = RunCli(args);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out + r.err, "");

    const std::string frames = dir_.File(std::string(c.name) + "-frames");
    ASSERT_EQ(RunCli({"gif", "decode", out, frames, "-q"}).code, 0);
    for (std::size_t i = 0; i < std::size(kSources); ++i) {
      SCOPED_TRACE(kSources[i].name);
      TBitmap bitmap;
      bitmap.LoadFromFile((fs::path(frames) / ("frame-00" + std::to_string(i) + ".bmp")).string());
      // A GIF table holds a power of two entries, at least 2: the bitmap's table comes back padded with black.
      std::vector<TColor> table = testsupport::TableOf(kSources[i].letters);
      // bit_ceil rounds up to a power of two: 2 stays 2, 5 becomes 8 and 3 becomes 4. The same
      // numbers appear as local table counts in the script below.
      table.resize(std::bit_ceil(std::max<std::size_t>(table.size(), 2)), clBlack);
      EXPECT_EQ(TableColours(bitmap), table);
      EXPECT_EQ(Indices(bitmap), IndicesOf(kSources[i]));
    }

    // Screen as large as the largest frame; loop and comment on the first frame, a delay on every frame.
    const Result info = RunCli({"gif", "info", out, "--json", "-q"});
    const std::string json = dir_.File(std::string(c.name) + ".json");
    WriteText(json, info.out);
    // The order of extensions is part of the check: loop first, then comment, then the graphic
    // control that belongs to the image. No global table is expected, since without
    // --optimize-colormap each frame carries its own.
    const char* check = R"(
import json, sys
d = json.load(open(sys.argv[1]))
assert (d['screen']['width'], d['screen']['height']) == (5, 4), d['screen']
assert d['global_table'] is None
kinds = [[e['type'] for e in f['extensions']] for f in d['frames']]
assert kinds == [['loop', 'comment', 'graphic_control'], ['graphic_control'], ['graphic_control']], kinds
assert [f['local_table']['count'] for f in d['frames']] == [2, 8, 4]
assert all((f['left'], f['top']) == (0, 0) for f in d['frames'])
)";
    EXPECT_EQ(testsupport::RunPython(check, {json}), 0) << info.out;

    if (!testsupport::PillowAvailable()) continue;
    // Pillow shows later frames composed over earlier ones: compare each frame's own rectangle in RGB.
    const char* peer = R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1])
assert im.n_frames == 3, im.n_frames
assert im.info.get('loop') == 3, im.info
assert im.info.get('duration') == 70, im.info
assert im.info.get('comment') == b'made by korvana', im.info
for i, arg in enumerate(sys.argv[2:]):
    w, h, rgb = arg.split(':')
    im.seek(i)
    got = im.convert('RGB').crop((0, 0, int(w), int(h))).tobytes().hex()
    assert got == rgb, (i, got, rgb)
)";
    // Each frame travels as "width:height:rgb", with six hex digits per pixel. The frames sit at
    // the origin and none is transparent, so cropping to a frame's own size leaves only its own
    // pixels, whatever earlier frames drew around it.
    std::vector<std::string> peerArgs = {out};
    for (const SourceBitmap& s : kSources) {
      std::string rgb;
      char hex[8];
      for (const std::string& row : s.rows) {
        for (char letter : row) {
          const TColor colour = testsupport::LegendColor(letter);
          // Six digits and the terminator need 7 of the 8 bytes. Red goes first, to match the byte
          // order of Pillow's RGB pictures.
          std::snprintf(hex, sizeof hex, "%02x%02x%02x", GetRValue(colour), GetGValue(colour), GetBValue(colour));
          rgb += hex;
        }
      }
      peerArgs.push_back(std::to_string(s.rows[0].size()) + ":" + std::to_string(s.rows.size()) + ":" + rgb);
    }
    EXPECT_EQ(testsupport::RunPython(peer, peerArgs), 0);
  }
}

// giftext's "Disposal Mode" and "DelayTime" of each graphic control, in file order; nothing when giftext is missing.
std::optional<std::vector<std::pair<int, int>>> GiftextControls(const std::string& file) {
  if (!fs::exists("/usr/bin/giftext")) return std::nullopt;
  FILE* pipe = popen(("/usr/bin/giftext '" + file + "'").c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string text;
  char buffer[4096];
  // The output is read to its end before the pipe is closed. Closing early could stop giftext in
  // the middle of a write and make a good run look like a failed one.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
  // A failing giftext counts as no answer, like a missing one, and the caller then skips the
  // comparison.
  if (pclose(pipe) != 0) return std::nullopt;
  std::vector<std::pair<int, int>> controls;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    int value = 0;
    // A disposal line opens a new pair with -1 as its delay, and the next delay line fills it in.
    // If none follows, the -1 stays and matches no expected delay. The leading space in the format
    // skips any indentation.
    if (std::sscanf(line.c_str(), " Disposal Mode: %d", &value) == 1) controls.push_back({value, -1});
    if (std::sscanf(line.c_str(), " DelayTime: %d", &value) == 1 && !controls.empty()) controls.back().second = value;
  }
  return controls;
}

// --delays, --disposal and --loop reach each frame as our reader, Pillow and giflib read them: a short list repeats
// its last value; either list alone gives every frame a graphic control; without them the frames have none.
TEST_F(GifCliTest, EncodeGivesEachFrameItsDelayDisposalAndTheLoop) {
  std::vector<std::string> inputs;
  for (const SourceBitmap& s : kSources) {
    inputs.push_back(dir_.File(s.name));
    WriteFile(inputs.back(), BuildSource(s));
  }
  struct Case {
    std::vector<std::string> options;
    std::vector<int> delays, disposals;  // per frame; empty: no graphic control
    int loop;                            // -1: no loop block
  };
  // Three frames are encoded, so a list of two repeats its last value (10,20 gives 10, 20, 20) and
  // the fourth value of a longer list goes unused. A disposal list alone gives a delay of 0, and a
  // delay alone gives disposal 0. In the file none is 0, keep 1, background 2 and previous 3.
  const Case kCases[] = {
      {{"--delays", "50,50,200"}, {50, 50, 200}, {0, 0, 0}, -1},
      {{"--delays", "10,20", "--disposal", "background", "--loop", "0"}, {10, 20, 20}, {2, 2, 2}, 0},
      {{"--disposal", "keep,previous", "--loop", "7"}, {0, 0, 0}, {1, 3, 3}, 7},
      {{"--delay", "30", "--disposal", "none,background,keep,previous"}, {30, 30, 30}, {0, 2, 1}, -1},
      {{"--delays", "5,6,7,8"}, {5, 6, 7}, {0, 0, 0}, -1},
      {{}, {}, {}, -1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::PrintToString(c.options));
    const std::string out = dir_.File("timed.gif");
    std::vector<std::string> args = {"gif", "encode", out};
    args.insert(args.end(), inputs.begin(), inputs.end());
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back("-q");
    const Result r = RunCli(args);
    ASSERT_EQ(r.code, 0) << r.err;

    // All three readers are held to the same expectation. The second case gives "10/2 20/2 20/2
    // loop0", and the one without options "- - - noloop". A loop count of 0 is written out, since
    // it differs from having no loop block.
    std::string expected;  // "delay/disposal" per frame, or "-" without a graphic control; then the loop
    for (std::size_t i = 0; i < 3; ++i)
      expected += c.delays.empty() ? "- " : std::to_string(c.delays[i]) + "/" + std::to_string(c.disposals[i]) + " ";
    expected += c.loop < 0 ? "noloop" : "loop" + std::to_string(c.loop);

    const std::string json = dir_.File("timed.json");
    WriteText(json, RunCli({"gif", "info", out, "--json", "-q"}).out);
    // Loop blocks are gathered from all frames, while each frame adds its own first graphic
    // control to the text. The trailing space after each entry must match the string built above.
    const char* ours = R"(
import json, sys
d = json.load(open(sys.argv[1]))
seen = ''
loops = [e['loops'] for f in d['frames'] for e in f['extensions'] if e['type'] == 'loop']
for f in d['frames']:
    g = [e for e in f['extensions'] if e['type'] == 'graphic_control']
    seen += '%d/%d ' % (g[0]['delay'], g[0]['disposal']) if g else '- '
seen += 'loop%d' % loops[0] if loops else 'noloop'
assert seen == sys.argv[2], (seen, sys.argv[2])
)";
    EXPECT_EQ(testsupport::RunPython(ours, {json, expected}), 0);

    if (testsupport::PillowAvailable()) {
      // Pillow gives a delay in milliseconds; a frame without a graphic control has none.
      const char* peer = R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1])
seen = ''
for i in range(im.n_frames):
    im.seek(i)
    d = im.info.get('duration')
    seen += '- ' if d is None else '%d/%d ' % (d // 10, im.disposal_method)
seen += 'loop%d' % im.info['loop'] if 'loop' in im.info else 'noloop'
assert seen == sys.argv[2], (seen, sys.argv[2])
)";
      EXPECT_EQ(testsupport::RunPython(peer, {out, expected}), 0);
    }
    // With no timing options the wanted list is empty, and giftext must then report no control
    // either. That is different from nullopt, where there is nothing to compare.
    if (const auto controls = GiftextControls(out)) {
      std::vector<std::pair<int, int>> wanted;
      for (std::size_t i = 0; i < c.delays.size(); ++i) wanted.push_back({c.disposals[i], c.delays[i]});
      EXPECT_EQ(*controls, wanted);
    }
  }
}

TEST_F(GifCliTest, FailuresOfTheWorkExitOneWithOneLine) {
  // 24 x 24 random pixels hold far more than a GIF table's 256 colours, which --method none keeps.
  const std::string bmp24 = dir_.File("true.bmp");
  testsupport::RandomBitmap(24, 24, 5).SaveToFile(bmp24);
  const std::string beyond = dir_.File("beyond.bmp");
  testsupport::BmpBuilder stray;
  stray.BitCount = 8;
  stray.Width = 3;
  stray.ColorsUsed = 2;
  stray.Table = testsupport::TableOf("KW");
  // Three pixels and one byte that pads the row to a multiple of four. The table has 2 entries, so
  // index 5 at x = 2 is the one the error message must point to.
  stray.Pixels = {0, 1, 5, 0};
  WriteFile(beyond, stray.Build());
  const std::string garbage = dir_.File("garbage.bmp");
  WriteText(garbage, "not a picture at all");
  const std::string good = dir_.File("good.bmp");
  WriteFile(good, BuildSource(kSources[0]));
  const std::string missing = dir_.File("missing.bmp");
  const std::string out = dir_.File("out.gif");
  const std::string outDir = dir_.File("frames");
  // Frames of 4 pixels each, filled by their data: beyond a read limit of 3 pixels.
  const std::string anim = dir_.File("anim.gif");
  WriteFile(anim, GifOf({Frame4x1({0, 1, 1, 0}), Frame4x1({1, 0, 0, 1})}));
  // One 4-pixel frame is already past the limit of 3. Decode, optimize and convert share the
  // wording, so a single string serves all three.
  const std::string readLimit = anim + ": Frames are too large together (the read limit is 3 pixels)";

  struct Case {
    std::vector<std::string> args;
    std::string message;  // after "korvana: "
  };
  // In the first case a good bitmap comes before the one that fails, so the check for a missing
  // output also shows that no half-built GIF is left behind. Messages about opening a file already
  // contain its name and get no extra prefix; those about its content begin with it.
  const Case kCases[] = {
      {{"gif", "encode", out, good, bmp24, "--method", "none"}, "Color table overflow"},
      {{"gif", "encode", out, beyond},
       "\"" + beyond + "\" has a pixel of colour index 5 at (2, 0) beyond its colour table of 2 entries"},
      {{"gif", "encode", out, garbage}, garbage + ": Bitmap image is not valid"},
      {{"gif", "encode", out, missing}, "Cannot open file \"" + missing + "\". No such file or directory"},
      {{"gif", "info", missing}, "Cannot open file \"" + missing + "\". No such file or directory"},
      {{"gif", "info", garbage}, garbage + ": Invalid GIF signature"},
      {{"gif", "decode", garbage, outDir}, garbage + ": Invalid GIF signature"},
      {{"gif", "decode", missing, outDir}, "Cannot open file \"" + missing + "\". No such file or directory"},
      // (gif info holds no pixels, so the read limit does not stop it.)
      {{"gif", "decode", anim, outDir, "--max-read-pixels", "3"}, readLimit},
      {{"gif", "optimize", anim, out, "--max-read-pixels", "3"}, readLimit},
      {{"convert", anim, out, "--frame", "1", "--max-read-pixels", "3"}, readLimit},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    std::vector<std::string> args = c.args;
    // With --quiet no progress can reach stderr, so the error line can be compared exactly.
    args.push_back("-q");
    const Result r = RunCli(args);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "korvana: " + c.message + "\n");
    // Neither path is created beforehand, so either of them appearing means that a failing command
    // wrote something.
    EXPECT_FALSE(fs::exists(out));
    EXPECT_FALSE(fs::exists(outDir)) << "nothing was read, so no folder";
  }
}

TEST_F(GifCliTest, BadArgumentsExitTwo) {
  // The input is a readable GIF, so what is wrong in each case is the arguments alone. As a source
  // for encode it is never reached, because the arguments are refused first.
  WriteFile(gif_, GifOf({Frame4x1({0, 1, 1, 0})}));
  const std::string out = dir_.File("out.gif");
  struct Case {
    std::vector<std::string> args;
    std::string message;  // after "korvana: "
  };
  // The numeric cases lie just outside the allowed range: -1 and 65536 around 0 to 65535, which is
  // what the 16-bit fields of a GIF can hold. In "50,,20" the empty item is an error in its own
  // right, not skipped. --rle is an option of encode, so info refuses it.
  const Case kCases[] = {
      {{"gif"}, "A subcommand is required"},
      {{"gif", "show", gif_}, "unknown command \"gif show\"; see korvana gif --help"},
      {{"gif", "info"}, "FILE is required"},
      {{"gif", "decode", gif_}, "OUTDIR is required"},
      {{"gif", "encode", out}, "IN is required"},
      {{"gif", "encode", out, gif_, "--delay", "-1"}, "--delay: expected a whole number from 0 to 65535, not \"-1\""},
      {{"gif", "encode", out, gif_, "--delay", "65536"},
       "--delay: expected a whole number from 0 to 65535, not \"65536\""},
      {{"gif", "encode", out, gif_, "--loop", "forever"},
       "--loop: expected a whole number from 0 to 65535, not \"forever\""},
      {{"gif", "encode", out, gif_, "--delays", "50,x,20"}, "--delays: \"x\" is not a whole number of hundredths"},
      {{"gif", "encode", out, gif_, "--delays", "50,,20"}, "--delays: \"\" is not a whole number of hundredths"},
      {{"gif", "encode", out, gif_, "--delays", "65536"}, "--delays: \"65536\" is more than 65535 hundredths"},
      {{"gif", "encode", out, gif_, "--delay", "5", "--delays", "5,6"}, "--delay excludes --delays"},
      {{"gif", "encode", out, gif_, "--disposal", "keep,restore"},
       "--disposal: \"restore\" is not a disposal; choose none, keep, background or previous"},
      {{"gif", "info", gif_, "--rle"}, "The following argument was not expected: --rle"},
      {{"gif", "encode", out, gif_, "--dither", "halftone"},
       "--dither: unknown dither \"halftone\"; choose one of nearest, floydsteinberg, stucki, sierra, jajuni, "
       "stevearche, burkes, atkinson, sierra2, sierralite, bayer4, bayer8, dbs"},
      {{"gif", "optimize", gif_}, "OUT is required"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const Result r = RunCli(c.args);
    // Exit code 2 is for a command line that cannot be used, as against 1 for work that failed.
    // Scripts can tell the two apart, so the codes must not be mixed.
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "korvana: " + c.message + "\n");
    EXPECT_FALSE(fs::exists(out));
  }
  const Result help = RunCli({"gif", "info", "--help"});
  EXPECT_EQ(help.code, 0);
  // The help must explain the escapes that the JSON uses for bytes that are not UTF-8.
  EXPECT_NE(help.out.find("\\u00XX"), std::string::npos) << help.out;
}

// Bitmaps of more than 8 bits per pixel become frames through the library's import, reduced exactly as
// `korvana reduce` reduces them with the same method and dither.
TEST_F(GifCliTest, EncodeReducesDeepBitmapsAsReduceDoes) {
  struct Case {
    const char* name;
    TPixelFormat format;
    std::vector<std::string> options;  // given to both commands; none means both defaults
    bool fourGreys;
  };
  // The cases cover the three deeper formats. The second passes no options, which shows that both
  // commands share the same defaults, and the last uses the short options and a capital letter in
  // the method's name.
  const Case kCases[] = {
      {"24-bit, windowsgray floydsteinberg", pf24bit, {"--method", "windowsgray", "--dither", "floydsteinberg"}, true},
      {"32-bit, the defaults", pf32bit, {}, true},
      {"16-bit, quantize stucki", pf16bit, {"--method", "quantize", "--dither", "stucki"}, false},
      {"24-bit, netscape nearest", pf24bit, {"-m", "Netscape", "-d", "nearest"}, false},
  };
  // These defaults are shared by the whole process. They are compared after every encode, so a
  // command that changes them for its own run has to put them back, or later work would be reduced
  // differently.
  const TColorReduction savedReduction = GIFImageDefaultColorReduction;
  const TDitherMode savedDither = GIFImageDefaultDitherMode;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string input = dir_.File(std::string(c.name) + ".bmp");
    // Both commands read this same file, so a difference between the results can only come from
    // the way they reduce it.
    testsupport::RandomBitmap(19, 7, 11, c.format).SaveToFile(input);
    const std::string reduced = dir_.File(std::string(c.name) + "-reduced.bmp");
    std::vector<std::string> reduceArgs = {"reduce", input, reduced, "-q"};
    reduceArgs.insert(reduceArgs.end(), c.options.begin(), c.options.end());
    ASSERT_EQ(RunCli(reduceArgs).code, 0);

    const std::string out = dir_.File(std::string(c.name) + ".gif");
    std::vector<std::string> encodeArgs = {"gif", "encode", out, input, "-q"};
    encodeArgs.insert(encodeArgs.end(), c.options.begin(), c.options.end());
    const Result r = RunCli(encodeArgs);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(GIFImageDefaultColorReduction, savedReduction);
    EXPECT_EQ(GIFImageDefaultDitherMode, savedDither);

    const std::string frames = dir_.File(std::string(c.name) + "-frames");
    ASSERT_EQ(RunCli({"gif", "decode", out, frames, "-q"}).code, 0);
    TBitmap frame, expected;
    frame.LoadFromFile((fs::path(frames) / "frame-000.bmp").string());
    expected.LoadFromFile(reduced);
    // Indices alone could agree while the colours differ, and the other way round when a table is
    // reordered. Comparing both demands the same table in the same order.
    EXPECT_EQ(Indices(frame), Indices(expected));
    EXPECT_EQ(TableColours(frame), TableColours(expected));
    if (c.fourGreys) {
      std::vector<TColor> used;
      for (std::uint8_t index : Indices(frame)) used.push_back(TableColours(frame)[index]);
      // unique drops only equal neighbours, so the list must be sorted first. What remains are the
      // colours the pixels really use, and all four greys have to occur, not merely stand in the
      // table.
      std::sort(used.begin(), used.end());
      used.erase(std::unique(used.begin(), used.end()), used.end());
      EXPECT_EQ(used, (std::vector<TColor>{RGB(0, 0, 0), RGB(128, 128, 128), RGB(192, 192, 192), RGB(255, 255, 255)}));
    }
  }
}

TEST_F(GifCliTest, EncodeOptimizeColormapWritesOneGlobalTableMostUsedFirst) {
  std::vector<std::string> args = {"gif", "encode", dir_.File("out.gif")};
  for (const SourceBitmap& s : kSources) {
    args.push_back(dir_.File(s.name));
    WriteFile(args.back(), BuildSource(s));
  }
  args.insert(args.end(), {"--optimize-colormap", "-q"});
  // The three sources use the same five colours in different table orders, so one shared table
  // forces their pixels to be renumbered. The Pillow check below shows whether the colours
  // survived that.
  const Result r = RunCli(args);
  ASSERT_EQ(r.code, 0) << r.err;

  const Result info = RunCli({"gif", "info", dir_.File("out.gif"), "--json", "-q"});
  const std::string json = dir_.File("out.json");
  WriteText(json, info.out);
  // Pixels of each colour over the three sources: R 0 + 7 + 4, K 3 + 2 + 0, W 3 + 2 + 0, G 0 + 2 + 2, B 0 + 2 + 2.
  // (Only frames of GIF89a files may flag a table as sorted; these frames need no more than GIF87a.)
  const char* check = R"(
import json, sys
d = json.load(open(sys.argv[1]))
g = d['global_table']
assert g is not None and g['count'] == 8, g
assert g['colors'][:5] == ['#ff0000', '#000000', '#ffffff', '#00ff00', '#0000ff'], g
assert all(f['local_table'] is None for f in d['frames']), d['frames']
)";
  EXPECT_EQ(testsupport::RunPython(check, {json}), 0) << info.out;

  if (!testsupport::PillowAvailable()) return;
  // Pillow shows each frame in its sources' colours through the one table.
  const char* peer = R"(
import sys
from PIL import Image
data = open(sys.argv[1], 'rb').read()
assert data[10] & 0x80, hex(data[10])  # a global table
im = Image.open(sys.argv[1])
for i, arg in enumerate(sys.argv[2:]):
    w, h, rgb = arg.split(':')
    im.seek(i)
    got = im.convert('RGB').crop((0, 0, int(w), int(h))).tobytes().hex()
    assert got == rgb, (i, got, rgb)
)";
  std::vector<std::string> peerArgs = {dir_.File("out.gif")};
  for (const SourceBitmap& s : kSources) {
    std::string rgb;
    char hex[8];
    for (const std::string& row : s.rows) {
      for (char letter : row) {
        const TColor colour = testsupport::LegendColor(letter);
        std::snprintf(hex, sizeof hex, "%02x%02x%02x", GetRValue(colour), GetGValue(colour), GetBValue(colour));
        rgb += hex;
      }
    }
    peerArgs.push_back(std::to_string(s.rows[0].size()) + ":" + std::to_string(s.rows.size()) + ":" + rgb);
  }
  EXPECT_EQ(testsupport::RunPython(peer, peerArgs), 0);
}

TEST_F(GifCliTest, DecodeCompositeDrawsEachFrameOverTheOnesBefore) {
  // Screen 4 x 2 with a 4-colour global table. Frame 0 covers 3 x 2 at (0, 0), so column 3 shows the white start;
  // frame 1 is 2 x 2 at (1, 0) with index 3 transparent.
  const Bytes frame0 = {0, 1, 2, 1, 2, 0};
  // Row by row from (1, 0): the 3 at (1, 0) and the 3 at (2, 1) are transparent, the 1 lands on
  // (2, 0) and the 0 on (1, 1). Control byte 0x05 is disposal 1 (1 << 2) plus the transparency
  // flag.
  const Bytes frame1 = {3, 1, 0, 3};
  WriteFile(gif_, Concat({testsupport::GifStart("89a", 4, 2, 0x81, testsupport::ColorTable(4)),
                          testsupport::Descriptor(0, 0, 3, 2, 0x00),
                          Literal(frame0),
                          testsupport::ControlExtension(0x05, 10, 3),
                          testsupport::Descriptor(1, 0, 2, 2, 0x00),
                          Literal(frame1),
                          {0x3B}}));
  const std::string out = dir_.File("frames");
  const Result r = RunCli({"gif", "decode", gif_, out, "--composite", "-q"});
  ASSERT_EQ(r.code, 0) << r.err;

  // w stands for the parts of the screen that no frame has covered, here the last column in both
  // pictures.
  const TColor c0 = BuilderColour(0), c1 = BuilderColour(1), c2 = BuilderColour(2), w = clWhite;
  struct Expect {
    const char* name;
    std::vector<TColor> pixels;  // rows top first
  };
  const Expect kComposites[] = {
      {"composite-000.bmp", {c0, c1, c2, w, /**/ c1, c2, c0, w}},
      // Frame 1 puts colour 1 at (2, 0) and colour 0 at (1, 1); its index-3 pixels leave frame 0 showing.
      {"composite-001.bmp", {c0, c1, c1, w, /**/ c1, c0, c0, w}},
  };
  for (const Expect& e : kComposites) {
    SCOPED_TRACE(e.name);
    TBitmap bitmap;
    bitmap.LoadFromFile((fs::path(out) / e.name).string());
    // A composite can join colours from several frames' tables, and it is written as a 24-bit
    // bitmap, so colours are compared here instead of indices.
    EXPECT_EQ(bitmap.PixelFormat(), pf24bit);
    ASSERT_EQ(bitmap.Width(), 4);
    ASSERT_EQ(bitmap.Height(), 2);
    std::vector<TColor> pixels;
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 4; ++x) pixels.push_back(bitmap.GetPixelColor(x, y));
    EXPECT_EQ(pixels, e.pixels);
  }
  // --composite adds files and replaces none: the plain frames are still written beside the
  // composites.
  EXPECT_TRUE(fs::exists(fs::path(out) / "frame-001.bmp"));
  EXPECT_FALSE(fs::exists(fs::path(out) / "composite-002.bmp"));

  // Without the flag only the frames are written.
  const std::string plain = dir_.File("plain");
  ASSERT_EQ(RunCli({"gif", "decode", gif_, plain, "-q"}).code, 0);
  EXPECT_FALSE(fs::exists(fs::path(plain) / "composite-000.bmp"));
}

// An 8 x 8 animation of full-screen frames on a 4-colour global table, each kept (disposal 1) for 10 cs: frame 1
// changes a 2 x 2 block of frame 0, frame 2 repeats frame 1, frame 3 changes one pixel.
Bytes SmallAnimation() {
  // One buffer serves all frames, so a change made for one frame stays in those after it. That is
  // why frame 2 equals frame 1 without any code of its own.
  Bytes pixels(64);
  // The diagonal pattern uses indices 0 to 2 only. Index 3 is kept for the changes, so each
  // changed pixel is certain to differ from what it replaces.
  for (int i = 0; i < 64; ++i) pixels[i] = static_cast<std::uint8_t>((i / 8 + i % 8) % 3);
  Bytes gif = testsupport::GifStart("89a", 8, 8, 0x81, testsupport::ColorTable(4));
  for (int frame = 0; frame < 4; ++frame) {
    if (frame == 1)
      for (int i : {18, 19, 26, 27}) pixels[i] = 3;
    // Index 63 is the bottom right corner, at (7, 7). The block of frame 1, indices 18, 19, 26 and
    // 27, lies in columns 2 and 3 of rows 2 and 3.
    if (frame == 3) pixels[63] = 3;
    gif = Concat(
        {gif, testsupport::ControlExtension(0x04, 10, 0), testsupport::Descriptor(0, 0, 8, 8, 0x00), Literal(pixels)});
  }
  return Concat({gif, {0x3B}});
}

TEST_F(GifCliTest, OptimizeKeepsWhatEachFrameShows) {
  WriteFile(gif_, SmallAnimation());
  struct Case {
    const char* name;
    std::vector<std::string> flags;
    bool shrinks;  // fewer frames and bytes
  };
  // shrinks is true only where cropping and merging work together. False claims nothing about the
  // size, since a single step need not pay off; those cases are still checked for an honest report
  // and unchanged pictures.
  const Case kCases[] = {
      {"no flag: crop and merge", {}, true}, {"crop", {"--crop"}, false},
      {"merge", {"--merge"}, false},         {"cleanup", {"--cleanup"}, false},
      {"colormap", {"--colormap"}, false},   {"merge and crop", {"--merge", "--crop"}, true},
  };
  // Pillow's composition of every frame of a file, RGBA, with runs of equal pictures counted once: a frame that
  // showed nothing new may go.
  const char* compose = R"(
import sys
from PIL import Image
def shown(path):
    im = Image.open(path)
    pictures = []
    for i in range(im.n_frames):
        im.seek(i)
        p = im.convert('RGBA').tobytes()
        if not pictures or pictures[-1] != p:
            pictures.append(p)
    return pictures
a, b = shown(sys.argv[1]), shown(sys.argv[2])
assert len(a) == 3, len(a)
assert a == b, (len(a), len(b))
)";
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string out = dir_.File("out.gif");
    std::vector<std::string> args = {"gif", "optimize", gif_, out};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    const Result r = RunCli(args);
    ASSERT_EQ(r.code, 0) << r.err;
    int framesBefore = 0, framesAfter = 0;
    unsigned long bytesBefore = 0, bytesAfter = 0;
    // sscanf returns the number of values it read, so 4 means that every number was found. It does
    // not notice text after the last one, which is why the newlines are counted as well.
    ASSERT_EQ(std::sscanf(r.out.c_str(), "frames %d -> %d, bytes %lu -> %lu\n", &framesBefore, &framesAfter,
                          &bytesBefore, &bytesAfter),
              4)
        << r.out;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
    EXPECT_EQ(framesBefore, 4);
    // The report is compared with the sizes on disk, so it must tell what was really written, not
    // an estimate.
    EXPECT_EQ(bytesBefore, fs::file_size(gif_));
    EXPECT_EQ(bytesAfter, fs::file_size(out));
    if (c.shrinks) {
      EXPECT_LT(framesAfter, framesBefore);
      EXPECT_LT(bytesAfter, bytesBefore);
    }
    if (testsupport::PillowAvailable()) {
      // Four frames show three different pictures, because frame 2 repeats frame 1. Merging may
      // drop that frame, and the script therefore compares the sequence of distinct pictures
      // instead of the number of frames.
      EXPECT_EQ(testsupport::RunPython(compose, {gif_, out}), 0);
    }
  }

  // --quiet prints nothing; the file may optimize onto itself.
  const Result quiet = RunCli({"gif", "optimize", gif_, gif_, "-q"});
  EXPECT_EQ(quiet.code, 0) << quiet.err;
  EXPECT_EQ(quiet.out + quiet.err, "");
  EXPECT_EQ(RunCli({"gif", "info", gif_, "-q"}).code, 0);
}

TEST_F(GifCliTest, OptimizeNeverWritesALargerFile) {
  struct Case {
    const char* name;
    Bytes gif;
    bool grows;  // the optimizer's document is larger than the input
  };
  // The first file makes the encoder lose, the second makes it win, so both sides of the size
  // comparison are taken.
  const Case kCases[] = {
      {"a photo our encoder writes larger", ReadFile(testsupport::DataPath("gif/bricks-nodither.gif")), true},
      {"an animation that shrinks", SmallAnimation(), false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    WriteFile(gif_, c.gif);
    for (const bool inPlace : {false, true}) {
      SCOPED_TRACE(inPlace ? "onto itself" : "to another file");
      const std::string out = inPlace ? gif_ : dir_.File("out.gif");
      const Result r = RunCli({"gif", "optimize", gif_, out});
      ASSERT_EQ(r.code, 0) << r.err;
      EXPECT_EQ(r.err, "") << "work over within the progress delay shows no progress";
      const Bytes written = ReadFile(out);
      int framesBefore = 0, framesAfter = 0;
      unsigned long before = 0, after = 0, optimized = 0;
      if (c.grows) {
        // The fifth number is the size the optimized file would have had. The other numbers
        // describe the file that is actually there, so before and after are equal in this branch,
        // for frames as for bytes.
        ASSERT_EQ(std::sscanf(r.out.c_str(),
                              "frames %d -> %d, bytes %lu -> %lu (the optimized file was larger: %lu; the input is "
                              "kept unchanged)\n",
                              &framesBefore, &framesAfter, &before, &after, &optimized),
                  5)
            << r.out;
        // The output has to exist and hold the input's bytes exactly, not a fresh encoding of the
        // same pictures.
        EXPECT_EQ(written, c.gif);
        EXPECT_EQ(framesAfter, framesBefore);
        EXPECT_EQ(after, c.gif.size());
        EXPECT_GT(optimized, c.gif.size());
      } else {
        // The parenthesis appears only when the input was kept, so a normal report must have none.
        EXPECT_EQ(r.out.find('('), std::string::npos) << r.out;
        ASSERT_EQ(std::sscanf(r.out.c_str(), "frames %d -> %d, bytes %lu -> %lu\n", &framesBefore, &framesAfter,
                              &before, &after),
                  4);
        EXPECT_LT(written.size(), c.gif.size());
        EXPECT_EQ(after, written.size());
      }
      EXPECT_EQ(before, c.gif.size());
      // Restores the input, which a pass onto itself may have replaced, so no pass depends on the
      // one before it. The output was read into written earlier; in place it is this same file, so
      // that read has to come first.
      WriteFile(gif_, c.gif);
    }
  }
}

// Unusual files the optimizer must neither corrupt nor refuse: a graphic control block of size 8 is written with the
// size of its 4 bytes, a transparent spacer stays a spacer, frames without data that the reader fills with a
// transparent index beyond the table are written with an index inside it. What can be optimized is written so that
// Pillow reads it; what no encoding holds leaves the input as it is, with the reason.
TEST_F(GifCliTest, OptimizeWritesWhatPeersReadOrKeepsTheInput) {
  using testsupport::ColorTable;
  using testsupport::Descriptor;
  using testsupport::GifStart;
  const Bytes start = GifStart("89a", 4, 1, 0x80, ColorTable(2));
  // The first byte is the minimum code size and the second an empty sub-block, so the image has
  // not a single code and the reader must fill the rectangle itself.
  const Bytes noData = {2, 0};  // minimum code size, terminator
  struct Case {
    const char* name;
    Bytes gif;
    int frames;              // after optimizing, when written
    const char* notWritten;  // the reason the input is kept, or nullptr
    const char* warning;     // a reader warning on stderr, or nullptr
  };
  // In the oversized control block the usual four bytes come first (transparent, delay 10, index
  // 0), and four more follow before the terminator. Index 7 lies far beyond the table of 2
  // colours. Two empty transparent frames in a row are expected to become one, while the frame
  // after a disposal to the background must stay, giving 2. Index 3 in the last case has no colour
  // at all, so no encoding can be written.
  const Case kCases[] = {
      {"graphic control block of size 8",
       Concat({start, {0x21, 0xF9, 8, 0x01, 10, 0, 0, 0xAA, 0xBB, 0xCC, 0xDD, 0}, Frame4x1({1, 0, 1, 0}), {0x3B}}), 1,
       nullptr, nullptr},
      {"transparent 1 x 1 spacer",
       Concat({GifStart("89a", 1, 1, 0x80, ColorTable(2)),
               testsupport::ControlExtension(0x01, 0, 0),
               Descriptor(0, 0, 1, 1, 0),
               Literal({0}),
               {0x3B}}),
       1, nullptr, nullptr},
      {"frames without data, transparent index beyond the table",
       Concat({start,
               testsupport::ControlExtension(0x01, 0, 7),
               Descriptor(0, 0, 4, 1, 0),
               noData,
               testsupport::ControlExtension(0x01, 0, 7),
               Descriptor(0, 0, 4, 1, 0),
               noData,
               {0x3B}}),
       1, nullptr, "Decoder bit buffer under-run"},
      {"frames without data after a frame disposed to the background",
       Concat({start,
               testsupport::ControlExtension(0x08, 5, 0),
               Frame4x1({1, 1, 1, 1}),
               testsupport::ControlExtension(0x01, 5, 7),
               Descriptor(0, 0, 4, 1, 0),
               noData,
               {0x3B}}),
       2, nullptr, "Decoder bit buffer under-run"},
      {"no frame at all", Concat({start, {0x3B}}), 0, "Unsupported GIF version", nullptr},
      {"pixels beyond the table", Concat({start, Frame4x1({0, 3, 1, 3}), {0x3B}}), 1, "Color not in color table",
       nullptr},
  };
  const char* read = R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1])
for i in range(im.n_frames):
    im.seek(i)
    im.load()
assert im.n_frames == int(sys.argv[2]), im.n_frames
)";
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    WriteFile(gif_, c.gif);
    const std::string out = dir_.File("out.gif");
    const Result r = RunCli({"gif", "optimize", gif_, out});
    ASSERT_EQ(r.code, 0) << r.err;
    if (c.warning) {
      // rfind with position 0 matches only at the start, so this checks how stderr begins and
      // allows more text after it.
      EXPECT_EQ(r.err.rfind("korvana: warning: " + gif_ + ": " + c.warning, 0), 0u) << r.err;
    } else {
      EXPECT_EQ(r.err, "");
    }
    // Checked first because the input is then what was kept. Its bytes must be unchanged, and the
    // checks below do not apply to it, as they are about files the encoder wrote.
    if (r.out.find("(the optimized file was larger") != std::string::npos) {
      // Encoded, only not smaller than the damaged input, which is kept.
      EXPECT_EQ(ReadFile(out), c.gif);
      continue;
    }
    if (c.notWritten) {
      // The command succeeds even when the encoder refuses: the input is copied to the output and
      // the reason appears in the report on stdout.
      EXPECT_NE(r.out.find(std::string("(the optimized file could not be written: ") + c.notWritten +
                           "; the input is kept unchanged)"),
                std::string::npos)
          << r.out;
      EXPECT_EQ(ReadFile(out), c.gif);
      continue;
    }
    const Bytes written = ReadFile(out);
    // Every graphic control block says the 4 bytes it has.
    for (std::size_t i = 0; i + 2 < written.size(); ++i) {
      // A plain scan for the bytes 21 F9, without parsing the file. The loop stops two bytes
      // before the end, so the size byte after the pair can be read, and a file shorter than three
      // bytes gives no round at all.
      if (written[i] == 0x21 && written[i + 1] == 0xF9) {
        EXPECT_EQ(written[i + 2], 4) << "at " << i;
      }
    }
    // Loading each frame makes Pillow decode its pixels, so damage inside the image data shows up,
    // not only a broken header.
    if (testsupport::PillowAvailable()) {
      EXPECT_EQ(testsupport::RunPython(read, {out, std::to_string(c.frames)}), 0);
    }
  }
}

TEST(GifJson, EscapesEverythingThatIsNotWellFormedUtf8) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string json;
  };
  // The length 3 keeps the zero byte, which would otherwise end the string. ED A0 80 would encode
  // U+D800, a surrogate, and F4 90 80 80 would encode U+110000, one past the last code point, so
  // neither counts as well formed. In the last case only the lead byte is escaped and the A after
  // it survives. Its literal is split because \xC3A would be read as a single escape.
  const Case kCases[] = {
      {"plain", "GIF89a", "\"GIF89a\""},
      {"quote and backslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
      {"named controls", "\n\r\t\b\f", "\"\\n\\r\\t\\b\\f\""},
      {"other controls and DEL", std::string("\x00\x1F\x7F", 3), "\"\\u0000\\u001f\\u007f\""},
      {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\""},
      {"stray bytes", "\x80\xFF", "\"\\u0080\\u00ff\""},
      {"overlong slash", "\xC0\xAF", "\"\\u00c0\\u00af\""},
      {"surrogate", "\xED\xA0\x80", "\"\\u00ed\\u00a0\\u0080\""},
      {"past U+10FFFF", "\xF4\x90\x80\x80", "\"\\u00f4\\u0090\\u0080\\u0080\""},
      {"cut off at the end", "x\xE2\x82", "\"x\\u00e2\\u0082\""},
      {"lead byte before ASCII",
       "\xC3"
       "A",
       "\"\\u00c3A\""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(JsonString(c.bytes), c.json);
  }
}

}  // namespace
