// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Named temporary files that must not outlive an interrupted program. A file writer registers each temporary
// name while it exists; a program that installs the clean-up (korvana, the window) then removes every registered
// file when SIGINT, SIGTERM or SIGHUP ends it. The library alone installs no signal handler.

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
