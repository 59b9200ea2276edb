#include "resample/Resample.h"

#include <algorithm>
#include <bit>
#include <future>
#include <list>
#include <mutex>
#include <new>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/Errors.h"
#include "resample/ResampleDetail.h"
#include "resample/ResampleKernels.h"
#include "resample/ResampleStream.h"

namespace resample_detail {

TPassPlan::~TPassPlan() = default;

std::shared_ptr<const TPassPlan> PlanPass(int sourceExtent, int destExtent, ResampleFilterProc filter, float width) {
  using TKey = std::tuple<int, int, ResampleFilterProc, std::uint32_t>;
  // A few plans are enough: a window re-renders one frame size and shrinks for display; a batch repeats sizes.
  constexpr std::size_t kKept = 8;
  static std::mutex lock;
  static std::list<std::pair<TKey, std::shared_ptr<const TPassPlan>>> kept;  // most recently used first
  const TKey key{sourceExtent, destExtent, filter, std::bit_cast<std::uint32_t>(width)};
  {
    const std::lock_guard<std::mutex> hold(lock);
    for (auto it = kept.begin(); it != kept.end(); ++it)
      if (it->first == key) {
        kept.splice(kept.begin(), kept, it);
        return kept.front().second;
      }
  }
  auto plan = std::make_shared<TPassPlan>();
  plan->Lists = BuildContributors(sourceExtent, destExtent, filter, width);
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

// Below this many source pixels a pass is over before a second thread would have started.
constexpr std::int64_t kPixelsPerThread = std::int64_t(1) << 20;

int ThreadsFor(int requested, std::int64_t pixels) {
  int threads = requested > 0 ? requested : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  threads = static_cast<int>(std::min<std::int64_t>(threads, std::max<std::int64_t>(1, pixels / kPixelsPerThread)));
  return std::min(threads, 64);
}

// The horizontal pass over bands of whole 16-row blocks, the last band on the calling thread. A failure on any
// thread is raised here once every band has ended.
void HorizontalInBands(const TPasses& passes, const TPlane& in, const TPlane& work, const TPassPlan& plan,
                       TSimdLevel level, int threads) {
  if (threads <= 1) {
    passes.Horizontal(in, work, plan, level);
    return;
  }
  const int blocks = (in.Height + 15) / 16;
  std::vector<std::future<void>> others;
  int y0 = 0;
  for (int t = 0; t < threads - 1; ++t) {
    const int y1 = std::min(in.Height, 16 * (blocks * (t + 1) / threads));
    if (y1 > y0)
      others.push_back(std::async(std::launch::async,
                                  [&, y0, y1] { passes.Horizontal(in.Rows(y0, y1), work.Rows(y0, y1), plan, level); }));
    y0 = std::max(y0, y1);
  }
  std::exception_ptr failure;
  try {
    passes.Horizontal(in.Rows(y0, in.Height), work.Rows(y0, in.Height), plan, level);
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

}  // namespace

void StrecthWith(TBitmap& source, TBitmap& dest, ResampleFilterProc filter, float width, const TPasses& passes,
                 TSimdLevel level, const TRect* area, int threads) {
  const int sw = area != nullptr ? area->Width() : source.Width();
  const int sh = area != nullptr ? area->Height() : source.Height();
  if (sw < 1 || sh < 1) throw EInvalidGraphic("Source bitmap too small");
  const int dw = dest.Width();
  const int dh = dest.Height();
  if (dw < 1 || dh < 1) throw EInvalidGraphic("Destination bitmap too small");
  // The work image is a bitmap of its own, so the platform's size limit applies to it.
  if (static_cast<std::int64_t>(dw) * sh > TBitmap::MaxPixels) throw EOutOfResources(SOutOfResources);

  // Every byte of the work image is written by the horizontal pass before the vertical one reads it.
  TPixelMemory workBits;
  try {
    workBits = TPixelMemory(static_cast<std::size_t>(dw) * 3 * static_cast<std::size_t>(sh));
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
  const TPlane work{workBits.data(), 3 * std::ptrdiff_t(dw), dw, sh};
  const TPlane out{dest.Bits(), dest.RowBytes(), dw, dh};

  const std::shared_ptr<const TPassPlan> across = PlanPass(sw, dw, filter, width);
  const std::shared_ptr<const TPassPlan> down = PlanPass(sh, dh, filter, width);
  HorizontalInBands(passes, in, work, *across, level, ThreadsFor(threads, std::int64_t(sw) * sh));
  passes.Vertical(work, out, *down, level);
}

}  // namespace resample_detail

void Strecth(TBitmap& source, TBitmap& dest, ResampleFilterProc filter, float width, const TResampleOptions& options) {
  resample_detail::StrecthFast(source, dest, filter, width, resample_detail::BestSimdLevel(), options.Threads);
}

void StrecthArea(TBitmap& source, const TRect& area, TBitmap& dest, ResampleFilterProc filter, float width,
                 const TResampleOptions& options) {
  if (source.PixelFormat() != pf24bit && source.PixelFormat() != pfDevice)
    throw EInvalidArgument("Strecth of an area needs a 24-bit source");
  if (area.Left < 0 || area.Top < 0 || area.Right > source.Width() || area.Bottom > source.Height())
    throw EInvalidArgument("Strecth area outside the source bitmap");
  resample_detail::StrecthWith(source, dest, filter, width,
                               {resample_detail::HorizontalFast, resample_detail::VerticalFast},
                               resample_detail::BestSimdLevel(), &area, options.Threads);
}
