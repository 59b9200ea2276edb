// SPDX-License-Identifier: GPL-2.0-or-later
// What JPEG, PNG and WebP files say besides their pixels: EXIF orientation (the picture stood upright, in the
// converter's wallpaper too), embedded colour profiles (converted to sRGB as ImageMagick's -profile converts them),
// and damaged files (the rows before the damage, the rest in the ground colour, one warning). The files are made
// here: pixels encoded with TurboJPEG, libpng and libwebp, EXIF and profiles (LittleCMS) spliced in by hand.

#include <gtest/gtest.h>
#include <lcms2.h>
#include <png.h>
#include <turbojpeg.h>
#include <webp/encode.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/Errors.h"
#include "platform/Graphic.h"
#include "platform/JpegImage.h"
#include "platform/Orientation.h"
#include "platform/PngImage.h"
#include "platform/RasterImage.h"
#include "platform/WebPImage.h"
#include "tests/converter/ConverterFixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using convertertest::ConverterTest;
using convertertest::Picture;
using testsupport::PixelsOf;

enum TKind { kJpeg, kPng, kWebP };
const char* const kKindNames[] = {"jpeg", "png", "webp"};

// ---- Encoders: rows of blue, green, red from a 24-bit bitmap ----

Bytes Bgr(const TBitmap& bitmap) {
  Bytes out;
  for (int y = 0; y < bitmap.Height(); ++y)
    out.insert(out.end(), bitmap.ScanLine(y), bitmap.ScanLine(y) + 3 * bitmap.Width());
  return out;
}

Bytes EncodeJpeg(const TBitmap& bitmap, int quality = 100, int sampling = TJSAMP_444, int flags = 0) {
  tjhandle handle = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  const Bytes pixels = Bgr(bitmap);
  const int status = tjCompress2(handle, pixels.data(), bitmap.Width(), 0, bitmap.Height(), TJPF_BGR, &out, &size,
                                 sampling, quality, flags);
  tjDestroy(handle);
  EXPECT_EQ(status, 0);
  Bytes jpeg(out, out + size);
  tjFree(out);
  return jpeg;
}

Bytes EncodePng(const TBitmap& bitmap) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(bitmap.Width());
  image.height = static_cast<png_uint_32>(bitmap.Height());
  image.format = PNG_FORMAT_BGR;
  const Bytes pixels = Bgr(bitmap);
  png_alloc_size_t size = 0;
  png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
  Bytes png(size);
  EXPECT_NE(png_image_write_to_memory(&image, png.data(), &size, 0, pixels.data(), 0, nullptr), 0);
  png.resize(size);
  return png;
}

Bytes EncodeWebP(const TBitmap& bitmap, bool lossless = true) {
  const Bytes pixels = Bgr(bitmap);
  std::uint8_t* out = nullptr;
  const std::size_t size =
      lossless ? WebPEncodeLosslessBGR(pixels.data(), bitmap.Width(), bitmap.Height(), 3 * bitmap.Width(), &out)
               : WebPEncodeBGR(pixels.data(), bitmap.Width(), bitmap.Height(), 3 * bitmap.Width(), 90, &out);
  Bytes webp(out, out + size);
  WebPFree(out);
  return webp;
}

// ---- Metadata spliced into the files ----

void Put32be(Bytes& b, std::uint32_t v) {
  for (int s : {24, 16, 8, 0}) b.push_back(static_cast<std::uint8_t>(v >> s));
}
void Put32le(Bytes& b, std::uint32_t v) {
  for (int s : {0, 8, 16, 24}) b.push_back(static_cast<std::uint8_t>(v >> s));
}

// A big-endian TIFF structure with one IFD of one entry: Orientation (0x0112), SHORT, 1, value.
Bytes ExifTiff(int orientation) {
  return {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, static_cast<std::uint8_t>(orientation),
          0,   0,   0, 0,  0, 0};
}

// Segments after SOI: FF marker | length u16be (itself included) | payload.
Bytes WithJpegSegments(const Bytes& jpeg, const std::vector<std::pair<std::uint8_t, Bytes>>& segments) {
  Bytes out(jpeg.begin(), jpeg.begin() + 2);
  for (const auto& [marker, payload] : segments) {
    out.push_back(0xFF);
    out.push_back(marker);
    out.push_back(static_cast<std::uint8_t>((payload.size() + 2) >> 8));
    out.push_back(static_cast<std::uint8_t>(payload.size() + 2));
    out.insert(out.end(), payload.begin(), payload.end());
  }
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

Bytes JpegExif(int orientation) {
  Bytes payload = {'E', 'x', 'i', 'f', 0, 0};
  const Bytes tiff = ExifTiff(orientation);
  payload.insert(payload.end(), tiff.begin(), tiff.end());
  return payload;
}

// APP2 payloads of the profile in `pieces` pieces: "ICC_PROFILE\0" | number | count | bytes.
std::vector<std::pair<std::uint8_t, Bytes>> JpegIcc(const Bytes& icc, int pieces) {
  std::vector<std::pair<std::uint8_t, Bytes>> segments;
  const std::size_t step = (icc.size() + pieces - 1) / pieces;
  for (int i = 0; i < pieces; ++i) {
    Bytes payload = {'I',
                     'C',
                     'C',
                     '_',
                     'P',
                     'R',
                     'O',
                     'F',
                     'I',
                     'L',
                     'E',
                     0,
                     static_cast<std::uint8_t>(i + 1),
                     static_cast<std::uint8_t>(pieces)};
    const std::size_t from = std::min(icc.size(), i * step), to = std::min(icc.size(), from + step);
    payload.insert(payload.end(), icc.begin() + from, icc.begin() + to);
    segments.push_back({0xE2, payload});
  }
  return segments;
}

// Chunks after IHDR (which ends at byte 33): length | type | data | CRC of type and data. The colour chunks libpng's
// writer adds (sRGB, gAMA, cHRM) are left out.
Bytes WithPngChunks(const Bytes& png, const std::vector<std::pair<std::string, Bytes>>& chunks) {
  Bytes out(png.begin(), png.begin() + 33);
  std::size_t rest = 33;
  while (rest + 8 <= png.size()) {
    const std::string type(png.begin() + rest + 4, png.begin() + rest + 8);
    if (type != "sRGB" && type != "gAMA" && type != "cHRM") break;
    rest += 12 + ((png[rest] << 24) | (png[rest + 1] << 16) | (png[rest + 2] << 8) | png[rest + 3]);
  }
  for (const auto& [type, data] : chunks) {
    Put32be(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    Put32be(out, static_cast<std::uint32_t>(::crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
  }
  out.insert(out.end(), png.begin() + rest, png.end());
  return out;
}

Bytes PngIccp(const Bytes& icc) {
  Bytes data = {'i', 'c', 'c', 0, 0};
  uLongf size = compressBound(static_cast<uLong>(icc.size()));
  Bytes packed(size);
  EXPECT_EQ(compress(packed.data(), &size, icc.data(), static_cast<uLong>(icc.size())), Z_OK);
  data.insert(data.end(), packed.begin(), packed.begin() + size);
  return data;
}

// An extended WebP: VP8X (flags: 0x20 ICC, 0x08 EXIF; canvas size - 1, 24 bits each), ICCP, the image's chunk,
// EXIF.
Bytes WithWebPChunks(const Bytes& simple, int width, int height, const Bytes& icc, const Bytes& exif) {
  Bytes body = {'W', 'E', 'B', 'P'};
  const auto chunk = [&body](const char* fourcc, const Bytes& data) {
    body.insert(body.end(), fourcc, fourcc + 4);
    Put32le(body, static_cast<std::uint32_t>(data.size()));
    body.insert(body.end(), data.begin(), data.end());
    if (data.size() % 2 != 0) body.push_back(0);
  };
  Bytes vp8x = {static_cast<std::uint8_t>((icc.empty() ? 0 : 0x20) | (exif.empty() ? 0 : 0x08)), 0, 0, 0};
  for (int side : {width - 1, height - 1})
    for (int s : {0, 8, 16}) vp8x.push_back(static_cast<std::uint8_t>(side >> s));
  chunk("VP8X", vp8x);
  if (!icc.empty()) chunk("ICCP", icc);
  body.insert(body.end(), simple.begin() + 12, simple.end());
  if (!exif.empty()) chunk("EXIF", exif);
  Bytes out = {'R', 'I', 'F', 'F'};
  Put32le(out, static_cast<std::uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

Bytes Tagged(TKind kind, const TBitmap& bitmap, const Bytes& icc, int orientation, int iccPieces = 1) {
  switch (kind) {
    case kJpeg: {
      std::vector<std::pair<std::uint8_t, Bytes>> segments;
      if (orientation != 0) segments.push_back({0xE1, JpegExif(orientation)});
      if (!icc.empty())
        for (auto& segment : JpegIcc(icc, iccPieces)) segments.push_back(segment);
      return WithJpegSegments(EncodeJpeg(bitmap), segments);
    }
    case kPng: {
      std::vector<std::pair<std::string, Bytes>> chunks;
      if (orientation != 0) chunks.push_back({"eXIf", ExifTiff(orientation)});
      if (!icc.empty()) chunks.push_back({"iCCP", PngIccp(icc)});
      return WithPngChunks(EncodePng(bitmap), chunks);
    }
    case kWebP:
      return WithWebPChunks(EncodeWebP(bitmap), bitmap.Width(), bitmap.Height(), icc,
                            orientation != 0 ? ExifTiff(orientation) : Bytes());
  }
  return {};
}

std::unique_ptr<TRasterImage> Reader(TKind kind) {
  switch (kind) {
    case kJpeg: return std::make_unique<TJpegImage>();
    case kPng: return std::make_unique<TPngImage>();
    case kWebP: return std::make_unique<TWebPImage>();
  }
  return nullptr;
}

struct TRead {
  TBitmap Bitmap;
  std::vector<std::string> Warnings;
};

TRead Read(TKind kind, const Bytes& bytes, const TPictureReading& reading = {}, TColor ground = clWhite) {
  const std::unique_ptr<TRasterImage> image = Reader(kind);
  image->SetPictureReading(reading);
  image->SetTransparentGround(ground);
  TBytesStream stream(bytes.data(), bytes.size());
  image->LoadFromStream(stream);
  return {image->ReleaseBitmap(), image->Warnings()};
}

// The stored picture of one whose upright form is `upright`, for EXIF orientation o, by the meaning of each value:
// display pixel (x, y) of a Wd x Hd picture lies at stored (xs, ys).
TBitmap Stored(const TBitmap& upright, int o) {
  const int wd = upright.Width(), hd = upright.Height();
  const bool turned = o >= 5;
  TBitmap stored(turned ? hd : wd, turned ? wd : hd, pf24bit);
  for (int y = 0; y < hd; ++y)
    for (int x = 0; x < wd; ++x) {
      int xs = x, ys = y;
      switch (o) {
        case 2: xs = wd - 1 - x; break;
        case 3: xs = wd - 1 - x, ys = hd - 1 - y; break;
        case 4: ys = hd - 1 - y; break;
        case 5: xs = y, ys = x; break;                    // row 0 at the left, column 0 at the top
        case 6: xs = y, ys = wd - 1 - x; break;           // row 0 at the right, column 0 at the top
        case 7: xs = hd - 1 - y, ys = wd - 1 - x; break;  // row 0 at the right, column 0 at the bottom
        case 8: xs = hd - 1 - y, ys = x; break;           // row 0 at the left, column 0 at the bottom
      }
      stored.SetPixelColor(xs, ys, upright.GetPixelColor(x, y));
    }
  return stored;
}

// 48 x 32 of flat 8 x 8 blocks, each its own colour: a JPEG of it decodes to the same values in any orientation
// (a flat block has only its DC coefficient, and 4:4:4 has no chroma to interpolate).
TBitmap Blocks() {
  return Picture(48, 32, [](int x, int y) {
    const int b = (y / 8) * 6 + x / 8;
    return RGB(b * 37 % 256, b * 91 % 256, 255 - b * 11);
  });
}

TEST_F(ConverterTest, EveryExifOrientationGivesTheUprightPicturesWallpaper) {
  const TBitmap upright = Blocks();
  for (TKind kind : {kJpeg, kPng, kWebP}) {
    const std::string name = std::string("upright.") + kKindNames[kind];
    testsupport::WriteFile(Dir.File(name), Tagged(kind, upright, {}, 0));
    for (bool streamed : {false, true}) {
      Converter.StreamRows = streamed;
      Converter.LoadPicture(Dir.File(name));
      const std::vector<TColor> want = PixelsOf(Converter.Wallpaper());
      const std::vector<TColor> source = PixelsOf(Converter.SourceBitmap());
      for (int o = 1; o <= 8; ++o) {
        SCOPED_TRACE(std::string(kKindNames[kind]) + " orientation " + std::to_string(o) +
                     (streamed ? " streamed" : ""));
        const TBitmap stored = Stored(upright, o);
        const Bytes file = Tagged(kind, stored, {}, o);
        const std::string path = Dir.File(std::to_string(o) + "." + kKindNames[kind]);
        testsupport::WriteFile(path, file);
        Converter.SetPictureReading({});
        Converter.LoadPicture(path);
        EXPECT_EQ(Converter.SourceSize().X, upright.Width());
        EXPECT_EQ(Converter.SourceSize().Y, upright.Height());
        EXPECT_EQ(PixelsOf(Converter.Wallpaper()), want);
        EXPECT_EQ(PixelsOf(Converter.SourceBitmap()), source);
        EXPECT_TRUE(View.Warnings.empty());
        // Off, the stored pixels (and the file's own size) stay; the choice reads the picture again.
        Converter.SetPictureReading({.AutoOrient = false});
        EXPECT_EQ(PixelsOf(Converter.SourceBitmap()), PixelsOf(Read(kind, Tagged(kind, stored, {}, 0)).Bitmap));
      }
    }
  }
}

// ---- The user's turn and mirror ----

// The picture mirrored left to right (when mirror), then turned quarters quarter turns clockwise, pixel by pixel:
// a turn takes (x, y) of a W x H picture to (H - 1 - y, x).
TBitmap TurnedByHand(const TBitmap& picture, int quarters, bool mirror) {
  TBitmap out(picture.Width(), picture.Height(), pf24bit);
  for (int y = 0; y < picture.Height(); ++y)
    for (int x = 0; x < picture.Width(); ++x)
      out.SetPixelColor(mirror ? picture.Width() - 1 - x : x, y, picture.GetPixelColor(x, y));
  for (int q = 0; q < quarters; ++q) {
    TBitmap turned(out.Height(), out.Width(), pf24bit);
    for (int y = 0; y < out.Height(); ++y)
      for (int x = 0; x < out.Width(); ++x) turned.SetPixelColor(out.Height() - 1 - y, x, out.GetPixelColor(x, y));
    out = std::move(turned);
  }
  return out;
}

TBitmap Copy(const TBitmap& picture) {
  TBitmap copy;
  copy.Assign(picture);
  return copy;
}

// Each of the 8 orientations followed by each turn (4 quarters, mirrored or not) is the one orientation
// ComposeOrientations gives; TurnOrientation is the mirror and the turn done by hand.
TEST(TurnTest, AnOrientationAndATurnAreOneOrientation) {
  const TBitmap picture = Picture(3, 2, [](int x, int y) { return RGB(x * 80, y * 120, 7); });
  for (int quarters = 0; quarters < 4; ++quarters)
    for (bool mirror : {false, true}) {
      SCOPED_TRACE(std::to_string(quarters) + (mirror ? " mirrored" : ""));
      const int turn = TurnOrientation(quarters, mirror);
      EXPECT_EQ(PixelsOf(Orient(Copy(picture), turn)), PixelsOf(TurnedByHand(picture, quarters, mirror)));
      EXPECT_EQ(TurnOrientation(quarters + 4, mirror), turn);
      for (int o = 1; o <= 8; ++o) {
        SCOPED_TRACE("orientation " + std::to_string(o));
        const TBitmap inTurn = Orient(Orient(Copy(picture), o), turn);
        const TBitmap once = Orient(Copy(picture), ComposeOrientations(o, turn));
        EXPECT_EQ(once.Width(), inTurn.Width());
        EXPECT_EQ(PixelsOf(once), PixelsOf(inTurn));
      }
    }
  EXPECT_EQ(TurnOrientation(-1, false), 8);
  EXPECT_EQ(ComposeOrientations(0, 9), 1);  // out of range counts as upright
}

// The converter's turn on files that record an orientation (one transform in the reader; JPEG whole and
// streamed) and on a bitmap (turned by the converter): the picture and the wallpaper are those of the upright
// file's pixels turned by hand and loaded unturned.
TEST_F(ConverterTest, TheTurnFollowsTheFilesOrientation) {
  const TBitmap upright = Blocks();
  for (TKind kind : {kJpeg, kPng, kWebP}) {
    const TBitmap decoded = Read(kind, Tagged(kind, upright, {}, 0)).Bitmap;  // JPEG's colours are its own
    for (int quarters = 0; quarters < 4; ++quarters)
      for (bool mirror : {false, true}) {
        const TBitmap turned = TurnedByHand(decoded, quarters, mirror);
        Converter.SetTurn(0, false);
        Converter.StreamRows = false;
        Converter.LoadPicture(Write("turned.bmp", Copy(turned)));
        const std::vector<TColor> want = PixelsOf(Converter.Wallpaper());
        Converter.SetTurn(90 * quarters, mirror);
        Converter.LoadPicture(Write("upright.bmp", Copy(decoded)));
        EXPECT_EQ(PixelsOf(Converter.SourceBitmap()), PixelsOf(turned));
        EXPECT_EQ(PixelsOf(Converter.Wallpaper()), want);
        for (int o = 1; o <= 8; ++o)
          for (bool streamed : {false, true}) {
            if (streamed && kind != kJpeg) continue;
            SCOPED_TRACE(std::string(kKindNames[kind]) + " orientation " + std::to_string(o) + " turned " +
                         std::to_string(90 * quarters) + (mirror ? " mirrored" : "") + (streamed ? " streamed" : ""));
            const std::string path = Dir.File(std::to_string(o) + "." + kKindNames[kind]);
            testsupport::WriteFile(path, Tagged(kind, Stored(upright, o), {}, o));
            Converter.StreamRows = streamed;
            Converter.LoadPicture(path);
            EXPECT_EQ(Converter.SourceSize().X, turned.Width());
            EXPECT_EQ(PixelsOf(Converter.Wallpaper()), want);
            EXPECT_EQ(PixelsOf(Converter.SourceBitmap()), PixelsOf(turned));
          }
      }
  }
}

// A turn reads the picture shown again: the crop frame a drag moved goes back where the fitting places it.
TEST_F(ConverterTest, ATurnPutsTheCropFrameWhereTheFittingPlacesIt) {
  Load(40, 200);  // fit width: the frame overflows top to bottom and can be moved
  ASSERT_TRUE(Converter.FrameActive);
  const TRect fitted = Converter.CropRect;
  ASSERT_TRUE(Converter.MoveCropFrame(0, 30));
  Converter.SetTurn(180, false);
  EXPECT_EQ(Converter.CropRect, fitted);
  EXPECT_EQ(Converter.SourceSize().X, 40);
  Converter.SetTurn(90, false);
  EXPECT_EQ(Converter.SourceSize().X, 200);
  EXPECT_FALSE(Converter.FrameActive);
}

// ---- Colour profiles ----

Bytes SaveProfile(cmsHPROFILE profile) {
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(profile, nullptr, &size);
  Bytes icc(size);
  cmsSaveProfileToMem(profile, icc.data(), &size);
  cmsCloseProfile(profile);
  return icc;
}

// ROMM RGB (ProPhoto): its primaries, D50, gamma 1.8.
Bytes RommProfile() {
  const cmsCIExyY white{0.3457, 0.3585, 1.0};
  const cmsCIExyYTRIPLE primaries{{0.7347, 0.2653, 1.0}, {0.1596, 0.8404, 1.0}, {0.0366, 0.0001, 1.0}};
  cmsToneCurve* gamma = cmsBuildGamma(nullptr, 1.8);
  cmsToneCurve* curves[3] = {gamma, gamma, gamma};
  const Bytes icc = SaveProfile(cmsCreateRGBProfile(&white, &primaries, curves));
  cmsFreeToneCurve(gamma);
  return icc;
}

// Grey in linear light (gamma 1.0), D50.
Bytes LinearGreyProfile() {
  cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
  const Bytes icc = SaveProfile(cmsCreateGrayProfile(cmsD50_xyY(), linear));
  cmsFreeToneCurve(linear);
  return icc;
}

Bytes SrgbProfile() { return SaveProfile(cmsCreate_sRGBProfile()); }

// The value of sRGB grey `level` in the profile's encoding (what the file stores).
int Encoded(const Bytes& icc, int level) {
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHPROFILE to = cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size()));
  cmsHTRANSFORM t = cmsCreateTransform(srgb, TYPE_RGB_8, to, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
  const std::uint8_t in[3] = {static_cast<std::uint8_t>(level), static_cast<std::uint8_t>(level),
                              static_cast<std::uint8_t>(level)};
  std::uint8_t out[3] = {};
  cmsDoTransform(t, in, out, 1);
  cmsDeleteTransform(t);
  cmsCloseProfile(to);
  cmsCloseProfile(srgb);
  return out[1];
}

bool ImageMagickAvailable() { return std::filesystem::exists("/usr/bin/convert"); }

// The green of ImageMagick's first pixel of file converted to the sRGB profile in srgbFile; -1 on failure.
int ImageMagickGreen(const std::string& file, const std::string& srgbFile, const testsupport::TempDir& dir) {
  const std::string out = dir.File("magick.rgb");
  const std::string command =
      "/usr/bin/convert '" + file + "' -profile '" + srgbFile + "' -depth 8 'rgb:" + out + "' 2>/dev/null";
  if (std::system(command.c_str()) != 0) return -1;
  const Bytes rgb = testsupport::ReadFile(out);
  return rgb.size() >= 3 ? rgb[1] : -1;
}

int Green(const TBitmap& bitmap) { return GetGValue(bitmap.GetPixelColor(0, 0)); }

TEST(PictureReadingTest, EmbeddedProfilesAreConvertedToSrgbAsImageMagickConvertsThem) {
  const testsupport::TempDir dir;
  const std::string srgbFile = dir.File("srgb.icc");
  testsupport::WriteFile(srgbFile, SrgbProfile());
  const Bytes romm = RommProfile();
  const int stored = Encoded(romm, 118);
  ASSERT_LT(stored, 110);  // far enough from 118 that an ignored profile shows
  const TBitmap grey = convertertest::Solid(16, 16, convertertest::Grey(stored));
  struct Case {
    TKind kind;
    int pieces;  // of a JPEG's profile
  };
  for (const Case& c : {Case{kJpeg, 1}, Case{kJpeg, 3}, Case{kPng, 1}, Case{kWebP, 1}}) {
    SCOPED_TRACE(std::string(kKindNames[c.kind]) + " in " + std::to_string(c.pieces) + " pieces");
    const Bytes file = Tagged(c.kind, grey, romm, 0, c.pieces);
    const TRead read = Read(c.kind, file);
    EXPECT_TRUE(read.Warnings.empty());
    EXPECT_NEAR(Green(read.Bitmap), 118, 1);
    if (ImageMagickAvailable()) {
      const std::string path = dir.File(std::string("romm.") + kKindNames[c.kind]);
      testsupport::WriteFile(path, file);
      EXPECT_NEAR(Green(read.Bitmap), ImageMagickGreen(path, srgbFile, dir), 1);
    }
    // Off, the stored values.
    EXPECT_EQ(PixelsOf(Read(c.kind, file, {.ColourManagement = false}).Bitmap),
              PixelsOf(Read(c.kind, Tagged(c.kind, grey, {}, 0)).Bitmap));
  }

  // A grey JPEG of a linear-light profile: its 1-component samples converted through the grey profile.
  {
    const Bytes linear = LinearGreyProfile();
    const TBitmap dark = convertertest::Solid(16, 16, convertertest::Grey(50));
    tjhandle handle = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    const Bytes pixels(16 * 16, 50);
    ASSERT_EQ(tjCompress2(handle, pixels.data(), 16, 0, 16, TJPF_GRAY, &out, &size, TJSAMP_GRAY, 100, 0), 0);
    const Bytes plain(out, out + size);
    tjFree(out);
    tjDestroy(handle);
    const Bytes file = WithJpegSegments(plain, JpegIcc(linear, 1));
    const TRead read = Read(kJpeg, file);
    // Linear 50/255 in sRGB's encoding: 1.055 * (50 / 255)^(1 / 2.4) - 0.055 = 0.4800, 122.4.
    EXPECT_NEAR(Green(read.Bitmap), 122, 1);
    if (ImageMagickAvailable()) {
      testsupport::WriteFile(dir.File("linear.jpg"), file);
      EXPECT_NEAR(Green(read.Bitmap), ImageMagickGreen(dir.File("linear.jpg"), srgbFile, dir), 1);
    }
  }

  // An sRGB profile changes no byte and warns of nothing; a damaged one warns and leaves the values as they are.
  const TBitmap picture = Picture(24, 16, [](int x, int y) { return RGB(x * 10, y * 15, 200 - x * 3); });
  Bytes damaged = romm;
  std::fill(damaged.begin() + 128, damaged.end(), 0xEE);  // the tag table and tags
  for (TKind kind : {kJpeg, kPng, kWebP}) {
    SCOPED_TRACE(kKindNames[kind]);
    const std::vector<TColor> plain = PixelsOf(Read(kind, Tagged(kind, picture, {}, 0)).Bitmap);
    const TRead srgb = Read(kind, Tagged(kind, picture, SrgbProfile(), 0));
    EXPECT_EQ(PixelsOf(srgb.Bitmap), plain);
    EXPECT_TRUE(srgb.Warnings.empty());
    const TRead bad = Read(kind, Tagged(kind, picture, damaged, 0));
    EXPECT_EQ(PixelsOf(bad.Bitmap), plain);
    EXPECT_EQ(bad.Warnings, std::vector<std::string>{std::string(kind == kJpeg  ? "JPEG"
                                                                 : kind == kPng ? "PNG"
                                                                                : "WebP") +
                                                     " image's colour profile is damaged; its colours are taken as "
                                                     "sRGB"});
  }
}

// PNG's cHRM and gAMA without a profile: ROMM's primaries and gamma 1/1.8 read as the ROMM profile reads.
TEST(PictureReadingTest, PngChromaticitiesAndGammaAreAProfile) {
  const int stored = Encoded(RommProfile(), 118);
  const TBitmap grey = convertertest::Solid(8, 8, convertertest::Grey(stored));
  Bytes chrm;
  for (double v : {0.3457, 0.3585, 0.7347, 0.2653, 0.1596, 0.8404, 0.0366, 0.0001})
    Put32be(chrm, static_cast<std::uint32_t>(v * 100000 + 0.5));
  Bytes gama;
  Put32be(gama, static_cast<std::uint32_t>(100000 / 1.8 + 0.5));
  const Bytes file = WithPngChunks(EncodePng(grey), {{"gAMA", gama}, {"cHRM", chrm}});
  EXPECT_NEAR(Green(Read(kPng, file).Bitmap), 118, 1);
  // With sRGB's primaries the gamma stays libpng's to apply, as it always was.
  Bytes srgbChrm;
  for (double v : {0.3127, 0.3290, 0.64, 0.33, 0.30, 0.60, 0.15, 0.06})
    Put32be(srgbChrm, static_cast<std::uint32_t>(v * 100000 + 0.5));
  const Bytes gammaOnly = WithPngChunks(EncodePng(grey), {{"gAMA", gama}});
  EXPECT_EQ(PixelsOf(Read(kPng, WithPngChunks(EncodePng(grey), {{"gAMA", gama}, {"cHRM", srgbChrm}})).Bitmap),
            PixelsOf(Read(kPng, gammaOnly, {.ColourManagement = false}).Bitmap));
}

// ---- Damaged files ----

// 64 x 96 of gradients and noise: enough data that a cut leaves whole rows before it.
TBitmap Photo() {
  std::uint32_t seed = 7;
  return Picture(64, 96, [&seed](int x, int y) {
    seed = seed * 1103515245 + 12345;
    const int noise = static_cast<int>((seed >> 16) % 48);
    return RGB((x * 4 + noise) % 256, (y * 2 + noise) % 256, (x + y + noise) % 256);
  });
}

// The rows the warning says were read ("... only N of its H rows could be read"), H when it says all were.
int RowsRead(const std::string& warning, int height) {
  const std::size_t at = warning.find("only ");
  return at == std::string::npos ? height : std::atoi(warning.c_str() + at + 5);
}

TEST(PictureReadingTest, DamagedFilesShowTheRowsTheyHold) {
  const TBitmap photo = Photo();
  struct Case {
    const char* name;
    TKind kind;
    Bytes file;
  };
  const Case cases[] = {
      {"baseline jpeg", kJpeg, EncodeJpeg(photo, 90, TJSAMP_420)},
      {"progressive jpeg", kJpeg, EncodeJpeg(photo, 90, TJSAMP_420, TJFLAG_PROGRESSIVE)},
      {"png", kPng, EncodePng(photo)},
      {"lossless webp", kWebP, EncodeWebP(photo, true)},
      {"lossy webp", kWebP, EncodeWebP(photo, false)},
  };
  const TColor ground = RGB(10, 20, 30);
  for (const Case& c : cases) {
    const TBitmap whole = Read(c.kind, c.file).Bitmap;
    for (int percent : {40, 60, 85, 97}) {
      const std::size_t length = c.file.size() * percent / 100;
      SCOPED_TRACE(std::string(c.name) + " cut to " + std::to_string(percent) + " % (" + std::to_string(length) +
                   " of " + std::to_string(c.file.size()) + " bytes)");
      const Bytes cut(c.file.begin(), c.file.begin() + length);
      TRead read;
      try {
        read = Read(c.kind, cut, {}, ground);
      } catch (const EInvalidGraphic& e) {
        ADD_FAILURE() << e.Message();
        continue;
      }
      ASSERT_EQ(read.Warnings.size(), 1u);
      EXPECT_NE(read.Warnings[0].find(" image is damaged"), std::string::npos) << read.Warnings[0];
      ASSERT_EQ(read.Bitmap.Width(), photo.Width());
      ASSERT_EQ(read.Bitmap.Height(), photo.Height());
      const int rows = RowsRead(read.Warnings[0], photo.Height());
      EXPECT_GT(rows, 0);
      for (int y = 0; y < photo.Height(); ++y) {
        const TBitmap& want = y < rows ? whole : read.Bitmap;
        bool same = true;
        for (int x = 0; x < photo.Width(); ++x) {
          const TColor got = read.Bitmap.GetPixelColor(x, y);
          // A progressive file's rows before its damage have its first scan, not the detail of later ones.
          if (y < rows && c.kind == kJpeg && std::string(c.name) == "progressive jpeg") continue;
          same = same && (y < rows ? got == want.GetPixelColor(x, y) : got == ground);
        }
        EXPECT_TRUE(same) << "row " << y << " of " << rows
                          << (y < rows ? " differs from the whole file's" : " is not the ground");
      }
    }
  }
  // Damaged part-way: a PNG whose second IDAT chunk has a bad byte (its CRC fails) shows the rows of the first.
  Bytes png = EncodePng(photo);
  std::size_t at = 8, idats = 0;
  while (at + 8 < png.size() && idats < 2) {
    const std::uint32_t length = (png[at] << 24) | (png[at + 1] << 16) | (png[at + 2] << 8) | png[at + 3];
    if (std::string(png.begin() + at + 4, png.begin() + at + 8) == "IDAT" && ++idats == 2)
      png[at + 8 + length / 2] ^= 0x55;
    at += length + 12;
  }
  ASSERT_EQ(idats, 2u) << "libpng wrote one IDAT chunk";
  const TRead read = Read(kPng, png);
  ASSERT_EQ(read.Warnings.size(), 1u);
  EXPECT_LT(RowsRead(read.Warnings[0], 96), 96);
  // Without one whole row there is nothing to show: refused as before.
  for (TKind kind : {kJpeg, kPng, kWebP}) {
    const Bytes file = kind == kJpeg ? EncodeJpeg(photo) : kind == kPng ? EncodePng(photo) : EncodeWebP(photo);
    const Bytes header(file.begin(), file.begin() + (kind == kPng ? 40 : kind == kJpeg ? 400 : 30));
    EXPECT_THROW(Read(kind, header), EInvalidGraphic) << kKindNames[kind];
  }
}

}  // namespace
