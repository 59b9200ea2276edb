// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gifimage/GIFImage.h"
#include "gifimage/document/ColorMapOptimizer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A frame of the given pixels (one row) with its own local table.
TGIFSubImage* AddFrame(TGIFImage& doc, const std::vector<TGIFColor>& table, const Bytes& pixels) {
  auto owned = std::make_unique<TGIFSubImage>(&doc);
  TGIFSubImage* frame = owned.get();
  frame->ImageDescriptor().Width = static_cast<std::uint16_t>(pixels.size());
  frame->ImageDescriptor().Height = 1;
  frame->NewImage();
  std::copy(pixels.begin(), pixels.end(), frame->Data());
  if (!table.empty()) frame->ColorMap().ImportColorMap(table.data(), static_cast<int>(table.size()));
  doc.Images().Add(std::move(owned));
  if (doc.Width() < static_cast<int>(pixels.size())) doc.SetWidth(static_cast<int>(pixels.size()));
  if (doc.Height() < 1) doc.SetHeight(1);
  return frame;
}

void MakeTransparent(TGIFSubImage& frame, int index) {
  auto gce = std::make_unique<TGIFGraphicControlExtension>(frame);
  gce->SetTransparent(true);
  gce->SetTransparentColorIndex(index);
  frame.Extensions().Add(std::move(gce));
}

// The wallpaper table: the four greys, then 252 black entries.
std::vector<TGIFColor> FourGreys() {
  std::vector<TGIFColor> t(256, TGIFColor{0, 0, 0});
  t[1] = {128, 128, 128};
  t[2] = {192, 192, 192};
  t[3] = {255, 255, 255};
  return t;
}

Bytes Repeat(std::initializer_list<std::pair<std::uint8_t, int>> runs) {
  Bytes out;
  for (auto [value, n] : runs) out.insert(out.end(), static_cast<std::size_t>(n), value);
  return out;
}

std::vector<TGIFColor> GlobalTable(TGIFImage& doc) {
  TGIFGlobalColorMap& map = doc.GetColorMap();
  return std::vector<TGIFColor>(map.Data(), map.Data() + map.Count());
}

Bytes Pixels(const TGIFSubImage& frame) { return Bytes(frame.Data(), frame.Data() + frame.DataSize()); }

}  // namespace

// The wallpack's case: frames sharing the wallpaper table give one global table of the greys in use, most used
// first, no local tables, pixels renumbered; written as GIF87a with packed fields 0x99.
TEST(OptimizeColorMap, WallpaperFramesShareOneSortedGlobalTable) {
  TGIFImage doc;
  // Totals: white 9, 192-grey 5, black 3; 128-grey unused.
  TGIFSubImage* a = AddFrame(doc, FourGreys(), Repeat({{3, 6}, {0, 2}, {2, 1}}));
  TGIFSubImage* b = AddFrame(doc, FourGreys(), Repeat({{2, 4}, {3, 3}, {0, 1}, {2, 0}}));
  doc.OptimizeColorMap();

  const std::vector<TGIFColor> expected = {{255, 255, 255}, {192, 192, 192}, {0, 0, 0}};
  EXPECT_EQ(GlobalTable(doc), expected);
  EXPECT_TRUE(doc.GetColorMap().Sorted());
  EXPECT_EQ(a->ColorMap().Count(), 0);
  EXPECT_EQ(b->ColorMap().Count(), 0);
  EXPECT_EQ(Pixels(*a), Repeat({{0, 6}, {2, 2}, {1, 1}}));
  EXPECT_EQ(Pixels(*b), Repeat({{1, 4}, {0, 3}, {2, 1}}));

  // Three colours are padded to four; 87a since nothing asks for 89a.
  TMemoryStream out;
  doc.SaveToStream(out);
  const std::uint8_t* bytes = static_cast<const std::uint8_t*>(out.Memory());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), 6), "GIF87a");
  EXPECT_EQ(bytes[10], 0x99);
}

// Tables that share colours collapse them into one entry whose count is the sum; the global table (for frames
// without local colours) takes part like any other table.
TEST(OptimizeColorMap, SharedColoursAcrossTablesAddUp) {
  TGIFImage doc;
  const std::vector<TGIFColor> global = {{10, 20, 30}, {1, 2, 3}};
  doc.GetColorMap().ImportColorMap(global.data(), 2);
  TGIFSubImage* g = AddFrame(doc, {}, Repeat({{0, 2}, {1, 3}}));  // (10,20,30) x2, (1,2,3) x3
  TGIFSubImage* l = AddFrame(doc, {{1, 2, 3}, {10, 20, 30}, {7, 7, 7}}, Repeat({{1, 2}, {2, 4}}));  // x2, x4
  doc.OptimizeColorMap();

  // (10,20,30) 4, (7,7,7) 4, (1,2,3) 3: equal counts end as the quicksort leaves them.
  const std::vector<TGIFColor> table = GlobalTable(doc);
  ASSERT_EQ(table.size(), 3u);
  EXPECT_EQ(table[2], (TGIFColor{1, 2, 3}));
  const int shared = table[0] == TGIFColor{10, 20, 30} ? 0 : 1;
  EXPECT_EQ(Pixels(*g), Repeat({{static_cast<std::uint8_t>(shared), 2}, {2, 3}}));
  EXPECT_EQ(Pixels(*l), Repeat({{static_cast<std::uint8_t>(shared), 2}, {static_cast<std::uint8_t>(1 - shared), 4}}));
}

// More than 256 colours in use: the 256 most used stay; each other one maps onto the kept colour with the
// smallest |dR + dG + dB|, the first of equals.
TEST(OptimizeColorMap, SurplusColoursMapOntoTheNearestKeptOne) {
  TGIFImage doc;
  // Frame A: 256 distinct colours (i, 0, 0) used i + 2 times each, so all counts differ and order is fixed.
  std::vector<TGIFColor> reds(256);
  Bytes pa;
  for (int i = 0; i < 256; ++i) {
    reds[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(i), 0, 0};
    pa.insert(pa.end(), std::size_t(i) + 2, static_cast<std::uint8_t>(i));
  }
  AddFrame(doc, reds, pa);
  // Frame B: colours used once each, so they fall beyond the limit: (0,0,5) is nearest to (5,0,0) by the summed
  // difference (0); (0,100,100) nearest to (200,0,0); (255,255,255) to (255,0,0) with distance 510.
  TGIFSubImage* b = AddFrame(doc, {{0, 0, 5}, {0, 100, 100}, {255, 255, 255}}, Bytes{0, 1, 2});
  doc.OptimizeColorMap();

  const std::vector<TGIFColor> table = GlobalTable(doc);
  ASSERT_EQ(table.size(), 256u);
  EXPECT_EQ(table[0], (TGIFColor{255, 0, 0}));  // most used first
  EXPECT_EQ(table[255], (TGIFColor{0, 0, 0}));
  const auto at = [&](int red) { return static_cast<std::uint8_t>(255 - red); };
  EXPECT_EQ(Pixels(*b), (Bytes{at(5), at(200), at(255)}));
}

// Transparent pixels of every frame share one black entry at the end; a transparent frame without a
// transparent pixel loses its transparency; 255 colours at most are kept besides the extra entry.
TEST(OptimizeColorMap, TransparencySharesOneEntryAtTheEnd) {
  TGIFImage doc;
  TGIFSubImage* a = AddFrame(doc, {{9, 9, 9}, {50, 50, 50}, {1, 1, 1}}, Bytes{0, 1, 1, 2});
  MakeTransparent(*a, 2);
  TGIFSubImage* b = AddFrame(doc, {{50, 50, 50}, {8, 8, 8}}, Bytes{0, 0, 0});
  MakeTransparent(*b, 1);  // no pixel uses it
  TGIFSubImage* c = AddFrame(doc, {{7, 7, 7}, {50, 50, 50}}, Bytes{0, 1});
  MakeTransparent(*c, 0);
  doc.OptimizeColorMap();

  const std::vector<TGIFColor> expected = {{50, 50, 50}, {9, 9, 9}, {0, 0, 0}};
  EXPECT_EQ(GlobalTable(doc), expected);
  EXPECT_TRUE(a->Transparent());
  EXPECT_EQ(a->GraphicControlExtension()->GetTransparentColorIndex(), 2);
  EXPECT_EQ(Pixels(*a), (Bytes{1, 0, 0, 2}));
  EXPECT_FALSE(b->Transparent());
  EXPECT_EQ(b->GraphicControlExtension()->GetTransparentColorIndex(), 0);
  EXPECT_EQ(Pixels(*b), (Bytes{0, 0, 0}));
  EXPECT_EQ(c->GraphicControlExtension()->GetTransparentColorIndex(), 2);
  EXPECT_EQ(Pixels(*c), (Bytes{2, 0}));
}

TEST(OptimizeColorMap, PixelsBeyondTheirTableWarnAndBecomeEntryZero) {
  TGIFImage doc;
  std::vector<std::string> warnings;
  doc.OnWarning = [&](TPersistent*, TGIFSeverity, const std::string& m) { warnings.push_back(m); };
  TGIFSubImage* f = AddFrame(doc, {{1, 1, 1}, {2, 2, 2}}, Bytes{1, 5, 1});
  doc.OptimizeColorMap();
  EXPECT_EQ(warnings, std::vector<std::string>{"Color not in color table"});
  EXPECT_EQ(GlobalTable(doc), (std::vector<TGIFColor>{{2, 2, 2}, {1, 1, 1}}));
  EXPECT_EQ(Pixels(*f), (Bytes{0, 1, 0}));
}

// Nothing to count: the list error of the merge step, with tables and pixels as they were.
TEST(OptimizeColorMap, NothingToCountRaisesTheListErrorAndChangesNothing) {
  TGIFImage empty;
  EXPECT_THROW(empty.OptimizeColorMap(), EListError);

  TGIFImage doc;
  TGIFSubImage* f = AddFrame(doc, {}, Bytes{0, 0});  // no table anywhere
  try {
    doc.OptimizeColorMap();
    ADD_FAILURE() << "no exception";
  } catch (const EListError& e) {
    EXPECT_EQ(e.Message(), "List index out of bounds (0)");
  }
  EXPECT_EQ(Pixels(*f), (Bytes{0, 0}));
  EXPECT_FALSE(doc.GetColorMap().Sorted());
}
