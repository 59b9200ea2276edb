// SPDX-License-Identifier: GPL-2.0-or-later
#include "gifimage/document/Defaults.h"

#include <cstring>
#include <memory>

#include "gifimage/document/GIFImageDocument.h"
#include "gifimage/document/Registry.h"
#include "platform/Clipboard.h"
#include "platform/Host.h"

// Holds the library's default values and its start and stop. GIFImageInitialize derives the
// dithering flags from the display depth, creates the thread object and registers the document
// class; GIFImageFinalize takes back the registration and frees the thread object. Both test one
// shared flag, so a repeated call does nothing and a start after a shutdown runs in full again.
std::int32_t GIFDelayExp = 12;
std::int32_t GIFDefaultDelay = 10;
std::int32_t GIFMinimumDelay = 3;
std::int32_t GIFMaximumDelay = 1000;

TGIFDrawOptions GIFImageDefaultDrawOptions = {goAsync, goTransparent, goAnimate, goLoop, goDither, goAutoDither};
TColorReduction GIFImageDefaultColorReduction = rmNetscape;
std::int32_t GIFImageDefaultColorReductionBits = 8;
TDitherMode GIFImageDefaultDitherMode = dmNearest;
TGIFCompression GIFImageDefaultCompression = gcLZW;
TThreadPriority GIFImageDefaultThreadPriority = tpNormal;
std::int32_t GIFImageDefaultAnimationSpeed = 100;

std::int64_t GIFImageMaxFramePixels = std::int64_t(1) << 28;
// The shift is done in 64 bits because 2^31 is one more than a 32-bit signed integer can hold.
std::int64_t GIFImageMaxReadPixels = std::int64_t(1) << 31;

bool DoAutoDither = false;
bool PaletteDevice = false;
bool GIFImageRenderOnLoad = false;
bool GIFImageOptimizeOnStream = false;
std::uint16_t CF_GIF = 0;

namespace {

struct LibraryState {
  bool Initialized = false;
  std::unique_ptr<TDummyThread> DummyThread;
};

LibraryState& State() {
  // Built on the first call, so it does not depend on the order in which source files initialise
  // their globals.
  static LibraryState state;
  return state;
}

}  // namespace

// The document class's place in the platform: the picture loader's extension and the clipboard format.
void RegisterGIFImageClass() {
  const TGraphicFactory factory = [] { return std::make_unique<TGIFImage>(); };
  // "GIF87a" or "GIF89a". The reader also takes other versions, any letter case and a 4-byte length prefix; such
  // files are found by their extension.
  const TSignatureTest signature = [](const std::uint8_t* head, std::size_t size) {
    // The size test comes first so that memcmp never reads past a head shorter than six bytes.
    return size >= 6 && (std::memcmp(head, "GIF87a", 6) == 0 || std::memcmp(head, "GIF89a", 6) == 0);
  };
  TPicture::RegisterFileFormat("gif", "GIF Image", "TGIFImage", factory, signature);
  // The number must be stored before the next line passes it on.
  CF_GIF = Clipboard().RegisterFormat("GIF Image");
  TPicture::RegisterClipboardFormat(CF_GIF, "TGIFImage", factory);
}

void UnregisterGIFImageClass() { TPicture::UnregisterGraphicClass("TGIFImage"); }

void GIFImageInitialize() {
  LibraryState& state = State();
  if (state.Initialized) return;
  const TScreenDepth depth = ScreenDepth();
  // Colour depth is bits times planes: 4 planes of 1 bit give 4, a palette display; 1 plane of 24
  // bits does not.
  PaletteDevice = depth.BitsPerPixel * depth.Planes <= 8;
  DoAutoDither = PaletteDevice;
  state.DummyThread = std::make_unique<TDummyThread>(true);
  RegisterGIFImageClass();
  // Set last, so an exception in an earlier step leaves the library not started and the next call
  // tries again.
  state.Initialized = true;
}

void GIFImageFinalize() {
  LibraryState& state = State();
  if (!state.Initialized) return;
  UnregisterGIFImageClass();
  FreeExtensionRegistries();
  state.DummyThread.reset();
  state.Initialized = false;
}

bool GIFImageInitialized() { return State().Initialized; }

const TDummyThread* GIFImageDummyThread() { return State().DummyThread.get(); }
