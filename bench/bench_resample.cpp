// SPDX-License-Identifier: GPL-2.0-or-later
// Strecth with Lanczos3 shrinking photo-like 24-bit pictures of 1, 6 and 24 megapixels to fit 249 x 281, the way
// the converter shrinks a picture for its view, and the bare multiply-add floor of the same work; and the
// wallpaper's frame of a 24-megapixel picture on one thread and on all (threads:0).
//
//   bench_resample [benchmark flags]        runs the benchmarks
//   bench_resample --write-pictures DIR     writes the pictures as DIR/photo-<n>mp.ppm (binary PPM, red green
//                                           blue) and prints "name width height dest-width dest-height" lines

// GCC 12 warns inside its own AVX-512 headers (their deliberately undefined operands).
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <benchmark/benchmark.h>
#include <immintrin.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/BenchPictures.h"
#include "resample/Resample.h"
#include "resample/ResampleDetail.h"

namespace {

struct Picture {
  const char* Name;
  int Width, Height;  // 4:3
};
constexpr Picture kPictures[] = {{"photo-1mp", 1155, 866}, {"photo-6mp", 2828, 2121}, {"photo-24mp", 5657, 4243}};

// The size that fits 249 x 281 with the aspect ratio kept.
void FitView(int width, int height, int& dw, int& dh) {
  const double scale = std::min(249.0 / width, 281.0 / height);
  dw = std::max(1, static_cast<int>(std::lround(width * scale)));
  dh = std::max(1, static_cast<int>(std::lround(height * scale)));
}

int WritePictures(const std::string& dir) {
  for (const Picture& p : kPictures) {
    const TBitmap bitmap = PhotoLike(p.Width, p.Height);
    if (!WritePpm(bitmap, dir + "/" + p.Name + ".ppm")) return 1;
    int dw, dh;
    FitView(p.Width, p.Height, dw, dh);
    std::printf("%s %d %d %d %d\n", p.Name, p.Width, p.Height, dw, dh);
  }
  return 0;
}

void BM_Strecth(benchmark::State& state, Picture p) {
  TBitmap source = PhotoLike(p.Width, p.Height);
  int dw, dh;
  FitView(p.Width, p.Height, dw, dh);
  TBitmap dest(dw, dh, pf24bit);
  for (auto _ : state) {
    Strecth(source, dest, Lanczos3Filter, 3.0f);
    benchmark::DoNotOptimize(dest.Bits());
  }
  state.counters["megapixels"] = p.Width * double(p.Height) / 1e6;
}

// The wallpaper's render of a 6000 x 4000 picture fit by height: its 4174 x 4000 frame to 96 x 92, read in place,
// on one thread and on every core.
void BM_StrecthFrame(benchmark::State& state) {
  TBitmap source = PhotoLike(6000, 4000);
  const TRect frame{913, 0, 913 + 4174, 4000};
  TBitmap dest(96, 92, pf24bit);
  TResampleOptions options;
  options.Threads = static_cast<int>(state.range(0));
  for (auto _ : state) {
    StrecthArea(source, frame, dest, Lanczos3Filter, 3.0f, options);
    benchmark::DoNotOptimize(dest.Bits());
  }
}

// The multiply-adds Strecth performs for the picture: every list entry once per channel of every row (horizontal)
// or of every destination byte (vertical).
std::int64_t TapCount(const Picture& p) {
  int dw, dh;
  FitView(p.Width, p.Height, dw, dh);
  const auto h = resample_detail::BuildContributors(p.Width, dw, Lanczos3Filter, 3.0f);
  const auto v = resample_detail::BuildContributors(p.Height, dh, Lanczos3Filter, 3.0f);
  return std::int64_t(h.Entries.size()) * 3 * p.Height + std::int64_t(v.Entries.size()) * 3 * dw;
}

// The floor: as many float fused multiply-adds, 16 lanes wide, from data in the first-level cache, with enough
// independent sums to hide the latency. No loading of bytes, no transposing, no rounding to bytes.
__attribute__((target("avx512f"))) float MultiplyAddFloor(std::int64_t taps, const float* data) {
  __m512 acc[8];
  for (__m512& a : acc) a = _mm512_setzero_ps();
  const __m512 w = _mm512_set1_ps(0.999f);
  for (std::int64_t n = 0; n < taps; n += 16 * 8) {
    const float* p = data + (n & 4095);
    for (int k = 0; k < 8; ++k) acc[k] = _mm512_fmadd_ps(_mm512_loadu_ps(p + 16 * k), w, acc[k]);
  }
  __m512 sum = acc[0];
  for (int k = 1; k < 8; ++k) sum = _mm512_add_ps(sum, acc[k]);
  return _mm512_reduce_add_ps(sum);
}

void BM_MultiplyAddFloor(benchmark::State& state, Picture p) {
  if (!__builtin_cpu_supports("avx512f")) {
    state.SkipWithError("no AVX-512");
    return;
  }
  const std::int64_t taps = TapCount(p);
  std::vector<float> data(4096 + 128, 1.0f);
  for (auto _ : state) benchmark::DoNotOptimize(MultiplyAddFloor(taps, data.data()));
  state.counters["megataps"] = taps / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--write-pictures") == 0) return WritePictures(argv[2]);
  for (const Picture& p : kPictures) {
    benchmark::RegisterBenchmark((std::string("Strecth/") + p.Name).c_str(), BM_Strecth, p)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark((std::string("MultiplyAddFloor/") + p.Name).c_str(), BM_MultiplyAddFloor, p)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  benchmark::RegisterBenchmark("StrecthFrame/frame-24mp/threads", BM_StrecthFrame)
      ->Arg(1)
      ->Arg(0)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
