// SPDX-License-Identifier: GPL-2.0-or-later
#include "resample/Resample.h"

#include <algorithm>
#include <bit>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <future>
#include <list>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/Errors.h"
#include "resample/ResampleDetail.h"
#include "resample/ResampleKernels.h"
#include "resample/ResampleStream.h"

namespace resample_detail {

TPassPlan::~TPassPlan() = default;

std::shared_ptr<const TPassPlan> PlanPass(int sourceExtent, int destExtent, ResampleFilterProc filter, float width,
                                          TResampleAlign align) {
  using TKey = std::tuple<int, int, ResampleFilterProc, std::uint32_t, TResampleAlign>;
  // A few plans are enough: a window re-renders one frame size and shrinks for display; a batch repeats sizes.
  constexpr std::size_t kKept = 8;
  static std::mutex lock;
  static std::list<std::pair<TKey, std::shared_ptr<const TPassPlan>>> kept;  // most recently used first
  const TKey key{sourceExtent, destExtent, filter, std::bit_cast<std::uint32_t>(width), align};
  {
    const std::lock_guard<std::mutex> hold(lock);
    for (auto it = kept.begin(); it != kept.end(); ++it)
      if (it->first == key) {
        kept.splice(kept.begin(), kept, it);
        return kept.front().second;
      }
  }
  auto plan = std::make_shared<TPassPlan>();
  plan->Lists = BuildContributors(sourceExtent, destExtent, filter, width, align);
  plan->Kinds.resize(static_cast<std::size_t>(plan->Lists.Count()));
  for (int i = 0; i < plan->Lists.Count(); ++i) plan->Kinds[i] = ClassifyList(plan->Lists.Begin(i), plan->Lists.End(i));
  auto stream = std::make_unique<TStreamPlan>();
  if (PlanStream(plan->Lists, plan->Kinds.data(), sourceExtent, *stream)) plan->Stream = std::move(stream);
  const std::lock_guard<std::mutex> hold(lock);
  kept.emplace_front(key, plan);
  if (kept.size() > kKept) kept.pop_back();
  return plan;
}

namespace {

// Below this many source pixels a horizontal pass is over before a second thread would have started.
constexpr std::int64_t kPixelsPerThread = std::int64_t(1) << 20;
// The same for the vertical pass in multiply-adds (a destination byte takes one per entry of its list).
constexpr std::int64_t kTapsPerThread = std::int64_t(1) << 22;

// The threads for work units of work, at least perThread of them for each thread.
int ThreadsFor(int requested, std::int64_t work, std::int64_t perThread = kPixelsPerThread) {
  int threads = requested > 0 ? requested : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  threads = static_cast<int>(std::min<std::int64_t>(threads, std::max<std::int64_t>(1, work / perThread)));
  return std::min(threads, 64);
}

// Runs band(from, to) over 0 .. count-1 split into threads bands of whole granules, the last band on the calling
// thread. A failure on any thread is raised here once every band has ended.
void InBands(int count, int granule, int threads, const std::function<void(int, int)>& band) {
  const int granules = (count + granule - 1) / granule;
  threads = std::max(1, std::min(threads, granules));
  std::vector<std::future<void>> others;
  int from = 0;
  for (int t = 0; t < threads - 1; ++t) {
    const int to = std::min(count, granule * (granules * (t + 1) / threads));
    if (to > from) others.push_back(std::async(std::launch::async, [&band, from, to] { band(from, to); }));
    from = std::max(from, to);
  }
  std::exception_ptr failure;
  try {
    band(from, count);
  } catch (...) {
    failure = std::current_exception();
  }
  for (std::future<void>& other : others) {
    try {
      other.get();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
}

// The horizontal pass over bands of whole 16-row blocks.
void HorizontalInBands(const TPasses& passes, const TPlane& in, const TPlane& work, const TPassPlan& plan,
                       TSimdLevel level, int threads) {
  InBands(in.Height, 16, threads,
          [&](int y0, int y1) { passes.Horizontal(in.Rows(y0, y1), work.Rows(y0, y1), plan, level); });
}

// The vertical pass over bands of columns, 16 pixels the least.
void VerticalInBands(const TPasses& passes, const TPlane& work, const TPlane& out, const TPassPlan& plan,
                     TSimdLevel level, int threads) {
  const std::int64_t taps = 3 * std::int64_t(out.Width) * static_cast<std::int64_t>(plan.Lists.Entries.size());
  InBands(out.Width, 16, ThreadsFor(threads, taps, kTapsPerThread),
          [&](int x0, int x1) { passes.Vertical(work.Columns(x0, x1), out.Columns(x0, x1), plan, level); });
}

// The passes of linear light, split as the others are.
void LightHorizontalInBands(const TLightPasses& passes, const TPlane& in, const TLightPlane& work,
                            const TPassPlan& plan, int threads) {
  InBands(in.Height, 16, threads, [&](int y0, int y1) { passes.Horizontal(in.Rows(y0, y1), work.Rows(y0, y1), plan); });
}

void LightVerticalInBands(const TLightPasses& passes, const TLightPlane& work, const TPlane& out, const TPassPlan& plan,
                          int threads) {
  const std::int64_t taps = 3 * std::int64_t(out.Width) * static_cast<std::int64_t>(plan.Lists.Entries.size());
  InBands(out.Width, 16, ThreadsFor(threads, taps, kTapsPerThread),
          [&](int x0, int x1) { passes.Vertical(work.Columns(x0, x1), out.Columns(x0, x1), plan); });
}

}  // namespace

void StrecthWith(TBitmap& source, TBitmap& dest, ResampleFilterProc filter, float width, const TPasses& passes,
                 TSimdLevel level, const TRect* area, int threads, const TLightPasses* light, TResampleAlign align) {
  const int sw = area != nullptr ? area->Width() : source.Width();
  const int sh = area != nullptr ? area->Height() : source.Height();
  if (sw < 1 || sh < 1) throw EInvalidGraphic("Source bitmap too small");
  const int dw = dest.Width();
  const int dh = dest.Height();
  if (dw < 1 || dh < 1) throw EInvalidGraphic("Destination bitmap too small");
  // The work image is a bitmap of its own, so the platform's size limit applies to it.
  if (static_cast<std::int64_t>(dw) * sh > TBitmap::MaxPixels) throw EOutOfResources(SOutOfResources);

  // Every value of the work image is written by the horizontal pass before the vertical one reads it.
  const std::size_t valueBytes = light != nullptr ? sizeof(std::uint16_t) : 1;
  TPixelMemory workBits;
  try {
    workBits = TPixelMemory(static_cast<std::size_t>(dw) * 3 * static_cast<std::size_t>(sh) * valueBytes);
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory(SOutOfMemory);
  }

  if (area == nullptr) source.SetPixelFormat(pf24bit);
  dest.SetPixelFormat(pf24bit);
  // Rows are addressed by index from the first row, so one-row pictures need no second row.
  std::uint8_t* first = source.Bits();
  if (area != nullptr)
    first += static_cast<std::ptrdiff_t>(area->Top) * source.RowBytes() + 3 * static_cast<std::ptrdiff_t>(area->Left);
  const TPlane in{first, source.RowBytes(), sw, sh};
  const TPlane out{dest.Bits(), dest.RowBytes(), dw, dh};

  const std::shared_ptr<const TPassPlan> across = PlanPass(sw, dw, filter, width, align);
  const std::shared_ptr<const TPassPlan> down = PlanPass(sh, dh, filter, width, align);
  if (light != nullptr) {
    const TLightPlane work{reinterpret_cast<std::uint16_t*>(workBits.data()), 3 * std::ptrdiff_t(dw), dw, sh};
    LightHorizontalInBands(*light, in, work, *across, ThreadsFor(threads, std::int64_t(sw) * sh));
    LightVerticalInBands(*light, work, out, *down, threads);
    return;
  }
  const TPlane work{workBits.data(), 3 * std::ptrdiff_t(dw), dw, sh};
  HorizontalInBands(passes, in, work, *across, level, ThreadsFor(threads, std::int64_t(sw) * sh));
  VerticalInBands(passes, work, out, *down, level, threads);
}

}  // namespace resample_detail

void Strecth(TBitmap& source, TBitmap& dest, ResampleFilterProc filter, float width, const TResampleOptions& options) {
  resample_detail::StrecthFast(source, dest, filter, width, resample_detail::BestSimdLevel(), options.Threads,
                               options.Light, options.Align);
}

void StrecthArea(TBitmap& source, const TRect& area, TBitmap& dest, ResampleFilterProc filter, float width,
                 const TResampleOptions& options) {
  if (source.PixelFormat() != pf24bit && source.PixelFormat() != pfDevice)
    throw EInvalidArgument("Strecth of an area needs a 24-bit source");
  if (area.Left < 0 || area.Top < 0 || area.Right > source.Width() || area.Bottom > source.Height())
    throw EInvalidArgument("Strecth area outside the source bitmap");
  resample_detail::StrecthWith(
      source, dest, filter, width, {resample_detail::HorizontalFast, resample_detail::VerticalFast},
      resample_detail::BestSimdLevel(), &area, options.Threads,
      options.Light == TResampleLight::Linear ? &resample_detail::LightFast : nullptr, options.Align);
}

namespace {

// One job at a time on a thread of its own, handed over and awaited: the horizontal pass of one band while the
// caller reads the next. A job's failure is raised by the Wait that follows it.
class TBandWorker {
 public:
  TBandWorker() : thread_([this] { Loop(); }) {}
  ~TBandWorker() {
    {
      const std::lock_guard<std::mutex> hold(lock_);
      quit_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  void Start(std::function<void()> job) {
    {
      const std::lock_guard<std::mutex> hold(lock_);
      job_ = std::move(job);
    }
    changed_.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [this] { return !job_; });
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
  }

 private:
  void Loop() {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
      changed_.wait(hold, [this] { return quit_ || job_; });
      if (!job_) return;
      hold.unlock();
      std::exception_ptr failure;
      try {
        job_();
      } catch (...) {
        failure = std::current_exception();
      }
      hold.lock();
      failure_ = failure;
      job_ = nullptr;
      changed_.notify_all();
    }
  }

  std::mutex lock_;
  std::condition_variable changed_;
  std::function<void()> job_;
  std::exception_ptr failure_;
  bool quit_ = false;
  std::thread thread_;
};

}  // namespace

void StrecthRows(TRowSource& source, const TRect& area, TBitmap& dest, ResampleFilterProc filter, float width,
                 const TResampleOptions& options) {
  using namespace resample_detail;
  if (area.Left < 0 || area.Top < 0 || area.Right > source.Width() || area.Bottom > source.Height())
    throw EInvalidArgument("Strecth area outside the source bitmap");
  const int sw = area.Width(), sh = area.Height();
  if (sw < 1 || sh < 1) throw EInvalidGraphic("Source bitmap too small");
  const int dw = dest.Width(), dh = dest.Height();
  if (dw < 1 || dh < 1) throw EInvalidGraphic("Destination bitmap too small");
  if (static_cast<std::int64_t>(dw) * sh > TBitmap::MaxPixels) throw EOutOfResources(SOutOfResources);

  // Bands of whole blocks of the streaming pass, two of them: one read while the other is resampled.
  constexpr int kBandRows = 64;
  const std::ptrdiff_t stride = (3 * std::ptrdiff_t(source.Width()) + 63) / 64 * 64;
  const bool linear = options.Light == TResampleLight::Linear;
  TPixelMemory workBits, bandBits;
  try {
    workBits = TPixelMemory(static_cast<std::size_t>(dw) * 3 * static_cast<std::size_t>(sh) *
                            (linear ? sizeof(std::uint16_t) : 1));
    bandBits = TPixelMemory(static_cast<std::size_t>(stride) * 2 * kBandRows);
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory(SOutOfMemory);
  }
  dest.SetPixelFormat(pf24bit);
  const TPlane work{workBits.data(), 3 * std::ptrdiff_t(dw), dw, sh};
  const TLightPlane lightWork{reinterpret_cast<std::uint16_t*>(workBits.data()), 3 * std::ptrdiff_t(dw), dw, sh};
  const TPlane out{dest.Bits(), dest.RowBytes(), dw, dh};
  const TSimdLevel level = BestSimdLevel();
  const std::shared_ptr<const TPassPlan> across = PlanPass(sw, dw, filter, width, options.Align);
  const std::shared_ptr<const TPassPlan> down = PlanPass(sh, dh, filter, width, options.Align);

  // Resamples the rows of a band (its first row is picture row y) that lie inside the area.
  const auto resample = [&](std::uint8_t* band, int y, int count) {
    const int from = std::max(y, area.Top), to = std::min(y + count, area.Bottom);
    if (from >= to) return;
    const TPlane in{band + (from - y) * stride + 3 * std::ptrdiff_t(area.Left), stride, sw, to - from};
    if (linear)
      LightFast.Horizontal(in, lightWork.Rows(from - area.Top, to - area.Top), *across);
    else
      HorizontalFast(in, work.Rows(from - area.Top, to - area.Top), *across, level);
  };
  const bool overlap = ThreadsFor(options.Threads, std::int64_t(sw) * sh) > 1;
  std::optional<TBandWorker> worker;
  if (overlap) worker.emplace();
  // Every row is read, those below the area too, so that a damaged file fails as it fails when decoded whole.
  int y = 0, band = 0;
  while (y < source.Height()) {
    std::uint8_t* rows = bandBits.data() + band * kBandRows * stride;
    const int count = source.Read(rows, stride, std::min(kBandRows, source.Height() - y));
    if (count <= 0) throw EInvalidGraphic("Picture ended before its last row");
    if (overlap) {
      worker->Wait();  // the other band is free again
      worker->Start([&resample, rows, y, count] { resample(rows, y, count); });
    } else {
      resample(rows, y, count);
    }
    y += count;
    band ^= 1;
  }
  if (overlap) worker->Wait();
  if (linear)
    LightVerticalInBands(LightFast, lightWork, out, *down, options.Threads);
  else
    VerticalInBands({HorizontalFast, VerticalFast}, work, out, *down, level, options.Threads);
}
