// SPDX-License-Identifier: GPL-2.0-or-later
// TIFF, SVG, HEIF, AVIF and JPEG XL through korvana-picture-decode, the boxed child: each fixture of
// tests/data/boxed (made by Debian's tools, see make-fixtures.sh there) decodes to the pixels another decoder
// gives it at test time (ImageMagick, CairoSVG, heif-convert, avifdec, djxl, each writing a PNG that our PNG reader
// lays over white as the boxed reader does); a TIFF's pages and an AVIF sequence's images are frames; a size beyond the
// limit is refused from the header reply; stand-in decoders that crash, hang, lie or babble end in one clean error.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "converter/Converter.h"
#include "converter/SettingsView.h"
#include "platform/Bitmap.h"
#include "platform/BoxedPicture.h"
#include "platform/Canvas.h"
#include "platform/Errors.h"
#include "platform/Graphic.h"
#include "platform/PngImage.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testsupport::DataPath;
using testsupport::PixelsOf;
using testsupport::TempDir;

std::string Fixture(const std::string& name) { return DataPath("boxed/" + name); }

// The picture as our registry reads it (frame chosen as the converter chooses it).
TBitmap ReadBoxed(const std::string& path, int frame = 0, const TMetafileRendering& rendering = {},
                  const TPictureLimits& limits = {}) {
  TPicture picture;
  picture.Limits = limits;
  picture.Metafiles = rendering;
  picture.OnLoading = [frame](TGraphic& graphic) {
    if (auto* boxed = dynamic_cast<TBoxedPicture*>(&graphic)) boxed->SetFrame(frame);
  };
  picture.LoadFromFile(path);
  TBitmap bitmap;
  bitmap.Assign(*picture.Graphic());
  return bitmap;
}

// The largest difference of any channel of any pixel; -1 when the sizes differ.
int LargestDifference(const TBitmap& a, const TBitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return -1;
  const std::vector<TColor> pa = PixelsOf(a), pb = PixelsOf(b);
  int largest = 0;
  for (std::size_t i = 0; i < pa.size(); ++i)
    for (const int shift : {0, 8, 16})
      largest = std::max(largest, std::abs(int((pa[i] >> shift) & 255) - int((pb[i] >> shift) & 255)));
  return largest;
}

TEST(BoxedPicture, EachKindDecodesToThePixelsAnotherDecoderGives) {
  struct Case {
    const char* fixture;
    int frame;
    // The other decoder: {in} and {out} (a PNG) are filled in.
    const char* reference;
    // Largest channel difference allowed: libtiff's RGBA interface premultiplies alpha and scales 16 bits (and
    // 16-bit palettes) by dropping the low byte, where ImageMagick rounds.
    int tolerance;
  };
  const Case cases[] = {
      {"rgb.tif", 0, "/usr/bin/convert '{in}[0]' png24:'{out}'", 0},
      {"tiled-lzw.tif", 0, "/usr/bin/convert '{in}[0]' png24:'{out}'", 0},
      {"grey16.tif", 0, "/usr/bin/convert '{in}[0]' -depth 8 png24:'{out}'", 1},
      {"bilevel.tif", 0, "/usr/bin/convert '{in}[0]' png24:'{out}'", 0},
      {"palette.tif", 0, "/usr/bin/convert '{in}[0]' png24:'{out}'", 1},
      {"cmyk.tif", 0, "/usr/bin/convert '{in}[0]' -colorspace sRGB png24:'{out}'", 1},
      {"alpha.tif", 0, "/usr/bin/convert '{in}[0]' -background white -flatten png24:'{out}'", 2},
      {"pages.tif", 1, "/usr/bin/convert '{in}[1]' png24:'{out}'", 0},
      {"pages.tif", 2, "/usr/bin/convert '{in}[2]' -depth 8 png24:'{out}'", 1},
      {"sized.svg", 0, "/usr/bin/python3 -c 'import cairosvg; cairosvg.svg2png(url=\"{in}\", write_to=\"{out}\")'", 0},
      {"ramp.heic", 0, "heif-convert '{in}' '{out}' >/dev/null", 0},
      {"alpha.heic", 0, "heif-convert '{in}' '{out}' >/dev/null", 0},
      {"ramp.avif", 0, "avifdec '{in}' '{out}' >/dev/null", 0},
      {"sequence.avif", 1, "avifdec --index 1 '{in}' '{out}' >/dev/null", 0},
      {"ramp.jxl", 0, "djxl '{in}' '{out}' >/dev/null 2>&1", 0},
      {"lossy.jxl", 0, "djxl '{in}' '{out}' >/dev/null 2>&1", 0},
      {"grey.jxl", 0, "djxl '{in}' '{out}' >/dev/null 2>&1", 0},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fixture) + " frame " + std::to_string(c.frame));
    const std::string out = dir.File("reference.png");
    fs::remove(out);
    std::string command = c.reference;
    command.replace(command.find("{in}"), 4, Fixture(c.fixture));
    command.replace(command.find("{out}"), 5, out);
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    // The stored values: the boxed kinds hand out theirs as decoded (their profiles are not converted yet), where
    // the reference decoders tag their PNGs with the file's profile (djxl's gamma 2.2, say).
    TPngImage png;
    png.SetPictureReading({.ColourManagement = false});
    png.LoadFromFile(out);
    TBitmap reference;
    reference.Assign(png);

    const TBitmap ours = ReadBoxed(Fixture(c.fixture), c.frame);
    EXPECT_EQ(ours.PixelFormat(), pf24bit);
    EXPECT_LE(LargestDifference(ours, reference), c.tolerance) << ours.Width() << " x " << ours.Height();
    EXPECT_GE(LargestDifference(ours, reference), 0);
  }
}

// The pixels our PNG reader gives for the PNG that command writes at {out} (after {in} is filled in).
TBitmap Reference(const std::string& commandTemplate, const std::string& in, const std::string& out) {
  std::string command = commandTemplate;
  command.replace(command.find("{in}"), 4, in);
  command.replace(command.find("{out}"), 5, out);
  fs::remove(out);
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  TPngImage png;
  png.SetPictureReading({.ColourManagement = false});  // the stored values, as above
  png.LoadFromFile(out);
  TBitmap bitmap;
  bitmap.Assign(png);
  return bitmap;
}

TEST(BoxedPicture, EveryTiffOrientationAndAvifTurnGiveTheUprightPicture) {
  TempDir dir;
  const TBitmap upright = ReadBoxed(Fixture("rgb.tif"));
  // Each orientation tag over the stored pixels that show the upright picture under it (ImageMagick's -orient
  // only writes the tag).
  const char* const kStored[] = {"",           "-flop",       "-rotate 180", "-flip",
                                 "-transpose", "-rotate 270", "-transverse", "-rotate 90"};
  const char* const kNames[] = {"TopLeft", "TopRight", "BottomRight", "BottomLeft",
                                "LeftTop", "RightTop", "RightBottom", "LeftBottom"};
  for (int orientation = 1; orientation <= 8; ++orientation) {
    SCOPED_TRACE("TIFF orientation " + std::to_string(orientation));
    const std::string tiff = dir.File("turned.tif");
    const std::string command = std::string("/usr/bin/convert '") + Fixture("rgb.tif") + "' " +
                                kStored[orientation - 1] + " -orient " + kNames[orientation - 1] + " '" + tiff + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    EXPECT_EQ(LargestDifference(ReadBoxed(tiff), upright), 0);
    // Kept as stored: the pixels ImageMagick reads, which it does not turn.
    TPicture picture;
    picture.OnLoading = [](TGraphic& graphic) { dynamic_cast<TBoxedPicture&>(graphic).SetAutoOrient(false); };
    picture.LoadFromFile(tiff);
    TBitmap stored;
    stored.Assign(*picture.Graphic());
    EXPECT_EQ(LargestDifference(stored, Reference("/usr/bin/convert '{in}' png24:'{out}'", tiff, dir.File("s.png"))),
              0);
  }
  // AVIF's irot (quarter turns anticlockwise) and imir, one after the other, as libheif's heif-convert shows them.
  const std::string ramp = dir.File("ramp.png");
  ASSERT_EQ(std::system(("/usr/bin/convert '" + Fixture("rgb.tif") + "' '" + ramp + "'").c_str()), 0);
  for (const char* transform :
       {"--irot 1", "--irot 2", "--irot 3", "--imir 0", "--imir 1", "--irot 1 --imir 0", "--irot 3 --imir 1"}) {
    SCOPED_TRACE(transform);
    const std::string avif = dir.File("turned.avif");
    const std::string command = "avifenc -l " + std::string(transform) + " '" + ramp + "' '" + avif + "' >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    EXPECT_EQ(LargestDifference(ReadBoxed(avif),
                                Reference("heif-convert '{in}' '{out}' >/dev/null", avif, dir.File("h.png"))),
              0);
  }
}

TEST(BoxedPicture, AnSvgWithOnlyAViewBoxIsFittedIntoTheSquareOfItsLongerSide) {
  // viewBox 0 0 8 4, its left half black, the rest bare (white once laid over the ground).
  const TBitmap drawing = ReadBoxed(Fixture("viewbox.svg"));
  ASSERT_EQ(drawing.Width(), 2048);
  ASSERT_EQ(drawing.Height(), 1024);
  const std::vector<TColor> pixels = PixelsOf(drawing);
  EXPECT_EQ(pixels[0], clBlack);
  EXPECT_EQ(pixels[1023], clBlack);
  EXPECT_EQ(pixels[1024], clWhite);
  EXPECT_EQ(pixels.back(), clWhite);
}

TEST(BoxedPicture, AnSvgLoadsNothingBesideItsOwnBytes) {
  // Black pictures beside the drawing (gdk-pixbuf, which librsvg loads images with, reads both kinds), named by
  // absolute path and by file URL: none is drawn.
  TempDir dir;
  const std::string black = dir.File("black.bmp"), png = dir.File("black.png");
  TBitmap picture(4, 4, pf24bit);
  picture.Canvas().Brush.Color = clBlack;
  picture.Canvas().FillRect(Rect(0, 0, 4, 4));
  picture.SaveToFile(black);
  ASSERT_EQ(std::system(("/usr/bin/convert -size 4x4 xc:black '" + png + "'").c_str()), 0);
  for (const std::string& href : {black, "file://" + black, png, "file://" + png}) {
    SCOPED_TRACE(href);
    const std::string svg = dir.File("refers.svg");
    testsupport::WriteFile(svg, [&] {
      const std::string text =
          "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
          "width='4' height='4'><image width='4' height='4' xlink:href='" +
          href + "'/></svg>";
      return std::vector<std::uint8_t>(text.begin(), text.end());
    }());
    EXPECT_EQ(PixelsOf(ReadBoxed(svg)), std::vector<TColor>(16, clWhite));
  }
}

TEST(BoxedPicture, ReaderIsChosenByContentWhateverTheName) {
  struct Case {
    const char* fixture;
    const char* name;
    const char* className;
  };
  const Case cases[] = {
      {"rgb.tif", "scan.TIFF", "TTiffImage"},     {"sized.svg", "drawing.png", "TSvgImage"},
      {"ramp.heic", "phone.jpg", "THeifImage"},   {"ramp.avif", "photo.heif", "TAvifImage"},
      {"ramp.jxl", "photo", "TJxlImage"},         {"sequence.avif", "seq.bin", "TAvifImage"},
      {"viewbox.svg", "icon.svg", "TSvgImage"},   {"pages.tif", "pages.gif", "TTiffImage"},
      {"alpha.heic", "alpha.HEIC", "THeifImage"}, {"grey.jxl", "grey.jxl", "TJxlImage"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File(c.name);
    fs::copy_file(Fixture(c.fixture), path, fs::copy_options::overwrite_existing);
    EXPECT_EQ(TPicture::ClassBySignature(path), c.className);
    TPicture picture;
    picture.LoadFromFile(path);
    EXPECT_EQ(picture.Graphic()->ClassName(), c.className);
  }
  // The signatures on their own: the SVG text sniff and the ISO brands.
  const auto is = [](bool (*test)(const std::uint8_t*, std::size_t), const std::string& head) {
    return test(reinterpret_cast<const std::uint8_t*>(head.data()), head.size());
  };
  EXPECT_TRUE(is(IsSvg, "\xEF\xBB\xBF  <svg xmlns='http://www.w3.org/2000/svg'/>"));
  EXPECT_TRUE(is(IsSvg, "<?xml version='1.0'?>\n<!-- a comment -->\n<svg>"));
  EXPECT_FALSE(is(IsSvg, "<?xml version='1.0'?><html><body/></html>"));
  EXPECT_FALSE(is(IsSvg, "text that mentions <svg later"));
  EXPECT_TRUE(is(IsHeif, std::string("\0\0\0\x18"
                                     "ftypmif1\0\0\0\0",
                                     16)));
  EXPECT_FALSE(is(IsHeif, std::string("\0\0\0\x18"
                                      "ftypisom\0\0\0\0",
                                      16)));
  EXPECT_TRUE(is(IsAvif, std::string("\0\0\0\x18"
                                     "ftypavis\0\0\0\0",
                                     16)));
  EXPECT_TRUE(is(IsJxl, std::string("\0\0\0\x0CJXL \x0D\x0A\x87\x0A", 12)));
  EXPECT_TRUE(is(IsTiff, std::string("MM\0*", 4)));
  EXPECT_FALSE(is(IsTiff, std::string("MM\0\0", 4)));
}

class TBoxedConverterTest : public ::testing::Test {
 protected:
  TSettingsView View;
  TConverter Converter{View};
  TempDir Dir;
};

TEST_F(TBoxedConverterTest, TiffPagesAndAvifImagesAreFramesAsAGifsAre) {
  EXPECT_EQ(TConverter::PictureFrameCount(Fixture("pages.tif")), 3);
  EXPECT_EQ(TConverter::PictureFrameCount(Fixture("sequence.avif")), 2);
  EXPECT_EQ(TConverter::PictureFrameCount(Fixture("rgb.tif")), 1);
  EXPECT_EQ(TConverter::PictureFrameCount(Fixture("sized.svg")), 1);

  Converter.LoadPicture(Fixture("pages.tif"), 1);
  EXPECT_EQ(Converter.SourceSize().X, 20);
  EXPECT_EQ(Converter.SourceSize().Y, 12);
  EXPECT_EQ(PixelsOf(Converter.SourceBitmap()), PixelsOf(ReadBoxed(Fixture("pages.tif"), 1)));
  Converter.LoadPicture(Fixture("pages.tif"), 0);
  EXPECT_EQ(Converter.SourceSize().X, 32);

  // A frame the file does not have names the file and how many it has; the picture shown stays.
  try {
    Converter.LoadPicture(Fixture("pages.tif"), 3);
    ADD_FAILURE() << "frame 3 of 3 loaded";
  } catch (const EInvalidGraphic& e) {
    EXPECT_EQ(e.Detail(), "TIFF image could not be decoded: no page 3 (the file has 3)");
    EXPECT_EQ(e.FileName(), Fixture("pages.tif"));
  }
  EXPECT_EQ(Converter.SourceSize().X, 32);
  // A drawing has frame 0 only, as any other still picture.
  EXPECT_THROW(Converter.LoadPicture(Fixture("sized.svg"), 1), EInvalidGraphic);
}

// A TIFF of one strip whose header claims width x height pixels of 8-bit grey, with no pixel data to speak of.
std::vector<std::uint8_t> TiffClaiming(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> b = {'I', 'I', 42, 0, 8, 0, 0, 0};
  const auto u16 = [&](unsigned v) {
    b.push_back(std::uint8_t(v));
    b.push_back(std::uint8_t(v >> 8));
  };
  const auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
  };
  const auto entry = [&](unsigned tag, unsigned type, std::uint32_t value) {
    u16(tag);
    u16(type);
    u32(1);
    if (type == 3) {
      u16(value);
      u16(0);
    } else {
      u32(value);
    }
  };
  u16(8);
  entry(256, 4, width);   // ImageWidth
  entry(257, 4, height);  // ImageLength
  entry(258, 3, 8);       // BitsPerSample
  entry(259, 3, 1);       // no compression
  entry(262, 3, 1);       // black is zero
  entry(273, 4, 122);     // StripOffsets
  entry(278, 4, height);  // RowsPerStrip
  entry(279, 4, 4);       // StripByteCounts
  u32(0);
  u32(0);  // the four bytes of the strip
  return b;
}

TEST(BoxedPicture, AHeaderBeyondTheLimitIsRefusedBeforeAnyPixelIsSent) {
  TempDir dir;
  const std::string path = dir.File("claims.tif");
  testsupport::WriteFile(path, TiffClaiming(100000, 90000));
  TPictureLimits limits;
  limits.MaxPixels = 1 << 20;
  TConverter::TReadSettings settings;
  settings.Limits = limits;
  testsupport::ExpectRaises<EInvalidGraphic>(
      [&] { TConverter::ReadPicture(path, settings); },
      path + ": Picture is too large (100000 x 90000; the limit is 1 million pixels)");
  // The stand-in that sends pixels without waiting is stopped at its header: no picture-sized memory is taken
  // (its 40 GB would fail the allocation) and the error is the limit's.
  TMetafileRendering rendering;
  rendering.Renderers.Pictures = KORVANA_STAND_INS "/picture-stand-in-huge";
  testsupport::ExpectRaises<EInvalidGraphic>([&] { ReadBoxed(path, 0, rendering, limits); },
                                             "Picture is too large (100000 x 100000; the limit is 1 million pixels)");
}

TEST(BoxedPicture, EveryMisbehaviourOfTheDecoderEndsInOneCleanError) {
  struct Case {
    const char* standIn;
    const char* message;
  };
  const Case cases[] = {
      {"crash", "TIFF image could not be decoded (the decoder ended with signal 9)"},
      {"hang", "TIFF image could not be decoded (the decoder ran out of time)"},
      {"long", "TIFF image is not valid"},
      {"garbage", "TIFF image is not valid"},
      {"refuse", "TIFF image could not be decoded: stand-in refuses"},
      {"count", "TIFF image is not valid"},
      {"missing", "TIFF images cannot be read: the decoder program is missing"},
  };
  TempDir dir;
  const std::string path = dir.File("rgb.tif");
  fs::copy_file(Fixture("rgb.tif"), path);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.standIn);
    TMetafileRendering rendering;
    rendering.Renderers.Pictures = std::string(KORVANA_STAND_INS "/picture-stand-in-") + c.standIn;
    rendering.Limits.WallMilliseconds = 1000;
    testsupport::ExpectRaises<EInvalidGraphic>([&] { ReadBoxed(path, 0, rendering); }, c.message);
  }
  // A well-behaved one is read, frames and all.
  TMetafileRendering rendering;
  rendering.Renderers.Pictures = KORVANA_STAND_INS "/picture-stand-in-green";
  const TBitmap green = ReadBoxed(path, 0, rendering);
  EXPECT_EQ(PixelsOf(green), std::vector<TColor>(16, RGB(0, 255, 0)));
}

// Replies as the parent reads them, whatever pieces the pipe cuts them into.
TEST(BoxedPicture, RepliesReadTheSameInPiecesOfAnySize) {
  const auto u32 = [](std::vector<std::uint8_t>& b, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
  };
  const auto header = [&](std::uint32_t w, std::uint32_t h, std::uint32_t frames, std::uint64_t count) {
    std::vector<std::uint8_t> b = {'K', 'P', 'D', 'H'};
    u32(b, w, 4);
    u32(b, h, 4);
    u32(b, frames, 4);
    u32(b, 0, 4);
    u32(b, count, 8);
    return b;
  };
  const auto error = [&](const std::string& text) {
    std::vector<std::uint8_t> b = {'K', 'P', 'D', 'E'};
    u32(b, text.size(), 4);
    b.insert(b.end(), text.begin(), text.end());
    return b;
  };
  // Blue, half-transparent green, clear red, opaque grey (blue, green, red, alpha).
  const std::vector<std::uint8_t> pixels = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 30, 20, 10, 255};
  struct Case {
    const char* name;
    std::vector<std::uint8_t> reply;
    const char* message;  // "" for a picture
  };
  const Case cases[] = {
      {"picture", testsupport::Concat({header(2, 2, 3, 16), pixels}), ""},
      {"error", error("the file is cut short"), "TIFF image could not be decoded: the file is cut short"},
      {"error after the header", testsupport::Concat({header(2, 2, 1, 16), error("no page 1")}),
       "TIFF image could not be decoded: no page 1"},
      {"pixels short", testsupport::Concat({header(2, 2, 1, 16), std::vector<std::uint8_t>(15, 0)}),
       "TIFF image is not valid"},
      {"a byte too many", testsupport::Concat({header(2, 2, 1, 16), pixels, {0}}), "TIFF image is not valid"},
      {"count not the size's", testsupport::Concat({header(2, 2, 1, 17), pixels, {0}}), "TIFF image is not valid"},
      {"no frame", testsupport::Concat({header(2, 2, 0, 16), pixels}), "TIFF image is not valid"},
      {"beyond the limit", header(300, 300, 1, 360000), "Picture is too large (300 x 300; the limit is 65536 pixels)"},
      {"another magic", {'K', 'M', 'F', 'R', 0, 0, 0, 0}, "TIFF image is not valid"},
      {"nothing", {}, "TIFF image is not valid"},
  };
  TPictureLimits limits;
  limits.MaxPixels = 1 << 16;
  for (const Case& c : cases) {
    for (const std::size_t piece : {std::size_t(1), std::size_t(3), std::size_t(28), std::size_t(4096)}) {
      SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
      int frames = 0;
      if (*c.message != 0) {
        testsupport::ExpectRaises<EInvalidGraphic>(
            [&] { ReadPictureReply("TIFF", c.reply.data(), c.reply.size(), piece, limits, false, frames); }, c.message);
        continue;
      }
      const TBitmap picture = ReadPictureReply("TIFF", c.reply.data(), c.reply.size(), piece, limits, false, frames);
      EXPECT_EQ(frames, 3);
      EXPECT_EQ(PixelsOf(picture), (std::vector<TColor>{RGB(0, 0, 255), RGB(127, 255, 127), clWhite, RGB(10, 20, 30)}));
    }
  }
}

TEST(BoxedPicture, DamagedFilesAndTheRegressionsFailWithOneLineNamingTheFile) {
  struct Case {
    const char* file;   // under tests/data
    std::size_t keep;   // bytes kept, 0 for all
    const char* start;  // the message's start after the file's name
  };
  const Case cases[] = {
      {"boxed/rgb.tif", 20, "TIFF image could not be decoded: "},
      {"boxed/ramp.heic", 300, "HEIF image could not be decoded: libheif: "},
      {"boxed/ramp.avif", 300, "AVIF image could not be decoded: libavif: "},
      {"boxed/ramp.jxl", 40, "JPEG XL image could not be decoded: libjxl: "},
      {"boxed/sized.svg", 120, "SVG image could not be decoded: librsvg: "},
      // Grids larger than their pictures, for which libheif took gigabytes and seconds.
      {"regress/heif-grid-larger-than-its-picture.heic", 0,
       "HEIF image could not be decoded: a grid of 30326 x 25393 is larger than the picture allows"},
      {"regress/heif-thin-picture-grid-of-gigabytes.heic", 0,
       "HEIF image could not be decoded: a grid of 24112 x 23320 is larger than the picture allows"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::vector<std::uint8_t> bytes = testsupport::ReadFile(DataPath(c.file));
    ASSERT_FALSE(bytes.empty());
    if (c.keep != 0) bytes.resize(c.keep);
    const std::string path = dir.File(fs::path(c.file).filename().string());
    testsupport::WriteFile(path, bytes);
    try {
      TConverter::ReadPicture(path, {});
      ADD_FAILURE() << "loaded";
    } catch (const EInvalidGraphic& e) {
      const std::string message = e.Message();
      EXPECT_EQ(message.rfind(path + ": " + c.start, 0), 0u) << message;
      EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    }
  }
}

TEST(BoxedPicture, AHeifOfACodecThisBuildLacksSaysWhichItIs) {
  struct Case {
    const char* itemType;  // in place of hvc1, the HEVC image's item type
    const char* codec;
  };
  const Case cases[] = {{"jpeg", "JPEG"}, {"avc1", "AVC (H.264)"}, {"j2k1", "JPEG 2000"}, {"vvc1", "VVC (H.266)"}};
  TempDir dir;
  const std::vector<std::uint8_t> heic = testsupport::ReadFile(Fixture("ramp.heic"));
  const std::string hevc = "hvc1";
  const auto at = std::search(heic.begin(), heic.end(), hevc.begin(), hevc.end());
  ASSERT_NE(at, heic.end());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.itemType);
    std::vector<std::uint8_t> other = heic;
    std::copy(c.itemType, c.itemType + 4, other.begin() + (at - heic.begin()));
    const std::string path = dir.File("other.heic");
    testsupport::WriteFile(path, other);
    testsupport::ExpectRaises<EInvalidGraphic>(
        [&] { ReadBoxed(path); }, std::string("HEIF image could not be decoded: the picture is coded in ") + c.codec +
                                      ", which this build does not decode (it decodes HEVC and AV1)");
  }
}

TEST(BoxedPicture, TheDecoderRunsBoxedAndSaysWithWhat) {
  const std::string status = PictureDecoderStatus(DefaultMetafileRenderers().Pictures);
  ASSERT_FALSE(status.empty());
  EXPECT_NE(status.find("seccomp"), std::string::npos) << status;
  EXPECT_NE(status.find("NoNewPrivs:\t1"), std::string::npos) << status;
  for (const char* library : {"LIBTIFF", "librsvg", "libheif", "libde265", "libavif", "dav1d", "libjxl"})
    EXPECT_NE(status.find(library), std::string::npos) << library << " in " << status;
}

}  // namespace
