// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Pictures shared by the benchmarks and handed to the peers they are compared with.

#include <string>

#include "platform/Bitmap.h"

// Smooth gradients and soft blobs plus a little noise, like a photo: fixed seed, same picture every run.
TBitmap PhotoLike(int width, int height);

// Writes a 24-bit bitmap as a binary PPM (red, green, blue); reports and returns false on failure.
bool WritePpm(const TBitmap& bitmap, const std::string& path);
