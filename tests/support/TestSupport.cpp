// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/TestSupport.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>

namespace testsupport {

// Gives tests independent helpers for files, bitmaps, temporary folders and sockets; apart from
// TempDir, which owns its folder, they keep no state between calls.
std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::vector<TColor> PixelsOf(const TBitmap& bitmap) {
  std::vector<TColor> pixels;
  for (int y = 0; y < bitmap.Height(); ++y)
    for (int x = 0; x < bitmap.Width(); ++x) pixels.push_back(bitmap.GetPixelColor(x, y));
  return pixels;
}

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  // The temporary stream is flushed and closes at the end of the statement, so the file can be
  // read back at once.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> Concat(std::initializer_list<std::vector<std::uint8_t>> parts) {
  std::vector<std::uint8_t> out;
  for (const std::vector<std::uint8_t>& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

std::string DataPath(const std::string& relative) {
  // The fallback is relative, so it depends on the working directory.
  const char* root = std::getenv("KORVANA_TEST_DATA");
  return (std::filesystem::path(root != nullptr ? root : "tests/data") / relative).string();
}

TempDir::TempDir() {
  std::random_device rd;
  for (;;) {
    path_ = std::filesystem::temp_directory_path() / ("korvana-test-" + std::to_string(rd()));
    // False means the name already exists, so another number is tried; the destructor thus never
    // removes a folder this object did not create.
    if (std::filesystem::create_directory(path_)) break;
  }
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ignored);
}

TBitmap RandomBitmap(int width, int height, std::uint32_t seed, TPixelFormat format) {
  TBitmap bitmap(width, height, format);
  std::mt19937 rng(seed);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = bitmap.ScanLine(y);
    // Each byte uses one generator call, so a format with another row size gives another picture
    // for the same seed.
    for (int i = 0; i < bitmap.RowBytes(); ++i) row[i] = static_cast<std::uint8_t>(rng());
  }
  return bitmap;
}

int BindUnixSocket(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The >= leaves room for the terminating zero that strcpy writes.
  if (path.size() >= sizeof address.sun_path) return -1;
  std::strcpy(address.sun_path, path.c_str());
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  // Binding creates the socket file and fails when the path already exists.
  if (sock >= 0 && ::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(sock);
    return -1;
  }
  return sock;
}

}  // namespace testsupport
