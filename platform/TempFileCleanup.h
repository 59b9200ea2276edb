// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Named temporary files that must not outlive an interrupted program. A file writer registers each temporary
// name while it exists; a program that installs the clean-up (korvana, the window) then removes every registered
// file when SIGINT, SIGTERM or SIGHUP ends it. The library alone installs no signal handler.

#include <signal.h>

// Installs the handlers for SIGINT, SIGTERM and SIGHUP, once per process; later calls do nothing. A signal the
// process ignores (SIGHUP under nohup, say) stays ignored. A handler someone installed before is called after the
// clean-up; otherwise the default action is restored and the signal raised again, so the process ends by that
// signal and a shell reports 128 + its number.
void InstallTemporaryFileCleanup();

// Registers path (copied; the process's working directory must not change while it is registered) and returns a
// slot for UnregisterTemporaryFile, or -1 when the fixed table is full or the path too long: that file is then
// simply not removed by a signal. Safe to call from any thread.
int RegisterTemporaryFile(const char* path);
void UnregisterTemporaryFile(int slot);

// Held by a thread while it gives a temporary file its name (the open or link that makes it) and registers that
// name, so that no clean-up finds the file without its name: SIGINT, SIGTERM and SIGHUP are blocked in this thread,
// and a clean-up that runs on another thread waits until no thread holds one before it removes the files. Once a
// clean-up has begun, a new one waits until it is over (the process normally ends first). The clean-up waits for
// it inside a signal handler, so nothing done while holding one may allocate memory or take a lock.
class TTemporaryFileNaming {
 public:
  TTemporaryFileNaming();
  ~TTemporaryFileNaming();
  TTemporaryFileNaming(const TTemporaryFileNaming&) = delete;
  TTemporaryFileNaming& operator=(const TTemporaryFileNaming&) = delete;

 private:
  sigset_t previous_;
};
