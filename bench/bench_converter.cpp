// SPDX-License-Identifier: GPL-2.0-or-later
// The converter on a 24-megapixel photo-like picture (6000 x 4000) and a 96 x 92 wallpaper:
//   LoadPicture     "Open": read the bitmap file, shrink it for display (Lanczos3), place the frame, render with
//                   Lanczos3 on the black background and reduce to the four greys with Floyd-Steinberg
//   DragMove        one mouse move of a drag: clamp, fast unfiltered copy, LumaPreview (target under 1 ms)
//   ReduceWallpaper the full render of a settled change (target under 5 ms)
//   RenderComparison "Compare...": the sheet of every filter x every dithering method (target under 300 ms)
//   Render800x480   the full render of a settled change for the 7.5" four-grey panel (converter/DevicePresets.h),
//                   its 800 x 480 wallpaper, with Floyd-Steinberg (FloydSteinberg) and with direct binary search
//                   in the device's light (Dbs, the best preset's method)
// Fit height is used, so that the frame is active and the drag moves it.
//
//   bench_converter [benchmark flags]       runs the benchmarks (the picture is written to a temporary file once)
//   bench_converter --write-picture FILE [W H]
//                                           writes the picture (or one of W x H) as a 24-bit Windows bitmap and
//                                           prints "width height displayWidth displayHeight cropLeft cropTop
//                                           cropRight cropBottom destLeft destTop destRight destBottom" for the peers

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>

#include "bench/BenchPictures.h"
#include "converter/Converter.h"
#include "converter/DevicePresets.h"
#include "converter/SettingsView.h"
#include "converter/Wallpack.h"
#include "gifimage/document/Defaults.h"

namespace {

constexpr int PictureWidth = 6000;
constexpr int PictureHeight = 4000;
constexpr int Fitting = 1;  // fit height

std::string PicturePath() {
  static const std::string path = [] {
    std::string file =
        (std::filesystem::temp_directory_path() / ("korvana-bench-photo-24mp-" + std::to_string(::getpid()) + ".bmp"))
            .string();
    PhotoLike(PictureWidth, PictureHeight).SaveToFile(file);
    return file;
  }();
  return path;
}

// Times each iteration with the wall clock and keeps the fastest as best_ms, the figure compared with a peer.
template <class Fn>
void Timed(benchmark::State& state, Fn&& fn) {
  double best = std::numeric_limits<double>::infinity();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    fn();
    best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["best_ms"] = best;
}

struct Loaded {
  TSettingsView View;
  TConverter Converter{View};
  Loaded() {
    View.Fitting = Fitting;
    Converter.FormCreate(dmFloydSteinberg);
    Converter.LoadPicture(PicturePath());
  }
};

void BM_LoadPicture(benchmark::State& state) {
  TSettingsView view;
  view.Fitting = Fitting;
  TConverter converter(view);
  converter.FormCreate(dmFloydSteinberg);
  const std::string file = PicturePath();
  Timed(state, [&] { converter.LoadPicture(file); });
  state.counters["megapixels"] = PictureWidth * double(PictureHeight) / 1e6;
}

void BM_DragMove(benchmark::State& state) {
  Loaded loaded;
  TConverter& c = loaded.Converter;
  c.PaintBox1MouseDown(mbLeft, 100, 100);
  int x = 100;
  Timed(state, [&] {
    x = x == 100 ? 101 : 100;  // back and forth by one paint-box pixel: the frame moves and is clamped
    c.PaintBox1MouseMove(x, 100);
  });
  benchmark::DoNotOptimize(c.Wallpaper().Bits());
}

void BM_ReduceWallpaper(benchmark::State& state) {
  Loaded loaded;
  Timed(state, [&] { loaded.Converter.ReduceWallpaper(); });
  benchmark::DoNotOptimize(loaded.Converter.Wallpaper().Bits());
}

void BM_RenderComparison(benchmark::State& state) {
  Loaded loaded;
  std::size_t tiles = 0;
  Timed(state, [&] { tiles = loaded.Converter.RenderComparison().size(); });
  state.counters["tiles"] = static_cast<double>(tiles);
}

// ReduceWallpaper at 800 x 480 for the 7.5" panel with method.
void BM_Render800x480(benchmark::State& state, TDitherMode method) {
  TSettingsView view;
  TConverter converter(view);
  TRenderSettings settings;
  settings.Device = DevicePresetNamed("epd-7.5")->Device;
  settings.WallWidth = 800;
  settings.WallHeight = 480;
  settings.Fitting = Fitting;
  settings.DitherMode = method;
  settings.DitherOptions.LinearLight = method == dmDbs;
  ConfigureHeadless(view, converter, settings);
  converter.LoadPicture(PicturePath());
  Timed(state, [&] { converter.ReduceWallpaper(); });
  benchmark::DoNotOptimize(converter.Wallpaper().Bits());
  state.counters["pixels"] = 800.0 * 480.0;
}

int WritePicture(const std::string& file, int width, int height) {
  PhotoLike(width, height).SaveToFile(file);
  TSettingsView view;
  view.Fitting = Fitting;
  TPictureLimits limits;
  limits.MaxPixels = std::max(limits.MaxPixels, std::int64_t(width) * height);
  TConverter converter(view, limits);
  converter.FormCreate(dmFloydSteinberg);
  converter.LoadPicture(file);
  const TRect& crop = converter.CropRect;
  const TRect& dest = converter.DestRect;
  std::printf("%d %d %d %d %d %d %d %d %d %d %d %d\n", width, height, converter.DisplayBitmap().Width(),
              converter.DisplayBitmap().Height(), crop.Left, crop.Top, crop.Right, crop.Bottom, dest.Left, dest.Top,
              dest.Right, dest.Bottom);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  GIFImageInitialize();
  if (argc == 3 && std::strcmp(argv[1], "--write-picture") == 0)
    return WritePicture(argv[2], PictureWidth, PictureHeight);
  if (argc == 5 && std::strcmp(argv[1], "--write-picture") == 0)
    return WritePicture(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
  benchmark::RegisterBenchmark("LoadPicture/photo-24mp", BM_LoadPicture)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->MinTime(2.0);
  benchmark::RegisterBenchmark("DragMove/photo-24mp", BM_DragMove)->Unit(benchmark::kMicrosecond)->UseRealTime();
  benchmark::RegisterBenchmark("ReduceWallpaper/photo-24mp", BM_ReduceWallpaper)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("RenderComparison/photo-24mp", BM_RenderComparison)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("Render800x480/FloydSteinberg", BM_Render800x480, dmFloydSteinberg)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("Render800x480/Dbs", BM_Render800x480, dmDbs)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  std::filesystem::remove(PicturePath(), ignored);
  return 0;
}
