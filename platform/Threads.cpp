// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/Threads.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Waits here run on whichever clock is installed, the system clock by default. TEvent::WaitFor
// turns its timeout into a deadline on that clock and hands its own lock and condition to
// WaitUntil, which returns once the event is set or the deadline is reached. The manual clock also
// lists its waiters, so that Advance can wake those whose time is up.
TSystemClock systemClock;
std::atomic<TClock*> installedClock{nullptr};

// How long a waiter on the manual clock sleeps for real before it looks at the clock again. Advance wakes waiters
// at once; this only bounds the wake-up that a waiter misses while it is between looking and sleeping.
constexpr std::chrono::milliseconds kManualPoll{1};

// Saturates instead of overflowing: at now = 100, a timeout of Infinite - 50 exceeds Infinite -
// 100 and gives Infinite. now must not be negative, or the subtraction itself overflows.
std::int64_t DeadlineAfter(std::int64_t now, std::int64_t timeout) {
  if (timeout >= TClock::Infinite - now) return TClock::Infinite;
  return now + timeout;
}

}  // namespace

// ---- System clock ----

std::int64_t TSystemClock::Now() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void TSystemClock::Sleep(std::int64_t ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void TSystemClock::Yield() { std::this_thread::yield(); }

bool TSystemClock::WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, std::int64_t deadline,
                             const std::function<bool()>& ready) {
  // Infinite needs its own path, as converting it to the finer ticks of steady_clock would
  // overflow.
  if (deadline == Infinite) {
    cv.wait(lock, ready);
    return true;
  }
  const std::chrono::steady_clock::time_point until{std::chrono::milliseconds(deadline)};
  return cv.wait_until(lock, until, ready);
}

// ---- Manual clock ----

std::int64_t TManualClock::Now() {
  std::lock_guard<std::mutex> guard(mutex_);
  return now_;
}

void TManualClock::Sleep(std::int64_t ms) {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    requests_.push_back(ms);
  }
  // The guard's scope has ended by now because Advance locks the same mutex, which is not
  // recursive.
  if (ms > 0) Advance(ms);
}

void TManualClock::Yield() { std::this_thread::yield(); }

bool TManualClock::WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, std::int64_t deadline,
                             const std::function<bool()>& ready) {
  std::multimap<std::int64_t, std::condition_variable*>::iterator self;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    self = waiters_.emplace(deadline, &cv);
    requests_.push_back(deadline == Infinite ? Infinite : deadline - now_);
  }
  bool result = false;
  for (;;) {
    // Tested before the clock, so a condition met right at the deadline still counts as success.
    if (ready()) {
      result = true;
      break;
    }
    bool due;
    {
      std::lock_guard<std::mutex> guard(mutex_);
      due = now_ >= deadline;
    }
    if (due) break;
    cv.wait_for(lock, kManualPoll);
  }
  std::lock_guard<std::mutex> guard(mutex_);
  // Erasing by iterator removes just this waiter's entry, even when others share its deadline.
  waiters_.erase(self);
  return result;
}

void TManualClock::Advance(std::int64_t ms) {
  std::lock_guard<std::mutex> guard(mutex_);
  now_ = DeadlineAfter(now_, ms);
  // Holding mutex_ here keeps each condition pointer valid, since a waiter must take it to remove
  // its entry before leaving.
  for (auto& waiter : waiters_)
    if (waiter.first <= now_) waiter.second->notify_all();
}

std::int64_t TManualClock::NextDeadline() {
  std::lock_guard<std::mutex> guard(mutex_);
  // Infinite sorts last, so the first key is finite if any is.
  return waiters_.empty() ? Infinite : waiters_.begin()->first;
}

int TManualClock::Waiters() {
  std::lock_guard<std::mutex> guard(mutex_);
  return static_cast<int>(waiters_.size());
}

std::vector<std::int64_t> TManualClock::Requests() {
  std::lock_guard<std::mutex> guard(mutex_);
  return requests_;
}

TClock& Clock() {
  TClock* clock = installedClock.load(std::memory_order_acquire);
  return clock ? *clock : systemClock;
}

TClock* SetClock(TClock* clock) { return installedClock.exchange(clock, std::memory_order_acq_rel); }

// ---- Event ----

void TEvent::SetEvent() {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    signaled_ = true;
  }
  // All waiters wake, but the first to regain the lock clears the flag and the others wait on.
  cv_.notify_all();
}

void TEvent::ResetEvent() {
  std::lock_guard<std::mutex> guard(mutex_);
  signaled_ = false;
}

TWaitResult TEvent::WaitFor(std::int64_t timeoutMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!signaled_ && timeoutMs > 0) {
    TClock& clock = Clock();
    const std::int64_t deadline =
        timeoutMs == TClock::Infinite ? TClock::Infinite : DeadlineAfter(clock.Now(), timeoutMs);
    clock.WaitUntil(lock, cv_, deadline, [this] { return signaled_; });
  }
  // The lock is still held, so testing and clearing are one step; two SetEvent calls before a wait
  // release only one.
  if (!signaled_) return wrTimeout;
  signaled_ = false;
  return wrSignaled;
}
