// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/PngImage.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/ColourProfile.h"
#include "platform/Errors.h"
#include "platform/Orientation.h"

namespace {

// libpng's simplified reader, freed on every path (libpng frees it itself when a call fails; freeing again is
// harmless).
struct TPngReader {
  png_image Image;
  TPngReader() {
    std::memset(&Image, 0, sizeof Image);
    Image.version = PNG_IMAGE_VERSION;
  }
  ~TPngReader() { png_image_free(&Image); }
  TPngReader(const TPngReader&) = delete;
  TPngReader& operator=(const TPngReader&) = delete;
};

// The size of the first bytes of a file that CheckHead reads.
constexpr std::size_t kHeadBytes = 24;

// Judges the picture's size from the file's first bytes (size of them), before libpng reads on to the first image
// data: +0 signature (8) | +8 chunk length u32be | +12 "IHDR" | +16 width u32be | +20 height u32be
void CheckHead(const std::uint8_t* data, std::size_t size, const std::string& kind, const TPictureLimits& limits) {
  if (size < kHeadBytes || png_sig_cmp(data, 0, 8) != 0 || std::memcmp(data + 12, "IHDR", 4) != 0)
    rasterimage::RaiseInvalid(kind);
  rasterimage::CheckPixelCount(kind, png_get_uint_32(data + 16), png_get_uint_32(data + 20), limits);
}

// Checks the header and begins reading.
void BeginRead(TPngReader& reader, const std::uint8_t* data, std::size_t size, const std::string& kind,
               const TPictureLimits& limits) {
  CheckHead(data, size, kind, limits);
  if (png_image_begin_read_from_memory(&reader.Image, data, size) == 0) rasterimage::RaiseInvalid(kind);
  rasterimage::CheckPixelCount(kind, reader.Image.width, reader.Image.height, limits);
}

// A stream seen through stdio, for libpng's reader, which takes no other source but memory. Reads go straight
// through to the stream; no exception crosses into libpng (C code): a failed read is a read error there.
ssize_t ReadFromStream(void* cookie, char* buffer, std::size_t size) {
  try {
    return static_cast<ssize_t>(static_cast<TStream*>(cookie)->Read(buffer, static_cast<std::int64_t>(size)));
  } catch (...) {
    return -1;
  }
}

struct TStreamFile {
  std::FILE* File;
  explicit TStreamFile(TStream& stream)
      : File(::fopencookie(&stream, "rb", cookie_io_functions_t{ReadFromStream, nullptr, nullptr, nullptr})) {}
  ~TStreamFile() {
    if (File != nullptr) std::fclose(File);
  }
  TStreamFile(const TStreamFile&) = delete;
  TStreamFile& operator=(const TStreamFile&) = delete;
};

// Finishes the read in format (8-bit sRGB-encoded, straight alpha; libpng expands palettes, grey, 16-bit and tRNS
// to it) into rows of stride bytes. A 16-bit file without gamma information is taken as sRGB, as viewers and the
// other decoders take it, rather than as linear light, libpng's own assumption, which would brighten it.
void FinishRead(TPngReader& reader, png_uint_32 format, std::uint8_t* rows, std::size_t stride,
                const std::string& kind) {
  reader.Image.format = format;
  reader.Image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
  // libpng takes the row stride, in bytes for 8-bit output, as a signed 32-bit number.
  if (stride > 0x7FFFFFFF) throw EInvalidGraphic(kind + " image is too large");
  if (png_image_finish_read(&reader.Image, nullptr, rows, static_cast<png_int_32>(stride), nullptr) == 0)
    rasterimage::RaiseInvalid(kind);
}

}  // namespace

TBGRAPicture DecodePng(const std::uint8_t* data, std::size_t size, const std::string& kind,
                       const TPictureLimits& limits) {
  TPngReader reader;
  BeginRead(reader, data, size, kind, limits);
  TBGRAPicture picture;
  picture.Width = static_cast<int>(reader.Image.width);
  picture.Height = static_cast<int>(reader.Image.height);
  const std::size_t stride = static_cast<std::size_t>(picture.Width) * 4;
  try {
    picture.Pixels.resize(stride * static_cast<std::size_t>(picture.Height));
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory(SOutOfMemory);
  }
  FinishRead(reader, PNG_FORMAT_BGRA, picture.Pixels.data(), stride, kind);
  return picture;
}

namespace {

std::uint32_t Big32(const std::uint8_t* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

// A profile inflated from iCCP is at most this large (bytes); real ones are a few KB to a few MB.
constexpr std::size_t kMaxProfile = std::size_t(32) << 20;

// The bytes zlib inflates from in, at most limit of them; false when the data is damaged or inflates past limit.
bool Inflate(const std::uint8_t* in, std::size_t size, std::size_t limit, std::vector<std::uint8_t>& out) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(in);
  z.avail_in = static_cast<uInt>(std::min<std::size_t>(size, 0xFFFFFFFFu));
  std::uint8_t buffer[16384];
  int status = Z_OK;
  while (status == Z_OK) {
    z.next_out = buffer;
    z.avail_out = sizeof buffer;
    status = inflate(&z, Z_NO_FLUSH);
    const std::size_t got = sizeof buffer - z.avail_out;
    if (out.size() + got > limit)
      status = Z_MEM_ERROR;
    else
      out.insert(out.end(), buffer, buffer + got);
  }
  inflateEnd(&z);
  return status == Z_STREAM_END;
}

// What the chunks before the image data say. Each chunk: +0 length u32be | +4 type | +8 data | CRC u32be.
// iCCP: name, 0, method 0, zlib data. cHRM: white x, y, red x, y, green x, y, blue x, y, each u32be / 100000.
// gAMA: u32be / 100000. eXIf: a TIFF structure.
struct TPngMeta {
  int Orientation = 1;
  TColourDescription Colour;
  bool Srgb = false;        // an sRGB chunk
  bool IccDamaged = false;  // an iCCP that does not inflate
  bool HasGamma = false;
};

// Reads the chunks through read(at, out, count), which returns whether all count bytes at `at` were there.
template <class Read>
TPngMeta ScanChunks(Read read) {
  TPngMeta meta;
  double gamma = 0;
  std::vector<std::uint8_t> iccp;
  std::int64_t at = 8;
  for (int chunks = 0; chunks < 100000; ++chunks) {
    std::uint8_t head[8];
    if (!read(at, head, 8)) break;
    const std::uint32_t length = Big32(head);
    if (length > 0x7FFFFFFF) break;
    const std::string type(reinterpret_cast<const char*>(head + 4), 4);
    if (type == "IDAT" || type == "IEND") break;
    std::vector<std::uint8_t> data;
    const bool wanted = type == "iCCP" || type == "cHRM" || type == "gAMA" || type == "sRGB" || type == "eXIf";
    if (wanted) {
      if (length > kMaxProfile) break;
      data.resize(length);
      if (!read(at + 8, data.data(), length)) break;
    }
    if (type == "iCCP" && iccp.empty() && !meta.IccDamaged) {
      const auto zero = std::find(data.begin(), data.end(), 0);
      const std::size_t offset = static_cast<std::size_t>(zero - data.begin()) + 2;  // the name, 0, method
      if (zero == data.end() || offset > data.size() ||
          !Inflate(data.data() + offset, data.size() - offset, kMaxProfile, iccp) || iccp.empty()) {
        iccp.clear();
        meta.IccDamaged = true;
      }
    } else if (type == "cHRM" && length == 32) {
      double v[8];
      for (int i = 0; i < 8; ++i) v[i] = Big32(data.data() + 4 * i) / 100000.0;
      TColourDescription& c = meta.Colour;
      c.Chromaticities = true;
      c.WhiteX = v[0], c.WhiteY = v[1], c.RedX = v[2], c.RedY = v[3];
      c.GreenX = v[4], c.GreenY = v[5], c.BlueX = v[6], c.BlueY = v[7];
    } else if (type == "gAMA" && length == 4) {
      gamma = Big32(data.data()) / 100000.0;
      meta.HasGamma = true;
    } else if (type == "sRGB") {
      meta.Srgb = true;
    } else if (type == "eXIf") {
      meta.Orientation = ExifOrientation(data.data(), data.size());
    }
    at += std::int64_t(length) + 12;
  }
  // The profile first; then sRGB; then primaries other than sRGB's with the gamma (sRGB's curve without one).
  // gAMA alone is libpng's to honour, as it always was.
  TColourDescription& c = meta.Colour;
  if (!iccp.empty()) {
    c = TColourDescription{};
    c.Icc = std::move(iccp);
  } else if (meta.Srgb || meta.IccDamaged) {
    c = TColourDescription{};
  } else if (c.Chromaticities) {
    const double srgb[8] = {0.3127, 0.3290, 0.64, 0.33, 0.30, 0.60, 0.15, 0.06};
    const double have[8] = {c.WhiteX, c.WhiteY, c.RedX, c.RedY, c.GreenX, c.GreenY, c.BlueX, c.BlueY};
    bool same = true;
    for (int i = 0; i < 8; ++i) same = same && std::fabs(srgb[i] - have[i]) <= 0.001;
    if (same || c.WhiteY <= 0 || c.RedY <= 0 || c.GreenY <= 0 || c.BlueY <= 0)
      c = TColourDescription{};
    else
      c.Gamma = gamma;
  }
  return meta;
}

TPngMeta ScanBytes(const std::uint8_t* data, std::size_t size) {
  return ScanChunks([&](std::int64_t at, void* out, std::size_t count) {
    if (at < 0 || static_cast<std::uint64_t>(at) + count > size) return false;
    std::memcpy(out, data + at, count);
    return true;
  });
}

// The file without the chunks that describe its colours, so that libpng hands out the stored values for the
// conversion to take (libpng would apply gAMA itself).
std::vector<std::uint8_t> WithoutColourChunks(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> out(data, data + std::min<std::size_t>(size, 8));
  std::size_t at = 8;
  while (at + 12 <= size) {
    const std::uint64_t end = at + std::uint64_t(Big32(data + at)) + 12;
    const std::string type(reinterpret_cast<const char*>(data + at + 4), 4);
    if (end > size) break;
    if (type != "iCCP" && type != "cHRM" && type != "gAMA" && type != "sRGB")
      out.insert(out.end(), data + at, data + end);
    at = static_cast<std::size_t>(end);
  }
  out.insert(out.end(), data + at, data + size);
  return out;
}

// For a damaged file: the rows that can be trusted, and the file up to its last whole chunk with a good CRC (and the
// image data of a chunk it ends in), closed by IEND. Rows: those whose filtered bytes (a filter type from 0 to 4 and
// the row's bytes) inflate from the good chunks' image data. 0 for an interlaced file, whose rows arrive in seven
// passes over the whole picture.
struct TPngSalvage {
  int Rows = 0;
  std::vector<std::uint8_t> File;
};

TPngSalvage Salvage(const std::uint8_t* data, std::size_t size) {
  TPngSalvage salvage;
  if (size < 33) return salvage;
  // IHDR: +16 width | +20 height | +24 bit depth | +25 colour type | +28 interlace
  const std::uint32_t width = Big32(data + 16), height = Big32(data + 20);
  const int depth = data[24], type = data[25];
  const int channels = type == 0 ? 1 : type == 2 ? 3 : type == 3 ? 1 : type == 4 ? 2 : type == 6 ? 4 : 0;
  if (channels == 0 || data[28] != 0 || width == 0 || height == 0) return salvage;
  const std::uint64_t rowBytes = (std::uint64_t(width) * channels * depth + 7) / 8 + 1;

  z_stream z{};
  if (inflateInit(&z) != Z_OK) return salvage;
  std::vector<std::uint8_t> row(static_cast<std::size_t>(std::min<std::uint64_t>(rowBytes, 1u << 20)));
  std::uint64_t inRow = 0;  // bytes of the current row inflated so far
  bool failed = false;
  salvage.File.assign(data, data + 8);
  std::size_t at = 8;
  while (at + 8 <= size && !failed && salvage.Rows < static_cast<std::int64_t>(height)) {
    const std::uint32_t length = Big32(data + at);
    if (length > 0x7FFFFFFF) break;
    const bool idat = std::memcmp(data + at + 4, "IDAT", 4) == 0;
    const bool iend = std::memcmp(data + at + 4, "IEND", 4) == 0;
    if (iend) break;
    // A chunk the file ends in: the image data that is there, in a chunk of its own length and CRC. A whole
    // chunk whose CRC fails is damage: nothing from it on counts.
    const bool cut = at + 12 + std::uint64_t(length) > size;
    if (cut && !idat) break;
    const std::uint32_t kept =
        cut ? static_cast<std::uint32_t>(std::min<std::uint64_t>(length, size - at - 8)) : length;
    if (!cut && ::crc32(::crc32(0, nullptr, 0), data + at + 4, length + 4) != Big32(data + at + 8 + length)) break;
    if (cut) {
      const std::size_t start = salvage.File.size();
      for (int shift : {24, 16, 8, 0}) salvage.File.push_back(static_cast<std::uint8_t>(kept >> shift));
      salvage.File.insert(salvage.File.end(), data + at + 4, data + at + 8 + kept);
      const std::uint32_t crc =
          static_cast<std::uint32_t>(::crc32(::crc32(0, nullptr, 0), salvage.File.data() + start + 4, kept + 4));
      for (int shift : {24, 16, 8, 0}) salvage.File.push_back(static_cast<std::uint8_t>(crc >> shift));
    } else {
      salvage.File.insert(salvage.File.end(), data + at, data + at + 12 + length);
    }
    if (idat) {
      z.next_in = const_cast<Bytef*>(data + at + 8);
      z.avail_in = kept;
      while (z.avail_in > 0 && !failed && salvage.Rows < static_cast<std::int64_t>(height)) {
        // The filter byte is checked as it arrives: the rest of a row only counts.
        const std::uint64_t want = std::min<std::uint64_t>(rowBytes - inRow, row.size());
        z.next_out = row.data();
        z.avail_out = static_cast<uInt>(want);
        const int status = inflate(&z, Z_NO_FLUSH);
        const std::uint64_t got = want - z.avail_out;
        if (inRow == 0 && got > 0 && row[0] > 4) failed = true;
        inRow += got;
        if (inRow == rowBytes) {
          ++salvage.Rows;
          inRow = 0;
        }
        if (status == Z_STREAM_END) break;
        if (status != Z_OK && status != Z_BUF_ERROR) failed = true;
        if (status == Z_BUF_ERROR && got == 0) break;
      }
    }
    if (cut) break;
    at += 12 + std::size_t(length);
  }
  inflateEnd(&z);
  if (salvage.Rows == 0) return salvage;
  static constexpr std::uint8_t kIend[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
  salvage.File.insert(salvage.File.end(), kIend, kIend + 12);
  return salvage;
}

// Ends a read begun on reader into a 24-bit bitmap, converting the colours (before anything else) and compositing a
// picture with alpha over ground. Salvaging, a failure of libpng past the rows given keeps what it wrote.
TBitmap FinishToBitmap(TPngReader& reader, const std::string& kind, TColor ground, const TColourConversion* colour,
                       int salvagedRows = -1) {
  const int width = static_cast<int>(reader.Image.width), height = static_cast<int>(reader.Image.height);
  const auto finish = [&](png_uint_32 format, std::uint8_t* rows, std::size_t stride) {
    if (salvagedRows < 0) {
      FinishRead(reader, format, rows, stride, kind);
      return height;
    }
    try {
      FinishRead(reader, format, rows, stride, kind);
    } catch (const EInvalidGraphic&) {
    }
    return std::min(salvagedRows, height);
  };
  if ((reader.Image.format & PNG_FORMAT_FLAG_ALPHA) == 0) {
    // Opaque (no alpha channel, no tRNS): straight into the bitmap's rows, blue, green, red, each row padded to
    // four bytes; compositing over white would keep every pixel as it is.
    TBitmap bitmap(width, height, pf24bit, TBitmap::Unfilled);
    const int rows = finish(PNG_FORMAT_BGR, bitmap.Bits(), static_cast<std::size_t>(bitmap.RowBytes()));
    rasterimage::ConvertRows(colour, bitmap.Bits(), bitmap.RowBytes(), width, rows);
    if (rows < height) rasterimage::FillRowsFrom(bitmap, rows, ground);
    return bitmap;
  }
  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  TPixelMemory bgra = rasterimage::NewPixels(stride * static_cast<std::size_t>(height));
  const int rows = finish(PNG_FORMAT_BGRA, bgra.data(), stride);
  rasterimage::ConvertRows(colour, bgra.data(), static_cast<std::ptrdiff_t>(stride), width, rows);
  TBitmap bitmap = rasterimage::CompositeInPlace(std::move(bgra), width, height, ground);
  if (rows < height) rasterimage::FillRowsFrom(bitmap, rows, ground);
  return bitmap;
}

}  // namespace

namespace {

// What a load does with the file besides decoding it: the conversion of its colours, its orientation.
struct TPngPlan {
  std::unique_ptr<TColourConversion> Conversion;
  int Orientation = 1;
};

template <class Warn>
TPngPlan Plan(const TPngMeta& meta, const TPictureReading& reading, const std::string& kind, Warn warn) {
  TPngPlan plan;
  plan.Orientation = ReadOrientation(reading, meta.Orientation);
  if (!reading.ColourManagement) return plan;
  std::string warning;
  if (meta.IccDamaged) warning = kind + " image's colour profile is damaged; its colours are taken as sRGB";
  // Grey, palette and colour files all decode to blue, green, red (and alpha).
  plan.Conversion = TColourConversion::Make(meta.Colour, TSampleLayout::Bgr, kind, warning);
  if (!warning.empty()) warn(warning);
  return plan;
}

// Decodes the file in memory as planned (without its colour chunks when converting). A file that fails part-way is
// salvaged: the rows before the damage, the rest in the ground colour, and a warning; one without a whole row is
// refused.
template <class Warn>
TBitmap DecodeMemory(const std::uint8_t* data, std::size_t size, const TPngPlan& plan, const std::string& kind,
                     const TPictureLimits& limits, TColor ground, Warn warn) {
  CheckHead(data, size, kind, limits);
  std::vector<std::uint8_t> stripped;
  if (plan.Conversion) {
    stripped = WithoutColourChunks(data, size);
    data = stripped.data();
    size = stripped.size();
  }
  TBitmap bitmap;
  try {
    TPngReader reader;
    BeginRead(reader, data, size, kind, limits);
    bitmap = FinishToBitmap(reader, kind, ground, plan.Conversion.get());
  } catch (const EInvalidGraphic&) {
    const TPngSalvage salvage = Salvage(data, size);
    if (salvage.Rows == 0) throw;
    TPngReader reader;
    if (png_image_begin_read_from_memory(&reader.Image, salvage.File.data(), salvage.File.size()) == 0) throw;
    rasterimage::CheckPixelCount(kind, reader.Image.width, reader.Image.height, limits);
    bitmap = FinishToBitmap(reader, kind, ground, plan.Conversion.get(), salvage.Rows);
    warn(rasterimage::DamagedWarning(kind, std::min(salvage.Rows, bitmap.Height()), bitmap.Height()));
  }
  return Orient(std::move(bitmap), plan.Orientation);
}

}  // namespace

TBitmap TPngImage::Decode(const std::uint8_t* data, std::size_t size) const {
  const std::string kind = Kind();
  CheckHead(data, size, kind, PictureLimits());
  const auto warn = [this](const std::string& message) { Warn(message); };
  const TPngPlan plan = Plan(ScanBytes(data, size), PictureReading(), kind, warn);
  return DecodeMemory(data, size, plan, kind, PictureLimits(), TransparentGround(), warn);
}

TBitmap TPngImage::DecodeStream(TStream& stream) const {
  const std::string kind = Kind();
  const std::int64_t start = stream.Position();
  const std::int64_t size = stream.Size() - start;
  if (size > DecodedFileLimit) throw EInvalidGraphic(kind + " image is too large");
  std::uint8_t head[kHeadBytes];
  const std::int64_t got = size > 0 ? stream.Read(head, std::min<std::int64_t>(size, kHeadBytes)) : 0;
  CheckHead(head, static_cast<std::size_t>(got), kind, PictureLimits());
  const auto warn = [this](const std::string& message) { Warn(message); };
  const TPngPlan plan =
      Plan(ScanChunks([&](std::int64_t at, void* out, std::size_t count) {
             if (at + std::int64_t(count) > size) return false;
             stream.SetPosition(start + at);
             return stream.Read(out, static_cast<std::int64_t>(count)) == static_cast<std::int64_t>(count);
           }),
           PictureReading(), kind, warn);
  stream.SetPosition(start);
  // The whole file in memory: to decode it without its colour chunks, or to salvage what a damaged one holds.
  const auto inMemory = [&] {
    stream.SetPosition(start);
    const TMemoryBlock bytes = rasterimage::ReadRest(stream, kind);
    return DecodeMemory(bytes.data(), bytes.size(), plan, kind, PictureLimits(), TransparentGround(), warn);
  };
  if (plan.Conversion) return inMemory();

  TBitmap bitmap;
  try {
    TStreamFile file(stream);  // outlives the reader, which refers to it
    if (file.File == nullptr) throw EOutOfMemory(SOutOfMemory);
    TPngReader reader;
    if (png_image_begin_read_from_stdio(&reader.Image, file.File) == 0) rasterimage::RaiseInvalid(kind);
    rasterimage::CheckPixelCount(kind, reader.Image.width, reader.Image.height, PictureLimits());
    bitmap = FinishToBitmap(reader, kind, TransparentGround(), nullptr);
  } catch (const EInvalidGraphic&) {
    bitmap = inMemory();
    stream.SetPosition(start + size);
    return bitmap;
  }
  stream.SetPosition(start + size);
  return Orient(std::move(bitmap), plan.Orientation);
}
