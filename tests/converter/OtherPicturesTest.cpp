// SPDX-License-Identifier: GPL-2.0-or-later
// PNG, JPEG, WebP and icon files through the window's "Open": loaded by the picture registry, rendered into a
// 24-bit source bitmap, and converted exactly as the same pixels saved as a Windows bitmap would be.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/Errors.h"
#include "platform/Graphic.h"
#include "tests/converter/ConverterFixture.h"
#include "tests/support/Pillow.h"

namespace {

namespace fs = std::filesystem;
using convertertest::ConverterTest;

using testsupport::PixelsOf;

std::string Fixture(const std::string& name) { return testsupport::DataPath("pictures/" + name); }

TEST_F(ConverterTest, OtherPicturesConvertLikeTheirPixelsAsABitmap) {
  struct Case {
    const char* fixture;
    const char* name;  // the extension's letter case does not matter
    int width, height;
  };
  const Case cases[] = {
      {"alpha.png", "alpha.png", 4, 2},      {"photo.png", "PHOTO.PNG", 24, 16},
      {"photo.jpg", "photo.Jpg", 24, 16},    {"cmyk.jpg", "cmyk.jpeg", 24, 16},
      {"progressive.jpg", "p.JFIF", 24, 16}, {"photo.webp", "photo.webp", 24, 16},
      {"magick.ico", "magick.ICO", 16, 16},  {"png-entry.ico", "png-entry.ico", 16, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Dir.File(c.name);
    fs::copy_file(Fixture(c.fixture), path, fs::copy_options::overwrite_existing);
    TPicture picture;
    picture.LoadFromFile(path);
    TBitmap decoded;
    decoded.Assign(*picture.Graphic());

    Converter.LoadPicture(path);
    TBitmap& source = Converter.SourceBitmap();
    EXPECT_EQ(source.PixelFormat(), pf24bit);
    ASSERT_EQ(source.Width(), c.width);
    ASSERT_EQ(source.Height(), c.height);
    EXPECT_EQ(PixelsOf(source), PixelsOf(decoded));
    EXPECT_EQ(PixelsOf(Converter.DisplayBitmap()), PixelsOf(decoded));
    const std::vector<TColor> wallpaper = PixelsOf(Converter.Wallpaper());
    ASSERT_FALSE(wallpaper.empty());

    Load(std::move(decoded));
    EXPECT_EQ(PixelsOf(Converter.Wallpaper()), wallpaper);
  }
}

TEST_F(ConverterTest, DamagedOtherPictureKeepsThePreviousOne) {
  Load(16, 12);
  const std::vector<TColor> before = PixelsOf(Converter.SourceBitmap());
  struct Case {
    const char* fixture;
    const char* name;
    const char* message;
  };
  const Case cases[] = {
      {"photo.png", "cut.png", "PNG image is not valid"},
      {"photo.jpg", "cut.jpg", "JPEG image is not valid"},
      {"photo.webp", "cut.webp", "WebP image is not valid"},
      {"magick.ico", "cut.ico", "Icon image is not valid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Dir.File(c.name);
    fs::copy_file(Fixture(c.fixture), path);
    fs::resize_file(path, fs::file_size(path) / 2);
    try {
      Converter.LoadPicture(path);
      ADD_FAILURE() << "no exception";
    } catch (const EInvalidGraphic& e) {
      EXPECT_EQ(e.Message(), path + ": " + c.message);
      EXPECT_EQ(e.FileName(), path);
      EXPECT_EQ(e.Detail(), c.message);
    }
    EXPECT_EQ(PixelsOf(Converter.SourceBitmap()), before);
  }
}

TEST_F(ConverterTest, TheContentChoosesTheReaderWhateverTheName) {
  // A GIF under another name converts as it does under ".gif"; another picture under ".gif" as under its own.
  struct Case {
    const char* fixture;
    const char* name;
    const char* asItself;
  };
  const std::string gif = testsupport::DataPath("gif/hippopotamus.regular.gif");
  const Case cases[] = {
      {"photo.jpg", "photo.gif", "photo.jpg"},
      {"photo.png", "photo.gif", "photo.png"},
      {nullptr, "hippo.png", "hippo.gif"},
      {nullptr, "hippo", "hippo.gif"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string source = c.fixture != nullptr ? Fixture(c.fixture) : gif;
    const std::string renamed = Dir.File(c.name), itself = Dir.File(c.asItself);
    fs::copy_file(source, renamed, fs::copy_options::overwrite_existing);
    fs::copy_file(source, itself, fs::copy_options::overwrite_existing);
    Converter.LoadPicture(itself);
    const std::vector<TColor> expected = PixelsOf(Converter.Wallpaper());
    const std::vector<TColor> display = PixelsOf(Converter.DisplayBitmap());
    Converter.LoadPicture(renamed);
    EXPECT_EQ(PixelsOf(Converter.Wallpaper()), expected);
    EXPECT_EQ(PixelsOf(Converter.DisplayBitmap()), display);
  }
}

TEST_F(ConverterTest, ThePictureLimitTravelsWithTheConverter) {
  const std::string gif = testsupport::DataPath("gif/hippopotamus.regular.gif");
  for (const std::string& file : {gif, Fixture("photo.png")}) {
    SCOPED_TRACE(file);
    TPicture picture;
    picture.LoadFromFile(file);
    const std::int64_t size = std::int64_t(picture.Width()) * picture.Height();
    TSettingsView view;
    TConverter refusing(view, TPictureLimits{size - 1});
    try {
      refusing.LoadPicture(file);
      ADD_FAILURE() << "loaded";
    } catch (const EInvalidGraphic& e) {
      EXPECT_EQ(e.Message(), file + ": Picture is too large (" + std::to_string(picture.Width()) + " x " +
                                 std::to_string(picture.Height()) + "; the limit is " + std::to_string(size - 1) +
                                 " pixels)");
    }
    TConverter taking(view, TPictureLimits{size});
    taking.LoadPicture(file);
    EXPECT_EQ(taking.SourceBitmap().Width(), picture.Width());
  }
}

}  // namespace

namespace {

// A JPEG kept as its file and decoded a band of rows at a time for each render gives the wallpaper, frame and
// messages of the whole picture decoded on load: every fitting (the copy at scale 1 of a custom fit decodes it
// whole), a moved frame, a file that fails only once its rows are decoded, a CMYK file (decoded whole), and a
// large picture whose rows are resampled on a second thread. The next picture replaces a streamed one.
TEST_F(ConverterTest, JpegRowsAsTheyComeRenderTheWholePicturesWallpaper) {
  std::vector<std::string> files = {Fixture("photo.jpg"), Fixture("grey.jpg"), Fixture("progressive.jpg"),
                                    Fixture("cmyk.jpg")};
  const std::vector<std::uint8_t> photo = testsupport::ReadFile(Fixture("photo.jpg"));
  const std::string cut = Dir.File("cut.jpg");
  testsupport::WriteFile(cut, std::vector<std::uint8_t>(photo.begin(), photo.begin() + photo.size() * 3 / 4));
  files.push_back(cut);
  if (testsupport::PillowAvailable()) {
    const std::string script =
        "import sys\n"
        "from PIL import Image\n"
        "Image.open(sys.argv[1]).convert('RGB').resize((1300, 1000)).save(sys.argv[2], quality=85)\n";
    ASSERT_EQ(testsupport::RunPython(script, {Fixture("photo.png"), Dir.File("large.jpg")}), 0);
    files.push_back(Dir.File("large.jpg"));
  }
  const struct {
    const char* name;
    bool keep;
    int fitting;
    int moveX, moveY;  // the frame moved by this much after the load, then rendered again
  } settings[] = {{"fit width", true, 0, 0, 0},
                  {"fit height", true, 1, 0, 0},
                  {"fit height, frame moved", true, 1, 3, 0},
                  {"custom fit", true, 2, 2, 1},
                  {"stretched", false, 0, 0, 0}};
  for (const std::string& file : files)
    for (const auto& s : settings) {
      SCOPED_TRACE(file + ", " + s.name);
      std::vector<TColor> wallpaper[2];
      std::string message[2];
      TRect crop[2];
      for (const bool stream : {false, true}) {
        TSettingsView view;
        view.KeepProportionsChecked = s.keep;
        view.Fitting = s.fitting;
        view.WidthField = "40";
        view.HeightField = "30";
        TConverter converter(view);
        converter.FormCreate(dmFloydSteinberg);
        converter.MakeDisplay = false;
        converter.StreamRows = stream;
        try {
          converter.LoadPicture(file);
          if (s.moveX != 0 || s.moveY != 0) {
            converter.CropRect = Rect(converter.CropRect.Left + s.moveX, converter.CropRect.Top + s.moveY,
                                      converter.CropRect.Right + s.moveX, converter.CropRect.Bottom + s.moveY);
            const TPoint size = converter.SourceSize();
            TConverter::ClampCropRect(converter.CropRect, Rect(0, 0, size.X, size.Y));
            converter.ReduceWallpaper();
          }
          wallpaper[stream] = PixelsOf(converter.Wallpaper());
          crop[stream] = converter.CropRect;
        } catch (const Exception& e) {
          message[stream] = e.Message();
        }
      }
      EXPECT_EQ(message[1], message[0]);
      EXPECT_TRUE(crop[1] == crop[0]);
      EXPECT_TRUE(wallpaper[1] == wallpaper[0]);
    }

  Converter.StreamRows = true;
  Converter.LoadPicture(Fixture("photo.jpg"));
  Load(7, 5);
  EXPECT_EQ(Converter.SourceSize().X, 7);
  EXPECT_EQ(Converter.SourceBitmap().Width(), 7);
}

}  // namespace
