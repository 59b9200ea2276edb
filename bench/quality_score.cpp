// SPDX-License-Identifier: GPL-2.0-or-later
// Scores wallpapers against their continuous targets with the quality bench's measure (QualityBench.h) and the
// product's eye model (EyePointSpread at the default viewing: a 0.3 mm pixel seen from 300 mm, white 11 cd/m2).
//
//   quality_score LIST        LIST: lines "CROP.ppm WALLPAPER.pgm LABEL"; prints per line
//                             "LABEL wsnr_db ssim tone_error_percent pixels_off_the_four_greys"
//   quality_score --target CROP.ppm W H   prints the target's light, W x H values row by row, one a line
//   quality_score --psf                   prints the point-spread function's weights, row by row, one a line
// A failing line prints "LABEL error: reason" and the run goes on; the exit code is then 1.
#include <cstdio>
#include <exception>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "bench/QualityBench.h"

namespace {

constexpr int WallpaperWidth = 96, WallpaperHeight = 92;

int ScoreList(const std::string& listPath) {
  std::ifstream list(listPath);
  if (!list) {
    std::fprintf(stderr, "quality_score: %s: cannot be opened\n", listPath.c_str());
    return 1;
  }
  const TPointSpread psf = EyePointSpread(TViewing{});
  std::map<std::string, TLightPlane> targets;
  int status = 0;
  std::string line;
  while (std::getline(list, line)) {
    std::istringstream fields(line);
    std::string crop, wallpaperPath, label;
    if (!(fields >> crop >> wallpaperPath >> label)) continue;
    try {
      auto found = targets.find(crop);
      if (found == targets.end())
        found = targets.emplace(crop, ContinuousTarget(ReadPnm(crop), WallpaperWidth, WallpaperHeight)).first;
      int off = 0;
      const TLightPlane wallpaper = WallpaperLight(ReadPnm(wallpaperPath), &off);
      const TBenchScore score = ScoreWallpaper(wallpaper, found->second, psf);
      std::printf("%s %.4f %.5f %.4f %d\n", label.c_str(), score.Wsnr, score.Ssim, score.ToneError, off);
    } catch (const std::exception& e) {
      std::printf("%s error: %s\n", label.c_str(), e.what());
      status = 1;
    }
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::string first = argc > 1 ? argv[1] : "";
    if (first == "--psf" && argc == 2) {
      for (const double w : EyePointSpread(TViewing{}).Weights) std::printf("%.17g\n", w);
      return 0;
    }
    if (first == "--target" && argc == 5) {
      const TLightPlane target = ContinuousTarget(ReadPnm(argv[2]), std::stoi(argv[3]), std::stoi(argv[4]));
      for (const double v : target.Values) std::printf("%.17g\n", v);
      return 0;
    }
    if (argc == 2 && first[0] != '-') return ScoreList(first);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quality_score: %s\n", e.what());
    return 1;
  }
  std::fprintf(stderr, "usage: quality_score LIST | --target CROP.ppm W H | --psf\n");
  return 2;
}
