// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The box the metafile renderers draw in: once the renderer has loaded everything it needs from the file system,
// it gives up the rights a hostile metafile could use (opening files for writing, reading files beyond fonts and
// the libraries' configuration, starting programs, the network, other processes). Three walls, each used where the
// running kernel offers it:
//   - no_new_privs: nothing it might execute could gain privileges (and the two below require it);
//   - Landlock: the file system read-only below the folders of ReadOnlyPaths(), nothing else (no write, no
//     execute, no creation anywhere); no TCP bind or connect (ABI 4 on); no signals to, nor abstract UNIX sockets
//     of, processes outside the box (ABI 6 on);
//   - seccomp: an allow-list of system calls; hostile ones (execve, ptrace, sockets, fork) end the process with
//     SIGSYS, any other one outside the list fails with EPERM.
// Stand-in children of the tests lock themselves down through the same call.

#include <string>
#include <vector>

struct TSandboxStatus {
  bool NoNewPrivs = false;
  // The Landlock ABI the kernel offers (0: none) and whether a domain was entered; the network and scope
  // restrictions come with ABI 4 and 6.
  int LandlockAbi = 0;
  bool Landlock = false;
  bool LandlockNetwork = false;
  bool LandlockScoped = false;
  bool Seccomp = false;
  // Threads other than the caller still running when the box closed (see EnterSandbox): the seccomp filter and
  // no_new_privs cover them, Landlock does not.
  int ThreadsOutsideLandlock = 0;
};

// The folders (and files) that stay readable once the box is closed, each with the reason in Sandbox.cpp; those
// that do not exist are left out.
std::vector<std::string> ReadOnlyPaths();

// Closes the box around the calling process: no_new_privs, Landlock over readOnly, then seccomp. What the kernel
// lacks is skipped; what succeeded is reported. Irreversible.
// Landlock (before ABI 8) binds only the calling thread and the threads it starts later, so the call first waits
// (up to a second) for the threads that warming up left behind to end; the seccomp filter is laid on every thread
// of the process.
TSandboxStatus EnterSandbox(const std::vector<std::string>& readOnly);

// One line for people, e.g. "no_new_privs, Landlock ABI 7 (files read-only, no TCP, scoped), seccomp".
std::string DescribeSandbox(const TSandboxStatus& status);

// The text of a child's status reply, from inside the box: which protections are active, the libraries it runs,
// what the kernel says of the process (the NoNewPrivs and Seccomp lines of /proc/self/status, read through
// procStatus, a descriptor opened before the box closed; -1 for none), and whether Landlock refuses a folder no rule
// names (the root).
std::string SandboxStatusText(const TSandboxStatus& status, const std::string& libraries, int procStatus);
