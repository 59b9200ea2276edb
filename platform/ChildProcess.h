// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Runs a helper program in a child process under resource limits, feeding it bytes on its standard input and
// collecting its standard output. Used for work on untrusted data that must not be able to crash, hang or exhaust
// this process: whatever the child does, the call returns (or throws std::bad_alloc), the child is reaped and every
// pipe is closed.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct TChildLimits {
  // RLIMIT_AS of the child, bytes.
  std::uint64_t AddressSpace = std::uint64_t(1) << 30;
  // RLIMIT_CPU of the child, seconds (SIGXCPU at this limit, SIGKILL one second later).
  unsigned CpuSeconds = 10;
  // Wall-clock time from start to exit, milliseconds; past it the child's process group gets SIGKILL.
  int WallMilliseconds = 10000;
  // Standard output beyond this many bytes ends the child (SIGKILL) as ceOutputTooLong.
  std::size_t MaxOutput = std::size_t(1) << 28;
};

enum TChildEnd : std::uint8_t {
  ceExited,         // Status is the exit code
  ceSignalled,      // Status is the signal number (a crash, or a resource limit such as SIGXCPU)
  ceTimedOut,       // killed at the wall-clock limit
  ceOutputTooLong,  // killed for writing more than MaxOutput bytes
  ceStartFailed,    // no process could be created (Status is errno)
  ceStopped,        // killed because the conversation asked for it (TChildConversation::Take returned false)
};

struct TChildResult {
  TChildEnd End = ceStartFailed;
  int Status = 0;
  // Standard output, at most MaxOutput bytes (empty for a conversation, which takes it piece by piece).
  std::vector<std::uint8_t> Output;
  // Whether all of the input went into the child's standard input before it closed it.
  bool InputConsumed = false;
};

// Starts program (an absolute path; no shell, no arguments beyond argv[0], an environment of LC_ALL=C only, the
// standard error discarded, its own process group, no file descriptors but 0 to 2, the default disposition and
// an empty mask for every signal, no core file, SIGKILL once the calling thread ends: a parent killed or
// interrupted leaves nothing running), writes input to it and reads its output until it exits.
// SIGPIPE from writing to a child that stopped reading is consumed, never delivered.
TChildResult RunChildProcess(const std::string& program, const std::vector<std::uint8_t>& input,
                             const TChildLimits& limits);

// The parent's side of a conversation with a child (TalkToChildProcess): it reads the child's output as it comes
// and may answer on the child's standard input.
class TChildConversation {
 public:
  virtual ~TChildConversation() = default;
  // Each piece of the child's standard output, in order. Bytes appended to answer go to its standard input after
  // what was sent before; closeInput set closes that input once they are written (the child then reads its end).
  // Returns false to end the child at once (ceStopped). May throw: the child is killed and reaped on the way out.
  virtual bool Take(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& answer,
                    bool& closeInput) = 0;
};

// RunChildProcess, but the standard input stays open after input until the conversation closes it, and the output
// goes to the conversation as it arrives instead of into the result. MaxOutput and the time limits still apply.
TChildResult TalkToChildProcess(const std::string& program, const std::vector<std::uint8_t>& input,
                                const TChildLimits& limits, TChildConversation& conversation);
