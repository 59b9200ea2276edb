// The document class's place in the platform: the picture loader's extension and the clipboard format.

#include <cstring>
#include <memory>

#include "gifimage/document/GIFImageDocument.h"
#include "platform/Clipboard.h"

void RegisterGIFImageClass() {
  const TGraphicFactory factory = [] { return std::make_unique<TGIFImage>(); };
  // "GIF87a" or "GIF89a". The reader also takes other versions, any letter case and a 4-byte length prefix; such
  // files are found by their extension.
  const TSignatureTest signature = [](const std::uint8_t* head, std::size_t size) {
    return size >= 6 && (std::memcmp(head, "GIF87a", 6) == 0 || std::memcmp(head, "GIF89a", 6) == 0);
  };
  TPicture::RegisterFileFormat("gif", "GIF Image", "TGIFImage", factory, signature);
  CF_GIF = Clipboard().RegisterFormat("GIF Image");
  TPicture::RegisterClipboardFormat(CF_GIF, "TGIFImage", factory);
}

void UnregisterGIFImageClass() { TPicture::UnregisterGraphicClass("TGIFImage"); }
