// SPDX-License-Identifier: GPL-2.0-or-later
#include "gifimage/reduction/Quantizer.h"

#include <new>

#include "gifimage/common/Errors.h"
#include "platform/Errors.h"

namespace {

// Nodes per storage block. A 256-colour tree of depth 8 holds at most 257 leaves with 8 interior nodes above
// each, 2313 nodes, so five blocks at most.
constexpr int BlockNodes = 512;

void CheckArguments(int colors, int colorBits) {
  if (colors < 1 || colors > TColorQuantizer::TableEntries) RaiseGIFError(sQuantizerColors);
  if (colorBits < 1 || colorBits > TColorQuantizer::MaxLevels) RaiseGIFError(sQuantizerColorBits);
}

// The palette of QuantizeToPalette from a quantizer already fed with every picture.
HPALETTE MakePalette(const TColorQuantizer& quantizer, int colors, bool systemColors) {
  std::array<RGBQUAD, TColorQuantizer::TableEntries> table{};
  quantizer.ExportColors(table);
  int first = 0;
  std::vector<TPaletteEntry> entries;
  if (systemColors) {
    const std::vector<TPaletteEntry>& system = SystemPaletteEntries();
    entries.resize(256);
    for (int i = 0; i < 10; ++i) {
      entries[i] = system[i];
      entries[246 + i] = system[10 + i];
    }
    first = 10;
  } else {
    entries.resize(colors);
  }
  // Entries past the leaves copy the table's untouched zero entries: black, flags 0.
  for (int i = 0; i < colors; ++i) {
    const RGBQUAD& q = table[i];
    entries[first + i] = TPaletteEntry{q.rgbRed, q.rgbGreen, q.rgbBlue, q.rgbReserved};
  }
  return CreatePalette(entries);
}

}  // namespace

TColorQuantizer::TColorQuantizer(int maxColors, int colorBits) : FMaxColors(maxColors), FColorBits(colorBits) {
  CheckArguments(maxColors, colorBits);
}

// Every node lives in a block, so dropping the blocks frees the tree at once.
TColorQuantizer::~TColorQuantizer() = default;

TOctreeNode* TColorQuantizer::CreateNode(int level) {
  TOctreeNode* node;
  if (FFreeNodes) {
    node = FFreeNodes;
    FFreeNodes = node->NextReducible;
    *node = TOctreeNode{};
  } else {
    if (FBlocks.empty() || FBlockUsed == BlockNodes) {
      try {
        FBlocks.push_back(std::make_unique<TOctreeNode[]>(BlockNodes));
      } catch (const std::bad_alloc&) {
        throw EOutOfMemory(SOutOfMemory);
      }
      FBlockUsed = 0;
    }
    node = &FBlocks.back()[FBlockUsed++];
  }
  node->Leaf = level == FColorBits;
  if (node->Leaf) {
    ++FLeafCount;
  } else {
    node->NextReducible = FReducibleList[level];
    FReducibleList[level] = node;
  }
  return node;
}

void TColorQuantizer::FreeSubtree(TOctreeNode* node) {
  if (!node) return;
  for (int i = 7; i >= 0; --i) FreeSubtree(node->Child[i]);
  node->NextReducible = FFreeNodes;
  FFreeNodes = node;
}

void TColorQuantizer::InsertColor(TOctreeNode*& node, std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                                  int level) {
  AddToLeaf(node, red, green, blue, level);
}

TOctreeNode* TColorQuantizer::AddToLeaf(TOctreeNode*& node, std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                                        int level) {
  // References into nodes stay valid while CreateNode runs: blocks never move.
  TOctreeNode** ref = &node;
  for (;;) {
    if (!*ref) *ref = CreateNode(level);
    TOctreeNode* n = *ref;
    if (n->Leaf) {
      ++n->PixelCount;
      n->RedSum += red;
      n->GreenSum += green;
      n->BlueSum += blue;
      return n;
    }
    const int shift = 7 - level;
    const int index = ((red >> shift) & 1) << 2 | ((green >> shift) & 1) << 1 | ((blue >> shift) & 1);
    ref = &n->Child[index];
    ++level;
  }
}

void TColorQuantizer::MergeDeepestNode() {
  int level = FColorBits - 1;
  while (level > 0 && !FReducibleList[level]) --level;
  TOctreeNode* node = FReducibleList[level];
  // Only an empty tree (or a root already folded) has nothing to merge; AddImage never asks then.
  if (!node) return;
  FReducibleList[level] = node->NextReducible;
  node->NextReducible = nullptr;
  int merged = 0;
  for (TOctreeNode*& child : node->Child) {
    if (!child) continue;
    node->RedSum += child->RedSum;
    node->GreenSum += child->GreenSum;
    node->BlueSum += child->BlueSum;
    node->PixelCount += child->PixelCount;
    FreeSubtree(child);
    child = nullptr;
    ++merged;
  }
  node->Leaf = true;
  FLeafCount -= merged - 1;
}

bool TColorQuantizer::AddImage(TDIBReader& reader) {
  TBitmap& bitmap = reader.Bitmap();
  // Rows are read as three bytes per pixel: anything else would run past the row.
  if (reader.PixelFormat() != pf24bit || bitmap.PixelFormat() != pf24bit) RaiseGIFError(sInvalidPixelFormat);
  const int width = bitmap.Width();
  const int height = bitmap.Height();
  // Runs of one colour skip the walk: the leaf that took a colour takes it again until a merge may have folded
  // it into its parent.
  TOctreeNode* lastLeaf = nullptr;
  std::uint32_t lastColour = 0;
  for (int row = 0; row < height; ++row) {
    const std::uint8_t* p = reader.RowAddress(row);
    for (int x = 0; x < width; ++x, p += 3) {
      const std::uint32_t colour = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16;
      if (lastLeaf && colour == lastColour) {
        ++lastLeaf->PixelCount;
        lastLeaf->RedSum += p[2];
        lastLeaf->GreenSum += p[1];
        lastLeaf->BlueSum += p[0];
        continue;
      }
      lastLeaf = AddToLeaf(FTree, p[2], p[1], p[0], 0);
      lastColour = colour;
      if (FLeafCount > FMaxColors) {
        lastLeaf = nullptr;
        do MergeDeepestNode();
        while (FLeafCount > FMaxColors);
      }
    }
  }
  return true;
}

void TColorQuantizer::ExportNode(const TOctreeNode* node, std::array<RGBQUAD, TableEntries>& table, int& index) const {
  if (node->Leaf) {
    // Merging keeps the leaves at most MaxColors() <= 256; this only guards the table.
    if (index >= TableEntries) return;
    RGBQUAD& q = table[index++];
    if (node->PixelCount == 0) {
      q = RGBQUAD{};
    } else {
      q.rgbBlue = static_cast<std::uint8_t>(node->BlueSum / node->PixelCount);
      q.rgbGreen = static_cast<std::uint8_t>(node->GreenSum / node->PixelCount);
      q.rgbRed = static_cast<std::uint8_t>(node->RedSum / node->PixelCount);
      q.rgbReserved = 0;
    }
    return;
  }
  for (const TOctreeNode* child : node->Child)
    if (child) ExportNode(child, table, index);
}

int TColorQuantizer::ExportColors(std::array<RGBQUAD, TableEntries>& table) const {
  int index = 0;
  if (FTree) ExportNode(FTree, table, index);
  return index;
}

HPALETTE QuantizeToPalette(TDIBReader& reader, int colors, int colorBits, bool systemColors) {
  if (systemColors) colors = 236;
  TColorQuantizer quantizer(colors, colorBits);
  quantizer.AddImage(reader);
  return MakePalette(quantizer, colors, systemColors);
}

HPALETTE BuildOptimizedPalette(TBitmap& bitmap, int colors, int colorBits, bool systemColors) {
  CheckArguments(systemColors ? 236 : colors, colorBits);
  TDIBReader reader(bitmap, pf24bit);
  return QuantizeToPalette(reader, colors, colorBits, systemColors);
}

HPALETTE CreateOptimizedPaletteFromManyBitmaps(const std::vector<TBitmap*>* bitmaps, int colors, int colorBits,
                                               bool systemColors) {
  if (!bitmaps || bitmaps->empty()) RaiseGIFError(sInvalidBitmapList);
  for (const TBitmap* bitmap : *bitmaps)
    if (!bitmap) RaiseGIFError(sInvalidBitmapList);
  if (systemColors) colors = 236;
  TColorQuantizer quantizer(colors, colorBits);
  for (TBitmap* bitmap : *bitmaps) {
    TDIBReader reader(*bitmap, pf24bit);
    quantizer.AddImage(reader);
  }
  return MakePalette(quantizer, colors, systemColors);
}
