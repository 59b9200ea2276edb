// SPDX-License-Identifier: GPL-2.0-or-later
// The editable wallpack: frames with their own settings, rendered as the window renders them, written as the
// window's wallpack is written; packs opened again as fixed wallpapers.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "converter/Wallpack.h"
#include "gifimage/document/GIFImageDocument.h"
#include "platform/Errors.h"
#include "tests/converter/ConverterFixture.h"

namespace {

namespace fs = std::filesystem;
using convertertest::ConverterTest;
using convertertest::Grey;
using convertertest::Picture;
using convertertest::Solid;

using testsupport::PixelsOf;

std::vector<std::uint8_t> Bytes(const std::string& path) { return testsupport::ReadFile(path); }

// The window's wallpack dialog that looks and saves under a name.
class SavingDialog : public TWallpackView {
 public:
  explicit SavingDialog(std::string fileName) : fileName_(std::move(fileName)) {}
  void AddThumbnail(const TBitmap&, int, int, int) override {}
  bool ShowModal() override { return true; }
  std::optional<std::string> AskSaveFileName() override { return fileName_; }

 private:
  std::string fileName_;
};

class WallpackEditorTest : public ConverterTest {
 protected:
  // A picture that fits, a GIF, and one that overflows its fitted side (so its crop frame can move).
  std::vector<std::string> Files() {
    const std::string gif = Dir.File("hippo.gif");
    if (!fs::exists(gif)) fs::copy_file(testsupport::DataPath("gif/hippopotamus.regular.gif"), gif);
    return {
        Write("dark.bmp", Solid(300, 200, Grey(40))), gif,
        Write("stripes.bmp", Picture(200, 400, [](int x, int y) { return (x + y) % 20 < 10 ? clWhite : clBlack; }))};
  }

  // The window's own render of file with settings: its controls set, the picture opened, the frame dragged.
  std::vector<TColor> WindowRender(const std::string& file, const TRenderSettings& s) {
    View.WidthField = std::to_string(s.WallWidth);
    View.HeightField = std::to_string(s.WallHeight);
    View.KeepProportionsChecked = s.KeepProportions;
    View.Fitting = s.Fitting;
    View.Filter = s.Filter;
    Converter.DitherMode = s.DitherMode;
    Converter.DitherOptions = s.DitherOptions;
    Converter.BackgroundLevel = s.BackgroundLevel;
    Converter.Tone = s.Tone;
    Converter.LoadPicture(file);
    if (s.CropOrigin)
      Converter.MoveCropFrame(s.CropOrigin->X - Converter.CropRect.Left, s.CropOrigin->Y - Converter.CropRect.Top);
    return PixelsOf(Converter.Wallpaper());
  }

  // Settings unlike a fresh window's in every field a render reads.
  static TRenderSettings Unusual() {
    TRenderSettings s;
    s.WallWidth = 40;
    s.WallHeight = 30;
    s.Fitting = 1;
    s.Filter = 1;
    s.DitherMode = dmStucki;
    s.DitherOptions.Strength = 70;
    s.BackgroundLevel = 192;
    s.Tone.Contrast = 20;
    s.Tone.GreyMode = gmLuminance;
    return s;
  }
};

// With the window's settings and no edits, the pack is byte for byte the window's wallpack, whatever the settings.
TEST_F(WallpackEditorTest, AnUneditedPackIsTheWindowsWallpackFile) {
  struct Case {
    const char* name;
    std::string width, height;
    bool keep;
    int fitting, filter, dither, background;
    TToneSettings tone;
  };
  TToneSettings autoTone;
  autoTone.Auto = true;
  autoTone.GreyMode = gmLuminance;
  const Case cases[] = {
      {"a fresh window", "96", "92", true, 0, 5, dmFloydSteinberg, 0, {}},
      {"custom fit, small, grey ground", "40", "30", true, 2, 5, dmStucki, 128, {}},
      {"fit height, box, bayer", "5 ", "", true, 1, 0, dmBayer8, 255, {}},
      {"stretched with automatic tone", "96", "92", false, 0, 6, dmAtkinson, 192, autoTone},
  };
  const std::vector<std::string> files = Files();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    View.WidthField = c.width;
    View.HeightField = c.height;
    View.KeepProportionsChecked = c.keep;
    View.Fitting = c.fitting;
    View.Filter = c.filter;
    Converter.RadioGroup1Click(c.dither);
    Converter.BackgroundLevel = c.background;
    Converter.Tone = c.tone;
    const std::string window = Dir.File("window.gif");
    SavingDialog dialog(window);
    Converter.MakeWallpack(dialog, files);

    TWallpack pack;
    for (const std::string& file : files) pack.Add(file, CurrentSettings(Converter, View));
    const std::string edited = Dir.File("editor.gif");
    pack.SaveToFile(edited);
    EXPECT_EQ(Bytes(edited), Bytes(window));

    // Opened again and saved untouched, it is still the same file.
    TWallpack opened;
    opened.Open(window);
    ASSERT_EQ(opened.Count(), files.size());
    const std::string again = Dir.File("again.gif");
    opened.SaveToFile(again);
    EXPECT_EQ(Bytes(again), Bytes(window));
  }
}

// Each frame is rendered with its own settings as the window renders that picture with them, crop origin
// included; add, remove, move and replace keep every other frame as it is.
TEST_F(WallpackEditorTest, FramesKeepTheirOwnSettingsThroughEdits) {
  const std::vector<std::string> files = Files();
  TRenderSettings moved;
  moved.CropOrigin = TPoint{0, 250};  // fit width leaves 200 x 192 of the 200 x 400 stripes: the frame can move
  TRenderSettings custom = Unusual();
  custom.Fitting = 2;
  custom.CropOrigin = TPoint{1000, -5};  // held inside the picture as a drag is
  const TRenderSettings settings[] = {TRenderSettings(), Unusual(), moved, custom};
  const std::string sources[] = {files[0], files[1], files[2], files[2]};

  TWallpack pack;
  for (int i = 0; i < 4; ++i) pack.Add(sources[i], settings[i]);
  std::vector<std::vector<TColor>> expected;
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    expected.push_back(WindowRender(sources[i], settings[i]));
    EXPECT_EQ(PixelsOf(pack.Frame(i).Wallpaper), expected.back());
    EXPECT_EQ(pack.Frame(i).CropRect, Converter.CropRect);
    EXPECT_EQ(pack.Frame(i).FrameActive, Converter.FrameActive);
    EXPECT_EQ(pack.Frame(i).Settings, settings[i]);
  }
  EXPECT_EQ(pack.Frame(2).CropRect.Bottom, 400);  // as far down as the picture allows
  EXPECT_EQ(pack.Frame(3).CropRect, Rect(160, 0, 200, 30));

  const auto order = [&pack] {
    std::vector<std::vector<TColor>> pixels;
    for (std::size_t i = 0; i < pack.Count(); ++i) pixels.push_back(PixelsOf(pack.Frame(i).Wallpaper));
    return pixels;
  };
  pack.Move(0, 2);
  EXPECT_EQ(order(), (std::vector{expected[1], expected[2], expected[0], expected[3]}));
  pack.Move(3, 0);
  EXPECT_EQ(order(), (std::vector{expected[3], expected[1], expected[2], expected[0]}));
  pack.Remove(1);
  EXPECT_EQ(order(), (std::vector{expected[3], expected[2], expected[0]}));
  pack.Add(files[1], Unusual(), 0);
  EXPECT_EQ(order(), (std::vector{expected[1], expected[3], expected[2], expected[0]}));

  // A new picture for frame 2 keeps the frame's settings but starts with the frame its fitting places.
  pack.Replace(2, files[0]);
  EXPECT_EQ(pack.Frame(2).Source, files[0]);
  EXPECT_FALSE(pack.Frame(2).Settings.CropOrigin);
  EXPECT_EQ(PixelsOf(pack.Frame(2).Wallpaper), WindowRender(files[0], TRenderSettings()));

  // New settings render the frame again; the others stay.
  pack.SetSettings(3, Unusual());
  EXPECT_EQ(PixelsOf(pack.Frame(3).Wallpaper), WindowRender(files[0], Unusual()));
  EXPECT_EQ(order()[0], expected[1]);

  // The file holds the frames in their new order.
  const std::string file = Dir.File("pack.gif");
  pack.SaveToFile(file);
  TWallpack back;
  back.Open(file);
  ASSERT_EQ(back.Count(), 4u);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(PixelsOf(back.Frame(i).Wallpaper), order()[i]) << i;
}

// An edit that fails changes nothing; the message names the file, or the index out of range.
TEST_F(WallpackEditorTest, AFailedEditLeavesThePackAsItWas) {
  const std::vector<std::string> files = Files();
  TWallpack pack;
  pack.Add(files[0], TRenderSettings());
  const std::vector<TColor> before = PixelsOf(pack.Frame(0).Wallpaper);
  const std::string damaged = Dir.File("damaged.bmp");
  testsupport::WriteFile(damaged, {'B', 'M', 1, 2, 3});
  const std::string missing = Dir.File("missing.png");

  struct Case {
    const char* name;
    std::function<void()> edit;
    std::string fileNamed;  // "" where no file is at fault
  };
  const Case cases[] = {
      {"add a missing file", [&] { pack.Add(missing, TRenderSettings()); }, missing},
      {"add a damaged file", [&] { pack.Add(damaged, TRenderSettings()); }, damaged},
      {"replace with a damaged file", [&] { pack.Replace(0, damaged); }, damaged},
      {"settings of a picture that has gone",
       [&] {
         fs::copy_file(files[0], Dir.File("gone.bmp"));
         pack.Add(Dir.File("gone.bmp"), TRenderSettings());
         fs::remove(Dir.File("gone.bmp"));
         try {
           pack.SetSettings(1, Unusual());
         } catch (...) {
           pack.Remove(1);
           throw;
         }
       },
       Dir.File("gone.bmp")},
      {"remove past the end", [&] { pack.Remove(1); }, ""},
      {"move past the end", [&] { pack.Move(0, 1); }, ""},
      {"add past the end", [&] { pack.Add(files[0], TRenderSettings(), 2); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.edit();
      ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
      if (c.fileNamed.empty()) {
        EXPECT_NE(dynamic_cast<const EListError*>(&e), nullptr) << e.Message();
      } else {
        EXPECT_NE(e.Message().find(c.fileNamed), std::string::npos) << e.Message();
      }
    }
    ASSERT_EQ(pack.Count(), 1u);
    EXPECT_EQ(pack.Frame(0).Source, files[0]);
    EXPECT_EQ(PixelsOf(pack.Frame(0).Wallpaper), before);
  }
  EXPECT_THROW(TWallpack().SaveToFile(Dir.File("empty.gif")), EInvalidGraphicOperation);
  EXPECT_FALSE(fs::exists(Dir.File("empty.gif")));
}

// An opened pack's frames are fixed wallpapers: kept, moved, removed or replaced by a picture; a file that is not
// a GIF, or one without frames, leaves the pack as it was.
TEST_F(WallpackEditorTest, AnOpenedPackGivesFixedFrames) {
  const std::vector<std::string> files = Files();
  TWallpack made;
  made.Add(files[0], TRenderSettings());
  made.Add(files[2], Unusual());
  const std::string packFile = Dir.File("pack.gif");
  made.SaveToFile(packFile);

  TWallpack pack;
  EXPECT_TRUE(pack.Open(packFile).empty());
  ASSERT_EQ(pack.Count(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(pack.Frame(i).Fixed);
    EXPECT_TRUE(pack.Frame(i).Source.empty());
    EXPECT_EQ(PixelsOf(pack.Frame(i).Wallpaper), PixelsOf(made.Frame(i).Wallpaper));
  }
  EXPECT_EQ(pack.Frame(1).Settings.WallWidth, 40);
  EXPECT_EQ(pack.Frame(1).Settings.WallHeight, 30);
  // New settings cannot change a wallpaper without its picture; a new picture makes the frame a rendered one.
  pack.SetSettings(0, Unusual());
  EXPECT_EQ(PixelsOf(pack.Frame(0).Wallpaper), PixelsOf(made.Frame(0).Wallpaper));
  pack.Replace(0, files[1]);
  EXPECT_FALSE(pack.Frame(0).Fixed);
  EXPECT_EQ(PixelsOf(pack.Frame(0).Wallpaper), WindowRender(files[1], Unusual()));

  testsupport::ExpectRaises<EFOpenError>(
      [&] { pack.Open(Dir.File("none.gif")); },
      "Cannot open file \"" + Dir.File("none.gif") + "\". No such file or directory");
  const std::string empty = Dir.File("empty.gif");
  // Header, a 1 x 1 screen without a colour table, and the trailer.
  testsupport::WriteFile(empty, {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0x3B});
  EXPECT_THROW(pack.Open(empty), Exception);
  EXPECT_THROW(pack.Open(files[0]), Exception);  // a bitmap
  ASSERT_EQ(pack.Count(), 2u);
  EXPECT_FALSE(pack.Frame(0).Fixed);
}

}  // namespace
