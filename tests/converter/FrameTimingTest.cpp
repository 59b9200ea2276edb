// SPDX-License-Identifier: GPL-2.0-or-later
// Frame timing: the delay, disposal and loop lists as the command line gives them, their graphic control and loop
// extensions in a document, and the wallpack's delay per frame and loop count through its GIF, its project file and
// its editor. Without timing the pack and the project stay as the design's.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "converter/FrameTiming.h"
#include "converter/Wallpack.h"
#include "converter/WallpackEditor.h"
#include "converter/WallpackProject.h"
#include "gifimage/document/Extensions.h"
#include "gifimage/document/GIFImageDocument.h"
#include "platform/Errors.h"
#include "tests/converter/ConverterFixture.h"

namespace {

namespace fs = std::filesystem;
using convertertest::ConverterTest;
using convertertest::Grey;
using convertertest::Picture;
using convertertest::Solid;
using testsupport::PixelsOf;

std::string Text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

TEST(FrameTimingLists, ParseEveryItemOrNameTheOneAtFault) {
  struct Case {
    std::string text;
    std::vector<int> delays;
    std::string why;
  };
  const Case kDelays[] = {
      {"50", {50}, ""},
      {"50,50,200", {50, 50, 200}, ""},
      {"0,65535,007", {0, 65535, 7}, ""},
      {"x", {}, "\"x\" is not a whole number of hundredths"},
      {"50,x,20", {}, "\"x\" is not a whole number of hundredths"},
      {"", {}, "\"\" is not a whole number of hundredths"},
      {"50,", {}, "\"\" is not a whole number of hundredths"},
      {"50, 60", {}, "\" 60\" is not a whole number of hundredths"},
      {"-1", {}, "\"-1\" is not a whole number of hundredths"},
      {"1.5", {}, "\"1.5\" is not a whole number of hundredths"},
      {"65536", {}, "\"65536\" is more than 65535 hundredths"},
      {"99999999999999999999", {}, "\"99999999999999999999\" is more than 65535 hundredths"},
  };
  for (const Case& c : kDelays) {
    SCOPED_TRACE(c.text);
    std::vector<int> delays = {9};
    EXPECT_EQ(ParseDelayList(c.text, delays), c.why);
    EXPECT_EQ(delays, c.why.empty() ? c.delays : std::vector<int>{9}) << "a refused list leaves the old one";
  }

  std::vector<TDisposalMethod> disposals;
  EXPECT_EQ(ParseDisposalList("none,keep,background,previous", disposals), "");
  EXPECT_EQ(disposals, (std::vector{dmNone, dmNoDisposal, dmBackground, dmPrevious}));
  EXPECT_EQ(ParseDisposalList("keep,Background", disposals),
            "\"Background\" is not a disposal; choose none, keep, background or previous");
  EXPECT_EQ(ParseDisposalList("", disposals), "\"\" is not a disposal; choose none, keep, background or previous");
  EXPECT_EQ(disposals.size(), 4u);
}

// Three frames of 2 x 2 pixels, the first with a comment, as `gif encode` builds them.
void AddFrames(TGIFImage& gif) {
  for (int i = 0; i < 3; ++i) gif.Add(Solid(2, 2, Grey(i * 100)));
  auto comment = std::make_unique<TGIFCommentExtension>(*gif.Images().GetImage(0));
  comment->Text().push_back("hello");
  gif.Images().GetImage(0)->Extensions().Add(std::move(comment));
}

struct TFrameSeen {
  std::vector<std::string> Extensions;  // class names in order
  int Delay = -1;                       // -1: no graphic control
  int Disposal = -1;
};

std::vector<TFrameSeen> Seen(TGIFImage& gif) {
  std::vector<TFrameSeen> seen;
  for (int i = 0; i < gif.Images().GetCount(); ++i) {
    TGIFSubImage& frame = *gif.Images().GetImage(i);
    TFrameSeen s;
    for (int e = 0; e < frame.Extensions().GetCount(); ++e)
      s.Extensions.push_back(frame.Extensions().GetItem(e)->ClassName());
    if (const TGIFGraphicControlExtension* control = frame.GraphicControlExtension()) {
      s.Delay = control->GetDelay();
      s.Disposal = control->GetDisposal();
    }
    seen.push_back(s);
  }
  return seen;
}

// Each list reaches every frame, its last value repeating; the loop leads the first frame, each graphic control
// stands last, next to its image; a frame that has a graphic control gets it changed, not a second one.
TEST(FrameTimingLists, ApplyGivesEachFrameItsGraphicControlAndTheFirstTheLoop) {
  TFrameTiming delaysOnly;
  delaysOnly.Delays = {50, 20};
  TFrameTiming disposalOnly;
  disposalOnly.Disposals = {dmBackground};
  TFrameTiming all;
  all.Delays = {5, 6, 7, 8};
  all.Disposals = {dmPrevious, dmNoDisposal};
  all.Loops = 0;
  TFrameTiming loopOnly;
  loopOnly.Loops = 3;
  const std::string gce = "TGIFGraphicControlExtension", loop = "TGIFAppExtNSLoop", note = "TGIFCommentExtension";
  struct Case {
    const char* name;
    TFrameTiming timing;
    std::vector<int> delays, disposals;
    bool loop;
  };
  const Case kCases[] = {
      {"none", {}, {-1, -1, -1}, {-1, -1, -1}, false},
      {"delays repeat the last", delaysOnly, {50, 20, 20}, {0, 0, 0}, false},
      {"disposal alone, delay 0", disposalOnly, {0, 0, 0}, {2, 2, 2}, false},
      {"a longer list is cut", all, {5, 6, 7}, {3, 1, 1}, true},
      {"loop alone", loopOnly, {-1, -1, -1}, {-1, -1, -1}, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TGIFImage gif;
    AddFrames(gif);
    ApplyFrameTiming(gif, c.timing);
    const std::vector<TFrameSeen> seen = Seen(gif);
    ASSERT_EQ(seen.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(seen[i].Delay, c.delays[i]);
      EXPECT_EQ(seen[i].Disposal, c.disposals[i]);
      std::vector<std::string> kinds;
      if (i == 0 && c.loop) kinds.push_back(loop);
      if (i == 0) kinds.push_back(note);
      if (c.delays[i] >= 0) kinds.push_back(gce);
      EXPECT_EQ(seen[i].Extensions, kinds);
    }
    // Applied again, the controls are changed in place.
    TFrameTiming again = c.timing;
    again.Loops.reset();
    ApplyFrameTiming(gif, again);
    for (const TFrameSeen& s : Seen(gif)) EXPECT_LE(std::count(s.Extensions.begin(), s.Extensions.end(), gce), 1);
  }
}

class WallpackTimingTest : public ConverterTest {
 protected:
  WallpackTimingTest() {
    for (int i = 0; i < 3; ++i)
      files.push_back(Write("p" + std::to_string(i) + ".bmp", Picture(120, 100, [i](int x, int y) {
                              return (x / (4 + i) + y / 6) % 2 ? clWhite : Grey(60);
                            })));
    packFile = Dir.File("pack.gif");
    project = Dir.File("pack.json");
  }
  TWallpack Three() {
    TWallpack pack;
    for (const std::string& file : files) pack.Add(file, TRenderSettings());
    return pack;
  }
  std::vector<std::string> files;
  std::string packFile, project;
};

// Delays where set and the loop count reach the pack's GIF (GIF89a then), its project and back; a pack without
// them is the design's GIF87a file with no extension and a project without the members.
TEST_F(WallpackTimingTest, DelaysAndTheLoopTravelThroughThePackAndTheProject) {
  TWallpack plain = Three();
  plain.SaveToFile(packFile);
  const std::vector<std::uint8_t> design = testsupport::ReadFile(packFile);
  SaveWallpackProject(plain, project, packFile);
  const std::string plainText = Text(project);
  EXPECT_EQ(plainText.find("delay"), std::string::npos) << plainText;
  EXPECT_EQ(plainText.find("loop"), std::string::npos) << plainText;
  ASSERT_GE(design.size(), 6u);
  EXPECT_EQ(std::string(design.begin(), design.begin() + 6), "GIF87a");

  TWallpack timed = Three();
  timed.SetDelay(0, 50);
  timed.SetDelay(2, 200);
  timed.Loops = 0;
  timed.SaveToFile(packFile);
  TPackTiming read;
  const std::vector<TBitmap> frames = ReadPackFrames(packFile, {}, nullptr, {}, &read);
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(read.Delays, (std::vector<std::optional<int>>{50, std::nullopt, 200}));
  EXPECT_EQ(read.Loops, 0);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(PixelsOf(frames[i]), PixelsOf(plain.Frame(i).Wallpaper)) << i;
  const std::vector<std::uint8_t> timedBytes = testsupport::ReadFile(packFile);
  EXPECT_EQ(std::string(timedBytes.begin(), timedBytes.begin() + 6), "GIF89a");

  // Opened, the pack keeps its timing and is written as it was.
  TWallpack opened;
  opened.Open(packFile);
  EXPECT_EQ(opened.Frame(0).Delay, 50);
  EXPECT_EQ(opened.Frame(1).Delay, std::nullopt);
  EXPECT_EQ(opened.Loops, 0);
  const std::string again = Dir.File("again.gif");
  opened.SaveToFile(again);
  EXPECT_EQ(testsupport::ReadFile(again), timedBytes);

  // The project holds the members where set, and builds the same pack again.
  SaveWallpackProject(timed, project, packFile);
  const std::string text = Text(project);
  EXPECT_NE(text.find("\"pack\": \"pack.gif\",\n  \"loop\": 0,\n  \"frames\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"delay\": 50,"), std::string::npos) << text;
  EXPECT_NE(text.find("\"delay\": 200,"), std::string::npos) << text;
  TWallpack back;
  const TWallpackProjectLoad load = OpenWallpackProject(back, project);
  EXPECT_EQ(load.Loops, 0);
  EXPECT_EQ(back.Loops, 0);
  ASSERT_EQ(back.Count(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(back.Frame(i).Delay, timed.Frame(i).Delay) << i;
  back.SaveToFile(again);
  EXPECT_EQ(testsupport::ReadFile(again), timedBytes);
  // A missing source's frame, kept from the pack, keeps the project's delay.
  fs::remove(files[2]);
  TWallpack kept;
  OpenWallpackProject(kept, project);
  EXPECT_TRUE(kept.Frame(2).Fixed);
  EXPECT_EQ(kept.Frame(2).Delay, 200);

  // The timing taken away, the pack and the project are the design's again.
  timed.SetDelay(0, std::nullopt);
  timed.SetDelay(2, std::nullopt);
  timed.Loops.reset();
  timed.SaveToFile(again);
  EXPECT_EQ(testsupport::ReadFile(again), design);
  SaveWallpackProject(timed, project, packFile);
  EXPECT_EQ(Text(project), plainText);
}

// A frame's delay is the frame's: new settings, a new picture and the window's render keep it; the editor's delay
// is a step to undo, the same delay again none.
TEST_F(WallpackTimingTest, AFramesDelayOutlastsItsEditsAndIsAnEditItself) {
  TWallpack pack = Three();
  pack.SetDelay(1, 70);
  TRenderSettings other;
  other.DitherMode = dmStucki;
  pack.SetSettings(1, other);
  EXPECT_EQ(pack.Frame(1).Delay, 70);
  pack.Replace(1, files[0]);
  EXPECT_EQ(pack.Frame(1).Delay, 70);
  EXPECT_EQ(CopyFrame(pack.Frame(1)).Delay, 70);

  TWallpackEditor editor;
  editor.Add(files[0], TRenderSettings());
  editor.Add(files[1], TRenderSettings());
  editor.SetDelay(0, 40);
  editor.SetDelay(0, 45, 7);
  editor.SetDelay(0, 48, 7);  // the same gesture: one step
  EXPECT_TRUE(editor.Edited());
  EXPECT_EQ(editor.Pack().Frame(0).Delay, 48);
  ASSERT_TRUE(editor.Undo());
  EXPECT_EQ(editor.Pack().Frame(0).Delay, 40);
  ASSERT_TRUE(editor.Undo());
  EXPECT_EQ(editor.Pack().Frame(0).Delay, std::nullopt);
  ASSERT_TRUE(editor.Redo());
  EXPECT_EQ(editor.Pack().Frame(0).Delay, 40);
  // The window's render of the chosen frame keeps its delay.
  editor.Select(0);
  TWallpackFrame rendered = RenderFrame(files[0], other);
  editor.TakeRender(std::move(rendered));
  EXPECT_EQ(editor.Pack().Frame(0).Settings.DitherMode, dmStucki);
  EXPECT_EQ(editor.Pack().Frame(0).Delay, 40);
  // The same delay again is no step.
  ASSERT_TRUE(editor.Undo());
  editor.SetDelay(0, 40);
  ASSERT_TRUE(editor.Undo());
  EXPECT_EQ(editor.Pack().Frame(0).Delay, std::nullopt);
  testsupport::ExpectRaises<EListError>([&] { editor.SetDelay(5, 1); }, "List index out of bounds (5)");

  // An opened project's loop count comes back with undo.
  editor.Select(std::nullopt);
  TWallpack looped = Three();
  looped.Loops = 4;
  looped.SaveToFile(packFile);
  SaveWallpackProject(looped, project, packFile);
  editor.OpenProject(project);
  EXPECT_EQ(editor.Pack().Loops, 4);
  editor.OpenPack(packFile);
  EXPECT_EQ(editor.Pack().Loops, 4);
  ASSERT_TRUE(editor.Undo());
  ASSERT_TRUE(editor.Undo());
  EXPECT_EQ(editor.Pack().Loops, std::nullopt);
}

// The members are checked as the others are, naming the line and the column.
TEST_F(WallpackTimingTest, AProjectsTimingIsReadStrictly) {
  const std::string head = R"({"kind": "korvana-wallpack", "version": 1, )";
  const std::string frame = R"("frames": [{"source": "p0.bmp", )";
  struct Case {
    std::string text;
    std::string message;  // after "<project>: "
  };
  const Case kCases[] = {
      {head + frame + R"("delay": 65536}]})", "line 1, column 85: \"delay\" must be a whole number from 0 to 65535"},
      {head + frame + R"("delay": "50"}]})", "line 1, column 85: \"delay\" must be a number"},
      {head + frame + R"("delay": 2.5}]})", "line 1, column 85: \"delay\" must be a whole number from 0 to 65535"},
      {head + R"("loop": -1, "frames": []})", "line 1, column 52: \"loop\" must be a whole number from 0 to 65535"},
      {head + R"("loop": null, "frames": []})", "line 1, column 52: \"loop\" must be a number"},
  };
  TWallpack pack;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    WriteText(project, c.text);
    testsupport::ExpectRaises<EConvertError>([&] { OpenWallpackProject(pack, project); }, project + ": " + c.message);
  }
  WriteText(project, head + R"("loop": 65535, )" + frame + R"("delay": 0}]})");
  OpenWallpackProject(pack, project);
  EXPECT_EQ(pack.Loops, 65535);
  EXPECT_EQ(pack.Frame(0).Delay, 0);
}

}  // namespace
