// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Threads of the platform: scheduling priorities, the locked list that threads and their owner share, the clock
// that every wait and sleep goes through, and an auto-reset event.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <vector>

// Scheduling priority of a thread, lowest first.
enum TThreadPriority : std::uint8_t { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

// A list guarded by its own lock. LockList hands out the list together with the held lock; the lock is
// recursive, so an owner that already holds it may lock again (stopping threads from inside a locked section).
template <typename T>
class TThreadList {
 public:
  class TLocked {
   public:
    explicit TLocked(TThreadList& list) : lock_(list.mutex_), items_(list.items_) {}
    std::vector<T>& operator*() { return items_; }
    std::vector<T>* operator->() { return &items_; }

   private:
    std::unique_lock<std::recursive_mutex> lock_;
    std::vector<T>& items_;
  };

  TLocked LockList() { return TLocked(*this); }

 private:
  std::recursive_mutex mutex_;
  std::vector<T> items_;
};

// Time in milliseconds since an arbitrary origin. Every delay of the library (animation waits, sleeps, yields)
// goes through the installed clock, so tests can run animations on a clock they move themselves.
class TClock {
 public:
  // A deadline or timeout that never comes.
  static constexpr std::int64_t Infinite = std::numeric_limits<std::int64_t>::max();

  virtual ~TClock() = default;
  virtual std::int64_t Now() = 0;
  // Blocks the calling thread for ms milliseconds of this clock.
  virtual void Sleep(std::int64_t ms) = 0;
  // Gives the processor to another thread.
  virtual void Yield() = 0;
  // Waits on cv (lock held on entry and on return) until ready() is true or the clock reaches deadline; returns
  // ready(). Spurious wake-ups are absorbed here.
  virtual bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, std::int64_t deadline,
                         const std::function<bool()>& ready) = 0;
};

// The monotonic clock of the machine.
class TSystemClock : public TClock {
 public:
  std::int64_t Now() override;
  void Sleep(std::int64_t ms) override;
  void Yield() override;
  bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, std::int64_t deadline,
                 const std::function<bool()>& ready) override;
};

// A clock that moves only when told to: by Advance, or by a Sleep on it (the sleeper's own time passes at once).
// Threads waiting on it are woken when it moves; NextDeadline tells a test how far to move it so that the
// earliest waiter's time is up.
class TManualClock : public TClock {
 public:
  explicit TManualClock(std::int64_t start = 0) : now_(start) {}
  std::int64_t Now() override;
  void Sleep(std::int64_t ms) override;
  void Yield() override;
  bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, std::int64_t deadline,
                 const std::function<bool()>& ready) override;

  void Advance(std::int64_t ms);
  // The earliest finite deadline of the threads waiting now; Infinite when none waits with a deadline.
  std::int64_t NextDeadline();
  // Threads inside WaitUntil, with or without a deadline.
  int Waiters();
  // Every timeout (deadline minus the time it was set) and sleep requested so far, in order.
  std::vector<std::int64_t> Requests();

 private:
  std::mutex mutex_;
  std::int64_t now_;
  std::multimap<std::int64_t, std::condition_variable*> waiters_;  // deadline -> the waiter's condition
  std::vector<std::int64_t> requests_;
};

// The installed clock (the system clock until one is installed). SetClock(nullptr) restores the system clock and
// returns the clock that was installed. The clock must not be swapped while threads wait on it.
TClock& Clock();
TClock* SetClock(TClock* clock);

enum TWaitResult : std::uint8_t { wrSignaled, wrTimeout };

// An event that resets itself when a wait sees it set: one SetEvent releases one WaitFor. Waits run on Clock().
class TEvent {
 public:
  void SetEvent();
  void ResetEvent();
  // Waits up to timeoutMs (TClock::Infinite for ever); a timeout of 0 only looks.
  TWaitResult WaitFor(std::int64_t timeoutMs);

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool signaled_ = false;
};
