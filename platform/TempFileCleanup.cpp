// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/TempFileCleanup.h"

#include <limits.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>

namespace {

// One slot per file being written at the same time: one, or one per worker of a batch (at most 64, see
// MaxBatchJobs in cli/Batch.h). The signal handler may only read memory that is already in place, so the table is
// fixed and the paths are copied into it.
constexpr int kSlots = 64;
enum : int { kFree, kFilling, kReady };

struct TSlot {
  std::atomic<int> State{kFree};
  char Path[PATH_MAX];
};

TSlot slots[kSlots];
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the slots' states");

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction previous[3];
// The process that installed the handlers; a forked child that has not yet reset its handlers leaves the files to
// their owner.
std::atomic<pid_t> owner{0};

// Threads holding a TTemporaryFileNaming, and whether a clean-up has begun. Each side announces itself before it
// looks at the other (sequentially consistent), so that at least one of them sees the other.
std::atomic<int> naming{0};
std::atomic<bool> cleaning{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler sets the clean-up's flag");

void RemoveTemporaryFiles(int sig, siginfo_t* info, void* context) {
  if (::getpid() == owner.load(std::memory_order_relaxed)) {
    cleaning.store(true);
    // The threads that hold one do a system call or two and a copy, with the termination signals blocked, so the
    // wait is short; a thread that is about to name a file waits for the clean-up instead.
    while (naming.load() != 0) ::sched_yield();
    for (TSlot& slot : slots)
      if (slot.State.load(std::memory_order_acquire) == kReady) ::unlink(slot.Path);
  }
  for (int i = 0; i < 3; ++i) {
    if (kSignals[i] != sig) continue;
    const struct sigaction& before = previous[i];
    // The handler before may let the program go on: naming resumes then.
    if (before.sa_flags & SA_SIGINFO) {
      before.sa_sigaction(sig, info, context);
      cleaning.store(false);
      return;
    }
    if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
      before.sa_handler(sig);
      cleaning.store(false);
      return;
    }
  }
  // The signal is blocked while this handler runs, so it arrives again, with the default action, on return.
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

}  // namespace

void InstallTemporaryFileCleanup() {
  static std::once_flag once;
  std::call_once(once, [] {
    owner.store(::getpid());
    for (int i = 0; i < 3; ++i) {
      struct sigaction action {};
      action.sa_sigaction = RemoveTemporaryFiles;
      action.sa_flags = SA_SIGINFO | SA_RESTART;
      sigemptyset(&action.sa_mask);
      for (int s : kSignals) sigaddset(&action.sa_mask, s);
      ::sigaction(kSignals[i], nullptr, &previous[i]);
      if (!(previous[i].sa_flags & SA_SIGINFO) && previous[i].sa_handler == SIG_IGN) continue;
      ::sigaction(kSignals[i], &action, nullptr);
    }
  });
}

int RegisterTemporaryFile(const char* path) {
  const std::size_t length = std::strlen(path);
  if (length >= PATH_MAX) return -1;
  for (int i = 0; i < kSlots; ++i) {
    int expected = kFree;
    if (!slots[i].State.compare_exchange_strong(expected, kFilling, std::memory_order_acquire)) continue;
    std::memcpy(slots[i].Path, path, length + 1);
    slots[i].State.store(kReady, std::memory_order_release);
    return i;
  }
  return -1;
}

void UnregisterTemporaryFile(int slot) {
  if (slot >= 0 && slot < kSlots) slots[slot].State.store(kFree, std::memory_order_release);
}

TTemporaryFileNaming::TTemporaryFileNaming() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kSignals) sigaddset(&set, s);
  ::pthread_sigmask(SIG_BLOCK, &set, &previous_);
  for (;;) {
    naming.fetch_add(1);
    if (!cleaning.load()) return;
    naming.fetch_sub(1);
    while (cleaning.load()) ::sched_yield();
  }
}

TTemporaryFileNaming::~TTemporaryFileNaming() {
  naming.fetch_sub(1);
  ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}
