// SPDX-License-Identifier: GPL-2.0-or-later
// Suites with exact references: wuffs' raw frame indices and palettes, its bare LZW code streams, regular and
// interlaced encodings of one picture (wuffs, Go), and wuffs' composited canvases of an animation (NIE files).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gifimage/document/Defaults.h"
#include "gifimage/format/LZWDecoder.h"
#include "gifimage/format/LZWEncoder.h"
#include "platform/Stream.h"
#include "tests/gifimage/corpus/CorpusFiles.h"
#include "tests/support/Composite.h"

namespace {

using corpus::Bytes;
using corpus::CorpusPath;
using corpus::Loaded;
using corpus::ReadFile;

Loaded LoadClean(const std::string& relative) {
  Loaded loaded = corpus::LoadFile(CorpusPath(relative));
  EXPECT_TRUE(loaded.ok()) << relative << ": " << loaded.error;
  EXPECT_TRUE(loaded.warnings.empty()) << relative << ": " << corpus::Join(loaded.warnings);
  return loaded;
}

TEST(ReferenceIndexes, WuffsBricksFrameIndicesAndPalette) {
  // .palette: 256 entries of B, G, R, A (A = 255 throughout). bricks-gray has no .palette: its table is the
  // grey ramp 0..255.
  for (const char* name : {"bricks-dither", "bricks-gray", "bricks-nodither"}) {
    SCOPED_TRACE(name);
    Loaded loaded = LoadClean(std::string("wuffs/") + name + ".gif");
    auto frames = corpus::ImageFrames(*loaded.gif);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(corpus::Pixels(*frames[0]), ReadFile(CorpusPath(std::string("wuffs/") + name + ".indexes")));
    const TGIFColorMap& colors = frames[0]->GetActiveColorMap();
    ASSERT_EQ(colors.Count(), 256);
    Bytes palette =
        std::string(name) == "bricks-gray" ? Bytes() : ReadFile(CorpusPath(std::string("wuffs/") + name + ".palette"));
    for (int i = 0; i < 256; ++i) {
      const TGIFColor expected = palette.empty() ? TGIFColor{std::uint8_t(i), std::uint8_t(i), std::uint8_t(i)}
                                                 : TGIFColor{palette[i * 4 + 2], palette[i * 4 + 1], palette[i * 4]};
      ASSERT_EQ(colors[i], expected) << "entry " << i;
    }
  }
}

TEST(ReferenceIndexes, WuffsMuybridgeEveryFrame) {
  Loaded loaded = LoadClean("wuffs/muybridge.gif");
  auto frames = corpus::ImageFrames(*loaded.gif);
  ASSERT_EQ(frames.size(), 15u);
  for (int k = 0; k < 15; ++k) {
    char name[64];
    std::snprintf(name, sizeof name, "wuffs/muybridge-frame-%03d.indexes", k);
    SCOPED_TRACE(name);
    EXPECT_EQ(frames[static_cast<std::size_t>(k)]->Width() * frames[static_cast<std::size_t>(k)]->Height(), 600);
    EXPECT_EQ(corpus::Pixels(*frames[static_cast<std::size_t>(k)]), ReadFile(CorpusPath(name)));
  }
}

// A .giflzw file is byte 0 = minimum code size, then the code stream without sub-block framing; the decoder wants
// it framed: the size byte, sub-blocks of at most 255 bytes, a zero-length terminator.
Bytes Framed(const Bytes& giflzw) {
  Bytes out{giflzw[0]};
  for (std::size_t at = 1; at < giflzw.size(); at += 255) {
    const std::size_t n = std::min<std::size_t>(255, giflzw.size() - at);
    out.push_back(static_cast<std::uint8_t>(n));
    out.insert(out.end(), giflzw.begin() + static_cast<std::ptrdiff_t>(at),
               giflzw.begin() + static_cast<std::ptrdiff_t>(at + n));
  }
  out.push_back(0);
  return out;
}

// Decodes image data (size byte + sub-blocks) into count pixels laid out as one row; the stream must end up just
// after the terminator.
Bytes Decode(const Bytes& data, std::size_t count, std::vector<std::string>& warnings) {
  TMemoryStream stream;
  stream.Write(data.data(), static_cast<std::int64_t>(data.size()));
  stream.SetPosition(0);
  Bytes pixels(count);
  TLZWDecodeTarget target;
  target.Pixels = pixels.data();
  target.Width = static_cast<int>(count);
  target.Height = 1;
  DecompressLZW(stream, target, [&](const std::string& m) { warnings.push_back(m); });
  EXPECT_EQ(stream.Position(), stream.Size());
  return pixels;
}

TEST(ReferenceIndexes, WuffsBareLzwStreamsThroughOurDecoderAndEncoders) {
  const struct {
    const char* stream;
    const char* expected;
  } kStreams[] = {
      {"bricks-dither.indexes.giflzw", "bricks-dither.indexes"},
      {"bricks-gray.indexes.giflzw", "bricks-gray.indexes"},
      {"bricks-nodither.indexes.giflzw", "bricks-nodither.indexes"},
      {"pi.txt.giflzw", "pi.txt"},
  };
  for (const auto& c : kStreams) {
    SCOPED_TRACE(c.stream);
    const Bytes lzw = ReadFile(CorpusPath(std::string("wuffs/") + c.stream));
    const Bytes expected = ReadFile(CorpusPath(std::string("wuffs/") + c.expected));
    ASSERT_GT(lzw.size(), 1u);
    std::vector<std::string> warnings;
    EXPECT_EQ(Decode(Framed(lzw), expected.size(), warnings), expected);
    EXPECT_TRUE(warnings.empty()) << corpus::Join(warnings);

    // Our encoders on the same values, at the file's minimum code size, decode back to them.
    TEncodeSource source;
    source.Pixels = expected.data();
    source.Width = static_cast<int>(expected.size());
    source.Height = 1;
    source.BitsPerPixel = lzw[0];
    source.ColorLimit = 1 << lzw[0];
    for (auto compress : {&CompressLZW, &CompressRLE}) {
      TMemoryStream out;
      compress(out, source);
      Bytes written(out.Memory(), out.Memory() + out.Size());
      EXPECT_EQ(written[0], lzw[0]);
      warnings.clear();
      EXPECT_EQ(Decode(written, expected.size(), warnings), expected);
      EXPECT_TRUE(warnings.empty()) << corpus::Join(warnings);
      if (compress == &CompressLZW) {  // a hashed LZW should be about as tight as the reference encoder
        EXPECT_LT(written.size(), lzw.size() * 11 / 10) << "ours " << written.size() << ", wuffs' " << lzw.size();
      }
    }
  }
}

TEST(ReferenceIndexes, RegularAndInterlacedEncodingsDecodeAlike) {
  const struct {
    const char* regular;
    const char* interlaced;
  } kPairs[] = {
      {"wuffs/hippopotamus.regular.gif", "wuffs/hippopotamus.interlaced.gif"},
      {"go/video-001.gif", "go/video-001.interlaced.gif"},
  };
  for (const auto& pair : kPairs) {
    SCOPED_TRACE(pair.interlaced);
    Loaded regular = LoadClean(pair.regular);
    Loaded interlaced = LoadClean(pair.interlaced);
    auto a = corpus::ImageFrames(*regular.gif);
    auto b = corpus::ImageFrames(*interlaced.gif);
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_FALSE(a[0]->GetInterlaced());
    EXPECT_TRUE(b[0]->GetInterlaced());
    EXPECT_EQ(corpus::Pixels(*a[0]), corpus::Pixels(*b[0]));
  }
}

TEST(ReferenceIndexes, WuffsTruncatedInterlacedFileKeepsTheRowsItHas) {
  // hippopotamus.interlaced.truncated.gif is the interlaced file cut at 1024 bytes: it loads without an
  // exception, and every pixel is either the full file's or the fill value 0.
  Loaded full = LoadClean("wuffs/hippopotamus.interlaced.gif");
  Loaded cut = corpus::LoadFile(CorpusPath("wuffs/hippopotamus.interlaced.truncated.gif"));
  ASSERT_TRUE(cut.ok()) << cut.error;
  auto a = corpus::ImageFrames(*full.gif);
  auto b = corpus::ImageFrames(*cut.gif);
  ASSERT_EQ(b.size(), 1u);
  const Bytes want = corpus::Pixels(*a[0]), got = corpus::Pixels(*b[0]);
  ASSERT_EQ(got.size(), want.size());
  std::size_t same = 0;
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (got[i] == want[i]) {
      ++same;
    } else {
      ASSERT_EQ(got[i], 0) << "pixel " << i;
    }
  }
  EXPECT_GT(same, 0u);
}

// NIE: 8-byte magic 6E C3 AF 45 FF 62 6E 34, u32le width, u32le height, then B, G, R, A (not premultiplied).
testsupport::RgbaCanvas ReadNie(const std::string& path) {
  const Bytes nie = ReadFile(path);
  testsupport::RgbaCanvas canvas;
  if (nie.size() < 16) return canvas;
  canvas.Width = nie[8] | nie[9] << 8 | nie[10] << 16 | nie[11] << 24;
  canvas.Height = nie[12] | nie[13] << 8 | nie[14] << 16 | nie[15] << 24;
  for (std::size_t i = 16; i + 3 < nie.size(); i += 4) {
    canvas.Pixels.push_back(nie[i + 2]);
    canvas.Pixels.push_back(nie[i + 1]);
    canvas.Pixels.push_back(nie[i]);
    canvas.Pixels.push_back(nie[i + 3]);
  }
  return canvas;
}

TEST(ReferenceIndexes, WuffsAnimatedRedBlueCanvases) {
  Loaded loaded = LoadClean("wuffs/animated-red-blue.gif");
  const auto shown = testsupport::CompositeFrames(*loaded.gif, true);
  ASSERT_EQ(shown.size(), 4u);
  for (int k = 0; k < 4; ++k) {
    const std::string name = "wuffs/animated-red-blue.00000" + std::to_string(k) + ".nie";
    SCOPED_TRACE(name);
    std::string where;
    EXPECT_TRUE(testsupport::SameRgba(shown[static_cast<std::size_t>(k)], ReadNie(CorpusPath(name)), &where)) << where;
  }
}

}  // namespace
