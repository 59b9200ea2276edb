// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/Errors.h"
#include "platform/Graphic.h"
#include "tests/support/BmpBuilder.h"
#include "tests/support/TestSupport.h"

namespace {

// A graphic whose file is two bytes, width and height; a shorter file fails with the stream's read error.
class TTestGraphic : public TGraphic {
 public:
  std::string ClassName() const override { return "TTestGraphic"; }
  int Width() const override { return width; }
  int Height() const override { return height; }
  void SetWidth(int w) override { width = w; }
  void SetHeight(int h) override { height = h; }
  // Either side at zero is enough, so a newly made graphic counts as empty until both sides are
  // set.
  bool Empty() const override { return width == 0 || height == 0; }
  void Draw(TCanvas&, const TRect&) override {}
  // Both bytes go to a local array first. When ReadBuffer raises on a short file, width and height
  // still hold their earlier values.
  void LoadFromStream(TStream& stream) override {
    std::uint8_t size[2];
    stream.ReadBuffer(size, 2);
    width = size[0];
    height = size[1];
  }
  // The casts keep the low eight bits, so sides from 0 to 255 survive a save and load, while 300
  // would be written as 44.
  void SaveToStream(TStream& stream) override {
    const std::uint8_t size[2] = {std::uint8_t(width), std::uint8_t(height)};
    stream.WriteBuffer(size, 2);
  }
  int width = 0;
  int height = 0;
};

using testsupport::ReadFile;
using testsupport::WriteFile;

// Registers the test graphic for ".tst" and removes it again.
class PictureTest : public testing::Test {
 protected:
  // The registry is reached through static functions and outlives the fixture, so what is added
  // here has to be undone in TearDown. The mixed-case "TsT" lets the tests show that the case used
  // at registration does not matter.
  void SetUp() override {
    TPicture::RegisterFileFormat("TsT", "Test pictures", "TTestGraphic",
                                 [] { return std::make_unique<TTestGraphic>(); });
  }
  // Removal goes by class name, so it also clears further extensions that a test registered for
  // this class. After a test that has already unregistered the class, this call finds nothing left
  // to remove.
  void TearDown() override { TPicture::UnregisterGraphicClass("TTestGraphic"); }
  testsupport::TempDir dir;
};

}  // namespace

TEST(PictureLimits, TheProductOfTheSidesIsExact) {
  // Sides as headers claim them, up to 2^32 each: the product runs past the signed 64-bit range, which must
  // neither overflow nor wrap into a small number that passes.
  constexpr std::int64_t Max32 = (std::int64_t(1) << 32) - 1;
  struct Case {
    std::int64_t width, height, limit;
    bool refused;
  };
  // The largest accepted product is 2^31 x 2^31 = 2^62. Doubling one side gives 2^63, one more
  // than the signed maximum, and must be refused. 2^32 x 2^32 = 2^64 would wrap to 0 in 64 bits,
  // and the first row would wrap to a negative number; both would slip under a plain comparison.
  // The limit itself still passes, and a zero side passes whatever the other side is.
  const Case cases[] = {
      {Max32, 4294967054, TPictureLimits::DefaultMaxPixels, true},
      {Max32 + 1, Max32 + 1, TPictureLimits::DefaultMaxPixels, true},
      {Max32, Max32, std::numeric_limits<std::int64_t>::max(), true},
      {std::int64_t(1) << 31, std::int64_t(1) << 31, std::numeric_limits<std::int64_t>::max(), false},
      {std::int64_t(1) << 32, std::int64_t(1) << 31, std::numeric_limits<std::int64_t>::max(), true},
      {1 << 27, 1, 1 << 27, false},
      {(1 << 27) + 1, 1, 1 << 27, true},
      {0, Max32 + 1, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + ", limit " + std::to_string(c.limit));
    const TPictureLimits limits{c.limit};
    if (!c.refused) {
      EXPECT_NO_THROW(limits.Check(c.width, c.height));
      continue;
    }
    // The message matters as well as the type, so the exception is caught by hand. One of another
    // type escapes the handler and fails the test.
    try {
      limits.Check(c.width, c.height);
      ADD_FAILURE() << "passed";
    } catch (const EInvalidGraphic& e) {
      EXPECT_EQ(e.Message(), "Picture is too large (" + std::to_string(c.width) + " x " + std::to_string(c.height) +
                                 "; the limit is " + PixelCountText(c.limit) + " pixels)");
    }
  }
}

// The limit as a person reads it: in full below a million, then millions (a tenth below ten million), rounded.
TEST(PictureLimits, TheLimitReadsInMillions) {
  struct Case {
    std::int64_t pixels;
    const char* text;
  };
  // Rounding can cross a change of format: 9949999 gives 9.9, but 9950000 rounds to 10.0 and is
  // written without the tenth, as is 1049999. From ten million on, halves round up to whole
  // millions, so 10500000 reads as 11. For INT64_MAX, adding half a million before dividing would
  // overflow.
  const Case cases[] = {
      {1, "1"},
      {999999, "999999"},
      {1000000, "1 million"},
      {1049999, "1 million"},
      {1050000, "1.1 million"},
      {1500000, "1.5 million"},
      {9949999, "9.9 million"},
      {9950000, "10 million"},
      {TPictureLimits::DefaultMaxPixels, "134 million"},
      {TBitmap::MaxPixels, "268 million"},
      {std::int64_t(1) << 31, "2147 million"},
      {10500000, "11 million"},
      {INT64_MAX, "9223372036855 million"},  // "no limit": rounded without overflowing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pixels);
    EXPECT_EQ(PixelCountText(c.pixels), c.text);
  }
  // 16384 x 16384 is 268435456 pixels, above the default limit. The expected text is spelled out
  // here, whereas the test above builds it with PixelCountText and could not notice a wrong
  // wording.
  try {
    TPictureLimits{}.Check(16384, 16384);
    ADD_FAILURE() << "passed";
  } catch (const EInvalidGraphic& e) {
    EXPECT_EQ(e.Message(), "Picture is too large (16384 x 16384; the limit is 134 million pixels)");
  }
}

TEST_F(PictureTest, RegistryFindsExtensionsInAnyLetterCase) {
  struct Case {
    const char* extension;
    const char* className;  // nullptr: not registered
  };
  // The whole extension has to match: "bm" is only the start of a registered one and "bmpx" runs
  // past it. The empty extension finds nothing either.
  const Case cases[] = {
      {"bmp", "TBitmap"},      {"BMP", "TBitmap"},      {"Bmp", "TBitmap"},   {"tst", "TTestGraphic"},
      {"TST", "TTestGraphic"}, {"tSt", "TTestGraphic"}, {"", nullptr},        {"bm", nullptr},
      {"bmpx", nullptr},       {"emf", "TMetafile"},    {"WMF", "TMetafile"}, {"gif", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extension);
    const TGraphicFactory* factory = TPicture::FindFileFormat(c.extension);
    if (c.className == nullptr) {
      EXPECT_EQ(factory, nullptr);
      continue;
    }
    ASSERT_NE(factory, nullptr);
    // Running the factory shows that the entry builds the expected class, not merely that some
    // entry exists.
    EXPECT_EQ((*factory)()->ClassName(), c.className);
  }
}

// Names typed by users (extensions, command-line choices) compare by ASCII letters alone, whatever the locale:
// the bytes beside A and Z and those of UTF-8 stay.
TEST(LowerCase, OnlyTheLettersAToZChange) {
  EXPECT_EQ(LowerCase("B-Spline LANCZOS3 @AZ[`az{"), "b-spline lanczos3 @az[`az{");
  // C3 84 is a capital A with two dots, whose lower-case form is C3 A4. It must come back
  // unchanged while the ASCII letters after it are lowered.
  EXPECT_EQ(LowerCase("\xC3\x84RGER \xC4\xB0"), "\xC3\x84rger \xC4\xB0");
  EXPECT_EQ(LowerCase(""), "");
  EXPECT_EQ(UpperCase("b-spline lanczos3 @az[`az{"), "B-SPLINE LANCZOS3 @AZ[`AZ{");
  EXPECT_EQ(UpperCase("\xC3\xA4rger \xC4\xB1"), "\xC3\xA4RGER \xC4\xB1");
  EXPECT_EQ(UpperCase(""), "");
}

// Looked up while static objects are constructed, before main: the built-in entry must already be there.
const bool kBitmapsKnownBeforeMain = TPicture::FindFileFormat("bmp") != nullptr;

TEST_F(PictureTest, BitmapsAreRegisteredBeforeAnyoneAsks) {
  // C++ leaves the order of static initialisation across source files open, so this holds only if
  // the lookup does not depend on another file's static object having been constructed first.
  EXPECT_TRUE(kBitmapsKnownBeforeMain);
  const auto formats = TPicture::FileFormats();
  // Taking the first or last element of an empty vector is undefined, so the test stops here if
  // the list is empty.
  ASSERT_FALSE(formats.empty());
  EXPECT_EQ(formats[0].Extension, "bmp");
  EXPECT_EQ(formats[0].Description, "Bitmaps");
  EXPECT_EQ(formats[0].ClassName, "TBitmap");
  // SetUp registered "TsT" after the built-in formats, so it comes last, and the list gives its
  // extension in lower case.
  EXPECT_EQ(formats.back().Extension, "tst");
  EXPECT_EQ(formats.back().Description, "Test pictures");
}

TEST_F(PictureTest, UnregisterRemovesEveryExtensionOfTheClass) {
  TPicture::RegisterFileFormat("tst2", "More test pictures", "TTestGraphic",
                               [] { return std::make_unique<TTestGraphic>(); });
  // A later registration of an extension takes it over; unregistering that class gives it back.
  TPicture::RegisterFileFormat("bmp", "Test bitmaps", "TTestGraphic", [] { return std::make_unique<TTestGraphic>(); });
  EXPECT_EQ((*TPicture::FindFileFormat("bmp"))()->ClassName(), "TTestGraphic");
  // One call has to drop three entries: "tst" from SetUp, "tst2", and the newer of the two for
  // "bmp".
  TPicture::UnregisterGraphicClass("TTestGraphic");
  EXPECT_EQ(TPicture::FindFileFormat("tst"), nullptr);
  EXPECT_EQ(TPicture::FindFileFormat("tst2"), nullptr);
  ASSERT_NE(TPicture::FindFileFormat("bmp"), nullptr);
  EXPECT_EQ((*TPicture::FindFileFormat("bmp"))()->ClassName(), "TBitmap");
}

TEST_F(PictureTest, LoadChoosesTheClassByExtension) {
  const std::string file = dir.File("picture.TsT");
  WriteFile(file, {7, 3});
  TPicture picture;
  // A picture without a graphic reports zero sides, so callers can ask for its size before
  // anything is loaded.
  EXPECT_EQ(picture.Width(), 0);
  EXPECT_EQ(picture.Height(), 0);
  picture.LoadFromFile(file);
  ASSERT_NE(dynamic_cast<TTestGraphic*>(picture.Graphic()), nullptr);
  EXPECT_EQ(picture.Width(), 7);
  EXPECT_EQ(picture.Height(), 3);
}

TEST_F(PictureTest, FailedLoadKeepsThePreviousGraphic) {
  // One byte is one short of what the test graphic reads, so this load gets past the extension and
  // the opening and fails inside LoadFromStream.
  WriteFile(dir.File("short.tst"), {7});
  std::filesystem::create_directory(dir.File("photos"));
  std::filesystem::create_directory(dir.File("photos.old"));
  std::filesystem::create_symlink("/dev/null", dir.File("null.xyz"));
  const auto cannotOpen = [](const std::string& file, const std::string& reason) {
    return "Cannot open file \"" + file + "\". " + reason;
  };
  struct Case {
    const char* name;
    std::string file;
    std::string message;
  };
  // The rows fix which complaint wins. "picture.xyz" does not exist, yet its extension is
  // reported; "photos.old" and "null.xyz" do exist, so what they are is reported instead. In
  // "folder.tst/picture" the dot belongs to the folder, so the file counts as having no extension.
  const Case cases[] = {
      {"unknown extension", dir.File("picture.xyz"), "Unknown picture file extension (.xyz)"},
      {"extension as written", dir.File("PICTURE.Xyz"), "Unknown picture file extension (.Xyz)"},
      // Without an extension, or for a thing that is there, the reason it cannot be opened.
      {"no extension", dir.File("picture"), cannotOpen(dir.File("picture"), "No such file or directory")},
      {"dot only in a folder name", dir.File("folder.tst") + "/picture",
       cannotOpen(dir.File("folder.tst") + "/picture", "No such file or directory")},
      {"folder", dir.File("photos"), cannotOpen(dir.File("photos"), "Is a directory")},
      {"folder under an extension nobody claims", dir.File("photos.old"),
       cannotOpen(dir.File("photos.old"), "Is a directory")},
      {"device", "/dev/null", cannotOpen("/dev/null", "Is a device")},
      {"device under an extension nobody claims", dir.File("null.xyz"),
       cannotOpen(dir.File("null.xyz"), "Is a device")},
      {"damaged file", dir.File("short.tst"), "Stream read error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TPicture picture;
    auto previous = std::make_unique<TTestGraphic>();
    // The address is taken before the move, which leaves the unique_ptr null. Comparing it
    // afterwards proves that the very same object is still held, not an equal copy.
    TGraphic* held = previous.get();
    picture.SetGraphic(std::move(previous));
    try {
      picture.LoadFromFile(c.file);
      ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.message);
      if (c.message.starts_with("Unknown")) {
        EXPECT_NE(dynamic_cast<const EInvalidGraphic*>(&e), nullptr);
      }
    }
    EXPECT_EQ(picture.Graphic(), held);
  }
  // A missing file fails in the file stream, with the graphic kept as well.
  TPicture picture;
  picture.SetGraphic(std::make_unique<TTestGraphic>());
  TGraphic* held = picture.Graphic();
  // The extension is registered here, so only the opening can fail.
  EXPECT_THROW(picture.LoadFromFile(dir.File("missing.tst")), EFOpenError);
  EXPECT_EQ(picture.Graphic(), held);
}

TEST_F(PictureTest, BitmapReplacesAnyOtherGraphic) {
  TPicture picture;
  // With no graphic set, Bitmap() creates one and the picture holds it. The reference is compared
  // before SetGraphic below puts another graphic in its place.
  TBitmap& made = picture.Bitmap();
  EXPECT_EQ(picture.Graphic(), &made);

  auto bitmap = std::make_unique<TBitmap>(3, 2, pf8bit);
  TBitmap* own = bitmap.get();
  picture.SetGraphic(std::move(bitmap));
  // A bitmap already held is returned as it is; the width of 3 shows that its content was kept.
  EXPECT_EQ(&picture.Bitmap(), own);
  EXPECT_EQ(picture.Width(), 3);

  auto other = std::make_unique<TTestGraphic>();
  other->width = 5;
  other->height = 5;
  picture.SetGraphic(std::move(other));
  // Asking for the bitmap is not a plain read: a graphic of another class is replaced by an empty
  // bitmap. Its sides of 5 are not carried over, so the width drops to 0.
  TBitmap& replaced = picture.Bitmap();
  EXPECT_EQ(picture.Graphic(), &replaced);
  EXPECT_TRUE(replaced.Empty());
  EXPECT_EQ(picture.Width(), 0);
}

TEST_F(PictureTest, SaveWritesTheGraphicsOwnFile) {
  TPicture picture;
  // Saving without a graphic raises nothing and creates no file.
  picture.SaveToFile(dir.File("nothing.tst"));
  EXPECT_FALSE(std::filesystem::exists(dir.File("nothing.tst")));
  auto graphic = std::make_unique<TTestGraphic>();
  graphic->width = 4;
  graphic->height = 9;
  picture.SetGraphic(std::move(graphic));
  picture.SaveToFile(dir.File("out.tst"));
  // Exactly the two bytes from SaveToStream are expected, so the picture adds no header of its
  // own.
  EXPECT_EQ(ReadFile(dir.File("out.tst")), (std::vector<std::uint8_t>{4, 9}));
}

TEST_F(PictureTest, LoadsABitmapFile) {
  testsupport::BmpBuilder bmp;
  bmp.Width = 2;
  bmp.Height = 2;
  // Four different colours make a mix-up visible: flipped rows would put blue at the top left, and
  // so would swapped red and blue channels.
  bmp.Pixels = testsupport::PackDirect(24, {"RG", "BW"});
  WriteFile(dir.File("two.Bmp"), bmp.Build());
  TPicture picture;
  picture.LoadFromFile(dir.File("two.Bmp"));
  TBitmap& bitmap = picture.Bitmap();
  EXPECT_EQ(picture.Graphic(), &bitmap);
  // Had the load picked another class, Bitmap() would have replaced the graphic with an empty
  // bitmap and the address check would still pass. The sizes catch that, and stop the test before
  // pixels outside the bitmap are read.
  ASSERT_EQ(picture.Width(), 2);
  ASSERT_EQ(picture.Height(), 2);
  EXPECT_EQ(bitmap.GetPixelColor(0, 0), clRed);
  EXPECT_EQ(bitmap.GetPixelColor(1, 0), clLime);
  EXPECT_EQ(bitmap.GetPixelColor(0, 1), clBlue);
  EXPECT_EQ(bitmap.GetPixelColor(1, 1), clWhite);
}
