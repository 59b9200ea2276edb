#include "platform/Graphic.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/Errors.h"
#include "platform/Icon.h"
#include "platform/JpegImage.h"
#include "platform/Metafile.h"
#include "platform/PngImage.h"
#include "platform/WebPImage.h"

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

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Registry keys are lower case without a leading dot.
std::string ExtensionKey(const std::string& extension) {
  return Lower(!extension.empty() && extension[0] == '.' ? extension.substr(1) : extension);
}

// Built on first use, so that registrations made by other translation units' static initialisers (which may run
// before this file's) find the built-in entries in place.
std::vector<TPicture::FileFormat>& Registry() {
  static std::vector<TPicture::FileFormat> formats{
      {"bmp", "Bitmaps", "TBitmap", [] { return std::unique_ptr<TGraphic>(std::make_unique<TBitmap>()); }},
      {"png", "PNG images", "TPngImage", [] { return std::unique_ptr<TGraphic>(std::make_unique<TPngImage>()); }},
      {"jpg", "JPEG images", "TJpegImage", [] { return std::unique_ptr<TGraphic>(std::make_unique<TJpegImage>()); }},
      {"jpeg", "JPEG images", "TJpegImage", [] { return std::unique_ptr<TGraphic>(std::make_unique<TJpegImage>()); }},
      {"jpe", "JPEG images", "TJpegImage", [] { return std::unique_ptr<TGraphic>(std::make_unique<TJpegImage>()); }},
      {"jfif", "JPEG images", "TJpegImage", [] { return std::unique_ptr<TGraphic>(std::make_unique<TJpegImage>()); }},
      {"webp", "WebP images", "TWebPImage", [] { return std::unique_ptr<TGraphic>(std::make_unique<TWebPImage>()); }},
      {"ico", "Icons", "TIcon", [] { return std::unique_ptr<TGraphic>(std::make_unique<TIcon>()); }},
      {"emf", "Enhanced Metafiles", "TMetafile", [] { return std::unique_ptr<TGraphic>(std::make_unique<TMetafile>()); }},
      {"wmf", "Metafiles", "TMetafile", [] { return std::unique_ptr<TGraphic>(std::make_unique<TMetafile>()); }},
  };
  return formats;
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
  const TGraphicFactory* found = FindFileFormat(extension);
  // A factory that yields nothing counts as no claim at all.
  std::unique_ptr<TGraphic> graphic = found != nullptr && *found ? (*found)() : nullptr;
  if (!graphic) throw EInvalidGraphic("Unknown picture file extension (." + extension + ")");
  // Loaded aside: the held graphic is replaced only once the file has been read.
  if (OnLoading) OnLoading(*graphic);
  graphic->LoadFromFile(fileName);
  graphic_ = std::move(graphic);
}

void TPicture::SaveToFile(const std::string& fileName) {
  if (graphic_) graphic_->SaveToFile(fileName);
}

void TPicture::RegisterFileFormat(const std::string& extension, const std::string& description,
                                  const std::string& className, TGraphicFactory factory) {
  Registry().push_back({ExtensionKey(extension), description, className, std::move(factory)});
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
