// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/TempFileCleanup.h"

#include <limits.h>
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

void RemoveTemporaryFiles(int sig, siginfo_t* info, void* context) {
  if (::getpid() == owner.load(std::memory_order_relaxed)) {
    for (TSlot& slot : slots)
      if (slot.State.load(std::memory_order_acquire) == kReady) ::unlink(slot.Path);
  }
  for (int i = 0; i < 3; ++i) {
    if (kSignals[i] != sig) continue;
    const struct sigaction& before = previous[i];
    if (before.sa_flags & SA_SIGINFO) {
      before.sa_sigaction(sig, info, context);
      return;
    }
    if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
      before.sa_handler(sig);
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
