// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Saves every GIF library default and restores it when the guard goes, so a test may change them freely.

#include "gifimage/document/Defaults.h"

namespace testsupport {

// Copies the library's global settings into private fields at construction and assigns them back
// at destruction, so the restore also runs when a failed assertion or an exception ends the test's
// scope early. Nested guards unwind in reverse order, each returning to the values it found. The
// guard must therefore be created before the first change.
class DefaultsGuard {
 public:
  // The defaulted constructor does the saving, since the fields' initializers read the globals.
  DefaultsGuard() = default;
  ~DefaultsGuard() {
    // A further setting needs both a field and an assignment here, or a change to it outlives the
    // test.
    GIFDelayExp = delayExp_;
    GIFDefaultDelay = defaultDelay_;
    GIFMinimumDelay = minimumDelay_;
    GIFMaximumDelay = maximumDelay_;
    GIFImageDefaultDrawOptions = drawOptions_;
    GIFImageDefaultColorReduction = colorReduction_;
    GIFImageDefaultColorReductionBits = colorReductionBits_;
    GIFImageDefaultDitherMode = ditherMode_;
    GIFImageDefaultCompression = compression_;
    GIFImageDefaultThreadPriority = threadPriority_;
    GIFImageDefaultAnimationSpeed = animationSpeed_;
    DoAutoDither = doAutoDither_;
    PaletteDevice = paletteDevice_;
    GIFImageRenderOnLoad = renderOnLoad_;
    GIFImageOptimizeOnStream = optimizeOnStream_;
    GIFImageMaxFramePixels = maxFramePixels_;
    GIFImageMaxReadPixels = maxReadPixels_;
    CF_GIF = cfGif_;
  }
  // A second copy could write old values back at a later time, undoing changes made since.
  DefaultsGuard(const DefaultsGuard&) = delete;
  DefaultsGuard& operator=(const DefaultsGuard&) = delete;

 private:
  std::int32_t delayExp_ = GIFDelayExp;
  std::int32_t defaultDelay_ = GIFDefaultDelay;
  std::int32_t minimumDelay_ = GIFMinimumDelay;
  std::int32_t maximumDelay_ = GIFMaximumDelay;
  TGIFDrawOptions drawOptions_ = GIFImageDefaultDrawOptions;
  TColorReduction colorReduction_ = GIFImageDefaultColorReduction;
  std::int32_t colorReductionBits_ = GIFImageDefaultColorReductionBits;
  TDitherMode ditherMode_ = GIFImageDefaultDitherMode;
  TGIFCompression compression_ = GIFImageDefaultCompression;
  TThreadPriority threadPriority_ = GIFImageDefaultThreadPriority;
  std::int32_t animationSpeed_ = GIFImageDefaultAnimationSpeed;
  bool doAutoDither_ = DoAutoDither;
  bool paletteDevice_ = PaletteDevice;
  bool renderOnLoad_ = GIFImageRenderOnLoad;
  bool optimizeOnStream_ = GIFImageOptimizeOnStream;
  std::int64_t maxFramePixels_ = GIFImageMaxFramePixels;
  std::int64_t maxReadPixels_ = GIFImageMaxReadPixels;
  std::uint16_t cfGif_ = CF_GIF;
};

}  // namespace testsupport
