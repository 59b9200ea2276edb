#pragma once
// The GIF library's process-wide defaults, and what the library does once when the program starts and ends.
//
// The variables are plain values without locks, written on the user-interface thread only. A document copies
// the GIFImageDefault... values when it is created, so a change reaches only documents created afterwards.

#include <cstdint>

#include "gifimage/common/Enums.h"
#include "platform/Threads.h"

// Animation timing, in hundredths of a second unless said otherwise.
extern std::int32_t GIFDelayExp;      // delay scale of the painter
extern std::int32_t GIFDefaultDelay;  // delay of a frame that has none
extern std::int32_t GIFMinimumDelay;  // lower bound of a frame delay
extern std::int32_t GIFMaximumDelay;  // upper bound of a frame delay

// Copied by every new document.
extern TGIFDrawOptions GIFImageDefaultDrawOptions;
extern TColorReduction GIFImageDefaultColorReduction;
extern std::int32_t GIFImageDefaultColorReductionBits;
extern TDitherMode GIFImageDefaultDitherMode;
extern TGIFCompression GIFImageDefaultCompression;     // encoder used when frames are written
extern TThreadPriority GIFImageDefaultThreadPriority;  // priority of painter threads
extern std::int32_t GIFImageDefaultAnimationSpeed;     // percent

// With goAutoDither, dither only when this is true. Set by start-up.
extern bool DoAutoDither;
// The display shows 256 colours or fewer. Set by start-up.
extern bool PaletteDevice;
// Render each frame's bitmap as soon as it is read.
extern bool GIFImageRenderOnLoad;
// Optimize a document before it is stored as a component property.
extern bool GIFImageOptimizeOnStream;
// Clipboard format number of GIF data; 0 until the document class is registered.
extern std::uint16_t CF_GIF;

// The library's do-nothing thread object: created suspended at start-up and never resumed.
class TDummyThread {
 public:
  explicit TDummyThread(bool createSuspended) : suspended_(createSuspended) {}
  bool Suspended() const { return suspended_; }

 private:
  bool suspended_;
};

// Start-up: reads the display depth into PaletteDevice and DoAutoDither and creates the TDummyThread. Runs once
// before the program's own start-up; a second call before GIFImageFinalize does nothing.
void GIFImageInitialize();
// The document class's registration with the picture loader ("GIF", "GIF Image") and the clipboard ("GIF Image"
// into CF_GIF), and its removal; start-up and shutdown call them.
void RegisterGIFImageClass();
void UnregisterGIFImageClass();
// Shutdown: frees what start-up created. Does nothing when the library is not started.
void GIFImageFinalize();
bool GIFImageInitialized();
// The thread object of start-up; nullptr while the library is not started.
const TDummyThread* GIFImageDummyThread();
