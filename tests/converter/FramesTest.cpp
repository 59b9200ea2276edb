// SPDX-License-Identifier: GPL-2.0-or-later
// Frames of animated GIFs as sources: composited as a viewer shows them, counted, and taken into a wallpack; a
// wallpack that skips the files it cannot read.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "converter/Animation.h"
#include "gifimage/document/Extensions.h"
#include "gifimage/document/GIFImageDocument.h"
#include "platform/Canvas.h"
#include "platform/Errors.h"
#include "platform/Stream.h"
#include "tests/converter/ConverterFixture.h"
#include "tests/support/GifBuilder.h"

namespace {

using convertertest::ConverterTest;
using convertertest::Grey;
using testsupport::Bytes;

constexpr TColor R = 0x0000FF, G = 0x00FF00, B = 0xFF0000, K = 0x000000, W = 0xFFFFFF;

// A 4 x 1 animation over the table red, green, blue, black; the screen's background is entry 0 (red), which a
// viewer does not paint: disposal to the background shows what lies below the picture.
//   0: (0,0) 4 x 1 red, left in place
//   1: (1,0) 2 x 1 green, then cleared to the background
//   2: (2,0) 1 x 1 blue, then the screen taken back to what it was before it
//   3: (2,0) 2 x 1 black and transparent (index 3 is transparent in this frame)
Bytes Animation() {
  using namespace testsupport;
  const Bytes table = {0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0};
  const auto frame = [](int left, int width, int disposal, int transparent, const Bytes& pixels) {
    const int packed = disposal << 2 | (transparent >= 0 ? 1 : 0);
    return Concat({ControlExtension(packed, 10, transparent < 0 ? 0 : transparent), Descriptor(left, 0, width, 1, 0),
                   ImageData(2, LiteralCodes(2, pixels))});
  };
  // Screen packed: global table, 2 bits of colour resolution, 4 entries.
  return Concat({GifStart("89a", 4, 1, 0x91, table), frame(0, 4, 1, -1, {0, 0, 0, 0}), frame(1, 2, 2, -1, {1, 1}),
                 frame(2, 1, 3, -1, {2}), frame(2, 2, 1, 1, {3, 1}), Bytes{0x3B}});
}

std::vector<TColor> Row(TBitmap& bitmap) {
  std::vector<TColor> row;
  for (int x = 0; x < bitmap.Width(); ++x) row.push_back(bitmap.GetPixelColor(x, 0));
  return row;
}

class FramesTest : public ConverterTest {
 protected:
  std::string WriteAnimation(const std::string& name) {
    const std::string path = Dir.File(name);
    testsupport::WriteFile(path, Animation());
    return path;
  }
};

// Each frame shows the frames before it as their disposals leave them; transparent pixels show what lies below,
// the ground where nothing was drawn (white, or the background grey with transparency on the background). The
// ".gif" route and the route by content give the same pictures.
TEST_F(FramesTest, FramesAreCompositedWithTheirDisposals) {
  const TColor g = Grey(128);
  struct Case {
    int frame;
    bool onBackground;
    std::vector<TColor> row;
  };
  const Case cases[] = {
      {0, false, {R, R, R, R}}, {1, false, {R, G, G, R}}, {2, false, {R, W, B, R}},
      {3, false, {R, W, K, R}}, {2, true, {R, g, B, R}},  {3, true, {R, g, K, R}},
  };
  for (const std::string name : {"anim.gif", "anim.GIF"}) {
    const std::string path = WriteAnimation(name);
    EXPECT_EQ(TConverter::PictureFrameCount(path), 4);
    for (const Case& c : cases) {
      SCOPED_TRACE(name + " frame " + std::to_string(c.frame) + (c.onBackground ? " on grey" : ""));
      Converter.BackgroundLevel = 128;
      Converter.Tone.TransparentOnBackground = c.onBackground;
      Converter.LoadPicture(path, c.frame);
      EXPECT_EQ(Row(Converter.SourceBitmap()), c.row);
      EXPECT_EQ(Converter.Wallpaper().Width(), 96);
    }
  }
}

// Frames read one after another continue from the frame read before; read in any order, or from a file rewritten
// in between, they are still the frames of the file as it is.
TEST_F(FramesTest, FramesInAnyOrderAndAFileRewrittenBetweenThem) {
  const std::string path = WriteAnimation("anim.gif");
  const std::vector<TColor> rows[] = {{R, R, R, R}, {R, G, G, R}, {R, W, B, R}, {R, W, K, R}};
  for (const int frame : {1, 3, 2, 3, 0, 2, 1}) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    Converter.LoadPicture(path, frame);
    EXPECT_EQ(Row(Converter.SourceBitmap()), rows[frame]);
  }
  // Now three frames: 2 x 1 green, blue over its right pixel, red over its left one; frame 2 comes from them.
  using namespace testsupport;
  const Bytes table = {0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0};
  const auto frame = [](int left, int width, const Bytes& pixels) {
    return Concat({Descriptor(left, 0, width, 1, 0), ImageData(2, LiteralCodes(2, pixels))});
  };
  WriteFile(path, Concat({GifStart("89a", 2, 1, 0x91, table), frame(0, 2, {1, 1}), frame(1, 1, {2}), frame(0, 1, {0}),
                          Bytes{0x3B}}));
  Converter.LoadPicture(path, 2);
  EXPECT_EQ(Row(Converter.SourceBitmap()), (std::vector<TColor>{R, B}));
}

// Frame 0 is what LoadPicture without a frame loads, to the byte of the wallpaper; a frame the file lacks fails
// naming the file, and any picture that is not a GIF has only frame 0.
TEST_F(FramesTest, FrameZeroIsThePictureAndMissingFramesFail) {
  const std::string path = WriteAnimation("anim.gif");
  Converter.LoadPicture(path);
  const std::vector<TColor> plain = Row(Converter.SourceBitmap());
  TBitmap wallpaper;
  wallpaper.Assign(Converter.Wallpaper());
  Converter.LoadPicture(path, 0);
  EXPECT_EQ(Row(Converter.SourceBitmap()), plain);
  EXPECT_EQ(Converter.Wallpaper().GetPixelColor(40, 40), wallpaper.GetPixelColor(40, 40));

  const std::string bitmap = Write("still.bmp", convertertest::Solid(3, 2, G));
  EXPECT_EQ(TConverter::PictureFrameCount(bitmap), 1);
  struct Case {
    std::string file;
    int frame;
    std::string message;
  };
  const Case cases[] = {
      {path, 4, path + ": The picture has no frame 4 (its frames are 0 to 3)"},
      {bitmap, 1, bitmap + ": The picture has no frame 1 (it is not an animation: its only frame is 0)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Converter.LoadPicture(path);
    try {
      Converter.LoadPicture(c.file, c.frame);
      ADD_FAILURE() << "no exception";
    } catch (const EInvalidGraphic& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    // The picture shown stays.
    EXPECT_EQ(Row(Converter.SourceBitmap()), plain);
  }
}

// The wallpack dialog that skips every bad file it is told about, or stops at the first.
class SkippingDialog : public TWallpackView {
 public:
  explicit SkippingDialog(bool skip) : skip_(skip) {}
  void AddThumbnail(const TBitmap&, int left, int, int) override { Lefts.push_back(left); }
  bool ShowModal() override { return true; }
  std::optional<std::string> AskSaveFileName() override { return FileName; }
  bool SkipBadFile(const std::string& fileName, const std::string& message) override {
    Skipped.push_back(fileName + " | " + message);
    return skip_;
  }
  std::optional<std::string> FileName;
  std::vector<int> Lefts;
  std::vector<std::string> Skipped;

 private:
  bool skip_;
};

// Frames of an animation become frames of the pack; a bad file is offered to the dialog, which may skip it (the
// pack closes up around it) or stop the pack with the reader's error.
TEST_F(FramesTest, WallpackTakesFramesAndSkipsBadFiles) {
  const std::string anim = WriteAnimation("anim.gif");
  const std::string bad = Dir.File("bad.gif");
  const std::string junk = "this is not a GIF file";
  testsupport::WriteFile(bad, Bytes(junk.begin(), junk.end()));
  const std::vector<TConverter::TSourceFrame> sources = {{anim, 1}, {bad, 0}, {anim, 3}};

  SkippingDialog skipping(true);
  skipping.FileName = Dir.File("pack.gif");
  Converter.MakeWallpack(skipping, sources);
  EXPECT_EQ(skipping.Skipped, std::vector<std::string>{bad + " | " + bad + ": Invalid GIF signature"});
  EXPECT_EQ(skipping.Lefts, (std::vector<int>{2, 100}));
  TGIFImage pack;
  pack.LoadFromFile(*skipping.FileName);
  ASSERT_EQ(pack.Images().GetCount(), 2);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    Converter.LoadPicture(anim, i == 0 ? 1 : 3);
    TBitmap frame;
    frame.Assign(*pack.Images().GetImage(i)->GetBitmap());
    for (int y = 0; y < 92; y += 7)
      for (int x = 0; x < 96; x += 5) ASSERT_EQ(frame.GetPixelColor(x, y), Converter.Wallpaper().GetPixelColor(x, y));
  }

  SkippingDialog stopping(false);
  stopping.FileName = Dir.File("never.gif");
  EXPECT_THROW(Converter.MakeWallpack(stopping, sources), EInvalidGraphic);
  EXPECT_EQ(stopping.Skipped.size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(*stopping.FileName));
}

}  // namespace

namespace {

// The compositing as a frame's own drawing does it, for comparison: the frame's rendered bitmap and mask drawn over
// the whole screen, the whole screen saved for a frame that restores.
std::vector<TBitmap> DrawnFrames(TGIFImage& gif, TColor ground) {
  const TRect whole = Rect(0, 0, gif.Width(), gif.Height());
  TBitmap screen(gif.Width(), gif.Height(), pf24bit), saved;
  screen.Canvas().Brush.Color = ground;
  screen.Canvas().FillRect(whole);
  std::vector<TBitmap> shown;
  const auto disposal = [](TGIFSubImage& f) {
    return f.GraphicControlExtension() ? f.GraphicControlExtension()->GetDisposal() : dmNone;
  };
  for (int i = 0; i < gif.Images().GetCount(); ++i) {
    if (i > 0) {
      TGIFSubImage& before = *gif.Images().GetImage(i - 1);
      if (disposal(before) == dmBackground) {
        screen.Canvas().Brush.Color = ground;
        screen.Canvas().FillRect(before.ScaleRect(whole));
      } else if (disposal(before) == dmPrevious) {
        screen.Canvas().CopyRect(whole, saved.Canvas(), whole);
      }
    }
    TGIFSubImage& frame = *gif.Images().GetImage(i);
    if (disposal(frame) == dmPrevious) saved.Assign(screen);
    frame.Draw(screen.Canvas(), whole, true, false);
    shown.emplace_back().Assign(screen);
  }
  return shown;
}

std::vector<std::uint8_t> PixelBytes(const TBitmap& bitmap) {
  std::vector<std::uint8_t> bytes;
  for (int y = 0; y < bitmap.Height(); ++y)
    bytes.insert(bytes.end(), bitmap.ScanLine(y), bitmap.ScanLine(y) + std::size_t(bitmap.Width()) * 3);
  return bytes;
}

}  // namespace

// Frames go straight onto the screen, at the cost of their own rectangle; the pictures are those the frame's own
// rendering gives, byte for byte: local and global tables, pixel values beyond the table, transparent indexes
// inside and beyond it, every disposal, frames reaching past the screen, interlaced and partial data.
TEST(GifFrames, CompositingMatchesTheFramesOwnDrawing) {
  using namespace testsupport;
  std::uint32_t seed = 12345;
  const auto next = [&seed](std::uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % n;
  };
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const int screenW = 1 + int(next(24)), screenH = 1 + int(next(24));
    const int globalBits = int(next(4));  // 0: no global table
    Bytes file = GifStart("89a", screenW, screenH, globalBits ? 0x80 | (globalBits - 1) : 0,
                          globalBits ? ColorTable(1 << globalBits) : Bytes{});
    const int frames = 1 + int(next(6));
    for (int f = 0; f < frames; ++f) {
      const int left = int(next(screenW + 4)), top = int(next(screenH + 4));
      const int width = 1 + int(next(20)), height = 1 + int(next(20));
      const int localBits = globalBits && next(2) ? 0 : 1 + int(next(3));
      const int limit = 1 << std::max(localBits, std::max(globalBits, 1));
      const int transparent = next(3) ? -1 : int(next(limit + 2));
      Bytes pixels(std::size_t(width) * height);
      for (auto& p : pixels) p = std::uint8_t(next(limit + (next(8) ? 0 : 2)));
      if (next(4) == 0) pixels.resize(next(std::uint32_t(pixels.size())));
      const int codeSize = std::max(2, localBits);
      for (auto& p : pixels) p = std::uint8_t(p % (1 << codeSize));
      const int packed = int(next(4)) << 2 | (transparent >= 0 ? 1 : 0);
      file = Concat(
          {file, ControlExtension(packed, 0, std::max(transparent, 0)),
           Descriptor(left, top, width, height, (localBits ? 0x80 | (localBits - 1) : 0) | (next(3) ? 0 : 0x40)),
           localBits ? ColorTable(1 << localBits) : Bytes{}, ImageData(codeSize, LiteralCodes(codeSize, pixels))});
    }
    file.push_back(0x3B);
    const TColor ground = next(2) ? clWhite : RGB(next(256), next(256), next(256));
    const auto load = [&file] {
      auto gif = std::make_unique<TGIFImage>();
      TBytesStream stream(file.data(), file.size());
      gif->LoadFromStream(stream);
      return gif;
    };
    std::unique_ptr<TGIFImage> reference = load();
    reference->SetDrawOptions(reference->DrawOptions() - TGIFDrawOptions{goDither});
    std::unique_ptr<TGIFImage> gif = load();
    gif->SetDrawOptions(gif->DrawOptions() - TGIFDrawOptions{goDither});
    const std::vector<TBitmap> expected = DrawnFrames(*reference, ground);
    TGifFrames animation(std::move(gif), ground);
    for (int i = 0; i < frames; ++i) {
      SCOPED_TRACE("frame " + std::to_string(i));
      EXPECT_EQ(PixelBytes(*animation.Frame(i)), PixelBytes(expected[std::size_t(i)]));
    }
  }
}

// 3000 one-pixel frames that each take the screen back, on a 4096 x 4096 screen: each saves and restores its own
// pixel, not the whole screen (48 MB a frame, 144 GB of copying in all).
TEST(GifFrames, FramesThatRestoreCostTheirOwnRectangle) {
  using namespace testsupport;
  Bytes file = GifStart("89a", 4096, 4096, 0x80, ColorTable(2));
  constexpr int kFrames = 3000;
  for (int f = 0; f < kFrames; ++f)
    file =
        Concat({file, ControlExtension(3 << 2, 0, 0), Descriptor(f, f, 1, 1, 0), ImageData(2, LiteralCodes(2, {1}))});
  file.push_back(0x3B);
  auto gif = std::make_unique<TGIFImage>();
  TBytesStream stream(file.data(), file.size());
  gif->LoadFromStream(stream);
  gif->SetDrawOptions(gif->DrawOptions() - TGIFDrawOptions{goDither});
  TGifFrames animation(std::move(gif), clBlack);
  std::unique_ptr<TBitmap> last = animation.Frame(kFrames - 1);
  // Only the last frame's pixel shows: every frame before it was taken back.
  EXPECT_EQ(last->GetPixelColor(kFrames - 1, kFrames - 1), RGB(1, 254, 7));  // entry 1 of ColorTable
  EXPECT_EQ(last->GetPixelColor(kFrames - 2, kFrames - 2), clBlack);
  EXPECT_EQ(last->GetPixelColor(0, 0), clBlack);
}
