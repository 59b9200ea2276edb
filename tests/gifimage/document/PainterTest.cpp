// SPDX-License-Identifier: GPL-2.0-or-later
// Painting and animation: drawing of documents, painter timing, loops, disposal buffers, and the life of painter
// threads against their documents. Time runs on a manual clock and the test thread is the user-interface thread:
// it runs the painters' synchronised steps itself, so no test waits for real delays.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "gifimage/document/Extensions.h"
#include "gifimage/document/GIFImageDocument.h"
#include "gifimage/document/Painter.h"
#include "platform/Canvas.h"
#include "platform/Dispatcher.h"
#include "platform/Errors.h"
#include "platform/Threads.h"
#include "tests/support/DefaultsGuard.h"

namespace {

constexpr TColor kDark = RGB(13, 13, 13);

// Counts the calls queued, so a test can tell that a painter is blocked in a synchronised step.
class TCountingDispatcher : public TDispatcher {
 public:
  std::atomic<int> Queued{0};

 protected:
  void Wake() override { ++Queued; }
};

class Painting : public testing::Test {
 protected:
  Painting() {
    DoAutoDither = false;
    previousClock_ = SetClock(&clock);
    previousDispatcher_ = SetDispatcher(&dispatcher);
  }
  ~Painting() override {
    SetDispatcher(previousDispatcher_);
    SetClock(previousClock_);
  }

  // Runs synchronised steps and moves the clock to the next waiter's deadline until done() holds; false after
  // 20 s of real time (a hang).
  bool RunUntil(const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < limit) {
      dispatcher.CheckSynchronize();
      if (done()) return true;
      const std::int64_t next = clock.NextDeadline();
      if (next != TClock::Infinite)
        clock.Advance(std::max<std::int64_t>(next - clock.Now(), 0));
      else
        dispatcher.CheckSynchronize(1);
    }
    return false;
  }
  // Until the painter has ended and its document has freed it.
  bool RunToEnd(TGIFImage& doc, const TGIFPainterHandle& painter) {
    return RunUntil([&] {
      auto painters = doc.Painters().LockList();
      return !painter;
    });
  }

  // A frame of doc whose pixels are the rows of text, each character a digit index into the global table.
  static TGIFSubImage& AddFrame(TGIFImage& doc, int left, int top, const std::vector<std::string>& rows) {
    auto owned = std::make_unique<TGIFSubImage>(&doc);
    owned->DoSetBounds(left, top, static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
    for (std::size_t y = 0; y < rows.size(); ++y)
      for (std::size_t x = 0; x < rows[0].size(); ++x)
        owned->GetScanline(static_cast<int>(y))[x] = static_cast<std::uint8_t>(rows[y][x] - '0');
    TGIFSubImage& frame = *owned;
    doc.Images().Add(std::move(owned));
    return frame;
  }
  static TGIFGraphicControlExtension& Control(TGIFSubImage& frame, int delay, TDisposalMethod disposal) {
    auto owned = std::make_unique<TGIFGraphicControlExtension>(frame);
    owned->SetDelay(delay);
    owned->SetDisposal(disposal);
    TGIFGraphicControlExtension& gce = *owned;
    frame.Extensions().Add(std::move(owned));
    return gce;
  }
  static void Loop(TGIFSubImage& frame, int loops) {
    auto owned = std::make_unique<TGIFAppExtNSLoop>(frame);
    owned->Loops = static_cast<std::uint16_t>(loops);
    frame.Extensions().Add(std::move(owned));
  }
  // One pixel per frame on a 1 x 1 screen: frames 0 ... count-1 with the given delays.
  static void Animation(TGIFImage& doc, const std::vector<int>& delays) {
    for (const TColor c : {clBlack, clRed, clLime, clBlue}) doc.GetColorMap().Add(c);
    for (std::size_t i = 0; i < delays.size(); ++i)
      Control(AddFrame(doc, 0, 0, {std::string(1, char('1' + i % 3))}), delays[i], dmNone);
  }
  static TBitmap Target(int width, int height, TColor colour) {
    TBitmap bitmap(width, height);
    bitmap.Canvas().Brush.Color = colour;
    bitmap.Canvas().FillRect(Rect(0, 0, width, height));
    return bitmap;
  }

  testsupport::DefaultsGuard guard;
  TManualClock clock{1000};
  TCountingDispatcher dispatcher;

 private:
  TClock* previousClock_;
  TDispatcher* previousDispatcher_;
};

TEST_F(Painting, LogoShowsOnlyItsDarkPixelsOnTheControl) {
  // The window's logo: one 96 x 40 frame of (13,13,13) and a transparent white.
  TGIFImage logo;
  logo.GetColorMap().Add(kDark);
  logo.GetColorMap().Add(clWhite);
  std::vector<std::string> rows(40, std::string(96, '1'));
  for (int y = 5; y < 35; ++y)
    for (int x = 10 + y; x < 30 + y; ++x) rows[y][x] = '0';
  TGIFSubImage& frame = AddFrame(logo, 0, 0, rows);
  TGIFGraphicControlExtension& gce = Control(frame, 0, dmNone);
  gce.SetTransparent(true);
  gce.SetTransparentColorIndex(1);
  logo.SetDrawOptions(GIFImageDefaultDrawOptions | TGIFDrawOptions{goTransparent});

  const TColor control = RGB(212, 208, 200);
  TBitmap surface = Target(96, 40, control);
  logo.Draw(surface.Canvas(), Rect(0, 0, 96, 40));
  int dark = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 96; ++x) {
      const TColor expected = rows[y][x] == '0' ? kDark : control;
      ASSERT_EQ(surface.GetPixelColor(x, y), expected) << x << "," << y;
      dark += rows[y][x] == '0';
    }
  EXPECT_EQ(dark, 30 * 20);
  EXPECT_TRUE(logo.Painters().LockList()->empty());
}

TEST_F(Painting, WithoutAnimateOnlyTheFirstFrameIsDrawn) {
  TGIFImage doc;
  Animation(doc, {10, 10, 10});
  for (const bool async : {false, true}) {
    SCOPED_TRACE(async ? "async options" : "sync options");
    TGIFDrawOptions options{goLoop};
    if (async) options.Include(goAsync);
    doc.SetDrawOptions(options);
    TBitmap surface = Target(2, 2, clWhite);
    doc.Draw(surface.Canvas(), Rect(0, 0, 2, 2));
    EXPECT_EQ(surface.GetPixelColor(1, 1), clRed);
    EXPECT_TRUE(doc.Painters().LockList()->empty());
  }
}

TEST_F(Painting, DelaysBelowTheMinimumAndZeroDelaysWaitAsDesigned) {
  // Frames delay 1 (waits as 3), 0 (waits GIFDefaultDelay = 10) and 5; 12 ms per hundredth at 100 %. A synchronous
  // painter also waits its one-hundredth start delay and sleeps in steps of at most 100 ms; an asynchronous one
  // begins at once and waits on its event.
  struct Case {
    const char* name;
    bool async;
    int speed;
    std::vector<std::int64_t> waits;
  };
  const Case cases[] = {
      {"synchronous", false, 100, {12, 36, 100, 20}},
      {"asynchronous", true, 100, {36, 120}},
      {"asynchronous at half speed", true, 50, {72, 240}},
      {"asynchronous at 1000 %", true, 1000, {4, 12}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TManualClock local(5000);
    SetClock(&local);
    TGIFImage doc;
    Animation(doc, {1, 0, 5});
    doc.SetAnimationSpeed(c.speed);
    TBitmap surface = Target(1, 1, clWhite);
    TGIFDrawOptions options{goAnimate};
    if (c.async) options.Include(goAsync);
    std::string painted;
    doc.OnPaint = [&](TGIFPainter* p) { painted += char('0' + p->ActiveImage()); };
    TGIFPainterHandle painter = doc.InternalPaint(surface.Canvas(), Rect(0, 0, 1, 1), options);
    if (c.async) {
      {
        auto painters = doc.Painters().LockList();
        ASSERT_TRUE(painter);
        painter->Start();
      }
      // RunToEnd moves the test's clock; this case runs on its own.
      const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      bool ended = false;
      while (!ended && std::chrono::steady_clock::now() < limit) {
        dispatcher.CheckSynchronize(1);
        if (local.NextDeadline() != TClock::Infinite) local.Advance(local.NextDeadline() - local.Now());
        auto painters = doc.Painters().LockList();
        ended = !painter;
      }
      ASSERT_TRUE(ended);
    }
    EXPECT_EQ(painted, "012");
    EXPECT_EQ(local.Requests(), c.waits);
    SetClock(&clock);
  }
}

TEST_F(Painting, LoopExtensionDecidesThePasses) {
  // Three frames; the loop extension sits on frame 1, so later passes start there. Endless runs are stopped by the
  // paint handler at the 8th frame. S start, L loop, digits painted frames, E end.
  struct Case {
    const char* name;
    int loops;  // -1: no loop extension
    bool continuously;
    bool async;
    const char* events;
  };
  const Case cases[] = {
      {"count 3, async", 3, false, true, "S012L12L12E"},
      {"count 3, sync", 3, false, false, "S012L12L12E"},
      {"count 0, async: endless", 0, false, true, "S012L12L12L1"},
      {"count 0, sync: one pass", 0, false, false, "S012E"},
      {"count 2 with goLoopContinously, async: endless", 2, true, true, "S012L12L12L1"},
      {"no extension: one pass", -1, false, true, "S012E"},
      {"no extension, sync: one pass", -1, false, false, "S012E"},
      {"no extension with goLoopContinously: endless from frame 0", -1, true, true, "S012L012L01"},
      {"no extension with goLoopContinously, sync: endless", -1, true, false, "S012L012L01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TGIFImage doc;
    Animation(doc, {2, 2, 2});
    if (c.loops >= 0) Loop(*doc.Images().GetImage(1), c.loops);
    std::string events;
    int paints = 0;
    doc.OnStartPaint = [&](TGIFPainter*) { events += 'S'; };
    doc.OnLoop = [&](TGIFPainter*) { events += 'L'; };
    doc.OnEndPaint = [&](TGIFPainter*) { events += 'E'; };
    doc.OnPaint = [&](TGIFPainter* p) {
      events += char('0' + p->ActiveImage());
      if (++paints == 8) p->Stop();
    };
    TGIFDrawOptions options{goAnimate, goLoop};
    if (c.continuously) options.Include(goLoopContinously);
    if (c.async) options.Include(goAsync);
    TBitmap surface = Target(1, 1, clWhite);
    TGIFPainterHandle painter = doc.InternalPaint(surface.Canvas(), Rect(0, 0, 1, 1), options);
    if (painter) painter->Start();
    ASSERT_TRUE(RunToEnd(doc, painter));
    EXPECT_EQ(events, c.events);
    EXPECT_TRUE(doc.Painters().LockList()->empty());
  }
}

TEST_F(Painting, DisposalsBuildTheExpectedPictureAfterEachFrame) {
  // A 4 x 1 screen over a white target, background colour black (global entry 0). Letters: K black, R red,
  // G lime, B blue, Y yellow, W white (the target before painting).
  TGIFImage doc;
  for (const TColor c : {clBlack, clRed, clLime, clBlue, clYellow}) doc.GetColorMap().Add(c);
  Control(AddFrame(doc, 0, 0, {"1111"}), 1, dmNone);
  Control(AddFrame(doc, 1, 0, {"22"}), 1, dmBackground);
  Control(AddFrame(doc, 2, 0, {"3"}), 1, dmPrevious);    // after a background frame: through the frame buffer
  Control(AddFrame(doc, 0, 0, {"4"}), 1, dmPrevious);    // after a previous frame: through the frame buffer
  Control(AddFrame(doc, 3, 0, {"2"}), 1, dmNoDisposal);  // onto the backup: the two previous frames are gone
  Control(AddFrame(doc, 1, 0, {"3"}), 1, dmPrevious);    // after keeping: straight onto the canvas
  Control(AddFrame(doc, 2, 0, {"4"}), 1, dmNone);        // the frame before is gone again
  const auto letters = [](const TBitmap& b) {
    std::string s;
    for (int x = 0; x < b.Width(); ++x) {
      const TColor c = b.GetPixelColor(x, 0);
      s += c == clBlack    ? 'K'
           : c == clRed    ? 'R'
           : c == clLime   ? 'G'
           : c == clBlue   ? 'B'
           : c == clYellow ? 'Y'
           : c == clWhite  ? 'W'
                           : '?';
    }
    return s;
  };
  struct Case {
    const char* name;
    TGIFDrawOptions options;
    std::vector<std::string> pictures;
  };
  const std::vector<std::string> opaque = {"RRRR", "RGGR", "RKBR", "YKKR", "RKKG", "RBKG", "RKYG"};
  // With goTransparent the background frame's area comes back from the picture under the animation.
  const std::vector<std::string> transparent = {"RRRR", "RGGR", "RWBR", "YWWR", "RWWG", "RBWG", "RWYG"};
  const Case cases[] = {
      {"sync", {goAnimate}, opaque},
      {"async", {goAnimate, goAsync}, opaque},
      {"sync transparent", {goAnimate, goTransparent}, transparent},
      {"async transparent", {goAnimate, goAsync, goTransparent}, transparent},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TBitmap surface = Target(4, 1, clWhite);
    std::vector<std::string> pictures;
    doc.OnAfterPaint = [&](TGIFPainter*) { pictures.push_back(letters(surface)); };
    if (TGIFPainterHandle painter = doc.InternalPaint(surface.Canvas(), Rect(0, 0, 4, 1), c.options)) {
      EXPECT_NE(painter->BackupBuffer(), nullptr);
      EXPECT_EQ(painter->Background() != nullptr, c.options.Contains(goTransparent));
      painter->Start();
      ASSERT_TRUE(RunToEnd(doc, painter));
    }
    EXPECT_EQ(pictures, c.pictures);
  }
}

TEST_F(Painting, AnimatedDrawGoesThroughTheBitmapCache) {
  TGIFImage doc;
  Animation(doc, {5, 5, 5});
  doc.SetDrawOptions({goAsync, goAnimate, goLoop, goLoopContinously});
  int changes = 0;
  doc.OnChange = [&](TGraphic&) { ++changes; };
  TBitmap surface = Target(3, 3, clWhite);
  // The first Draw starts the drawing painter and returns once its first frame is in the cache.
  doc.Draw(surface.Canvas(), Rect(0, 0, 3, 3));
  EXPECT_EQ(surface.GetPixelColor(2, 2), clRed);
  ASSERT_EQ(doc.Painters().LockList()->size(), 1u);
  // The painter moves on and reports each frame; a repaint copies the cache.
  const int before = changes;
  ASSERT_TRUE(RunUntil([&] { return changes > before; }));
  doc.Draw(surface.Canvas(), Rect(0, 0, 3, 3));
  EXPECT_EQ(surface.GetPixelColor(2, 2), clLime);
  EXPECT_EQ(doc.Painters().LockList()->size(), 1u);
  // New options stop the drawing painter.
  doc.SetDrawOptions({goAnimate});
  EXPECT_TRUE(doc.Painters().LockList()->empty());
}

TEST_F(Painting, PauseHoldsTheFramesAndRestartBeginsAgain) {
  TGIFImage doc;
  Animation(doc, {5, 5, 5});
  std::string events;
  doc.OnStartPaint = [&](TGIFPainter*) { events += 'S'; };
  doc.OnPaint = [&](TGIFPainter* p) { events += char('0' + p->ActiveImage()); };
  TBitmap surface = Target(1, 1, clWhite);
  TGIFPainterHandle painter =
      doc.Paint(surface.Canvas(), Rect(0, 0, 1, 1), {goAsync, goAnimate, goLoop, goLoopContinously});
  ASSERT_TRUE(painter);
  ASSERT_TRUE(RunUntil([&] { return events.size() >= 3; }));  // S01
  doc.PaintPause();
  const std::size_t held = events.size() + 1;  // a step already under way may still show
  for (int i = 0; i < 50; ++i) {
    dispatcher.CheckSynchronize(1);
    if (clock.NextDeadline() != TClock::Infinite) clock.Advance(clock.NextDeadline() - clock.Now());
  }
  EXPECT_LE(events.size(), held);
  const std::size_t paused = events.size();
  doc.PaintRestart();
  ASSERT_TRUE(RunUntil([&] { return events.find('S', 1) != std::string::npos && events.size() >= paused + 3; }));
  const std::string restarted = events.substr(events.find('S', 1));
  EXPECT_EQ(restarted.substr(0, 3), "S01");
  doc.PaintStop();
  EXPECT_TRUE(doc.Painters().LockList()->empty());
}

TEST_F(Painting, PaintStopFinishesWhilePaintersWaitForTheUserInterface) {
  TGIFImage doc;
  Animation(doc, {5, 5});
  TBitmap surface = Target(1, 1, clWhite);
  for (int i = 0; i < 3; ++i) doc.Paint(surface.Canvas(), Rect(0, 0, 1, 1), {goAsync, goAnimate, goLoop});
  // Never started: stopping runs it to its end.
  doc.InternalPaint(surface.Canvas(), Rect(0, 0, 1, 1), {goAsync, goAnimate});
  // Every started painter blocks in its first synchronised step, which only this thread can run.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (dispatcher.Queued < 3 && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
  ASSERT_GE(dispatcher.Queued, 3);
  doc.PaintStop();
  EXPECT_TRUE(doc.Painters().LockList()->empty());
}

TEST_F(Painting, PaintStopFromAHandlerLeavesThePainterToEndAndBeFreed) {
  // The stopping handler runs inside the painter's own step, so PaintStop cannot wait for it; the document frees
  // the painter once its run is over.
  for (const bool async : {false, true}) {
    SCOPED_TRACE(async ? "async" : "sync");
    TGIFImage doc;
    Animation(doc, {5, 5, 5});
    int paints = 0;
    bool ended = false;
    doc.OnPaint = [&](TGIFPainter*) {
      if (++paints == 2) doc.PaintStop();
    };
    doc.OnEndPaint = [&](TGIFPainter*) { ended = true; };
    TGIFDrawOptions options{goAnimate, goLoop, goLoopContinously};
    if (async) options.Include(goAsync);
    TBitmap surface = Target(1, 1, clWhite);
    TGIFPainterHandle painter = doc.InternalPaint(surface.Canvas(), Rect(0, 0, 1, 1), options);
    if (painter) painter->Start();
    ASSERT_TRUE(RunToEnd(doc, painter));
    EXPECT_EQ(paints, 2);
    EXPECT_FALSE(ended);
    EXPECT_TRUE(doc.Painters().LockList()->empty());
  }
}

TEST_F(Painting, DocumentFreedByItsOwnPaintersHandler) {
  enum TWay { kSync, kAsync, kSyncDraw };
  for (const TWay way : {kSync, kAsync, kSyncDraw}) {
    SCOPED_TRACE(way == kSync ? "sync" : way == kAsync ? "async" : "sync Draw");
    const bool async = way == kAsync;
    auto doc = std::make_unique<TGIFImage>();
    Animation(*doc, {5, 5, 5});
    TBitmap surface = Target(1, 1, clWhite);
    int paints = 0;
    bool ended = false;
    doc->OnAfterPaint = [&](TGIFPainter* p) {
      if (++paints == 2) doc.reset();
      EXPECT_TRUE(paints <= 2 || p->Terminated());
    };
    doc->OnEndPaint = [&](TGIFPainter*) { ended = true; };
    TGIFDrawOptions options{goAnimate, goLoop, goLoopContinously};
    if (async) options.Include(goAsync);
    TGIFPainterHandle painter;
    if (way == kSyncDraw) {
      doc->SetDrawOptions(options);
      doc->Draw(surface.Canvas(), Rect(0, 0, 1, 1));
    } else {
      painter = doc->InternalPaint(surface.Canvas(), Rect(0, 0, 1, 1), options);
      if (painter) painter->Start();
    }
    ASSERT_TRUE(RunUntil([&] { return doc == nullptr; }));
    // The painter's thread ends on its own once its step has returned; then it is freed without its document.
    ASSERT_TRUE(RunUntil([&] { return !painter; }));
    EXPECT_EQ(paints, 2);
    EXPECT_FALSE(ended);
  }
}

TEST_F(Painting, KeptExceptionReachesTheCaller) {
  TGIFImage doc;
  Animation(doc, {5, 5});
  doc.OnPaint = [](TGIFPainter*) { throw EInvalidGraphicOperation("handler failed"); };
  TBitmap surface = Target(1, 1, clWhite);
  // Synchronous: raised by the painter's caller when the painter is freed.
  try {
    doc.Paint(surface.Canvas(), Rect(0, 0, 1, 1), {goAnimate});
    ADD_FAILURE() << "no exception";
  } catch (const EInvalidGraphicOperation& e) {
    EXPECT_EQ(e.Message(), "handler failed");
  }
  // Asynchronous: handed to the user-interface thread.
  std::string shown;
  dispatcher.OnException = [&](std::exception_ptr e) {
    try {
      std::rethrow_exception(e);
    } catch (const Exception& x) {
      shown = x.Message();
    }
  };
  doc.Paint(surface.Canvas(), Rect(0, 0, 1, 1), {goAsync, goAnimate});
  ASSERT_TRUE(RunUntil([&] { return !shown.empty(); }));
  EXPECT_EQ(shown, "handler failed");
  doc.PaintStop();
}

TEST_F(Painting, ManyDocumentsDrawnPausedRestartedAndFreedInRandomOrder) {
  std::mt19937 random(20240611);
  struct Entry {
    std::unique_ptr<TBitmap> surface = std::make_unique<TBitmap>(6, 6);
    std::unique_ptr<TGIFImage> doc;
  };
  std::vector<Entry> entries(8);
  const auto make = [&](Entry& e) {
    e.doc = std::make_unique<TGIFImage>();
    Animation(*e.doc, {1, 3, 0, 2});
    if (random() % 2) Control(*e.doc->Images().GetImage(1), 2, dmBackground);
    if (random() % 2) Control(*e.doc->Images().GetImage(2), 2, dmPrevious);
    e.doc->SetDrawOptions({goAsync, goAnimate, goLoop, goLoopContinously});
  };
  int painted = 0;
  std::vector<TGIFPainterHandle> painters;
  for (int step = 0; step < 600; ++step) {
    Entry& e = entries[random() % entries.size()];
    if (!e.doc) {
      make(e);
      e.doc->OnPaint = [&](TGIFPainter*) { ++painted; };
      continue;
    }
    switch (random() % 9) {
      case 0: e.doc->Draw(e.surface->Canvas(), Rect(0, 0, 6, 6)); break;
      case 1:
        painters.push_back(e.doc->Paint(e.surface->Canvas(), Rect(random() % 3, random() % 3, 6, 6),
                                        {goAsync, goAnimate, goLoop, goLoopContinously, goTransparent}));
        break;
      case 2: e.doc->PaintPause(); break;
      case 3: e.doc->PaintResume(); break;
      case 4: e.doc->PaintRestart(); break;
      case 5: e.doc->SetAnimationSpeed(static_cast<int>(random() % 300)); break;
      case 6: e.doc.reset(); break;
      case 7: e.doc->FreeBitmap(); break;
      default:
        for (int i = 0; i < 3; ++i) {
          dispatcher.CheckSynchronize(1);
          if (clock.NextDeadline() != TClock::Infinite) clock.Advance(clock.NextDeadline() - clock.Now());
        }
        break;
    }
  }
  EXPECT_GT(painted, 0);
  for (Entry& e : entries) e.doc.reset();
  EXPECT_EQ(clock.Waiters(), 0);
  // Every painter went with its document.
  EXPECT_TRUE(std::none_of(painters.begin(), painters.end(), [](const TGIFPainterHandle& p) { return bool(p); }));
}

}  // namespace
