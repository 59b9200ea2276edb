// SPDX-License-Identifier: GPL-2.0-or-later
// korvana-picture-decode: decodes one TIFF, SVG, HEIF, AVIF or JPEG XL file for TBoxedPicture, in a process of its
// own, over the protocol of platform/PictureProtocol.h.
//
// It takes no arguments and reads no file: the parent sends the bytes and runs this program under memory,
// CPU-time and wall-clock limits. Before it reads a byte of the picture it warms up the libraries of the kind the
// parent named and locks itself into the metafile renderers' box (tools/metafile-render/Sandbox.h): a file that
// takes control of a decoder can read fonts and little else, and can neither write files, start programs nor use
// the network. The parent checks the size the header reply gives against its own limit before it asks for pixels.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/MetafileProtocol.h"
#include "platform/PictureProtocol.h"
#include "tools/metafile-render/Sandbox.h"
#include "tools/picture-decode/Decode.h"

namespace pp = pictureprotocol;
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

// One line of printable ASCII, at most MaxErrorBytes.
void WriteError(const std::string& why) {
  std::string text;
  for (const char c : why) {
    if (text.size() >= pp::MaxErrorBytes) break;
    text += c >= 0x20 && c < 0x7F ? c : ' ';
  }
  std::uint8_t header[pp::ErrorHeaderSize];
  std::memcpy(header, pp::ErrorMagic, 4);
  pp::PutU32(header + 4, static_cast<std::uint32_t>(text.size()));
  if (WriteAll(header, sizeof header)) WriteAll(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

class TPipeSink : public TDecodeSink {
 public:
  explicit TPipeSink(bool headerOnly) : headerOnly_(headerOnly) {}
  bool Header(const TPictureInfo& info) override {
    width_ = info.Width;
    std::uint8_t header[pp::ReplyHeaderSize];
    std::memcpy(header, pp::HeaderMagic, 4);
    pp::PutU32(header + 4, info.Width);
    pp::PutU32(header + 8, info.Height);
    pp::PutU32(header + 12, info.Frames);
    pp::PutU32(header + 16, 0);
    pp::PutU64(header + 20, std::uint64_t(info.Width) * info.Height * 4);
    if (!WriteAll(header, sizeof header)) return false;
    if (headerOnly_) return false;
    // The parent's word: its limit allows the picture, or not (then it closes the pipe).
    std::uint8_t go = 0;
    return ReadAll(&go, 1) && go == pp::Go;
  }
  bool Rows(const std::uint8_t* bgra, std::uint32_t rows) override {
    return WriteAll(bgra, std::size_t(width_) * 4 * rows);
  }

 private:
  bool headerOnly_;
  std::uint32_t width_ = 0;
};

// The status reply, in the metafile renderers' layout ("KMFS").
bool WriteStatus(const TSandboxStatus& box, const std::string& libraries, int procStatus) {
  std::string text = SandboxStatusText(box, libraries, procStatus);
  if (text.size() > mp::MaxStatusBytes) text.resize(mp::MaxStatusBytes);
  std::uint8_t header[mp::StatusHeaderSize];
  std::memcpy(header, mp::StatusMagic, 4);
  mp::PutU32(header + 4, static_cast<std::uint32_t>(text.size()));
  return WriteAll(header, sizeof header) && WriteAll(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

}  // namespace

int main() {
  // The libraries print on standard output at times: the reply gets a descriptor of its own, and standard output
  // becomes /dev/null.
  replyFd = ::fcntl(1, F_DUPFD_CLOEXEC, 3);
  const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (replyFd < 0 || devNull < 0 || ::dup2(devNull, 1) < 0) return 1;
  ::close(devNull);
  const int procStatus = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);

  // The request's header is the parent's own (the kind it found by the file's signature, its limit): read before
  // the box closes, so that only the libraries of that kind are warmed up.
  std::uint8_t header[pp::RequestHeaderSize];
  if (!ReadAll(header, sizeof header) || std::memcmp(header, pp::RequestMagic, 4) != 0) return 1;
  TDecodeRequest request;
  request.Kind = pp::GetU32(header + 4);
  request.Frame = pp::GetU32(header + 8);
  const std::uint32_t flags = pp::GetU32(header + 12);
  request.HeaderOnly = (flags & pp::FlagHeaderOnly) != 0;
  request.KeepOrientation = (flags & pp::FlagKeepOrientation) != 0;
  request.MaxPixels = pp::GetU64(header + 16);
  const std::uint64_t bytes = pp::GetU64(header + 24);
  if (request.Kind == pp::KindStatus) {
    WarmUpDecoders(0);
    const std::string libraries = DecoderLibraries();
    const TSandboxStatus box = EnterSandbox(ReadOnlyPaths());
    return request.Frame == 0 && flags == 0 && request.MaxPixels == 0 && bytes == 0 &&
                   WriteStatus(box, libraries, procStatus)
               ? 0
               : 1;
  }
  if (request.Kind < pp::KindTiff || request.Kind > pp::KindJxl || request.MaxPixels == 0 ||
      request.MaxPixels > pp::MaxPixels || bytes == 0 || bytes > pp::MaxInputBytes ||
      (flags & ~(pp::FlagHeaderOnly | pp::FlagKeepOrientation)) != 0)
    return 1;
  if (procStatus >= 0) ::close(procStatus);
  WarmUpDecoders(request.Kind);
  EnterSandbox(ReadOnlyPaths());
  std::vector<std::uint8_t> data;
  try {
    data.resize(static_cast<std::size_t>(bytes));
  } catch (const std::bad_alloc&) {
    return 1;
  }
  if (!ReadAll(data.data(), data.size())) return 1;
  request.Bytes = data.data();
  request.Size = data.size();

  TPipeSink sink(request.HeaderOnly);
  try {
    DecodePicture(request, sink);
    return 0;
  } catch (const EDecodeRefused& e) {
    WriteError(e.what());
  } catch (const std::bad_alloc&) {
    WriteError("out of memory");
  }
  return 1;
}
