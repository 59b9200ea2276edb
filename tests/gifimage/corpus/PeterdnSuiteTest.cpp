// SPDX-License-Identifier: GPL-2.0-or-later
// The peterdn suite (ImageMagick-made animations, BSD-2-Clause, tests/data/gif-corpus/peterdn): each image,
// composited onto a transparent canvas, against ImageMagick's coalesced frame (a palette PNG with transparency,
// decoded by Pillow at test time into RGBA). ImageMagick clips frames to the screen, as our compositor does.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/gifimage/corpus/CorpusFiles.h"
#include "tests/support/Composite.h"
#include "tests/support/Pillow.h"
#include "tests/support/TestSupport.h"

namespace {

TEST(PeterdnSuite, CompositedFramesMatchCoalescedPngs) {
  if (!testsupport::PillowAvailable()) GTEST_SKIP() << "/usr/bin/python3 has no PIL";
  testsupport::TempDir dir;
  // One Python process converts every PNG: frames/<name>.png -> <dir>/<name>.rgba.
  ASSERT_EQ(testsupport::RunPython("import os, sys\n"
                                   "from PIL import Image\n"
                                   "for f in os.listdir(sys.argv[1]):\n"
                                   "  im = Image.open(os.path.join(sys.argv[1], f)).convert('RGBA')\n"
                                   "  open(os.path.join(sys.argv[2], f[:-4] + '.rgba'), 'wb').write(im.tobytes())\n",
                                   {corpus::CorpusPath("peterdn/frames"), dir.Path().string()}),
            0);
  const std::vector<std::string> files = corpus::GifFiles("peterdn");
  ASSERT_EQ(files.size(), 13u);
  int compared = 0;
  for (const std::string& file : files) {
    const std::string stem = std::filesystem::path(file).stem().string();
    SCOPED_TRACE(stem);
    corpus::Loaded loaded = corpus::LoadFile(file);
    ASSERT_TRUE(loaded.ok()) << loaded.error;
    EXPECT_TRUE(loaded.warnings.empty()) << corpus::Join(loaded.warnings);
    const auto shown = testsupport::CompositeFrames(*loaded.gif, true);
    for (std::size_t k = 0; k < shown.size(); ++k) {
      std::string png = dir.File(stem + "-" + std::to_string(k) + ".rgba");
      if (shown.size() == 1 && !std::filesystem::exists(png)) png = dir.File(stem + ".rgba");
      ASSERT_TRUE(std::filesystem::exists(png)) << png;
      testsupport::RgbaCanvas expected{loaded.gif->Width(), loaded.gif->Height(), corpus::ReadFile(png)};
      std::string where;
      EXPECT_TRUE(testsupport::SameRgba(shown[k], expected, &where)) << "frame " << k << ": " << where;
      ++compared;
    }
    // No coalesced frame is left over.
    EXPECT_FALSE(std::filesystem::exists(dir.File(stem + "-" + std::to_string(shown.size()) + ".rgba")));
  }
  EXPECT_EQ(compared, 46);
}

}  // namespace
