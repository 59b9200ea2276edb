// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The GIF library's process-wide defaults, and what the library does once when the program starts and ends.
//
// The variables are plain values without locks, written on the user-interface thread only. A document copies
// the GIFImageDefault... values when it is created, so a change reaches only documents created afterwards.

#include <cstdint>
#include <vector>

#include "gifimage/common/DitherOptions.h"
#include "gifimage/common/Enums.h"
#include "platform/Palette.h"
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

// The most pixels (width x height) one frame may hold. The descriptor of a GIF file may announce up to
// 65535 x 65535; allocating a frame larger than this raises EOutOfMemory "Out of memory" instead of trying,
// so a damaged or hostile file cannot exhaust the machine's memory. 2^28 pixels (256 MiB) by default.
extern std::int64_t GIFImageMaxFramePixels;
// The most pixels all frames of one file may hold together while it is read: a file of many frames, each under
// GIFImageMaxFramePixels and each announced by a few bytes, must not add up to more memory than the machine has.
// A frame costs the rows its data fills, not what its descriptor announces. Reading past it raises EOutOfMemory
// "Frames are too large together (the read limit is N pixels)" (the frames read so far stay, as after any failed
// read). A document's read limit is the smaller of this (as copied into its TGIFFrameLimits) and its picture
// limits' MaxReadPixels. Frames made by the program itself are not counted. 2^31 pixels (2 GiB) by default.
extern std::int64_t GIFImageMaxReadPixels;

// How a document reduces the colours of the bitmaps it imports and how it writes its frames. Every member starts
// as its GIFImageDefault... value at the moment the value is made, so TGIFImageSettings{} is what a new document
// takes by default, and a designated initialiser changes only the members it names.
struct TGIFImageSettings {
  TColorReduction ColorReduction = GIFImageDefaultColorReduction;
  // Used by rmQuantize alone; taken unchecked, as the default is (the wallpaper's reduction uses 2).
  std::int32_t ReductionBits = GIFImageDefaultColorReductionBits;
  TDitherMode DitherMode = GIFImageDefaultDitherMode;
  TGIFCompression Compression = GIFImageDefaultCompression;  // encoder used when frames are written
  // Strength and linear light of DitherMode; the neutral defaults are not a process-wide value.
  TDitherOptions DitherOptions{};
  // The colours rmPalette reduces to (a device's greys, say); empty for any other reduction.
  std::vector<TPaletteEntry> Palette{};

  friend bool operator==(const TGIFImageSettings&, const TGIFImageSettings&) = default;
};

// How many pixels a document's frames may take: one frame (also one the program makes), and all frames of one
// file while it is read. Starts as GIFImageMaxFramePixels and GIFImageMaxReadPixels at the moment it is made.
struct TGIFFrameLimits {
  std::int64_t MaxFramePixels = GIFImageMaxFramePixels;
  std::int64_t MaxReadPixels = GIFImageMaxReadPixels;
};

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
