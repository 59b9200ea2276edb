/*
 * Holds the library-wide GIF defaults as plain globals, together with the start-up and shut-down
 * of the library. GIFImageInitialize reads the screen depth, derives the palette and dithering
 * flags from it, creates the dummy thread and registers the image class; GIFImageFinalize undoes
 * the registration and frees the thread. Both share one function-local state whose flag makes
 * repeated calls harmless no-ops.
 */
#include "gifimage/format/Defaults.h"

#include <memory>

#include "gifimage/format/Registry.h"
#include "platform/Host.h"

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
// The cast comes before the shift because 2^31 does not fit a signed 32-bit integer.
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
  static LibraryState state;
  return state;
}

}  // namespace

void GIFImageInitialize() {
  LibraryState& state = State();
  if (state.Initialized) return;
  const TScreenDepth depth = ScreenDepth();
  // Total depth counts: 4 planes of 1 bit make 4, a palette device; 24 bits do not.
  PaletteDevice = depth.BitsPerPixel * depth.Planes <= 8;
  DoAutoDither = PaletteDevice;
  state.DummyThread = std::make_unique<TDummyThread>(true);
  RegisterGIFImageClass();
  // Set last, so a step that throws leaves the next call to start over.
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
