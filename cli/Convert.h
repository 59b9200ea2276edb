// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// korvana convert IN OUT.bmp [options] and korvana wallpack IN... -o OUT.gif [options]: the window's conversion
// and wallpack, run by the converter itself through a view that holds the settings.

#include <optional>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/Progress.h"
#include "converter/FrameTiming.h"
#include "converter/Quality.h"
#include "converter/RenderSettings.h"
#include "converter/SettingsView.h"
#include "converter/Wallpack.h"
#include "converter/WallpaperFile.h"
#include "gifimage/document/Defaults.h"
#include "platform/Graphic.h"
#include "resample/Resample.h"

// What --report-quality prints of a wallpaper: its score and the share of its pixels on each grey.
struct TWallpaperScore {
  TQualityScore Quality;
  std::string Greys;  // GreySharesText: "greys: 0 31 %, 128 40 %, ..."
  friend bool operator==(const TWallpaperScore&, const TWallpaperScore&) = default;
};
// The score of the wallpaper the converter shows (TConverter::WallpaperQuality) and its greys' shares.
TWallpaperScore WallpaperScore(TConverter& converter);

// The window's settings as the command line gives them (the defaults are a fresh window's), and what only the
// command line chooses.
struct TConvertOptions {
  // The crop origin moves the crop frame's top-left corner to those source pixels after the load, as a drag would:
  // only while the frame is active, then held inside the picture.
  TRenderSettings Render;
  TPictureLimits Limits;       // of every picture read
  TPictureReading Reading;     // --no-auto-orient, --no-colour-management
  TWallpackLimits PackLimits;  // of the wallpack written
  int Frame = 0;               // of an animated GIF, 0 for the first (see TConverter::LoadPicture)
  TResampleOptions Resample;   // threads of every resample
  // Score every wallpaper written (TConverter::WallpaperQuality) for --report-quality.
  bool ReportQuality = false;
  // The wallpack's --delays (over every frame, a project's too) and --loop; no disposals.
  TFrameTiming Timing;
  // The kind and packing of the wallpaper file (--format, --bits, ...).
  TWallpaperFileOptions File;
};

// Reads "WxH" for a wallpaper of device: 1..96 x 1..92 for the design's. Returns "" and sets width and height, or
// returns why it is refused.
std::string ParseWallpaperSize(const std::string& text, int& width, int& height,
                               const TDeviceProfile& device = DesignDevice);
// Reads "X,Y": two whole numbers, each within +-1000000000. Returns "" or why the text is refused.
std::string ParseOffset(const std::string& text, int& x, int& y);

// Converts one picture as the window does (load, place the frame, optional move, render, reduce) and writes the
// wallpaper as a Windows bitmap; GIF files need the GIF library started, as RunKorvana does. output is replaced
// only when the new file is complete. Returns false when an offset was given but the frame was not active, so the
// offset was not used. The reader's warnings, if any, are added to warnings.
// With options.ReportQuality and quality given, the wallpaper's score goes there.
bool ConvertPicture(const std::string& input, const std::string& output, const TConvertOptions& options,
                    TProgressReporter& progress, std::vector<TFileWarnings>* warnings = nullptr,
                    TWallpaperScore* quality = nullptr);

// ConvertPicture for one picture after another, with one converter set up once: the frames of an animation taken in
// order then continue from the frame before instead of reading and compositing the file from its first frame again.
class TPictureConverter {
 public:
  explicit TPictureConverter(const TConvertOptions& options);
  // ConvertPicture(input, output, the options with frame as their Frame, progress, warnings, quality).
  bool Convert(const std::string& input, int frame, const std::string& output, TProgressReporter& progress,
               std::vector<TFileWarnings>* warnings = nullptr, TWallpaperScore* quality = nullptr);

 private:
  TConvertOptions options_;
  TSettingsView view_;
  TConverter converter_;
};

// Converts every input in turn and writes their wallpapers as the frames of one GIF file, as the wallpack dialog
// saves it. A file that fails ends the run and nothing is written; with skipBad, it is named there in a warning
// line ("korvana: warning: bad.gif: Invalid GIF signature (skipped)") and left out, and only a pack without any
// picture fails. With allFrames every frame of an animated GIF is a picture of its own.
void MakeWallpackFile(const std::vector<std::string>& inputs, const std::string& output, const TConvertOptions& options,
                      TProgressReporter& progress, std::vector<TFileWarnings>* warnings = nullptr,
                      bool allFrames = false, std::ostream* skipBad = nullptr);

// Where the wallpack's frames come from and what is written besides the GIF.
struct TWallpackPlan {
  std::vector<std::string> Inputs;  // pictures, converted with the options' settings
  std::string Project;              // a project file whose frames come first ("" none)
  std::string SaveProject;          // the project of the pack written, written after it ("" none)
};

// As MakeWallpackFile, through the editable wallpack: the project's frames (each with its own settings; a missing
// source kept from the project's pack and named in missing), then the inputs with the options' settings; the GIF
// is the same file MakeWallpackFile writes for the same pictures and settings. With SaveProject, the project is
// written once the GIF is, naming output as its pack.
void MakeWallpackFromPlan(const TWallpackPlan& plan, const std::string& output, const TConvertOptions& options,
                          TProgressReporter& progress, std::vector<TFileWarnings>* warnings = nullptr,
                          std::vector<std::string>* missing = nullptr);

// --report-quality's line of a wallpaper: "quality: WSNR 19.72 dB, tone error +0.41 %, SSIM 0.823, greys: 0 31 %,
// 128 40 %, 192 20 %, 255 9 %".
std::string QualityLine(const TWallpaperScore& score);

// "korvana: warning: FILE: <first message> (and N more warnings)", a line per file that warned.
void PrintWarnings(std::ostream& err, const std::vector<TFileWarnings>& warnings);

TCommand AddConvertCommand(CLI::App& app);
TCommand AddWallpackCommand(CLI::App& app);
