// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Helpers shared by the tests: test data paths, picture builders, temporary folders.

#include <gtest/gtest.h>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/Bitmap.h"

namespace testsupport {

// A file under tests/data.
std::string DataPath(const std::string& relative);

// The whole file at path; empty when it cannot be read.
std::vector<std::uint8_t> ReadFile(const std::string& path);
// The colours of a bitmap's pixels, row by row.
std::vector<TColor> PixelsOf(const TBitmap& bitmap);
// Writes bytes as the whole file at path.
void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes);
// The byte strings one after another.
std::vector<std::uint8_t> Concat(std::initializer_list<std::vector<std::uint8_t>> parts);

// A Unix socket bound at path (a file of the socket kind), or -1; the caller closes it.
int BindUnixSocket(const std::string& path);

// A fresh, empty folder that is removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::filesystem::path Path() const { return path_; }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// A 24-bit bitmap of pseudo-random pixels (same seed, same picture).
TBitmap RandomBitmap(int width, int height, std::uint32_t seed, TPixelFormat format = pf24bit);

// Runs f and expects it to raise E with exactly message (our exceptions carry Message()).
template <class E, class F>
void ExpectRaises(F f, const std::string& message) {
  try {
    f();
    ADD_FAILURE() << "no exception, expected \"" << message << "\"";
  } catch (const E& e) {
    EXPECT_EQ(e.Message(), message);
  } catch (const std::exception& e) {
    ADD_FAILURE() << "other exception: " << e.what() << ", expected \"" << message << "\"";
  }
}

}  // namespace testsupport
