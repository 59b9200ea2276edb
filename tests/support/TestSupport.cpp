#include "tests/support/TestSupport.h"

#include <cstdlib>
#include <random>

namespace testsupport {

std::string DataPath(const std::string& relative) {
  const char* root = std::getenv("KORVANA_TEST_DATA");
  return (std::filesystem::path(root != nullptr ? root : "tests/data") / relative).string();
}

TempDir::TempDir() {
  std::random_device rd;
  for (;;) {
    path_ = std::filesystem::temp_directory_path() / ("korvana-test-" + std::to_string(rd()));
    if (std::filesystem::create_directory(path_)) break;
  }
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

TBitmap RandomBitmap(int width, int height, std::uint32_t seed, TPixelFormat format) {
  TBitmap bitmap(width, height, format);
  std::mt19937 rng(seed);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = bitmap.ScanLine(y);
    for (int i = 0; i < bitmap.RowBytes(); ++i) row[i] = static_cast<std::uint8_t>(rng());
  }
  return bitmap;
}

}  // namespace testsupport
