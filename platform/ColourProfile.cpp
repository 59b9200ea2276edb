// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/ColourProfile.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>

namespace {

struct TProfile {
  cmsHPROFILE Handle;
  explicit TProfile(cmsHPROFILE handle) : Handle(handle) {}
  ~TProfile() {
    if (Handle != nullptr) cmsCloseProfile(Handle);
  }
  TProfile(const TProfile&) = delete;
  TProfile& operator=(const TProfile&) = delete;
};

// Within 0.0002 of sRGB's curve (linear light, 0 to 1) at every 8-bit value: the same bytes after rounding, bar
// the odd value one level off in the darkest tones.
bool CurveIsSrgb(const cmsToneCurve* curve, const cmsToneCurve* srgb) {
  if (curve == nullptr) return false;
  for (int v = 0; v < 256; ++v) {
    const float x = static_cast<float>(v) / 255.0f;
    if (std::fabs(cmsEvalToneCurveFloat(curve, x) - cmsEvalToneCurveFloat(srgb, x)) > 0.0002f) return false;
  }
  return true;
}

bool ColorantsMatch(cmsHPROFILE profile, cmsHPROFILE srgb) {
  for (cmsTagSignature tag : {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag}) {
    const auto* a = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, tag));
    const auto* b = static_cast<const cmsCIEXYZ*>(cmsReadTag(srgb, tag));
    if (a == nullptr || b == nullptr) return false;
    if (std::fabs(a->X - b->X) > 0.0015 || std::fabs(a->Y - b->Y) > 0.0015 || std::fabs(a->Z - b->Z) > 0.0015)
      return false;
  }
  return true;
}

// Whether converting from profile to sRGB would give the values back: sRGB's own colorants and curves (the sRGB
// profiles of HP, Apple, Microsoft, the ICC's version 2 one, LittleCMS's), or a grey profile of sRGB's curve.
bool IsSrgb(cmsHPROFILE profile, cmsHPROFILE srgb) {
  const auto* srgbCurve = static_cast<const cmsToneCurve*>(cmsReadTag(srgb, cmsSigRedTRCTag));
  if (cmsGetColorSpace(profile) == cmsSigGrayData)
    return CurveIsSrgb(static_cast<const cmsToneCurve*>(cmsReadTag(profile, cmsSigGrayTRCTag)), srgbCurve);
  if (cmsGetColorSpace(profile) != cmsSigRgbData || !cmsIsMatrixShaper(profile) || !ColorantsMatch(profile, srgb))
    return false;
  static constexpr cmsTagSignature kCurves[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
  return std::all_of(std::begin(kCurves), std::end(kCurves), [&](cmsTagSignature tag) {
    return CurveIsSrgb(static_cast<const cmsToneCurve*>(cmsReadTag(profile, tag)), srgbCurve);
  });
}

// The profile that PNG's cHRM (or sRGB's primaries) and gAMA (or sRGB's curve) describe.
cmsHPROFILE ProfileOfChunks(const TColourDescription& d) {
  const cmsCIExyY white{d.WhiteX, d.WhiteY, 1.0};
  const cmsCIExyYTRIPLE primaries{{d.RedX, d.RedY, 1.0}, {d.GreenX, d.GreenY, 1.0}, {d.BlueX, d.BlueY, 1.0}};
  // sRGB's curve: y = ((x + 0.055) / 1.055)^2.4 above 0.04045, x / 12.92 below.
  static constexpr cmsFloat64Number kSrgb[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
  cmsToneCurve* curve =
      d.Gamma > 0 ? cmsBuildGamma(nullptr, 1.0 / d.Gamma) : cmsBuildParametricToneCurve(nullptr, 4, kSrgb);
  if (curve == nullptr) return nullptr;
  cmsToneCurve* curves[3] = {curve, curve, curve};
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsFreeToneCurve(curve);
  return profile;
}

}  // namespace

TColourConversion::~TColourConversion() { cmsDeleteTransform(static_cast<cmsHTRANSFORM>(transform_)); }

std::unique_ptr<TColourConversion> TColourConversion::Make(const TColourDescription& described, TSampleLayout layout,
                                                           const std::string& kind, std::string& warning) {
  if (described.Empty()) return nullptr;
  const TProfile profile(
      !described.Icc.empty()
          ? cmsOpenProfileFromMem(described.Icc.data(), static_cast<cmsUInt32Number>(described.Icc.size()))
          : ProfileOfChunks(described));
  if (profile.Handle == nullptr) {
    warning = kind + " image's colour profile is damaged; its colours are taken as sRGB";
    return nullptr;
  }
  const TProfile srgb(cmsCreate_sRGBProfile());
  if (srgb.Handle == nullptr) return nullptr;
  const cmsColorSpaceSignature space = cmsGetColorSpace(profile.Handle);
  const bool ink = layout == TSampleLayout::Cmyk || layout == TSampleLayout::CmykInverted;
  const bool alpha = layout == TSampleLayout::Bgra;
  // Without cmsFLAGS_COPY_ALPHA the alpha byte of the output is not written: converted in place, it stays.
  const cmsUInt32Number output = alpha ? TYPE_BGRA_8 : TYPE_BGR_8;
  cmsUInt32Number input = 0;
  if (space == cmsSigCmykData && ink)
    input = layout == TSampleLayout::CmykInverted ? TYPE_CMYK_8_REV : TYPE_CMYK_8;
  else if (space == cmsSigRgbData && !ink)
    input = output;
  else if (space == cmsSigGrayData && !ink)  // the blue of three equal bytes
    input = COLORSPACE_SH(PT_GRAY) | EXTRA_SH(alpha ? 3 : 2) | CHANNELS_SH(1) | BYTES_SH(1);
  if (input == 0) {
    warning = kind + " image's colour profile does not fit its pixels; its colours are taken as sRGB";
    return nullptr;
  }
  if (!ink && IsSrgb(profile.Handle, srgb.Handle)) return nullptr;
  cmsHTRANSFORM transform =
      cmsCreateTransform(profile.Handle, input, srgb.Handle, output, INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE);
  if (transform == nullptr) {
    warning = kind + " image's colour profile is damaged; its colours are taken as sRGB";
    return nullptr;
  }
  return std::unique_ptr<TColourConversion>(new TColourConversion(transform));
}

void TColourConversion::Row(const std::uint8_t* in, std::uint8_t* out, int width) const {
  if (width > 0) cmsDoTransform(static_cast<cmsHTRANSFORM>(transform_), in, out, static_cast<cmsUInt32Number>(width));
}
