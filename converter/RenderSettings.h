// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// TRenderSettings: everything a wallpaper render needs, as one value. The command line's options, the window's
// remembered settings and each frame of a wallpack hold one beside their own extras; each setting's names, range,
// default and help for the project file, the remembered settings and the command line are its row in
// converter/SettingsSchema.h.

#include <optional>

#include "converter/Device.h"
#include "converter/Tone.h"
#include "gifimage/common/DitherOptions.h"
#include "gifimage/common/Enums.h"
#include "platform/Types.h"
#include "resample/Resample.h"

struct TRenderSettings {
  // The picture's turn before it is fitted: mirrored left to right (Mirror), then turned Rotate degrees clockwise
  // (0, 90, 180 or 270), after its file's orientation. The crop frame and everything after see the turned picture.
  int Rotate = 0;
  bool Mirror = false;
  int WallWidth = DesignDevice.MaxWidth;    // the "Wall Width" field as it reads (1 to the device's width)
  int WallHeight = DesignDevice.MaxHeight;  // the "Wall Height" field (1 to the device's height)
  bool KeepProportions = true;
  int Fitting = 0;  // a TFitting: 0 fit width, 1 fit height, 2 custom fit
  // Fit width and fit height round the fitted size so that the fitted side fills the wallpaper (TConverter::RoundFit).
  bool RoundFit = false;
  int Filter = 5;  // entry of ResampleFilters: Lanczos3
  // What the wallpaper's resampling averages: the code values as designed, or their light.
  TResampleLight ResampleLight = TResampleLight::CodeValues;
  // Where the wallpaper's pixels sit on the crop frame: ends meeting as designed, or each over its share of it.
  TResampleAlign ResampleAlign = TResampleAlign::Ends;
  TDitherMode DitherMode = dmFloydSteinberg;
  TDitherOptions DitherOptions;  // strength and linear light of DitherMode
  int BackgroundLevel = 0;       // one of the device's greys
  TToneSettings Tone;            // brightness, contrast, gamma, automatic tone, grey mode, ground
  // The crop frame's top-left corner in picture pixels where the user moved it (a drag, the arrow keys, --offset);
  // nothing where the fitting places it. Used only when the frame is movable, then held inside the picture as a
  // drag is; its size always follows the fitting and the wallpaper size.
  std::optional<TPoint> CropOrigin;
  // The crop zoom (TConverter::CropZoom): 1 the fitting's frame, up to the one-to-one frame; fit width and fit
  // height only.
  double CropZoom = 1.0;
  // Take a picture already in the device's greys at the wallpaper's size as it is: no fitting, resampling, tone or
  // dithering; any other picture is refused (TConverter::PassThroughRefusal).
  bool PassThrough = false;
  // What the wallpaper is made for: its largest size and its greys.
  TDeviceProfile Device = DesignDevice;

  friend bool operator==(const TRenderSettings&, const TRenderSettings&) = default;
};
