// The document class's place in the platform: the picture loader's extension and the clipboard format.

#include <memory>

#include "gifimage/document/GIFImageDocument.h"
#include "platform/Clipboard.h"

void RegisterGIFImageClass() {
  const TGraphicFactory factory = [] { return std::make_unique<TGIFImage>(); };
  TPicture::RegisterFileFormat("gif", "GIF Image", "TGIFImage", factory);
  CF_GIF = Clipboard().RegisterFormat("GIF Image");
  TPicture::RegisterClipboardFormat(CF_GIF, "TGIFImage", factory);
}

void UnregisterGIFImageClass() { TPicture::UnregisterGraphicClass("TGIFImage"); }
