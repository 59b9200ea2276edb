#include "platform/JpegImage.h"

#include <turbojpeg.h>

#include <new>

#include "platform/Errors.h"

namespace {

// Each scan of a progressive or multi-scan file passes over the whole coefficient buffer, so a small file of many
// tiny scans can keep the decoder busy for minutes. Real files have a dozen or so.
constexpr int kMaxScans = 1000;

// Start-of-scan markers (0xFF 0xDA) in the file: an upper bound on its scans, since entropy-coded data escapes
// every 0xFF as 0xFF 0x00 (metadata such as an embedded thumbnail may add a few more).
int CountScanMarkers(const std::uint8_t* data, std::size_t size) {
  int count = 0;
  for (std::size_t i = 0; i + 1 < size; ++i)
    if (data[i] == 0xFF && data[i + 1] == 0xDA && ++count > kMaxScans) break;
  return count;
}

struct TDecompressor {
  tjhandle Handle = tjInitDecompress();
  ~TDecompressor() {
    if (Handle != nullptr) tjDestroy(Handle);
  }
};

}  // namespace

TBitmap TJpegImage::Decode(const std::uint8_t* data, std::size_t size) const {
  const std::string kind = Kind();
  TDecompressor decompressor;
  if (decompressor.Handle == nullptr) throw EOutOfMemory(SOutOfMemory);
  int width = 0, height = 0, subsampling = 0, colorspace = 0;
  if (tjDecompressHeader3(decompressor.Handle, data, static_cast<unsigned long>(size), &width, &height, &subsampling,
                          &colorspace) != 0)
    rasterimage::RaiseInvalid(kind);
  rasterimage::CheckPixelCount(kind, width, height);
  if (CountScanMarkers(data, size) > kMaxScans) rasterimage::RaiseInvalid(kind);

  // Any message from the decoder fails the load, warnings included: a truncated or corrupt file decodes with
  // grey or smeared blocks, which the converter would otherwise take for the picture.
  if (colorspace == TJCS_CMYK || colorspace == TJCS_YCCK) {
    const std::size_t stride = static_cast<std::size_t>(width) * 4;
    if (stride > 0x7FFFFFFF) throw EInvalidGraphic(kind + " image is too large");
    TMemoryBlock cmyk;
    try {
      cmyk.resize(stride * static_cast<std::size_t>(height));
    } catch (const std::bad_alloc&) {
      throw EOutOfMemory(SOutOfMemory);
    }
    if (tjDecompress2(decompressor.Handle, data, static_cast<unsigned long>(size), cmyk.data(), width,
                      static_cast<int>(stride), height, TJPF_CMYK, 0) != 0)
      rasterimage::RaiseInvalid(kind);
    TBitmap bitmap(width, height, pf24bit);
    for (int y = 0; y < height; ++y) {
      const std::uint8_t* in = cmyk.data() + static_cast<std::size_t>(y) * stride;
      std::uint8_t* out = bitmap.ScanLine(y);
      for (int x = 0; x < width; ++x, in += 4, out += 3) {
        out[0] = CmykChannel(in[2], in[3]);
        out[1] = CmykChannel(in[1], in[3]);
        out[2] = CmykChannel(in[0], in[3]);
      }
    }
    return bitmap;
  }

  // Straight into the bitmap's rows: blue, green, red, each row padded to four bytes.
  TBitmap bitmap(width, height, pf24bit);
  if (tjDecompress2(decompressor.Handle, data, static_cast<unsigned long>(size), bitmap.Bits(), width,
                    bitmap.RowBytes(), height, TJPF_BGR, 0) != 0)
    rasterimage::RaiseInvalid(kind);
  return bitmap;
}
