// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/Graphic.h"

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/BoxedPicture.h"
#include "platform/Errors.h"
#include "platform/Icon.h"
#include "platform/JpegImage.h"
#include "platform/Metafile.h"
#include "platform/PngImage.h"
#include "platform/WebPImage.h"

void TPictureLimits::Check(std::int64_t width, std::int64_t height) const {
  // Two sides of up to 2^32 give a product of up to 2^64, past the signed 64-bit range: multiplied in 128 bits.
  if (static_cast<__int128>(width) * height > MaxPixels)
    throw EInvalidGraphic("Picture is too large (" + std::to_string(width) + " x " + std::to_string(height) +
                          "; the limit is " + PixelCountText(MaxPixels) + " pixels)");
}

std::string PixelCountText(std::int64_t pixels) {
  constexpr std::int64_t kMillion = 1000000;
  if (pixels < kMillion) return std::to_string(pixels);
  // Rounded without adding to pixels, which may be the largest 64-bit count ("no limit").
  if (pixels >= 10 * kMillion)
    return std::to_string(pixels / kMillion + (pixels % kMillion >= kMillion / 2 ? 1 : 0)) + " million";
  const std::int64_t tenths = (pixels + kMillion / 20) / (kMillion / 10);
  return std::to_string(tenths / 10) + (tenths % 10 != 0 ? "." + std::to_string(tenths % 10) : "") + " million";
}

void TGraphic::LoadFromFile(const std::string& fileName) {
  TFileStream stream(fileName, fmOpenRead);
  LoadFromStream(stream);
}

void TGraphic::SaveToFile(const std::string& fileName) {
  WriteFileSafely(fileName, [&](TStream& s) { SaveToStream(s); });
}

void TGraphic::Assign(const TGraphic& source) {
  if (!source.AssignTo(*this)) throw EConvertError("Cannot assign a " + source.ClassName() + " to a " + ClassName());
}

bool TGraphic::AssignTo(TGraphic&) const { return false; }

std::string ExtractFileExt(const std::string& fileName) {
  const auto slash = fileName.find_last_of('/');
  const auto dot = fileName.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return fileName.substr(dot);
}

namespace {

// Registry keys are lower case without a leading dot.
std::string ExtensionKey(const std::string& extension) {
  return LowerCase(!extension.empty() && extension[0] == '.' ? extension.substr(1) : extension);
}

bool StartsWith(const std::uint8_t* head, std::size_t size, std::size_t at, const char* bytes, std::size_t count) {
  return size >= at + count && std::memcmp(head + at, bytes, count) == 0;
}

std::uint32_t U32LE(const std::uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24); }

bool IsBmp(const std::uint8_t* h, std::size_t n) { return StartsWith(h, n, 0, "BM", 2); }
bool IsPng(const std::uint8_t* h, std::size_t n) { return StartsWith(h, n, 0, "\x89PNG\r\n\x1a\n", 8); }
bool IsJpeg(const std::uint8_t* h, std::size_t n) { return StartsWith(h, n, 0, "\xFF\xD8\xFF", 3); }
// "RIFF" | +4 chunk size u32le | +8 "WEBP"
bool IsWebP(const std::uint8_t* h, std::size_t n) {
  return StartsWith(h, n, 0, "RIFF", 4) && StartsWith(h, n, 8, "WEBP", 4);
}
// ICONDIR: +0 reserved u16 = 0 | +2 type u16 = 1 | +4 image count u16, at least one.
bool IsIcon(const std::uint8_t* h, std::size_t n) {
  return StartsWith(h, n, 0, "\0\0\1\0", 4) && n >= 6 && (h[4] | h[5]) != 0;
}
// EMR_HEADER: +0 record type u32le = 1 | ... | +40 signature " EMF". Placeable WMF: +0 key 0x9AC6CDD7 (u32le).
// A Windows metafile without the placeable header has no signature: its extension decides.
bool IsMetafile(const std::uint8_t* h, std::size_t n) {
  return (n >= 44 && U32LE(h) == 1 && StartsWith(h, n, 40, " EMF", 4)) || StartsWith(h, n, 0, "\xD7\xCD\xC6\x9A", 4);
}

template <class T>
TGraphicFactory Make() {
  return [] { return std::unique_ptr<TGraphic>(std::make_unique<T>()); };
}

// Built on first use, so that registrations made by other translation units' static initialisers (which may run
// before this file's) find the built-in entries in place.
std::vector<TPicture::FileFormat>& Registry() {
  static std::vector<TPicture::FileFormat> formats{
      {"bmp", "Bitmaps", "TBitmap", Make<TBitmap>(), IsBmp},
      {"png", "PNG images", "TPngImage", Make<TPngImage>(), IsPng},
      {"jpg", "JPEG images", "TJpegImage", Make<TJpegImage>(), IsJpeg},
      {"jpeg", "JPEG images", "TJpegImage", Make<TJpegImage>(), IsJpeg},
      {"jpe", "JPEG images", "TJpegImage", Make<TJpegImage>(), IsJpeg},
      {"jfif", "JPEG images", "TJpegImage", Make<TJpegImage>(), IsJpeg},
      {"webp", "WebP images", "TWebPImage", Make<TWebPImage>(), IsWebP},
      {"ico", "Icons", "TIcon", Make<TIcon>(), IsIcon},
      {"emf", "Enhanced Metafiles", "TMetafile", Make<TMetafile>(), IsMetafile},
      {"wmf", "Metafiles", "TMetafile", Make<TMetafile>(), IsMetafile},
      {"tif", "TIFF images", "TTiffImage", Make<TTiffImage>(), IsTiff},
      {"tiff", "TIFF images", "TTiffImage", Make<TTiffImage>(), IsTiff},
      {"svg", "SVG drawings", "TSvgImage", Make<TSvgImage>(), IsSvg},
      {"heic", "HEIF images", "THeifImage", Make<THeifImage>(), IsHeif},
      {"heif", "HEIF images", "THeifImage", Make<THeifImage>(), IsHeif},
      {"avif", "AVIF images", "TAvifImage", Make<TAvifImage>(), IsAvif},
      {"jxl", "JPEG XL images", "TJxlImage", Make<TJxlImage>(), IsJxl},
  };
  return formats;
}

// The registration whose signature head matches: the one for extensionKey when it matches, else the latest that
// does; nullptr when none does. A registration without a factory counts as none.
const TPicture::FileFormat* MatchSignature(const std::uint8_t* head, std::size_t size,
                                           const std::string& extensionKey) {
  const TPicture::FileFormat* found = nullptr;
  auto& formats = Registry();
  for (auto it = formats.rbegin(); it != formats.rend(); ++it) {
    if (!it->Signature || !it->Factory || !it->Signature(head, size)) continue;
    if (it->Extension == extensionKey) return &*it;
    if (found == nullptr) found = &*it;
  }
  return found;
}

// Up to TPicture::SignatureBytes first bytes of the stream, which is left at its start.
std::size_t ReadHead(TStream& stream, std::uint8_t (&head)[TPicture::SignatureBytes]) {
  const std::int64_t start = stream.Position();
  const std::int64_t got = stream.Read(head, TPicture::SignatureBytes);
  stream.SetPosition(start);
  return static_cast<std::size_t>(got);
}

}  // namespace

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

void TPicture::SetGraphic(std::unique_ptr<TGraphic> graphic) { graphic_ = std::move(graphic); }

int TPicture::Width() const { return graphic_ ? graphic_->Width() : 0; }
int TPicture::Height() const { return graphic_ ? graphic_->Height() : 0; }

TBitmap& TPicture::Bitmap() {
  if (auto* bitmap = dynamic_cast<TBitmap*>(graphic_.get())) return *bitmap;
  auto bitmap = std::make_unique<TBitmap>();
  TBitmap& result = *bitmap;
  graphic_ = std::move(bitmap);
  return result;
}

void TPicture::LoadFromFile(const std::string& fileName) {
  std::string extension = ExtractFileExt(fileName);
  if (!extension.empty()) extension.erase(0, 1);
  const TGraphicFactory* byExtension = FindFileFormat(extension);
  // A factory that yields nothing counts as no claim at all.
  const auto unknown = [&] { return EInvalidGraphic("Unknown picture file extension (." + extension + ")"); };
  std::unique_ptr<TFileStream> stream;
  try {
    stream = std::make_unique<TFileStream>(fileName, fmOpenRead);
  } catch (const EStreamError&) {
    // A missing file under an extension nobody claims keeps the extension's message, as if the extension were
    // judged first. Without an extension, or for something that is there but cannot be read (a folder, a device,
    // a pipe past the limit), the stream's reason is the one that helps.
    std::error_code error;
    if (!extension.empty() && (byExtension == nullptr || !*byExtension) &&
        !std::filesystem::exists(std::filesystem::symlink_status(fileName, error)))
      throw unknown();
    throw;
  }
  std::uint8_t head[SignatureBytes];
  const std::size_t size = ReadHead(*stream, head);
  const FileFormat* bySignature = MatchSignature(head, size, ExtensionKey(extension));
  const TGraphicFactory* factory = bySignature != nullptr ? &bySignature->Factory : byExtension;
  std::unique_ptr<TGraphic> graphic = factory != nullptr && *factory ? (*factory)() : nullptr;
  if (!graphic) throw unknown();
  graphic->SetPictureLimits(Limits);
  graphic->SetMetafileRendering(Metafiles);
  graphic->SetPictureReading(Reading);
  graphic->SetTransparentGround(TransparentGround);
  // Loaded aside: the held graphic is replaced only once the file has been read.
  if (OnLoading) OnLoading(*graphic);
  if (Reader && !Reader(*graphic, *stream)) {
    graphic_.reset();
    return;
  }
  if (!Reader) graphic->LoadFromStream(*stream);
  graphic_ = std::move(graphic);
}

std::string TPicture::ClassBySignature(const std::string& fileName) {
  std::unique_ptr<TFileStream> stream;
  try {
    stream = std::make_unique<TFileStream>(fileName, fmOpenRead);
  } catch (const EStreamError&) {
    return "";
  }
  std::uint8_t head[SignatureBytes];
  const std::size_t size = ReadHead(*stream, head);
  std::string extension = ExtractFileExt(fileName);
  if (!extension.empty()) extension.erase(0, 1);
  const FileFormat* found = MatchSignature(head, size, ExtensionKey(extension));
  return found != nullptr ? found->ClassName : "";
}

void TPicture::SaveToFile(const std::string& fileName) {
  if (graphic_) graphic_->SaveToFile(fileName);
}

void TPicture::RegisterFileFormat(const std::string& extension, const std::string& description,
                                  const std::string& className, TGraphicFactory factory, TSignatureTest signature) {
  Registry().push_back({ExtensionKey(extension), description, className, std::move(factory), std::move(signature)});
}

namespace {

struct ClipboardFormat {
  std::uint16_t Format;
  std::string ClassName;
  TGraphicFactory Factory;
};

std::vector<ClipboardFormat>& ClipboardRegistry() {
  static std::vector<ClipboardFormat> formats;
  return formats;
}

}  // namespace

void TPicture::RegisterClipboardFormat(std::uint16_t format, const std::string& className, TGraphicFactory factory) {
  ClipboardRegistry().push_back({format, className, std::move(factory)});
}

const TGraphicFactory* TPicture::FindClipboardFormat(std::uint16_t format) {
  auto& formats = ClipboardRegistry();
  for (auto it = formats.rbegin(); it != formats.rend(); ++it)
    if (it->Format == format) return &it->Factory;
  return nullptr;
}

void TPicture::UnregisterGraphicClass(const std::string& className) {
  std::erase_if(Registry(), [&](const FileFormat& f) { return f.ClassName == className; });
  std::erase_if(ClipboardRegistry(), [&](const ClipboardFormat& f) { return f.ClassName == className; });
}

const TGraphicFactory* TPicture::FindFileFormat(const std::string& extension) {
  const std::string key = ExtensionKey(extension);
  auto& formats = Registry();
  // The latest registration of an extension wins.
  for (auto it = formats.rbegin(); it != formats.rend(); ++it)
    if (it->Extension == key) return &it->Factory;
  return nullptr;
}

std::vector<TPicture::FileFormat> TPicture::FileFormats() { return Registry(); }
