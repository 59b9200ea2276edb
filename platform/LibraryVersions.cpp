// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/LibraryVersions.h"

#include <lcms2.h>
#include <png.h>
#include <webp/decode.h>
#include <zlib.h>

// Both set by the build from pkg-config.
#ifndef KORVANA_LIBJPEG_VERSION
#define KORVANA_LIBJPEG_VERSION "unknown"
#endif
#ifndef KORVANA_LIBEXIF_VERSION
// Without a definition from the build the file still compiles, and the list shows "unknown" as
// this version.
#define KORVANA_LIBEXIF_VERSION "unknown"
#endif

namespace {

// libwebp's 0xMMmmpp, three bytes.
std::string WebPVersionText(int version) {
  // Each byte is printed in decimal, so 0x010a02 gives "1.10.2"; the masks drop anything above the
  // third byte.
  return std::to_string((version >> 16) & 0xff) + "." + std::to_string((version >> 8) & 0xff) + "." +
         std::to_string(version & 0xff);
}

// LittleCMS's encoded version: 2140 is 2.14, 2161 is 2.16.1.
std::string LcmsVersionText(int version) {
  // For 2161, 2161 / 1000 is 2 and 216 % 100 is 16, giving "2.16"; the last digit, 1, is left for
  // the next step.
  std::string text = std::to_string(version / 1000) + "." + std::to_string(version / 10 % 100);
  if (version % 10 != 0) text += "." + std::to_string(version % 10);
  return text;
}

}  // namespace

// The flag in each row must match its version's source: true beside a call into the library, false
// beside a build macro. libpng ignores the null argument.
std::vector<TLibraryVersion> PlatformLibraries() {
  return {
      {"libjpeg-turbo", KORVANA_LIBJPEG_VERSION, false, "JPEG files"},
      {"libpng", png_get_libpng_ver(nullptr), true, "PNG files"},
      {"libwebp", WebPVersionText(WebPGetDecoderVersion()), true, "WebP files"},
      {"zlib", zlibVersion(), true, "PNG compression"},
      {"libexif", KORVANA_LIBEXIF_VERSION, false, "EXIF orientation"},
      {"LittleCMS", LcmsVersionText(cmsGetEncodedCMMversion()), true, "colour profiles"},
  };
}
