// SPDX-License-Identifier: GPL-2.0-or-later
// GIF reading and writing of whole documents from and to memory: a 2000 x 2000 photo-like picture quantized to
// 256 colours (one frame, local colour table) and a 100-frame 96 x 92 animation in the four greys (global table),
// the converter's own kind of file. Decoding is TGIFImage::LoadFromStream; encoding is SaveToStream with the LZW
// and with the RLE encoder.
//
//   bench_gif [benchmark flags]        runs the benchmarks
//   bench_gif --write-pictures DIR     writes the pictures as DIR/<name>.gif with our LZW encoder and prints
//                                      "name width height frames" lines; the peers decode and re-encode these

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchPictures.h"
#include "gifimage/GIFImage.h"
#include "gifimage/reduction/ReduceColors.h"

namespace {

struct Picture {
  const char* Name;
  int Width, Height, Frames;
};
constexpr Picture kPhoto = {"photo-2000", 2000, 2000, 1};
constexpr Picture kAnimation = {"anim-96x92x100", 96, 92, 100};
constexpr Picture kPictures[] = {kPhoto, kAnimation};

// A frame of the document with its pixels copied from an 8-bit bitmap (window at column x0) and, when local,
// the bitmap's first `colors` table entries as its local table.
void AddFrame(TGIFImage& image, const TBitmap& bitmap, int x0, int width, int colors, bool local) {
  auto frame = std::make_unique<TGIFSubImage>(&image);
  frame->ImageDescriptor().Width = static_cast<std::uint16_t>(width);
  frame->ImageDescriptor().Height = static_cast<std::uint16_t>(bitmap.Height());
  frame->NewImage();
  for (int y = 0; y < bitmap.Height(); ++y)
    std::memcpy(frame->Data() + static_cast<std::size_t>(y) * width, bitmap.ScanLine(y) + x0,
                static_cast<std::size_t>(width));
  if (local) {
    for (int i = 0; i < colors; ++i) {
      const TPaletteEntry& e = bitmap.ColorTable()[static_cast<std::size_t>(i)];
      frame->ColorMap().Add(RGB(e.peRed, e.peGreen, e.peBlue));
    }
  }
  image.Images().Add(std::move(frame));
}

// The photo reduced by our octree quantizer without dithering; the animation is a 96 x 92 window sliding one
// column per frame over a wider photo reduced to the four greys with Floyd-Steinberg (indexes 0-3).
std::unique_ptr<TGIFImage> MakeDocument(const Picture& p, TGIFCompression compression) {
  auto image = std::make_unique<TGIFImage>(TGIFImageSettings{.Compression = compression});
  image->Header().ScreenDescriptor().ScreenWidth = static_cast<std::uint16_t>(p.Width);
  image->Header().ScreenDescriptor().ScreenHeight = static_cast<std::uint16_t>(p.Height);
  if (p.Frames == 1) {
    TBitmap photo = PhotoLike(p.Width, p.Height);
    std::unique_ptr<TBitmap> reduced = ReduceColors(photo, rmQuantize, dmNearest, 8, nullptr);
    AddFrame(*image, *reduced, 0, p.Width, static_cast<int>(std::min<std::size_t>(256, reduced->ColorTable().size())),
             true);
  } else {
    TBitmap photo = PhotoLike(p.Width + p.Frames - 1, p.Height);
    std::unique_ptr<TBitmap> reduced = ReduceColors(photo, rmWindowsGray, dmFloydSteinberg, 2, nullptr);
    for (int i = 0; i < 4; ++i) {
      const TPaletteEntry& e = reduced->ColorTable()[static_cast<std::size_t>(i)];
      image->Header().ColorMap().Add(RGB(e.peRed, e.peGreen, e.peBlue));
    }
    for (int f = 0; f < p.Frames; ++f) AddFrame(*image, *reduced, f, p.Width, 4, false);
  }
  return image;
}

std::vector<std::uint8_t> Encoded(TGIFImage& image) {
  TMemoryStream stream;
  image.SaveToStream(stream);
  return stream.Release();
}

int WritePictures(const std::string& dir) {
  for (const Picture& p : kPictures) {
    const std::vector<std::uint8_t> bytes = Encoded(*MakeDocument(p, gcLZW));
    const std::string path = dir + "/" + p.Name + ".gif";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
      std::perror(path.c_str());
      return 1;
    }
    std::printf("%s %d %d %d\n", p.Name, p.Width, p.Height, p.Frames);
  }
  return 0;
}

// Besides the mean, best_ms is the fastest single call: on a shared machine the figure that compares with a
// peer's best call.
template <class Work>
void Timed(benchmark::State& state, const Picture& p, std::size_t bytes, Work&& work) {
  double best = std::numeric_limits<double>::infinity();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    work();
    best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["megapixels"] = double(p.Width) * p.Height * p.Frames / 1e6;
  state.counters["gif_bytes"] = double(bytes);
  state.counters["best_ms"] = best;
}

// The file as our LZW encoder writes it, read into a fresh document each time (freed inside the timing, as a
// caller pays for it).
void BM_Decode(benchmark::State& state, Picture p) {
  const std::vector<std::uint8_t> bytes = Encoded(*MakeDocument(p, gcLZW));
  Timed(state, p, bytes.size(), [&] {
    TBytesStream stream(bytes.data(), bytes.size());
    TGIFImage image;
    image.LoadFromStream(stream);
    benchmark::DoNotOptimize(image.Images().GetImage(0)->Data());
  });
}

void BM_Encode(benchmark::State& state, Picture p, TGIFCompression compression) {
  std::unique_ptr<TGIFImage> image = MakeDocument(p, compression);
  const std::size_t size = Encoded(*image).size();
  Timed(state, p, size, [&] {
    TMemoryStream stream;
    image->SaveToStream(stream);
    benchmark::DoNotOptimize(stream.Memory());
  });
}

template <class... Args>
void Register(const std::string& name, const Picture& p, void (*fn)(benchmark::State&, Picture, Args...),
              Args... args) {
  benchmark::RegisterBenchmark((name + "/" + p.Name).c_str(), fn, p, args...)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--write-pictures") == 0) return WritePictures(argv[2]);
  for (const Picture& p : kPictures) {
    Register("Decode", p, BM_Decode);
    Register("EncodeLZW", p, BM_Encode, gcLZW);
    Register("EncodeRLE", p, BM_Encode, gcRLE);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
