// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "gifimage/GIFImage.h"
#include "platform/Clipboard.h"
#include "tests/support/DefaultsGuard.h"
#include "tests/support/Pillow.h"
#include "tests/support/TestSupport.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

using testsupport::ExpectRaises;

// An 8-bit bitmap of the given size with a four-entry grey table, pixels (x + y) % 4.
TBitmap GreyBitmap(int width, int height) {
  TBitmap bitmap(width, height, pf8bit);
  std::vector<TPaletteEntry> table = {{0, 0, 0, 0}, {128, 128, 128, 0}, {192, 192, 192, 0}, {255, 255, 255, 0}};
  bitmap.SetColorTable(table);
  // With a width of 5, row 1 holds 1, 2, 3, 0, 1, so neighbouring rows differ and a shifted or
  // swapped row would show.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) bitmap.ScanLine(y)[x] = static_cast<std::uint8_t>((x + y) % 4);
  return bitmap;
}

// Gives the bytes the document would write, so two documents can be compared as whole files. The
// result is a copy because the stream's memory ends with the function.
Bytes Saved(TGIFImage& doc) {
  TMemoryStream stream;
  doc.SaveToStream(stream);
  return Bytes(stream.Memory(), stream.Memory() + stream.Size());
}

// One progress notification; the defaulted comparison lets a whole sequence be checked against an
// expected list in one step.
struct ProgressRecord {
  TProgressStage Stage;
  int Percent;
  std::string Message;
  bool operator==(const ProgressRecord&) const = default;
};

}  // namespace

TEST(GIFDocument, CreationTakesTheDefaultsUncheckedButTheSetterChecks) {
  // The constructor stores 2 bits as given, although the setter refuses that same value. Settings
  // that need four colours therefore have to come in through the constructor.
  TGIFImage doc(TGIFImageSettings{.ColorReduction = rmWindowsGray, .ReductionBits = 2});
  EXPECT_EQ(doc.ReductionBits(), 2);
  // The values lie on both sides of the accepted range, and a refused call must leave the old
  // value in place.
  for (int bits : {2, 9, -1})
    ExpectRaises<GIFException>([&] { doc.SetReductionBits(bits); }, "Invalid Bits Per Pixel value");
  EXPECT_EQ(doc.ReductionBits(), 2);
  doc.SetReductionBits(3);
  EXPECT_EQ(doc.ReductionBits(), 3);
  // Speed is clamped instead of refused: 5000 becomes 1000 and -3 becomes 0, with no exception.
  doc.SetAnimationSpeed(5000);
  EXPECT_EQ(doc.AnimationSpeed(), 1000);
  doc.SetAnimationSpeed(-3);
  EXPECT_EQ(doc.AnimationSpeed(), 0);
}

TEST(GIFDocument, AssignOfItselfKeepsEverythingAndOfNothingEmpties) {
  TGIFImage doc;
  doc.Assign(GreyBitmap(5, 4));
  ASSERT_EQ(doc.Images().GetCount(), 1);
  const Bytes before = Saved(doc);
  // Source and target are the same object, so clearing the target before reading the source would
  // lose the frame. Comparing the saved bytes would reveal that.
  doc.Assign(static_cast<const TGraphic&>(doc));
  EXPECT_EQ(Saved(doc), before);
  doc.Assign(nullptr);
  EXPECT_TRUE(doc.Empty());
  EXPECT_EQ(doc.Width(), 0);
}

// Copying reports its progress per frame, and leaves the copy without handlers, whatever it had before.
TEST(GIFDocument, CopyingADocumentCopiesFramesWithProgressAndDropsTheHandlers) {
  TGIFImage source;
  for (int i = 0; i < 3; ++i) source.Add(GreyBitmap(6 + i, 4));
  std::vector<ProgressRecord> seen;
  // The handler is set after the frames were added, and it keeps only the copying messages, so
  // progress from other work cannot disturb the expected list.
  source.OnProgress = [&](TGraphic&, TProgressStage stage, int percent, bool, const TRect&, const std::string& m) {
    if (m == "Copying...") seen.push_back({stage, percent, m});
  };
  TGIFImage copy;
  copy.OnWarning = [](TPersistent*, TGIFSeverity, const std::string&) {};
  copy.Assign(source);

  // A running step is reported after each copied frame and rounded to the nearest percent: 1/3
  // gives 33, 2/3 gives 67 and 3/3 gives 100.
  const std::vector<ProgressRecord> expected = {{psStarting, 0, "Copying..."},
                                                {psRunning, 33, "Copying..."},
                                                {psRunning, 67, "Copying..."},
                                                {psRunning, 100, "Copying..."},
                                                {psEnding, 100, "Copying..."}};
  EXPECT_EQ(seen, expected);
  // Neither the source's progress handler nor the copy's own earlier warning handler survives the
  // assignment.
  EXPECT_FALSE(copy.OnProgress);
  EXPECT_FALSE(copy.OnWarning);
  EXPECT_EQ(Saved(copy), Saved(source));
}

// Frames added to a document: the screen grows to hold them, with warnings once it had a size.
TEST(GIFDocument, AddGrowsTheScreenWithWarnings) {
  TGIFImage doc;
  std::vector<std::string> warnings;
  doc.OnWarning = [&](TPersistent*, TGIFSeverity, const std::string& m) { warnings.push_back(m); };
  // Add returns the index of the new frame. The first frame gives the empty screen its size, 96 x
  // 92, so there is nothing to warn about.
  EXPECT_EQ(doc.Add(GreyBitmap(96, 92)), 0);
  EXPECT_TRUE(warnings.empty());
  // Only the width is exceeded, 100 against 96; the height of 50 fits, so the screen stays 92
  // high. The specific warning comes before the general one.
  EXPECT_EQ(doc.Add(GreyBitmap(100, 50)), 1);
  EXPECT_EQ(doc.Width(), 100);
  EXPECT_EQ(doc.Height(), 92);
  EXPECT_EQ(warnings, (std::vector<std::string>{"Image width too small for contained frames",
                                                "Image exceeds Logical Screen size"}));

  // Growing happens with a warning, but shrinking below a contained frame is refused and leaves
  // the width at 100.
  ExpectRaises<GIFException>([&] { doc.SetWidth(50); }, "Image width too small for contained frames");
  EXPECT_EQ(doc.Width(), 100);
  TGIFHeader header(&doc);
  // Add takes a TPersistent but accepts only certain kinds; a header is refused and the frame
  // count must stay at 2.
  ExpectRaises<GIFException>([&] { doc.Add(static_cast<const TPersistent&>(header)); },
                             "Object type not supported for operation");
  EXPECT_EQ(doc.Images().GetCount(), 2);
}

TEST(GIFDocument, VersionStays87aThroughColourTableOptimization) {
  TGIFImage doc;
  doc.Add(GreyBitmap(8, 8));
  doc.Add(GreyBitmap(8, 8));
  EXPECT_EQ(doc.GetVersion(), gv87a);
  // Merging the colour tables must not bring in anything that needs the 89a format, such as a
  // graphic control extension.
  doc.OptimizeColorMap();
  EXPECT_EQ(doc.GetVersion(), gv87a);
  EXPECT_FALSE(doc.GetIsTransparent());
}

TEST(GIFDocument, PackMovesALoneFramesTableToTheGlobalOne) {
  TGIFImage doc;
  doc.Add(GreyBitmap(4, 4));
  TGIFSubImage* frame = doc.Images().GetImage(0);
  ASSERT_EQ(frame->ColorMap().Count(), 4);
  ASSERT_TRUE(frame->GetHasBitmap());
  // With one frame, its four colours become the global table and the local one is left empty.
  // Packing also drops the rendered bitmap, so GetHasBitmap turns false.
  doc.Pack();
  EXPECT_EQ(frame->ColorMap().Count(), 0);
  EXPECT_EQ(doc.GetColorMap().Count(), 4);
  EXPECT_FALSE(frame->GetHasBitmap());
  doc.Add(GreyBitmap(4, 4));
  doc.Pack();  // two frames: the tables stay where they are
  EXPECT_EQ(doc.Images().GetImage(1)->ColorMap().Count(), 4);
}

namespace {

// Behaves like the memory clipboard except that storing data fails, which drives the error path of
// SaveToClipboardFormat.
class RefusingClipboard : public TMemoryClipboard {
 public:
  bool SetData(std::uint16_t, const std::vector<std::uint8_t>&) override { return false; }
};

// Takes the test's clipboard away when the scope ends, also when an ASSERT returns early, so later
// tests do not meet the refusing one.
struct ClipboardReset {
  ~ClipboardReset() { SetClipboard(nullptr); }
};

}  // namespace

TEST(GIFDocument, ClipboardExchange) {
  testsupport::DefaultsGuard guard;
  ClipboardReset reset;
  // With null set, Clipboard() still has to deliver a usable clipboard, as the next line registers
  // a format on it.
  SetClipboard(nullptr);
  CF_GIF = Clipboard().RegisterFormat("GIF Image");
  TGIFImage doc;
  doc.Add(GreyBitmap(7, 5));

  std::uint16_t format = 0;
  Bytes dib;
  HPALETTE palette = nullptr;
  // One call does two things: it hands the DIB back through its arguments and puts the GIF itself
  // on the clipboard, where the load with CF_GIF below finds it.
  doc.SaveToClipboardFormat(format, dib, palette);
  EXPECT_EQ(format, CF_DIB);
  ASSERT_GT(dib.size(), 2u);
  EXPECT_EQ(dib[0], 'B');
  if (palette != nullptr) DeleteObject(palette);

  TGIFImage fromGif;
  // No data is passed for this format; the bytes are fetched from the clipboard, and the frame
  // must come back identical.
  fromGif.LoadFromClipboardFormat(CF_GIF, nullptr, nullptr);
  EXPECT_EQ(Saved(fromGif), Saved(doc));

  TGIFImage fromDib;
  // For a DIB the caller's bytes are used, and the picture becomes a document with a single frame.
  fromDib.LoadFromClipboardFormat(CF_DIB, &dib, nullptr);
  ASSERT_EQ(fromDib.Images().GetCount(), 1);
  EXPECT_EQ(fromDib.Width(), 7);

  ExpectRaises<GIFException>([&] { fromDib.LoadFromClipboardFormat(1, &dib, nullptr); },
                             "Unsupported clipboard format");
  // The replacement passes into the clipboard holder's ownership. From here on every store fails,
  // and the save must raise instead of returning quietly.
  SetClipboard(std::make_unique<RefusingClipboard>());
  ExpectRaises<GIFException>([&] { doc.SaveToClipboardFormat(format, dib, palette); },
                             "Failed to store GIF on clipboard");
  if (palette != nullptr) DeleteObject(palette);
}

// Start-up makes the picture loader read ".gif" files in any letter case as documents; shutdown takes it back.
TEST(GIFDocument, StartUpRegistersTheDocumentWithThePictureLoader) {
  testsupport::DefaultsGuard guard;
  testsupport::TempDir dir;
  TGIFImage doc;
  doc.Add(GreyBitmap(3, 2));
  doc.SaveToFile(dir.File("x.GIF"));

  // The test ends with a shutdown, so it remembers whether start-up had already run and puts that
  // state back at the end.
  const bool wasStarted = GIFImageInitialized();
  GIFImageInitialize();
  TPicture picture;
  picture.LoadFromFile(dir.File("x.GIF"));
  // The cast succeeds only if the loader chose the document class for the upper-case extension.
  ASSERT_NE(dynamic_cast<TGIFImage*>(picture.Graphic()), nullptr);
  EXPECT_EQ(picture.Width(), 3);
  bool described = false;
  for (const auto& f : TPicture::FileFormats()) described |= f.Extension == "gif" && f.Description == "GIF Image";
  EXPECT_TRUE(described);
  // Start-up also registers the clipboard format, so CF_GIF is no longer 0 and the picture class
  // can look it up.
  EXPECT_NE(CF_GIF, 0);
  EXPECT_NE(TPicture::FindClipboardFormat(CF_GIF), nullptr);

  GIFImageFinalize();
  EXPECT_EQ(TPicture::FindFileFormat("gif"), nullptr);
  if (wasStarted) GIFImageInitialize();
}

// The converter's wallpack: 24-bit wallpapers reduced to the four greys, one frame each, one optimized global
// table, written as GIF87a; giflib and Pillow read back the same pixels.
TEST(GIFDocument, WallpackPathEndToEnd) {
  const TGIFImageSettings fourGreys{
      .ColorReduction = rmWindowsGray, .ReductionBits = 2, .DitherMode = dmFloydSteinberg};
  TGIFImage pack(fourGreys);
  // Emptying a document that has no frames yet must be harmless.
  pack.Assign(nullptr);
  for (std::uint32_t seed = 1; seed <= 3; ++seed) {
    TBitmap wallpaper = testsupport::RandomBitmap(96, 92, seed);
    // Each wallpaper is reduced in a document of its own and handed back as an 8-bit bitmap. The
    // pack then takes it as an indexed picture, whose colours are kept without a second reduction.
    TGIFImage reduce(fourGreys);
    reduce.Assign(wallpaper);
    wallpaper.Assign(reduce);
    ASSERT_EQ(wallpaper.PixelFormat(), pf8bit);
    pack.Add(wallpaper);
  }
  pack.OptimizeColorMap();
  testsupport::TempDir dir;
  const std::string file = dir.File("pack.gif");
  pack.SaveToFile(file);
  const Bytes bytes = Saved(pack);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "GIF87a");
  // Byte 10 follows the 6-byte signature and two 2-byte sizes. 0x99 is 1001 1001 in binary: global
  // table present, colour resolution 001, sorted flag set, and size field 001, meaning 2^(1+1) = 4
  // entries.
  EXPECT_EQ(bytes[10], 0x99);  // a sorted global table of four greys

  // The colours each frame shows, written next to the file for Pillow to compare.
  Bytes rgb;
  // After the optimization the frames' indices refer to the global table, so it alone turns them
  // into colours.
  const TGIFGlobalColorMap& table = pack.GetColorMap();
  for (int i = 0; i < pack.Images().GetCount(); ++i) {
    const TGIFSubImage* frame = pack.Images().GetImage(i);
    for (int p = 0; p < frame->DataSize(); ++p) {
      const TGIFColor& c = table[frame->Data()[p]];
      rgb.insert(rgb.end(), {c.Red, c.Green, c.Blue});
    }
  }
  // The stream is a temporary that is destroyed at the end of this statement, so the file is
  // closed before Pillow opens it.
  TFileStream(dir.File("frames.rgb"), fmCreate).Write(rgb.data(), static_cast<std::int64_t>(rgb.size()));
  // giflib: every image's table and indices, as hex, turned into the colours it shows.
  const std::string dump = dir.File("giflib.txt");
  // The tool takes the output path first and the GIF second; both are quoted for the shell, and
  // any exit status but 0 ends the test.
  ASSERT_EQ(std::system((std::string(KORVANA_GIFDUMP) + " '" + dump + "' '" + file + "'").c_str()), 0);
  std::ifstream lines(dump);
  std::string word, line;
  std::vector<std::string> colors;
  Bytes shown;
  // The dump is read word by word. A "colors" block replaces the table used for the pixels that
  // follow it, so each image is decoded with the table printed before it.
  while (lines >> word) {
    if (word == "colors") {
      int count = 0;
      lines >> count;
      colors.assign(static_cast<std::size_t>(count), "");
      for (auto& c : colors) lines >> c;
    } else if (word == "pixels") {
      lines >> line;
      // Two hex digits make one index, so "0102" stands for entries 1 and 2. An index beyond the
      // table makes at() throw instead of reading a wrong colour.
      for (std::size_t i = 0; i + 1 < line.size(); i += 2) {
        const std::string& c = colors.at(std::stoul(line.substr(i, 2), nullptr, 16));
        // A table entry is six hex digits: "c0c0c0" yields 192 three times.
        for (int k = 0; k < 3; ++k)
          shown.push_back(static_cast<std::uint8_t>(std::stoul(c.substr(2 * k, 2), nullptr, 16)));
      }
    } else if (word == "error") {
      std::getline(lines, line);
      FAIL() << "giflib: " << line;
    }
  }
  EXPECT_EQ(shown, rgb);

  // The skip comes after the giflib comparison, so that half of the check runs even where Pillow
  // is absent.
  if (!testsupport::PillowAvailable()) GTEST_SKIP() << "Pillow not available";
  // A failed assert ends the script with a non-zero status, which the comparison with 0 turns into
  // a test failure.
  EXPECT_EQ(testsupport::RunPython(R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1])
assert im.n_frames == 3, im.n_frames
got = b''
for n in range(im.n_frames):
    im.seek(n)
    got += im.convert('RGB').tobytes()
assert got == open(sys.argv[2], 'rb').read(), 'pixels differ'
)",
                                   {file, dir.File("frames.rgb")}),
            0);
}

// With rendering on load, every frame holds its bitmap as soon as it is read.
TEST(GIFDocument, RenderOnLoadRendersEveryFrame) {
  testsupport::DefaultsGuard guard;
  TGIFImage source;
  source.Add(GreyBitmap(5, 3));
  source.Add(GreyBitmap(4, 2));
  TMemoryStream stream;
  source.SaveToStream(stream);
  for (bool render : {false, true}) {
    SCOPED_TRACE(render);
    GIFImageRenderOnLoad = render;
    TGIFImage doc;
    // Saving, and then each load, moves the stream's position, so it is rewound before every pass.
    stream.SetPosition(0);
    doc.LoadFromStream(stream);
    ASSERT_EQ(doc.Images().GetCount(), 2);
    // The pass with the option off matters too: it shows that loading alone does not render
    // anything.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(doc.Images().GetImage(i)->GetHasBitmap(), render);
  }
}
