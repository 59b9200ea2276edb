// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/JpegImage.h"

#include <jpeglib.h>
#include <turbojpeg.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE declared first
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "platform/Errors.h"
#include "platform/Orientation.h"

namespace {

// Each scan of a progressive or multi-scan file passes over the whole coefficient buffer, so a small file of many
// tiny scans can keep the decoder busy for minutes. Real files have a dozen or so.
constexpr int kMaxScans = 1000;

// Start-of-scan markers (0xFF 0xDA) in the file: an upper bound on its scans, since entropy-coded data escapes
// every 0xFF as 0xFF 0x00 (metadata such as an embedded thumbnail may add a few more).
int CountScanMarkers(const std::uint8_t* data, std::size_t size) {
  static constexpr std::uint8_t kMarker[2] = {0xFF, 0xDA};
  int count = 0;
  for (const std::uint8_t *at = data, *end = data + size; at < end; at += 2) {
    at = static_cast<const std::uint8_t*>(::memmem(at, static_cast<std::size_t>(end - at), kMarker, 2));
    if (at == nullptr || ++count > kMaxScans) break;
  }
  return count;
}

// The frame header as the file states it, read before TurboJPEG sees the file (which refuses sides above 65500
// as damaged, and would take the pixel memory of a size that the picture limits refuse).
struct TFrameHeader {
  int Type = 0;  // the SOFn marker's second byte, 0xC0 to 0xCF
  std::int64_t Width = 0, Height = 0;
  // Per component: its blocks of 8 x 8 samples, padded blocks not counted.
  std::int64_t FewestBlocks = 0;
};

// Walks the marker segments from SOI to the first frame header: +0 0xFF | +1 marker | +2 length u16be (itself
// included) | payload. SOFn payload: +0 precision | +1 height u16be | +3 width u16be | +5 components n |
// n x (id, sampling factors h << 4 | v, quantization table). Nothing when the file has none before its first scan
// or is cut short; TurboJPEG then gives the verdict.
std::optional<TFrameHeader> ReadFrameHeader(const std::uint8_t* d, std::size_t size) {
  if (size < 4 || d[0] != 0xFF || d[1] != 0xD8) return std::nullopt;
  std::size_t at = 2;
  while (at + 4 <= size) {
    if (d[at] != 0xFF) return std::nullopt;
    const std::uint8_t marker = d[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length
      at += 2;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) return std::nullopt;
    const std::size_t length = (std::size_t(d[at + 2]) << 8) | d[at + 3];
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (!frame) {
      at += 2 + length;
      continue;
    }
    const std::uint8_t* p = d + at + 4;
    if (length < 8 || at + 2 + length > size) return std::nullopt;
    TFrameHeader h;
    h.Type = marker;
    h.Height = (p[1] << 8) | p[2];
    h.Width = (p[3] << 8) | p[4];
    const int n = p[5];
    if (n == 0 || length < 8 + 3 * std::size_t(n)) return h;
    int hMax = 0, vMax = 0;
    for (int i = 0; i < n; ++i) {
      hMax = std::max(hMax, p[6 + 3 * i + 1] >> 4);
      vMax = std::max(vMax, p[6 + 3 * i + 1] & 15);
    }
    for (int i = 0; i < n; ++i) {
      const int hi = p[6 + 3 * i + 1] >> 4, vi = p[6 + 3 * i + 1] & 15;
      if (hi == 0 || vi == 0) return h;
      // A component's samples: ceil(side x factor / largest factor); its blocks: ceil(samples / 8).
      const std::int64_t across = ((h.Width * hi + hMax - 1) / hMax + 7) / 8;
      const std::int64_t down = ((h.Height * vi + vMax - 1) / vMax + 7) / 8;
      h.FewestBlocks = i == 0 ? across * down : std::min(h.FewestBlocks, across * down);
    }
    return h;
  }
  return std::nullopt;
}

// Whether a Huffman-coded file (baseline, extended or progressive) is too short to code every block of even one
// component. The first scan of a file that decodes without a warning codes all blocks of each of its components
// (a progressive AC scan before its component's DC scan is warned about), and a Huffman code is at least one bit,
// so such a file holds at least one bit per block of its smallest component: a 16000 x 16000 4:2:0 picture needs
// 125 KB. A real file is never refused by this; a short one claiming a vast size is, before TurboJPEG allocates
// the whole-picture coefficient buffer of a progressive file (1.5 GB for that picture). Arithmetic-coded files
// can code an empty block in a fraction of a bit and are left to the decoder.
bool TooShortForItsBlocks(const TFrameHeader& h, std::size_t size) {
  const bool huffman = h.Type == 0xC0 || h.Type == 0xC1 || h.Type == 0xC2;
  return huffman && h.FewestBlocks > 0 && static_cast<std::uint64_t>(h.FewestBlocks) > std::uint64_t(size) * 8;
}

struct TDecompressor {
  tjhandle Handle = tjInitDecompress();
  ~TDecompressor() {
    if (Handle != nullptr) tjDestroy(Handle);
  }
};

// What the markers before the first scan say besides the frame: APP1's EXIF orientation, APP2's ICC profile
// (+0 "ICC_PROFILE\0" | +12 piece number, from 1 | +13 pieces | +14 bytes of the profile) and APP14's "Adobe"
// (whose files store CMYK inverted).
struct TJpegMeta {
  int Orientation = 1;
  TColourDescription Colour;
  bool IccDamaged = false;  // pieces missing, repeated or numbered beyond their count
  bool Adobe = false;
};

TJpegMeta ReadMeta(const std::uint8_t* d, std::size_t size) {
  TJpegMeta meta;
  bool exifSeen = false;
  std::vector<std::pair<int, std::pair<const std::uint8_t*, std::size_t>>> pieces;
  int pieceCount = 0;
  std::size_t at = 2;
  while (at + 4 <= size && d[at] == 0xFF) {
    const std::uint8_t marker = d[at + 1];
    if (marker == 0xFF) {
      ++at;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) break;
    const std::size_t length = (std::size_t(d[at + 2]) << 8) | d[at + 3];
    if (length < 2 || at + 2 + length > size) break;
    const std::uint8_t* p = d + at + 4;
    const std::size_t n = length - 2;
    if (marker == 0xE1 && !exifSeen && n >= 6 && std::memcmp(p, "Exif\0\0", 6) == 0) {
      exifSeen = true;
      meta.Orientation = ExifOrientation(p, n);
    } else if (marker == 0xE2 && n >= 14 && std::memcmp(p, "ICC_PROFILE\0", 12) == 0) {
      if (pieceCount != 0 && pieceCount != p[13]) meta.IccDamaged = true;
      pieceCount = p[13];
      pieces.push_back({p[12], {p + 14, n - 14}});
    } else if (marker == 0xEE && n >= 5 && std::memcmp(p, "Adobe", 5) == 0) {
      meta.Adobe = true;
    }
    at += 2 + length;
  }
  if (pieces.empty()) return meta;
  std::sort(pieces.begin(), pieces.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t i = 0; i < pieces.size(); ++i)
    if (pieces[i].first != static_cast<int>(i) + 1) meta.IccDamaged = true;
  if (static_cast<int>(pieces.size()) != pieceCount) meta.IccDamaged = true;
  if (meta.IccDamaged) return meta;
  for (const auto& piece : pieces)
    meta.Colour.Icc.insert(meta.Colour.Icc.end(), piece.second.first, piece.second.first + piece.second.second);
  return meta;
}

// The size and colour space of a file that passes the checks made before any pixel memory is taken, and what its
// markers say.
struct THeader {
  int Width = 0, Height = 0, Colorspace = 0;
  TJpegMeta Meta;
  bool Ink() const { return Colorspace == TJCS_CMYK || Colorspace == TJCS_YCCK; }
};

THeader CheckHeader(const TDecompressor& decompressor, const std::uint8_t* data, std::size_t size,
                    const std::string& kind, const TPictureLimits& limits) {
  if (const std::optional<TFrameHeader> frame = ReadFrameHeader(data, size)) {
    if (frame->Width > 0 && frame->Height > 0) limits.Check(frame->Width, frame->Height);
    if (TooShortForItsBlocks(*frame, size)) rasterimage::RaiseInvalid(kind);
  }
  if (decompressor.Handle == nullptr) throw EOutOfMemory(SOutOfMemory);
  THeader header;
  int subsampling = 0;
  if (tjDecompressHeader3(decompressor.Handle, data, static_cast<unsigned long>(size), &header.Width, &header.Height,
                          &subsampling, &header.Colorspace) != 0)
    rasterimage::RaiseInvalid(kind);
  rasterimage::CheckPixelCount(kind, header.Width, header.Height, limits);
  if (CountScanMarkers(data, size) > kMaxScans) rasterimage::RaiseInvalid(kind);
  header.Meta = ReadMeta(data, size);
  return header;
}

// The orientation the reading applies to the file.
int OrientationOf(const THeader& header, const TPictureReading& reading) {
  return ReadOrientation(reading, header.Meta.Orientation);
}

// The file's colour conversion under reading, its warning (a damaged profile) to warn.
std::unique_ptr<TColourConversion> ConversionOf(const THeader& header, const TPictureReading& reading,
                                                const std::string& kind, std::string& warning) {
  if (!reading.ColourManagement) return nullptr;
  if (header.Meta.IccDamaged) {
    warning = kind + " image's colour profile is damaged; its colours are taken as sRGB";
    return nullptr;
  }
  const TSampleLayout layout = !header.Ink()       ? TSampleLayout::Bgr
                               : header.Meta.Adobe ? TSampleLayout::CmykInverted
                                                   : TSampleLayout::Cmyk;
  return TColourConversion::Make(header.Meta.Colour, layout, kind, warning);
}

// libjpeg's error manager, leaving by longjmp as the library requires. Trace messages (level > 0) are ignored.
// Strict: a warning fails the decode as TurboJPEG's TJFLAG_STOPONWARNING makes it fail. Recovering: the first
// warning marks the row from which the picture is not to be trusted, and the decode goes on.
struct TJpegErrors {
  jpeg_error_mgr Manager;
  std::jmp_buf Jump;
  bool Recover = false;
  // From the first warning: the first row of the iMCU row (the band of blocks decoded together) that the first scan
  // was decoding, less the row before it that chroma interpolation reaches into; damage in a later scan of a
  // progressive file costs detail, not rows (the height then).
  int DamagedFrom = -1;
};

[[noreturn]] void LeaveOnError(j_common_ptr info) { std::longjmp(reinterpret_cast<TJpegErrors*>(info->err)->Jump, 1); }

void OnMessage(j_common_ptr info, int level) {
  if (level >= 0) return;
  auto* errors = reinterpret_cast<TJpegErrors*>(info->err);
  if (!errors->Recover) LeaveOnError(info);
  if (errors->DamagedFrom >= 0) return;
  const auto* d = reinterpret_cast<j_decompress_ptr>(info);
  if (d->input_scan_number > 1) {
    errors->DamagedFrom = static_cast<int>(d->image_height);
    return;
  }
  // Chroma halved top to bottom is interpolated from the next band's first row too, into the band's last row.
  const int band = d->max_v_samp_factor * DCTSIZE;
  errors->DamagedFrom = std::max(0, static_cast<int>(d->input_iMCU_row) * band - (d->max_v_samp_factor > 1 ? 1 : 0));
}

// The rows of a file held in memory, decoded a band at a time into the caller's rows: blue, green, red (cyan,
// magenta, yellow, black for a CMYK or YCCK file).
class TJpegDecoder {
 public:
  TJpegDecoder(const std::uint8_t* data, std::size_t size, const THeader& header, bool recover)
      : data_(data), size_(size), header_(header) {
    info_.err = jpeg_std_error(&errors_.Manager);
    errors_.Manager.error_exit = LeaveOnError;
    errors_.Manager.emit_message = OnMessage;
    errors_.Recover = recover;
  }
  ~TJpegDecoder() {
    if (created_) jpeg_destroy_decompress(&info_);
  }
  TJpegDecoder(const TJpegDecoder&) = delete;
  TJpegDecoder& operator=(const TJpegDecoder&) = delete;

  // The decoder set up to the first row; false when the file fails before it (its message left for the caller).
  bool Start() {
    if (setjmp(errors_.Jump) != 0) return false;
    jpeg_create_decompress(&info_);
    created_ = true;
    jpeg_mem_src(&info_, data_, static_cast<unsigned long>(size_));
    jpeg_read_header(&info_, TRUE);
    info_.out_color_space = header_.Ink() ? JCS_CMYK : JCS_EXT_BGR;
    jpeg_start_decompress(&info_);
    if (static_cast<int>(info_.output_width) != header_.Width ||
        static_cast<int>(info_.output_height) != header_.Height)
      LeaveOnError(reinterpret_cast<j_common_ptr>(&info_));
    return true;
  }

  // Writes the next rows, at most count, stride bytes apart; false when the file fails on the way (the rows that
  // were handed out before it then number Delivered()). After the last row the rest of the file is read as a
  // whole decode reads it.
  bool Read(std::uint8_t* rows, std::ptrdiff_t stride, int count) {
    pointers_.resize(static_cast<std::size_t>(std::max(count, 0)));
    for (int r = 0; r < count; ++r) pointers_[r] = rows + r * stride;
    if (setjmp(errors_.Jump) != 0) return false;
    for (int done = 0; done < count;) {
      const JDIMENSION got =
          jpeg_read_scanlines(&info_, pointers_.data() + done, static_cast<JDIMENSION>(count - done));
      if (got == 0) LeaveOnError(reinterpret_cast<j_common_ptr>(&info_));
      done += static_cast<int>(got);
    }
    if (static_cast<int>(info_.output_scanline) == header_.Height) jpeg_finish_decompress(&info_);
    return true;
  }

  int Delivered() const { return created_ ? static_cast<int>(info_.output_scanline) : 0; }
  // The rows to be trusted, of those delivered: all of them unless a warning came first.
  int Trusted() const { return errors_.DamagedFrom < 0 ? Delivered() : std::min(Delivered(), errors_.DamagedFrom); }
  bool Warned() const { return errors_.DamagedFrom >= 0; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  THeader header_;
  TJpegErrors errors_;
  jpeg_decompress_struct info_{};
  bool created_ = false;
  std::vector<JSAMPROW> pointers_;
};

// The streamed rows: strict, a warning or error raising EJpegDamaged, each band converted to sRGB and mirrored
// as the file says.
class TJpegRows final : public TRowSource {
 public:
  TJpegRows(const std::uint8_t* data, std::size_t size, const THeader& header,
            std::unique_ptr<TColourConversion> conversion, bool mirror)
      : decoder_(data, size, header, false), header_(header), conversion_(std::move(conversion)), mirror_(mirror) {}

  void Start() {
    if (!decoder_.Start()) throw EJpegDamaged("JPEG image is not valid");
  }

  int Width() const override { return header_.Width; }
  int Height() const override { return header_.Height; }

  int Read(std::uint8_t* rows, std::ptrdiff_t stride, int count) override {
    count = std::min(count, header_.Height - next_);
    if (count <= 0) return 0;
    if (!decoder_.Read(rows, stride, count)) throw EJpegDamaged("JPEG image is not valid");
    rasterimage::ConvertRows(conversion_.get(), rows, stride, header_.Width, count);
    if (mirror_)
      for (int r = 0; r < count; ++r) MirrorRow(rows + r * stride, header_.Width);
    next_ += count;
    return count;
  }

 private:
  TJpegDecoder decoder_;
  THeader header_;
  std::unique_ptr<TColourConversion> conversion_;
  bool mirror_;
  int next_ = 0;
};

}  // namespace

TJpegSize CheckJpegHeader(const std::uint8_t* data, std::size_t size, const TPictureLimits& limits,
                          const TPictureReading& reading) {
  const THeader header = CheckHeader(TDecompressor(), data, size, "JPEG", limits);
  const int orientation = OrientationOf(header, reading);
  const bool turned = OrientationTransposes(orientation);
  return {turned ? header.Height : header.Width, turned ? header.Width : header.Height,
          !header.Ink() && orientation <= 2};
}

std::unique_ptr<TRowSource> OpenJpegRows(const std::uint8_t* data, std::size_t size, const TPictureLimits& limits,
                                         const TPictureReading& reading) {
  const THeader header = CheckHeader(TDecompressor(), data, size, "JPEG", limits);
  const int orientation = OrientationOf(header, reading);
  if (header.Ink() || orientation > 2) return nullptr;
  std::string warning;  // the whole decode gives it; the streamed rows are those of a file that warned of none
  auto rows =
      std::make_unique<TJpegRows>(data, size, header, ConversionOf(header, reading, "JPEG", warning), orientation == 2);
  rows->Start();
  return rows;
}

TBitmap TJpegImage::Decode(const std::uint8_t* data, std::size_t size) const {
  const std::string kind = Kind();
  const THeader header = CheckHeader(TDecompressor(), data, size, kind, PictureLimits());
  const int width = header.Width, height = header.Height;
  std::string profileWarning;
  const std::unique_ptr<TColourConversion> conversion = ConversionOf(header, PictureReading(), kind, profileWarning);
  if (!profileWarning.empty()) Warn(profileWarning);

  // A file damaged part-way (cut short, or data that the decoder warns of) gives the rows decoded before the
  // damage, the rest in the ground colour, and a warning; one that fails before its first row is refused. A
  // progressive file holds its whole picture in its first scan: damage in a later one costs detail, not rows.
  TJpegDecoder decoder(data, size, header, true);
  const auto decodeRows = [&](std::uint8_t* first, std::ptrdiff_t stride) {
    if (!decoder.Start()) rasterimage::RaiseInvalid(kind);
    // 16 rows a call; an error leaves the rows handed out before it.
    for (int y = 0; y < height; y += 16)
      if (!decoder.Read(first + y * stride, stride, std::min(16, height - y))) break;
    if (decoder.Trusted() == 0) rasterimage::RaiseInvalid(kind);
    return decoder.Trusted();
  };

  TBitmap bitmap;
  int rows = 0;
  if (header.Ink()) {
    const std::size_t stride = static_cast<std::size_t>(width) * 4;
    if (stride > 0x7FFFFFFF) throw EInvalidGraphic(kind + " image is too large");
    TPixelMemory cmyk = rasterimage::NewPixels(stride * static_cast<std::size_t>(height));
    rows = decodeRows(cmyk.data(), static_cast<std::ptrdiff_t>(stride));
    if (conversion) {
      // Row by row through a copy of the row: the converted row lands where the ink of this row lay.
      std::vector<std::uint8_t> row(stride);
      const std::size_t rowBytes = AlignedBytes(static_cast<std::uint32_t>(width), 24, 32);
      for (int y = 0; y < rows; ++y) {
        std::memcpy(row.data(), cmyk.data() + y * stride, stride);
        conversion->Row(row.data(), cmyk.data() + y * rowBytes, width);
      }
      bitmap = TBitmap(width, height, std::move(cmyk), TBitmap::Unfilled);
    } else {
      bitmap =
          rasterimage::NarrowInPlace(std::move(cmyk), width, height, [](const std::uint8_t* in, std::uint8_t* out) {
            const std::uint8_t c = in[0], m = in[1], y = in[2], k = in[3];
            out[0] = CmykChannel(y, k);
            out[1] = CmykChannel(m, k);
            out[2] = CmykChannel(c, k);
          });
    }
  } else {
    // Straight into the bitmap's rows: blue, green, red, each row padded to four bytes.
    bitmap = TBitmap(width, height, pf24bit, TBitmap::Unfilled);
    rows = decodeRows(bitmap.Bits(), bitmap.RowBytes());
    rasterimage::ConvertRows(conversion.get(), bitmap.Bits(), bitmap.RowBytes(), width, rows);
  }
  if (decoder.Warned() || rows < height) {
    rasterimage::FillRowsFrom(bitmap, rows, TransparentGround());
    Warn(rasterimage::DamagedWarning(kind, rows, height));
  }
  return Orient(std::move(bitmap), OrientationOf(header, PictureReading()));
}
