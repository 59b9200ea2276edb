// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gifimage/GIFImage.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::ExpectRaises;

// One captured OnWarning call. Sender is kept as a bare address, so tests can compare it with the
// table that raised the warning.
struct Warned {
  TPersistent* Sender;
  TGIFSeverity Severity;
  std::string Message;
};

// A document with one frame in its list; colour tables reach the document through their owners.
class ColorMapTest : public ::testing::Test {
 protected:
  // Routes each warning of the document into the fixture's list, in the order raised; tests that
  // count warnings clear the list first.
  ColorMapTest() {
    doc.OnWarning = [this](TPersistent* sender, TGIFSeverity severity, const std::string& message) {
      warnings.push_back({sender, severity, message});
    };
    // The raw pointer is taken before the move because the document's list owns the frame from
    // then on.
    auto f = std::make_unique<TGIFSubImage>(&doc);
    frame = f.get();
    doc.Images().Add(std::move(f));
  }

  // Sets the frame's size and pixels, row by row.
  void SetPixels(int width, int height, const std::vector<std::uint8_t>& pixels) {
    // The size has to be set before NewImage, which prepares the pixel buffer for it. The copy
    // below checks no bounds, so pixels may hold at most width * height values.
    frame->ImageDescriptor().Width = static_cast<std::uint16_t>(width);
    frame->ImageDescriptor().Height = static_cast<std::uint16_t>(height);
    frame->NewImage();
    std::copy(pixels.begin(), pixels.end(), frame->Data());
  }
  std::vector<std::uint8_t> Pixels() const { return {frame->Data(), frame->Data() + frame->DataSize()}; }

  // Turns the entries back into TColor values, so that a whole table can be compared with a list
  // of colour constants in one step.
  static std::vector<TColor> Colors(const TGIFColorMap& map) {
    std::vector<TColor> out;
    for (int i = 0; i < map.Count(); ++i) out.push_back(TGIFColorMap::RGB2Color(map[i]));
    return out;
  }
  // Appends without clearing, so a table that already has entries must be emptied first if only
  // these colours are wanted.
  static void Fill(TGIFColorMap& map, const std::vector<TColor>& colors) {
    for (TColor c : colors) map.Add(c);
  }

  TGIFImage doc;
  // Owned by the image list of doc; valid as long as the frame stays in it.
  TGIFSubImage* frame = nullptr;
  std::vector<Warned> warnings;
};

}  // namespace

TEST_F(ColorMapTest, ColourConversionsUseTheThreeLowBytes) {
  // The lowest byte is red: 0x12, then green 0x34 and blue 0x56. The 0x80 is dropped, so
  // converting back gives 0x563412 and not the original value.
  const TGIFColor rgb = TGIFColorMap::Color2RGB(0x80563412);  // a system colour mark in the top byte
  EXPECT_EQ(rgb, (TGIFColor{0x12, 0x34, 0x56}));
  EXPECT_EQ(TGIFColorMap::RGB2Color(rgb), 0x563412u);
}

TEST_F(ColorMapTest, CapacityGrowsInSteps) {
  struct Case {
    int colors, capacity;
  };
  // Pairs such as 16 and 17 sit on both sides of a step. Beyond 16 the room is a multiple of 32:
  // 200 colours get 7 * 32 = 224, where steps of 16 would give 208.
  const Case cases[] = {{0, 0}, {1, 16}, {16, 16}, {17, 32}, {33, 64}, {200, 224}, {256, 256}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.colors);
    TGIFLocalColorMap map(nullptr);
    for (int i = 0; i < c.colors; ++i) map.Add(TColor(i));
    EXPECT_EQ(map.Count(), c.colors);
    EXPECT_EQ(map.Capacity(), c.capacity);
  }
  TGIFLocalColorMap map(nullptr);
  // An explicit request is rounded like growth through Add, 40 to 64, and a request above the
  // limit is capped at 256 without an error.
  map.SetCapacity(40);
  EXPECT_EQ(map.Capacity(), 64);
  map.SetCapacity(20);  // never shrinks
  EXPECT_EQ(map.Capacity(), 64);
  map.SetCapacity(1000);
  EXPECT_EQ(map.Capacity(), 256);
}

TEST_F(ColorMapTest, The257thColourOverflows) {
  TGIFLocalColorMap& map = frame->ColorMap();
  for (int i = 0; i < 256; ++i) EXPECT_EQ(map.Add(RGB(std::uint8_t(i), 1, 2)), i);
  // The exception must come before anything is stored: the count stays at 256 and white, which
  // none of the entries equals, is not found.
  ExpectRaises<GIFException>([&] { map.Add(clWhite); }, "Color table overflow");
  EXPECT_EQ(map.Count(), 256);
  EXPECT_EQ(map.IndexOf(clWhite), -1);
}

TEST_F(ColorMapTest, IndexOfSearchDirectionFollowsTheSortedFlag) {
  TGIFLocalColorMap& map = frame->ColorMap();
  Fill(map, {clBlack, clWhite, clRed, clLime, clBlue, clRed});
  // Red stands at 2 and 5. Without the sorted flag the search runs from the end and meets 5 first;
  // once the flag is set it runs from the front and gives 2.
  EXPECT_EQ(map.IndexOf(clRed), 5);
  EXPECT_EQ(map.IndexOf(clGray), -1);
  EXPECT_EQ(map.AddUnique(clRed), 5);
  EXPECT_EQ(map.AddUnique(clGray), 6);
  // Takes grey out again, so that the six entries match the six usage counts below: 6, 5, 4, 3, 2,
  // 1.
  map.Delete(6);
  // Usage already falling: DoOptimize only sets the sorted flag.
  SetPixels(21, 1, {0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 4, 4, 5});
  EXPECT_TRUE(map.DoOptimize());
  EXPECT_TRUE(map.Sorted());
  EXPECT_EQ(map.IndexOf(clRed), 2);
  map.SetColor(0, clBlack);  // keeps the flag
  EXPECT_TRUE(map.Sorted());
  map.Delete(0);  // clears it
  EXPECT_FALSE(map.Sorted());
  // Deleting black moved the reds to 1 and 4; with the flag cleared the search is backwards again
  // and finds 4.
  EXPECT_EQ(map.IndexOf(clRed), 4);
}

TEST_F(ColorMapTest, BadIndexes) {
  TGIFLocalColorMap& map = frame->ColorMap();
  Fill(map, {clRed, clLime, clBlue});
  // Below the range, the first index past the end, and far outside. Changing calls throw and leave
  // the table as it was, while reading only warns.
  for (int index : {-1, 3, 1000}) {
    SCOPED_TRACE(index);
    ExpectRaises<GIFException>([&] { map.Delete(index); }, "Invalid color index");
    ExpectRaises<GIFException>([&] { map.SetColor(index, clWhite); }, "Invalid color index");
    EXPECT_EQ(Colors(map), (std::vector<TColor>{clRed, clLime, clBlue}));
    warnings.clear();
    EXPECT_EQ(map.GetColor(index), clRed);  // entry 0 after the warning
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].Sender, &map);
    EXPECT_EQ(warnings[0].Severity, gsWarning);
    EXPECT_EQ(warnings[0].Message, "Invalid color index");
  }
  map.Delete(1);
  EXPECT_EQ(Colors(map), (std::vector<TColor>{clRed, clBlue}));

  // An empty table has no entry 0 to fall back on, so GetColor first warns and then throws.
  TGIFGlobalColorMap& empty = doc.GetColorMap();
  warnings.clear();
  ExpectRaises<GIFException>([&] { empty.GetColor(0); }, "Color table is empty");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].Sender, &empty);
  EXPECT_EQ(warnings[0].Message, "Invalid color index");
}

TEST_F(ColorMapTest, BitsPerPixel) {
  struct Case {
    int colors, bits;
  };
  // The bits needed to number the entries, rounded up: 128 colours fit in 7 bits, 129 need 8. A
  // single colour still counts as 1 bit; only an empty table gives 0.
  const Case cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 3}, {128, 7}, {129, 8}, {256, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.colors);
    TGIFLocalColorMap map(nullptr);
    for (int i = 0; i < c.colors; ++i) map.Add(TColor(i));
    EXPECT_EQ(map.GetBitsPerPixel(), c.bits);
  }
}

TEST_F(ColorMapTest, ChangesDropTheFramePaletteButFailedImportsDoNot) {
  TGIFLocalColorMap& map = frame->ColorMap();
  const std::vector<TPaletteEntry> three{{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}};
  struct Case {
    const char* name;
    std::function<void()> change;
    bool drops;
  };
  // The cases run in this order on one table, each starting from what the one before left.
  // SetColor and Delete need an entry 0, which the black added below provides.
  const Case cases[] = {
      {"Add", [&] { map.Add(clRed); }, true},
      {"SetColor", [&] { map.SetColor(0, clLime); }, true},
      {"Delete", [&] { map.Delete(0); }, true},
      {"ImportPalette of nothing", [&] { map.ImportPalette(nullptr); }, false},
      {"ImportPalette",
       [&] {
         PaletteHandle p(CreatePalette(three));
         map.ImportPalette(p.get());
       },
       true},
      {"Clear", [&] { map.Clear(); }, false},
      {"ImportColorMap of 0 colours", [&] { map.ImportColorMap(map.Data(), 0); }, false},
  };
  map.Add(clBlack);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new palette for each case, so that a drop by an earlier case cannot pass for one by this
    // case.
    frame->SetPalette(CreatePalette(three));
    c.change();
    EXPECT_EQ(frame->GetPaletteHandle() == nullptr, c.drops);
  }
}

TEST_F(ColorMapTest, Imports) {
  TGIFLocalColorMap& map = frame->ColorMap();
  // The flag on the first entry does not matter to the import: only red, green and blue are taken.
  PaletteHandle palette(CreatePalette({{10, 20, 30, PC_RESERVED}, {40, 50, 60, 0}}));
  map.ImportPalette(palette.get());
  EXPECT_EQ(Colors(map), (std::vector<TColor>{RGB(10, 20, 30), RGB(40, 50, 60)}));
  EXPECT_FALSE(map.Sorted());

  const RGBQUAD quads[] = {{1, 2, 3, 9}, {4, 5, 6, 9}};  // blue, green, red, reserved
  map.ImportColorTable(quads, 2);
  EXPECT_EQ(Colors(map), (std::vector<TColor>{RGB(3, 2, 1), RGB(6, 5, 4)}));
  // A count of zero empties the table instead of leaving it alone; the Fill below relies on that.
  map.ImportColorTable(quads, 0);
  EXPECT_EQ(map.Count(), 0);

  Fill(map, {clRed, clLime, clBlue, clWhite});
  // Source and destination are the same memory, so the import must not wipe the table before it
  // has read the colours.
  map.ImportColorMap(map.Data(), 3);  // its own storage
  EXPECT_EQ(Colors(map), (std::vector<TColor>{clRed, clLime, clBlue}));
  // The table holds far fewer than 257 entries, so the count has to be refused before any colour
  // is read.
  ExpectRaises<GIFException>([&] { map.ImportColorMap(map.Data(), 257); }, "Color table overflow");

  TBitmap bitmap(2, 2, pf8bit);
  bitmap.SetColorTable({{9, 8, 7, 0}, {6, 5, 4, 0}});
  map.ImportDIBColors(&bitmap);
  EXPECT_EQ(Colors(map), (std::vector<TColor>{RGB(9, 8, 7), RGB(6, 5, 4)}));
  // A 24-bit bitmap has no colour table, so the import leaves the map empty and does not keep the
  // two earlier colours.
  TBitmap trueColour(2, 2, pf24bit);
  map.ImportDIBColors(&trueColour);
  EXPECT_EQ(map.Count(), 0);
}

TEST_F(ColorMapTest, ExportPalette) {
  TGIFLocalColorMap& map = frame->ColorMap();
  EXPECT_EQ(map.ExportPalette(), nullptr);
  Fill(map, {RGB(1, 2, 3), RGB(4, 5, 6)});
  PaletteHandle palette(map.ExportPalette());
  ASSERT_EQ(GetPaletteEntryCount(palette.get()), 2);
  TPaletteEntry entries[2];
  GetPaletteEntries(palette.get(), 0, 2, entries);
  EXPECT_EQ(entries[0], (TPaletteEntry{1, 2, 3, PC_NOCOLLAPSE}));
  EXPECT_EQ(entries[1], (TPaletteEntry{4, 5, 6, PC_NOCOLLAPSE}));
}

TEST_F(ColorMapTest, AssignCopiesTablesAndRefusesOtherSources) {
  TGIFLocalColorMap& source = frame->ColorMap();
  Fill(source, {clRed, clLime, clBlue});
  SetPixels(3, 1, {2, 1, 0});
  // Run for its sorted flag, so that the check on the copy shows that Assign carries the flag
  // along with colours and capacity.
  source.DoOptimize();
  TGIFGlobalColorMap& copy = doc.GetColorMap();
  copy.Assign(source);
  EXPECT_EQ(Colors(copy), Colors(source));
  EXPECT_EQ(copy.Capacity(), source.Capacity());
  EXPECT_TRUE(copy.Sorted());
  ExpectRaises<EConvertError>([&] { copy.Assign(doc.Header()); }, "Cannot assign a TGIFHeader to a TGIFGlobalColorMap");
}

TEST_F(ColorMapTest, StreamForm) {
  struct Case {
    const char* name;
    std::vector<TColor> colors;
    std::vector<std::uint8_t> bytes;
  };
  // The stored size is a power of two and at least two entries; the gap is filled with black, so
  // one colour takes 6 bytes and three take 12.
  const Case cases[] = {
      {"empty writes nothing", {}, {}},
      {"one colour takes two entries", {RGB(1, 2, 3)}, {1, 2, 3, 0, 0, 0}},
      {"three colours take four", {RGB(1, 2, 3), RGB(4, 5, 6), RGB(7, 8, 9)}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TGIFLocalColorMap map(nullptr);
    Fill(map, c.colors);
    TMemoryStream s;
    map.SaveToStream(s);
    EXPECT_EQ(std::vector<std::uint8_t>(s.Memory(), s.Memory() + s.Size()), c.bytes);
    if (c.bytes.empty()) continue;
    TGIFLocalColorMap back(nullptr);
    s.SetPosition(0);
    // The stream carries no entry count, so the caller passes it, padding included: three colours
    // come back as four.
    back.LoadFromStream(s, static_cast<int>(c.bytes.size() / 3));
    EXPECT_EQ(back.Count(), static_cast<int>(c.bytes.size() / 3));
    // An odd number of colours was padded, so the last entry read is black.
    EXPECT_EQ(TGIFColorMap::RGB2Color(back[back.Count() - 1]), c.colors.size() % 2 ? clBlack : c.colors.back());
    EXPECT_FALSE(back.Sorted());
  }
  TGIFLocalColorMap map(nullptr);
  TColor all = 0;
  for (int i = 0; i < 256; ++i) map.Add(all++);
  TMemoryStream s;
  map.SaveToStream(s);
  EXPECT_EQ(s.Size(), 768);
}

TEST_F(ColorMapTest, ReadingACutTableKeepsTheRoomButNoColours) {
  // Four colours need 12 bytes and only 5 are there. Even the first, complete colour is not kept,
  // and the red added before is gone too.
  const std::uint8_t data[] = {1, 2, 3, 4, 5};
  TBytesStream s(data, sizeof data);
  TGIFLocalColorMap& map = frame->ColorMap();
  map.Add(clRed);
  ExpectRaises<GIFException>([&] { map.LoadFromStream(s, 4); }, "Premature end of data");
  EXPECT_EQ(map.Count(), 0);
  EXPECT_EQ(map.Capacity(), 16);
}

TEST_F(ColorMapTest, DoOptimize) {
  struct Case {
    const char* name;
    std::vector<TColor> colors;
    std::vector<std::uint8_t> pixels;
    bool result;
    std::vector<TColor> after;
    std::vector<std::uint8_t> pixelsAfter;
  };
  const TColor c0 = RGB(0, 0, 10), c1 = RGB(0, 0, 11), c2 = RGB(0, 0, 12), c3 = RGB(0, 0, 13), c4 = RGB(0, 0, 14);
  auto repeat = [](std::initializer_list<std::pair<std::uint8_t, int>> runs) {
    std::vector<std::uint8_t> v;
    for (auto [value, n] : runs) v.insert(v.end(), static_cast<std::size_t>(n), value);
    return v;
  };
  // In the first case the order 2, 0, 3 turns pixel value 2 into 0, 0 into 1 and 3 into 2, so each
  // pixel keeps its colour. Unused entries are dropped only when the table is reordered: usage 3,
  // 1, 0 already falls and keeps all three.
  const Case cases[] = {
      {"usage 10, 0, 30, 5 reorders to 2, 0, 3 and drops 1",
       {c0, c1, c2, c3},
       repeat({{0, 10}, {2, 30}, {3, 5}}),
       true,
       {c2, c0, c3},
       repeat({{1, 10}, {0, 30}, {2, 5}})},
      {"falling usage keeps unused colours",
       {c0, c1, c2},
       repeat({{0, 3}, {1, 1}}),
       true,
       {c0, c1, c2},
       repeat({{0, 3}, {1, 1}})},
      // Hand-traced through the quicksort: pivot 5 swaps 0<->4 and 2<->3, then the left part swaps 0<->2 and the
      // right part 3<->4, giving old entries 3, 1, 4, 0, 2 (a stable sort would give 1, 3, 0, 2, 4).
      {"ties end in the quicksort's order",
       {c0, c1, c2, c3, c4},
       repeat({{0, 5}, {1, 7}, {2, 5}, {3, 7}, {4, 5}}),
       true,
       {c3, c1, c4, c0, c2},
       repeat({{3, 5}, {1, 7}, {4, 5}, {0, 7}, {2, 5}})},
      {"one colour is left alone", {c0}, repeat({{0, 4}}), false, {c0}, repeat({{0, 4}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TGIFLocalColorMap& map = frame->ColorMap();
    // The table is shared by all cases. The last one expects no sorted flag although the case
    // before set it, so clearing and refilling must reset it.
    map.Clear();
    Fill(map, c.colors);
    SetPixels(static_cast<int>(c.pixels.size()), 1, c.pixels);
    EXPECT_EQ(map.Optimize(), c.result);
    EXPECT_EQ(map.Sorted(), c.result);
    EXPECT_EQ(Colors(map), c.after);
    EXPECT_EQ(Pixels(), c.pixelsAfter);
  }
}

TEST_F(ColorMapTest, GlobalTableCountsAndRemapsTheFramesThatUseIt) {
  TGIFGlobalColorMap& global = doc.GetColorMap();
  EXPECT_FALSE(TGIFImage().GetColorMap().Optimize());  // a document without frames
  Fill(global, {clRed, clLime, clBlue});
  SetPixels(2, 2, {2, 2, 2, 0});
  // A frame with its own colours does not count.
  auto other = std::make_unique<TGIFSubImage>(&doc);
  // This local colour keeps the frame out of the global count. Its four pixels are 0, so counting
  // them would raise entry 0 from 1 to 5.
  other->ColorMap().Add(clWhite);
  other->ImageDescriptor().Width = 4;
  other->ImageDescriptor().Height = 1;
  other->NewImage();
  TGIFSubImage* local = other.get();
  doc.Images().Add(std::move(other));
  // The frame's transparent index follows its colour.
  auto gce = std::make_unique<TGIFGraphicControlExtension>(*frame);
  gce->SetTransparent(true);
  gce->SetTransparentColorIndex(2);
  // Kept because the move below hands the extension to the frame's list.
  TGIFGraphicControlExtension* reference = gce.get();
  frame->Extensions().Add(std::move(gce));

  // One slot for each possible pixel value, whatever the table's size.
  TUsageCount histogram[256];
  global.BuildHistogram(histogram);
  EXPECT_EQ(histogram[0].Count, 1);
  EXPECT_EQ(histogram[1].Count, 0);
  EXPECT_EQ(histogram[2].Count, 3);
  // Each slot remembers its entry number, which would otherwise be lost once the slots are sorted
  // by count.
  EXPECT_EQ(histogram[2].Index, 2);

  EXPECT_TRUE(global.Optimize());
  // Blue is used three times and red once; unused lime is dropped. Old index 2 becomes 0 and old 0
  // becomes 1, in the pixels and in the transparent index alike.
  EXPECT_EQ(Colors(global), (std::vector<TColor>{clBlue, clRed}));
  EXPECT_EQ(Pixels(), (std::vector<std::uint8_t>{0, 0, 0, 1}));
  EXPECT_EQ(reference->GetTransparentColorIndex(), 0);
  // Had the local frame been remapped too, its zeros would now be ones.
  EXPECT_EQ(std::vector<std::uint8_t>(local->Data(), local->Data() + 4), (std::vector<std::uint8_t>{0, 0, 0, 0}));
  EXPECT_TRUE(warnings.empty());
}
