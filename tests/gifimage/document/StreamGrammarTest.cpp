// SPDX-License-Identifier: GPL-2.0-or-later
// Whole GIF files: what the document writes byte by byte, what it reads back, how the reader copes with damaged
// and unusual files, progress, files on disk, and peers reading our output.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "gifimage/common/Errors.h"
#include "gifimage/document/Extensions.h"
#include "gifimage/document/GIFImageDocument.h"
#include "gifimage/document/GIFItem.h"
#include "gifimage/format/LZWDecoder.h"
#include "platform/Stream.h"
#include "tests/support/GifBuilder.h"
#include "tests/support/Pillow.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::Bytes;
using testsupport::ColorTable;
using testsupport::CommentExtension;
using testsupport::Concat;
using testsupport::ControlExtension;
using testsupport::Descriptor;
using testsupport::GifStart;
using testsupport::ImageData;
using testsupport::LiteralCodes;

// A document that records its warnings.
struct Doc {
  TGIFImage gif;
  std::vector<std::string> warnings;
  explicit Doc(const TGIFImageSettings& settings = {}) : gif(settings) {
    gif.OnWarning = [this](TPersistent*, TGIFSeverity, const std::string& m) { warnings.push_back(m); };
  }
};

Bytes Save(TGIFImage& gif) {
  TMemoryStream stream;
  gif.SaveToStream(stream);
  return Bytes(stream.Memory(), stream.Memory() + stream.Size());
}

void Fill(TMemoryStream& stream, const Bytes& bytes) {
  stream.Write(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  stream.SetPosition(0);
}

void Load(TGIFImage& gif, const Bytes& bytes) {
  TMemoryStream stream;
  Fill(stream, bytes);
  gif.LoadFromStream(stream);
}

using testsupport::ReadFile;

Bytes Pixels(const TGIFSubImage& frame) { return Bytes(frame.Data(), frame.Data() + frame.DataSize()); }

// Adds a frame of width x height whose pixel (x, y) is (3x + 5y + seed) mod colours; with localColours > 0 the
// frame gets a local table of that many entries, else it draws from the global table's globalColours.
TGIFSubImage& AddFrame(TGIFImage& gif, int left, int top, int width, int height, int localColors, int globalColors,
                       bool interlaced, int seed) {
  auto owned = std::make_unique<TGIFSubImage>(&gif);
  TGIFSubImage& frame = *owned;
  gif.Images().Add(std::move(owned));
  frame.ImageDescriptor().Left = static_cast<std::uint16_t>(left);
  frame.ImageDescriptor().Top = static_cast<std::uint16_t>(top);
  frame.ImageDescriptor().Width = static_cast<std::uint16_t>(width);
  frame.ImageDescriptor().Height = static_cast<std::uint16_t>(height);
  frame.SetInterlaced(interlaced);
  for (int i = 0; i < localColors; ++i)
    frame.ColorMap().Add(RGB(static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(seed), 200));
  frame.NewImage();
  const int colors = localColors > 0 ? localColors : globalColors;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      frame.Data()[y * width + x] = static_cast<std::uint8_t>((3 * x + 5 * y + seed) % colors);
  if (gif.Width() < left + width) gif.SetWidth(left + width);
  if (gif.Height() < top + height) gif.SetHeight(top + height);
  return frame;
}

void AddGlobal(TGIFImage& gif, int colors) {
  for (int i = 0; i < colors; ++i) gif.GetColorMap().Add(RGB(static_cast<std::uint8_t>(i * 9), 10, 20));
}

void AddComment(TGIFSubImage& frame, const std::string& text) {
  auto comment = std::make_unique<TGIFCommentExtension>(frame);
  comment->Text().push_back(text);
  frame.Extensions().Add(std::move(comment));
}

void AddControl(TGIFSubImage& frame, int delay, int transparentIndex) {
  auto gce = std::make_unique<TGIFGraphicControlExtension>(frame);
  gce->SetDelay(delay);
  gce->SetTransparentColorIndex(transparentIndex);
  gce->SetTransparent(true);
  frame.Extensions().Add(std::move(gce));
}

std::vector<std::string> ExtensionClasses(const TGIFSubImage& frame) {
  std::vector<std::string> names;
  for (int i = 0; i < frame.Extensions().GetCount(); ++i) names.push_back(frame.Extensions().GetItem(i)->ClassName());
  return names;
}

void ExpectSameDocument(TGIFImage& expected, TGIFImage& actual) {
  EXPECT_EQ(actual.Width(), expected.Width());
  EXPECT_EQ(actual.Height(), expected.Height());
  ASSERT_EQ(actual.Images().GetCount(), expected.Images().GetCount());
  const TGIFGlobalColorMap& g0 = expected.GetColorMap();
  const TGIFGlobalColorMap& g1 = actual.GetColorMap();
  ASSERT_GE(g1.Count(), g0.Count());
  for (int i = 0; i < g0.Count(); ++i) EXPECT_EQ(g1[i], g0[i]);
  for (int f = 0; f < expected.Images().GetCount(); ++f) {
    SCOPED_TRACE("frame " + std::to_string(f));
    TGIFSubImage& a = *expected.Images().GetImage(f);
    TGIFSubImage& b = *actual.Images().GetImage(f);
    EXPECT_EQ(b.ImageDescriptor(), a.ImageDescriptor());
    EXPECT_EQ(Pixels(b), Pixels(a));
    // Tables are padded to a power of two on writing.
    ASSERT_GE(b.ColorMap().Count(), a.ColorMap().Count());
    for (int i = 0; i < a.ColorMap().Count(); ++i) EXPECT_EQ(b.ColorMap()[i], a.ColorMap()[i]);
    EXPECT_EQ(ExtensionClasses(b), ExtensionClasses(a));
    EXPECT_EQ(b.Transparent(), a.Transparent());
  }
}

// ---- writing ----

void OneTwoByTwo(TGIFImage& gif) { AddFrame(gif, 0, 0, 2, 2, 2, 0, false, 0); }
void OneTwoByTwoWithControl(TGIFImage& gif) { AddControl(AddFrame(gif, 0, 0, 2, 2, 2, 0, false, 0), 5, 1); }
void SortedGlobal(TGIFImage& gif) {
  AddGlobal(gif, 4);
  AddFrame(gif, 0, 0, 4, 4, 0, 4, false, 0);
  ASSERT_TRUE(gif.GetColorMap().Optimize());
  ASSERT_TRUE(gif.GetColorMap().Sorted());
}
void LocalWiderThanGlobal(TGIFImage& gif) {
  AddGlobal(gif, 2);
  AddFrame(gif, 0, 0, 3, 3, 16, 0, false, 0);
}
void InterlacedLocal(TGIFImage& gif) { AddFrame(gif, 0, 0, 2, 9, 2, 0, true, 0); }
void InterlacedGlobal(TGIFImage& gif) {
  AddGlobal(gif, 2);
  AddFrame(gif, 0, 0, 2, 9, 0, 2, true, 0);
}

TEST(StreamGrammar, WritesSignatureAndPackedFields) {
  struct Case {
    const char* name;
    void (*build)(TGIFImage&);
    const char* version;
    std::uint8_t screenPacked;
    std::size_t descriptorAt;  // offset of the image descriptor
    std::uint8_t descriptorPacked;
    int minCodeSize;
  };
  const Case kCases[] = {
      // 13 = signature + screen; a 2-colour local table is 6 bytes.
      {"2x2 local, no extension", OneTwoByTwo, "87a", 0x00, 13, 0x80, 2},
      {"graphic control makes 89a", OneTwoByTwoWithControl, "89a", 0x00, 13 + 8, 0x80, 2},
      {"sorted global of 4", SortedGlobal, "87a", 0x99, 13 + 12, 0x00, 2},
      // The size field announces the 2 entries written, not the 16 of the local table; resolution is 3.
      {"local wider than global", LocalWiderThanGlobal, "87a", 0xB0, 13 + 6, 0x83, 4},
      {"interlaced local is written plain", InterlacedLocal, "87a", 0x00, 13, 0x80, 2},
      {"interlaced global frame keeps the bit", InterlacedGlobal, "87a", 0x80, 13 + 6, 0x40, 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TGIFImage gif;
    c.build(gif);
    const Bytes bytes = Save(gif);
    ASSERT_GT(bytes.size(), c.descriptorAt + 10);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), std::string("GIF") + c.version);
    EXPECT_EQ(bytes[10], c.screenPacked);
    EXPECT_EQ(bytes[c.descriptorAt], 0x2C);
    EXPECT_EQ(bytes[c.descriptorAt + 9], c.descriptorPacked);
    const int localBytes = (c.descriptorPacked & 0x80) ? 3 << ((c.descriptorPacked & 7) + 1) : 0;
    EXPECT_EQ(bytes[c.descriptorAt + 10 + static_cast<std::size_t>(localBytes)], c.minCodeSize);
    EXPECT_EQ(bytes.back(), 0x3B);
  }
}

TEST(StreamGrammar, SavingWithoutFramesWritesNothing) {
  TGIFImage gif;
  TMemoryStream stream;
  try {
    gif.SaveToStream(stream);
    FAIL() << "no exception";
  } catch (const GIFException& e) {
    EXPECT_STREQ(e.what(), "Unsupported GIF version");
  }
  EXPECT_EQ(stream.Size(), 0);
}

// ---- round trips ----

void SeveralLocal(TGIFImage& gif) {
  AddFrame(gif, 0, 0, 5, 4, 2, 0, false, 1);
  AddFrame(gif, 3, 2, 17, 13, 16, 0, false, 2);
  AddFrame(gif, 1, 7, 40, 30, 256, 0, false, 3);
}
void GlobalInterlaced(TGIFImage& gif) {
  AddGlobal(gif, 8);
  AddFrame(gif, 0, 0, 9, 1, 0, 8, true, 1);
  AddFrame(gif, 0, 0, 9, 23, 0, 8, true, 2);
  AddFrame(gif, 2, 2, 6, 7, 4, 0, false, 3);
}
void WithExtensions(TGIFImage& gif) {
  AddGlobal(gif, 4);
  TGIFSubImage& first = AddFrame(gif, 0, 0, 8, 8, 0, 4, false, 1);
  AddComment(first, "made by hand");
  AddControl(first, 7, 3);
  AddControl(AddFrame(gif, 1, 1, 6, 6, 0, 4, false, 2), 9, 0);
  // Comments after the last image: a frame without pixels.
  auto trailing = std::make_unique<TGIFSubImage>(&gif);
  AddComment(*trailing, "the end");
  gif.Images().Add(std::move(trailing));
}
void LongRuns(TGIFImage& gif) {
  AddGlobal(gif, 2);
  TGIFSubImage& frame = AddFrame(gif, 0, 0, 300, 200, 0, 2, false, 0);
  std::memset(frame.Data(), 1, static_cast<std::size_t>(frame.DataSize()));
  AddFrame(gif, 0, 0, 3, 3, 0, 2, false, 0);
}

TEST(StreamGrammar, RoundTripsDocuments) {
  struct Case {
    const char* name;
    void (*build)(TGIFImage&);
  };
  const Case kCases[] = {
      {"several frames with local tables", SeveralLocal},
      {"global table, interlaced frames", GlobalInterlaced},
      {"extensions and a trailing comment frame", WithExtensions},
      // An RLE frame ends with clear + end code; the next frame must still be found.
      {"long runs then another frame", LongRuns},
  };
  for (const TGIFCompression compression : {gcLZW, gcRLE}) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(c.name) + (compression == gcRLE ? " (RLE)" : " (LZW)"));
      Doc original({.Compression = compression}), copy({.Compression = compression});
      c.build(original.gif);
      const Bytes bytes = Save(original.gif);
      Load(copy.gif, bytes);
      EXPECT_TRUE(copy.warnings.empty()) << copy.warnings.front();
      ExpectSameDocument(original.gif, copy.gif);
      EXPECT_EQ(Save(copy.gif), bytes);
    }
  }
}

// An empty frame writes no colour table, so its table must not widen the code size and colour limit of a frame
// that has none: what we write must encode the same way once read back.
TEST(StreamGrammar, EmptyFrameTableDoesNotWidenOtherFrames) {
  Doc doc;
  AddGlobal(doc.gif, 4);
  AddFrame(doc.gif, 0, 0, 8, 8, 0, 4, false, 1);  // pixels 0..3, no local table
  TGIFSubImage& empty = AddFrame(doc.gif, 0, 0, 8, 0, 256, 0, false, 0);
  ASSERT_TRUE(empty.GetEmpty());
  const Bytes bytes = Save(doc.gif);
  // signature + screen (13), global table of 4 (12), descriptor (10), then the minimum code size.
  EXPECT_EQ(bytes[13 + 12 + 10], 2);
  Doc copy;
  Load(copy.gif, bytes);
  // Only the colour resolution field (byte 10) may differ: it still counts the empty frame's table.
  Bytes again = Save(copy.gif);
  ASSERT_EQ(again.size(), bytes.size());
  again[10] = bytes[10];
  EXPECT_EQ(again, bytes);

  // Without a global table the first frame's pixels are outside every written table: refused on the first save
  // already, as on any later one.
  Doc bare;
  AddFrame(bare.gif, 0, 0, 8, 8, 0, 4, false, 1);
  AddFrame(bare.gif, 0, 0, 8, 0, 256, 0, false, 0);
  EXPECT_THROW(
      {
        try {
          Save(bare.gif);
        } catch (const GIFException& e) {
          EXPECT_STREQ(e.what(), "Color not in color table");
          throw;
        }
      },
      GIFException);
}

// A fuzzer-found file of that kind: what loads before the damage saves, and saves again once read back.
TEST(StreamGrammar, FuzzInputsRoundTrip) {
  for (const char* name : {"gif/regress/empty-frame-widens-limit.gif"}) {
    SCOPED_TRACE(name);
    Doc doc;
    EXPECT_THROW(doc.gif.LoadFromFile(testsupport::DataPath(name)), GIFException);
    Bytes first;
    try {
      first = Save(doc.gif);
    } catch (const GIFException&) {
      continue;  // refusing is fine; only a save that works must keep working
    }
    Doc copy;
    Load(copy.gif, first);
    EXPECT_NO_THROW(Save(copy.gif));
  }
}

// ---- reading hand-made files ----

// Screen 2 x 2 with a global table of 2 colours.
Bytes Start() { return GifStart("89a", 2, 2, 0x80, ColorTable(2)); }
Bytes Frame(int width = 2, int height = 2) {
  return Concat({Descriptor(0, 0, width, height, 0), ImageData(2, LiteralCodes(2, {0, 1, 1, 0}))});
}
const Bytes kTrailer{0x3B};

Bytes WithSignature(Bytes bytes, const char* signature) {
  std::memcpy(bytes.data(), signature, 6);
  return bytes;
}

TEST(StreamGrammar, ReadsUnusualFiles) {
  struct Size {
    int w, h;
    bool operator==(const Size&) const = default;
  };
  struct Case {
    const char* name;
    Bytes bytes;
    std::vector<Size> frames;  // 0 x 0 for a frame of extensions only
    std::vector<std::string> warnings;
  };
  const Bytes truncatedData = [] {
    Bytes b = Concat({Start(), Frame()});
    b.resize(b.size() - 3);
    return b;
  }();
  const Case kCases[] = {
      {"plain", Concat({Start(), Frame(), kTrailer}), {{2, 2}}, {}},
      {"4-byte prefix", Concat({{9, 0, 0, 0}, Start(), Frame(), kTrailer}), {{2, 2}}, {}},
      {"lower case signature, unknown version",
       WithSignature(Concat({Start(), Frame(), kTrailer}), "gif12a"),
       {{2, 2}},
       {}},
      {"zero bytes between frames",
       Concat({Start(), Frame(), {0, 0, 0}, Frame(), {0}, kTrailer}),
       {{2, 2}, {2, 2}},
       {}},
      {"zero byte between extension and image",
       Concat({Start(), ControlExtension(0, 0, 0), {0}, Frame(), kTrailer}),
       {{0, 0}, {2, 2}},
       {"Invalid extension introducer"}},
      {"comment after the last image",
       Concat({Start(), Frame(), CommentExtension("bye"), kTrailer}),
       {{2, 2}, {0, 0}},
       {}},
      {"unknown block",
       Concat({Start(), Frame(), {0x99}, Frame(), kTrailer}),
       {{2, 2}},
       {"Unknown GIF block type", "Invalid Image trailer"}},
      {"no trailer", Concat({Start(), Frame()}), {{2, 2}}, {}},
      {"zero-size frame takes the screen",
       Concat({Start(), Descriptor(0, 0, 0, 7, 0), ImageData(2, {{4, 3}, {5, 3}}), kTrailer}),
       {{2, 2}},
       {"Image exceeds Logical Screen size"}},
      {"cut inside image data", truncatedData, {{2, 2}}, {"Premature end of data"}},
      // The stream ends where a comment's terminator should be.
      {"cut after a comment sub-block", Concat({Start(), Frame(), {0x21, 0xFE, 2, 'h', 'i'}}), {{2, 2}, {0, 0}}, {}},
      {"cut after an application sub-block",
       Concat({Start(), Frame(), {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0}}),
       {{2, 2}, {0, 0}},
       {}},
      {"cut inside a graphic control",
       Concat({Start(), Frame(), {0x21, 0xF9, 4, 0}}),
       {{2, 2}, {0, 0}},
       {"Premature end of data"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Doc doc;
    ASSERT_NO_THROW(Load(doc.gif, c.bytes));
    std::vector<Size> frames;
    for (int i = 0; i < doc.gif.Images().GetCount(); ++i) {
      const TGIFSubImage& f = *doc.gif.Images().GetImage(i);
      frames.push_back(f.GetEmpty() ? Size{0, 0} : Size{f.Width(), f.Height()});
    }
    EXPECT_EQ(frames, c.frames);
    EXPECT_EQ(doc.warnings, c.warnings);
  }
}

TEST(StreamGrammar, ReadsPixelsAndKeepsZeroBytesOut) {
  Doc doc;
  Load(doc.gif, Concat({Start(), Frame(), {0, 0}, CommentExtension("x"), Frame(), kTrailer}));
  ASSERT_EQ(doc.gif.Images().GetCount(), 2);
  EXPECT_EQ(Pixels(*doc.gif.Images().GetImage(1)), (Bytes{0, 1, 1, 0}));
  // The file is written again without the zero bytes; the comment makes it 89a.
  EXPECT_EQ(Save(doc.gif).size(), Concat({Start(), Frame(), CommentExtension("x"), Frame(), kTrailer}).size());
}

TEST(StreamGrammar, TruncatedFrameKeepsFillValue) {
  // Transparent index 1 fills what the data does not reach: one literal then the stream ends.
  const Bytes data = {2, 2, 0x04 | (0 << 3), 0};  // min code size 2; sub-block of 1 byte: clear(4), pixel 0
  Doc doc;
  Load(doc.gif,
       Concat({Start(), ControlExtension(1, 0, 1), Descriptor(0, 0, 2, 2, 0), Bytes(data.begin(), data.end() - 1)}));
  ASSERT_EQ(doc.gif.Images().GetCount(), 1);
  EXPECT_EQ(Pixels(*doc.gif.Images().GetImage(0)), (Bytes{0, 1, 1, 1}));
}

TEST(StreamGrammar, DamagedFilesRaiseAndRestoreThePosition) {
  struct Case {
    const char* name;
    Bytes bytes;
    const char* message;
    int framesKept;
  };
  const Bytes start = Start();
  const Case kCases[] = {
      {"not a GIF", {'P', 'N', 'G', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, "Invalid GIF signature", 0},
      {"cut in the signature", {'G', 'I', 'F', '8'}, "Premature end of data", 0},
      {"cut in the screen", {'G', 'I', 'F', '8', '9', 'a', 2, 0, 2}, "Premature end of data", 0},
      {"cut in the global table", Bytes(start.begin(), start.end() - 1), "Premature end of data", 0},
      {"cut in the second descriptor", Concat({Start(), Frame(), {0x2C, 0, 0, 0}}), "Premature end of data", 1},
      {"cut in a local table", Concat({Start(), Frame(), Descriptor(0, 0, 2, 2, 0x81), {1, 2, 3}}),
       "Premature end of data", 1},
      {"cut in a comment sub-block", Concat({Start(), Frame(), {0x21, 0xFE, 9, 'a'}}), "Premature end of data", 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Doc doc;
    // Two bytes of something else in front: reading starts at position 2 and goes back there.
    TMemoryStream stream;
    Fill(stream, Concat({{0xEE, 0xEE}, c.bytes}));
    stream.SetPosition(2);
    try {
      doc.gif.LoadFromStream(stream);
      ADD_FAILURE() << "no exception";
    } catch (const GIFException& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_EQ(stream.Position(), 2);
    EXPECT_EQ(doc.gif.Images().GetCount(), c.framesKept);
  }
}

// A frame holds the rows its image data reaches; the rest are rows of the fill value that take no memory, so frames
// of 1000 x 1000 without data cost nothing. The pixels are what a whole buffer decoded the same way
// holds, and a buffer asked for whole is completed.
TEST(StreamGrammar, FramesHoldWhatTheirDataFills) {
  struct Case {
    const char* name;
    int width, height;
    bool interlaced;
    int transparentIndex;  // -1: no graphic control extension
    Bytes pixels;          // sent as literal codes; fewer than width x height
    int heldRows;
  };
  const Case kCases[] = {
      {"no data", 1000, 1000, false, -1, {}, 0},
      {"no data, transparent", 1000, 1000, false, 3, {}, 0},
      // Rows go out in runs of 4096 bytes: 40 of 100.
      {"two rows and a bit", 100, 100, false, -1, Bytes(205, 2), 40},
      {"a run and a bit", 100, 100, false, -1, Bytes(4005, 2), 80},
      {"interlaced: the rows of the first pass", 10, 64, true, 1, Bytes(30, 2), 17},
      {"full", 20, 10, false, -1, Bytes(200, 1), 10},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Bytes data = c.pixels.empty() ? Bytes{2, 0} : ImageData(2, LiteralCodes(2, c.pixels));
    const Bytes frame = Concat({c.transparentIndex >= 0 ? ControlExtension(0x01, 0, c.transparentIndex) : Bytes{},
                                Descriptor(0, 0, c.width, c.height, c.interlaced ? 0x40 : 0), data});
    constexpr int kFrames = 20;
    Bytes bytes = GifStart("89a", c.width, c.height, 0x81, ColorTable(4));
    for (int i = 0; i < kFrames; ++i) bytes = Concat({bytes, frame});
    bytes.push_back(0x3B);
    Doc doc;
    Load(doc.gif, bytes);
    ASSERT_EQ(doc.gif.Images().GetCount(), kFrames);
    TGIFSubImage& first = *doc.gif.Images().GetImage(0);
    EXPECT_FALSE(first.GetEmpty());
    EXPECT_EQ(first.HeldRows(), c.heldRows);
    EXPECT_EQ(doc.gif.HeldPixelBytes(), std::int64_t(kFrames) * c.heldRows * c.width);

    Bytes expected(std::size_t(c.width) * c.height);
    TBytesStream stream(data.data(), data.size());
    DecompressLZW(stream,
                  TLZWDecodeTarget{expected.data(), c.width, c.height, c.interlaced,
                                   static_cast<std::uint8_t>(std::max(c.transparentIndex, 0))},
                  nullptr);
    Bytes rows;
    for (int y = 0; y < c.height; ++y) rows.insert(rows.end(), first.Row(y), first.Row(y) + c.width);
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(first.HeldBytes(), std::int64_t(c.heldRows) * c.width) << "Row completes nothing";
    EXPECT_EQ(Pixels(first), expected);
    EXPECT_EQ(first.HeldBytes(), std::int64_t(c.width) * c.height);
    // Written, the frames are what they show.
    Doc again;
    Load(again.gif, Save(doc.gif));
    EXPECT_EQ(Pixels(*again.gif.Images().GetImage(kFrames - 1)), expected);
  }
}

// Which frames keep their pixels: gif info keeps none, frame 0 only the first frame's; every frame is still decoded,
// so the warnings are those of a whole read, and a pixel asked of a frame that kept none is refused.
TEST(StreamGrammar, KeptPixelsLeaveTheOtherFramesWithout) {
  const Bytes frame = Concat({Descriptor(0, 0, 10, 10, 0), ImageData(2, LiteralCodes(2, Bytes(50, 1)))});
  const Bytes noData = Concat({Descriptor(0, 0, 10, 10, 0), {2, 0}});  // warns of the under-run
  const Bytes bytes = Concat({GifStart("89a", 10, 10, 0x81, ColorTable(4)), frame, frame, noData, kTrailer});
  Doc all;
  Load(all.gif, bytes);
  struct Case {
    const char* name;
    TGIFKeptPixels kept;
    std::int64_t held;
  };
  const Case kCases[] = {
      // Half filled, the frames hold their 10 rows: rows go out in runs of up to 4096 bytes.
      {"all", TGIFKeptPixels::All, 2 * 100},
      {"the first frame", TGIFKeptPixels::FirstFrame, 100},
      {"none", TGIFKeptPixels::None, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Doc doc;
    doc.gif.SetKeptPixels(c.kept);
    Load(doc.gif, bytes);
    ASSERT_EQ(doc.gif.Images().GetCount(), 3);
    EXPECT_EQ(doc.gif.HeldPixelBytes(), c.held);
    EXPECT_EQ(doc.warnings, all.warnings);
    EXPECT_FALSE(doc.warnings.empty());
    for (int i = 0; i < 3; ++i) {
      TGIFSubImage& f = *doc.gif.Images().GetImage(i);
      EXPECT_FALSE(f.GetEmpty());
      if (f.PixelsKept()) {
        EXPECT_EQ(Pixels(f), Pixels(*all.gif.Images().GetImage(i)));
      } else {
        EXPECT_THROW(f.Row(0), GIFException);
        EXPECT_THROW(f.GetBitmap(), GIFException);
      }
    }
  }
}

TEST(StreamGrammar, FrameSizeLimit) {
  struct Case {
    const char* name;
    int width, height;
    std::int64_t limit;
    bool fits;
  };
  const Case kCases[] = {
      {"largest legal frame", 65535, 65535, TGIFFrameLimits{}.MaxFramePixels, false},
      {"one pixel above a lowered limit", 100, 100, 9999, false},
      {"exactly the lowered limit", 100, 100, 10000, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Doc doc;
    doc.gif.SetFrameLimits({.MaxFramePixels = c.limit});
    // The library's own frame limit, under a picture limit that lets every frame pass.
    doc.gif.SetPictureLimits(TPictureLimits{std::int64_t(1) << 32});
    // No image data after the descriptor: a frame that fits is all fill value.
    const Bytes bytes = Concat({GifStart("89a", c.width, c.height, 0), Descriptor(0, 0, c.width, c.height, 0), {2, 0}});
    if (c.fits) {
      EXPECT_NO_THROW(Load(doc.gif, bytes));
      EXPECT_EQ(doc.gif.Images().GetCount(), 1);
    } else {
      try {
        Load(doc.gif, bytes);
        ADD_FAILURE() << "no exception";
      } catch (const EOutOfMemory& e) {
        EXPECT_STREQ(e.what(), "Out of memory");
      }
      EXPECT_EQ(doc.gif.Images().GetCount(), 0);
    }
  }
}

// Frames of one file count together: many frames, each allowed alone, may not add up past the read limit.
TEST(StreamGrammar, ReadPixelLimitCoversAllFrames) {
  struct Case {
    const char* name;
    std::int64_t limit;
    int framesKept;
  };
  const Case kCases[] = {
      {"three 100 x 100 frames fit exactly", 30000, 3},
      {"the third frame would pass the limit", 29999, 2},
      {"even the first frame is too large", 9999, 0},
  };
  // Frames whose data fills them: what counts is what the data fills, not what the descriptors announce.
  const Bytes frame = Concat({Descriptor(0, 0, 100, 100, 0), ImageData(2, LiteralCodes(2, Bytes(10000, 1)))});
  const Bytes bytes = Concat({GifStart("89a", 100, 100, 0), frame, frame, frame, kTrailer});
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const TGIFFrameLimits limits{.MaxReadPixels = c.limit};
    Doc doc;
    doc.gif.SetFrameLimits(limits);
    if (c.framesKept == 3) {
      EXPECT_NO_THROW(Load(doc.gif, bytes));
    } else {
      EXPECT_THROW(Load(doc.gif, bytes), EOutOfMemory);
    }
    EXPECT_EQ(doc.gif.Images().GetCount(), c.framesKept);
    if (c.framesKept < 3) {
      try {
        Load(doc.gif, bytes);
      } catch (const EOutOfMemory& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Frames are too large together (the read limit is " + std::to_string(c.limit) + " pixels)");
      }
      // The picture limits carry the same limit; the smaller one counts.
      Doc viaPicture;
      TPictureLimits pictureLimits;
      pictureLimits.MaxReadPixels = c.limit;
      viaPicture.gif.SetPictureLimits(pictureLimits);
      EXPECT_THROW(Load(viaPicture.gif, bytes), EOutOfMemory);
      EXPECT_EQ(viaPicture.gif.Images().GetCount(), c.framesKept);
    }
    // The budget belongs to one read: the next file starts afresh, and frames made by the program are not counted.
    Doc next;
    next.gif.SetFrameLimits(limits);
    EXPECT_NO_THROW(
        Load(next.gif, Concat({GifStart("89a", 50, 50, 0), Descriptor(0, 0, 50, 50, 0), {2, 0}, kTrailer})));
    AddFrame(next.gif, 0, 0, 200, 200, 2, 0, false, 1);
  }
}

// ---- progress ----

struct ProgressLog {
  using Event = std::tuple<TProgressStage, int, bool, std::string>;
  std::vector<Event> events;
  void Attach(TGIFImage& gif) {
    gif.OnProgress = [this](TGraphic&, TProgressStage stage, int percent, bool redraw, const TRect&,
                            const std::string& message) { events.emplace_back(stage, percent, redraw, message); };
  }
};

TEST(StreamGrammar, ReportsProgress) {
  // Ten frames: the running percentages follow the stream position after each frame.
  Bytes file = Start();
  std::vector<std::size_t> ends;
  for (int i = 0; i < 10; ++i) {
    file = Concat({file, Frame()});
    ends.push_back(file.size());
  }
  file.push_back(0x3B);
  {
    Doc doc;
    ProgressLog log;
    log.Attach(doc.gif);
    Load(doc.gif, file);
    std::vector<ProgressLog::Event> expected{{psStarting, 0, false, "Loading..."}};
    for (std::size_t end : ends)
      expected.emplace_back(psRunning, static_cast<int>(std::nearbyint(end * 100.0 / file.size())), false,
                            "Loading...");
    expected.emplace_back(psEnding, 100, true, "Loading...");
    EXPECT_EQ(log.events, expected);

    ProgressLog saving;
    saving.Attach(doc.gif);
    Save(doc.gif);
    expected = {{psStarting, 0, false, "Saving..."}};
    for (int i = 1; i <= 10; ++i) expected.emplace_back(psRunning, i * 10, false, "Saving...");
    expected.emplace_back(psEnding, 100, true, "Saving...");
    EXPECT_EQ(saving.events, expected);
  }
  {
    Doc doc;
    ProgressLog log;
    log.Attach(doc.gif);
    EXPECT_THROW(Load(doc.gif, {'n', 'o', 'p', 'e', 0, 0, 0, 0, 0, 0, 0}), GIFException);
    const std::vector<ProgressLog::Event> expected{{psStarting, 0, false, "Loading..."},
                                                   {psEnding, 0, true, "Loading..."}};
    EXPECT_EQ(log.events, expected);
  }
  {
    // A handler that aborts during the third frame: two frames stay, the third is freed.
    Doc doc;
    int running = 0;
    doc.gif.OnProgress = [&](TGraphic&, TProgressStage stage, int, bool, const TRect&, const std::string&) {
      if (stage == psRunning && ++running == 3) throw EAbort("Operation aborted");
    };
    EXPECT_THROW(Load(doc.gif, file), EAbort);
    EXPECT_EQ(doc.gif.Images().GetCount(), 2);
  }
}

// ---- files ----

TEST(StreamGrammar, FilesOnDisk) {
  testsupport::TempDir dir;
  const std::string path = dir.File("doc.gif");
  Doc original;
  SeveralLocal(original.gif);
  original.gif.SaveToFile(path);
  Doc copy;
  copy.gif.LoadFromFile(path);
  ExpectSameDocument(original.gif, copy.gif);

  // A document that cannot be written leaves the existing file as it was.
  const Bytes before = ReadFile(path);
  TGIFImage empty;
  EXPECT_THROW(empty.SaveToFile(path), GIFException);
  EXPECT_EQ(ReadFile(path), before);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

TEST(StreamGrammar, ReadsCorpusFiles) {
  // Colour indices and palettes from the wuffs suite (palette: 256 entries of B, G, R, A).
  Doc doc;
  doc.gif.LoadFromFile(testsupport::DataPath("gif/bricks-nodither.gif"));
  EXPECT_TRUE(doc.warnings.empty());
  ASSERT_EQ(doc.gif.Images().GetCount(), 1);
  TGIFSubImage& frame = *doc.gif.Images().GetImage(0);
  EXPECT_EQ(Pixels(frame), ReadFile(testsupport::DataPath("gif/bricks-nodither.indexes")));
  const Bytes palette = ReadFile(testsupport::DataPath("gif/bricks-nodither.palette"));
  TGIFColorMap& colors = frame.GetActiveColorMap();
  ASSERT_EQ(palette.size(), 1024u);
  for (int i = 0; i < colors.Count(); ++i) {
    SCOPED_TRACE(i);
    const TGIFColor expected{palette[4 * i + 2], palette[4 * i + 1], palette[4 * i]};
    EXPECT_EQ(colors[i], expected);
  }
}

TEST(StreamGrammar, ReadsCorpusAnimationAndInterlace) {
  // Fifteen full-screen frames, each compared with the suite's raw indices.
  Doc horse;
  horse.gif.LoadFromFile(testsupport::DataPath("gif/muybridge.gif"));
  EXPECT_TRUE(horse.warnings.empty());
  ASSERT_EQ(horse.gif.Images().GetCount(), 15);
  for (int i = 0; i < 15; ++i) {
    SCOPED_TRACE(i);
    char name[64];
    std::snprintf(name, sizeof name, "gif/muybridge-frame-%03d.indexes", i);
    EXPECT_EQ(Pixels(*horse.gif.Images().GetImage(i)), ReadFile(testsupport::DataPath(name)));
  }

  // The same picture stored plain and interlaced; the truncated copy keeps what arrived and raises nothing.
  Doc plain, interlaced, truncated;
  plain.gif.LoadFromFile(testsupport::DataPath("gif/hippopotamus.regular.gif"));
  interlaced.gif.LoadFromFile(testsupport::DataPath("gif/hippopotamus.interlaced.gif"));
  ASSERT_NO_THROW(truncated.gif.LoadFromFile(testsupport::DataPath("gif/hippopotamus.interlaced.truncated.gif")));
  ASSERT_EQ(plain.gif.Images().GetCount(), 1);
  ASSERT_EQ(interlaced.gif.Images().GetCount(), 1);
  ASSERT_EQ(truncated.gif.Images().GetCount(), 1);
  EXPECT_TRUE(interlaced.gif.Images().GetImage(0)->GetInterlaced());
  const Bytes expected = Pixels(*plain.gif.Images().GetImage(0));
  EXPECT_EQ(Pixels(*interlaced.gif.Images().GetImage(0)), expected);
  const Bytes partial = Pixels(*truncated.gif.Images().GetImage(0));
  ASSERT_EQ(partial.size(), expected.size());
  EXPECT_EQ(std::memcmp(partial.data(), expected.data(), 36), 0);  // row 0 comes first in the first pass
  EXPECT_NE(partial, expected);
}

TEST(StreamGrammar, PillowReadsWhatWeWrote) {
  if (!testsupport::PillowAvailable()) GTEST_SKIP() << "/usr/bin/python3 has no PIL";
  testsupport::TempDir dir;
  struct Case {
    const char* name;
    void (*build)(TGIFImage&);
  };
  const Case kCases[] = {
      {"local", SeveralLocal},
      {"global", GlobalInterlaced},
      {"extensions", WithExtensions},
      {"wide", LocalWiderThanGlobal},
  };
  // Every frame must decode; the first frame's indices are compared inside its rectangle.
  const char* script = R"(
import sys
from PIL import Image
path, frames, w, h, fw, fh = sys.argv[1], *map(int, sys.argv[2:])
im = Image.open(path)
assert im.size == (w, h), im.size
assert im.n_frames == frames, im.n_frames
assert im.mode == 'P', im.mode
first = bytes(im.crop((0, 0, fw, fh)).getdata())
assert first == open(path + '.idx', 'rb').read(), 'first frame differs'
for i in range(frames):
    im.seek(i)
    im.load()
)";
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TGIFImage gif;
    c.build(gif);
    const std::string path = dir.File(std::string(c.name) + ".gif");
    gif.SaveToFile(path);
    int frames = 0;
    for (int i = 0; i < gif.Images().GetCount(); ++i) frames += gif.Images().GetImage(i)->GetEmpty() ? 0 : 1;
    std::ofstream(path + ".idx", std::ios::binary)
        .write(reinterpret_cast<const char*>(gif.Images().GetImage(0)->Data()), gif.Images().GetImage(0)->DataSize());
    const TGIFSubImage& first = *gif.Images().GetImage(0);
    ASSERT_EQ(first.Left() + first.Top(), 0);
    EXPECT_EQ(testsupport::RunPython(
                  script, {path, std::to_string(frames), std::to_string(gif.Width()), std::to_string(gif.Height()),
                           std::to_string(first.Width()), std::to_string(first.Height())}),
              0);
  }
}

}  // namespace
