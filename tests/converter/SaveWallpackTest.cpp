// SPDX-License-Identifier: GPL-2.0-or-later
// The ways out and in: "Save" writes the kind its extension names (a Windows bitmap, an indexed PNG, a one-frame
// GIF), the wallpack a GIF of one frame per file; ".GIF" files load like ".gif" ones.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "converter/WallpaperFile.h"
#include "gifimage/document/GIFImageDocument.h"
#include "platform/Errors.h"
#include "platform/Graphic.h"
#include "platform/Stream.h"
#include "tests/converter/ConverterFixture.h"
#include "tests/support/GifBuilder.h"
#include "tests/support/Pillow.h"

namespace {

namespace fs = std::filesystem;
using convertertest::ConverterTest;
using convertertest::Grey;
using convertertest::Picture;
using convertertest::Solid;

// The files of a folder, by name.
std::vector<std::string> FilesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string Bytes(const std::string& path) {
  const std::vector<std::uint8_t> bytes = testsupport::ReadFile(path);
  return std::string(bytes.begin(), bytes.end());
}

using testsupport::PixelsOf;

// The wallpack dialog, scripted: records the thumbnails and answers the two questions.
class ScriptedDialog : public TWallpackView {
 public:
  struct Thumbnail {
    std::vector<TColor> Pixels;
    int Left, Top, Height;
    bool WallpaperVisible;  // the main window's wallpaper control while the strip was filled
  };
  ScriptedDialog(TSettingsView& window, bool save, std::optional<std::string> fileName)
      : window_(window), save_(save), fileName_(std::move(fileName)) {}

  void AddThumbnail(const TBitmap& bitmap, int left, int top, int height) override {
    Thumbnails.push_back({PixelsOf(bitmap), left, top, height, window_.WallpaperVisible});
  }
  bool ShowModal() override {
    ++Shown;
    return save_;
  }
  std::optional<std::string> AskSaveFileName() override {
    ++Asked;
    return fileName_;
  }

  std::vector<Thumbnail> Thumbnails;
  int Shown = 0;
  int Asked = 0;

 private:
  TSettingsView& window_;
  bool save_;
  std::optional<std::string> fileName_;
};

TEST_F(ConverterTest, SaveWritesAnEightBitBitmapThatPillowReads) {
  Load(300, 200);
  const std::string file = Dir.File("wall.bmp");
  Converter.SaveWallpaper(file);

  TBitmap back;
  back.LoadFromFile(file);
  ASSERT_EQ(back.PixelFormat(), pf8bit);
  ASSERT_EQ(back.ColorTable().size(), 256u);
  EXPECT_EQ(PixelsOf(back), PixelsOf(Converter.Wallpaper()));

  if (!testsupport::PillowAvailable()) GTEST_SKIP() << "Pillow is not installed";
  // Pillow sees a palette image of 96 x 92 whose 256-entry table starts with the four greys and holds only
  // black after them, and whose pixels are those four greys.
  const std::string script = R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1])
assert im.format == "BMP" and im.mode == "P" and im.size == (96, 92), (im.format, im.mode, im.size)
pal = im.getpalette()
assert len(pal) == 768, len(pal)
entries = [tuple(pal[i:i + 3]) for i in range(0, 768, 3)]
assert sorted(entries[:4]) == [(0, 0, 0), (128, 128, 128), (192, 192, 192), (255, 255, 255)], entries[:4]
assert all(e == (0, 0, 0) for e in entries[4:]), entries[4:8]
colours = set(im.convert("RGB").getdata())
assert colours <= {(0, 0, 0), (128, 128, 128), (192, 192, 192), (255, 255, 255)}, colours
assert len(colours) > 1, colours
)";
  EXPECT_EQ(testsupport::RunPython(script, {file}), 0);
}

// An existing file is replaced only once the new one is complete; a save that cannot finish leaves the
// folder as it was.
TEST_F(ConverterTest, SaveNeverLeavesAHalfWrittenFile) {
  Load(120, 100);
  const std::string file = Dir.File("wall.bmp");
  {
    TFileStream old(file, fmCreate);
    old.WriteBuffer("old", 3);
  }
  Converter.SaveWallpaper(file);
  TBitmap back;
  back.LoadFromFile(file);
  EXPECT_EQ(PixelsOf(back), PixelsOf(Converter.Wallpaper()));
  EXPECT_EQ(FilesIn(Dir.Path()), (std::vector<std::string>{"picture.bmp", "wall.bmp"}));

  // A directory under the name cannot be replaced: the save fails and leaves no file of its own behind.
  fs::create_directory(Dir.File("taken"));
  EXPECT_THROW(Converter.SaveWallpaper(Dir.File("taken")), Exception);
  EXPECT_TRUE(fs::is_directory(Dir.File("taken")));
  EXPECT_THROW(Converter.SaveWallpaper(Dir.File("missing/wall.bmp")), Exception);
  EXPECT_EQ(FilesIn(Dir.Path()), (std::vector<std::string>{"picture.bmp", "taken", "wall.bmp"}));
}

// The extension chooses what "Save" (and `korvana convert`) writes; the pixels are the wallpaper's whatever the
// kind. An extension no kind has is refused before anything is written, naming the file.
TEST_F(ConverterTest, SaveWritesTheKindTheExtensionNames) {
  Load(300, 200);
  const std::vector<TColor> wallpaper = PixelsOf(Converter.Wallpaper());
  struct Case {
    const char* name;
    std::string magic;
  };
  const Case cases[] = {
      {"wall.bmp", "BM"},          {"WALL.BMP", "BM"},          {"noext", "BM"},      {".dotfile", "BM"},
      {"wall.png", "\x89PNG\r\n"}, {"wall.Png", "\x89PNG\r\n"}, {"wall.gif", "GIF8"}, {"wall.GIF", "GIF8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = Dir.File(c.name);
    Converter.SaveWallpaper(file);
    EXPECT_EQ(Bytes(file).substr(0, c.magic.size()), c.magic);
    TPicture back;
    back.LoadFromFile(file);
    TBitmap pixels;
    pixels.Assign(*back.Graphic());
    EXPECT_EQ(PixelsOf(pixels), wallpaper);
  }

  // The GIF is the wallpack of this one picture, byte for byte.
  ScriptedDialog dialog(View, true, Dir.File("pack.gif"));
  Converter.MakeWallpack(dialog, {Dir.File("picture.bmp")});
  EXPECT_EQ(Bytes(Dir.File("wall.gif")), Bytes(Dir.File("pack.gif")));

  for (const char* name : {"wall.jpg", "wall.bmp.txt", "wall."}) {
    SCOPED_TRACE(name);
    const std::string file = Dir.File(name);
    try {
      Converter.SaveWallpaper(file);
      ADD_FAILURE() << "saved";
    } catch (const EInvalidGraphic& e) {
      EXPECT_EQ(e.FileName(), file);
      EXPECT_NE(std::string(e.what()).find("use a name ending in .bmp, .png, .gif, .raw, .h or .pgm"),
                std::string::npos)
          << e.what();
    }
    EXPECT_FALSE(fs::exists(file));
  }
  EXPECT_EQ(WallpaperSaveName("dir.d/wall"), "dir.d/wall.bmp");
  EXPECT_EQ(WallpaperSaveName("wall.png"), "wall.png");
  EXPECT_EQ(WallpaperSaveName("wall.jpg"), "wall.jpg");
}

// The PNG is 8-bit indexed with the four greys as its whole palette, in Pillow's eyes too.
TEST_F(ConverterTest, PngWallpaperIsIndexedFourGreys) {
  Load(300, 200);
  const std::string file = Dir.File("wall.png");
  Converter.SaveWallpaper(file);
  const std::string bytes = Bytes(file);
  // IHDR at 8: length 13, "IHDR", width 96, height 92, bit depth 8, colour type 3.
  ASSERT_GT(bytes.size(), 33u);
  EXPECT_EQ(bytes.substr(12, 4), "IHDR");
  EXPECT_EQ(static_cast<unsigned char>(bytes[19]), 96);
  EXPECT_EQ(static_cast<unsigned char>(bytes[23]), 92);
  EXPECT_EQ(bytes[24], 8);
  EXPECT_EQ(bytes[25], 3);
  // PLTE follows: 12 bytes, the four greys in order.
  EXPECT_EQ(bytes.substr(37, 4), "PLTE");
  EXPECT_EQ(bytes.substr(41, 12), std::string("\0\0\0\x80\x80\x80\xC0\xC0\xC0\xFF\xFF\xFF", 12));

  if (!testsupport::PillowAvailable()) GTEST_SKIP() << "Pillow is not installed";
  const std::string script = R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1])
assert im.format == "PNG" and im.mode == "P" and im.size == (96, 92), (im.format, im.mode, im.size)
assert im.getpalette()[:12] == [0, 0, 0, 128, 128, 128, 192, 192, 192, 255, 255, 255], im.getpalette()[:12]
assert len(set(im.getdata())) > 1
)";
  EXPECT_EQ(testsupport::RunPython(script, {file}), 0);
}

// The wallpack asks before each file and once after the last whether to go on; a "no" stops it there, with
// nothing more read, shown or saved.
TEST_F(ConverterTest, WallpackStopsWhenProgressSaysSo) {
  const std::string a = Write("a.bmp", Solid(120, 100, clBlack)), b = Write("b.bmp", Solid(130, 100, clWhite));
  class Stopping : public ScriptedDialog {
   public:
    using ScriptedDialog::ScriptedDialog;
    bool WallpackProgress(std::size_t done, std::size_t total) override {
      Calls.push_back({done, total});
      return done < StopAt;
    }
    std::size_t StopAt = 0;
    std::vector<std::pair<std::size_t, std::size_t>> Calls;
  };
  for (std::size_t stop : {0u, 1u, 2u, 3u}) {
    SCOPED_TRACE(stop);
    const std::string pack = Dir.File("stopped" + std::to_string(stop) + ".gif");
    Stopping dialog(View, true, pack);
    dialog.StopAt = stop;
    Converter.MakeWallpack(dialog, {a, b});
    std::vector<std::pair<std::size_t, std::size_t>> calls;
    for (std::size_t i = 0; i <= std::min<std::size_t>(stop, 2); ++i) calls.push_back({i, 2});
    EXPECT_EQ(dialog.Calls, calls);
    EXPECT_EQ(dialog.Thumbnails.size(), std::min<std::size_t>(stop, 2));
    EXPECT_EQ(dialog.Shown, stop > 2 ? 1 : 0);
    EXPECT_EQ(fs::exists(pack), stop > 2);
    EXPECT_TRUE(View.WallpaperVisible);
  }
}

// ".GIF" goes through the picture registry rather than the ".gif" route, and is rendered into a 24-bit bitmap of
// its own size, so it gives the same picture and the same wallpaper.
TEST_F(ConverterTest, UpperCaseGifLoadsLikeLowerCase) {
  const std::string lower = Dir.File("hippo.gif"), upper = Dir.File("HIPPO.GIF");
  fs::copy_file(testsupport::DataPath("gif/hippopotamus.regular.gif"), lower);
  fs::copy_file(lower, upper);

  Converter.LoadPicture(lower);
  const std::vector<TColor> source = PixelsOf(Converter.SourceBitmap());
  const std::vector<TColor> wallpaper = PixelsOf(Converter.Wallpaper());
  ASSERT_EQ(Converter.SourceBitmap().Width(), 36);

  Converter.LoadPicture(upper);
  EXPECT_EQ(Converter.SourceBitmap().PixelFormat(), pf24bit);
  EXPECT_EQ(Converter.SourceBitmap().Width(), 36);
  EXPECT_EQ(Converter.SourceBitmap().Height(), 28);
  EXPECT_EQ(PixelsOf(Converter.SourceBitmap()), source);
  EXPECT_EQ(PixelsOf(Converter.DisplayBitmap()), source);
  EXPECT_EQ(PixelsOf(Converter.Wallpaper()), wallpaper);
}

// A damaged GIF loads with the reader's warnings; they reach the view once per load, naming the file as given,
// through either route. A clean file sends none.
TEST_F(ConverterTest, ReaderWarningsReachTheViewNamingTheFile) {
  const std::string cut = Dir.File("cut.gif"), cutUpper = Dir.File("CUT.GIF"), good = Dir.File("good.gif");
  fs::copy_file(testsupport::DataPath("gif/hippopotamus.interlaced.truncated.gif"), cut);
  fs::copy_file(cut, cutUpper);
  fs::copy_file(testsupport::DataPath("gif/hippopotamus.regular.gif"), good);
  struct Case {
    std::string file;
    bool warns;
  };
  const Case cases[] = {{good, false}, {cut, true}, {cutUpper, true}, {good, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    View.Warnings.clear();
    Converter.LoadPicture(c.file);
    EXPECT_EQ(Converter.SourceBitmap().Width(), 36);
    if (!c.warns) {
      EXPECT_TRUE(View.Warnings.empty());
      continue;
    }
    ASSERT_EQ(View.Warnings.size(), 1u);
    EXPECT_EQ(View.Warnings[0].FileName, c.file);
    EXPECT_EQ(View.Warnings[0].Messages, std::vector<std::string>{"Premature end of data"});
  }
}

TEST(WarningSummaryTest, FirstMessageAndHowManyMore) {
  EXPECT_EQ(WarningSummary({"a"}), "a");
  EXPECT_EQ(WarningSummary({"a", "b"}), "a (and 1 more warning)");
  EXPECT_EQ(WarningSummary({"a", "b", "a"}), "a (and 2 more warnings)");
}

// A file that reads without error but has no pixels fails with one message naming it, whatever its kind; the
// window then shows nothing, as before any picture.
TEST_F(ConverterTest, EmptyPicturesFailNamingTheFile) {
  using testsupport::Bytes;
  const Bytes noFrames = testsupport::Concat({testsupport::GifStart("89a", 10, 10, 0), Bytes{0x3B}});
  const Bytes noScreen = testsupport::Concat({testsupport::GifStart("89a", 0, 0, 0), Bytes{0x3B}});
  struct Case {
    const char* name;
    const Bytes* bytes;
  };
  const Case cases[] = {{"frameless.gif", &noFrames}, {"FRAMELESS.GIF", &noFrames}, {"screenless.gif", &noScreen}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Load(40, 30);
    const std::string path = Dir.File(c.name);
    {
      TFileStream out(path, fmCreate);
      out.WriteBuffer(c.bytes->data(), static_cast<std::int64_t>(c.bytes->size()));
    }
    testsupport::ExpectRaises<EInvalidGraphic>([&] { Converter.LoadPicture(path); }, path + ": The picture is empty");
    EXPECT_TRUE(Converter.DisplayBitmap().Empty());
    EXPECT_TRUE(Converter.Wallpaper().Empty());
  }
}

class WallpackTest : public ConverterTest {
 protected:
  // The user's own work before a wallpack: a picture with its crop frame moved off where the fitting put it.
  struct Work {
    std::string File;
    TRect CropRect;
    std::vector<TColor> Wallpaper;
  };
  Work OwnWork() {
    Converter.LoadPicture(Write("mine.bmp", Picture(300, 100, [](int x, int y) { return RGB(x % 256, y * 2, 60); })));
    View.Fitting = 1;  // fit height: the 300 x 100 picture overflows the wallpaper's width
    Converter.RG1Click();
    EXPECT_TRUE(Converter.MoveCropFrame(57, 0));
    return {Converter.LoadedFile(), Converter.CropRect, PixelsOf(Converter.Wallpaper())};
  }
  void ExpectOwnWork(const Work& work) {
    EXPECT_EQ(Converter.LoadedFile(), work.File);
    EXPECT_EQ(Converter.SourceBitmap().Width(), 300);
    EXPECT_EQ(Converter.CropRect, work.CropRect);
    EXPECT_TRUE(Converter.FrameActive);
    EXPECT_EQ(PixelsOf(Converter.Wallpaper()), work.Wallpaper);
    EXPECT_EQ(View.WallpaperControlWidth, 96);
    EXPECT_FALSE(Converter.DisplayBitmap().Empty());
  }

  // Three pictures of different sizes and kinds: a bitmap that fits, a GIF, a bitmap that overflows.
  std::vector<std::string> ThreeFiles() {
    const std::string gif = Dir.File("hippo.gif");
    fs::copy_file(testsupport::DataPath("gif/hippopotamus.regular.gif"), gif);
    return {Write("dark.bmp", Solid(300, 200, Grey(40))), gif,
            Write("stripes.bmp", Picture(200, 400, [](int x, int) { return x % 20 < 10 ? clWhite : clBlack; }))};
  }
};

TEST_F(WallpackTest, ThreeFilesGiveThreeThumbnailsAndAThreeFrameGif) {
  const std::vector<std::string> files = ThreeFiles();
  // Each file alone, as the window converts it.
  std::vector<std::vector<TColor>> alone;
  for (const std::string& file : files) {
    Converter.LoadPicture(file);
    alone.push_back(PixelsOf(Converter.Wallpaper()));
  }

  const std::string pack = Dir.File("pack");
  ScriptedDialog dialog(View, true, pack);
  Converter.MakeWallpack(dialog, files);

  ASSERT_EQ(dialog.Thumbnails.size(), 3u);
  const int lefts[] = {2, 100, 198};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE("thumbnail " + std::to_string(i));
    EXPECT_EQ(dialog.Thumbnails[i].Left, lefts[i]);
    EXPECT_EQ(dialog.Thumbnails[i].Top, 2);
    EXPECT_EQ(dialog.Thumbnails[i].Height, 92);
    EXPECT_FALSE(dialog.Thumbnails[i].WallpaperVisible);
    EXPECT_EQ(dialog.Thumbnails[i].Pixels, alone[i]);
  }
  EXPECT_EQ(dialog.Shown, 1);
  EXPECT_EQ(dialog.Asked, 1);
  EXPECT_TRUE(View.WallpaperVisible);
  // The window shows again what it showed before: here the last file, loaded alone above.
  EXPECT_EQ(Converter.SourceBitmap().Width(), 200);
  EXPECT_EQ(Converter.LoadedFile(), files[2]);
  EXPECT_EQ(PixelsOf(Converter.Wallpaper()), alone[2]);

  TGIFImage gif;
  gif.LoadFromFile(pack);
  ASSERT_EQ(gif.Images().GetCount(), 3);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    TBitmap frame;
    frame.Assign(*gif.Images().GetImage(i)->GetBitmap());
    EXPECT_EQ(PixelsOf(frame), alone[i]);
  }

  if (!testsupport::PillowAvailable()) GTEST_SKIP() << "Pillow is not installed";
  const std::string script = R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1])
assert im.format == "GIF" and im.size == (96, 92) and im.n_frames == 3, (im.format, im.size, im.n_frames)
for i in range(3):
    im.seek(i)
    colours = set(im.convert("RGB").getdata())
    assert colours <= {(0, 0, 0), (128, 128, 128), (192, 192, 192), (255, 255, 255)}, (i, colours)
)";
  EXPECT_EQ(testsupport::RunPython(script, {pack}), 0);
}

TEST_F(WallpackTest, NothingIsWrittenUnlessBothDialogsConfirm) {
  struct Case {
    const char* name;
    bool save;
    std::optional<std::string> fileName;
    int asked;
  };
  const std::string pack = Dir.File("pack.gif");
  const Case cases[] = {
      {"wallpack dialog cancelled", false, pack, 0},
      {"save dialog cancelled", true, std::nullopt, 1},
  };
  const std::vector<std::string> files = ThreeFiles();
  const Work work = OwnWork();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedDialog dialog(View, c.save, c.fileName);
    Converter.MakeWallpack(dialog, files);
    EXPECT_EQ(dialog.Thumbnails.size(), 3u);
    EXPECT_EQ(dialog.Shown, 1);
    EXPECT_EQ(dialog.Asked, c.asked);
    EXPECT_FALSE(fs::exists(pack));
    EXPECT_TRUE(View.WallpaperVisible);
    ExpectOwnWork(work);
  }
}

// A file that cannot be loaded ends the wallpack there: no dialog, no file, the wallpaper control shown again.
TEST_F(WallpackTest, AFailingFileEndsTheWallpack) {
  std::vector<std::string> files = ThreeFiles();
  files.insert(files.begin() + 1, Dir.File("missing.bmp"));
  const std::string pack = Dir.File("pack.gif");
  ScriptedDialog dialog(View, true, pack);
  const Work work = OwnWork();
  EXPECT_THROW(Converter.MakeWallpack(dialog, files), EStreamError);
  EXPECT_EQ(dialog.Thumbnails.size(), 1u);
  EXPECT_EQ(dialog.Shown, 0);
  EXPECT_FALSE(fs::exists(pack));
  EXPECT_TRUE(View.WallpaperVisible);
  ExpectOwnWork(work);  // not the last picture that loaded
}

TEST_F(WallpackTest, OneFileGivesAOneFrameGif) {
  const std::string pack = Dir.File("one.gif");
  ScriptedDialog dialog(View, true, pack);
  View.WidthField = "40";
  View.HeightField = "30";
  Converter.MakeWallpack(dialog, {ThreeFiles()[0]});
  TGIFImage gif;
  gif.LoadFromFile(pack);
  EXPECT_EQ(gif.Images().GetCount(), 1);
  EXPECT_EQ(gif.Width(), 40);
  EXPECT_EQ(gif.Height(), 30);
  EXPECT_EQ(dialog.Thumbnails.at(0).Height, 30);
}

}  // namespace
