#pragma once
// TGIFPainter: shows a document's frames on a canvas one after the other, with their delays and disposals, loops
// as the document's loop extension says, and reports the painting events.
//
// Threads. A synchronous painter runs inside its caller (the user-interface thread) and is freed when it ends. An
// asynchronous one (goAsync) runs on a thread of its own that only keeps time: every step that reads the document
// or draws (frame checks, rendering ahead, painting, the events) is handed to the user-interface thread through
// DoSynchronize and runs there only while the painter is not terminated. So a painter that was stopped never
// touches its document, canvas or handlers again, even before its thread has ended.
//
// Lifetime. A painter belongs to its own run: it sits in its document's painter list from creation until it
// ends, and frees itself as it leaves the list (under the list's lock). Pointers to a painter (the reference
// variable, the document's drawing painter, a caller's copy) are valid only while it is in the list; read them with
// the list locked. Pausing is cooperative: the thread stops at its next safe point (before a frame's wait and before
// it paints) and waits there until it is started again or stopped.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include "gifimage/document/GIFImageDocument.h"
#include "gifimage/document/Defaults.h"
#include "gifimage/format/GIFTypes.h"
#include "platform/Bitmap.h"
#include "platform/Canvas.h"
#include "platform/Threads.h"
#include "platform/Types.h"

class TGIFPainter {
 public:
  // A painter of image's frames on rect of canvas. holder, when given, names this painter until it ends: it is
  // cleared then, with the document's painter list locked. The document's settings and handlers are read here;
  // options are used as given.
  TGIFPainter(TGIFImage& image, TCanvas& canvas, const TRect& rect, TGIFDrawOptions options);
  TGIFPainter(TGIFPainter** holder, TGIFImage& image, TCanvas& canvas, const TRect& rect, TGIFDrawOptions options);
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
  // The end: with the painter list locked, clears the reference variable when it still names this painter,
  // leaves the document's list and drops the document; frees the buffers and the event.
  void DoOnTerminate();

  bool Async() const { return options_.Contains(goAsync); }
  bool Terminated() const { return terminated_; }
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

  TGIFPaintEvent OnStartPaint;
  TGIFPaintEvent OnPaint;
  TGIFPaintEvent OnAfterPaint;
  TGIFPaintEvent OnLoop;
  TGIFPaintEvent OnEndPaint;

 private:
  friend class TGIFImage;

  // The thread's body: Execute, then the end, then the painter frees itself.
  static void ThreadProc(TGIFPainter* painter);
  // The document is going away while this painter cannot end yet: forget it and the reference variable. Called with
  // the list locked while the painter is blocked on the user-interface thread.
  void Detach();
  // A safe point of an asynchronous painter: waits while suspended.
  void WaitWhileSuspended();
  // The frame at index of the document, nullptr when there is none (user-interface thread).
  TGIFSubImage* Frame(int index) const;
  // Puts back the frame's area of the backup buffer: the background picture, or the background colour.
  void RestoreFrameArea(TGIFSubImage& frame);
  // Waits delay hundredths of a second (scaled by the animation speed), less the time spent since the last wait.
  void Wait(int delay, std::int64_t& reference, std::int64_t& lastWait);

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
  TGIFPainter** holder_;
  std::unique_ptr<TEvent> event_;  // cuts waits short; asynchronous animations of several frames only
  std::exception_ptr exception_;
  std::atomic<TThreadPriority> priority_{tpNormal};
  const TGIFPaintEvent* handler_ = nullptr;  // the handler being called
  int inSynchronizedCall_ = 0;               // user-interface thread only

  mutable std::mutex suspendMutex_;
  std::condition_variable resumed_;
  bool suspended_ = true;  // asynchronous painters are made suspended
  bool threadStarted_ = false;
};
