// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The libraries the platform links, with their versions: asked of the library at run time where it says (zlib,
// libpng, libwebp, LittleCMS), else the version it was built against (libjpeg-turbo, libexif, which have no call
// that tells). Shown by the window's About box.

#include <string>
#include <vector>

struct TLibraryVersion {
  std::string Name;     // "libpng"
  std::string Version;  // "1.6.39"
  bool AtRunTime;       // true: reported by the library loaded; false: the version built against
  std::string Use;      // what it does here, "PNG files"
};

std::vector<TLibraryVersion> PlatformLibraries();
