#pragma once
// Threads of the platform: scheduling priorities and the locked list that threads and their owner share.

#include <cstdint>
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
