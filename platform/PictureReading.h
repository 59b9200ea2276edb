// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What a reader does with what a picture file says about its pixels besides the pixels themselves. A value that
// travels beside TPictureLimits: TPicture hands it to the graphic it creates, the converter keeps one for its reads.

struct TPictureReading {
  // Turn and mirror the picture as its EXIF orientation (1 to 8) says, so that it stands as it was taken; off keeps
  // the stored pixels. JPEG, PNG and WebP files.
  bool AutoOrient = true;
  // Convert the pixels from the file's colour profile (an embedded ICC profile, PNG's cHRM and gAMA) to sRGB with
  // the perceptual intent; off takes the stored values as sRGB. A file without a profile is sRGB either way.
  bool ColourManagement = true;
  // What is applied after the file's orientation, as an orientation 1 to 8 (platform/Orientation.h: the user's
  // quarter turns and mirror, TurnOrientation). Readers of files that record orientation apply the two as one
  // transform (TRasterImage::AppliesTurn); for every other graphic the caller turns the picture it makes from it.
  int Turn = 1;
  bool operator==(const TPictureReading&) const = default;
};
