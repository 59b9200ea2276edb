// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/GifRead.h"

#include <algorithm>
#include <cctype>
#include <span>

#include "gifimage/format/GIFTypes.h"
#include "platform/Errors.h"
#include "platform/ScopeExit.h"

namespace {

// Where the signature starts: 0, or 4 after the 4-byte length prefix the reader accepts; -1 when neither place
// starts with "GIF". The stream goes back to where it was.
int SignatureOffset(TStream& stream, std::string& version) {
  const std::int64_t start = stream.Position();
  char bytes[10] = {};
  const std::int64_t got = stream.Read(bytes, sizeof bytes);
  stream.SetPosition(start);
  const auto isGIF = [&](int at) {
    return got >= at + 6 && std::toupper(static_cast<unsigned char>(bytes[at])) == 'G' &&
           std::toupper(static_cast<unsigned char>(bytes[at + 1])) == 'I' &&
           std::toupper(static_cast<unsigned char>(bytes[at + 2])) == 'F';
  };
  for (int at : {0, 4}) {
    if (isGIF(at)) {
      version.assign(bytes + at + 3, 3);
      return at;
    }
  }
  return -1;
}

// What decoding a frame's image data as the reader does gives: the first code beyond the decoder's table (-1
// for none) with the table's next free code at that moment, and the number of pixel values the data holds up
// to its end code or its end, counted no further than needed.
struct TImageDataCheck {
  int BeyondCode = -1;
  int NextFree = 0;
  std::int64_t Values = 0;
};

// data holds the frame's image data from its minimum code size byte on (what follows the frame may come after
// it). The count follows the reader's decoder: codes are read across sub-blocks until the zero-length one, the
// first code after a clear code gives one value whatever it is, a code beyond the table reads as the previous
// string plus its first value.
TImageDataCheck CheckImageData(std::span<const std::uint8_t> data, std::int64_t needed) {
  TImageDataCheck check;
  if (data.empty() || data[0] > 11) return check;  // the reader refuses a minimum code size above 11
  std::vector<std::uint8_t> codes;
  for (std::size_t at = 1; at < data.size() && data[at] != 0; at += 1 + data[at]) {
    const std::span<const std::uint8_t> block =
        data.subspan(at + 1, std::min<std::size_t>(data[at], data.size() - at - 1));
    codes.insert(codes.end(), block.begin(), block.end());
  }
  constexpr int kTableSize = 4096;
  const int clear = 1 << data[0], end = clear + 1;
  // String length of every code; codes from the clear code on that were never assigned read as two values (an
  // empty entry and its root), as in the reader's decoder.
  std::vector<std::int64_t> length(kTableSize, 2);
  std::fill(length.begin(), length.begin() + clear, 1);
  int width = 0, widthLimit = 0, nextFree = 0, previous = -1;
  const auto reset = [&] {
    std::fill(length.begin() + clear, length.end(), 2);
    width = data[0] + 1;
    widthLimit = 2 * clear;
    nextFree = clear + 2;
    previous = -1;
  };
  reset();
  const std::size_t bits = codes.size() * 8;
  std::size_t position = 0;
  while (check.Values < needed && position + width <= bits) {
    int code = 0;
    for (int bit = 0; bit < width; ++bit, ++position) code |= ((codes[position / 8] >> (position % 8)) & 1) << bit;
    if (code == clear) {
      reset();
      continue;
    }
    if (previous < 0) {  // the first code after a clear code
      check.Values += 1;
      if (code >= nextFree && check.BeyondCode < 0) {
        check.BeyondCode = code;
        check.NextFree = nextFree;
      }
      previous = code;
      continue;
    }
    if (code == end) break;
    if (code > nextFree && check.BeyondCode < 0) {
      check.BeyondCode = code;
      check.NextFree = nextFree;
    }
    check.Values += code >= nextFree ? length[previous] + 1 : length[code];
    if (nextFree < kTableSize) {
      length[nextFree] = length[previous] + 1;
      ++nextFree;
      if (nextFree >= widthLimit && widthLimit < kTableSize) {
        widthLimit *= 2;
        ++width;
      }
    }
    previous = code;
  }
  return check;
}

// The image data of the frame read from bytes: after any zero bytes and extensions (each a label and sub-blocks),
// the image descriptor and its local table. Empty when the bytes do not lead to an image descriptor that way.
std::span<const std::uint8_t> FrameImageData(std::span<const std::uint8_t> bytes) {
  std::size_t at = 0;
  while (at < bytes.size() && bytes[at] == 0) ++at;
  while (at + 1 < bytes.size() && bytes[at] == 0x21) {
    at += 2;
    while (at < bytes.size() && bytes[at] != 0) at += 1 + bytes[at];
    ++at;
  }
  constexpr std::size_t kDescriptor = 10;
  if (at + kDescriptor > bytes.size() || bytes[at] != 0x2C) return {};
  const std::uint8_t packed = bytes[at + 9];
  at += kDescriptor + ((packed & 0x80) ? 3u << ((packed & 7) + 1) : 0u);
  if (at >= bytes.size()) return {};
  return bytes.subspan(at);
}

}  // namespace

void TGIFRead::Load(TStream& stream, TProgressReporter& progress, const TPictureLimits& limits, bool checkImageData) {
  Gif.SetPictureLimits(limits);
  Gif.OnWarning = [this](TPersistent* sender, TGIFSeverity severity, const std::string& message) {
    const bool outsideFrames = dynamic_cast<TGIFHeader*>(sender) || dynamic_cast<TGIFGlobalColorMap*>(sender) ||
                               dynamic_cast<TGIFImageList*>(sender) || dynamic_cast<TGIFTrailer*>(sender);
    // The frame being read joins the list only once it is complete, so its index is the list's count.
    Warnings.push_back({severity, message, outsideFrames ? -1 : Gif.Images().GetCount()});
  };
  const std::int64_t start = stream.Position();
  const int signatureAt = SignatureOffset(stream, SignatureVersion);
  const TProgressEvent forward = progress.Event();
  if (!checkImageData) {
    Gif.OnProgress = forward;
    Gif.LoadFromStream(stream);
    return;
  }
  // The frame list reports progress after each frame it adds, with the stream just past that frame.
  std::int64_t frameStart = -1;  // where the next frame begins; -1 until the header's end is known
  int framesChecked = 0;
  Gif.OnProgress = [&](TGraphic& sender, TProgressStage stage, int percent, bool redraw, const TRect& rect,
                       const std::string& message) {
    const int count = Gif.Images().GetCount();
    if (count == framesChecked + 1) {
      const std::int64_t frameEnd = stream.Position();
      if (frameStart < 0) {
        const std::uint8_t packed = Gif.Header().ScreenDescriptor().PackedFields;
        frameStart = start + signatureAt + 13 +
                     ((packed & gifpacked::kGlobalColorTable) ? 3 * gifpacked::TableEntries(packed) : 0);
      }
      CheckFrame(stream, frameStart, frameEnd, count - 1);
      stream.SetPosition(frameEnd);
      frameStart = frameEnd;
      framesChecked = count;
    }
    forward(sender, stage, percent, redraw, rect, message);
  };
  // The handler above refers to this call's locals.
  const TScopeExit restore([this, &forward] { Gif.OnProgress = forward; });
  Gif.LoadFromStream(stream);
}

void TGIFRead::Load(const std::string& file, TProgressReporter& progress, const TPictureLimits& limits,
                    bool checkImageData) {
  NamingFile(file, [&] {
    TFileStream stream(file, fmOpenRead);
    Load(stream, progress, limits, checkImageData);
  });
}

void TGIFRead::CheckFrame(TStream& stream, std::int64_t from, std::int64_t to, int index) {
  TGIFSubImage& frame = *Gif.Images().GetImage(index);
  if (frame.GetEmpty() || from < 0 || to <= from) return;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(to - from));
  stream.SetPosition(from);
  bytes.resize(static_cast<std::size_t>(std::max<std::int64_t>(0, stream.Read(bytes.data(), to - from))));
  const std::span<const std::uint8_t> data = FrameImageData(bytes);
  if (data.empty()) return;
  const std::int64_t pixels = std::int64_t(frame.Width()) * frame.Height();
  const TImageDataCheck check = CheckImageData(data, pixels);
  if (check.BeyondCode >= 0) {
    Warnings.push_back({gsWarning,
                        "Image data has code " + std::to_string(check.BeyondCode) +
                            " beyond the decoder table (next free code " + std::to_string(check.NextFree) + ")",
                        index});
  }
  if (check.Values < pixels) {
    Warnings.push_back(
        {gsWarning,
         "Image data ends after " + std::to_string(check.Values) + " of " + std::to_string(pixels) + " pixels", index});
  }
}
