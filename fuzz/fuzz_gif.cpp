// SPDX-License-Identifier: GPL-2.0-or-later
// GIF reading: any input either loads or raises one of our exceptions, without crashing, hanging or reading out of
// bounds. What loads is written again with the LZW encoder, that is read back, written with the RLE encoder and
// read back once more; every frame with pixels must come back with the same size and the same pixels. Then the
// document operations run on what loaded: rendering of every frame and of the document, the colour-table
// optimization and the frame optimization, and rendering again; each either works or raises our exception.
//
// A frame is capped at 2^16 pixels here (the library allows 2^28), so the fuzzer spends its time on the grammar
// and the code stream rather than on clearing huge buffers; saving is skipped when the frames together exceed
// 2^16 pixels, or 64 pixels for each byte of the input: a frame that announces 65536 pixels in a few bytes costs
// nothing to read (its rows of fill value are not held), but writing it twice, reading it back twice and comparing
// spends the run on fill values.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gifimage/GIFImage.h"
#include "platform/Errors.h"
#include "platform/Stream.h"

namespace {

constexpr std::int64_t kFramePixels = std::int64_t(1) << 16;
constexpr std::int64_t kSavePixels = std::int64_t(1) << 16;
constexpr std::int64_t kSavePixelsPerByte = 64;

// The frames that hold pixels, in order: frames of extensions only may merge with the next frame on writing.
struct TFramePixels {
  int Width, Height;
  const std::uint8_t* Pixels;
};

std::vector<TFramePixels> FramesWithPixels(const TGIFImage& image) {
  std::vector<TFramePixels> frames;
  for (int i = 0; i < image.Images().GetCount(); ++i) {
    const TGIFSubImage* frame = image.Images().GetImage(i);
    if (!frame->GetEmpty()) frames.push_back({frame->Width(), frame->Height(), frame->Data()});
  }
  return frames;
}

bool SamePixels(const std::vector<TFramePixels>& a, const std::vector<TFramePixels>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].Width != b[i].Width || a[i].Height != b[i].Height) return false;
    const std::size_t n = static_cast<std::size_t>(a[i].Width) * static_cast<std::size_t>(a[i].Height);
    if (std::memcmp(a[i].Pixels, b[i].Pixels, n) != 0) return false;
  }
  return true;
}

// Writes image with its compression and loads the bytes into a new document of the given compression.
// False when writing refuses the document (a pixel outside its colour table, a document without frames).
bool SaveAndReload(TGIFImage& image, TGIFCompression nextCompression, std::unique_ptr<TGIFImage>& reloaded) {
  TMemoryStream stream;
  try {
    image.SaveToStream(stream);
  } catch (const Exception&) {
    return false;
  }
  reloaded = std::make_unique<TGIFImage>(TGIFImageSettings{.Compression = nextCompression});
  reloaded->SetFrameLimits(image.FrameLimits());
  stream.SetPosition(0);
  // Our own output must load; an exception here escapes and is reported as a crash.
  reloaded->LoadFromStream(stream);
  return true;
}

// Renders every frame and the document (the screen only while it is small), ignoring our exceptions.
void RenderAll(TGIFImage& image) {
  for (int i = 0; i < image.Images().GetCount(); ++i) {
    try {
      image.Images().GetImage(i)->GetBitmap();
    } catch (const Exception&) {
    }
  }
  if (std::int64_t(image.Width()) * image.Height() > kSavePixels) return;
  try {
    image.GetBitmap();
  } catch (const Exception&) {
  }
}

void OperateOn(TGIFImage& image) {
  RenderAll(image);
  try {
    image.OptimizeColorMap();
  } catch (const Exception&) {
  }
  try {
    image.Optimize({ooCrop, ooMerge, ooCleanup, ooColorMap}, rmNone, dmNearest, 8);
  } catch (const Exception&) {
  }
  RenderAll(image);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TBytesStream stream(data, size);
  TGIFImage image(TGIFImageSettings{.Compression = gcLZW});
  image.SetFrameLimits({.MaxFramePixels = kFramePixels});
  bool loaded = true;
  try {
    image.LoadFromStream(stream);
  } catch (const Exception&) {
    // Frames read before the error stay; they are written as well.
    loaded = false;
  }
  // Skipping the sub-blocks after an end code may seek past the end of a truncated stream, which is allowed;
  // a failed load must put the position back.
  if (!loaded && stream.Position() != 0) std::abort();

  const std::vector<TFramePixels> original = FramesWithPixels(image);
  std::int64_t pixels = 0;
  for (const TFramePixels& f : original) pixels += std::int64_t(f.Width) * f.Height;
  if (pixels > kSavePixels || pixels > kSavePixelsPerByte * std::int64_t(size)) return 0;

  std::unique_ptr<TGIFImage> lzw, rle;
  if (!SaveAndReload(image, gcRLE, lzw)) return 0;
  if (!SamePixels(original, FramesWithPixels(*lzw))) std::abort();
  // The same pixels and tables were just written once; only a document whose frames held neither pixels nor
  // extensions, and so came back without frames, has nothing to write.
  if (!SaveAndReload(*lzw, gcLZW, rle)) {
    if (lzw->Images().GetCount() > 0) std::abort();
    return 0;
  }
  if (!SamePixels(original, FramesWithPixels(*rle))) std::abort();
  OperateOn(image);
  return 0;
}
