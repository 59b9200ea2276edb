// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Colour management: the pixels of a file that describes its colours (an ICC profile, or PNG's primaries and
// gamma) converted to sRGB with LittleCMS 2, perceptual intent, before anything else sees them.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// What a file says of its colours. Empty: nothing, the values are sRGB.
struct TColourDescription {
  std::vector<std::uint8_t> Icc;  // an embedded ICC profile, whole (a JPEG's APP2 pieces put together)
  // PNG without an ICC profile: cHRM's white point and primaries (x, y in CIE 1931) when Chromaticities is set,
  // gAMA's file gamma (the exponent that encodes linear light, 1/2.2 = 0.45455 for most files) when Gamma > 0.
  bool Chromaticities = false;
  double WhiteX = 0, WhiteY = 0, RedX = 0, RedY = 0, GreenX = 0, GreenY = 0, BlueX = 0, BlueY = 0;
  double Gamma = 0;
  bool Empty() const { return Icc.empty() && !Chromaticities; }
};

// How the decoded samples lie in memory: 3-byte blue, green, red (grey pictures decoded so too), the same and an
// alpha byte, or 4-byte cyan, magenta, yellow, black, stored straight (255 full ink) or inverted as Adobe's files
// store them (255 no ink).
enum class TSampleLayout : std::uint8_t { Bgr, Bgra, Cmyk, CmykInverted };

// One conversion to 8-bit sRGB blue, green, red (and the alpha kept, for Bgra). Not shared between threads.
class TColourConversion {
 public:
  ~TColourConversion();
  TColourConversion(const TColourConversion&) = delete;
  TColourConversion& operator=(const TColourConversion&) = delete;

  // The conversion for samples of layout described so; nullptr when there is none to make: no description, a
  // profile that is sRGB itself (an RGB matrix-and-curves profile whose colorants and curves are sRGB's, or a grey
  // one whose curve is sRGB's), or one that cannot be used. In that last case warning is set ("the colour profile
  // is damaged ...", "... does not fit the picture ..."; kind names the file's kind) and the values are taken as
  // sRGB.
  static std::unique_ptr<TColourConversion> Make(const TColourDescription& described, TSampleLayout layout,
                                                 const std::string& kind, std::string& warning);

  // Converts width pixels of the layout at in to blue, green, red at out (blue, green, red, alpha for Bgra, the
  // alpha left as it lies in out). in and out may be the same row for Bgr and Bgra.
  void Row(const std::uint8_t* in, std::uint8_t* out, int width) const;

 private:
  explicit TColourConversion(void* transform) : transform_(transform) {}
  void* transform_;  // cmsHTRANSFORM
};
