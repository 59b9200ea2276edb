// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <ctime>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

class TFd {
 public:
  TFd() = default;
  explicit TFd(int fd) : fd_(fd) {}
  ~TFd() { Close(); }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int Get() const { return fd_; }
  void Reset(int fd) {
    Close();
    fd_ = fd;
  }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

bool MakePipe(TFd& readEnd, TFd& writeEnd) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  readEnd.Reset(fds[0]);
  writeEnd.Reset(fds[1]);
  return true;
}

// Owns a started child: whatever path leaves the run (including an exception), the child's process group is
// killed and the child reaped, so no zombie and no stray process remains.
class TChild {
 public:
  explicit TChild(pid_t pid) : pid_(pid) {}
  ~TChild() {
    if (pid_ > 0) {
      Kill();
      int status = 0;
      Reap(status);
    }
  }
  TChild(const TChild&) = delete;
  TChild& operator=(const TChild&) = delete;

  void Kill() const {
    ::kill(-pid_, SIGKILL);  // the group, should the child have started helpers of its own
    ::kill(pid_, SIGKILL);   // and the child, should it not have reached setpgid yet
  }
  // Blocking wait; false when the child was not ours to wait for (ECHILD).
  bool Reap(int& status) {
    while (::waitpid(pid_, &status, 0) < 0) {
      if (errno != EINTR) {
        pid_ = -1;
        return false;
      }
    }
    pid_ = -1;
    return true;
  }
  // Non-blocking wait: true once the child has exited and been reaped (or cannot be waited for).
  bool TryReap(int& status, bool& known) {
    const pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == 0) return false;
    if (r < 0 && errno == EINTR) return false;
    known = r == pid_;
    pid_ = -1;
    return true;
  }

 private:
  pid_t pid_;
};

// Blocks SIGPIPE in this thread for the object's life, so that writing to a pipe whose reader is gone fails with
// EPIPE instead of ending the program; a SIGPIPE raised meanwhile is consumed before the mask is restored, unless
// one was already pending before (that one belongs to someone else and stays pending).
class TSigPipeGuard {
 public:
  TSigPipeGuard() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    wasPending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
  }
  ~TSigPipeGuard() {
    if (!wasPending_) {
      const timespec zero{0, 0};
      while (sigtimedwait(&pipe_, nullptr, &zero) == SIGPIPE) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  TSigPipeGuard(const TSigPipeGuard&) = delete;
  TSigPipeGuard& operator=(const TSigPipeGuard&) = delete;

 private:
  sigset_t pipe_;
  sigset_t old_;
  bool wasPending_ = false;
};

// Runs in the forked child before exec: only async-signal-safe calls, no allocation.
[[noreturn]] void ExecChild(const char* program, int in, int out, int err, const TChildLimits& limits, pid_t parent) {
  ::setpgid(0, 0);
  // The child is in a group of its own, which a terminal's Ctrl+C does not reach: it ends with the thread that
  // started it instead (that thread waits for it in RunChildProcess, so only the parent's death ends it early),
  // whether the parent was killed, interrupted or crashed. A parent already gone before this call leaves the child
  // to init: it then stops here.
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(127);
  if (::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(127);
  // Every other descriptor of this process (the other ends of our pipes, the program's files) stays behind.
  ::syscall(SYS_close_range, 3u, ~0u, 0u);

  struct sigaction def {};
  def.sa_handler = SIG_DFL;
  for (int s = 1; s < NSIG; ++s) ::sigaction(s, &def, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);

  const rlimit as{limits.AddressSpace, limits.AddressSpace};
  const rlimit cpu{limits.CpuSeconds, limits.CpuSeconds + 1};
  const rlimit core{0, 0};
  if (::setrlimit(RLIMIT_AS, &as) != 0 || ::setrlimit(RLIMIT_CPU, &cpu) != 0 || ::setrlimit(RLIMIT_CORE, &core) != 0)
    ::_exit(127);

  char* const argv[] = {const_cast<char*>(program), nullptr};
  char* const envp[] = {const_cast<char*>("LC_ALL=C"), nullptr};
  ::execve(program, argv, envp);
  ::_exit(127);
}

int RemainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 1 << 30));
}

}  // namespace

namespace {

// What RunChildProcess does with the output: keeps it, and closes the input once it is written.
class TCollect : public TChildConversation {
 public:
  explicit TCollect(std::vector<std::uint8_t>& output) : output_(output) {}
  bool Take(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>&, bool&) override {
    output_.insert(output_.end(), data, data + size);
    return true;
  }

 private:
  std::vector<std::uint8_t>& output_;
};

// The run of both, into result: with keepInput, the input stays open after it is written until the conversation closes
// it.
TChildResult Run(const std::string& program, const std::vector<std::uint8_t>& input, const TChildLimits& limits,
                 TChildConversation& conversation, bool keepInput, TChildResult& result) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(limits.WallMilliseconds, 0));

  TFd inRead, inWrite, outRead, outWrite;
  if (!MakePipe(inRead, inWrite) || !MakePipe(outRead, outWrite)) {
    result.Status = errno;
    return std::move(result);
  }
  TFd devNull(::open("/dev/null", O_WRONLY | O_CLOEXEC));
  if (devNull.Get() < 0) {
    result.Status = errno;
    return std::move(result);
  }

  TSigPipeGuard sigPipeGuard;
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) {
    result.Status = errno;
    return std::move(result);
  }
  if (pid == 0) ExecChild(program.c_str(), inRead.Get(), outWrite.Get(), devNull.Get(), limits, parent);
  TChild child(pid);
  ::setpgid(pid, pid);  // also here, so that a kill right after fork already reaches the group
  inRead.Close();
  outWrite.Close();
  devNull.Close();
  ::fcntl(inWrite.Get(), F_SETFL, O_NONBLOCK);
  ::fcntl(outRead.Get(), F_SETFL, O_NONBLOCK);

  // The input, then the conversation's answers (more), each written as far as its counter says.
  std::size_t written = 0, received = 0;
  std::vector<std::uint8_t> more;
  std::size_t moreWritten = 0;
  bool closeInput = !keepInput;
  if (input.empty() && closeInput) inWrite.Close();
  std::uint8_t buffer[65536];
  bool outputOpen = true;
  while (outputOpen) {
    const int wait = RemainingMs(deadline);
    if (wait == 0) {
      result.End = ceTimedOut;
      return std::move(result);  // ~TChild kills and reaps
    }
    pollfd fds[2] = {{outRead.Get(), POLLIN, 0}, {inWrite.Get(), POLLOUT, 0}};
    // The input is watched only while there is something to write.
    const bool pending = written < input.size() || moreWritten < more.size();
    const nfds_t count = inWrite.Get() >= 0 && pending ? 2 : 1;
    const int ready = ::poll(fds, count, wait);
    if (ready < 0 && errno != EINTR) {
      result.End = ceTimedOut;
      return std::move(result);
    }
    if (ready <= 0) continue;

    if (count == 2 && fds[1].revents != 0) {
      const bool first = written < input.size();
      const std::uint8_t* from = first ? input.data() + written : more.data() + moreWritten;
      const std::size_t left = first ? input.size() - written : more.size() - moreWritten;
      const ssize_t n = ::write(inWrite.Get(), from, std::min<std::size_t>(left, 65536));
      if (n > 0) {
        (first ? written : moreWritten) += static_cast<std::size_t>(n);
        if (written == input.size()) result.InputConsumed = true;
        if (written == input.size() && moreWritten == more.size() && closeInput) inWrite.Close();
      } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
        inWrite.Close();  // EPIPE: the child stopped reading; its reply (if any) still counts
      }
    }
    if (fds[0].revents != 0) {
      const ssize_t n = ::read(outRead.Get(), buffer, sizeof buffer);
      if (n > 0) {
        if (received + static_cast<std::size_t>(n) > limits.MaxOutput) {
          result.End = ceOutputTooLong;
          return std::move(result);
        }
        received += static_cast<std::size_t>(n);
        std::vector<std::uint8_t> answer;
        if (!conversation.Take(buffer, static_cast<std::size_t>(n), answer, closeInput)) {
          result.End = ceStopped;
          return std::move(result);
        }
        if (inWrite.Get() >= 0) {
          more.insert(more.end(), answer.begin(), answer.end());
          if (written == input.size() && moreWritten == more.size() && closeInput) inWrite.Close();
        }
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        outputOpen = false;
      }
    }
  }
  inWrite.Close();

  // The output is closed; the child should exit at once, but may linger: wait in growing steps up to the deadline.
  int status = 0;
  bool known = false;
  for (int step = 1; !child.TryReap(status, known); step = std::min(step * 2, 20)) {
    const int wait = RemainingMs(deadline);
    if (wait == 0) {
      result.End = ceTimedOut;
      return std::move(result);
    }
    ::poll(nullptr, 0, std::min(step, wait));
  }
  if (!known) {
    result.End = ceStartFailed;
    result.Status = ECHILD;
  } else if (WIFEXITED(status)) {
    result.End = ceExited;
    result.Status = WEXITSTATUS(status);
  } else {
    result.End = ceSignalled;
    result.Status = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  }
  return std::move(result);
}

}  // namespace

TChildResult RunChildProcess(const std::string& program, const std::vector<std::uint8_t>& input,
                             const TChildLimits& limits) {
  TChildResult result;
  TCollect collect(result.Output);
  return Run(program, input, limits, collect, false, result);
}

TChildResult TalkToChildProcess(const std::string& program, const std::vector<std::uint8_t>& input,
                                const TChildLimits& limits, TChildConversation& conversation) {
  TChildResult result;
  return Run(program, input, limits, conversation, true, result);
}
