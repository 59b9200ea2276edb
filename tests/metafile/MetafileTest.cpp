// SPDX-License-Identifier: GPL-2.0-or-later
// Metafiles drawn through the real renderer: the fixtures written by libUEMF (see tests/tools/metafile-fixtures.c)
// are 100 x 80 pixels, a red rectangle over (20,10)-(60,50) and a blue one over (70,55)-(95,75) on nothing.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>

#include "converter/Converter.h"
#include "converter/SettingsView.h"
#include "gifimage/document/Extensions.h"
#include "gifimage/document/GIFImageDocument.h"
#include "gifimage/document/GIFItem.h"
#include "platform/Bitmap.h"
#include "platform/Canvas.h"
#include "platform/ChildProcess.h"
#include "platform/Errors.h"
#include "platform/MetafileProtocol.h"
#include "platform/MetafileRendering.h"
#include "tests/metafile/MetafileBytes.h"
#include "tests/metafile/MetafileFixtures.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace metafiletest;

// Loads the fixture metafiles from disk and follows them through TPicture, canvas drawing, bitmap
// and GIF frame assignment and the converter, checking the same probe points at each stage. A
// probe inside a shape must have that shape's colour; one outside must show the background, white,
// the chosen ground or the transparent index, depending on the stage. WriteFile puts changed
// copies and damaged files into the folder that Fixtures() fills on first use. The last tests turn
// to damaged files and random records, where a clear EInvalidGraphic is expected or allowed.
void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

const char* const kFixtures[] = {"shapes.emf", "shapes.wmf", "windowext.wmf"};

constexpr TColor kRed = RGB(255, 0, 0), kBlue = RGB(0, 0, 255);

// Points of the 100 x 80 picture at least two pixels away from a shape's edge, with what lies there (clNone:
// nothing, the background shows).
struct Probe {
  int x, y;
  TColor colour;
};
// The points close to an edge catch a shape that is shifted or scaled wrongly: (18,30) and (62,30)
// lie just left and right of the red rectangle, (40,52) just below it, (68,65) and (82,53) just
// left of and above the blue one.
const Probe kProbes[] = {
    {30, 30, kRed},   {22, 12, kRed},   {57, 47, kRed},   {80, 65, kBlue},  {92, 72, kBlue},
    {5, 5, clNone},   {18, 30, clNone}, {62, 30, clNone}, {40, 52, clNone}, {68, 65, clNone},
    {97, 77, clNone}, {82, 53, clNone}, {97, 2, clNone},  {2, 77, clNone},
};

TEST(Metafile, FixturesLoadByExtensionWithTheirSize) {
  struct Case {
    const char* file;
    bool enhanced;
  };
  const Case cases[] = {{"shapes.emf", true}, {"shapes.wmf", false}, {"windowext.wmf", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // The second value is only a switch for the branch below; its text never becomes part of a
    // file name.
    for (const char* suffix : {"", ".upper"}) {
      std::string path = Fixture(c.file);
      if (*suffix) {  // the extension counts whatever its letter case
        // Only the extension changes case: shapes.emf becomes shapes.EMF, in the same folder.
        std::string upper =
            std::string(c.file).substr(0, std::string(c.file).find('.')) + (c.enhanced ? ".EMF" : ".WMF");
        path = Fixtures().File(upper);
        // The fixture is read in full before WriteFile opens its target, so this also works where
        // both names mean the same file.
        WriteFile(path, ReadFile(Fixture(c.file)));
      }
      TPicture picture;
      picture.LoadFromFile(path);
      // Fatal, because the lines below dereference the graphic.
      ASSERT_NE(picture.Graphic(), nullptr);
      EXPECT_EQ(picture.Graphic()->ClassName(), "TMetafile");
      EXPECT_EQ(picture.Width(), 100);
      EXPECT_EQ(picture.Height(), 80);
      // static_cast checks nothing at run time; it is valid only because the graphic is a
      // TMetafile.
      EXPECT_EQ(static_cast<TMetafile*>(picture.Graphic())->Enhanced(), c.enhanced);
    }
  }
  bool emf = false, wmf = false;
  for (const auto& f : TPicture::FileFormats()) {
    // One registered format has to match in extension, description and class name together; |=
    // keeps a match found earlier in the loop.
    emf |= f.Extension == "emf" && f.Description == "Enhanced Metafiles" && f.ClassName == "TMetafile";
    wmf |= f.Extension == "wmf" && f.Description == "Metafiles" && f.ClassName == "TMetafile";
  }
  EXPECT_TRUE(emf);
  EXPECT_TRUE(wmf);
}

TEST(Metafile, DrawingPaintsTheShapesOverTheCanvasAtAnySize) {
  struct Size {
    int width, height;
  };
  for (const char* file : kFixtures) {
    TMetafile metafile;
    metafile.LoadFromFile(Fixture(file));
    // Original size, doubled, and stretched to one and a half times the width at half the height,
    // so that the two directions scale independently.
    for (const Size size : {Size{100, 80}, Size{200, 160}, Size{150, 40}}) {
      for (const TColor background : {clWhite, clBlack, RGB(10, 200, 30)}) {
        SCOPED_TRACE(testing::Message() << file << " at " << size.width << " x " << size.height << " over " << std::hex
                                        << background);
        // Drawn at an offset into a larger canvas: the canvas around the picture stays as it was.
        TBitmap bitmap(size.width + 20, size.height + 20, pf24bit);
        // The background goes down before the metafile, since the probes outside the shapes expect
        // to see it through the drawing.
        bitmap.Canvas().Brush.Color = background;
        bitmap.Canvas().FillRect(Rect(0, 0, bitmap.Width(), bitmap.Height()));
        bitmap.Canvas().StretchDraw(Rect(10, 10, 10 + size.width, 10 + size.height), metafile);
        for (const Probe& p : kProbes) {
          // Scales the probe from the 100 x 80 picture and adds the offset of 10: (30,30) lands on
          // (70,70) at 200 x 160 and on (55,25) at 150 x 40.
          const int x = 10 + p.x * size.width / 100, y = 10 + p.y * size.height / 80;
          // Probes two pixels off an edge stay inside after shrinking only if the shrink keeps them two pixels away.
          if (size.width < 100 && (p.x == 22 || p.x == 57 || p.x == 18 || p.x == 62 || p.x == 68 || p.x == 92))
            continue;
          // At 40 rows the heights are halved: y 52 becomes row 26, right beside the red edge at
          // 25, where the result may depend on how the edge is rounded or smoothed.
          if (size.height < 80 && (p.y == 12 || p.y == 47 || p.y == 52 || p.y == 53 || p.y == 72)) continue;
          EXPECT_EQ(bitmap.GetPixelColor(x, y), p.colour == clNone ? background : p.colour) << p.x << "," << p.y;
        }
        // Both points lie in the 10-pixel margin around the picture, one before its top left
        // corner and one past its bottom right.
        EXPECT_EQ(bitmap.GetPixelColor(5, 5), background);
        EXPECT_EQ(bitmap.GetPixelColor(bitmap.Width() - 5, bitmap.Height() - 5), background);
      }
    }
  }
}

// Found by fuzz_metafile_render: text that makes libemf2svg look a font up, after which it called FcFini while
// librsvg's fonts were in use; fontconfig's assertion aborted the renderer. The file's coordinates are absurd, so it
// is refused all the same, but by the renderer's own answer (exit status 1), not by an abort.
TEST(Metafile, TextWhoseFontLibemf2svgLooksUpDoesNotAbortTheRenderer) {
  const Bytes emf = ReadFile(testsupport::DataPath("regress/emf-text-fcfini-abort.emf"));
  ASSERT_FALSE(emf.empty());
  const TChildResult r = RunChildProcess(DefaultMetafileRenderers().Enhanced,
                                         RenderRequest(metafileprotocol::KindEnhanced, 96, 80, emf), TChildLimits{});
  EXPECT_EQ(r.End, ceExited);
}

TEST(Metafile, AssignedToABitmapGivesTheShapesOverWhiteOrTheGround) {
  for (const char* file : kFixtures) {
    SCOPED_TRACE(file);
    TMetafile metafile;
    metafile.LoadFromFile(Fixture(file));
    // Starts with another size and pixel format, so the checks below show that Assign replaces
    // both.
    TBitmap bitmap(3, 3, pf8bit);
    bitmap.Assign(metafile);
    EXPECT_EQ(bitmap.Width(), 100);
    EXPECT_EQ(bitmap.Height(), 80);
    EXPECT_EQ(bitmap.PixelFormat(), pf24bit);
    for (const Probe& p : kProbes)
      EXPECT_EQ(bitmap.GetPixelColor(p.x, p.y), p.colour == clNone ? clWhite : p.colour) << p.x << "," << p.y;
    // Over another ground what the metafile leaves untouched takes that colour.
    metafile.SetTransparentGround(RGB(64, 128, 192));
    TBitmap grounded;
    grounded.Assign(metafile);
    for (const Probe& p : kProbes)
      EXPECT_EQ(grounded.GetPixelColor(p.x, p.y), p.colour == clNone ? RGB(64, 128, 192) : p.colour)
          << p.x << "," << p.y;

    // Saving writes the bytes as loaded; a copy draws the same.
    TMemoryStream saved;
    metafile.SaveToStream(saved);
    const Bytes original = ReadFile(Fixture(file));
    // Must stop the test on a difference: std::equal reads original.size() bytes from
    // saved.Memory() and would run past the end of a shorter stream.
    ASSERT_EQ(saved.Size(), static_cast<std::int64_t>(original.size()));
    EXPECT_TRUE(std::equal(original.begin(), original.end(), saved.Memory()));
    TMetafile copy;
    copy.Assign(metafile);
    TBitmap again;
    again.Assign(copy);
    // This probe is inside the red rectangle, so it does not depend on the ground colour set
    // above.
    EXPECT_EQ(again.GetPixelColor(30, 30), kRed);
  }
}

TEST(Metafile, AFrameMadeFromAMetafileIsTransparentWhereNothingWasPainted) {
  for (const char* file : kFixtures) {
    SCOPED_TRACE(file);
    TMetafile metafile;
    metafile.LoadFromFile(Fixture(file));
    TGIFImage gif;
    auto owned = std::make_unique<TGIFSubImage>(&gif);
    // Keeps access to the frame after owned has been moved into the image list.
    TGIFSubImage* frame = owned.get();
    frame->Assign(metafile);
    gif.Images().Add(std::move(owned));
    ASSERT_EQ(frame->Width(), 100);
    ASSERT_EQ(frame->Height(), 80);
    // This and the next check are fatal because the transparent index is read through the
    // extension; without one there is nothing to compare the probes with.
    ASSERT_TRUE(frame->Transparent());
    ASSERT_NE(frame->GraphicControlExtension(), nullptr);
    const int transparent = frame->GraphicControlExtension()->GetTransparentColorIndex();
    for (const Probe& p : kProbes) {
      // GetPixel gives a palette index, not a colour. Unpainted points must have exactly the
      // transparent index. Painted ones must have another index, and its palette entry must be the
      // exact red or blue, so building the palette may not shift these colours.
      const int index = frame->GetPixel(p.x, p.y);
      if (p.colour == clNone) {
        EXPECT_EQ(index, transparent) << p.x << "," << p.y;
      } else {
        EXPECT_NE(index, transparent) << p.x << "," << p.y;
        EXPECT_EQ(TGIFColorMap::RGB2Color(frame->ColorMap()[index]), p.colour) << p.x << "," << p.y;
      }
    }
  }
}

TEST(Metafile, TheConverterTakesMetafilesEndToEnd) {
  GIFImageInitialize();
  for (const char* file : kFixtures) {
    SCOPED_TRACE(file);
    TSettingsView view;
    TConverter converter(view);
    converter.WriteLibraryDefaults = false;
    converter.FormCreate(dmFloydSteinberg);
    converter.LoadPicture(Fixture(file));
    // A reference into the converter, so it is used only while converter lives.
    TBitmap& source = converter.SourceBitmap();
    ASSERT_EQ(source.Width(), 100);
    ASSERT_EQ(source.Height(), 80);
    EXPECT_EQ(source.PixelFormat(), pf24bit);
    // Unpainted points are white here, as with a plain bitmap assignment without a ground set.
    for (const Probe& p : kProbes)
      EXPECT_EQ(source.GetPixelColor(p.x, p.y), p.colour == clNone ? clWhite : p.colour) << p.x << "," << p.y;
    EXPECT_EQ(converter.DisplayBitmap().Width(), 100);
    // The wallpaper does not take the picture's size: 96 x 92 is expected for each of these 100 x
    // 80 fixtures.
    EXPECT_EQ(converter.Wallpaper().Width(), 96);
    EXPECT_EQ(converter.Wallpaper().Height(), 92);
  }
}

TEST(Metafile, DamagedFilesGiveAClearErrorAndNoCrash) {
  GIFImageInitialize();
  const Bytes emf = ReadFile(Fixture("shapes.emf"));
  const Bytes wmf = ReadFile(Fixture("shapes.wmf"));
  struct Case {
    const char* file;
    Bytes bytes;
  };
  // The file names matter as well as the bytes, since the loader is picked by extension; the
  // garbage is therefore tried as both kinds.
  const Case cases[] = {
      {"truncated.emf", Bytes(emf.begin(), emf.begin() + static_cast<std::ptrdiff_t>(emf.size() / 2))},
      {"truncated.wmf", Bytes(wmf.begin(), wmf.begin() + static_cast<std::ptrdiff_t>(wmf.size() / 2))},
      {"header-only.emf", Bytes(emf.begin(), emf.begin() + 88)},
      {"garbage.emf", Bytes(300, 0xA5)},
      {"garbage.wmf", Bytes(300, 0x5A)},
      {"empty.wmf", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = Fixtures().File(c.file);
    WriteFile(path, c.bytes);
    TPicture picture;
    try {
      picture.LoadFromFile(path);
      ADD_FAILURE() << "loaded";
    } catch (const EInvalidGraphic& e) {
      EXPECT_EQ(e.Message(), "Metafile is not valid");
    }
    TSettingsView view;
    TConverter converter(view);
    converter.FormCreate(dmFloydSteinberg);
    try {
      converter.LoadPicture(path);
      ADD_FAILURE() << "loaded";
    } catch (const EInvalidGraphic& e) {
      // The converter puts the path and a colon before the message that TPicture gives alone.
      EXPECT_EQ(e.Message(), path + ": Metafile is not valid");
    }
  }
}

// Headers that read well over records of random bytes: the renderer draws something or fails, and either way this
// program gets a picture or the clear error.
TEST(Metafile, RandomRecordsBehindAGoodHeaderDrawOrFailCleanly) {
  // A fixed seed gives the same bytes on every run. The values are taken with % and not from a
  // standard distribution, whose results may differ between libraries, so a failing case number
  // can be repeated.
  std::mt19937 random(7);
  const auto byte = [&] { return static_cast<std::uint8_t>(random() & 0xFF); };
  for (int i = 0; i < 6; ++i) {
    Bytes bytes;
    if (i % 2 == 0) {
      // EMF: records of valid sizes (multiples of 4, 8 to 64 bytes) and random types and contents.
      bytes = Emf({0, 0, 99, 79}, {0, 0, 2646, 2117});
      // Cuts off the EOF record that Emf appended, leaving the 88-byte header for the random
      // records to follow.
      bytes.resize(88);
      for (int r = 0; r < 40; ++r) {
        // 8 + 4 * (0 to 14) gives 8 to 64 bytes; 8 is the least that holds the type and size
        // fields.
        const std::size_t at = bytes.size(), size = 8 + 4 * (random() % 15);
        for (std::size_t k = 0; k < size; ++k) bytes.push_back(byte());
        // Type and size are written over the random bytes, so that the chain of records stays
        // walkable while the contents are arbitrary.
        Put(bytes, at, 1 + random() % 122, 4);
        Put(bytes, at + 4, size, 4);
      }
      // Appends a new 20-byte EOF record: type 14, its size and 12 zero bytes.
      Put(bytes, bytes.size(), 14, 4);
      Put(bytes, bytes.size(), 20, 4);
      Put(bytes, bytes.size(), 0, 12);
      // Comes last, when the length is final; a file size field beyond the data would have the
      // header refused before anything is drawn.
      Put(bytes, 48, bytes.size(), 4);
    } else {
      // WMF: records of valid sizes with random functions and parameters, then EOF.
      Bytes body = WmfHeader();
      for (int r = 0; r < 40; ++r) {
        // 3 to 12 words, 3 being the least a record can have. Only the size field is overwritten
        // below, so function and parameters stay random.
        const std::size_t at = body.size(), words = 3 + random() % 10;
        for (std::size_t k = 0; k < 2 * words; ++k) body.push_back(byte());
        Put(body, at, words, 4);
      }
      Record(body, kEof, {});
      // 1500 x 1200 units at 1440 per inch make 100 x 80 pixels, the size of the bitmap drawn
      // into.
      bytes = Placeable(0, 0, 1500, 1200, 1440, body);
    }
    SCOPED_TRACE(testing::Message() << "case " << i);
    // Outside the try on purpose: the header and record sizes are valid, so loading has to succeed
    // and only drawing may fail.
    const std::unique_ptr<TMetafile> metafile = Load(bytes);
    TBitmap bitmap(100, 80, pf24bit);
    try {
      bitmap.Canvas().Draw(0, 0, *metafile);
    } catch (const EInvalidGraphic& e) {
      EXPECT_EQ(e.Message(), "Metafile could not be rendered");
    }
  }
}

}  // namespace
