// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/Metafile.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <utility>

#include "platform/Bitmap.h"
#include "platform/Canvas.h"
#include "platform/Errors.h"
#include "platform/LittleEndian.h"
#include "platform/MetafileProtocol.h"
#include "platform/PixelAccess.h"

namespace mp = metafileprotocol;

namespace {

// The first executable of: the renderer `name` beside the running program; the installed one, at the
// installation's path from the program's folder to the renderer's (bin/ to libexec/korvana/), so that an installed
// program finds its own renderer under any prefix, the build tree gone or not; `built`, the one this build made.
std::string DefaultRenderer(const char* name, const char* built) {
  char exe[4096];
  const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n > 0) {
    // The link's target is the program's real path, so ".." below it climbs real folders.
    const std::filesystem::path folder =
        std::filesystem::path(std::string(exe, static_cast<std::size_t>(n))).parent_path();
    std::vector<std::filesystem::path> candidates{folder / name};
#ifdef KORVANA_METAFILE_RENDERER_FROM_BIN
    candidates.push_back((folder / KORVANA_METAFILE_RENDERER_FROM_BIN / name).lexically_normal());
#endif
    for (const std::filesystem::path& candidate : candidates)
      if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return built;
}

[[noreturn]] void Invalid() { throw EInvalidGraphic(SInvalidMetafile); }
[[noreturn]] void NotRendered() { throw EInvalidGraphic(SMetafileNotRendered); }

using littleendian::GetI16;
using littleendian::GetI32;
using littleendian::GetU16;

// extent units of unitsPerInch as pixels at 96 dpi, rounded to nearest (half up); extent >= 0.
int ToPixels(std::int64_t extent, std::int64_t unitsPerInch) {
  return static_cast<int>((extent * 96 + unitsPerInch / 2) / unitsPerInch);
}

constexpr std::uint32_t EmfHeaderType = 1;
constexpr std::uint32_t EmfSignature = 0x464D4520;  // " EMF"
constexpr std::size_t EmfMinHeader = 88;
constexpr std::uint32_t WmfPlaceableKey = 0x9AC6CDD7;
constexpr std::size_t WmfPlaceableSize = 22;
constexpr std::size_t WmfHeaderSize = 18;
constexpr std::uint16_t WmfEof = 0x0000;
constexpr std::uint16_t WmfSetWindowOrg = 0x020B;
constexpr std::uint16_t WmfSetWindowExt = 0x020C;

// EMR_HEADER: +0 type 1 | +4 record size | +8 bounds l,t,r,b i32 (device pixels, inclusive) | +24 frame l,t,r,b i32
// (0.01 mm, inclusive) | +40 signature " EMF" | +44 version | +48 file size u32 | +52 records | +56 handles u16
// | +58 reserved | +60 description length, +64 offset | +68 palette entries | +72 device size in pixels
// | +80 device size in mm
TMetafileHeader ReadEmf(const std::uint8_t* d, std::size_t size) {
  TMetafileHeader h;
  h.Enhanced = true;
  const std::uint32_t recordSize = mp::GetU32(d + 4);
  const std::uint32_t fileSize = mp::GetU32(d + 48);
  if (recordSize < EmfMinHeader || recordSize > fileSize || fileSize > size) Invalid();
  h.Size = fileSize;
  std::int64_t w = std::int64_t(GetI32(d + 32)) - GetI32(d + 24);
  std::int64_t hh = std::int64_t(GetI32(d + 36)) - GetI32(d + 28);
  if (w > 0 && hh > 0) {
    h.Width = ToPixels(w, 2540);
    h.Height = ToPixels(hh, 2540);
  } else {
    w = std::int64_t(GetI32(d + 16)) - GetI32(d + 8) + 1;
    hh = std::int64_t(GetI32(d + 20)) - GetI32(d + 12) + 1;
    if (w > 0 && hh > 0 && w <= std::numeric_limits<int>::max() && hh <= std::numeric_limits<int>::max()) {
      h.Width = static_cast<int>(w);
      h.Height = static_cast<int>(hh);
    }
  }
  return h;
}

// Placeable header: +0 key u32 | +4 handle u16 | +6 bounds l,t,r,b i16 | +14 units per inch u16 | +16 reserved u32
// | +20 checksum u16 (xor of the ten words before it). Metafile header after it (or at 0 without it): +0 type u16
// (1 memory, 2 disk) | +2 header size u16 (9 words) | +4 version u16 (0x0100, 0x0300) | +6 size u32 (words, header
// included) | +10 objects u16 | +12 largest record u32 (words) | +16 parameters u16. Records: +0 size u32 (words,
// at least 3) | +4 function u16 | +6 parameters, stored last to first (SETWINDOWEXT: y, x); the last record is
// EOF (function 0).
TMetafileHeader ReadWmf(const std::uint8_t* d, std::size_t size) {
  TMetafileHeader h;
  h.Enhanced = false;
  std::size_t at = 0;
  if (size >= 4 && mp::GetU32(d) == WmfPlaceableKey) {
    if (size < WmfPlaceableSize + WmfHeaderSize) Invalid();
    std::uint16_t sum = 0;
    for (int i = 0; i < 10; ++i) sum = static_cast<std::uint16_t>(sum ^ GetU16(d + 2 * i));
    if (sum != GetU16(d + 20)) Invalid();
    const std::int64_t w = std::int64_t(GetI16(d + 10)) - GetI16(d + 6);
    const std::int64_t hh = std::int64_t(GetI16(d + 12)) - GetI16(d + 8);
    const std::uint16_t inch = GetU16(d + 14);
    if (inch == 0 || w < 0 || hh < 0) Invalid();
    h.Width = ToPixels(w, inch);
    h.Height = ToPixels(hh, inch);
    at = WmfPlaceableSize;
  } else {
    h.Placeable = false;
  }
  if (size - at < WmfHeaderSize) Invalid();
  const std::uint8_t* m = d + at;
  const std::uint16_t type = GetU16(m), headerWords = GetU16(m + 2), version = GetU16(m + 4);
  // The header's size field is not trusted (writers disagree on whether it counts the placeable header); the
  // records are walked instead, and must end in an EOF record inside the data.
  if ((type != 1 && type != 2) || headerWords != 9 || (version != 0x0100 && version != 0x0300)) Invalid();

  std::int16_t originX = 0, originY = 0;
  bool haveWindow = false;
  std::size_t r = at + WmfHeaderSize;
  for (;;) {
    if (size - r < 6) Invalid();
    const std::uint64_t recordWords = mp::GetU32(d + r);
    const std::uint16_t function = GetU16(d + r + 4);
    if (recordWords < 3 || recordWords * 2 > size - r) Invalid();
    if (function == WmfEof) {
      h.Size = r + static_cast<std::size_t>(recordWords * 2);
      break;
    }
    // Without a placeable header the window the drawing is made in gives the size: the first extent, with the
    // origin set before it.
    if (!h.Placeable && !haveWindow && (function == WmfSetWindowOrg || function == WmfSetWindowExt) &&
        recordWords >= 5) {
      const std::int16_t y = GetI16(d + r + 6), x = GetI16(d + r + 8);
      if (function == WmfSetWindowOrg) {
        originX = x;
        originY = y;
      } else {
        const std::int32_t right = std::int32_t(originX) + x, bottom = std::int32_t(originY) + y;
        if (x == 0 || y == 0 || right < INT16_MIN || right > INT16_MAX || bottom < INT16_MIN || bottom > INT16_MAX)
          Invalid();
        h.WindowLeft = std::min<std::int16_t>(originX, static_cast<std::int16_t>(right));
        h.WindowRight = std::max<std::int16_t>(originX, static_cast<std::int16_t>(right));
        h.WindowTop = std::min<std::int16_t>(originY, static_cast<std::int16_t>(bottom));
        h.WindowBottom = std::max<std::int16_t>(originY, static_cast<std::int16_t>(bottom));
        h.Width = h.WindowRight - h.WindowLeft;
        h.Height = h.WindowBottom - h.WindowTop;
        haveWindow = true;
      }
    }
    r += static_cast<std::size_t>(recordWords * 2);
  }
  if (!h.Placeable && !haveWindow) Invalid();
  return h;
}

// A placeable header at 96 units per inch around the window of a WMF that has none, so that the renderer draws
// the window (not just what is painted) at the requested size.
void WritePlaceable(std::uint8_t* p, const TMetafileHeader& h) {
  std::memset(p, 0, WmfPlaceableSize);
  mp::PutU32(p, WmfPlaceableKey);
  const auto put16 = [&](std::size_t at, int v) {
    p[at] = static_cast<std::uint8_t>(v);
    p[at + 1] = static_cast<std::uint8_t>(v >> 8);
  };
  put16(6, h.WindowLeft);
  put16(8, h.WindowTop);
  put16(10, h.WindowRight);
  put16(12, h.WindowBottom);
  put16(14, 96);
  std::uint16_t sum = 0;
  for (int i = 0; i < 10; ++i) sum = static_cast<std::uint16_t>(sum ^ GetU16(p + 2 * i));
  put16(20, sum);
}

}  // namespace

const TMetafileRenderers& DefaultMetafileRenderers() {
#ifdef KORVANA_EMF_RENDERER
  static const TMetafileRenderers renderers{DefaultRenderer("korvana-emf-render", KORVANA_EMF_RENDERER),
                                            DefaultRenderer("korvana-wmf-render", KORVANA_WMF_RENDERER),
                                            DefaultRenderer("korvana-picture-decode", KORVANA_PICTURE_DECODER)};
#else
  static const TMetafileRenderers renderers{DefaultRenderer("korvana-emf-render", ""),
                                            DefaultRenderer("korvana-wmf-render", ""),
                                            DefaultRenderer("korvana-picture-decode", "")};
#endif
  return renderers;
}

const std::string& TMetafileRenderers::For(bool enhanced) const {
  const std::string& set = enhanced ? Enhanced : Windows;
  if (!set.empty()) return set;
  const TMetafileRenderers& defaults = DefaultMetafileRenderers();
  return enhanced ? defaults.Enhanced : defaults.Windows;
}

const std::string& TMetafileRenderers::PictureDecoder() const {
  return !Pictures.empty() ? Pictures : DefaultMetafileRenderers().Pictures;
}

TMetafileHeader ReadMetafileHeader(const std::uint8_t* data, std::size_t size) {
  if (size >= EmfMinHeader && mp::GetU32(data) == EmfHeaderType && mp::GetU32(data + 40) == EmfSignature)
    return ReadEmf(data, size);
  return ReadWmf(data, size);
}

const std::uint8_t* ParseMetafileReply(const std::vector<std::uint8_t>& reply, int width, int height) {
  if (width <= 0 || height <= 0) NotRendered();
  const std::uint64_t bytes = std::uint64_t(width) * std::uint64_t(height) * 4;
  if (reply.size() < mp::ReplyHeaderSize || reply.size() - mp::ReplyHeaderSize != bytes) NotRendered();
  const std::uint8_t* r = reply.data();
  if (std::memcmp(r, mp::ReplyMagic, 4) != 0 || mp::GetU32(r + 4) != std::uint32_t(width) ||
      mp::GetU32(r + 8) != std::uint32_t(height) || mp::GetU64(r + 12) != bytes)
    NotRendered();
  return r + mp::ReplyHeaderSize;
}

std::string MetafileSandboxStatus(const std::string& renderer, const TChildLimits& statusLimits) {
  if (renderer.empty()) return "";
  std::vector<std::uint8_t> request(mp::RequestHeaderSize, 0);
  std::memcpy(request.data(), mp::RequestMagic, 4);
  mp::PutU32(request.data() + 4, mp::KindStatus);
  TChildLimits limits = statusLimits;
  limits.MaxOutput = mp::StatusHeaderSize + mp::MaxStatusBytes;
  const TChildResult result = RunChildProcess(renderer, request, limits);
  const std::vector<std::uint8_t>& r = result.Output;
  if (result.End != ceExited || result.Status != 0 || r.size() < mp::StatusHeaderSize ||
      std::memcmp(r.data(), mp::StatusMagic, 4) != 0 || mp::GetU32(r.data() + 4) != r.size() - mp::StatusHeaderSize)
    return "";
  return std::string(r.begin() + mp::StatusHeaderSize, r.end());
}

void TMetafile::SetWidth(int width) {
  if (width < 0) throw EInvalidGraphic(SInvalidMetafile);
  width_ = width;
  Changed();
}

void TMetafile::SetHeight(int height) {
  if (height < 0) throw EInvalidGraphic(SInvalidMetafile);
  height_ = height;
  Changed();
}

void TMetafile::LoadFromStream(TStream& stream) {
  const std::int64_t remaining = stream.Remaining();
  if (remaining < 0) Invalid();
  // Larger than the renderer takes: refused before anything is read.
  if (static_cast<std::uint64_t>(remaining) > mp::MaxInputBytes) NotRendered();
  std::vector<std::uint8_t> data(static_cast<std::size_t>(remaining));
  stream.ReadBuffer(data.data(), remaining);
  const TMetafileHeader header = ReadMetafileHeader(data.data(), data.size());
  PictureLimits().Check(header.Width, header.Height);
  data.resize(header.Size);
  data_ = std::move(data);
  header_ = header;
  width_ = header.Width;
  height_ = header.Height;
  rendered_ = TRendered{};
  Changed();
}

void TMetafile::SaveToStream(TStream& stream) {
  if (!data_.empty()) stream.WriteBuffer(data_.data(), static_cast<std::int64_t>(data_.size()));
}

void TMetafile::Assign(const TGraphic& source) {
  if (&source == this) return;
  if (const auto* metafile = dynamic_cast<const TMetafile*>(&source)) {
    data_ = metafile->data_;
    header_ = metafile->header_;
    width_ = metafile->width_;
    height_ = metafile->height_;
    rendered_ = TRendered{};
    Changed();
    return;
  }
  TGraphic::Assign(source);
}

const std::uint8_t* TMetafile::Render(int width, int height) const {
  if (rendered_.Width == width && rendered_.Height == height && (rendered_.Failed || !rendered_.Reply.empty())) {
    if (rendered_.Failed) NotRendered();
    return rendered_.Reply.data() + mp::ReplyHeaderSize;
  }
  rendered_ = TRendered{width, height, true, {}};
  const std::string& renderer = MetafileRendering().Renderers.For(header_.Enhanced);
  if (data_.empty() || width <= 0 || height <= 0 || !mp::SizeAllowed(std::uint64_t(width), std::uint64_t(height)) ||
      renderer.empty())
    NotRendered();

  const std::size_t placeable = !header_.Enhanced && !header_.Placeable ? WmfPlaceableSize : 0;
  const std::uint64_t bytes = placeable + data_.size();
  if (bytes > mp::MaxInputBytes) NotRendered();
  std::vector<std::uint8_t> request(mp::RequestHeaderSize + bytes);
  if (placeable != 0) WritePlaceable(request.data() + mp::RequestHeaderSize, header_);
  std::memcpy(request.data() + mp::RequestHeaderSize + placeable, data_.data(), data_.size());
  std::memcpy(request.data(), mp::RequestMagic, 4);
  mp::PutU32(request.data() + 4, header_.Enhanced ? mp::KindEnhanced : mp::KindWindows);
  mp::PutU32(request.data() + 8, static_cast<std::uint32_t>(width));
  mp::PutU32(request.data() + 12, static_cast<std::uint32_t>(height));
  mp::PutU64(request.data() + 16, bytes);

  TChildLimits limits = MetafileRendering().Limits;
  limits.MaxOutput = mp::ReplyHeaderSize + std::size_t(width) * std::size_t(height) * 4;
  TChildResult result = RunChildProcess(renderer, request, limits);
  if (result.End != ceExited || result.Status != 0) NotRendered();
  ParseMetafileReply(result.Output, width, height);
  rendered_.Failed = false;
  rendered_.Reply = std::move(result.Output);
  return rendered_.Reply.data() + mp::ReplyHeaderSize;
}

void TMetafile::DrawOnto(TBitmap& bitmap, const TRect& rect) const {
  if (data_.empty()) return;
  const std::int64_t w = std::abs(std::int64_t(rect.Right) - rect.Left);
  const std::int64_t h = std::abs(std::int64_t(rect.Bottom) - rect.Top);
  if (w == 0 || h == 0) return;
  if (!mp::SizeAllowed(std::uint64_t(w), std::uint64_t(h))) NotRendered();
  const std::uint8_t* rgba = Render(static_cast<int>(w), static_cast<int>(h));

  const bool mirrorX = rect.Right < rect.Left, mirrorY = rect.Bottom < rect.Top;
  const std::int64_t left = std::min(rect.Left, rect.Right), top = std::min(rect.Top, rect.Bottom);
  const int x0 = static_cast<int>(std::max<std::int64_t>(left, 0));
  const int x1 = static_cast<int>(std::min<std::int64_t>(left + w, bitmap.Width()));
  const int y0 = static_cast<int>(std::max<std::int64_t>(top, 0));
  const int y1 = static_cast<int>(std::min<std::int64_t>(top + h, bitmap.Height()));
  if (x0 >= x1 || y0 >= y1) return;

  const pixelaccess::PixelReader reader(bitmap);
  pixelaccess::PixelWriter writer(bitmap);
  for (int y = y0; y < y1; ++y) {
    std::int64_t sy = y - top;
    if (mirrorY) sy = h - 1 - sy;
    const std::uint8_t* src = rgba + sy * w * 4;
    std::uint8_t* row = bitmap.ScanLine(y);
    for (int x = x0; x < x1; ++x) {
      std::int64_t sx = x - left;
      if (mirrorX) sx = w - 1 - sx;
      const std::uint8_t* p = src + sx * 4;
      const unsigned a = p[3];
      if (a == 0) continue;  // untouched: the canvas keeps its colour
      TColor colour = RGB(p[0], p[1], p[2]);
      if (a != 255) {
        const TColor under = reader.At(row, x);
        const auto mix = [a](unsigned s, unsigned d) { return std::uint8_t((s * a + d * (255 - a) + 127) / 255); };
        colour = RGB(mix(p[0], GetRValue(under)), mix(p[1], GetGValue(under)), mix(p[2], GetBValue(under)));
      }
      writer.Put(row, x, colour);
    }
  }
}

void TMetafile::Draw(TCanvas& canvas, const TRect& rect) { DrawOnto(canvas.Bitmap(), rect); }

bool TMetafile::AssignTo(TGraphic& dest) const {
  auto* bitmap = dynamic_cast<TBitmap*>(&dest);
  if (bitmap == nullptr) return false;
  // The size it is drawn at may have been set larger than the file's.
  PictureLimits().Check(width_, height_);
  TBitmap picture(width_, height_, pf24bit);
  if (TransparentGround() != clWhite) {
    picture.Canvas().Brush.Color = TransparentGround();
    picture.Canvas().FillRect(Rect(0, 0, width_, height_));
  }
  DrawOnto(picture, Rect(0, 0, width_, height_));
  bitmap->Assign(picture);
  return true;
}
