// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// korvana convert IN... --output-dir DIR: many pictures, one wallpaper each with the same settings, converted by
// several workers at once. Each worker converts whole files with a converter of its own; the settings reach it as
// values, so workers share nothing that changes.

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "cli/Convert.h"
#include "cli/Progress.h"

// What to do with an output file that exists already.
enum TExistingOutput : std::uint8_t {
  eoRefuse,     // the input fails with a message naming the file; nothing is written
  eoSkip,       // the input is left out and counted as skipped
  eoOverwrite,  // replaced once the new file is complete
};

// How a batch is planned and run.
struct TBatchSettings {
  std::string OutputDir;
  // The output's file name: {stem} is the input's name without its last extension, {frame} the frame number
  // (three digits at least, from 000). Its extension chooses the wallpaper's kind, as convert's OUT does.
  std::string NameTemplate = "{stem}.bmp";
  bool Recursive = false;  // a directory among the inputs gives the pictures below it
  int Jobs = 0;            // workers, 1 to MaxBatchJobs; 0 for one per processor core
  TExistingOutput Existing = eoRefuse;
  // Frames of animated GIFs: every frame (one wallpaper each), or only frame Frame (0 is the first).
  bool AllFrames = false;
  int Frame = 0;
};

// The most workers a batch runs at once (each may hold a temporary file; see InstallTemporaryFileCleanup).
inline constexpr int MaxBatchJobs = 64;

// One wallpaper to make.
struct TBatchJob {
  std::string Input;  // as given, or as found below a directory given
  int Frame = 0;
  std::string Output;   // OutputDir joined with the expanded template; "" when the input failed before planning
  std::string Refusal;  // why the job fails without being converted ("" for none): a whole error line's message
  bool Skip = false;    // the output exists and eoSkip keeps it
  // The next frame of the job before's animation: one worker takes a file's frames together, in order, so that each
  // continues from the one before.
  bool NextFrame = false;
};

// "" when the template makes a usable name, else why not: a placeholder other than {stem} and {frame}, a "/" (the
// name is a file in OutputDir), an extension no wallpaper is written as, or, with every frame asked for, no
// {frame} (the frames would collide).
std::string CheckNameTemplate(const std::string& nameTemplate, bool allFrames);
// The template with its placeholders filled in.
std::string ExpandNameTemplate(const std::string& nameTemplate, const std::string& stem, int frame);

// The jobs of a batch, in the order of the inputs (a directory's pictures sorted by path): each input (each of its
// frames with AllFrames) its job. A directory without Recursive, a directory below an input that cannot be read
// (named as Input, in path order among the pictures), a GIF whose frames cannot be counted, an output that an earlier
// job already has (under any name: FileIdentity), an output that is one of the batch's pictures (unless eoSkip keeps
// it), or an existing output under eoRefuse give a job with its Refusal.
std::vector<TBatchJob> PlanBatch(const std::vector<std::string>& inputs, const TBatchSettings& settings,
                                 const TPictureLimits& limits);

struct TBatchReport {
  std::size_t Converted = 0;
  std::size_t Skipped = 0;
  // An error line's message for each job that failed ("bad.jpg: JPEG image is not valid"; a failed write names the
  // picture, then the wallpaper and why), in job order.
  std::vector<std::string> Failures;
  std::vector<TFileWarnings> Warnings;  // in job order
  // With TConvertOptions::ReportQuality: each wallpaper written and its score, in job order.
  std::vector<std::pair<std::string, TWallpaperScore>> Qualities;
  double Seconds = 0;
};

// Runs the jobs on `workers` threads (at least 1), each converting whole files with options (Frame from the job;
// one resampling thread per worker). A failure does not stop the others. progress gets one line: files done of
// the total and the file under way; it is only used under a lock. clock times the whole run.
TBatchReport RunBatch(const std::vector<TBatchJob>& jobs, const TConvertOptions& options, int workers,
                      TProgressReporter& progress, const TProgressClock& clock = {});

// The error lines of the failures and the warnings (stderr), the scores of the wallpapers written
// ("walls/a.bmp: quality: WSNR 19.72 dB, ...", out, also when quiet), then, unless quiet, one summary line (out):
// "5 files: 3 converted, 1 skipped, 1 failed in 2.4 s".
void PrintBatchReport(std::ostream& out, std::ostream& err, const TBatchReport& report, std::size_t total, bool quiet);
