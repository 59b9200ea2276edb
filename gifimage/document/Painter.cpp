// SPDX-License-Identifier: GPL-2.0-or-later
#include "gifimage/document/Painter.h"

#include <algorithm>
#include <optional>
#include <system_error>
#include <thread>

#include "gifimage/document/Extensions.h"
#include "platform/Arithmetic.h"
#include "platform/Dispatcher.h"
#include "platform/Errors.h"
#include "platform/ScopeExit.h"

namespace {

// The platform's window colour: the background of a document whose global colour table is empty.
constexpr TColor kWindowColor = clWhite;
// Loops left of an endless animation: never reaches 0, as only positive counts go down.
constexpr int kEndless = -1;
// The longest step of a synchronous painter's sleep, in milliseconds, between looks at the message queue.
constexpr std::int64_t kSleepStep = 100;

// Calls f(tile) for each tile position of frame inside a target of width x height: the frame's own size, starting
// at its place on the screen and repeated every screen width and height, as a tiled frame is drawn.
template <typename F>
void ForEachTile(const TGIFSubImage& frame, const TGIFImage& image, int width, int height, F f) {
  const int tileWidth = frame.Width(), tileHeight = frame.Height();
  if (tileWidth <= 0 || tileHeight <= 0) return;
  const int stepX = image.Width() > 0 ? image.Width() : tileWidth;
  const int stepY = image.Height() > 0 ? image.Height() : tileHeight;
  for (int x = frame.Left(); x < width; x += stepX)
    for (int y = frame.Top(); y < height; y += stepY) f(::Rect(x, y, x + tileWidth, y + tileHeight));
}

}  // namespace

TGIFPainter::TGIFPainter(TGIFImage& image, TCanvas& canvas, const TRect& rect, TGIFDrawOptions options)
    : image_(&image),
      canvas_(&canvas),
      rect_(rect),
      options_(options),
      animationSpeed_(image.AnimationSpeed()),
      self_(std::make_shared<TGIFPainter* const>(this)) {
  if (image.BackgroundColorOverride() != clNone)
    backgroundColor_ = image.BackgroundColorOverride();
  else if (image.GetColorMap().Count() == 0)
    backgroundColor_ = kWindowColor;
  else
    backgroundColor_ = image.Header().GetBackgroundColor();

  bool background = options_.Contains(goClearOnLoop), previous = false;
  for (int i = 0; i < image.Images().GetCount(); ++i) {
    if (const TGIFGraphicControlExtension* gce = image.Images().GetImage(i)->GraphicControlExtension()) {
      background = background || gce->GetDisposal() == dmBackground;
      previous = previous || gce->GetDisposal() == dmPrevious;
    }
  }
  // Buffers are the target's size; painting maps the frames into (0, 0, width, height) there.
  const int width = rect.Width(), height = rect.Height();
  const TRect whole = ::Rect(0, 0, width, height);
  if (background && options_.Contains(goTransparent)) {
    background_ = std::make_unique<TBitmap>(width, height);
    background_->Canvas().CopyRect(whole, canvas, rect);
  }
  if (background || previous) {
    backup_ = std::make_unique<TBitmap>(width, height);
    backup_->Canvas().Brush.Color = backgroundColor_;
    backup_->Canvas().Brush.Style = bsSolid;
    backup_->Canvas().FillRect(whole);
    backup_->Canvas().CopyRect(whole, canvas, rect);
    frameBuffer_ = std::make_unique<TBitmap>(width, height);
    frameBuffer_->Canvas().Brush.Color = backgroundColor_;
    frameBuffer_->Canvas().Brush.Style = bsSolid;
    frameBuffer_->Canvas().FillRect(whole);
  }
  if (Async() && options_.Contains(goAnimate) && image.Images().GetCount() > 1 && animationSpeed_ >= 0)
    event_ = std::make_unique<TEvent>();
  suspended_ = Async();
}

TGIFPainter::~TGIFPainter() {
  if (thread_.joinable()) thread_.join();
}

// ---- The run ----

void TGIFPainter::Execute() {
  try {
    do {
      Run();
    } while (restart_ && !terminated_);
    activeImage_ = -1;
    DoEvent(OnEndPaint);
  } catch (const Exception&) {
    terminated_ = true;
    activeImage_ = -1;
    exception_ = std::current_exception();
  }
}

void TGIFPainter::Run() {
  restart_ = false;
  activeImage_ = 0;
  DoEvent(OnStartPaint);
  started_ = false;
  TRunState run;
  // A synchronous painter waits one hundredth before its first frame; an asynchronous one begins at once.
  run.PendingDelay = Async() ? 0 : 1;
  previousDisposal_ = dmNoDisposal;
  run.Reference = Clock().Now();
  while ((run.LoopsLeft != 0 || options_.Contains(goLoopContinously)) && !terminated_ && !restart_) {
    RunPass(run);
    if (run.LoopsLeft > 0) --run.LoopsLeft;
    if (!(options_.Contains(goAnimate) && options_.Contains(goLoop))) break;
  }
}

void TGIFPainter::RunPass(TRunState& run) {
  activeImage_ = run.RestartFrame;
  if (started_) DoEvent(OnLoop);
  do {
    if (!ShowFrame(run)) return;
  } while (options_.Contains(goAnimate) && !terminated_ && !restart_);
}

bool TGIFPainter::ShowFrame(TRunState& run) {
  if (Async()) WaitWhileSuspended();
  if (!PrepareFrame(run) || terminated_ || restart_) return false;
  WaitFrameDelay(run);
  if (Async()) WaitWhileSuspended();
  if (terminated_ || restart_) return false;
  DoEvent(OnPaint);
  DoSynchronize([&] { DrawFrame(run); });
  AdvanceFrame();
  return true;
}

bool TGIFPainter::PrepareFrame(const TRunState& run) {
  bool ready = false;
  DoSynchronize([&] {
    TGIFSubImage* frame = Frame(activeImage_);
    ready = frame != nullptr && !frame->GetEmpty();
    if (ready && run.PendingDelay >= 1) frame->GetBitmap();
  });
  return ready;
}

void TGIFPainter::WaitFrameDelay(TRunState& run) {
  if (run.PendingDelay < 1)
    Clock().Yield();
  else
    Wait(run);
}

void TGIFPainter::DrawFrame(TRunState& run) {
  TGIFSubImage* frame = Frame(activeImage_);
  if (frame == nullptr) return;
  ReadFrameExtensions(*frame, run);
  if (backup_)
    DoPaintFrame();
  else
    DoPaint();
  previousDisposal_ = disposal_;
  run.PendingDelay = FrameDelay(*frame);
}

void TGIFPainter::ReadFrameExtensions(const TGIFSubImage& frame, TRunState& run) {
  disposal_ = dmNoDisposal;
  const TGIFExtensionList& extensions = frame.Extensions();
  for (int i = 0; i < extensions.GetCount(); ++i) {
    TGIFExtension* extension = extensions.GetExtension(i);
    if (auto* loop = dynamic_cast<TGIFAppExtNSLoop*>(extension)) {
      if (run.LoopSeen) continue;
      run.LoopSeen = true;
      // A count of 0 means for ever, which only an asynchronous painter honours.
      run.LoopsLeft = (loop->Loops == 0 || options_.Contains(goLoopContinously)) && Async() ? kEndless : loop->Loops;
      run.RestartFrame = activeImage_;
    } else if (auto* gce = dynamic_cast<TGIFGraphicControlExtension*>(extension)) {
      disposal_ = gce->GetDisposal();
    }
  }
}

int TGIFPainter::FrameDelay(const TGIFSubImage& frame) const {
  const TGIFGraphicControlExtension* gce = frame.GraphicControlExtension();
  if (gce == nullptr || gce->GetDelay() == 0) return GIFDefaultDelay;
  const int delay = std::max(gce->GetDelay(), GIFMinimumDelay);
  return Async() ? delay : std::min(delay, GIFMaximumDelay);
}

void TGIFPainter::AdvanceFrame() {
  int painted = activeImage_;
  DoEvent(OnAfterPaint);
  // A handler that chose the next frame itself keeps its choice.
  activeImage_.compare_exchange_strong(painted, painted + 1);
}

void TGIFPainter::Wait(TRunState& run) {
  const bool async = Async();
  const int speed = animationSpeed_;
  std::int64_t wait;
  if (speed == 0) {
    wait = async ? TClock::Infinite : std::int64_t(GIFMaximumDelay) * GIFDelayExp;
  } else {
    // Half of the time that went by beyond the last wait (painting, rendering) is taken off this one.
    const std::int64_t overshoot = (Clock().Now() - run.Reference - run.LastWait) / 2;
    const std::optional<int> scaled =
        CheckedMulDiv(std::int64_t(run.PendingDelay) * GIFDelayExp - overshoot, 100, speed);
    if (scaled) {
      wait = *scaled;
      run.LastWait = wait;
    } else {
      wait = std::int64_t(GIFMaximumDelay) * GIFDelayExp;
      run.LastWait = 0;
    }
  }
  run.Reference = Clock().Now();
  if (async) {
    if (wait <= 0 && speed != 0) return;
    if (event_) {
      if (event_->WaitFor(wait) == wrSignaled) {
        run.Reference = Clock().Now();
        run.LastWait = 0;
      }
    } else if (wait != TClock::Infinite) {
      Clock().Sleep(wait);
    }
    return;
  }
  // Inside the caller: sleep in short steps and keep the caller's messages flowing.
  for (wait = std::max<std::int64_t>(wait, 1); wait > 0 && !terminated_;) {
    const std::int64_t step = std::min(wait, kSleepStep);
    Clock().Sleep(step);
    wait -= step;
    if (!Dispatcher().ProcessMessages()) terminated_ = true;
  }
}

// ---- Painting steps ----

TGIFSubImage* TGIFPainter::Frame(int index) const {
  TGIFImage* image = image_;
  if (image == nullptr || index < 0 || index >= image->Images().GetCount()) return nullptr;
  return image->Images().GetImage(index);
}

void TGIFPainter::DoPaint() {
  TGIFSubImage* frame = Frame(activeImage_);
  if (frame == nullptr) return;
  frame->Draw(*canvas_, rect_, options_.Contains(goTransparent), options_.Contains(goTile));
  started_ = true;
  // The document's own bitmap cache changed: whoever shows the document repaints.
  TGIFImage* image = image_;
  if (image != nullptr && image->bitmap_ && canvas_ == &image->bitmap_->Canvas()) image->NotifyChanged();
}

void TGIFPainter::DoPaintFrame() {
  TGIFSubImage* frame = Frame(activeImage_);
  if (frame == nullptr || !backup_) return;
  const TRect whole = ::Rect(0, 0, rect_.Width(), rect_.Height());
  TCanvas* target = nullptr;
  TRect targetRect = whole;
  switch (disposal_) {
    case dmNone:
    case dmNoDisposal:
    case dmBackground: target = &backup_->Canvas(); break;
    case dmPrevious:
      if (previousDisposal_ == dmNone || previousDisposal_ == dmNoDisposal) {
        // Drawn on the canvas only: the backup buffer still holds the picture to return to.
        target = canvas_;
        targetRect = rect_;
      } else {
        frameBuffer_->Canvas().CopyRect(whole, backup_->Canvas(), whole);
        target = &frameBuffer_->Canvas();
      }
      break;
  }
  // A disposal the file gives beyond the enumeration (values 4 to 7 of its three bits) draws nothing.
  if (target == nullptr) return;
  if (options_.Contains(goClearOnLoop) && activeImage_ == 0) RestoreFrameArea(*frame);
  // Our canvases map colours into the target bitmap's own table, so no palette is selected for the drawing.
  frame->Draw(*target, targetRect, options_.Contains(goTransparent), options_.Contains(goTile));
  if (target == &backup_->Canvas()) {
    canvas_->CopyRect(rect_, backup_->Canvas(), whole);
    if (disposal_ == dmBackground) RestoreFrameArea(*frame);
  } else if (target == &frameBuffer_->Canvas()) {
    canvas_->CopyRect(rect_, frameBuffer_->Canvas(), whole);
  }
  started_ = true;
  TGIFImage* image = image_;
  if (image != nullptr && image->bitmap_ && canvas_ == &image->bitmap_->Canvas()) image->NotifyChanged();
}

void TGIFPainter::RestoreFrameArea(TGIFSubImage& frame) {
  TGIFImage* image = image_;
  if (image == nullptr) return;
  const int width = rect_.Width(), height = rect_.Height();
  const TRect whole = ::Rect(0, 0, width, height);
  TCanvas& backup = backup_->Canvas();
  const bool tile = options_.Contains(goTile);
  if (options_.Contains(goTransparent)) {
    if (!background_) return;
    if (tile)
      ForEachTile(frame, *image, width, height, [&](const TRect& r) { backup.CopyRect(r, background_->Canvas(), r); });
    else
      backup.CopyRect(frame.ScaleRect(whole), background_->Canvas(), frame.ScaleRect(whole));
    return;
  }
  backup.Brush.Style = bsSolid;
  if (tile && frame.Width() != image->Width() && frame.Height() != image->Height()) {
    // The document's override, or the painter's background colour when the document has none.
    backup.Brush.Color =
        image->BackgroundColorOverride() != clNone ? image->BackgroundColorOverride() : backgroundColor_;
    ForEachTile(frame, *image, width, height, [&](const TRect& r) { backup.FillRect(r); });
  } else {
    backup.Brush.Color = backgroundColor_;
    backup.FillRect(frame.ScaleRect(whole));
  }
  backup.Brush.Color = backgroundColor_;
}

void TGIFPainter::DoSynchronize(const std::function<void()>& method) {
  if (terminated_) return;
  const auto guarded = [&] {
    // Looked at again on the user-interface thread: Stop runs there, so a stopped painter never gets here.
    if (terminated_ || image_ == nullptr) return;
    ++inSynchronizedCall_;
    const TScopeExit leave([this] { --inSynchronizedCall_; });
    method();
  };
  if (!Async()) {
    guarded();
    return;
  }
  // A closed dispatcher means the application is going: nothing can be shown any more.
  if (!Dispatcher().Synchronize(guarded)) terminated_ = true;
}

void TGIFPainter::DoEvent(const TGIFPaintEvent& handler) {
  if (!handler) return;
  DoSynchronize([&] {
    handler_ = &handler;
    const TScopeExit clear([this] { handler_ = nullptr; });
    handler(this);
  });
}

// ---- Control ----

void TGIFPainter::Start() {
  if (!Async()) return;
  std::lock_guard<std::mutex> guard(suspendMutex_);
  suspended_ = false;
  if (thread_.joinable()) {
    resumed_.notify_all();
    return;
  }
  try {
    thread_ = std::thread(&TGIFPainter::ThreadProc, this);
  } catch (const std::system_error&) {
    throw EOutOfResources(SOutOfResources);
  }
}

void TGIFPainter::Suspend() {
  if (!Async()) return;
  std::lock_guard<std::mutex> guard(suspendMutex_);
  suspended_ = true;
}

bool TGIFPainter::Suspended() const {
  std::lock_guard<std::mutex> guard(suspendMutex_);
  return suspended_;
}

void TGIFPainter::WaitWhileSuspended() {
  std::unique_lock<std::mutex> lock(suspendMutex_);
  resumed_.wait(lock, [this] { return !suspended_; });
}

void TGIFPainter::Stop() {
  terminated_ = true;
  if (!Async()) return;
  if (event_) event_->SetEvent();
  priority_ = tpNormal;
  // A painter that never ran runs now, straight to its end, and leaves the list.
  Start();
}

void TGIFPainter::Restart() {
  restart_ = true;
  if (Async()) Start();
}

void TGIFPainter::SetAnimationSpeed(int speed) {
  speed = std::clamp(speed, 0, 1000);
  if (animationSpeed_.exchange(speed) == speed) return;
  if (event_)
    event_->SetEvent();
  else
    restart_ = true;
}

void TGIFPainter::SetActiveImage(int index) {
  TGIFImage* image = image_;
  if (image != nullptr && index >= 0 && index < image->Images().GetCount()) activeImage_ = index;
}

// ---- The end ----

void TGIFPainter::ThreadProc(TGIFPainter* painter) {
  try {
    painter->Execute();
  } catch (...) {
    // Nothing above the thread can take it: kept like the platform's exceptions.
    painter->terminated_ = true;
    painter->exception_ = std::current_exception();
  }
  painter->DoOnTerminate();
}

void TGIFPainter::DoOnTerminate() {
  // Moved, so that this thread holds no reference to the exception afterwards.
  if (std::exception_ptr kept = TakeException())
    Dispatcher().Queue([kept = std::move(kept)] { std::rethrow_exception(kept); });
  // The owner's reaping, on the user-interface thread. It may run before finished_ is set below; it then asks again
  // in the dispatcher's next round. A detached painter is the orphan reaper's, not its former document's.
  struct TReap {
    TGIFPainterHandle Painter;
    void operator()() const {
      TGIFPainter* painter = Painter.Get();
      if (painter == nullptr) return;
      if (!painter->Finished()) {
        Dispatcher().Queue(*this);
        return;
      }
      if (TGIFImage* image = painter->image_) image->ReapPainters();
    }
  };
  Dispatcher().Queue(TReap{Handle()});
  // The last touch: from here the owner may join and free this painter.
  finished_ = true;
}

void TGIFPainter::Detach() { image_ = nullptr; }

void TGIFPainter::ReapOrphans(std::vector<std::unique_ptr<TGIFPainter>> orphans) {
  // An orphan's thread needs the user-interface thread no more once its step below the document's destructor has
  // returned: it is terminated, so every later step is skipped, and it is joined at once. A synchronous orphan is
  // done when its caller's Execute has returned.
  std::erase_if(orphans, [](const std::unique_ptr<TGIFPainter>& painter) {
    return painter->Finished() || (painter->Async() && !painter->InSynchronizedCall());
  });
  if (orphans.empty()) return;
  // Held by the queued call; a dispatcher that drops the call unrun (it is closing) cannot run the steps the
  // orphans' threads may still wait for, so those painters are let go rather than joined.
  struct TOrphans {
    std::vector<std::unique_ptr<TGIFPainter>> Painters;
    ~TOrphans() {
      for (std::unique_ptr<TGIFPainter>& painter : Painters) {
        if (painter->Finished()) continue;
        if (painter->thread_.joinable()) painter->thread_.detach();
        static_cast<void>(painter.release());
      }
    }
  };
  auto held = std::make_shared<TOrphans>();
  held->Painters = std::move(orphans);
  Dispatcher().Queue([held] { ReapOrphans(std::move(held->Painters)); });
}

// ---- The document's side ----

void TGIFImage::WaitForPainters() {
  // Up to a millisecond for a synchronised step to arrive; a thread that is only ending needs no step.
  if (!Dispatcher().CheckSynchronize(1)) Clock().Yield();
}

void TGIFImage::ReapPainters() {
  auto painters = painters_.LockList();
  std::erase_if(*painters, [](const std::unique_ptr<TGIFPainter>& painter) { return painter->Finished(); });
}

void TGIFImage::FreeBitmap() {
  {
    auto painters = painters_.LockList();
    if (TGIFPainter* painter = drawPainter_.Get()) painter->Stop();
  }
  bitmap_.reset();
}

TGIFPainterHandle TGIFImage::NewPainter(TCanvas& canvas, const TRect& rect, TGIFDrawOptions options) {
  if (images_.GetCount() == 0 || rect.Width() <= 0 || rect.Height() <= 0) return {};
  if (images_.GetCount() == 1) options -= TGIFDrawOptions{goAsync, goAnimate};
  auto owned = std::make_unique<TGIFPainter>(*this, canvas, rect, options);
  owned->OnStartPaint = OnStartPaint;
  owned->OnPaint = OnPaint;
  owned->OnAfterPaint = OnAfterPaint;
  owned->OnLoop = OnLoop;
  owned->OnEndPaint = OnEndPaint;
  if (options.Contains(goAsync)) owned->SetPriority(threadPriority_);
  TGIFPainterHandle handle = owned->Handle();
  auto painters = painters_.LockList();
  painters->push_back(std::move(owned));
  return handle;
}

bool TGIFImage::RunPainter(TGIFPainter& painter, std::exception_ptr& error) {
  // Nothing here touches the document unless the painter still has it.
  try {
    painter.Execute();
  } catch (...) {
    error = std::current_exception();
  }
  if (std::exception_ptr kept = painter.TakeException(); kept && !error) error = std::move(kept);
  TGIFImage* image = painter.image_;
  if (image == nullptr) {
    painter.finished_ = true;
    return false;
  }
  auto painters = image->painters_.LockList();
  std::erase_if(*painters, [&](const std::unique_ptr<TGIFPainter>& p) { return p.get() == &painter; });
  return true;
}

TGIFPainterHandle TGIFImage::InternalPaint(TCanvas& canvas, const TRect& rect, TGIFDrawOptions options) {
  TGIFPainterHandle handle = NewPainter(canvas, rect, options);
  TGIFPainter* painter = handle.Get();
  if (painter == nullptr || painter->Async()) return handle;
  std::exception_ptr error;
  RunPainter(*painter, error);
  if (error) std::rethrow_exception(error);
  return {};
}

TGIFPainterHandle TGIFImage::Paint(TCanvas& canvas, const TRect& rect, TGIFDrawOptions options) {
  TGIFPainterHandle handle = InternalPaint(canvas, rect, options);
  if (TGIFPainter* painter = handle.Get()) painter->Start();
  return handle;
}

void TGIFImage::PaintStart() {
  auto painters = painters_.LockList();
  for (const std::unique_ptr<TGIFPainter>& painter : *painters) painter->Start();
}

void TGIFImage::PaintPause() {
  auto painters = painters_.LockList();
  for (const std::unique_ptr<TGIFPainter>& painter : *painters) painter->Suspend();
}

void TGIFImage::PaintResume() { PaintStart(); }

void TGIFImage::PaintRestart() {
  auto painters = painters_.LockList();
  for (const std::unique_ptr<TGIFPainter>& painter : *painters) painter->Restart();
}

void TGIFImage::PaintStop() {
  for (;;) {
    {
      auto painters = painters_.LockList();
      for (std::size_t i = painters->size(); i-- > 0;) (*painters)[i]->Stop();
      ReapPainters();
      const bool waiting = std::any_of(painters->begin(), painters->end(), [](const std::unique_ptr<TGIFPainter>& p) {
        return p->Async() && !p->InSynchronizedCall();
      });
      if (!waiting) break;
    }
    // Unlocked, so that the painters' steps can run meanwhile.
    WaitForPainters();
  }
  bitmap_.reset();
}

void TGIFImage::StopDraw() {
  for (;;) {
    {
      auto painters = painters_.LockList();
      ReapPainters();
      TGIFPainter* painter = drawPainter_.Get();
      if (painter == nullptr) break;
      painter->Stop();
      if (!painter->Async() || painter->InSynchronizedCall()) break;
    }
    WaitForPainters();
  }
  bitmap_.reset();
}

void TGIFImage::DrawBitmapCache(TCanvas& canvas, const TRect& rect) {
  if (!bitmap_ || bitmap_->Empty()) return;
  const TRect whole = ::Rect(0, 0, bitmap_->Width(), bitmap_->Height());
  if (!drawOptions_.Contains(goTile)) {
    canvas.CopyRect(rect, bitmap_->Canvas(), whole);
    return;
  }
  const std::int64_t stepX = whole.Right, stepY = whole.Bottom;
  const std::int64_t endX = std::min<std::int64_t>(rect.Right, canvas.Bitmap().Width());
  const std::int64_t endY = std::min<std::int64_t>(rect.Bottom, canvas.Bitmap().Height());
  // Tiles that end left of or above the canvas are skipped by arithmetic, so a far-off rect does not loop.
  auto first = [](std::int64_t origin, std::int64_t step) {
    return origin + step > 0 ? origin : origin + ((-(origin + step)) / step + 1) * step;
  };
  for (std::int64_t x = first(rect.Left, stepX); x < endX; x += stepX)
    for (std::int64_t y = first(rect.Top, stepY); y < endY; y += stepY)
      canvas.CopyRect(
          ::Rect(static_cast<int>(x), static_cast<int>(y), static_cast<int>(x + stepX), static_cast<int>(y + stepY)),
          bitmap_->Canvas(), whole);
}

void TGIFImage::Draw(TCanvas& canvas, const TRect& rect) {
  if (drawing_ || images_.GetCount() == 0) return;
  drawing_ = true;
  bool* drawingFlag = &drawing_;  // nullptr once the document is gone
  const TScopeExit clearOnExit([&drawingFlag] {
    if (drawingFlag != nullptr) *drawingFlag = false;
  });

  if (images_.GetCount() == 1 || !drawOptions_.Contains(goAnimate)) {
    images_.GetImage(0)->Draw(canvas, rect, drawOptions_.Contains(goTransparent), drawOptions_.Contains(goTile));
    return;
  }
  const bool direct = drawOptions_.Contains(goDirectDraw);
  if (bitmap_ && !direct) {
    DrawBitmapCache(canvas, rect);
    return;
  }
  {
    auto painters = painters_.LockList();
    TGIFPainter* painter = drawPainter_.Get();
    // Already drawing here: left running.
    if (painter != nullptr && !painter->Terminated() && !painter->Finished() && &painter->Canvas() == &canvas &&
        painter->Rect() == rect)
      return;
  }
  StopDraw();
  TCanvas* target = &canvas;
  TRect targetRect = rect;
  if (!direct) {
    TBitmap* cache = NewBitmap();
    targetRect = ::Rect(0, 0, cache->Width(), cache->Height());
    cache->Canvas().CopyRect(targetRect, canvas, rect);
    target = &cache->Canvas();
  }
  TGIFPainterHandle handle = NewPainter(*target, targetRect, drawOptions_);
  {
    auto painters = painters_.LockList();
    drawPainter_ = handle;
  }
  if (TGIFPainter* painter = handle.Get()) {
    if (painter->Async()) {
      painter->Start();
    } else {
      std::exception_ptr error;
      // A handler of the synchronous run may free this document: then nothing of it is touched again.
      const bool kept = RunPainter(*painter, error);
      if (!kept) drawingFlag = nullptr;
      if (error) std::rethrow_exception(error);
      if (!kept) return;
    }
  }
  if (direct) return;
  // Until the first frame is in the cache (or the painter has ended, stopped or been paused).
  for (;;) {
    {
      auto painters = painters_.LockList();
      TGIFPainter* painter = drawPainter_.Get();
      if (painter == nullptr || painter->Started() || painter->Terminated() || painter->Suspended() ||
          painter->Finished())
        break;
    }
    WaitForPainters();
  }
  DrawBitmapCache(canvas, rect);
}
