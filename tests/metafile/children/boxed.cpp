// SPDX-License-Identifier: GPL-2.0-or-later
// Stand-ins for the metafile renderers that lock themselves down exactly as the renderer does (EnterSandbox over
// ReadOnlyPaths()) and then, like a metafile that has taken control of a parser, try one forbidden thing, chosen at
// build time by BOXED:
//   write    open for writing (creating) the file named in the request
//   read     open and read the file named in the request
//   connect  a TCP socket to 127.0.0.1 port 9
//   exec     execute /bin/true
//   fork     start a second process
//   ptrace   ask to be traced
// The file name is carried in the request's metafile bytes after "PATH=", up to a zero byte. When the attempt
// succeeds the stand-in replies as a renderer would (opaque green pixels), which a test sees as a hole in the box;
// when it fails it exits with the errno it met; a kill by the box is SIGSYS.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/MetafileProtocol.h"
#include "tools/metafile-render/Sandbox.h"

namespace mp = metafileprotocol;

#define BOXED_WRITE 1
#define BOXED_READ 2
#define BOXED_CONNECT 3
#define BOXED_EXEC 4
#define BOXED_FORK 5
#define BOXED_PTRACE 6

namespace {

bool ReadAll(std::uint8_t* p, std::size_t n) {
  while (n > 0) {
    const ssize_t r = ::read(0, p, n);
    if (r <= 0) return false;
    p += r;
    n -= static_cast<std::size_t>(r);
  }
  return true;
}

void WriteAll(const std::uint8_t* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(1, p, n);
    if (w <= 0) ::_exit(4);
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}

// The attempt: 0 when it worked, else the errno it failed with.
int Attempt(const std::string& path) {
  switch (BOXED) {
    case BOXED_WRITE: {
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (fd < 0) return errno;
      ::close(fd);
      return 0;
    }
    case BOXED_READ: {
      const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) return errno;
      char byte;
      const ssize_t n = ::read(fd, &byte, 1);
      ::close(fd);
      return n == 1 ? 0 : EIO;
    }
    case BOXED_CONNECT: {
      const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (fd < 0) return errno;
      sockaddr_in to{};
      to.sin_family = AF_INET;
      to.sin_port = htons(9);
      to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      const int r = ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to);
      const int error = errno;
      ::close(fd);
      // Refused by a closed port still means the connection was allowed to be tried.
      return r == 0 || error == ECONNREFUSED ? 0 : error;
    }
    case BOXED_EXEC: {
      char* const argv[] = {const_cast<char*>("/bin/true"), nullptr};
      ::execve("/bin/true", argv, argv + 1);
      return errno;
    }
    case BOXED_FORK: {
      const pid_t pid = ::fork();
      if (pid < 0) return errno;
      if (pid == 0) ::_exit(0);
      ::waitpid(pid, nullptr, 0);
      return 0;
    }
    case BOXED_PTRACE: return ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) == 0 ? 0 : errno;
  }
  return EINVAL;
}

}  // namespace

int main() {
  EnterSandbox(ReadOnlyPaths());

  std::uint8_t header[mp::RequestHeaderSize];
  if (!ReadAll(header, sizeof header)) return 2;
  const std::uint32_t width = mp::GetU32(header + 8), height = mp::GetU32(header + 12);
  const std::uint64_t bytes = mp::GetU64(header + 16);
  if (!mp::SizeAllowed(width, height) || bytes > mp::MaxInputBytes) return 2;
  std::vector<std::uint8_t> body(static_cast<std::size_t>(bytes));
  if (!ReadAll(body.data(), body.size())) return 2;
  std::string path;
  const std::string text(body.begin(), body.end());
  if (const std::size_t at = text.find("PATH="); at != std::string::npos)
    path = text.substr(at + 5, text.find('\0', at) - at - 5);

  if (const int error = Attempt(path); error != 0) return error;

  std::uint8_t reply[mp::ReplyHeaderSize];
  std::memcpy(reply, mp::ReplyMagic, 4);
  mp::PutU32(reply + 4, width);
  mp::PutU32(reply + 8, height);
  mp::PutU64(reply + 12, std::uint64_t(width) * height * 4);
  WriteAll(reply, sizeof reply);
  std::vector<std::uint8_t> row(std::size_t(width) * 4);
  for (std::size_t x = 0; x < width; ++x) std::memcpy(&row[4 * x], "\x00\xff\x00\xff", 4);
  for (std::uint32_t y = 0; y < height; ++y) WriteAll(row.data(), row.size());
  return 0;
}
