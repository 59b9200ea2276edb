// SPDX-License-Identifier: GPL-2.0-or-later
// ReduceColors on photo-like 24-bit pictures: to the four greys with Floyd-Steinberg (a 2000 x 2000 photo and a
// 96 x 92 wallpaper, the converter's own size), and octree quantization to 256 colours of a 6-megapixel photo,
// without dithering and with Floyd-Steinberg. Then every dither mode, and the diffusions with strength and linear
// light, to the four greys on the 2000 x 2000 photo: ns_per_pixel of the fastest call sets each beside
// Floyd-Steinberg's. Last, direct binary search (dmDbs) to the four greys on a real photograph (tests/data/photo/
// rose.bmp) resampled to the wallpaper's 96 x 92 and to 800 x 480: its median_ms beside best_ms, and the
// passes, the changes per pixel and the eye-filtered error against the linear-light diffusion it starts from.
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
#include <utility>
#include <vector>

#include "bench/BenchPictures.h"
#include "gifimage/reduction/Dbs.h"
#include "gifimage/reduction/LinearLight.h"
#include "gifimage/reduction/ReduceColors.h"
#include "platform/Bitmap.h"
#include "resample/Resample.h"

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

int WritePictures(const std::string& dir) {
  for (const Picture& p : kPictures) {
    const TBitmap bitmap = PhotoLike(p.Width, p.Height);
    if (!WritePpm(bitmap, dir + "/" + p.Name + ".ppm")) return 1;
    std::printf("%s %d %d %s\n", p.Name, p.Width, p.Height, p.Work);
  }
  return 0;
}

// The source stays 24-bit and unchanged by a reduction, so one picture serves every iteration; the result (with
// its 8-bit store) is made and freed inside the timing, as a caller pays for it. Besides the mean, best_ms is the
// fastest single call: on a shared machine the figure that compares with a peer's best call.
void BM_ReduceColors(benchmark::State& state, Picture p, TColorReduction reduction, TDitherMode mode, int bits,
                     TDitherOptions options) {
  TBitmap source = PhotoLike(p.Width, p.Height);
  double best = std::numeric_limits<double>::infinity();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<TBitmap> result = ReduceColors(source, reduction, mode, bits, nullptr, options);
    benchmark::DoNotOptimize(result->Bits());
    result.reset();
    best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["megapixels"] = p.Width * double(p.Height) / 1e6;
  state.counters["best_ms"] = best;
  state.counters["ns_per_pixel"] = best * 1e6 / (p.Width * double(p.Height));
}

// The photograph resampled with Mitchell's filter to width x height, 24-bit.
TBitmap RosePhoto(int width, int height) {
  TBitmap rose;
  rose.LoadFromFile(std::string(KORVANA_BENCH_DATA) + "/photo/rose.bmp");
  TBitmap resized(width, height, pf24bit);
  Strecth(rose, resized, MitchellFilter, 2.0f, {.Threads = 1});
  return resized;
}

// ReduceColors with dmDbs on the resampled photograph; median_ms is the figure the method's budget is set in (at
// most 15 ms for 96 x 92 on one core). The search's own figures come from a DirectBinarySearch of the same
// problem, outside the timing.
void BM_Dbs(benchmark::State& state, int width, int height) {
  TBitmap source = RosePhoto(width, height);
  std::vector<double> times;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<TBitmap> result = ReduceColors(source, rmWindowsGray, dmDbs, 2, nullptr, {});
    benchmark::DoNotOptimize(result->Bits());
    result.reset();
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  TDbsProblem problem{width, height, {}, {0, SRGBToLinear[128], SRGBToLinear[192], 65535}};
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = source.ScanLine(y);
    for (int x = 0; x < width; ++x)
      problem.Target.push_back(LuminanceLight(row[3 * x + 2], row[3 * x + 1], row[3 * x]));
  }
  const TDbsResult search = DirectBinarySearch(problem, EyePointSpread(TViewing{}));
  state.counters["median_ms"] = times[times.size() / 2];
  state.counters["best_ms"] = times.front();
  state.counters["ns_per_pixel"] = times[times.size() / 2] * 1e6 / (width * double(height));
  state.counters["passes"] = search.Passes;
  state.counters["changes_per_pixel"] = double(search.Changes) / (width * double(height));
  state.counters["start_error"] = search.StartError;
  state.counters["error"] = search.Error;
}

void Register(const std::string& name, Picture p, TColorReduction reduction, TDitherMode mode, int bits,
              TDitherOptions options = {}) {
  benchmark::RegisterBenchmark((name + "/" + p.Name).c_str(), BM_ReduceColors, p, reduction, mode, bits, options)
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
  const std::pair<const char*, TDitherMode> modes[] = {
      {"Nearest", dmNearest}, {"FloydSteinberg", dmFloydSteinberg}, {"Stucki", dmStucki}, {"Sierra", dmSierra},
      {"JaJuNi", dmJaJuNI},   {"SteveArche", dmSteveArche},         {"Burkes", dmBurkes}, {"Atkinson", dmAtkinson},
      {"Sierra2", dmSierra2}, {"SierraLite", dmSierraLite},         {"Bayer4", dmBayer4}, {"Bayer8", dmBayer8},
  };
  for (const auto& [name, mode] : modes) {
    Register(std::string("FourGreys") + name, kPhoto2000, rmWindowsGray, mode, 2);
    if (mode == dmNearest) continue;
    if (mode != dmBayer4 && mode != dmBayer8)
      Register(std::string("FourGreys") + name + "Strength50", kPhoto2000, rmWindowsGray, mode, 2, {.Strength = 50});
    Register(std::string("FourGreys") + name + "Linear", kPhoto2000, rmWindowsGray, mode, 2, {.LinearLight = true});
  }
  Register("Quantize256FloydSteinbergLinear", kPhoto6mp, rmQuantize, dmFloydSteinberg, 8, {.LinearLight = true});
  for (const auto& [width, height] : {std::pair{96, 92}, std::pair{800, 480}}) {
    benchmark::RegisterBenchmark(("FourGreysDbs/rose-" + std::to_string(width) + "x" + std::to_string(height)).c_str(),
                                 BM_Dbs, width, height)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
