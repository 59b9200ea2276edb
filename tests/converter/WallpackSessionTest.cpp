// SPDX-License-Identifier: GPL-2.0-or-later
// The wallpack editor's session: the chosen frame through removes and moves, which changes count as edits, a
// frame's settings shown by the window's controls, and a frame of an animation kept through a project.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "converter/WallpackEditor.h"
#include "tests/converter/ConverterFixture.h"

namespace {

using convertertest::ConverterTest;
using convertertest::Grey;
using convertertest::Solid;
using testsupport::PixelsOf;

class WallpackSessionTest : public ConverterTest {
 protected:
  // Frames a, b, c, d made by the window (not edits).
  TWallpackEditor Four() {
    TWallpackEditor editor;
    for (int level : {0, 128, 192, 255}) {
      TWallpackFrame frame;
      frame.Source = "grey" + std::to_string(level) + ".bmp";
      frame.Wallpaper = Solid(4, 4, Grey(level));
      editor.Made(std::move(frame));
    }
    return editor;
  }
  static std::string Order(const TWallpackEditor& editor) {
    std::string order;
    for (std::size_t i = 0; i < editor.Pack().Count(); ++i) {
      const std::string& source = editor.Pack().Frame(i).Source;
      order += source == "grey0.bmp" ? 'a' : source == "grey128.bmp" ? 'b' : source == "grey192.bmp" ? 'c' : 'd';
    }
    return order;
  }
};

TEST_F(WallpackSessionTest, TheChosenFrameFollowsRemovesAndMoves) {
  struct Case {
    const char* name;
    std::optional<std::size_t> chosen;
    std::function<void(TWallpackEditor&)> edit;
    std::string order;
    std::optional<std::size_t> chosenAfter;
  };
  const Case cases[] = {
      {"remove the chosen", 1, [](TWallpackEditor& e) { e.Remove(1); }, "acd", 1},
      {"remove the chosen last", 3, [](TWallpackEditor& e) { e.Remove(3); }, "abc", 2},
      {"remove one before the chosen", 2, [](TWallpackEditor& e) { e.Remove(0); }, "bcd", 1},
      {"remove one after the chosen", 1, [](TWallpackEditor& e) { e.Remove(3); }, "abc", 1},
      {"move the chosen left", 2, [](TWallpackEditor& e) { e.MoveBy(2, -1); }, "acbd", 1},
      {"move the chosen right", 0, [](TWallpackEditor& e) { e.MoveBy(0, 1); }, "bacd", 1},
      {"move another over the chosen", 1, [](TWallpackEditor& e) { e.MoveBy(0, 2); }, "bcad", 0},
      {"move another under the chosen", 1, [](TWallpackEditor& e) { e.MoveBy(3, -3); }, "dabc", 2},
      {"moves stop at the ends", 0, [](TWallpackEditor& e) { e.MoveBy(0, -1); }, "abcd", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TWallpackEditor editor = Four();
    EXPECT_FALSE(editor.Edited());
    editor.Select(c.chosen);
    c.edit(editor);
    EXPECT_EQ(Order(editor), c.order);
    EXPECT_EQ(editor.Selected(), c.chosenAfter);
    EXPECT_EQ(editor.Edited(), c.order != "abcd");
  }
  TWallpackEditor one = Four();
  for (int i = 0; i < 4; ++i) one.Remove(0);
  EXPECT_EQ(one.Selected(), std::nullopt);
  EXPECT_THROW(one.Select(0), EListError);
}

// The window's controls show a frame's settings; what the frame does not hold stays as the window had it.
TEST_F(WallpackSessionTest, AFramesSettingsGoToTheWindowsControls) {
  TWindowSettings window;
  window.Zoom = 3;
  window.DesignDither = 4;
  window.RecentFiles = {"x.bmp"};
  TRenderSettings frame;
  frame.WallWidth = 40;
  frame.Fitting = 2;
  frame.Filter = 0;
  frame.DitherMode = dmBayer4;
  frame.DitherOptions.LinearLight = true;
  frame.BackgroundLevel = 192;
  frame.Tone.Gamma = 1.35;
  frame.Tone.GreyMode = gmLuminance;
  const TWindowSettings shown = WindowSettingsFor(frame, window);
  EXPECT_EQ(shown.Render.WallWidth, 40);
  EXPECT_EQ(shown.Render.Fitting, 2);
  EXPECT_EQ(shown.Render.Filter, 0);
  EXPECT_EQ(shown.MoreMethodItem(), dmBayer4 - dmAtkinson + 1);
  EXPECT_EQ(shown.DesignDither, 4);  // behind "More methods", as the window left it
  EXPECT_TRUE(shown.Render.DitherOptions.LinearLight);
  EXPECT_EQ(shown.BackgroundSwatch(), 2);
  EXPECT_DOUBLE_EQ(shown.Render.Tone.Gamma, 1.35);
  EXPECT_EQ(shown.Render.Tone.GreyMode, gmLuminance);
  EXPECT_EQ(shown.Zoom, 3);
  EXPECT_EQ(shown.RecentFiles, window.RecentFiles);

  frame.DitherMode = dmStucki;
  EXPECT_EQ(WindowSettingsFor(frame, window).DesignDither, dmStucki);
  EXPECT_EQ(WindowSettingsFor(frame, window).MoreMethodItem(), 0);
}

// A later frame of an animated GIF is a source of its own: rendered as the window shows that frame, and kept by a
// project saved and opened again.
TEST_F(WallpackSessionTest, AFrameOfAnAnimationKeepsItsFrame) {
  TWallpack made;
  for (int level : {0, 128, 255}) made.Add(Write("g" + std::to_string(level) + ".bmp", Solid(96, 92, Grey(level))), {});
  const std::string animation = Dir.File("animation.gif");
  made.SaveToFile(animation);

  TWallpackEditor editor;
  editor.Add(animation, TRenderSettings{}, 2);
  editor.Add(animation, TRenderSettings{}, 1);
  Converter.LoadPicture(animation, 2);
  EXPECT_EQ(PixelsOf(editor.Pack().Frame(0).Wallpaper), PixelsOf(Converter.Wallpaper()));
  EXPECT_EQ(editor.Pack().Frame(1).Wallpaper.GetPixelColor(5, 5), Grey(128));

  const std::string project = Dir.File("pack.json");
  editor.SaveProject(project);
  TWallpackEditor opened;
  opened.OpenProject(project);
  ASSERT_EQ(opened.Pack().Count(), 2u);
  EXPECT_EQ(opened.Pack().Frame(0).SourceFrame, 2);
  EXPECT_EQ(opened.Pack().Frame(1).SourceFrame, 1);
  EXPECT_EQ(PixelsOf(opened.Pack().Frame(0).Wallpaper), PixelsOf(editor.Pack().Frame(0).Wallpaper));

  // A new ground reads the picture again: the same frame of it.
  Converter.LoadPicture(animation, 1);
  TToneSettings tone;
  tone.TransparentOnBackground = true;
  Converter.BackgroundLevel = 255;
  Converter.ToneChanged(tone);
  EXPECT_EQ(Converter.LoadedFrame(), 1);
  EXPECT_EQ(Converter.Wallpaper().GetPixelColor(5, 5), Grey(128));
}

}  // namespace

namespace {

// Each edit is undone and done again: the frames, the mark and whether the pack is edited come back as they were;
// the renders of one gesture are one step.
TEST_F(WallpackSessionTest, UndoAndRedoPutBackEveryEdit) {
  TWallpackEditor editor = Four();
  EXPECT_FALSE(editor.CanUndo());
  editor.Select(1);
  const auto rendered = [](int level) {
    TWallpackFrame frame;
    frame.Source = "grey128.bmp";
    frame.Settings.BackgroundLevel = level;
    frame.Wallpaper = Solid(4, 4, Grey(level));
    return frame;
  };
  // Frame b edited by two renders of one gesture, then one of another; then moved and removed.
  editor.TakeRender(rendered(192), 5);
  editor.TakeRender(rendered(255), 5);
  editor.TakeRender(rendered(64), 6);
  editor.MoveBy(1, 2);
  editor.Select(0);
  editor.Remove(0);
  struct Step {
    std::string order;
    std::optional<std::size_t> chosen;
    int levelOfB;  // frame b's background, 0 for its made settings (its own grey, 128)
    bool edited;
  };
  const std::vector<Step> steps = {
      {"abcd", 1, 0, false}, {"abcd", 1, 255, true},
      {"abcd", 1, 64, true}, {"acdb", 0, 64, true},  // chosen again before the remove
      {"cdb", 0, 64, true},
  };
  const auto check = [&](const Step& step) {
    SCOPED_TRACE(step.order);
    EXPECT_EQ(Order(editor), step.order);
    EXPECT_EQ(editor.Selected(), step.chosen);
    EXPECT_EQ(editor.Edited(), step.edited);
    for (std::size_t i = 0; i < editor.Pack().Count(); ++i)
      if (editor.Pack().Frame(i).Source == "grey128.bmp") {
        EXPECT_EQ(editor.Pack().Frame(i).Settings.BackgroundLevel, step.levelOfB);
        EXPECT_EQ(editor.Pack().Frame(i).Wallpaper.GetPixelColor(0, 0),
                  step.levelOfB == 0 ? Grey(128) : Grey(step.levelOfB));
      }
  };
  for (std::size_t i = steps.size(); i-- > 1;) {
    check(steps[i]);
    EXPECT_TRUE(editor.Undo());
  }
  check(steps[0]);
  EXPECT_FALSE(editor.Undo());
  for (std::size_t i = 1; i < steps.size(); ++i) {
    EXPECT_TRUE(editor.Redo());
    check(steps[i]);
  }
  EXPECT_FALSE(editor.Redo());
  // A new edit after an undo ends the redo steps.
  editor.Undo();
  editor.MoveBy(0, 1);
  EXPECT_FALSE(editor.CanRedo());
  EXPECT_EQ(Order(editor), "cadb");
}

// A failed edit is no step; the first render of a frame just chosen is none either.
TEST_F(WallpackSessionTest, WhatChangesNothingIsNoStep) {
  TWallpackEditor editor = Four();
  editor.Select(3);
  EXPECT_THROW(editor.Remove(7), EListError);
  editor.MoveBy(3, 1);  // at the end already
  TWallpackFrame same = CopyFrame(editor.Pack().Frame(3));
  editor.TakeRender(std::move(same));
  EXPECT_FALSE(editor.CanUndo());
  EXPECT_FALSE(editor.Edited());
}

}  // namespace
