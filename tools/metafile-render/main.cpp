// korvana-metafile-render: draws one metafile for TMetafile, in a process of its own.
//
// Reads a request from standard input and writes the reply to standard output, in the layout of
// platform/MetafileProtocol.h; exits 0 after a complete reply and non-zero (with nothing or a partial reply
// written) on any failure. It takes no arguments and reads no file: the parent sends the bytes and runs this
// program under memory, CPU-time and wall-clock limits, so the third-party parsers here (libemf2svg, librsvg,
// ImageMagick's WMF reader) can fail in any way without harm to the program that asked.
//
// The drawing itself is RenderMetafile (Render.h).

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/MetafileProtocol.h"
#include "tools/metafile-render/Render.h"

namespace mp = metafileprotocol;

namespace {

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
    const ssize_t n = ::write(1, data, size);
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

}  // namespace

int main() {
  std::uint8_t header[mp::RequestHeaderSize];
  if (!ReadAll(header, sizeof header) || std::memcmp(header, mp::RequestMagic, 4) != 0) return 1;
  const std::uint32_t kind = mp::GetU32(header + 4);
  const std::uint32_t width = mp::GetU32(header + 8), height = mp::GetU32(header + 12);
  const std::uint64_t bytes = mp::GetU64(header + 16);
  // Checked before anything is allocated or rendered.
  if (!mp::SizeAllowed(width, height) || bytes == 0 || bytes > mp::MaxInputBytes) return 1;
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
  return RenderMetafile(request, write) ? 0 : 1;
}
