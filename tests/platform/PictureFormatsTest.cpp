// SPDX-License-Identifier: GPL-2.0-or-later
// PNG, JPEG, WebP and icon files as graphics: loading through the picture registry, pixels compared with fixed
// values or with Pillow's and ImageMagick's decoding of the same file, icons' masks, damaged and oversized files;
// the picture limit as every reader applies it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "gifimage/document/Defaults.h"
#include "gifimage/document/GIFImageDocument.h"
#include "platform/Bitmap.h"
#include "platform/Canvas.h"
#include "platform/Errors.h"
#include "platform/Graphic.h"
#include "platform/Icon.h"
#include "platform/JpegImage.h"
#include "platform/Metafile.h"
#include "platform/PngImage.h"
#include "platform/RasterImage.h"
#include "platform/WebPImage.h"
#include "tests/metafile/MetafileBytes.h"
#include "tests/support/BmpBuilder.h"
#include "tests/support/GifBuilder.h"
#include "tests/support/IcoBuilder.h"
#include "tests/support/Pillow.h"
#include "tests/support/TestSupport.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

using testsupport::ReadFile;

std::string Fixture(const std::string& name) { return testsupport::DataPath("pictures/" + name); }

template <class Graphic>
void LoadBytes(Graphic& graphic, const Bytes& bytes) {
  TBytesStream stream(bytes.data(), bytes.size());
  graphic.LoadFromStream(stream);
}

TBitmap AsBitmap(const TGraphic& graphic) {
  TBitmap bitmap;
  bitmap.Assign(graphic);
  return bitmap;
}

// Rows of red, green, blue bytes as a peer wrote them.
TBitmap FromRgb(const Bytes& rgb, int width, int height) {
  TBitmap bitmap(width, height, pf24bit);
  if (rgb.size() != static_cast<std::size_t>(width) * height * 3) return TBitmap();
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const std::uint8_t* p = rgb.data() + (static_cast<std::size_t>(y) * width + x) * 3;
      bitmap.SetPixelColor(x, y, RGB(p[0], p[1], p[2]));
    }
  return bitmap;
}

// The largest difference of any channel of any pixel; -1 when the sizes differ.
int MaxDifference(const TBitmap& a, const TBitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return -1;
  int worst = 0;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x) {
      const TColor p = a.GetPixelColor(x, y), q = b.GetPixelColor(x, y);
      for (int shift : {0, 8, 16})
        worst = std::max(worst, std::abs(int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF)));
    }
  return worst;
}

// Pillow's decoding of file, composited over white with integer sRGB arithmetic as the reference for alpha.
TBitmap PillowDecode(const std::string& file, const testsupport::TempDir& dir) {
  const std::string out = dir.File("pillow.rgb");
  const char* script =
      "import sys\n"
      "from PIL import Image\n"
      "im = Image.open(sys.argv[1]).convert('RGBA')\n"
      "data = bytearray()\n"
      "for r, g, b, a in im.getdata():\n"
      "    data += bytes((c * a + 255 * (255 - a) + 127) // 255 for c in (r, g, b))\n"
      "open(sys.argv[2], 'wb').write(data)\n"
      "print(im.size[0], im.size[1], file=open(sys.argv[2] + '.size', 'w'))\n";
  if (testsupport::RunPython(script, {file, out}) != 0) return TBitmap();
  int width = 0, height = 0;
  std::ifstream(out + ".size") >> width >> height;
  return FromRgb(ReadFile(out), width, height);
}

bool ImageMagickAvailable() { return std::filesystem::exists("/usr/bin/convert"); }

// ImageMagick's decoding of file to 8-bit sRGB.
TBitmap ImageMagickDecode(const std::string& file, int width, int height, const testsupport::TempDir& dir) {
  const std::string out = dir.File("magick.rgb");
  const std::string command = "/usr/bin/convert '" + file + "' -colorspace sRGB -depth 8 'rgb:" + out + "'";
  if (std::system(command.c_str()) != 0) return TBitmap();
  return FromRgb(ReadFile(out), width, height);
}

using testsupport::ExpectRaises;

std::string TooLarge(std::int64_t width, std::int64_t height, std::int64_t limit) {
  return "Picture is too large (" + std::to_string(width) + " x " + std::to_string(height) + "; the limit is " +
         PixelCountText(limit) + " pixels)";
}

template <class T>
std::function<std::unique_ptr<TGraphic>()> Make() {
  return [] { return std::unique_ptr<TGraphic>(std::make_unique<T>()); };
}

// The GIF library's registration with the picture registry, for the tests that load GIF files through TPicture.
struct GifRegistration {
  GifRegistration() { RegisterGIFImageClass(); }
  ~GifRegistration() { UnregisterGIFImageClass(); }
};

// A one-frame GIF whose screen and frame sizes differ; the frame's pixels are all index 0.
Bytes GifOfSizes(int screenWidth, int screenHeight, int frameWidth, int frameHeight) {
  using namespace testsupport;
  const Bytes pixels(std::size_t(frameWidth) * frameHeight, 0);
  return Concat({GifStart("89a", screenWidth, screenHeight, 0x80, ColorTable(2)),
                 Descriptor(0, 0, frameWidth, frameHeight, 0), ImageData(1, LiteralCodes(1, pixels)), Bytes{0x3B}});
}

// A Windows metafile of a header, the records given, and EOF.
Bytes Wmf(const std::function<void(Bytes&)>& records) {
  Bytes b = metafiletest::WmfHeader();
  records(b);
  metafiletest::Record(b, metafiletest::kEof, {});
  return b;
}

// ---- Byte builders for headers ----

std::uint32_t Crc32(const std::uint8_t* data, std::size_t size) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void PutBig32(Bytes& out, std::uint32_t v) {
  for (int shift : {24, 16, 8, 0}) out.push_back(std::uint8_t(v >> shift));
}

// A PNG signature and an 8-bit RGB IHDR chunk with its CRC, and nothing after it.
Bytes PngHeaderOnly(std::uint32_t width, std::uint32_t height) {
  Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  PutBig32(png, 13);
  const std::size_t type = png.size();
  for (char c : {'I', 'H', 'D', 'R'}) png.push_back(std::uint8_t(c));
  PutBig32(png, width);
  PutBig32(png, height);
  for (std::uint8_t b : {8, 2, 0, 0, 0}) png.push_back(b);
  PutBig32(png, Crc32(png.data() + type, png.size() - type));
  return png;
}

// A bitmap icon image header of width x height, 24 bits, without any pixels.
Bytes IconBitmapHeaderOnly(std::int32_t width, std::int32_t height) {
  Bytes header(40, 0);
  const auto put = [&](std::size_t at, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) header[at + i] = std::uint8_t(v >> (8 * i));
  };
  put(0, 40, 4);
  put(4, static_cast<std::uint32_t>(width), 4);
  put(8, static_cast<std::uint32_t>(2 * height), 4);
  put(12, 1, 2);
  put(14, 24, 2);
  return header;
}

// A JPEG with the frame size of its first SOFn marker replaced.
Bytes WithJpegSize(Bytes jpeg, std::uint16_t width, std::uint16_t height) {
  for (std::size_t i = 2; i + 9 < jpeg.size(); ++i) {
    // SOFn: FF C0..C3 | length u16 | precision | height u16be | width u16be
    if (jpeg[i] == 0xFF && jpeg[i + 1] >= 0xC0 && jpeg[i + 1] <= 0xC3) {
      jpeg[i + 5] = std::uint8_t(height >> 8);
      jpeg[i + 6] = std::uint8_t(height);
      jpeg[i + 7] = std::uint8_t(width >> 8);
      jpeg[i + 8] = std::uint8_t(width);
      return jpeg;
    }
  }
  ADD_FAILURE() << "no SOF marker";
  return jpeg;
}

class PictureFormatsTest : public testing::Test {
 protected:
  testsupport::TempDir dir;

  // Loads a copy of the fixture through the registry under another name (letter case of the extension).
  void Open(TPicture& picture, const std::string& fixture, const std::string& name) {
    const std::string path = dir.File(name);
    std::filesystem::copy_file(Fixture(fixture), path, std::filesystem::copy_options::overwrite_existing);
    picture.LoadFromFile(path);
  }
};

TEST_F(PictureFormatsTest, RegistryKnowsTheOtherPictureExtensionsInAnyLetterCase) {
  struct Case {
    const char* extension;
    const char* className;
  };
  const Case cases[] = {
      {"png", "TPngImage"},   {"PNG", "TPngImage"},   {"jpg", "TJpegImage"},  {"JPG", "TJpegImage"},
      {"jpeg", "TJpegImage"}, {"Jpeg", "TJpegImage"}, {"jpe", "TJpegImage"},  {"jfif", "TJpegImage"},
      {"JFIF", "TJpegImage"}, {"webp", "TWebPImage"}, {"WebP", "TWebPImage"}, {"ico", "TIcon"},
      {"ICO", "TIcon"},       {"bmp", "TBitmap"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extension);
    const TGraphicFactory* factory = TPicture::FindFileFormat(c.extension);
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ((*factory)()->ClassName(), c.className);
  }
}

TEST_F(PictureFormatsTest, PngAlphaIsCompositedOverWhiteInEncodedValues) {
  // alpha.png holds, row by row: (255,0,0,255) (0,255,0,0) (0,0,255,128) (10,20,30,1) /
  // (200,100,50,254) (0,0,0,127) (255,255,255,128) (1,2,3,255). Compositing in linear light would make the
  // half-transparent blue (188,188,255) instead of (127,127,255).
  const TColor expected[2][4] = {
      {RGB(255, 0, 0), RGB(255, 255, 255), RGB(127, 127, 255), RGB(254, 254, 254)},
      {RGB(200, 101, 51), RGB(128, 128, 128), RGB(255, 255, 255), RGB(1, 2, 3)},
  };
  TPicture picture;
  Open(picture, "alpha.png", "alpha.PNG");
  ASSERT_EQ(picture.Graphic()->ClassName(), "TPngImage");
  ASSERT_EQ(picture.Width(), 4);
  ASSERT_EQ(picture.Height(), 2);
  const TBitmap bitmap = AsBitmap(*picture.Graphic());
  EXPECT_EQ(bitmap.PixelFormat(), pf24bit);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(bitmap.GetPixelColor(x, y), expected[y][x]) << x << "," << y;
}

// A PNG is read from the stream as libpng asks for it: from the stream's position, to the stream's end, the same
// picture as its bytes decoded in memory; a file cut short is refused the same way.
TEST_F(PictureFormatsTest, PngReadFromAStreamEqualsItsBytesInMemory) {
  for (const char* name : {"photo.png", "alpha.png"}) {
    SCOPED_TRACE(name);
    const Bytes file = ReadFile(Fixture(name));
    TPngImage fromMemory;
    LoadBytes(fromMemory, file);
    Bytes data(7, 'x');  // 7 bytes before the file
    data.insert(data.end(), file.begin(), file.end());
    TBytesStream stream(data.data(), data.size());
    stream.SetPosition(7);
    TPngImage fromStream;
    fromStream.LoadFromStream(stream);
    EXPECT_EQ(stream.Position(), std::int64_t(data.size()));
    const TBitmap& a = fromStream.Bitmap();
    const TBitmap& b = fromMemory.Bitmap();
    ASSERT_EQ(a.Width(), b.Width());
    ASSERT_EQ(a.Height(), b.Height());
    EXPECT_TRUE(std::equal(a.Bits(), a.Bits() + std::size_t(a.RowBytes()) * a.Height(), b.Bits()));

    TBytesStream cut(data.data(), data.size() - 40);
    cut.SetPosition(7);
    TPngImage damaged;
    EXPECT_THROW(damaged.LoadFromStream(cut), EInvalidGraphic);
  }
}

TEST_F(PictureFormatsTest, TheDecodedPictureIsHandedOverWithoutACopy) {
  TPicture picture;
  Open(picture, "alpha.png", "alpha.png");
  auto* raster = dynamic_cast<TRasterImage*>(picture.Graphic());
  ASSERT_NE(raster, nullptr);
  const TBitmap copy = AsBitmap(*raster);
  const std::uint8_t* pixels = raster->Bitmap().Bits();
  const TBitmap taken = raster->ReleaseBitmap();
  EXPECT_EQ(taken.Bits(), pixels);
  EXPECT_TRUE(raster->Empty());
  ASSERT_EQ(taken.PixelFormat(), pf24bit);
  ASSERT_EQ(taken.Height(), copy.Height());
  ASSERT_EQ(taken.RowBytes(), copy.RowBytes());
  EXPECT_TRUE(std::equal(taken.Bits(), taken.Bits() + taken.RowBytes() * taken.Height(), copy.Bits()));
}

// A picture's TransparentGround reaches the graphic it loads: (c * a + g * (255 - a) + 127) / 255 per channel.
TEST_F(PictureFormatsTest, AlphaIsCompositedOverTheGroundThePictureHandsOn) {
  const TColor ground = RGB(64, 128, 192);
  const TColor expected[2][4] = {
      {RGB(255, 0, 0), ground, RGB(32, 64, 224), RGB(64, 128, 191)},
      {RGB(199, 100, 51), RGB(32, 64, 96), RGB(160, 192, 224), RGB(1, 2, 3)},
  };
  TPicture picture;
  picture.TransparentGround = ground;
  Open(picture, "alpha.png", "alpha.png");
  const TBitmap bitmap = AsBitmap(*picture.Graphic());
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(bitmap.GetPixelColor(x, y), expected[y][x]) << x << "," << y;

  // An icon: lime opaque, white at alpha 136, a clear pixel.
  const testsupport::IconBitmapBuilder image{32, {"GW."}, {"F80"}};
  TIcon icon;
  icon.SetTransparentGround(ground);
  LoadBytes(icon, testsupport::IcoFile({image.Build()}));
  const TBitmap iconBitmap = AsBitmap(icon);
  EXPECT_EQ(iconBitmap.GetPixelColor(0, 0), clLime);
  EXPECT_EQ(iconBitmap.GetPixelColor(1, 0), RGB(166, 196, 226));
  EXPECT_EQ(iconBitmap.GetPixelColor(2, 0), ground);
}

// Every kind of PNG libpng reads, against Pillow's decoding of the same file.
TEST_F(PictureFormatsTest, PngOfEveryColourTypeMatchesPillow) {
  if (!testsupport::PillowAvailable()) GTEST_SKIP() << "Pillow is not available";
  const std::string script =
      "import sys\n"
      "from PIL import Image\n"
      "src = Image.open(sys.argv[1]).convert('RGBA')\n"
      "out = sys.argv[2]\n"
      "src.convert('RGB').save(out + '/rgb.png')\n"
      "src.save(out + '/rgba.png')\n"
      "src.convert('L').save(out + '/grey.png')\n"
      "src.convert('LA').save(out + '/grey-alpha.png')\n"
      "src.convert('1').save(out + '/mono.png')\n"
      "src.convert('RGB').quantize(16).save(out + '/palette.png', bits=4)\n"
      "p = src.convert('RGB').quantize(64)\n"
      "p.save(out + '/palette-trns.png', transparency=3)\n";
  ASSERT_EQ(testsupport::RunPython(script, {Fixture("png-entry-source.png"), dir.Path().string()}), 0);
  for (const char* name :
       {"rgb.png", "rgba.png", "grey.png", "grey-alpha.png", "mono.png", "palette.png", "palette-trns.png"}) {
    SCOPED_TRACE(name);
    TPngImage png;
    png.LoadFromFile(dir.File(name));
    EXPECT_EQ(MaxDifference(AsBitmap(png), PillowDecode(dir.File(name), dir)), 0);
  }
}

// 16-bit and interlaced files of an 8-bit picture decode to that picture. A 16-bit file without gamma
// information is sRGB like any other, not linear light.
TEST_F(PictureFormatsTest, SixteenBitAndInterlacedPngsDecodeToTheirSource) {
  if (!ImageMagickAvailable()) GTEST_SKIP() << "ImageMagick is not available";
  struct Case {
    const char* name;
    const char* options;
    bool greyPeer;  // compared with ImageMagick's reading, whose 16-to-8-bit rounding may differ by one
  };
  const Case cases[] = {
      {"16 bits without gamma", "-strip PNG48:", false},
      {"16 bits with gamma", "PNG48:", false},
      {"16-bit grey with alpha", "-strip -colorspace Gray -alpha on PNG64:", true},
      {"interlaced", "-interlace PNG PNG24:", false},
  };
  TPngImage source;
  source.LoadFromFile(Fixture("photo.png"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = dir.File("made.png");
    const std::string command = "/usr/bin/convert '" + Fixture("photo.png") + "' " + c.options + "'" + out + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    TPngImage png;
    png.LoadFromFile(out);
    if (c.greyPeer)
      EXPECT_LE(MaxDifference(AsBitmap(png), ImageMagickDecode(out, 24, 16, dir)), 1);
    else
      EXPECT_EQ(MaxDifference(AsBitmap(png), AsBitmap(source)), 0);
  }
}

TEST_F(PictureFormatsTest, JpegMatchesPillow) {
  if (!testsupport::PillowAvailable()) GTEST_SKIP() << "Pillow is not available";
  struct Case {
    const char* fixture;
    const char* name;
  };
  const Case cases[] = {
      {"photo.jpg", "photo.JPG"},
      {"progressive.jpg", "progressive.jpeg"},
      {"grey.jpg", "grey.JFIF"},
      {"photo.jpg", "photo.Jpe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TPicture picture;
    Open(picture, c.fixture, c.name);
    ASSERT_EQ(picture.Graphic()->ClassName(), "TJpegImage");
    EXPECT_EQ(picture.Width(), 24);
    EXPECT_EQ(picture.Height(), 16);
    EXPECT_EQ(MaxDifference(AsBitmap(*picture.Graphic()), PillowDecode(dir.File(c.name), dir)), 0);
  }
}

// The outcome of loading bytes as a JPEG: its pixels, or the message it failed with.
struct TJpegOutcome {
  std::string Message;
  std::vector<std::uint8_t> Pixels;
  bool operator==(const TJpegOutcome&) const = default;
};

std::vector<std::uint8_t> Rows24(const TBitmap& bitmap) {
  std::vector<std::uint8_t> bytes;
  for (int y = 0; y < bitmap.Height(); ++y)
    bytes.insert(bytes.end(), bitmap.ScanLine(y), bitmap.ScanLine(y) + 3 * bitmap.Width());
  return bytes;
}

// The rows of a JPEG read a few at a time are the bytes of the whole decode, and a damaged file fails (or passes)
// as the whole decode does: subsamplings, progressive, grey, odd sizes, and each file cut short at a spread of
// lengths. A CMYK file is left to the whole decode.
TEST_F(PictureFormatsTest, JpegRowsEqualTheWholeDecode) {
  std::vector<std::string> files = {Fixture("photo.jpg"), Fixture("grey.jpg"), Fixture("progressive.jpg"),
                                    testsupport::DataPath("regress/short-progressive.jpg")};
  if (testsupport::PillowAvailable()) {
    const std::string script =
        "import sys\n"
        "from PIL import Image\n"
        "src = Image.open(sys.argv[1]).convert('RGB').resize((37, 23))\n"
        "out = sys.argv[2]\n"
        "src.save(out + '/s420.jpg', quality=90, subsampling=2)\n"
        "src.save(out + '/s422.jpg', quality=75, subsampling=1)\n"
        "src.save(out + '/s444.jpg', quality=95, subsampling=0, optimize=True)\n"
        "src.save(out + '/progressive.jpg', quality=80, progressive=True)\n"
        "src.convert('L').save(out + '/grey.jpg')\n";
    ASSERT_EQ(testsupport::RunPython(script, {Fixture("photo.png"), dir.Path().string()}), 0);
    for (const char* name : {"s420.jpg", "s422.jpg", "s444.jpg", "progressive.jpg", "grey.jpg"})
      files.push_back(dir.File(name));
  }
  for (const std::string& file : files) {
    const Bytes whole = ReadFile(file);
    for (int eighths = 8; eighths >= 1; --eighths) {
      const Bytes bytes(whole.begin(), whole.begin() + whole.size() * eighths / 8);
      SCOPED_TRACE(file + " cut to " + std::to_string(bytes.size()) + " bytes");
      TJpegOutcome decoded, streamed;
      bool warned = false;
      try {
        TJpegImage jpeg;
        LoadBytes(jpeg, bytes);
        decoded.Pixels = Rows24(AsBitmap(jpeg));
        warned = !jpeg.Warnings().empty();
      } catch (const Exception& e) {
        decoded.Message = e.Message();
      }
      try {
        const std::unique_ptr<TRowSource> rows = OpenJpegRows(bytes.data(), bytes.size(), TPictureLimits{});
        ASSERT_NE(rows, nullptr);
        TBitmap bitmap(rows->Width(), rows->Height(), pf24bit);
        for (int y = 0; y < bitmap.Height();) y += rows->Read(bitmap.ScanLine(y), bitmap.RowBytes(), 5);
        EXPECT_EQ(rows->Read(bitmap.Bits(), bitmap.RowBytes(), 5), 0);
        streamed.Pixels = Rows24(bitmap);
      } catch (const EJpegDamaged& e) {
        // The streamed rows stop at the damage that the whole decode shows the rows before.
        EXPECT_TRUE(warned || !decoded.Message.empty());
        EXPECT_EQ(e.Message(), "JPEG image is not valid");
        continue;
      } catch (const Exception& e) {
        streamed.Message = e.Message();
      }
      EXPECT_FALSE(warned);
      EXPECT_EQ(streamed.Message, decoded.Message);
      EXPECT_TRUE(streamed.Pixels == decoded.Pixels);
    }
  }
  const Bytes cmyk = ReadFile(Fixture("cmyk.jpg"));
  EXPECT_EQ(OpenJpegRows(cmyk.data(), cmyk.size(), TPictureLimits{}), nullptr);
  EXPECT_FALSE(CheckJpegHeader(cmyk.data(), cmyk.size(), TPictureLimits{}).Rows);
}

TEST_F(PictureFormatsTest, CmykJpegMatchesImageMagick) {
  if (!ImageMagickAvailable()) GTEST_SKIP() << "ImageMagick is not available";
  TPicture picture;
  Open(picture, "cmyk.jpg", "cmyk.JPG");
  ASSERT_EQ(picture.Width(), 24);
  const TBitmap ours = AsBitmap(*picture.Graphic());
  // ImageMagick converts in 16-bit quanta, so its rounding may differ by one.
  EXPECT_LE(MaxDifference(ours, ImageMagickDecode(Fixture("cmyk.jpg"), 24, 16, dir)), 1);
  // And the picture is still the ramp it was made from (a JPEG's loss aside): inverted components read the
  // other way round would give its negative.
  TPngImage source;
  source.LoadFromFile(Fixture("photo.png"));
  EXPECT_LE(MaxDifference(ours, AsBitmap(source)), 24);
}

TEST_F(PictureFormatsTest, CmykChannelsUseInvertedComponents) {
  struct Case {
    unsigned component, black;
    std::uint8_t expected;
  };
  // Stored values: 255 = no ink.
  const Case cases[] = {{255, 255, 255}, {0, 255, 0}, {255, 0, 0}, {128, 255, 128}, {128, 128, 64}, {1, 128, 1}};
  for (const Case& c : cases) EXPECT_EQ(CmykChannel(c.component, c.black), c.expected) << c.component << "," << c.black;
}

TEST_F(PictureFormatsTest, LosslessWebPWithAlphaIsTheSourceOverWhite) {
  TPicture picture;
  Open(picture, "photo.webp", "photo.WEBP");
  ASSERT_EQ(picture.Graphic()->ClassName(), "TWebPImage");
  TPngImage source;
  source.LoadFromFile(Fixture("photo.png"));
  const TBitmap ours = AsBitmap(*picture.Graphic());
  ASSERT_EQ(ours.Width(), 24);
  ASSERT_EQ(ours.Height(), 16);
  // The fixture cleared the pixels right of the diagonal.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 24; ++x)
      ASSERT_EQ(ours.GetPixelColor(x, y), x > y ? clWhite : source.Bitmap().GetPixelColor(x, y)) << x << "," << y;
}

// ---- Icons ----

struct IconCase {
  const char* name;
  testsupport::IconBitmapBuilder image;
};

TEST_F(PictureFormatsTest, IconBitmapsOfEveryDepthKeepTheirAndMask) {
  const IconCase cases[] = {
      {"1 bit", {1, {"KW.K", ".WKW", "KK.."}, {}}},
      {"4 bits", {4, {"RG.B", "Y.WK", "..CM"}, {}}},
      {"8 bits", {8, {"RG.B", "Y.WK", "..CM"}, {}}},
      {"24 bits", {24, {"RG.B", "Y.WK", "..CM"}, {}}},
      {"32 bits without alpha", {32, {"RG.B", "Y.WK", "..CM"}, {}}},
      {"32 bits all opaque but the masked", {32, {"RG.B", "Y.WK", "..CM"}, {"FF0F", "F0FF", "00FF"}}},
  };
  for (const IconCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto& rows = c.image.Rows;
    TIcon icon;
    LoadBytes(icon, testsupport::IcoFile({c.image.Build()}));
    ASSERT_EQ(icon.Width(), 4);
    ASSERT_EQ(icon.Height(), 3);
    const TBitmap mask = icon.MaskBitmap();
    ASSERT_EQ(mask.PixelFormat(), pf1bit);
    const TBitmap assigned = AsBitmap(icon);
    EXPECT_EQ(assigned.PixelFormat(), pf24bit);
    // Drawn over grey: masked pixels keep the grey.
    TBitmap canvas(4, 3, pf24bit);
    canvas.Canvas().Brush.Color = RGB(64, 64, 64);
    canvas.Canvas().FillRect(Rect(0, 0, 4, 3));
    canvas.Canvas().Draw(0, 0, icon);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 4; ++x) {
        SCOPED_TRACE(testing::Message() << x << "," << y);
        const bool masked = rows[y][x] == '.';
        EXPECT_EQ(icon.Alpha(x, y), masked ? 0 : 255);
        EXPECT_EQ(mask.GetPixelColor(x, y), masked ? clWhite : clBlack);
        const TColor colour = masked ? clWhite : testsupport::LegendColor(rows[y][x]);
        EXPECT_EQ(assigned.GetPixelColor(x, y), colour);
        EXPECT_EQ(canvas.GetPixelColor(x, y), masked ? RGB(64, 64, 64) : colour);
      }
  }
}

TEST_F(PictureFormatsTest, IconAlphaOverridesTheAndMaskAndBlendsOverTheCanvas) {
  // Alpha F, 8 (136), 7 (119), F: the masked pixel with alpha F stays opaque black.
  const testsupport::IconBitmapBuilder image{32, {"GGW.", "RRRR"}, {"F87F", "FFFF"}};
  TIcon icon;
  LoadBytes(icon, testsupport::IcoFile({image.Build()}));
  EXPECT_EQ(icon.Alpha(0, 0), 255);
  EXPECT_EQ(icon.Alpha(1, 0), 136);
  EXPECT_EQ(icon.Alpha(2, 0), 119);
  EXPECT_EQ(icon.Alpha(3, 0), 255);
  EXPECT_EQ(icon.MaskBitmap().GetPixelColor(2, 0), clBlack);
  EXPECT_EQ(icon.MaskBitmap().GetPixelColor(3, 0), clBlack);
  // Without any AND mask bit, alpha 0 alone makes a pixel transparent.
  const testsupport::IconBitmapBuilder clear{32, {"GW", "RR"}, {"F0", "FF"}};
  TIcon clearIcon;
  LoadBytes(clearIcon, testsupport::IcoFile({clear.Build()}));
  EXPECT_EQ(clearIcon.Alpha(1, 0), 0);
  EXPECT_EQ(clearIcon.MaskBitmap().GetPixelColor(1, 0), clWhite);

  TBitmap canvas(4, 2, pf24bit);
  canvas.Canvas().Brush.Color = RGB(64, 64, 64);
  canvas.Canvas().FillRect(Rect(0, 0, 4, 2));
  canvas.Canvas().Draw(0, 0, icon);
  EXPECT_EQ(canvas.GetPixelColor(0, 0), clLime);
  // (255 * 136 + 64 * 119 + 127) / 255 = 166, (64 * 119 + 127) / 255 = 30.
  EXPECT_EQ(canvas.GetPixelColor(1, 0), RGB(30, 166, 30));
  // White at alpha 119: (255 * 119 + 64 * 136 + 127) / 255 = 153.
  EXPECT_EQ(canvas.GetPixelColor(2, 0), RGB(153, 153, 153));
  EXPECT_EQ(canvas.GetPixelColor(3, 0), clBlack);
  // Over white for a bitmap: (255 * 136 + 255 * 119 + 127) / 255 = 255 and (255 * 119 + 127) / 255 = 119.
  EXPECT_EQ(AsBitmap(icon).GetPixelColor(1, 0), RGB(119, 255, 119));
}

TEST_F(PictureFormatsTest, IconDrawsStretchedOnAnyCanvasFormat) {
  const testsupport::IconBitmapBuilder image{24, {"R.", "KB"}, {}};
  TIcon icon;
  LoadBytes(icon, testsupport::IcoFile({image.Build()}));
  for (TPixelFormat format : {pf24bit, pf8bit, pf32bit}) {
    SCOPED_TRACE(int(format));
    TBitmap canvas(5, 5, format);
    canvas.Canvas().Brush.Color = clWhite;
    canvas.Canvas().FillRect(Rect(0, 0, 5, 5));
    // 2 x 2 onto 4 x 4 at (1, 1): each icon pixel covers 2 x 2; row and column 0 stay white.
    canvas.Canvas().StretchDraw(Rect(1, 1, 5, 5), icon);
    const char* expected[] = {"WWWWW", "WRRWW", "WRRWW", "WKKBB", "WKKBB"};
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 5; ++x)
        EXPECT_EQ(canvas.GetPixelColor(x, y), testsupport::LegendColor(expected[y][x])) << x << "," << y;
  }
}

TEST_F(PictureFormatsTest, IconUsesItsLargestThenDeepestImage) {
  using testsupport::IconBitmapBuilder;
  const Bytes small = IconBitmapBuilder{8, {"RR", "RR"}, {}}.Build();
  const Bytes large4 = IconBitmapBuilder{4, {"GGG", "GGG", "GGG"}, {}}.Build();
  const Bytes large24 = IconBitmapBuilder{24, {"BBB", "BBB", "BBB"}, {}}.Build();
  const Bytes large8 = IconBitmapBuilder{8, {"YYY", "YYY", "YYY"}, {}}.Build();
  // An image whose bytes lie beyond the file: skipped, however large its header says it is.
  Bytes beyond = IconBitmapBuilder{24, {"CCCC", "CCCC", "CCCC", "CCCC"}, {}}.Build();
  struct Case {
    const char* name;
    std::vector<Bytes> images;
    int size;
    TColor colour;
    bool cutLast;
  };
  const Case cases[] = {
      {"one image", {small}, 2, clRed, false},
      {"larger wins", {small, large4}, 3, clLime, false},
      {"deeper wins at the same size", {small, large4, large24, large8}, 3, clBlue, false},
      {"first of equals", {large8, IconBitmapBuilder{8, {"RRR", "RRR", "RRR"}, {}}.Build()}, 3, clYellow, false},
      {"an image beyond the file is skipped", {small, beyond}, 2, clRed, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes file = testsupport::IcoFile(c.images);
    if (c.cutLast) file.resize(file.size() - 1);
    TIcon icon;
    LoadBytes(icon, file);
    ASSERT_EQ(icon.Width(), c.size);
    ASSERT_EQ(icon.Height(), c.size);
    EXPECT_EQ(icon.Color(c.size - 1, c.size - 1), c.colour);
  }
}

// Icons written by the peers: Pillow stores a PNG image, ImageMagick a 32-bit bitmap with alpha and AND mask.
TEST_F(PictureFormatsTest, PeerIconsMatchTheirSource) {
  TPngImage source;
  source.LoadFromFile(Fixture("png-entry-source.png"));
  for (const char* name : {"png-entry.ico", "magick.ico"}) {
    SCOPED_TRACE(name);
    TPicture picture;
    Open(picture, name, std::string("icon-") + name);
    ASSERT_EQ(picture.Graphic()->ClassName(), "TIcon");
    const auto& icon = static_cast<const TIcon&>(*picture.Graphic());
    ASSERT_EQ(icon.Width(), 16);
    ASSERT_EQ(icon.Height(), 16);
    // The fixture cleared the top-left 4 x 4 corner; everything else is opaque.
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        const bool clear = x < 4 && y < 4;
        ASSERT_EQ(icon.Alpha(x, y), clear ? 0 : 255) << x << "," << y;
        if (!clear) {
          ASSERT_EQ(icon.Color(x, y), source.Bitmap().GetPixelColor(x, y)) << x << "," << y;
        }
      }
    EXPECT_EQ(MaxDifference(AsBitmap(icon), source.Bitmap()), 0);
  }
}

// ---- Damaged, truncated and oversized files ----

struct Sample {
  const char* name;
  Bytes bytes;
  std::function<std::unique_ptr<TGraphic>()> make;
  const char* message;
  // Shows the rows of a file cut part-way (DamagedFilesShowTheRowsTheyHold) instead of refusing it.
  bool salvages = false;
};

std::vector<Sample> Samples() {
  const auto png = [] { return std::unique_ptr<TGraphic>(std::make_unique<TPngImage>()); };
  const auto jpeg = [] { return std::unique_ptr<TGraphic>(std::make_unique<TJpegImage>()); };
  const auto webp = [] { return std::unique_ptr<TGraphic>(std::make_unique<TWebPImage>()); };
  const auto icon = [] { return std::unique_ptr<TGraphic>(std::make_unique<TIcon>()); };
  return {
      {"png", ReadFile(Fixture("photo.png")), png, "PNG image is not valid", true},
      {"png with alpha", ReadFile(Fixture("alpha.png")), png, "PNG image is not valid", true},
      {"jpeg", ReadFile(Fixture("photo.jpg")), jpeg, "JPEG image is not valid", true},
      {"progressive jpeg", ReadFile(Fixture("progressive.jpg")), jpeg, "JPEG image is not valid", true},
      {"cmyk jpeg", ReadFile(Fixture("cmyk.jpg")), jpeg, "JPEG image is not valid", true},
      {"webp", ReadFile(Fixture("photo.webp")), webp, "WebP image is not valid", true},
      {"icon with png", ReadFile(Fixture("png-entry.ico")), icon, "Icon image is not valid"},
      {"icon with 32-bit bitmap", ReadFile(Fixture("magick.ico")), icon, "Icon image is not valid"},
      {"icon with 8-bit bitmap",
       testsupport::IcoFile({testsupport::IconBitmapBuilder{8, {"RG.B", "Y.WK", "..CM"}, {}}.Build()}), icon,
       "Icon image is not valid"},
  };
}

TEST_F(PictureFormatsTest, TruncatedAndDamagedFilesGiveTheClearError) {
  for (const Sample& s : Samples()) {
    SCOPED_TRACE(s.name);
    // A good load first: a failed one must leave it in place.
    std::unique_ptr<TGraphic> graphic = s.make();
    LoadBytes(*graphic, s.bytes);
    const int width = graphic->Width(), height = graphic->Height();
    ASSERT_GT(width, 0);
    const TBitmap before = AsBitmap(*graphic);

    std::vector<std::pair<std::string, Bytes>> damaged;
    std::vector<std::size_t> lengths = {0, 1, 5, 16};
    if (!s.salvages) lengths.insert(lengths.end(), {s.bytes.size() / 3, s.bytes.size() / 2, s.bytes.size() * 3 / 4});
    for (std::size_t length : lengths)
      damaged.emplace_back("cut to " + std::to_string(length), Bytes(s.bytes.begin(), s.bytes.begin() + length));
    Bytes signature = s.bytes;
    signature[1] ^= 0x20;
    damaged.emplace_back("signature", signature);
    Bytes zeros(s.bytes.size(), 0);
    damaged.emplace_back("zeros", zeros);

    for (const auto& [what, bytes] : damaged) {
      SCOPED_TRACE(what);
      const Bytes& input = bytes;  // a name the lambda can capture (clang 14 cannot capture a binding)
      ExpectRaises<EInvalidGraphic>([&] { LoadBytes(*graphic, input); }, s.message);
      EXPECT_EQ(graphic->Width(), width);
      EXPECT_EQ(graphic->Height(), height);
    }
    EXPECT_EQ(MaxDifference(AsBitmap(*graphic), before), 0);
  }
}

TEST_F(PictureFormatsTest, OversizedHeadersAreRefusedBeforeDecoding) {
  // None of these files holds any pixels: decoding would fail as damaged, so the size is judged first.
  struct Case {
    const char* name;
    Bytes bytes;
    std::function<std::unique_ptr<TGraphic>()> make;
    std::string message;
  };
  const auto png = Make<TPngImage>(), jpeg = Make<TJpegImage>(), icon = Make<TIcon>(), bmp = Make<TBitmap>(),
             gif = Make<TGIFImage>(), metafile = Make<TMetafile>();
  const Bytes photo = ReadFile(Fixture("photo.jpg"));
  const std::int64_t limit = TPictureLimits::DefaultMaxPixels;
  testsupport::BmpBuilder bmpHeader;
  bmpHeader.Width = bmpHeader.Height = 65535;
  const Bytes eof = Wmf([](Bytes&) {});
  const Case cases[] = {
      {"png 20000 x 20000", PngHeaderOnly(20000, 20000), png, TooLarge(20000, 20000, limit)},
      {"png 2^28 + 1 wide", PngHeaderOnly((1u << 28) + 1, 1), png, TooLarge((1 << 28) + 1, 1, limit)},
      {"png 0 wide", PngHeaderOnly(0, 10), png, "PNG image is not valid"},
      {"jpeg 60000 x 60000", WithJpegSize(photo, 60000, 60000), jpeg, TooLarge(60000, 60000, limit)},
      // Beyond the decoder's own largest side (65500), which would call it damaged.
      {"jpeg 65535 x 65535", WithJpegSize(photo, 65535, 65535), jpeg, TooLarge(65535, 65535, limit)},
      {"jpeg 0 high", WithJpegSize(photo, 24, 0), jpeg, "JPEG image is not valid"},
      {"icon bitmap 30000 x 30000", testsupport::IcoFile({IconBitmapHeaderOnly(30000, 30000)}), icon,
       TooLarge(30000, 30000, limit)},
      {"icon png 20000 x 20000", testsupport::IcoFile({PngHeaderOnly(20000, 20000)}), icon,
       TooLarge(20000, 20000, limit)},
      {"icon bitmap 0 wide", testsupport::IcoFile({IconBitmapHeaderOnly(0, 16)}), icon, "Icon image is not valid"},
      {"bitmap 65535 x 65535", bmpHeader.Build(), bmp, TooLarge(65535, 65535, limit)},
      // The largest frame a descriptor can give, with no image data at all, on a one-pixel screen.
      {"gif frame 65535 x 65535",
       testsupport::Concat({testsupport::GifStart("89a", 1, 1, 0x80, testsupport::ColorTable(2)),
                            testsupport::Descriptor(0, 0, 65535, 65535, 0), Bytes{0x3B}}),
       gif, TooLarge(65535, 65535, limit)},
      {"gif screen 65535 x 65535", testsupport::Concat({testsupport::GifStart("89a", 65535, 65535, 0), Bytes{0x3B}}),
       gif, TooLarge(65535, 65535, limit)},
      {"emf bounds 100000 x 100000", metafiletest::Emf({0, 0, 99999, 99999}, {0, 0, 0, 0}), metafile,
       TooLarge(100000, 100000, limit)},
      // 32767 units at one unit per inch: 3145632 pixels at 96 dpi.
      {"placeable wmf 32767 inches square", metafiletest::Placeable(0, 0, 32767, 32767, 1, eof), metafile,
       TooLarge(3145632, 3145632, limit)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<TGraphic> graphic = c.make();
    ExpectRaises<EInvalidGraphic>([&] { LoadBytes(*graphic, c.bytes); }, c.message);
    EXPECT_TRUE(graphic->Empty());
  }
}

TEST_F(PictureFormatsTest, EveryReaderAppliesThePictureLimit) {
  // Each picture loads under a limit of exactly its pixels and is refused, with its size, under one less; the
  // same through TPicture, which hands its limits to the graphic it makes.
  struct Case {
    const char* name;
    Bytes bytes;
    std::function<std::unique_ptr<TGraphic>()> make;
    int width, height;                    // the size refused
    int shownWidth = 0, shownHeight = 0;  // the graphic's size when loaded, when not that
  };
  const GifRegistration registration;
  testsupport::BmpBuilder bmp;
  bmp.Width = 5;
  bmp.Height = 3;
  bmp.Pixels = testsupport::PackDirect(24, {"RGBKW", "WKBGR", "YCMYC"});
  const Case cases[] = {
      {"bmp", bmp.Build(), Make<TBitmap>(), 5, 3},
      {"gif", GifOfSizes(4, 3, 4, 3), Make<TGIFImage>(), 4, 3},
      {"gif frame beyond its screen", GifOfSizes(2, 2, 4, 3), Make<TGIFImage>(), 4, 3, 2, 2},
      {"gif screen beyond its frame", GifOfSizes(5, 5, 2, 2), Make<TGIFImage>(), 5, 5},
      {"png", ReadFile(Fixture("photo.png")), Make<TPngImage>(), 24, 16},
      {"jpg", ReadFile(Fixture("photo.jpg")), Make<TJpegImage>(), 24, 16},
      {"jpg progressive", ReadFile(Fixture("progressive.jpg")), Make<TJpegImage>(), 24, 16},
      {"jpg cmyk", ReadFile(Fixture("cmyk.jpg")), Make<TJpegImage>(), 24, 16},
      {"webp", ReadFile(Fixture("photo.webp")), Make<TWebPImage>(), 24, 16},
      {"ico", ReadFile(Fixture("magick.ico")), Make<TIcon>(), 16, 16},
      {"ico png entry", ReadFile(Fixture("png-entry.ico")), Make<TIcon>(), 16, 16},
      {"emf", metafiletest::Emf({0, 0, 9, 5}, {0, 0, 0, 0}), Make<TMetafile>(), 10, 6},
      {"wmf placeable", metafiletest::Placeable(0, 0, 10, 6, 96, Wmf([](Bytes&) {})), Make<TMetafile>(), 10, 6},
      {"wmf plain", Wmf([](Bytes& b) {
         metafiletest::Record(b, metafiletest::kSetWindowExt, {6, 10});
       }),
       Make<TMetafile>(), 10, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::int64_t pixels = std::int64_t(c.width) * c.height;
    const std::string name = c.name;
    const std::string file = dir.File("limit." + name.substr(0, name.find(' ')));
    testsupport::WriteFile(file, c.bytes);
    for (const bool throughPicture : {false, true}) {
      SCOPED_TRACE(throughPicture ? "through TPicture" : "graphic");
      for (const std::int64_t limit : {pixels, pixels - 1}) {
        std::unique_ptr<TGraphic> graphic = c.make();
        TPicture picture;
        const auto load = [&] {
          if (!throughPicture) {
            graphic->SetPictureLimits(TPictureLimits{limit});
            LoadBytes(*graphic, c.bytes);
            return;
          }
          picture.Limits.MaxPixels = limit;
          picture.LoadFromFile(file);
        };
        if (limit < pixels) {
          ExpectRaises<EInvalidGraphic>(load, TooLarge(c.width, c.height, limit));
          continue;
        }
        load();
        const TGraphic& loaded = throughPicture ? *picture.Graphic() : *graphic;
        EXPECT_EQ(loaded.Width(), c.shownWidth != 0 ? c.shownWidth : c.width);
        EXPECT_EQ(loaded.Height(), c.shownHeight != 0 ? c.shownHeight : c.height);
      }
    }
  }
}

TEST_F(PictureFormatsTest, TheContentChoosesTheReader) {
  const GifRegistration registration;
  testsupport::BmpBuilder bmp;
  bmp.Width = 2;
  bmp.Height = 2;
  bmp.Pixels = testsupport::PackDirect(24, {"RG", "BK"});
  const Bytes plainWmf = Wmf([](Bytes& b) { metafiletest::Record(b, metafiletest::kSetWindowExt, {6, 10}); });
  struct Kind {
    const char* name;
    Bytes bytes;
    const char* className;
    const char* extension;  // its own, in upper case
    const char* wrong;      // another kind's
  };
  const Kind kinds[] = {
      {"bmp", bmp.Build(), "TBitmap", "BMP", "gif"},
      {"gif", GifOfSizes(3, 2, 3, 2), "TGIFImage", "GIF", "bmp"},
      {"png", ReadFile(Fixture("photo.png")), "TPngImage", "PNG", "jpg"},
      {"jpeg", ReadFile(Fixture("photo.jpg")), "TJpegImage", "JPEG", "png"},
      {"jpeg progressive", ReadFile(Fixture("progressive.jpg")), "TJpegImage", "JPG", "webp"},
      {"webp", ReadFile(Fixture("photo.webp")), "TWebPImage", "WEBP", "ico"},
      {"ico", ReadFile(Fixture("magick.ico")), "TIcon", "ICO", "png"},
      {"emf", metafiletest::Emf({0, 0, 9, 5}, {0, 0, 0, 0}), "TMetafile", "EMF", "bmp"},
      {"placeable wmf", metafiletest::Placeable(0, 0, 10, 6, 96, Wmf([](Bytes&) {})), "TMetafile", "WMF", "gif"},
  };
  const auto write = [&](const std::string& name, const Bytes& bytes) {
    const std::string file = dir.File(name);
    testsupport::WriteFile(file, bytes);
    return file;
  };
  int n = 0;
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.name);
    for (const std::string& name :
         {"picture" + std::to_string(n) + "." + k.wrong, "picture" + std::to_string(n),
          "picture" + std::to_string(n) + ".xyz", "Picture" + std::to_string(n) + "." + k.extension}) {
      SCOPED_TRACE(name);
      const std::string file = write(name, k.bytes);
      EXPECT_EQ(TPicture::ClassBySignature(file), k.className);
      TPicture picture;
      picture.LoadFromFile(file);
      ASSERT_NE(picture.Graphic(), nullptr);
      EXPECT_EQ(picture.Graphic()->ClassName(), k.className);
      EXPECT_GT(picture.Width(), 0);
    }
    ++n;
  }

  // Without a signature the extension decides, as before: the extension's reader judges the file.
  struct Unsigned {
    const char* name;
    Bytes bytes;
    const char* className;  // loads as this; nullptr: refused with message
    const char* message;
  };
  const Bytes text = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e', '\n'};
  const Unsigned unsigned_[] = {
      {"plain.wmf", plainWmf, "TMetafile", nullptr},
      {"PLAIN.WMF", plainWmf, "TMetafile", nullptr},
      {"plain.bmp", plainWmf, nullptr, "Bitmap image is not valid"},
      {"text.png", text, nullptr, "PNG image is not valid"},
      {"text.JPG", text, nullptr, "JPEG image is not valid"},
      {"text.gif", text, nullptr, "Invalid GIF signature"},
      {"text.xyz", text, nullptr, "Unknown picture file extension (.xyz)"},
      {"text", text, nullptr, "Unknown picture file extension (.)"},
      {"short.png", Bytes{'B'}, nullptr, "PNG image is not valid"},
      {"empty.jpg", Bytes{}, nullptr, "JPEG image is not valid"},
  };
  for (const Unsigned& u : unsigned_) {
    SCOPED_TRACE(u.name);
    const std::string file = write(u.name, u.bytes);
    EXPECT_EQ(TPicture::ClassBySignature(file), "");
    TPicture picture;
    if (u.className != nullptr) {
      picture.LoadFromFile(file);
      ASSERT_NE(picture.Graphic(), nullptr);
      EXPECT_EQ(picture.Graphic()->ClassName(), u.className);
      continue;
    }
    ExpectRaises<Exception>([&] { picture.LoadFromFile(file); }, u.message);
    EXPECT_EQ(picture.Graphic(), nullptr);
  }
}

TEST_F(PictureFormatsTest, HostileFilesCostOnlyTheirBytes) {
  // tests/data/regress: files whose headers claim far more than their bytes hold.
  const GifRegistration registration;
  const std::int64_t limit = TPictureLimits::DefaultMaxPixels;
  struct Case {
    const char* file;
    std::int64_t limit;
    std::string message;
  };
  const Case cases[] = {
      {"huge-frame.gif", limit, TooLarge(16384, 16384, limit)},
      {"short-progressive.jpg", limit, TooLarge(16000, 16000, limit)},
      // Under a limit that lets its size pass, the JPEG is refused for holding less than a bit per block.
      {"short-progressive.jpg", std::int64_t(1) << 28, "JPEG image is not valid"},
      // Sides whose product passes 2^63: refused as too large, not wrapped into a small number.
      {"png-sides-overflow-pixel-count.png", limit, TooLarge(4294967295, 4294967054, limit)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TPicture picture;
    picture.Limits.MaxPixels = c.limit;
    const std::string file = testsupport::DataPath(std::string("regress/") + c.file);
    ExpectRaises<EInvalidGraphic>([&] { picture.LoadFromFile(file); }, c.message);
  }
  // The same rule on small fixtures: a real file far too short for the size it claims, baseline or progressive.
  for (const char* name : {"photo.jpg", "progressive.jpg", "grey.jpg"}) {
    SCOPED_TRACE(name);
    TJpegImage jpeg;
    ExpectRaises<EInvalidGraphic>([&] { LoadBytes(jpeg, WithJpegSize(ReadFile(Fixture(name)), 8000, 8000)); },
                                  "JPEG image is not valid");
  }
}

TEST_F(PictureFormatsTest, SavingAndResizingAreRefused) {
  struct Case {
    std::unique_ptr<TGraphic> graphic;
    const char* save;
    const char* resize;
  };
  Case cases[] = {
      {std::make_unique<TPngImage>(), "Saving PNG images is not supported", "Cannot change the size of a PNG image"},
      {std::make_unique<TJpegImage>(), "Saving JPEG images is not supported", "Cannot change the size of a JPEG image"},
      {std::make_unique<TWebPImage>(), "Saving WebP images is not supported", "Cannot change the size of a WebP image"},
      {std::make_unique<TIcon>(), "Saving icons is not supported", "Cannot change the size of an icon"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.graphic->ClassName());
    TMemoryStream out;
    ExpectRaises<EInvalidGraphicOperation>([&] { c.graphic->SaveToStream(out); }, c.save);
    ExpectRaises<EInvalidGraphicOperation>([&] { c.graphic->SetWidth(3); }, c.resize);
    EXPECT_EQ(out.Size(), 0);
  }
  // Nothing is left behind by a failed save to a file.
  TPicture picture;
  picture.LoadFromFile(Fixture("photo.jpg"));
  const std::string target = dir.File("copy.jpg");
  ExpectRaises<EInvalidGraphicOperation>([&] { picture.SaveToFile(target); }, "Saving JPEG images is not supported");
  EXPECT_FALSE(std::filesystem::exists(target));
}

}  // namespace
