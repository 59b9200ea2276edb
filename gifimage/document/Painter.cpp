#include "gifimage/document/Painter.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <system_error>
#include <thread>

#include "gifimage/document/Extensions.h"
#include "platform/Dispatcher.h"
#include "platform/Errors.h"

namespace {

// The platform's window colour: the background of a document whose global colour table is empty.
constexpr TColor kWindowColor = clWhite;
// Loops left of an endless animation: never reaches 0, as only positive counts go down.
constexpr int kEndless = -1;
// The longest step of a synchronous painter's sleep, in milliseconds, between looks at the message queue.
constexpr std::int64_t kSleepStep = 100;

// a x b / c rounded to the nearest integer, halves away from zero; nothing when c is 0 or the result does not fit
// 32 bits (the arithmetic failures of the platform's MulDiv).
std::optional<std::int64_t> CheckedMulDiv(std::int64_t a, std::int64_t b, std::int64_t c) {
  if (c == 0) return std::nullopt;
  const std::int64_t product = a * b;
  std::int64_t q = product / c;
  const std::int64_t r = product % c;
  if (2 * std::llabs(r) >= std::llabs(c)) q += ((product < 0) != (c < 0)) ? -1 : 1;
  if (q < INT32_MIN || q > INT32_MAX) return std::nullopt;
  return q;
}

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
    : TGIFPainter(nullptr, image, canvas, rect, options) {}

TGIFPainter::TGIFPainter(TGIFPainter** holder, TGIFImage& image, TCanvas& canvas, const TRect& rect,
                         TGIFDrawOptions options)
    : image_(&image),
      canvas_(&canvas),
      rect_(rect),
      options_(options),
      animationSpeed_(image.AnimationSpeed()),
      holder_(holder) {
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

TGIFPainter::~TGIFPainter() = default;

// ---- The run ----

void TGIFPainter::Execute() {
  const bool async = Async();
  const bool animate = options_.Contains(goAnimate);
  try {
    do {
      restart_ = false;
      activeImage_ = 0;
      DoEvent(OnStartPaint);
      started_ = false;
      int loopsLeft = 1;
      int restartFrame = 0;
      bool loopSeen = false;
      int pendingDelay = async ? 0 : 1;
      previousDisposal_ = dmNoDisposal;
      std::int64_t reference = Clock().Now();
      std::int64_t lastWait = 0;

      while ((loopsLeft != 0 || options_.Contains(goLoopContinously)) && !terminated_ && !restart_) {
        activeImage_ = restartFrame;
        if (started_) DoEvent(OnLoop);
        do {
          if (async) WaitWhileSuspended();
          bool ready = false;
          DoSynchronize([&] {
            TGIFSubImage* frame = Frame(activeImage_);
            ready = frame != nullptr && !frame->GetEmpty();
            // Rendered ahead, so that the wait covers the rendering.
            if (ready && pendingDelay >= 1) frame->GetBitmap();
          });
          if (!ready || terminated_ || restart_) break;

          if (pendingDelay < 1)
            Clock().Yield();
          else
            Wait(pendingDelay, reference, lastWait);
          if (async) WaitWhileSuspended();
          if (terminated_ || restart_) break;

          DoEvent(OnPaint);
          DoSynchronize([&] {
            TGIFSubImage* frame = Frame(activeImage_);
            if (frame == nullptr) return;
            disposal_ = dmNoDisposal;
            const TGIFExtensionList& extensions = frame->Extensions();
            for (int i = 0; i < extensions.GetCount(); ++i) {
              TGIFExtension* extension = extensions.GetExtension(i);
              if (auto* loop = dynamic_cast<TGIFAppExtNSLoop*>(extension)) {
                if (loopSeen) continue;
                loopSeen = true;
                loopsLeft =
                    (loop->Loops == 0 || options_.Contains(goLoopContinously)) && async ? kEndless : loop->Loops;
                restartFrame = activeImage_;
              } else if (auto* gce = dynamic_cast<TGIFGraphicControlExtension*>(extension)) {
                disposal_ = gce->GetDisposal();
              }
            }
            if (backup_)
              DoPaintFrame();
            else
              DoPaint();
            previousDisposal_ = disposal_;

            pendingDelay = GIFDefaultDelay;
            const TGIFGraphicControlExtension* gce = frame->GraphicControlExtension();
            if (gce != nullptr && gce->GetDelay() != 0) {
              pendingDelay = std::max(gce->GetDelay(), GIFMinimumDelay);
              if (!async) pendingDelay = std::min(pendingDelay, GIFMaximumDelay);
            }
          });

          int painted = activeImage_;
          DoEvent(OnAfterPaint);
          // A handler that chose the next frame itself keeps its choice.
          activeImage_.compare_exchange_strong(painted, painted + 1);
        } while (animate && !terminated_ && !restart_);

        if (loopsLeft > 0) --loopsLeft;
        if (!(animate && options_.Contains(goLoop))) break;
      }
    } while (restart_ && !terminated_);
    activeImage_ = -1;
    DoEvent(OnEndPaint);
  } catch (const Exception&) {
    terminated_ = true;
    activeImage_ = -1;
    exception_ = std::current_exception();
  }
}

void TGIFPainter::Wait(int delay, std::int64_t& reference, std::int64_t& lastWait) {
  const bool async = Async();
  const int speed = animationSpeed_;
  std::int64_t wait;
  if (speed == 0) {
    wait = async ? TClock::Infinite : std::int64_t(GIFMaximumDelay) * GIFDelayExp;
  } else {
    // Half of the time that went by beyond the last wait (painting, rendering) is taken off this one.
    const std::int64_t overshoot = (Clock().Now() - reference - lastWait) / 2;
    const std::optional<std::int64_t> scaled = CheckedMulDiv(std::int64_t(delay) * GIFDelayExp - overshoot, 100, speed);
    if (scaled) {
      wait = *scaled;
      lastWait = wait;
    } else {
      wait = std::int64_t(GIFMaximumDelay) * GIFDelayExp;
      lastWait = 0;
    }
  }
  reference = Clock().Now();
  if (async) {
    if (wait <= 0 && speed != 0) return;
    if (event_) {
      if (event_->WaitFor(wait) == wrSignaled) {
        reference = Clock().Now();
        lastWait = 0;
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
    case dmBackground:
      target = &backup_->Canvas();
      break;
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
    default:
      return;
  }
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
    struct TLeave {
      int& Count;
      ~TLeave() { --Count; }
    } leave{inSynchronizedCall_};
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
    struct TClear {
      const TGIFPaintEvent*& Handler;
      ~TClear() { Handler = nullptr; }
    } clear{handler_};
    handler(this);
  });
}

// ---- Control ----

void TGIFPainter::Start() {
  if (!Async()) return;
  std::lock_guard<std::mutex> guard(suspendMutex_);
  suspended_ = false;
  if (threadStarted_) {
    resumed_.notify_all();
    return;
  }
  try {
    std::thread(&TGIFPainter::ThreadProc, this).detach();
  } catch (const std::system_error&) {
    throw EOutOfResources(SOutOfResources);
  }
  threadStarted_ = true;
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

void TGIFPainter::DoOnTerminate() {
  if (TGIFImage* image = image_) {
    auto painters = image->Painters().LockList();
    if (holder_ != nullptr && *holder_ == this) *holder_ = nullptr;
    std::erase(*painters, this);
    image_ = nullptr;
  }
  backup_.reset();
  frameBuffer_.reset();
  background_.reset();
  event_.reset();
}

void TGIFPainter::Detach() {
  if (holder_ != nullptr && *holder_ == this) *holder_ = nullptr;
  holder_ = nullptr;
  image_ = nullptr;
}

void TGIFPainter::ThreadProc(TGIFPainter* painter) {
  try {
    painter->Execute();
  } catch (...) {
    // Nothing above the thread can take it: kept like the platform's exceptions.
    painter->terminated_ = true;
    painter->exception_ = std::current_exception();
  }
  // Handed to the user-interface thread while the painter still holds its document (and the document's owner
  // therefore still waits for it).
  // Moved, so that this thread holds no reference to the exception afterwards.
  if (std::exception_ptr kept = painter->TakeException())
    Dispatcher().Queue([kept = std::move(kept)] { std::rethrow_exception(kept); });
  // Leaving the list and freeing happen under the list's lock, so whoever sees the list without this painter
  // also sees it gone.
  TGIFImage* image = painter->image_;
  if (image == nullptr) {
    painter->DoOnTerminate();
    delete painter;
    return;
  }
  auto painters = image->Painters().LockList();
  painter->DoOnTerminate();
  delete painter;
}

// ---- The document's side ----

void TGIFImage::WaitForPainters() {
  // Up to a millisecond for a synchronised step to arrive; a thread that is only ending needs no step.
  if (!Dispatcher().CheckSynchronize(1)) Clock().Yield();
}

void TGIFImage::FreeBitmap() {
  {
    auto painters = painters_.LockList();
    if (drawPainter_ != nullptr) drawPainter_->Stop();
  }
  bitmap_.reset();
}

TGIFPainter* TGIFImage::InternalPaint(TGIFPainter** holder, TCanvas& canvas, const TRect& rect,
                                      TGIFDrawOptions options) {
  if (images_.GetCount() == 0 || rect.Width() <= 0 || rect.Height() <= 0) {
    if (holder != nullptr) {
      auto painters = painters_.LockList();
      *holder = nullptr;
    }
    return nullptr;
  }
  if (images_.GetCount() == 1) options -= TGIFDrawOptions{goAsync, goAnimate};
  auto owned = std::make_unique<TGIFPainter>(holder, *this, canvas, rect, options);
  owned->OnStartPaint = OnStartPaint;
  owned->OnPaint = OnPaint;
  owned->OnAfterPaint = OnAfterPaint;
  owned->OnLoop = OnLoop;
  owned->OnEndPaint = OnEndPaint;
  TGIFPainter* painter = owned.get();
  {
    auto painters = painters_.LockList();
    painters->push_back(painter);
    if (holder != nullptr) *holder = painter;
  }
  if (options.Contains(goAsync)) {
    painter->SetPriority(threadPriority_);
    return owned.release();
  }
  // Runs here. A handler may free this document meanwhile (the painter is then detached from it), so nothing
  // below touches the document.
  std::exception_ptr passing;
  try {
    painter->Execute();
  } catch (...) {
    passing = std::current_exception();
  }
  painter->DoOnTerminate();
  std::exception_ptr kept = painter->TakeException();
  owned.reset();
  if (passing) std::rethrow_exception(passing);
  if (kept) std::rethrow_exception(kept);
  return nullptr;
}

TGIFPainter* TGIFImage::Paint(TCanvas& canvas, const TRect& rect, TGIFDrawOptions options) {
  TGIFPainter* painter = InternalPaint(nullptr, canvas, rect, options);
  if (painter != nullptr) painter->Start();
  return painter;
}

void TGIFImage::PaintStart() {
  auto painters = painters_.LockList();
  for (TGIFPainter* painter : *painters) painter->Start();
}

void TGIFImage::PaintPause() {
  auto painters = painters_.LockList();
  for (TGIFPainter* painter : *painters) painter->Suspend();
}

void TGIFImage::PaintResume() { PaintStart(); }

void TGIFImage::PaintRestart() {
  auto painters = painters_.LockList();
  for (TGIFPainter* painter : *painters) painter->Restart();
}

void TGIFImage::PaintStop() {
  for (;;) {
    {
      auto painters = painters_.LockList();
      for (std::size_t i = painters->size(); i-- > 0;) (*painters)[i]->Stop();
      const bool waiting = std::any_of(painters->begin(), painters->end(), [](const TGIFPainter* painter) {
        return painter->Async() && !painter->InSynchronizedCall();
      });
      if (!waiting) break;
    }
    // Unlocked: painters take the lock to leave.
    WaitForPainters();
  }
  bitmap_.reset();
}

void TGIFImage::StopDraw() {
  for (;;) {
    {
      auto painters = painters_.LockList();
      TGIFPainter* painter = drawPainter_;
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
  struct TDrawingFlag {
    bool& Flag;
    ~TDrawingFlag() { Flag = false; }
  } clearOnExit{drawing_};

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
    TGIFPainter* painter = drawPainter_;
    // Already drawing here: left running.
    if (painter != nullptr && !painter->Terminated() && &painter->Canvas() == &canvas && painter->Rect() == rect)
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
  if (TGIFPainter* painter = InternalPaint(&drawPainter_, *target, targetRect, drawOptions_)) painter->Start();
  if (direct) return;
  // Until the first frame is in the cache (or the painter has ended, stopped or been paused).
  for (;;) {
    {
      auto painters = painters_.LockList();
      TGIFPainter* painter = drawPainter_;
      if (painter == nullptr || painter->Started() || painter->Terminated() || painter->Suspended()) break;
    }
    WaitForPainters();
  }
  DrawBitmapCache(canvas, rect);
}
