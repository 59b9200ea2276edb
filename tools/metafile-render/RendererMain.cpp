// SPDX-License-Identifier: GPL-2.0-or-later
// The renderer programs' run (korvana-emf-render, korvana-wmf-render): each draws one metafile of its kind for
// TMetafile, in a process of its own.
//
// Reads a request from standard input and writes the reply to standard output, in the layout of
// platform/MetafileProtocol.h; exits 0 after a complete reply and non-zero (with nothing or a partial reply
// written) on any failure. It takes no arguments and reads no file: the parent sends the bytes and runs this
// program under memory, CPU-time and wall-clock limits, so the third-party parsers here (libemf2svg, librsvg,
// ImageMagick's WMF reader) can fail in any way without harm to the program that asked. Before it reads a byte of
// the metafile it warms the libraries up and locks itself into a box (Sandbox.h): a metafile that takes control of
// a parser can then read fonts and little else, and can neither write files, start programs nor use the network.
//
// The drawing itself is the kind's TRendererKind (Render.h).

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/MetafileProtocol.h"
#include "tools/metafile-render/Render.h"
#include "tools/metafile-render/Sandbox.h"

namespace mp = metafileprotocol;

namespace {

// Where the reply goes: standard output as the program found it, moved aside (see main).
int replyFd = 1;

bool ReadAll(std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::read(0, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool WriteAll(const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(replyFd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool WriteReplyHeader(std::uint32_t width, std::uint32_t height) {
  std::uint8_t header[mp::ReplyHeaderSize];
  std::memcpy(header, mp::ReplyMagic, 4);
  mp::PutU32(header + 4, width);
  mp::PutU32(header + 8, height);
  mp::PutU64(header + 12, std::uint64_t(width) * height * 4);
  return WriteAll(header, sizeof header);
}

// The reply to a status request: which protections are active, the libraries that draw, what the kernel says
// about this process, and whether Landlock refuses a folder no rule names (the root).
bool WriteStatus(const TSandboxStatus& box, const std::string& libraries, int procStatus) {
  std::string text = SandboxStatusText(box, libraries, procStatus);
  if (text.size() > mp::MaxStatusBytes) text.resize(mp::MaxStatusBytes);
  std::uint8_t header[mp::StatusHeaderSize];
  std::memcpy(header, mp::StatusMagic, 4);
  mp::PutU32(header + 4, static_cast<std::uint32_t>(text.size()));
  return WriteAll(header, sizeof header) && WriteAll(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

}  // namespace

int RendererMain(const TRendererKind& renderer) {
  // The libraries print on standard output at times (libwmf's "record size = ..." on a damaged file): the reply
  // gets a descriptor of its own, and standard output becomes /dev/null.
  replyFd = ::fcntl(1, F_DUPFD_CLOEXEC, 3);
  const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (replyFd < 0 || devNull < 0 || ::dup2(devNull, 1) < 0) return 1;
  ::close(devNull);
  // Opened while files may still be opened: the status reply reads it from inside the box.
  const int procStatus = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);

  // The request's header is the parent's own (the kind it found, the size it asks for): read before the box
  // closes, so that only the libraries of that kind are warmed up. Not a byte of the metafile is read before.
  std::uint8_t header[mp::RequestHeaderSize];
  if (!ReadAll(header, sizeof header) || std::memcmp(header, mp::RequestMagic, 4) != 0) return 1;
  const std::uint32_t kind = mp::GetU32(header + 4);
  const std::uint32_t width = mp::GetU32(header + 8), height = mp::GetU32(header + 12);
  const std::uint64_t bytes = mp::GetU64(header + 16);
  if (kind == mp::KindStatus) {
    renderer.WarmUp();
    const std::string libraries = renderer.Libraries();
    const TSandboxStatus box = EnterSandbox(ReadOnlyPaths());
    return width == 0 && height == 0 && bytes == 0 && WriteStatus(box, libraries, procStatus) ? 0 : 1;
  }
  // Checked before anything is allocated or rendered.
  if (kind != renderer.Kind || !mp::SizeAllowed(width, height) || bytes == 0 || bytes > mp::MaxInputBytes) return 1;
  if (procStatus >= 0) ::close(procStatus);
  renderer.WarmUp();
  EnterSandbox(ReadOnlyPaths());
  std::vector<std::uint8_t> data(static_cast<std::size_t>(bytes));
  if (!ReadAll(data.data(), data.size())) return 1;

  TRenderRequest request;
  request.Kind = kind;
  request.Bytes = std::move(data);
  request.Width = int(width);
  request.Height = int(height);
  // The reply's header goes out with the first rows, once the picture has been drawn.
  bool headerWritten = false;
  const auto write = [&](const std::uint8_t* rgba, int rows) {
    if (!headerWritten && !WriteReplyHeader(width, height)) return false;
    headerWritten = true;
    return WriteAll(rgba, std::size_t(width) * 4 * std::size_t(rows));
  };
  return renderer.Render(request, write) ? 0 : 1;
}
