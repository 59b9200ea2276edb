// SPDX-License-Identifier: GPL-2.0-or-later
// The clock, the auto-reset event and the user-interface dispatcher.

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/Dispatcher.h"
#include "platform/Threads.h"

namespace {

// Tests the event against a hand-driven clock, and the dispatcher that runs steps for other
// threads on the thread that created it. The event test installs its own clock, then moves time
// forward itself, so timeouts need no real delay. In the dispatcher tests, workers block in
// Synchronize until the main thread pumps CheckSynchronize or closes the dispatcher.
class ClockGuard {
 public:
  explicit ClockGuard(TClock* clock) : previous_(SetClock(clock)) {}
  ~ClockGuard() { SetClock(previous_); }

 private:
  TClock* previous_;
};

TEST(Event, ResetsItselfAndTimesOutOnTheInstalledClock) {
  TManualClock clock(100);
  // Declared after the clock, so it is destroyed first and the earlier clock is back before this
  // one goes away.
  ClockGuard guard(&clock);
  TEvent event;
  EXPECT_EQ(event.WaitFor(0), wrTimeout);
  event.SetEvent();
  EXPECT_EQ(event.WaitFor(TClock::Infinite), wrSignaled);
  EXPECT_EQ(event.WaitFor(0), wrTimeout);  // one signal, one wait
  event.SetEvent();
  event.ResetEvent();
  EXPECT_EQ(event.WaitFor(0), wrTimeout);

  // A waiter on the manual clock times out when the clock reaches its deadline, and a signal ends it earlier.
  for (const bool signal : {false, true}) {
    SCOPED_TRACE(signal ? "signalled" : "timed out");
    TWaitResult result = wrSignaled;
    // The loop below holds the test until the waiter is registered. If time advanced earlier, the
    // deadline would be set from the later time and the join could hang.
    std::thread waiter([&] { result = event.WaitFor(50); });
    while (clock.Waiters() == 0) std::this_thread::yield();
    EXPECT_EQ(clock.NextDeadline(), clock.Now() + 50);
    if (signal) {
      event.SetEvent();
    } else {
      // The first pass starts at 100 with its deadline at 150: at 149 the thread still waits, and
      // one more unit releases it.
      clock.Advance(49);
      EXPECT_EQ(clock.Waiters(), 1);
      clock.Advance(1);
    }
    waiter.join();
    EXPECT_EQ(result, signal ? wrSignaled : wrTimeout);
  }
  // Only the two blocking waits are recorded, not the zero waits or the one that found the event
  // already signalled.
  EXPECT_EQ(clock.Requests(), (std::vector<std::int64_t>{50, 50}));
}

TEST(Dispatcher, RunsWorkersStepsOnTheUserInterfaceThread) {
  TDispatcher dispatcher;
  EXPECT_TRUE(dispatcher.IsUIThread());
  std::vector<bool> onUI;
  std::atomic<int> synchronized{0};
  std::string caught;
  std::atomic<bool> finished{false};
  std::thread worker([&] {
    for (int i = 0; i < 3; ++i)
      if (dispatcher.Synchronize([&] { onUI.push_back(dispatcher.IsUIThread()); })) ++synchronized;
    try {
      dispatcher.Synchronize([] { throw std::runtime_error("from the step"); });
    } catch (const std::runtime_error& e) {
      caught = e.what();
    }
    EXPECT_FALSE(dispatcher.CheckSynchronize());  // not the user-interface thread: runs nothing
    // Set last, because the main thread must keep pumping until the final Synchronize has
    // returned; joining sooner would deadlock.
    finished = true;
  });
  while (!finished) dispatcher.CheckSynchronize(1);
  worker.join();
  EXPECT_EQ(onUI, (std::vector<bool>{true, true, true}));
  EXPECT_EQ(caught, "from the step");

  // Queued calls do not block their caller; their exceptions go to the handler.
  std::vector<std::string> errors;
  dispatcher.OnException = [&](std::exception_ptr e) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& x) {
      errors.push_back(x.what());
    }
  };
  int ran = 0;
  dispatcher.Queue([&] {
    ++ran;
    dispatcher.Queue([&] { ++ran; });  // waits for the next round
  });
  dispatcher.Queue([] { throw std::runtime_error("queued"); });
  // This round runs both outer calls, and the throwing one reaches the handler; the nested call
  // stays queued, so ran is 1.
  EXPECT_TRUE(dispatcher.CheckSynchronize());
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(errors, (std::vector<std::string>{"queued"}));
  EXPECT_TRUE(dispatcher.CheckSynchronize());
  EXPECT_EQ(ran, 2);
  EXPECT_FALSE(dispatcher.CheckSynchronize());
}

class TCountingDispatcher : public TDispatcher {
 public:
  // Atomic because workers raise it through Wake while the main thread polls it.
  std::atomic<int> Queued{0};

 protected:
  void Wake() override { ++Queued; }
};

TEST(Dispatcher, ClosingReleasesWaitingWorkersUnrun) {
  TCountingDispatcher dispatcher;
  std::atomic<int> refused{0};
  bool ran = false;
  std::vector<std::thread> workers;
  for (int i = 0; i < 2; ++i)
    workers.emplace_back([&] {
      if (!dispatcher.Synchronize([&] { ran = true; })) ++refused;
    });
  while (dispatcher.Queued < 2) std::this_thread::yield();
  // Nothing pumps the queue here, so only closing can release the two workers, whose Synchronize
  // then returns false.
  dispatcher.Close();
  for (std::thread& w : workers) w.join();
  EXPECT_EQ(refused, 2);
  EXPECT_FALSE(ran);
  std::thread late([&] { EXPECT_FALSE(dispatcher.Synchronize([&] { ran = true; })); });
  late.join();
  EXPECT_FALSE(ran);
  EXPECT_TRUE(dispatcher.ProcessMessages());
  dispatcher.PostQuit();
  EXPECT_FALSE(dispatcher.ProcessMessages());
}

}  // namespace
