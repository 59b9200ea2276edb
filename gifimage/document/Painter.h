// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// TGIFPainter: shows a document's frames on a canvas one after the other, with their delays and disposals, loops
// as the document's loop extension says, and reports the painting events.
//
// Threads. A synchronous painter runs inside its caller (the user-interface thread). An asynchronous one (goAsync)
// runs on a thread of its own that only keeps time: every step that reads the document or draws (frame checks,
// rendering ahead, painting, the events) is handed to the user-interface thread through DoSynchronize and runs
// there only while the painter is not terminated. So a painter that was stopped never touches its document, canvas
// or handlers again, even before its thread has ended.
//
// Lifetime. The document's painter list owns its painters. A painter leaves it only on the user-interface thread and
// with the list locked: a synchronous one when its run returns to InternalPaint, an asynchronous one once its thread
// has finished (the thread asks for that as its last step; the document then joins it). Callers keep a
// TGIFPainterHandle, which turns empty when the painter is freed. A document freed from inside one of its painters'
// steps cannot wait for those painters: it leaves them detached (no document, terminated) to a reaper that frees
// them on the user-interface thread once their runs are over. Pausing is cooperative: the thread stops at its next
// safe point (before a frame's wait and before it paints) and waits there until it is started again or stopped.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "gifimage/document/Defaults.h"
#include "gifimage/document/GIFImageDocument.h"
#include "gifimage/document/PainterHandle.h"
#include "gifimage/format/GIFTypes.h"
#include "platform/Bitmap.h"
#include "platform/Canvas.h"
#include "platform/Threads.h"
#include "platform/Types.h"

class TGIFPainter {
 public:
  // A painter of image's frames on rect of canvas. The document's settings and handlers are read here; options are
  // used as given.
  TGIFPainter(TGIFImage& image, TCanvas& canvas, const TRect& rect, TGIFDrawOptions options);
  // Joins the thread. Owners free a painter only once Finished() (or never started), so this does not wait for the
  // user-interface thread.
  ~TGIFPainter();
  TGIFPainter(const TGIFPainter&) = delete;
  TGIFPainter& operator=(const TGIFPainter&) = delete;

  // The run: runs (restarts) made of passes (loops) over the frames. Exceptions of the platform's class end the
  // painter and are kept (TakeException); others pass on.
  void Execute();

  // Control, from the user-interface thread. Start launches an asynchronous painter's thread or resumes it after
  // Suspend; synchronous painters ignore Start and Suspend. Stop ends the painter at its next step and cuts its wait
  // short. Restart begins a new run after the current step.
  void Start();
  void Suspend();
  void Stop();
  void Restart();
  // Clamped to 0 ... 1000 percent; a change cuts the current wait short (or restarts a painter without an event).
  void SetAnimationSpeed(int speed);
  int AnimationSpeed() const { return animationSpeed_; }
  // Accepted when 0 <= index < frame count; -1 while not painting.
  void SetActiveImage(int index);
  int ActiveImage() const { return activeImage_; }

  // Steps of the run, on the user-interface thread.
  // The active frame drawn straight onto the canvas.
  void DoPaint();
  // The active frame drawn through the backup buffer according to its disposal.
  void DoPaintFrame();
  // Runs method on the user-interface thread (directly for a synchronous painter); nothing once terminated.
  void DoSynchronize(const std::function<void()>& method);
  // Calls handler (when assigned) with this painter as sender, through DoSynchronize.
  void DoEvent(const TGIFPaintEvent& handler);
  // The end of an asynchronous painter's thread: hands a kept exception to the user-interface thread and asks the
  // owner there to free the painter; marks it finished last, after which the thread touches nothing of it.
  void DoOnTerminate();

  bool Async() const { return options_.Contains(goAsync); }
  bool Terminated() const { return terminated_; }
  // The run is over: an asynchronous painter's thread has done its last step; a synchronous painter whose document
  // was freed has returned from Execute. Its owner may free it now.
  bool Finished() const { return finished_; }
  // Set once a frame has been shown in this run.
  bool Started() const { return started_; }
  bool Suspended() const;
  // True while one of this painter's synchronised steps runs on the user-interface thread: its thread cannot end
  // before that step returns.
  bool InSynchronizedCall() const { return inSynchronizedCall_ > 0; }
  TThreadPriority Priority() const { return priority_; }
  void SetPriority(TThreadPriority priority) { priority_ = priority; }
  TGIFImage* Image() const { return image_; }
  TCanvas& Canvas() const { return *canvas_; }
  const TRect& Rect() const { return rect_; }
  TGIFDrawOptions DrawOptions() const { return options_; }
  TColor BackgroundColor() const { return backgroundColor_; }
  // The buffers of the target's size; nullptr when the disposals in use need none.
  const TBitmap* BackupBuffer() const { return backup_.get(); }
  const TBitmap* FrameBuffer() const { return frameBuffer_.get(); }
  const TBitmap* Background() const { return background_.get(); }
  // The exception that ended the run, handed over once.
  std::exception_ptr TakeException() { return std::exchange(exception_, nullptr); }
  // A handle naming this painter until it is freed.
  TGIFPainterHandle Handle() const { return TGIFPainterHandle(self_); }

  TGIFPaintEvent OnStartPaint;
  TGIFPaintEvent OnPaint;
  TGIFPaintEvent OnAfterPaint;
  TGIFPaintEvent OnLoop;
  TGIFPaintEvent OnEndPaint;

 private:
  friend class TGIFImage;

  // What the steps of one run share.
  struct TRunState {
    int LoopsLeft = 1;           // passes still to show; an endless run's count never reaches 0
    int RestartFrame = 0;        // where the passes after the first begin: the frame of the loop extension
    bool LoopSeen = false;       // only the first loop extension of a run counts
    int PendingDelay = 0;        // hundredths of a second before the next frame; below 1 only a yield
    std::int64_t Reference = 0;  // clock time (ms) when the last wait began
    std::int64_t LastWait = 0;   // ms the last wait was asked to last; 0 after one cut short
  };

  // The thread's body: Execute, then the end (DoOnTerminate). The painter is freed by its owner.
  static void ThreadProc(TGIFPainter* painter);
  // Frees, on the user-interface thread, painters left by a freed document once their runs are over; the rest wait
  // for a later round of the dispatcher.
  static void ReapOrphans(std::vector<std::unique_ptr<TGIFPainter>> orphans);
  // The document is going away while this painter cannot end yet: forget it. Called with the list locked while the
  // painter's step (or, for a synchronous painter, its run) is under way below the caller.
  void Detach();

  // The steps of Execute.
  // One run: OnStartPaint, then passes until the loops are spent, the painter stops or a restart is asked for.
  void Run();
  // One pass over the frames from the run's restart frame; without goAnimate only the first frame.
  void RunPass(TRunState& run);
  // Shows the active frame after its wait and moves on; false when the pass ends here (no frame to show, stopped,
  // restarting).
  bool ShowFrame(TRunState& run);
  // Whether the active frame exists and has pixels; renders it ahead when a wait follows, so the wait covers that.
  bool PrepareFrame(const TRunState& run);
  // The wait before a frame: the previous frame's delay, or only a yield when none is pending.
  void WaitFrameDelay(TRunState& run);
  // On the user-interface thread: the active frame's extensions read, the frame drawn, its own delay kept for the
  // next wait.
  void DrawFrame(TRunState& run);
  // The first loop extension of the run sets the passes and where they restart; the graphic control extension
  // sets the disposal.
  void ReadFrameExtensions(const TGIFSubImage& frame, TRunState& run);
  // The wait after frame, in hundredths of a second: GIFDefaultDelay when it has none, at least GIFMinimumDelay,
  // and for a synchronous painter at most GIFMaximumDelay.
  int FrameDelay(const TGIFSubImage& frame) const;
  // OnAfterPaint, then the next frame unless a handler chose one.
  void AdvanceFrame();
  // Waits the run's pending delay (scaled by the animation speed), less the time spent since the last wait.
  void Wait(TRunState& run);

  // A safe point of an asynchronous painter: waits while suspended.
  void WaitWhileSuspended();
  // The frame at index of the document, nullptr when there is none (user-interface thread).
  TGIFSubImage* Frame(int index) const;
  // Puts back the frame's area of the backup buffer: the background picture, or the background colour.
  void RestoreFrameArea(TGIFSubImage& frame);

  std::atomic<TGIFImage*> image_;
  TCanvas* canvas_;
  TRect rect_;
  TGIFDrawOptions options_;
  std::atomic<int> animationSpeed_;
  std::atomic<int> activeImage_{-1};
  TDisposalMethod disposal_ = dmNoDisposal;          // of the frame being painted
  TDisposalMethod previousDisposal_ = dmNoDisposal;  // of the frame before it
  TColor backgroundColor_ = clWhite;
  std::unique_ptr<TBitmap> backup_;       // the picture as it accumulates
  std::unique_ptr<TBitmap> frameBuffer_;  // the backup saved for a restore-to-previous frame
  std::unique_ptr<TBitmap> background_;   // what the canvas showed before painting began
  std::atomic<bool> restart_{false};
  std::atomic<bool> started_{false};
  std::atomic<bool> terminated_{false};
  std::atomic<bool> finished_{false};
  std::unique_ptr<TEvent> event_;  // cuts waits short; asynchronous animations of several frames only
  std::exception_ptr exception_;
  std::atomic<TThreadPriority> priority_{tpNormal};
  const TGIFPaintEvent* handler_ = nullptr;  // the handler being called
  int inSynchronizedCall_ = 0;               // user-interface thread only
  // What handles point at; freed with the painter, which empties them.
  const std::shared_ptr<TGIFPainter* const> self_;

  mutable std::mutex suspendMutex_;
  std::condition_variable resumed_;
  bool suspended_ = true;  // asynchronous painters are made suspended
  std::thread thread_;     // launched by the first Start; joined by the destructor
};
