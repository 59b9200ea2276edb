#pragma once
// Helpers shared by the tests: test data paths, picture builders, temporary folders.

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/Bitmap.h"

namespace testsupport {

// A file under tests/data.
std::string DataPath(const std::string& relative);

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

}  // namespace testsupport
