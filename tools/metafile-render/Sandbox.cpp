// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/metafile-render/Sandbox.h"

#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <linux/landlock.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

// Landlock's interface beyond what older kernel headers declare; the values are the kernel's and never change.
// handled_access_net arrived with ABI 4, scoped with ABI 6; an older kernel is given the shorter structure.
struct TLandlockRuleset {
  std::uint64_t HandledAccessFs = 0;
  std::uint64_t HandledAccessNet = 0;
  std::uint64_t Scoped = 0;
};
constexpr std::uint64_t kAccessFsTruncate = 1ULL << 14;  // ABI 3
constexpr std::uint64_t kAccessFsIoctlDev = 1ULL << 15;  // ABI 5
constexpr std::uint64_t kAccessNetBindTcp = 1ULL << 0;   // ABI 4
constexpr std::uint64_t kAccessNetConnectTcp = 1ULL << 1;
constexpr std::uint64_t kScopeAbstractUnixSocket = 1ULL << 0;  // ABI 6
constexpr std::uint64_t kScopeSignal = 1ULL << 1;

int LandlockAbi() {
  const long abi = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
  return abi > 0 ? static_cast<int>(abi) : 0;  // ENOSYS: not built in; EOPNOTSUPP: switched off at boot
}

// Every file-system right the ABI knows is handled (so denied unless a rule grants it); the rules grant reading.
bool EnterLandlock(int abi, const std::vector<std::string>& readOnly, TSandboxStatus& status) {
  TLandlockRuleset ruleset;
  ruleset.HandledAccessFs = (LANDLOCK_ACCESS_FS_MAKE_SYM << 1) - 1;  // ABI 1: execute .. make symlink
  if (abi >= 2) ruleset.HandledAccessFs |= LANDLOCK_ACCESS_FS_REFER;
  if (abi >= 3) ruleset.HandledAccessFs |= kAccessFsTruncate;
  if (abi >= 5) ruleset.HandledAccessFs |= kAccessFsIoctlDev;
  std::size_t size = sizeof ruleset.HandledAccessFs;
  if (abi >= 4) {
    ruleset.HandledAccessNet = kAccessNetBindTcp | kAccessNetConnectTcp;
    size += sizeof ruleset.HandledAccessNet;
  }
  if (abi >= 6) {
    ruleset.Scoped = kScopeAbstractUnixSocket | kScopeSignal;
    size += sizeof ruleset.Scoped;
  }
  const int fd = static_cast<int>(::syscall(SYS_landlock_create_ruleset, &ruleset, size, 0));
  if (fd < 0) return false;
  constexpr std::uint64_t kReadDir = LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR;
  for (const std::string& path : readOnly) {
    const int target = ::open(path.c_str(), O_PATH | O_CLOEXEC);
    if (target < 0) continue;
    struct stat st {};
    landlock_path_beneath_attr rule{};
    rule.allowed_access = ::fstat(target, &st) == 0 && S_ISDIR(st.st_mode) ? kReadDir : LANDLOCK_ACCESS_FS_READ_FILE;
    rule.parent_fd = target;
    ::syscall(SYS_landlock_add_rule, fd, LANDLOCK_RULE_PATH_BENEATH, &rule, 0);
    ::close(target);
  }
  const bool entered = ::syscall(SYS_landlock_restrict_self, fd, 0) == 0;
  ::close(fd);
  if (entered) {
    status.LandlockNetwork = abi >= 4;
    status.LandlockScoped = abi >= 6;
  }
  return entered;
}

struct TSeccompFree {
  scmp_filter_ctx Ctx;
  ~TSeccompFree() {
    if (Ctx != nullptr) seccomp_release(Ctx);
  }
};

// Anything not named here fails with EPERM: a library that probes (isatty's ioctl, glib's getpeername on the
// standard error, a write-open of a cache, a readlink) sees an ordinary error and goes on. System calls of another
// architecture's numbering (int 0x80) end the process (libseccomp's default for a foreign architecture).
bool EnterSeccomp() {
  const TSeccompFree filter{seccomp_init(SCMP_ACT_ERRNO(EPERM))};
  scmp_filter_ctx ctx = filter.Ctx;
  if (ctx == nullptr) return false;
  bool ok = true;
  const auto rule = [&](std::uint32_t action, const char* name, std::initializer_list<scmp_arg_cmp> args = {}) {
    // A call an older libseccomp does not know stays at the default, EPERM.
    const int call = seccomp_syscall_resolve_name(name);
    if (call == __NR_SCMP_ERROR) return;
    ok &= seccomp_rule_add_array(ctx, action, call, static_cast<unsigned>(args.size()), args.begin()) == 0;
  };
  // On every thread, with no_new_privs (or the load fails).
  if (seccomp_attr_set(ctx, SCMP_FLTATR_CTL_TSYNC, 1) != 0) return false;
  const std::uint32_t allow = SCMP_ACT_ALLOW, kill = SCMP_ACT_KILL_PROCESS;

  // The pipes (the request in, the reply out) and the files already open (fonts, fontconfig's caches), and their
  // descriptor flags (fcntl).
  for (const char* call : {"read", "readv", "pread64", "write", "writev", "lseek", "close", "fstat", "fcntl"})
    rule(allow, call);
  // Fonts that a metafile's text names are found and opened while drawing (pango and fontconfig for enhanced,
  // ImageMagick for Windows metafiles): opening for reading only; Landlock decides where. Opening for writing,
  // creating or truncating falls to the default EPERM.
  // O_TMPFILE is its own bit together with O_DIRECTORY; only its own bit is refused, directories open.
  constexpr scmp_datum_t kTmpFileBit = 020000000;
  constexpr scmp_datum_t kWriteFlags = O_ACCMODE | O_CREAT | O_TRUNC | O_APPEND | kTmpFileBit;
  static_assert((O_TMPFILE & kTmpFileBit) != 0 && (O_DIRECTORY & kTmpFileBit) == 0);
  rule(allow, "openat", {SCMP_A2(SCMP_CMP_MASKED_EQ, kWriteFlags, O_RDONLY)});
  // fontconfig and cairo look at font files before opening them (stat, access; neither reads a byte, and
  // Landlock does not cover them: a hostile metafile learns which paths exist), and list font folders.
  for (const char* call : {"newfstatat", "statx", "fstatfs", "getdents64", "access", "faccessat", "faccessat2"})
    rule(allow, call);
  // Memory: malloc, the thread stacks, cairo's and ImageMagick's pixel buffers, fonts mapped read-only.
  for (const char* call : {"brk", "mmap", "munmap", "mremap", "mprotect", "madvise"}) rule(allow, call);
  // Threads: drawing an enhanced metafile with text starts worker threads (glib, pango, librsvg; strace shows
  // eight for one line of text), after the box is closed, sized by the CPUs they may run on (sched_getaffinity).
  // clone is allowed for threads only (CLONE_THREAD); clone3 hides its flags in memory the filter cannot read, so
  // it reports ENOSYS and glibc falls back to clone.
  rule(allow, "clone", {SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, CLONE_THREAD)});
  rule(kill, "clone", {SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, 0)});
  rule(SCMP_ACT_ERRNO(ENOSYS), "clone3");
  for (const char* call : {"futex", "set_robust_list", "rseq", "sched_yield", "sched_getaffinity", "gettid", "getpid",
                           "exit", "exit_group", "restart_syscall"})
    rule(allow, call);
  // glib's main-context wake-ups between those threads.
  for (const char* call : {"eventfd2", "poll", "ppoll"}) rule(allow, call);
  // Signals: handlers and masks (glibc, glib), and abort() raising SIGABRT at itself only.
  for (const char* call : {"rt_sigaction", "rt_sigprocmask", "rt_sigreturn", "sigaltstack"}) rule(allow, call);
  rule(allow, "tgkill", {SCMP_A0(SCMP_CMP_EQ, static_cast<scmp_datum_t>(::getpid()))});
  // Time (the clocks that the vDSO does not answer, ImageMagick's timers), random bytes (glib and Rust hash
  // tables), limits read back (getrlimit; setting one is prlimit64 with a new value and falls to EPERM).
  for (const char* call :
       {"clock_gettime", "clock_getres", "gettimeofday", "times", "nanosleep", "clock_nanosleep", "getrandom"})
    rule(allow, call);
  rule(allow, "prlimit64", {SCMP_A0(SCMP_CMP_EQ, 0), SCMP_A2(SCMP_CMP_EQ, 0)});

  // What only hostile code does ends the process at once: starting programs or processes, tracing or reading
  // other processes, the network, and the kernel's larger attack surfaces (io_uring, BPF, namespaces, keys, modules).
  for (const char* call : {"execve", "execveat", "fork", "vfork", "ptrace", "process_vm_readv", "process_vm_writev"})
    rule(kill, call);
  for (const char* call : {"socket", "socketpair", "connect", "bind", "listen", "accept", "accept4"}) rule(kill, call);
  for (const char* call : {"io_uring_setup", "bpf", "perf_event_open", "userfaultfd", "unshare", "setns", "mount"})
    rule(kill, call);
  for (const char* call : {"keyctl", "add_key", "request_key", "init_module", "finit_module"}) rule(kill, call);
  return ok && seccomp_load(ctx) == 0;
}

// The process's threads ("Threads:" in /proc/self/status); 0 when that cannot be read.
int ThreadCount() {
  char text[4096];
  const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  const ssize_t n = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (n <= 0) return 0;
  text[n] = 0;
  const char* line = std::strstr(text, "\nThreads:");
  return line != nullptr ? std::atoi(line + 9) : 0;
}

// Threads that librsvg, pango and glib start while drawing end on their own shortly after (within 100 ms here).
int WaitForOtherThreads() {
  for (int waited = 0; waited < 1000; waited += 2) {
    if (ThreadCount() <= 1) return 0;
    const timespec step{0, 2'000'000};
    ::nanosleep(&step, nullptr);
  }
  return std::max(ThreadCount() - 1, 0);
}

// The path, and where it leads when it is (or lies below) a symbolic link: Landlock judges the file reached.
void AddIfPresent(std::vector<std::string>& paths, const std::string& path) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return;
  paths.push_back(path);
  if (char* real = ::realpath(path.c_str(), nullptr)) {
    if (path != real) paths.push_back(real);
    std::free(real);
  }
}

}  // namespace

std::vector<std::string> ReadOnlyPaths() {
  std::vector<std::string> paths;
  // Font files: which one a metafile's text needs is known only while drawing. fontconfig lists the folders it
  // was configured with (and their subfolders), and the folders of its caches, which it maps when a folder's
  // fonts are first asked for.
  if (FcConfig* config = FcConfigGetCurrent()) {
    for (FcStrList* list : {FcConfigGetFontDirs(config), FcConfigGetCacheDirs(config)}) {
      if (list == nullptr) continue;
      while (const FcChar8* dir = FcStrListNext(list)) AddIfPresent(paths, reinterpret_cast<const char*>(dir));
      FcStrListDone(list);
    }
  }
  return paths;
}

TSandboxStatus EnterSandbox(const std::vector<std::string>& readOnly) {
  TSandboxStatus status;
  status.NoNewPrivs = ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0;
  status.LandlockAbi = LandlockAbi();
  if (status.NoNewPrivs && status.LandlockAbi > 0) {
    status.ThreadsOutsideLandlock = WaitForOtherThreads();
    status.Landlock = EnterLandlock(status.LandlockAbi, readOnly, status);
  }
  if (status.NoNewPrivs) status.Seccomp = EnterSeccomp();
  return status;
}

std::string DescribeSandbox(const TSandboxStatus& status) {
  std::string text;
  const auto add = [&text](const std::string& part) { text += (text.empty() ? "" : ", ") + part; };
  add(status.NoNewPrivs ? "no_new_privs" : "no no_new_privs");
  if (status.Landlock) {
    std::string landlock = "Landlock ABI " + std::to_string(status.LandlockAbi) + " (files read-only";
    if (status.LandlockNetwork) landlock += ", no TCP";
    if (status.LandlockScoped) landlock += ", scoped";
    if (status.ThreadsOutsideLandlock > 0)
      landlock += ", " + std::to_string(status.ThreadsOutsideLandlock) + " earlier threads outside";
    add(landlock + ")");
  } else {
    add(status.LandlockAbi > 0 ? "no Landlock (refused)" : "no Landlock (kernel lacks it)");
  }
  add(status.Seccomp ? "seccomp" : "no seccomp");
  return text;
}

std::string SandboxStatusText(const TSandboxStatus& status, const std::string& libraries, int procStatus) {
  std::string text = DescribeSandbox(status) + "\nLibraries: " + libraries + "\n";
  char buffer[8192];
  const ssize_t n = procStatus < 0 ? -1 : ::pread(procStatus, buffer, sizeof buffer, 0);
  const std::string proc(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
  for (std::size_t at = 0; at < proc.size();) {
    const std::size_t end = std::min(proc.find('\n', at), proc.size());
    const std::string line = proc.substr(at, end - at);
    if (line.starts_with("NoNewPrivs:") || line.starts_with("Seccomp:")) text += line + "\n";
    at = end + 1;
  }
  const int root = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int error = errno;
  text += std::string("Landlock probe: open / ") + (root >= 0 ? "succeeded" : error == EACCES ? "EACCES" : "failed");
  text += "\n";
  if (root >= 0) ::close(root);
  return text;
}
