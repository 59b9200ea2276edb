// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/Batch.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <sstream>
#include <thread>

#include "cli/Outputs.h"
#include "converter/Converter.h"
#include "converter/WallpaperFile.h"
#include "platform/Errors.h"
#include "platform/Graphic.h"
#include "platform/LetterCase.h"

namespace fs = std::filesystem;

namespace {

// The file name without its directory and its last extension ("photo" of "dir/photo.jpg", ".wall" of ".wall").
std::string StemOf(const std::string& input) {
  const fs::path name = fs::path(input).filename();
  const std::string stem = name.stem().string();
  return stem.empty() ? name.string() : stem;
}

// The extensions of the pictures every command reads, lower case without the dot.
std::vector<std::string> PictureExtensions() {
  std::vector<std::string> extensions;
  for (const TPicture::FileFormat& format : TPicture::FileFormats()) extensions.push_back(LowerCase(format.Extension));
  return extensions;
}

// A picture found below a directory, or a directory below it that could not be read through.
struct TFound {
  std::string Path;
  std::string Error;  // "" for a picture, else the error line's message
  bool operator<(const TFound& other) const { return Path < other.Path; }
};

// The pictures below a directory, by extension (letter case not counting), and each directory (the one given too)
// that could not be read through, sorted by path. Links to directories are not followed (links to files are). A
// file whose kind cannot be told (a folder that may be listed but not entered) is taken when its name is a
// picture's: reading it then fails, naming it.
std::vector<TFound> PicturesBelow(const std::string& directory) {
  const std::vector<std::string> extensions = PictureExtensions();
  const auto isPicture = [&](const fs::path& path) {
    std::string extension = LowerCase(path.extension().string());
    return extension.size() >= 2 &&
           std::find(extensions.begin(), extensions.end(), extension.substr(1)) != extensions.end();
  };
  std::vector<TFound> found;
  std::vector<fs::path> pending = {directory};
  while (!pending.empty()) {
    const fs::path folder = std::move(pending.back());
    pending.pop_back();
    std::error_code code;
    for (fs::directory_iterator it(folder, code), end; !code && it != end; it.increment(code)) {
      std::error_code typeCode;
      if (it->is_symlink(typeCode) || !it->is_directory(typeCode)) {
        typeCode.clear();
        const bool file = it->is_regular_file(typeCode);
        if ((file || typeCode) && isPicture(it->path())) found.push_back({it->path().string(), ""});
      } else {
        pending.push_back(it->path());
      }
    }
    if (code) {
      found.push_back({folder.string(), "Cannot open directory \"" + folder.string() + "\". " + code.message() +
                                            "; the pictures in it are not converted"});
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

std::string FrameText(int frame) {
  char text[16];
  // Pads to three digits without cutting: 7 gives "007", 1234 gives "1234".
  std::snprintf(text, sizeof text, "%03d", frame);
  return text;
}

// Looks at the name itself without following a link, so a dangling symbolic link counts as
// existing. A status that cannot be read counts as absent.
bool Exists(const std::string& name) {
  std::error_code code;
  return fs::symlink_status(name, code).type() != fs::file_type::not_found && !code;
}

double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// Goes through the template once and never rescans inserted text, so a stem that itself contains
// "{frame}" stays as it is. "{stem}-{frame}.png" with "cat" and 7 gives "cat-007.png".
std::string ExpandNameTemplate(const std::string& nameTemplate, const std::string& stem, int frame) {
  std::string name;
  for (std::size_t i = 0; i < nameTemplate.size();) {
    if (nameTemplate.compare(i, 6, "{stem}") == 0) {
      name += stem;
      i += 6;
    } else if (nameTemplate.compare(i, 7, "{frame}") == 0) {
      name += FrameText(frame);
      i += 7;
    } else {
      name += nameTemplate[i++];
    }
  }
  return name;
}

std::string CheckNameTemplate(const std::string& nameTemplate, bool allFrames) {
  // A stem or frame cannot bring braces or a slash in: only the template's own text is looked at.
  const std::string bare = ExpandNameTemplate(nameTemplate, "", 0);
  if (bare.find_first_of("{}") != std::string::npos)
    return "name template \"" + nameTemplate + "\" has a placeholder other than {stem} and {frame}";
  if (nameTemplate.find('/') != std::string::npos)
    return "name template \"" + nameTemplate + "\" names a file in the output directory and cannot hold \"/\"";
  if (allFrames && nameTemplate.find("{frame}") == std::string::npos)
    return "name template \"" + nameTemplate + "\" needs {frame} with --frame all, or the frames' names collide";
  const std::string sample = ExpandNameTemplate(nameTemplate, "picture", 0);
  if (sample.empty() || sample == "." || sample == "..")
    return "name template \"" + nameTemplate + "\" makes no file name";
  if (!WallpaperFileKind(sample))
    return "name template \"" + nameTemplate + "\" makes \"" + sample +
           "\", which is not a wallpaper kind; use a name ending in .bmp, .png, .gif, .raw, .h or .pgm";
  return "";
}

namespace {

// The jobs of one picture: one, or with AllFrames one per frame; a GIF whose frames cannot be counted gives one
// refused job.
void AddPictureJobs(std::vector<TBatchJob>& jobs, const std::string& input, const TBatchSettings& settings,
                    const TPictureLimits& limits) {
  int frames = 1;
  if (settings.AllFrames) {
    try {
      frames = std::max(TConverter::PictureFrameCount(input, limits), 1);
    } catch (const std::exception& e) {
      jobs.push_back({input, 0, "", e.what(), false});
      return;
    }
  }
  for (int i = 0; i < frames; ++i) {
    const int frame = settings.AllFrames ? i : settings.Frame;
    const std::string name = ExpandNameTemplate(settings.NameTemplate, StemOf(input), frame);
    // A stem of dots ("..." of "...png") can leave no name, or one of the folder itself.
    if (name.empty() || name == "." || name == "..") {
      std::string why = input + ": the name template \"";
      why.append(settings.NameTemplate).append("\" makes \"").append(name).append("\" of it, which is no file name");
      jobs.push_back({input, frame, "", std::move(why), false, i > 0});
      continue;
    }
    jobs.push_back({input, frame, (fs::path(settings.OutputDir) / name).lexically_normal().string(), "", false, i > 0});
  }
}

// The jobs of the inputs in their order, a directory's pictures in path order, before any output is compared.
std::vector<TBatchJob> InputJobs(const std::vector<std::string>& inputs, const TBatchSettings& settings,
                                 const TPictureLimits& limits) {
  std::vector<TBatchJob> jobs;
  for (const std::string& input : inputs) {
    std::error_code code;
    if (!fs::is_directory(input, code)) {
      AddPictureJobs(jobs, input, settings, limits);
    } else if (!settings.Recursive) {
      jobs.push_back({input, 0, "", input + ": Is a directory; --recursive converts the pictures below it", false});
    } else {
      for (const TFound& found : PicturesBelow(input)) {
        if (found.Error.empty())
          AddPictureJobs(jobs, found.Path, settings, limits);
        else
          jobs.push_back({found.Path, 0, "", found.Error, false});
      }
    }
  }
  return jobs;
}

// The inputs of the planned jobs by what tells files apart (FileIdentity), so that no wallpaper is written over a
// picture of the batch: identity -> the input.
std::map<std::string, std::string> BatchPictures(const std::vector<TBatchJob>& jobs) {
  std::map<std::string, std::string> pictures;
  for (const TBatchJob& job : jobs) {
    if (job.Output.empty()) continue;
    const std::string identity = FileIdentity(job.Input, false);
    if (!identity.empty()) pictures.emplace(identity, job.Input);
  }
  return pictures;
}

// Refuses each job whose output an earlier job has or that is a picture of the batch, and refuses or skips one whose
// output exists, as settings.Existing says.
void SettleOutputs(std::vector<TBatchJob>& jobs, const TBatchSettings& settings) {
  const std::map<std::string, std::string> pictures = BatchPictures(jobs);
  std::map<std::string, std::size_t> owners;  // output name or identity -> the first job that has it
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    TBatchJob& job = jobs[i];
    if (!job.Refusal.empty()) continue;
    const std::string identity = FileIdentity(job.Output, true);
    const auto [owner, first] = owners.emplace(identity.empty() ? job.Output : identity, i);
    const auto picture = pictures.find(identity);
    if (!first) {
      job.Refusal = job.Input + ": " + job.Output + " is also the output of " + jobs[owner->second].Input +
                    "; nothing is written for this one (--name-template can tell them apart)";
    } else if (picture != pictures.end() && settings.Existing != eoSkip) {
      job.Refusal = job.Input + ": " + job.Output +
                    (picture->second == job.Input ? " is the picture itself" : " is the picture " + picture->second) +
                    "; nothing is written for this one";
    } else if (Exists(job.Output)) {
      if (settings.Existing == eoSkip) job.Skip = true;
      if (settings.Existing == eoRefuse)
        job.Refusal =
            job.Input + ": " + job.Output + " exists; --overwrite replaces it, --skip-existing leaves it and goes on";
    }
  }
}

}  // namespace

std::vector<TBatchJob> PlanBatch(const std::vector<std::string>& inputs, const TBatchSettings& settings,
                                 const TPictureLimits& limits) {
  std::vector<TBatchJob> jobs = InputJobs(inputs, settings, limits);
  SettleOutputs(jobs, settings);
  return jobs;
}

namespace {

enum TOutcome : std::uint8_t { oConverted, oSkipped, oFailed };

// What became of a job.
struct TJobResult {
  TOutcome Outcome = oFailed;
  std::string Message;  // the error line's message of a failure
  std::vector<TFileWarnings> Warnings;
  std::optional<TWallpaperScore> Quality;  // with TConvertOptions::ReportQuality, of a wallpaper written
};

using TJobRun = std::pair<std::size_t, std::size_t>;  // first job, end

// The runs of jobs a worker takes together (a job and the frames that follow it). Several workers take the largest
// files first, so that none is left with a large picture at the end while the others wait; one takes them in
// order.
std::vector<TJobRun> JobRuns(const std::vector<TBatchJob>& jobs, int workers) {
  const std::size_t total = jobs.size();
  std::vector<TJobRun> runs;
  for (std::size_t first = 0, end; first < total; first = end) {
    end = first + 1;
    while (end < total && jobs[end].NextFrame) ++end;
    runs.push_back({first, end});
  }
  if (workers > 1) {
    std::vector<std::uintmax_t> sizes(total, 0);
    for (const auto& [first, end] : runs) {
      std::error_code code;
      const std::uintmax_t size = jobs[first].Refusal.empty() ? fs::file_size(jobs[first].Input, code) : 0;
      sizes[first] = code ? 0 : size;
    }
    std::stable_sort(runs.begin(), runs.end(),
                     [&](const auto& a, const auto& b) { return sizes[a.first] > sizes[b.first]; });
  }
  return runs;
}

// One job into result: its refusal, its skip, or its conversion by converter (made at the run's first conversion,
// so that a run's frames continue from the one before). Nothing is thrown: a failure is the result's message.
void RunJob(const TBatchJob& job, const TConvertOptions& options, std::optional<TPictureConverter>& converter,
            TProgressReporter& quiet, TJobResult& result) {
  if (!job.Refusal.empty()) {
    result.Message = job.Refusal;
    return;
  }
  if (job.Skip) {
    result.Outcome = oSkipped;
    return;
  }
  try {
    if (!converter) converter.emplace(options);
    TWallpaperScore quality;
    converter->Convert(job.Input, job.Frame, job.Output, quiet, &result.Warnings, &quality);
    result.Outcome = oConverted;
    if (options.ReportQuality) result.Quality = quality;
  } catch (EWriteError& e) {
    e.NameFile(job.Input);  // the message names the wallpaper
    result.Message = e.what();
  } catch (const std::bad_alloc&) {
    result.Message = job.Input + ": " + SOutOfMemory;
  } catch (const std::exception& e) {
    result.Message = e.what();
  } catch (...) {
    // Nothing may leave a worker's thread: that would end the program.
    result.Message = job.Input + ": unexpected failure";
  }
}

// The workers of a batch: they take runs of jobs in turn, each job's result in its own slot, and share one progress
// line, which only they touch while they run.
class TBatchWorkers {
 public:
  TBatchWorkers(const std::vector<TBatchJob>& jobs, std::vector<TJobRun> runs, TProgressReporter& progress)
      : jobs_(jobs), runs_(std::move(runs)), results_(jobs.size()), progress_(progress) {}

  // "Converting 3/10 photo.jpg"; current "" leaves the file out.
  std::string Line(const std::string& current) const {
    return "Converting " + std::to_string(done_) + "/" + std::to_string(jobs_.size()) + (current.empty() ? "" : " ") +
           current;
  }

  // Runs count workers (the calling thread alone when count is 1) until every run is done.
  void Run(const TConvertOptions& options, int count) {
    if (count == 1) {
      Work(options);
      return;
    }
    std::vector<std::thread> threads;
    threads.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) threads.emplace_back([this, &options] { Work(options); });
    for (std::thread& thread : threads) thread.join();
  }

  std::vector<TJobResult>& Results() { return results_; }

 private:
  // One worker: takes the next run until none is left, with a converter of its own for each run.
  void Work(const TConvertOptions& options) {
    std::ostringstream discarded;
    TProgressReporter quiet(discarded, pmQuiet);
    TConvertOptions own = options;  // this worker's copy
    own.Resample.Threads = 1;       // the other cores run other workers
    TJobRun run;
    while (Take(run)) {
      std::optional<TPictureConverter> converter;
      for (std::size_t i = run.first; i < run.second; ++i) {
        Report(jobs_[i].Input, false);
        RunJob(jobs_[i], own, converter, quiet, results_[i]);
        Report(jobs_[i].Input, true);
      }
    }
  }

  // The next run no worker has taken; false when there is none.
  bool Take(TJobRun& run) {
    const std::lock_guard<std::mutex> hold(lock_);
    if (next_ == runs_.size()) return false;
    run = runs_[next_++];
    return true;
  }

  // The progress line with input under way; finished counts its job done first.
  void Report(const std::string& input, bool finished) {
    const std::lock_guard<std::mutex> hold(lock_);
    if (finished) ++done_;
    progress_.Report(psRunning, static_cast<int>(100 * done_ / std::max<std::size_t>(jobs_.size(), 1)), Line(input));
  }

  const std::vector<TBatchJob>& jobs_;
  const std::vector<TJobRun> runs_;
  std::vector<TJobResult> results_;  // one per job; each written by the worker of its run only
  TProgressReporter& progress_;
  std::mutex lock_;       // guards progress_, done_ and next_
  std::size_t done_ = 0;  // jobs finished
  std::size_t next_ = 0;  // the first run no worker has taken
};

// The counts, the failures and the warnings of the results, in job order.
TBatchReport ReportOf(const std::vector<TBatchJob>& jobs, std::vector<TJobResult>& results) {
  TBatchReport report;
  for (std::size_t i = 0; i < results.size(); ++i) {
    TJobResult& result = results[i];
    if (result.Quality) report.Qualities.emplace_back(jobs[i].Output, *result.Quality);
    if (result.Outcome == oConverted) ++report.Converted;
    if (result.Outcome == oSkipped) ++report.Skipped;
    if (result.Outcome == oFailed) report.Failures.push_back(std::move(result.Message));
    for (TFileWarnings& warnings : result.Warnings) report.Warnings.push_back(std::move(warnings));
  }
  return report;
}

}  // namespace

TBatchReport RunBatch(const std::vector<TBatchJob>& jobs, const TConvertOptions& options, int workers,
                      TProgressReporter& progress, const TProgressClock& clock) {
  const TProgressClock now = clock ? clock : TProgressClock(SteadySeconds);
  const double start = now();
  TBatchWorkers crew(jobs, JobRuns(jobs, workers), progress);
  progress.Report(psStarting, 0, crew.Line(""));
  const std::size_t total = jobs.size();
  crew.Run(options,
           static_cast<int>(std::clamp<std::size_t>(total, 1, static_cast<std::size_t>(std::max(workers, 1)))));
  progress.Report(psEnding, 100, crew.Line(""));
  TBatchReport report = ReportOf(jobs, crew.Results());
  report.Seconds = now() - start;
  return report;
}

void PrintBatchReport(std::ostream& out, std::ostream& err, const TBatchReport& report, std::size_t total, bool quiet) {
  for (const std::string& failure : report.Failures) err << "korvana: " << failure << '\n';
  PrintWarnings(err, report.Warnings);
  err << std::flush;
  for (const auto& [output, quality] : report.Qualities) out << output << ": " << QualityLine(quality) << '\n';
  if (quiet) return;
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.1f", report.Seconds);
  out << total << (total == 1 ? " file: " : " files: ") << report.Converted << " converted, " << report.Skipped
      << " skipped, " << report.Failures.size() << " failed in " << seconds << " s\n";
}
