// ReduceColors on photo-like 24-bit pictures: to the four greys with Floyd-Steinberg (a 2000 x 2000 photo and a
// 96 x 92 wallpaper, the converter's own size), and octree quantization to 256 colours of a 6-megapixel photo,
// without dithering and with Floyd-Steinberg.
//
//   bench_reduce [benchmark flags]        runs the benchmarks
//   bench_reduce --write-pictures DIR     writes the pictures as DIR/<name>.ppm (binary PPM, red green blue) and
//                                         prints "name width height work" lines, work being "greys" or "colours"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "gifimage/reduction/ReduceColors.h"

namespace {

struct Picture {
  const char* Name;
  int Width, Height;
  const char* Work;  // what the peers do with it: reduce to the four greys, or quantize to 256 colours
};
constexpr Picture kPhoto2000 = {"photo-2000", 2000, 2000, "greys"};
constexpr Picture kWallpaper = {"wallpaper-96x92", 96, 92, "greys"};
constexpr Picture kPhoto6mp = {"photo-6mp", 2828, 2121, "colours"};
constexpr Picture kPictures[] = {kPhoto2000, kWallpaper, kPhoto6mp};

// Smooth gradients and soft blobs plus a little noise, like a photo: fixed seed, same picture every run.
TBitmap PhotoLike(int width, int height) {
  TBitmap bitmap(width, height, pf24bit);
  std::uint32_t state = 12345;
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = bitmap.ScanLine(y);
    const double v = double(y) / height;
    for (int x = 0; x < width; ++x) {
      const double u = double(x) / width;
      const double base[3] = {
          120 + 90 * std::sin(3.1 * u + 1.7 * v) * std::cos(2.3 * v),
          110 + 80 * std::cos(4.2 * u - 2.1 * v) + 30 * std::sin(17 * u * v),
          100 + 100 * std::sin(1.3 * u * u + 5.1 * v) * std::sin(2.9 * u),
      };
      for (int c = 0; c < 3; ++c) {
        state = state * 1664525u + 1013904223u;
        const int noise = static_cast<int>(state >> 28) - 8;  // -8..7
        row[3 * x + c] = static_cast<std::uint8_t>(std::clamp(static_cast<int>(base[c]) + noise, 0, 255));
      }
    }
  }
  return bitmap;
}

int WritePictures(const std::string& dir) {
  for (const Picture& p : kPictures) {
    const TBitmap bitmap = PhotoLike(p.Width, p.Height);
    const std::string path = dir + "/" + p.Name + ".ppm";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
      std::perror(path.c_str());
      return 1;
    }
    std::fprintf(f, "P6\n%d %d\n255\n", p.Width, p.Height);
    std::vector<std::uint8_t> rgb(3 * static_cast<std::size_t>(p.Width));
    for (int y = 0; y < p.Height; ++y) {
      const std::uint8_t* row = bitmap.ScanLine(y);
      for (int x = 0; x < p.Width; ++x)
        for (int c = 0; c < 3; ++c) rgb[3 * x + c] = row[3 * x + 2 - c];  // blue green red -> red green blue
      std::fwrite(rgb.data(), 1, rgb.size(), f);
    }
    std::fclose(f);
    std::printf("%s %d %d %s\n", p.Name, p.Width, p.Height, p.Work);
  }
  return 0;
}

// The source stays 24-bit and unchanged by a reduction, so one picture serves every iteration; the result (with
// its 8-bit store) is made and freed inside the timing, as a caller pays for it. Besides the mean, best_ms is the
// fastest single call: on a shared machine the figure that compares with a peer's best call.
void BM_ReduceColors(benchmark::State& state, Picture p, TColorReduction reduction, TDitherMode mode, int bits) {
  TBitmap source = PhotoLike(p.Width, p.Height);
  double best = std::numeric_limits<double>::infinity();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<TBitmap> result = ReduceColors(source, reduction, mode, bits, nullptr);
    benchmark::DoNotOptimize(result->Bits());
    result.reset();
    best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["megapixels"] = p.Width * double(p.Height) / 1e6;
  state.counters["best_ms"] = best;
}

void Register(const std::string& name, Picture p, TColorReduction reduction, TDitherMode mode, int bits) {
  benchmark::RegisterBenchmark((name + "/" + p.Name).c_str(), BM_ReduceColors, p, reduction, mode, bits)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--write-pictures") == 0) return WritePictures(argv[2]);
  Register("FourGreysFloydSteinberg", kPhoto2000, rmWindowsGray, dmFloydSteinberg, 2);
  Register("FourGreysFloydSteinberg", kWallpaper, rmWindowsGray, dmFloydSteinberg, 2);
  Register("Quantize256Nearest", kPhoto6mp, rmQuantize, dmNearest, 8);
  Register("Quantize256FloydSteinberg", kPhoto6mp, rmQuantize, dmFloydSteinberg, 8);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
