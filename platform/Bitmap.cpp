#include "platform/Bitmap.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "platform/Canvas.h"
#include "platform/Errors.h"

namespace {

bool IsIndexed(TPixelFormat f) { return f == pf1bit || f == pf4bit || f == pf8bit; }

int StoredBits(TPixelFormat f) {
  if (f == pfCustom) throw EInvalidGraphic("Invalid pixel format");
  return BitsOf(f);
}

// Reads pixel x of a row as a colour.
TColor ReadPixel(const std::uint8_t* row, int x, TPixelFormat f, const std::vector<TPaletteEntry>& table) {
  auto fromTable = [&](unsigned index) {
    return index < table.size() ? EntryColor(table[index]) : clBlack;
  };
  switch (f) {
    case pf1bit: return fromTable((row[x >> 3] >> (7 - (x & 7))) & 1);
    case pf4bit: return fromTable((row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15);
    case pf8bit: return fromTable(row[x]);
    case pf15bit: {
      const unsigned w = row[2 * x] | (row[2 * x + 1] << 8);
      const unsigned r = (w >> 10) & 31, g = (w >> 5) & 31, b = w & 31;
      return RGB(std::uint8_t((r << 3) | (r >> 2)), std::uint8_t((g << 3) | (g >> 2)), std::uint8_t((b << 3) | (b >> 2)));
    }
    case pf16bit: {
      const unsigned w = row[2 * x] | (row[2 * x + 1] << 8);
      const unsigned r = (w >> 11) & 31, g = (w >> 5) & 63, b = w & 31;
      return RGB(std::uint8_t((r << 3) | (r >> 2)), std::uint8_t((g << 2) | (g >> 4)), std::uint8_t((b << 3) | (b >> 2)));
    }
    case pfDevice:
    case pf24bit: return RGB(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
    case pf32bit: return RGB(row[4 * x + 2], row[4 * x + 1], row[4 * x]);
    case pfCustom: break;
  }
  return clBlack;
}

void WriteIndex(std::uint8_t* row, int x, TPixelFormat f, unsigned index) {
  switch (f) {
    case pf1bit: {
      const int shift = 7 - (x & 7);
      row[x >> 3] = std::uint8_t((row[x >> 3] & ~(1 << shift)) | ((index & 1) << shift));
      break;
    }
    case pf4bit: {
      const int shift = (x & 1) ? 0 : 4;
      row[x >> 1] = std::uint8_t((row[x >> 1] & ~(15 << shift)) | ((index & 15) << shift));
      break;
    }
    default: row[x] = std::uint8_t(index); break;
  }
}

void WriteDirect(std::uint8_t* row, int x, TPixelFormat f, TColor c) {
  const unsigned r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
  switch (f) {
    case pf15bit: {
      const unsigned w = ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
      row[2 * x] = std::uint8_t(w);
      row[2 * x + 1] = std::uint8_t(w >> 8);
      break;
    }
    case pf16bit: {
      const unsigned w = ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
      row[2 * x] = std::uint8_t(w);
      row[2 * x + 1] = std::uint8_t(w >> 8);
      break;
    }
    case pf32bit:
      row[4 * x] = std::uint8_t(b);
      row[4 * x + 1] = std::uint8_t(g);
      row[4 * x + 2] = std::uint8_t(r);
      row[4 * x + 3] = 0;
      break;
    default:
      row[3 * x] = std::uint8_t(b);
      row[3 * x + 1] = std::uint8_t(g);
      row[3 * x + 2] = std::uint8_t(r);
      break;
  }
}

// Nearest table entry with a per-conversion cache: pictures repeat colours.
class NearestCache {
 public:
  explicit NearestCache(const std::vector<TPaletteEntry>& table) : table_(table) {}
  unsigned operator()(TColor c) {
    auto it = cache_.find(c);
    if (it != cache_.end()) return it->second;
    const unsigned i = static_cast<unsigned>(NearestEntry(table_.data(), static_cast<int>(table_.size()), c));
    if (cache_.size() < (1u << 16)) cache_.emplace(c, i);
    return i;
  }

 private:
  const std::vector<TPaletteEntry>& table_;
  std::unordered_map<TColor, unsigned> cache_;
};

}  // namespace

std::vector<TPaletteEntry> DefaultColorTable(TPixelFormat format) {
  switch (format) {
    case pf1bit: return {ColorEntry(clBlack), ColorEntry(clWhite)};
    case pf4bit:
      return {ColorEntry(clBlack), ColorEntry(clMaroon), ColorEntry(clGreen),  ColorEntry(clOlive),
              ColorEntry(clNavy),  ColorEntry(clPurple), ColorEntry(clTeal),   ColorEntry(clGray),
              ColorEntry(clSilver), ColorEntry(clRed),   ColorEntry(clLime),   ColorEntry(clYellow),
              ColorEntry(clBlue),  ColorEntry(clFuchsia), ColorEntry(clAqua),  ColorEntry(clWhite)};
    case pf8bit: return HalftonePaletteEntries();
    default: return {};
  }
}

TBitmap::TBitmap() = default;

TBitmap::TBitmap(int width, int height, TPixelFormat format) {
  SetPixelFormat(format);
  SetSize(width, height);
}

TBitmap::~TBitmap() = default;

TBitmap::TBitmap(TBitmap&& other) noexcept { *this = std::move(other); }

TBitmap& TBitmap::operator=(TBitmap&& other) noexcept {
  if (this == &other) return *this;
  width_ = std::exchange(other.width_, 0);
  height_ = std::exchange(other.height_, 0);
  format_ = other.format_;
  rowBytes_ = std::exchange(other.rowBytes_, 0);
  pixels_ = std::move(other.pixels_);
  colorTable_ = std::move(other.colorTable_);
  paletteHandle_ = std::move(other.paletteHandle_);
  transparentColor_ = other.transparentColor_;
  SetTransparent(other.Transparent());
  // Each canvas stays with the bitmap object it draws on.
  return *this;
}

void TBitmap::DropPaletteHandle() { paletteHandle_.reset(); }

void TBitmap::Reallocate(int width, int height, TPixelFormat format, bool keep) {
  if (width < 0 || height < 0) throw EInvalidGraphic("Invalid image size");
  if (static_cast<std::int64_t>(width) * height > MaxPixels) throw EOutOfResources(SOutOfResources);
  const int bits = StoredBits(format);
  const int rowBytes = static_cast<int>(AlignedBytes(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(bits), 32));
  std::vector<std::uint8_t> pixels;
  try {
    pixels.assign(static_cast<std::size_t>(rowBytes) * static_cast<std::size_t>(height), 0);
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory(SOutOfMemory);
  }
  if (IsIndexed(format) && colorTable_.empty()) colorTable_ = DefaultColorTable(format);
  // New pixels are white, as the platform fills a new bitmap.
  if (IsIndexed(format)) {
    const unsigned white = static_cast<unsigned>(NearestEntry(colorTable_.data(), static_cast<int>(colorTable_.size()), clWhite));
    if (format == pf8bit) {
      std::fill(pixels.begin(), pixels.end(), std::uint8_t(white));
    } else {
      const std::uint8_t pattern = format == pf1bit ? std::uint8_t(white ? 0xFF : 0x00) : std::uint8_t(white * 0x11);
      std::fill(pixels.begin(), pixels.end(), pattern);
    }
  } else if (format == pf15bit) {
    for (std::size_t i = 0; i + 1 < pixels.size(); i += 2) { pixels[i] = 0xFF; pixels[i + 1] = 0x7F; }
  } else {
    std::fill(pixels.begin(), pixels.end(), std::uint8_t(0xFF));
  }
  if (keep && !pixels_.empty() && format == format_) {
    const int rows = std::min(height, height_);
    const int bytes = static_cast<int>(AlignedBytes(static_cast<std::uint32_t>(std::min(width, width_)), static_cast<std::uint32_t>(bits), 8));
    for (int y = 0; y < rows; ++y) {
      std::uint8_t* dst = pixels.data() + static_cast<std::size_t>(y) * rowBytes;
      const std::uint8_t* src = pixels_.data() + static_cast<std::size_t>(y) * rowBytes_;
      if (bits >= 8) {
        std::memcpy(dst, src, static_cast<std::size_t>(bytes));
      } else {
        for (int x = 0; x < std::min(width, width_); ++x) {
          const unsigned index = bits == 1 ? (src[x >> 3] >> (7 - (x & 7))) & 1 : (src[x >> 1] >> ((x & 1) ? 0 : 4)) & 15;
          WriteIndex(dst, x, format, index);
        }
      }
    }
  }
  width_ = width;
  height_ = height;
  format_ = format;
  rowBytes_ = rowBytes;
  pixels_ = std::move(pixels);
}

void TBitmap::SetSize(int width, int height) {
  if (width == width_ && height == height_ && !(pixels_.empty() && width * height != 0)) return;
  Reallocate(width, height, format_, true);
  Changed();
}

void TBitmap::SetPixelFormat(TPixelFormat format) {
  if (format == format_) return;
  StoredBits(format);
  const TPixelFormat from = format_;
  if (Empty()) {
    if (IsIndexed(format)) {
      if (!IsIndexed(from) || colorTable_.size() > (std::size_t(1) << BitsOf(format))) colorTable_ = DefaultColorTable(format);
    }
    format_ = format;
    Reallocate(width_, height_, format, false);
    Changed();
    return;
  }
  // Keep the old pixels aside and rewrite them in the new format. The canvas stays: it draws on this object.
  TBitmap old;
  old.width_ = width_;
  old.height_ = height_;
  old.format_ = format_;
  old.rowBytes_ = rowBytes_;
  old.pixels_ = std::move(pixels_);
  old.colorTable_ = colorTable_;
  if (IsIndexed(format)) {
    const std::size_t limit = std::size_t(1) << BitsOf(format);
    if (colorTable_.empty() || colorTable_.size() > limit) colorTable_ = DefaultColorTable(format);
  }
  Reallocate(width_, height_, format, false);
  if (IsIndexed(from) && IsIndexed(format) && old.colorTable_ == colorTable_) {
    // Same table: copy the indexes.
    for (int y = 0; y < height_; ++y) {
      const std::uint8_t* src = old.ScanLine(y);
      std::uint8_t* dst = ScanLine(y);
      for (int x = 0; x < width_; ++x) {
        const unsigned bits = static_cast<unsigned>(BitsOf(from));
        const unsigned index = bits == 8 ? src[x] : bits == 4 ? (src[x >> 1] >> ((x & 1) ? 0 : 4)) & 15 : (src[x >> 3] >> (7 - (x & 7))) & 1;
        WriteIndex(dst, x, format, index);
      }
    }
  } else if (IsIndexed(format)) {
    NearestCache nearest(colorTable_);
    for (int y = 0; y < height_; ++y) {
      const std::uint8_t* src = old.ScanLine(y);
      std::uint8_t* dst = ScanLine(y);
      for (int x = 0; x < width_; ++x) WriteIndex(dst, x, format, nearest(ReadPixel(src, x, from, old.colorTable_)));
    }
  } else {
    for (int y = 0; y < height_; ++y) {
      const std::uint8_t* src = old.ScanLine(y);
      std::uint8_t* dst = ScanLine(y);
      for (int x = 0; x < width_; ++x) WriteDirect(dst, x, format, ReadPixel(src, x, from, old.colorTable_));
    }
  }
  DropPaletteHandle();
  Changed();
}

std::uint8_t* TBitmap::ScanLine(int row) {
  if (row < 0 || row >= height_) throw EInvalidGraphicOperation(SScanLine);
  return pixels_.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(rowBytes_);
}

const std::uint8_t* TBitmap::ScanLine(int row) const {
  if (row < 0 || row >= height_) throw EInvalidGraphicOperation(SScanLine);
  return pixels_.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(rowBytes_);
}

void TBitmap::SetColorTable(std::vector<TPaletteEntry> table) {
  if (IsIndexed(format_)) {
    const std::size_t limit = std::size_t(1) << BitsOf(format_);
    if (table.size() > limit) table.resize(limit);
    if (table.empty()) table = DefaultColorTable(format_);
  }
  colorTable_ = std::move(table);
  DropPaletteHandle();
  Changed();
}

HPALETTE TBitmap::Palette() {
  if (colorTable_.empty()) return nullptr;
  if (!paletteHandle_) paletteHandle_.reset(CreatePalette(colorTable_));
  return paletteHandle_.get();
}

void TBitmap::SetPalette(HPALETTE palette) {
  SetColorTable(palette == nullptr ? std::vector<TPaletteEntry>{} : palette->Entries);
}

void TBitmap::AdoptPalette(HPALETTE palette) {
  PaletteHandle owned(palette);
  SetPalette(palette);
}

TColor TBitmap::GetPixelColor(int x, int y) const {
  return ReadPixel(ScanLine(y), x, format_, colorTable_);
}

void TBitmap::SetPixelColor(int x, int y, TColor colour) {
  std::uint8_t* row = ScanLine(y);
  if (IsIndexed(format_))
    WriteIndex(row, x, format_, static_cast<unsigned>(NearestEntry(colorTable_.data(), static_cast<int>(colorTable_.size()), colour)));
  else
    WriteDirect(row, x, format_, colour);
}

TCanvas& TBitmap::Canvas() {
  if (!canvas_) canvas_ = std::make_unique<TCanvas>(*this);
  return *canvas_;
}

void TBitmap::Assign(const TGraphic& source) {
  if (&source == this) return;
  if (const auto* bitmap = dynamic_cast<const TBitmap*>(&source)) {
    width_ = bitmap->width_;
    height_ = bitmap->height_;
    format_ = bitmap->format_;
    rowBytes_ = bitmap->rowBytes_;
    pixels_ = bitmap->pixels_;
    colorTable_ = bitmap->colorTable_;
    transparentColor_ = bitmap->transparentColor_;
    SetTransparent(bitmap->Transparent());
    DropPaletteHandle();
    Changed();
    return;
  }
  TGraphic::Assign(source);
}

bool TBitmap::AssignTo(TGraphic& dest) const {
  if (auto* bitmap = dynamic_cast<TBitmap*>(&dest)) {
    bitmap->Assign(*this);
    return true;
  }
  return false;
}

void TBitmap::Draw(TCanvas& canvas, const TRect& rect) { canvas.StretchDraw(rect, *this); }

void TBitmap::FreeImage() {
  width_ = height_ = rowBytes_ = 0;
  pixels_.clear();
  colorTable_.clear();
  if (IsIndexed(format_)) colorTable_ = DefaultColorTable(format_);
  DropPaletteHandle();
  Changed();
}
