// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gifimage/GIFImage.h"
#include "gifimage/common/Errors.h"
#include "tests/support/Pillow.h"
#include "tests/support/TestSupport.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Rows = std::vector<std::string>;

// Pixels as text: one character per pixel, '0'-'9' then 'a'-'f' for indices 10-15.
Bytes FromRows(const Rows& rows) {
  Bytes out;
  for (const std::string& row : rows)
    for (char c : row) out.push_back(static_cast<std::uint8_t>(c <= '9' ? c - '0' : c - 'a' + 10));
  return out;
}

Rows ToRows(const TGIFSubImage& frame) {
  Rows rows;
  for (int y = 0; y < frame.Height(); ++y) {
    std::string row;
    for (int x = 0; x < frame.Width(); ++x) {
      const int v = frame.Data()[y * frame.Width() + x];
      row += static_cast<char>(v < 10 ? '0' + v : 'a' + v - 10);
    }
    rows.push_back(row);
  }
  return rows;
}

// Eight distinct colours, none of them black.
std::vector<TGIFColor> Colours(int n = 8) {
  std::vector<TGIFColor> t;
  for (int i = 0; i < n; ++i)
    t.push_back({static_cast<std::uint8_t>(10 + 30 * i), static_cast<std::uint8_t>(200 - 20 * i),
                 static_cast<std::uint8_t>(5 + 7 * i)});
  return t;
}

void SetGlobal(TGIFImage& doc, const std::vector<TGIFColor>& table) {
  doc.GetColorMap().ImportColorMap(table.data(), static_cast<int>(table.size()));
}

// A frame at (left, top) with the given pixels and, when given, its own colour table; the screen grows to hold it.
TGIFSubImage& AddFrame(TGIFImage& doc, int left, int top, const Rows& rows, const std::vector<TGIFColor>& local = {}) {
  auto owned = std::make_unique<TGIFSubImage>(&doc);
  TGIFSubImage& frame = *owned;
  frame.ImageDescriptor().Left = static_cast<std::uint16_t>(left);
  frame.ImageDescriptor().Top = static_cast<std::uint16_t>(top);
  frame.ImageDescriptor().Width = static_cast<std::uint16_t>(rows.empty() ? 0 : rows[0].size());
  frame.ImageDescriptor().Height = static_cast<std::uint16_t>(rows.size());
  frame.NewImage();
  const Bytes pixels = FromRows(rows);
  std::copy(pixels.begin(), pixels.end(), frame.Data());
  if (!local.empty()) frame.ColorMap().ImportColorMap(local.data(), static_cast<int>(local.size()));
  doc.Images().Add(std::move(owned));
  if (doc.Width() < frame.Left() + frame.Width()) doc.SetWidth(frame.Left() + frame.Width());
  if (doc.Height() < frame.Top() + frame.Height()) doc.SetHeight(frame.Top() + frame.Height());
  return frame;
}

// Gives the frame a graphic control extension; transparentIndex < 0 leaves it opaque.
TGIFGraphicControlExtension& Control(TGIFSubImage& frame, int transparentIndex, int delay = 0,
                                     TDisposalMethod disposal = dmNone, bool userInput = false) {
  auto owned = std::make_unique<TGIFGraphicControlExtension>(frame);
  TGIFGraphicControlExtension& gce = *owned;
  frame.Extensions().Add(std::move(owned));
  if (transparentIndex >= 0) {
    gce.SetTransparentColorIndex(transparentIndex);
    gce.SetTransparent(true);
  }
  gce.SetDelay(delay);
  gce.SetDisposal(disposal);
  gce.SetUserInput(userInput);
  return gce;
}

template <class T>
T& AddExtension(TGIFSubImage& frame) {
  auto owned = std::make_unique<T>(frame);
  T& extension = *owned;
  frame.Extensions().Add(std::move(owned));
  return extension;
}

std::vector<std::string> ExtensionClasses(const TGIFSubImage& frame) {
  std::vector<std::string> names;
  for (int i = 0; i < frame.Extensions().GetCount(); ++i) names.push_back(frame.Extensions().GetItem(i)->ClassName());
  return names;
}

Bytes Saved(TGIFImage& doc) {
  TMemoryStream out;
  doc.SaveToStream(out);
  return Bytes(out.Memory(), out.Memory() + out.Size());
}

struct ProgressRecord {
  TProgressStage Stage;
  int Percent;
  friend bool operator==(const ProgressRecord&, const ProgressRecord&) = default;
};

// Collects the document's progress events while it lives.
struct Recorder {
  explicit Recorder(TGIFImage& doc) {
    doc.OnProgress = [this](TGraphic& sender, TProgressStage stage, int percent, bool, const TRect&,
                            const std::string& message) {
      EXPECT_EQ(message, "Optimizing...");
      Sender = &sender;
      Events.push_back({stage, percent});
    };
  }
  const TGraphic* Sender = nullptr;
  std::vector<ProgressRecord> Events;
};

}  // namespace

// Crop keeps the bounding rectangle of the pixels that are not the transparent index and moves the frame by
// what it cut off the left and top.
TEST(Crop, KeepsTheRectangleOfVisiblePixels) {
  struct Case {
    const char* name;
    Rows pixels;
    int transparent;  // -1: opaque frame
    Rows expected;
    int left, top;  // of the frame afterwards; it starts at (2, 5)
  };
  const Case cases[] = {
      {"3-pixel border on every side shrinks by 6 and moves by 3",
       {"77777777", "77777777", "77777777", "77712777", "77734777", "77777777", "77777777", "77777777"},
       7,
       {"12", "34"},
       5,
       8},
      {"bounds from different rows and columns",
       {"7777777", "7717777", "7777777", "7777727", "7777777"},
       7,
       {"1777", "7777", "7772"},
       4,
       6},
      {"nothing to cut", {"12", "34"}, 7, {"12", "34"}, 2, 5},
      {"other indices count as visible", {"000", "070", "000"}, 0, {"7"}, 3, 6},
      {"opaque frame stays", {"777", "717"}, -1, {"777", "717"}, 2, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TGIFImage doc;
    SetGlobal(doc, Colours());
    TGIFSubImage& frame = AddFrame(doc, 2, 5, c.pixels);
    if (c.transparent >= 0) Control(frame, c.transparent, 9);
    frame.Crop();
    EXPECT_EQ(ToRows(frame), c.expected);
    EXPECT_EQ(frame.Left(), c.left);
    EXPECT_EQ(frame.Top(), c.top);
    EXPECT_EQ(frame.DataSize(), frame.Width() * frame.Height());
    if (c.transparent >= 0) {
      ASSERT_NE(frame.GraphicControlExtension(), nullptr);
      EXPECT_EQ(frame.GraphicControlExtension()->GetDelay(), 9);
    }
    EXPECT_EQ(doc.Width(), 2 + static_cast<int>(c.pixels[0].size()));
  }
}

TEST(Crop, FrameOfOnlyTheTransparentIndexIsCleared) {
  TGIFImage doc;
  SetGlobal(doc, Colours());
  TGIFSubImage& frame = AddFrame(doc, 1, 1, {"333", "333"});
  Control(frame, 3, 20);
  AddExtension<TGIFCommentExtension>(frame);
  frame.Crop();
  EXPECT_TRUE(frame.GetEmpty());
  EXPECT_EQ(frame.Width(), 0);
  EXPECT_EQ(frame.Height(), 0);
  EXPECT_EQ(frame.Extensions().GetCount(), 0);
  EXPECT_FALSE(frame.Transparent());
  EXPECT_EQ(frame.GraphicControlExtension(), nullptr);
  EXPECT_EQ(doc.Images().GetCount(), 1);
}

// Merge makes a pixel transparent where the frame underneath shows the same colour at the same place.
TEST(Merge, PixelsThatRepeatThePreviousFrameBecomeTransparent) {
  // An opaque frame with room in the global table takes a new black entry as its transparent index.
  TGIFImage doc;
  SetGlobal(doc, Colours(4));
  TGIFSubImage& first = AddFrame(doc, 0, 0, {"0123", "3210"});
  TGIFSubImage& second = AddFrame(doc, 0, 0, {"0123", "3211"});
  EXPECT_TRUE(second.Merge(&first));
  ASSERT_EQ(doc.GetColorMap().Count(), 5);
  EXPECT_EQ(doc.GetColorMap()[4], (TGIFColor{0, 0, 0}));
  EXPECT_EQ(ToRows(second), (Rows{"4444", "4441"}));
  ASSERT_NE(second.GraphicControlExtension(), nullptr);
  EXPECT_TRUE(second.Transparent());
  EXPECT_EQ(second.GraphicControlExtension()->GetTransparentColorIndex(), 4);
  EXPECT_EQ(ExtensionClasses(second), (std::vector<std::string>{"TGIFGraphicControlExtension"}));
  EXPECT_EQ(ToRows(first), (Rows{"0123", "3210"}));
}

TEST(Merge, OnlyTheOverlapCountsAndThePreviousFramesTransparentPixelsDoNot) {
  TGIFImage doc;
  SetGlobal(doc, Colours());
  // Previous covers screen (1,1)-(4,3); its index 7 is transparent.
  TGIFSubImage& previous = AddFrame(doc, 1, 1, {"1237", "7777"});
  Control(previous, 7);
  // This frame covers (0,0)-(4,3), already transparent with index 6: the existing delay and disposal stay.
  TGIFSubImage& frame = AddFrame(doc, 0, 0, {"1111", "0123", "1777"});
  Control(frame, 6, 15, dmNoDisposal);
  EXPECT_TRUE(frame.Merge(&previous));
  EXPECT_EQ(ToRows(frame), (Rows{"1111", "0666", "1777"}));
  EXPECT_EQ(frame.GraphicControlExtension()->GetTransparentColorIndex(), 6);
  EXPECT_EQ(frame.GraphicControlExtension()->GetDelay(), 15);
  EXPECT_EQ(frame.GraphicControlExtension()->GetDisposal(), dmNoDisposal);
  EXPECT_EQ(doc.GetColorMap().Count(), 8);
}

// Colours compare by their red, green and blue when the two frames index different tables.
TEST(Merge, EqualColoursOfDifferentTablesMatch) {
  TGIFImage doc;
  const std::vector<TGIFColor> a = {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}};
  const std::vector<TGIFColor> b = {{3, 3, 3}, {1, 1, 1}, {9, 9, 9}};
  TGIFSubImage& previous = AddFrame(doc, 0, 0, {"012"}, a);
  TGIFSubImage& frame = AddFrame(doc, 0, 0, {"102"}, b);
  EXPECT_TRUE(frame.Merge(&previous));
  EXPECT_EQ(ToRows(frame), (Rows{"302"}));  // (1,1,1) matched; (3,3,3) lay on (2,2,2); new entry 3
  EXPECT_EQ(frame.ColorMap().Count(), 4);
  EXPECT_EQ(doc.GetColorMap().Count(), 0);
}

TEST(Merge, NothingHappens) {
  struct Case {
    const char* name;
    int previousLeft;
    TDisposalMethod previousDisposal;
    int tableSize;
  };
  const Case cases[] = {
      {"previous is disposed to background", 0, dmBackground, 4},
      {"previous is disposed to the picture before it", 0, dmPrevious, 4},
      {"rectangles do not meet", 3, dmNone, 4},
      {"table full", 0, dmNone, 256},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TGIFImage doc;
    SetGlobal(doc, Colours(c.tableSize));
    TGIFSubImage& previous = AddFrame(doc, c.previousLeft, 0, {"012"});
    Control(previous, -1, 0, c.previousDisposal);
    TGIFSubImage& frame = AddFrame(doc, 0, 0, {"012"});
    EXPECT_FALSE(frame.Merge(&previous));
    EXPECT_EQ(ToRows(frame), (Rows{"012"}));
    EXPECT_FALSE(frame.Transparent());
    EXPECT_EQ(frame.Extensions().GetCount(), 0);
    EXPECT_EQ(doc.GetColorMap().Count(), c.tableSize);
  }
  TGIFImage doc;
  SetGlobal(doc, Colours());
  TGIFSubImage& frame = AddFrame(doc, 0, 0, {"012"});
  TGIFSubImage empty(&doc);
  EXPECT_FALSE(frame.Merge(nullptr));
  EXPECT_FALSE(frame.Merge(&empty));
  EXPECT_FALSE(empty.Merge(&frame));
  EXPECT_FALSE(frame.Merge(&frame));
  EXPECT_EQ(ToRows(frame), (Rows{"012"}));
}

// A frame that shares the global colours reuses another such frame's transparent index rather than adding an
// entry, but never an index that its own pixels show as a colour: those pixels would vanish with it.
TEST(Merge, ReusesAnotherFramesTransparentIndexOnlyWhenUnused) {
  struct Case {
    const char* name;
    Rows frame;
    Rows expected;
    int transparent;
    int tableSize;
  };
  const Case cases[] = {
      {"index 5 unused: reused", {"0124"}, {"5524"}, 5, 8},
      {"index 5 shown as a colour: black entry added", {"0125"}, {"8825"}, 8, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TGIFImage doc;
    SetGlobal(doc, Colours());
    TGIFSubImage& local = AddFrame(doc, 0, 4, {"0"}, Colours(2));
    Control(local, 1);  // transparent but with its own table: not a candidate
    TGIFSubImage& previous = AddFrame(doc, 0, 0, {"0133"});
    TGIFSubImage& frame = AddFrame(doc, 0, 0, c.frame);
    TGIFSubImage& later = AddFrame(doc, 0, 2, {"55"});
    Control(later, 5);
    EXPECT_TRUE(frame.Merge(&previous));
    EXPECT_EQ(ToRows(frame), c.expected);
    EXPECT_EQ(frame.GraphicControlExtension()->GetTransparentColorIndex(), c.transparent);
    EXPECT_EQ(doc.GetColorMap().Count(), c.tableSize);
  }
}

// ooCrop: a frame that holds nothing but its transparent colour goes, and its delay goes to the frame before it
// when that one is transparent (and so has a delay to add to).
TEST(Optimize, CropDeletesFullyTransparentFramesAndKeepsTheirDelay) {
  struct Case {
    const char* name;
    bool previousTransparent;
    int expectedDelay;
  };
  const Case cases[] = {{"previous transparent", true, 30}, {"previous opaque", false, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TGIFImage doc;
    SetGlobal(doc, Colours());
    TGIFSubImage& first = AddFrame(doc, 0, 0, {"1234"});
    Control(first, c.previousTransparent ? 7 : -1, 10);
    TGIFSubImage& blank = AddFrame(doc, 0, 0, {"7777"});
    Control(blank, 7, 20);
    AddFrame(doc, 0, 0, {"4321"});
    doc.Optimize({ooCrop}, rmNone, dmNearest, 0);
    ASSERT_EQ(doc.Images().GetCount(), 2);
    EXPECT_EQ(doc.Images().GetImage(0), &first);
    EXPECT_EQ(first.GraphicControlExtension()->GetDelay(), c.expectedDelay);
    EXPECT_EQ(ToRows(*doc.Images().GetImage(1)), (Rows{"4321"}));
    EXPECT_EQ(doc.Width(), 4);
  }
  // The sum stays within the 16-bit delay field.
  TGIFImage doc;
  SetGlobal(doc, Colours());
  TGIFSubImage& first = AddFrame(doc, 0, 0, {"1237"});
  Control(first, 7, 65000);
  Control(AddFrame(doc, 0, 0, {"7"}), 7, 1000);
  doc.Optimize({ooCrop}, rmNone, dmNearest, 0);
  ASSERT_EQ(doc.Images().GetCount(), 1);
  EXPECT_EQ(first.GraphicControlExtension()->GetDelay(), 65535);
  EXPECT_EQ(ToRows(first), (Rows{"123"}));
}

// A frame disposed to the background clears its whole area after it is shown; cropping would clear less. A blank
// frame after a frame disposed to the background or to the picture before it shows the result of that disposal.
TEST(Optimize, CropLeavesWhatDisposalNeeds) {
  for (TDisposalMethod disposal : {dmBackground, dmPrevious}) {
    SCOPED_TRACE(static_cast<int>(disposal));
    TGIFImage doc;
    SetGlobal(doc, Colours());
    TGIFSubImage& frame = AddFrame(doc, 0, 0, {"777", "717", "777"});
    Control(frame, 7, 0, disposal);
    TGIFGraphicControlExtension& blank = Control(AddFrame(doc, 0, 0, {"77"}), 7, 40, dmNoDisposal);
    Control(AddFrame(doc, 0, 0, {"77"}), 7, 30);  // after a frame that leaves the picture: deleted
    doc.Optimize({ooCrop}, rmNone, dmNearest, 0);
    ASSERT_EQ(doc.Images().GetCount(), 2);
    EXPECT_EQ(frame.Width(), disposal == dmBackground ? 3 : 1);
    EXPECT_EQ(blank.SubImage().Width(), 2);
    EXPECT_EQ(blank.GetDelay(), 70);
  }
}

// The design's example: a second frame identical to the first turns entirely transparent under ooMerge (a black
// entry joins the table) and the same call's ooCrop deletes it.
TEST(Optimize, MergeThenCropRemovesARepeatedFrame) {
  TGIFImage doc;
  SetGlobal(doc, Colours(4));
  AddFrame(doc, 0, 0, {"0123", "3210"});
  Control(AddFrame(doc, 0, 0, {"0123", "3210"}), -1, 50);
  AddFrame(doc, 0, 0, {"0123", "3213"});
  doc.Optimize({ooMerge, ooCrop}, rmNone, dmNearest, 0);
  ASSERT_EQ(doc.Images().GetCount(), 2);
  EXPECT_EQ(doc.GetColorMap().Count(), 5);
  EXPECT_EQ(doc.GetColorMap()[4], (TGIFColor{0, 0, 0}));
  const TGIFSubImage& last = *doc.Images().GetImage(1);
  EXPECT_EQ(ToRows(last), (Rows{"3"}));
  EXPECT_EQ(last.Left(), 3);
  EXPECT_EQ(last.Top(), 1);
  EXPECT_EQ(last.GraphicControlExtension()->GetTransparentColorIndex(), 4);
  EXPECT_EQ(ToRows(*doc.Images().GetImage(0)), (Rows{"0123", "3210"}));
}

// ooMerge compares a frame with the frame whose picture is on screen: frames disposed to the picture before them
// are stepped over.
TEST(Optimize, MergeStepsOverFramesDisposedToThePreviousPicture) {
  TGIFImage doc;
  SetGlobal(doc, Colours());
  AddFrame(doc, 0, 0, {"1234"});
  Control(AddFrame(doc, 0, 0, {"5555"}), -1, 0, dmPrevious);
  Control(AddFrame(doc, 0, 0, {"6666"}), -1, 0, dmPrevious);
  TGIFSubImage& last = AddFrame(doc, 0, 0, {"1256"});
  doc.Optimize({ooMerge}, rmNone, dmNearest, 0);
  EXPECT_EQ(ToRows(last), (Rows{"8856"}));
  EXPECT_EQ(ToRows(*doc.Images().GetImage(1)), (Rows{"5555"}));
  EXPECT_EQ(ToRows(*doc.Images().GetImage(2)), (Rows{"6666"}));
}

// ooCleanup's second pass on one frame: loop, comment, text and foreign application extensions go; the graphic
// control extension goes unless it is transparent or asks for user input.
TEST(Optimize, CleanupOfASingleFrame) {
  struct Case {
    const char* name;
    int transparent;
    int delay;
    TDisposalMethod disposal;
    bool userInput;
    bool keepsControl;
  };
  const Case cases[] = {
      {"plain", -1, 0, dmNone, false, false},
      {"delay and disposal do not matter alone", -1, 40, dmBackground, false, false},
      {"transparent", 3, 40, dmNone, false, true},
      {"user input", -1, 0, dmNone, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TGIFImage doc;
    SetGlobal(doc, Colours());
    TGIFSubImage& frame = AddFrame(doc, 0, 0, {"0123"});
    AddExtension<TGIFAppExtNSLoop>(frame);
    Control(frame, c.transparent, c.delay, c.disposal, c.userInput);
    AddExtension<TGIFCommentExtension>(frame).Text().push_back("made by hand");
    AddExtension<TGIFTextExtension>(frame);
    AddExtension<TGIFUnknownAppExtension>(frame).SetIdentifier("SOMEAPPS");
    doc.Optimize({ooCleanup}, rmNone, dmNearest, 0);
    ASSERT_EQ(doc.Images().GetCount(), 1);
    const std::vector<std::string> expected =
        c.keepsControl ? std::vector<std::string>{"TGIFGraphicControlExtension"} : std::vector<std::string>{};
    EXPECT_EQ(ExtensionClasses(frame), expected);
    EXPECT_EQ(frame.GraphicControlExtension() != nullptr, c.keepsControl);
    EXPECT_EQ(ToRows(frame), (Rows{"0123"}));
  }
}

TEST(Optimize, CleanupOfSeveralFrames) {
  TGIFImage doc;
  SetGlobal(doc, Colours());
  TGIFSubImage& first = AddFrame(doc, 0, 0, {"0123"});
  AddExtension<TGIFAppExtNSLoop>(first).Loops = 3;
  Control(first, -1, 10);  // a delay keeps it
  TGIFSubImage& second = AddFrame(doc, 0, 0, {"3210"});
  AddExtension<TGIFAppExtNSLoop>(second);
  Control(second, -1, 0, dmNoDisposal);  // nothing it says matters
  TGIFSubImage& third = AddFrame(doc, 0, 0, {"3333"});
  Control(third, -1, 0, dmBackground);  // the disposal keeps it
  // A frame of extensions only goes once they are gone; an empty frame with a kept extension stays.
  AddExtension<TGIFCommentExtension>(*doc.Images().GetImage(doc.Images().Add(std::make_unique<TGIFSubImage>(&doc))));
  TGIFSubImage& bare = *doc.Images().GetImage(doc.Images().Add(std::make_unique<TGIFSubImage>(&doc)));
  Control(bare, -1, 100);
  doc.Optimize({ooCleanup}, rmNone, dmNearest, 0);
  ASSERT_EQ(doc.Images().GetCount(), 4);
  EXPECT_EQ(doc.Images().GetImage(3), &bare);
  EXPECT_EQ(ExtensionClasses(first), (std::vector<std::string>{"TGIFAppExtNSLoop", "TGIFGraphicControlExtension"}));
  EXPECT_EQ(ExtensionClasses(second), std::vector<std::string>{});
  EXPECT_EQ(ExtensionClasses(third), (std::vector<std::string>{"TGIFGraphicControlExtension"}));
}

// ooCleanup's first pass: transparency that no pixel uses goes; a disposal goes where the next frame is opaque,
// covers the whole area and does not bring the picture under it back.
TEST(Optimize, CleanupDropsUnusedTransparencyAndNeedlessDisposal) {
  struct Case {
    const char* name;
    int nextLeft;
    Rows next;
    int nextTransparent;
    TDisposalMethod nextDisposal;
    TDisposalMethod expected;
  };
  const Case cases[] = {
      {"covered by an opaque frame", 0, {"0000", "0000"}, -1, dmNone, dmNone},
      {"covered by a larger frame", 0, {"00000", "00000", "00000"}, -1, dmNoDisposal, dmNone},
      {"next frame only inside", 1, {"00", "00"}, -1, dmNone, dmBackground},
      {"next frame transparent", 0, {"0001", "0000"}, 1, dmNone, dmBackground},
      {"next frame restores what was under it", 0, {"0000", "0000"}, -1, dmPrevious, dmBackground},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TGIFImage doc;
    SetGlobal(doc, Colours());
    TGIFSubImage& frame = AddFrame(doc, 0, 0, {"1234", "1234"});
    TGIFGraphicControlExtension& gce = Control(frame, 6, 5, dmBackground);  // the delay keeps it
    TGIFSubImage& next = AddFrame(doc, c.nextLeft, 0, c.next);
    if (c.nextTransparent >= 0 || c.nextDisposal != dmNone) Control(next, c.nextTransparent, 5, c.nextDisposal);
    doc.Optimize({ooCleanup}, rmNone, dmNearest, 0);
    EXPECT_FALSE(frame.Transparent());
    EXPECT_FALSE(gce.GetTransparent());
    EXPECT_EQ(gce.GetDisposal(), c.expected);
  }
}

TEST(Optimize, ColorMapOrdersTablesByUse) {
  TGIFImage doc;
  SetGlobal(doc, Colours(4));
  TGIFSubImage& global = AddFrame(doc, 0, 0, {"3313"});
  TGIFSubImage& local = AddFrame(doc, 0, 0, {"2221"}, Colours(3));
  doc.Optimize({ooColorMap}, rmNone, dmNearest, 0);
  EXPECT_EQ(ToRows(global), (Rows{"0010"}));
  EXPECT_EQ(doc.GetColorMap().Count(), 2);
  EXPECT_EQ(doc.GetColorMap()[0], Colours()[3]);
  EXPECT_EQ(ToRows(local), (Rows{"0001"}));
  EXPECT_EQ(local.ColorMap()[0], Colours()[2]);
}

TEST(Optimize, ReduceColorsAloneChangesNothing) {
  TGIFImage doc;
  SetGlobal(doc, Colours());
  TGIFSubImage& first = AddFrame(doc, 0, 0, {"7777", "7127"});
  Control(first, 7, 10, dmBackground);
  AddExtension<TGIFCommentExtension>(first).Text().push_back("kept");
  AddFrame(doc, 0, 0, {"7777", "7127"}, Colours(8));
  const Bytes before = Saved(doc);
  for (TColorReduction reduction : {rmNetscape, rmNone, rmWindowsGray, rmQuantize}) {
    SCOPED_TRACE(static_cast<int>(reduction));
    doc.Optimize({ooReduceColors}, reduction, dmFloydSteinberg, 3);
    EXPECT_EQ(Saved(doc), before);
  }
}

// rmPalette without ooCleanup is refused after the passes ran; the ending progress says 0 and the painter lock
// is free again.
TEST(Optimize, InvalidReductionMethod) {
  TGIFImage doc;
  SetGlobal(doc, Colours());
  AddFrame(doc, 0, 0, {"0123"});
  AddFrame(doc, 0, 0, {"0123"});
  Recorder progress(doc);
  try {
    doc.Optimize({ooReduceColors, ooMerge, ooCrop}, rmPalette, dmNearest, 0);
    FAIL() << "no exception";
  } catch (const GIFException& e) {
    EXPECT_STREQ(e.what(), "Invalid reduction method");
  }
  EXPECT_EQ(doc.Images().GetCount(), 1);  // the passes before had run
  ASSERT_FALSE(progress.Events.empty());
  EXPECT_EQ(progress.Events.front(), (ProgressRecord{psStarting, 0}));
  EXPECT_EQ(progress.Events.back(), (ProgressRecord{psEnding, 0}));

  std::atomic<bool> locked{false};
  std::thread other([&] {
    auto list = doc.Painters().LockList();
    locked = true;
  });
  for (int i = 0; i < 200 && !locked; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (!locked) {
    other.detach();
    FAIL() << "painter lock still held";
  }
  other.join();
}

// Progress: starting 0; after each step that changed something, MulDiv(steps, 100, 6 x frames) with one step per
// frame and pass (a skipped pass other than the colour tables counts all frames at once); ending 100.
TEST(Optimize, ProgressReportsChangingSteps) {
  TGIFImage doc;
  SetGlobal(doc, Colours());
  AddFrame(doc, 0, 0, {"0123"});              // 0
  Control(AddFrame(doc, 0, 0, {"0124"}), 6);  // 1: index 6 unused -> loses transparency (step 2 of 24)
  AddFrame(doc, 0, 0, {"5555"});              // 2
  AddExtension<TGIFCommentExtension>(AddFrame(doc, 0, 0, {"5555"}));  // 3
  Recorder progress(doc);
  doc.Optimize({ooCleanup, ooMerge, ooCrop}, rmNone, dmNearest, 0);
  // Colour tables skipped: no steps. Unused transparency: frame 1 at step 2 -> 8 % (2 x 100 / 24 = 8.3).
  // Disposal: steps 5-8, nothing. Merge, last to first: frame 3 at step 9 -> 38 % (37.5 rounds up; black entry 8
  // added), frame 2 at step 10 nothing (5555 on 0124), frame 1 at step 11 -> 46 % (takes frame 3's index 8), step
  // 12 frame 0. Crop, last to first: frame 3, all transparent, deleted at step 13 -> 54 %; frame 1 cropped at step
  // 15 -> 63 % (62.5). Final cleanup of the 3 frames left: nothing to delete. Ending 100.
  const std::vector<ProgressRecord> expected = {{psStarting, 0}, {psRunning, 8},  {psRunning, 38}, {psRunning, 46},
                                                {psRunning, 54}, {psRunning, 63}, {psEnding, 100}};
  EXPECT_EQ(progress.Events, expected);
  EXPECT_EQ(progress.Sender, &doc);
  ASSERT_EQ(doc.Images().GetCount(), 3);
  EXPECT_EQ(ToRows(*doc.Images().GetImage(1)), (Rows{"4"}));

  // A document without frames: nothing at all.
  TGIFImage empty;
  Recorder none(empty);
  empty.Optimize({ooCleanup, ooMerge, ooCrop, ooColorMap}, rmPalette, dmNearest, 0);
  EXPECT_TRUE(none.Events.empty());
}

TEST(Optimize, FullOptimizeCropsAndMerges) {
  TGIFImage doc;
  SetGlobal(doc, Colours());
  TGIFSubImage& first = AddFrame(doc, 0, 0, {"0123"});
  AddExtension<TGIFCommentExtension>(first);
  AddFrame(doc, 0, 0, {"0153"});
  doc.FullOptimize();
  ASSERT_EQ(doc.Images().GetCount(), 2);
  EXPECT_EQ(ExtensionClasses(first), (std::vector<std::string>{"TGIFCommentExtension"}));
  const TGIFSubImage& second = *doc.Images().GetImage(1);
  EXPECT_EQ(ToRows(second), (Rows{"5"}));
  EXPECT_EQ(second.Left(), 2);
}

// The proof that merging and cropping keep what the animation shows: Pillow composes the original and the
// optimized file; the sequences of pictures (runs of one picture counted once, since a deleted frame only
// repeated the picture before it) must match pixel for pixel.
TEST(Optimize, PillowShowsTheSamePicturesAfterOptimizing) {
  if (!testsupport::PillowAvailable()) GTEST_SKIP() << "Pillow not available";
  TGIFImage doc;
  SetGlobal(doc, Colours(12));
  // 0: the whole 8 x 6 screen.
  AddFrame(doc, 0, 0, {"01234567", "12345670", "23456701", "34567012", "45670123", "56701234"});
  // 1: the whole screen again, two pixels changed.
  Control(AddFrame(doc, 0, 0, {"01234567", "12345670", "23496701", "34567012", "45670123", "56701239"}), -1, 10);
  // 2: transparent (index 11) with a border and some pixels equal to what is under them.
  Control(AddFrame(doc, 1, 1, {"bbbbbb", "b3999b", "bbb70b", "bbbbbb"}), 11, 10);
  // 3: repeats what frame 2 shows there: disappears.
  Control(AddFrame(doc, 2, 2, {"3999"}), -1, 10);
  // 4: own table, the same colours in reverse order (index i is colour 11 - i); the left half repeats the
  // screen; disposed to the picture before it.
  std::vector<TGIFColor> reversed = Colours(12);
  std::reverse(reversed.begin(), reversed.end());
  Control(AddFrame(doc, 2, 2, {"8222", "6500"}, reversed), -1, 10, dmPrevious);
  // 5: compared with frame 3 (frame 4 stepped over): its lower row repeats it and takes frame 2's transparent
  // index; disposed to the background, but frame 6 covers it.
  Control(AddFrame(doc, 2, 1, {"aa56", "3999"}), -1, 10, dmBackground);
  // 6: covers frame 5 entirely, opaque: frame 5's disposal goes. Shows colour 11, frame 2's transparent index,
  // so it cannot take that index when its pixels that repeat frame 5 become transparent.
  Control(AddFrame(doc, 1, 0, {"123456", "234567", "3456b0"}), -1, 10);
  // 7: transparent with a border, disposed to the background: not cropped.
  Control(AddFrame(doc, 0, 3, {"bbbbbbbb", "bb1bbbbb"}), 11, 10, dmBackground);
  // 8: after the clearing, one row of the old pixels again; lies inside frame 7, which keeps its disposal.
  Control(AddFrame(doc, 0, 3, {"45670123"}), -1, 10);
  // 9: disposed to the background; 10: blank, shows the cleared area for its delay; 11: drawn over it.
  Control(AddFrame(doc, 0, 0, {"1b"}), 11, 10, dmBackground);
  Control(AddFrame(doc, 0, 0, {"bbbbbbbb"}), 11, 50, dmNoDisposal);
  Control(AddFrame(doc, 0, 0, {"77"}), -1, 10, dmNoDisposal);
  AddExtension<TGIFAppExtNSLoop>(*doc.Images().GetImage(0));

  testsupport::TempDir dir;
  const std::string original = dir.File("original.gif"), optimized = dir.File("optimized.gif");
  doc.SaveToFile(original);
  doc.Optimize({ooColorMap, ooCleanup, ooMerge, ooCrop}, rmNone, dmNearest, 0);
  doc.SaveToFile(optimized);
  // The case only proves something when the passes did their work.
  EXPECT_EQ(doc.Images().GetCount(), 11);
  EXPECT_LT(doc.Images().GetImage(1)->Width() * doc.Images().GetImage(1)->Height(), 48);
  EXPECT_EQ(doc.Images().GetImage(4)->GraphicControlExtension()->GetDisposal(), dmNone);
  EXPECT_EQ(doc.Images().GetImage(6)->Width(), 8);

  const char* script = R"(
import sys
from PIL import Image

def pictures(path):
    out = []
    with Image.open(path) as im:
        for i in range(im.n_frames):
            # Pillow 9.4 lets a frame of disposal 0 inherit the disposal of an earlier frame; 0 means none.
            im.disposal_method = 0
            im.seek(i)
            rgba = im.convert("RGBA")
            data = bytes(b for p in rgba.getdata() for b in (p if p[3] else (0, 0, 0, 0)))
            if not out or out[-1] != data:
                out.append(data)
    return out

a, b = pictures(sys.argv[1]), pictures(sys.argv[2])
if a != b:
    print("original %d pictures, optimized %d" % (len(a), len(b)))
    for n, (x, y) in enumerate(zip(a, b)):
        if x != y:
            k = next(i for i in range(len(x)) if x[i] != y[i]) // 4
            print("picture %d differs first at pixel %d: %s vs %s" % (n, k, tuple(x[4*k:4*k+4]), tuple(y[4*k:4*k+4])))
            break
    sys.exit(1)
)";
  EXPECT_EQ(testsupport::RunPython(script, {original, optimized}), 0);
}
