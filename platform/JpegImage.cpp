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

namespace {

// Each scan of a progressive or multi-scan file passes over the whole coefficient buffer, so a small file of many
// tiny scans can keep the decoder busy for minutes. Real files have a dozen or so.
constexpr int kMaxScans = 1000;

constexpr int kFlags = TJFLAG_STOPONWARNING;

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

// The size and colour space of a file that passes the checks made before any pixel memory is taken.
struct THeader {
  int Width = 0, Height = 0, Colorspace = 0;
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
  return header;
}

// libjpeg's error manager, leaving by longjmp as the library requires. A warning fails the decode as TurboJPEG's
// TJFLAG_STOPONWARNING makes it fail in Decode (and the same library behind both gives the same bytes and verdicts);
// trace messages do not.
struct TJpegErrors {
  jpeg_error_mgr Manager;
  std::jmp_buf Jump;
};

[[noreturn]] void LeaveOnError(j_common_ptr info) { std::longjmp(reinterpret_cast<TJpegErrors*>(info->err)->Jump, 1); }

void LeaveOnWarning(j_common_ptr info, int level) {
  if (level < 0) LeaveOnError(info);
}

// The rows of a file held in memory, decoded a band at a time into the caller's rows, blue, green, red.
class TJpegRows final : public TRowSource {
 public:
  TJpegRows(const std::uint8_t* data, std::size_t size, const THeader& header)
      : data_(data), size_(size), header_(header) {
    info_.err = jpeg_std_error(&errors_.Manager);
    errors_.Manager.error_exit = LeaveOnError;
    errors_.Manager.emit_message = LeaveOnWarning;
  }
  ~TJpegRows() override {
    if (created_) jpeg_destroy_decompress(&info_);
  }
  TJpegRows(const TJpegRows&) = delete;
  TJpegRows& operator=(const TJpegRows&) = delete;

  // The decoder set up to the first row.
  void Start() {
    if (setjmp(errors_.Jump) != 0) rasterimage::RaiseInvalid("JPEG");
    jpeg_create_decompress(&info_);
    created_ = true;
    jpeg_mem_src(&info_, data_, static_cast<unsigned long>(size_));
    jpeg_read_header(&info_, TRUE);
    info_.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&info_);
    if (static_cast<int>(info_.output_width) != header_.Width ||
        static_cast<int>(info_.output_height) != header_.Height)
      LeaveOnError(reinterpret_cast<j_common_ptr>(&info_));
  }

  int Width() const override { return header_.Width; }
  int Height() const override { return header_.Height; }

  int Read(std::uint8_t* rows, std::ptrdiff_t stride, int count) override {
    count = std::min(count, header_.Height - next_);
    if (count <= 0) return 0;
    pointers_.resize(static_cast<std::size_t>(count));
    for (int r = 0; r < count; ++r) pointers_[r] = rows + r * stride;
    if (setjmp(errors_.Jump) != 0) rasterimage::RaiseInvalid("JPEG");
    for (int done = 0; done < count;) {
      const JDIMENSION got =
          jpeg_read_scanlines(&info_, pointers_.data() + done, static_cast<JDIMENSION>(count - done));
      if (got == 0) LeaveOnError(reinterpret_cast<j_common_ptr>(&info_));
      done += static_cast<int>(got);
    }
    // After the last row the rest of the file is read as a whole decode reads it, warnings failing it alike.
    if (next_ + count == header_.Height) jpeg_finish_decompress(&info_);
    next_ += count;
    return count;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  THeader header_;
  TJpegErrors errors_;
  jpeg_decompress_struct info_{};
  bool created_ = false;
  std::vector<JSAMPROW> pointers_;
  int next_ = 0;
};

}  // namespace

TJpegSize CheckJpegHeader(const std::uint8_t* data, std::size_t size, const TPictureLimits& limits) {
  const THeader header = CheckHeader(TDecompressor(), data, size, "JPEG", limits);
  return {header.Width, header.Height, !header.Ink()};
}

std::unique_ptr<TRowSource> OpenJpegRows(const std::uint8_t* data, std::size_t size, const TPictureLimits& limits) {
  const THeader header = CheckHeader(TDecompressor(), data, size, "JPEG", limits);
  if (header.Ink()) return nullptr;
  auto rows = std::make_unique<TJpegRows>(data, size, header);
  rows->Start();
  return rows;
}

TBitmap TJpegImage::Decode(const std::uint8_t* data, std::size_t size) const {
  const std::string kind = Kind();
  TDecompressor decompressor;
  const THeader header = CheckHeader(decompressor, data, size, kind, PictureLimits());
  const int width = header.Width, height = header.Height;

  // Any message from the decoder fails the load, warnings included: a truncated or corrupt file decodes with
  // grey or smeared blocks, which the converter would otherwise take for the picture. The decoder stops at the
  // first warning, so that a file whose data runs out early costs no more than the data it has (a progressive
  // file would otherwise fill and transform its whole claimed size before the failure shows).
  if (header.Ink()) {
    const std::size_t stride = static_cast<std::size_t>(width) * 4;
    if (stride > 0x7FFFFFFF) throw EInvalidGraphic(kind + " image is too large");
    TPixelMemory cmyk = rasterimage::NewPixels(stride * static_cast<std::size_t>(height));
    if (tjDecompress2(decompressor.Handle, data, static_cast<unsigned long>(size), cmyk.data(), width,
                      static_cast<int>(stride), height, TJPF_CMYK, kFlags) != 0)
      rasterimage::RaiseInvalid(kind);
    return rasterimage::NarrowInPlace(std::move(cmyk), width, height, [](const std::uint8_t* in, std::uint8_t* out) {
      const std::uint8_t c = in[0], m = in[1], y = in[2], k = in[3];
      out[0] = CmykChannel(y, k);
      out[1] = CmykChannel(m, k);
      out[2] = CmykChannel(c, k);
    });
  }

  // Straight into the bitmap's rows: blue, green, red, each row padded to four bytes.
  TBitmap bitmap(width, height, pf24bit, TBitmap::Unfilled);
  if (tjDecompress2(decompressor.Handle, data, static_cast<unsigned long>(size), bitmap.Bits(), width,
                    bitmap.RowBytes(), height, TJPF_BGR, kFlags) != 0)
    rasterimage::RaiseInvalid(kind);
  return bitmap;
}
