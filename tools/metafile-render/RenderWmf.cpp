// SPDX-License-Identifier: GPL-2.0-or-later
#include <Magick++.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/LittleEndian.h"
#include "platform/MetafileProtocol.h"
#include "tools/metafile-render/Render.h"
#include "tools/metafile-render/WarmUpBytes.h"

namespace mp = metafileprotocol;
using warmupbytes::Append;
using warmupbytes::AppendDib;

namespace {

using littleendian::GetI16;

// Placeable header: bounds l,t,r,b i16 at 6, units per inch u16 at 14.
bool Draw(const std::vector<std::uint8_t>& wmf, int width, int height, const TRenderRows& rows) {
  if (wmf.size() < 22 || mp::GetU32(wmf.data()) != 0x9AC6CDD7u) return false;
  const std::uint8_t* d = wmf.data();
  const double boundsWidth = double(GetI16(d + 10)) - GetI16(d + 6),
               boundsHeight = double(GetI16(d + 12)) - GetI16(d + 8);
  const double inch = d[14] | d[15] << 8;
  if (!(boundsWidth > 0 && boundsHeight > 0 && inch > 0)) return false;

  Magick::InitializeMagick(nullptr);
  Magick::ResourceLimits::thread(1);
  Magick::ResourceLimits::disk(0);
  Magick::ResourceLimits::memory(std::uint64_t(768) << 20);
  Magick::ResourceLimits::map(std::uint64_t(768) << 20);
  try {
    Magick::Image image;
    image.quiet(true);
    image.backgroundColor(Magick::Color("none"));
    char density[64];
    std::snprintf(density, sizeof density, "%.6fx%.6f", inch * width / boundsWidth, inch * height / boundsHeight);
    image.density(Magick::Geometry(density));
    image.magick("WMF");
    image.read(Magick::Blob(wmf.data(), wmf.size()));
    if (int(image.columns()) != width || int(image.rows()) != height) {
      Magick::Geometry exact{std::size_t(width), std::size_t(height)};
      exact.aspect(true);
      image.resize(exact);
    }
    if (int(image.columns()) != width || int(image.rows()) != height) return false;
    constexpr int kBand = 64;
    std::vector<std::uint8_t> band(std::size_t(width) * 4 * kBand);
    for (int y = 0; y < height; y += kBand) {
      const int count = std::min(kBand, height - y);
      image.write(0, y, std::size_t(width), std::size_t(count), "RGBA", Magick::CharPixel, band.data());
      if (!rows(band.data(), count)) return false;
    }
  } catch (const std::exception&) {
    return false;
  }
  return true;
}
// The same for ImageMagick's WMF reader (placeable, 100 x 80 at 96 units per inch): its configuration, the type
// (font) lists, the WMF coder and libwmf, and the DIB reader it hands bitmaps to.
std::vector<std::uint8_t> WarmUpBytes() {
  std::vector<std::uint8_t> b;
  Append(b, 0x9AC6CDD7, 4);
  Append(b, {0, 0, 0, 100, 80, 96}, 2);
  Append(b, 0, 4);
  std::uint16_t sum = 0;
  for (std::size_t i = 0; i < 20; i += 2) sum = static_cast<std::uint16_t>(sum ^ (b[i] | b[i + 1] << 8));
  Append(b, sum, 2);
  const std::size_t header = b.size();
  Append(b, {1, 9, 0x0300}, 2);
  Append(b, 0, 4);  // size in words, below
  Append(b, 1, 2);
  Append(b, 0, 4);  // the largest record in words (libwmf refuses larger ones), below
  Append(b, 0, 2);
  std::size_t largest = 0;
  const auto record = [&b, &largest](std::uint16_t function, std::size_t words) {
    Append(b, 3 + words, 4);
    Append(b, function, 2);
    largest = std::max(largest, 3 + words);
  };
  // CREATEFONTINDIRECT: height -20, weight 400, face "Sans" (32 bytes).
  record(0x02FB, 9 + 16);
  Append(b, {-20, 0, 0, 0, 400, 0, 0, 0, 0}, 2);
  const char face[32] = "Sans";
  for (const char c : face) Append(b, static_cast<std::uint8_t>(c), 1);
  record(0x012D, 1);  // SELECTOBJECT 0
  Append(b, 0, 2);
  record(0x0521, 4);  // TEXTOUT: 2 characters, then y, x
  Append(b, 2, 2);
  Append(b, {'A', 'b'}, 1);
  Append(b, {40, 10}, 2);
  record(0x041B, 4);  // RECTANGLE bottom, right, top, left
  Append(b, {50, 60, 10, 20}, 2);
  // STRETCHDIB: SRCCOPY, RGB colours, source 1 x 1 from (0,0), 20 x 20 at (60,10), the DIB.
  record(0x0F43, 2 + 9 + 22);
  Append(b, 0x00CC0020, 4);
  Append(b, {0, 1, 1, 0, 0, 20, 20, 10, 60}, 2);
  AppendDib(b);
  record(0x0000, 0);  // EOF
  const std::size_t words = (b.size() - header) / 2;
  for (int i = 0; i < 4; ++i) {
    b[header + 6 + i] = static_cast<std::uint8_t>(words >> (8 * i));
    b[header + 12 + i] = static_cast<std::uint8_t>(largest >> (8 * i));
  }
  return b;
}

bool Render(TRenderRequest& request, const TRenderRows& rows) {
  return request.Kind == mp::KindWindows && Draw(request.Bytes, request.Width, request.Height, rows);
}

void WarmUp() {
  TRenderRequest request{mp::KindWindows, WarmUpBytes(), 100, 80};
  Render(request, [](const std::uint8_t*, int) { return true; });
}

std::string Libraries() {
  std::size_t number = 0;
  std::string version = MagickCore::GetMagickVersion(&number);
  // "ImageMagick 6.9.11-60 Q16 x86_64 2021-01-25 https://imagemagick.org": the name and the release.
  if (const std::size_t second = version.find(' ', version.find(' ') + 1); second != std::string::npos)
    version.resize(second);
  return version + " (ImageMagick), its WMF coder with libwmf (LGPL-2.0-or-later)";
}

}  // namespace

const TRendererKind WindowsRenderer{mp::KindWindows, Render, WarmUp, Libraries};
