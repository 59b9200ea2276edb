// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Octree colour quantizer: a palette of at most N colours taken from the pixels of 24-bit bitmaps.
//
// Colours descend a tree that splits red, green and blue one bit per level, most significant bit first, down to
// ColorBits levels; a node at level ColorBits is a leaf that sums the pixels reaching it. Whenever a pixel leaves
// the tree with more than N leaves, the newest reducible node of the deepest non-empty level is folded into one
// leaf. Each leaf finally gives the average colour of its pixels, in tree order.
//
// Palette entries beyond the leaves found (a picture of fewer colours than N) are black (0, 0, 0) with flags 0,
// so a palette always has the number of entries asked for.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "gifimage/reduction/DIB.h"
#include "platform/Bitmap.h"
#include "platform/Gdi.h"
#include "platform/Palette.h"

// Refusals of arguments outside the quantizer's contract (ours: the library has no message for them).
inline constexpr const char* sQuantizerColors = "Quantizer color count must be 1 to 256";
inline constexpr const char* sQuantizerColorBits = "Quantizer color bits must be 1 to 8";

// One node of the octree. Nodes belong to their quantizer, which makes and frees them.
struct TOctreeNode {
  bool Leaf = false;
  // 64-bit, so that one leaf may gather any number of full-intensity pixels (32-bit sums would wrap after
  // 8421504 pixels of 255).
  std::int64_t PixelCount = 0;
  std::int64_t RedSum = 0;
  std::int64_t GreenSum = 0;
  std::int64_t BlueSum = 0;
  // Next node of the same level's reducible list; nullptr for leaves. Also links the quantizer's free nodes.
  TOctreeNode* NextReducible = nullptr;
  // Child index at level L: red bit * 4 + green bit * 2 + blue bit, taking bit 7 - L of each channel.
  std::array<TOctreeNode*, 8> Child{};
};

class TColorQuantizer {
 public:
  static constexpr int MaxLevels = 8;
  static constexpr int TableEntries = 256;

  // maxColors 1 to 256 and colorBits 1 to 8, else GIFException sQuantizerColors / sQuantizerColorBits.
  TColorQuantizer(int maxColors, int colorBits);
  ~TColorQuantizer();
  TColorQuantizer(const TColorQuantizer&) = delete;
  TColorQuantizer& operator=(const TColorQuantizer&) = delete;

  // Inserts every pixel of a reader opened with pf24bit, top row first, left to right, merging after each pixel
  // while there are more leaves than MaxColors(). Returns true. A reader or bitmap in another format raises
  // GIFException "Unsupported PixelFormat"; the reader's own failures pass on.
  bool AddImage(TDIBReader& reader);

  // Writes one entry (blue, green, red, 0) per leaf, depth first with children 0 to 7, each channel being its
  // sum div the pixel count (a leaf without pixels writes black). Entries past the leaves are left as they are.
  // Returns the number of entries written, LeafCount().
  int ExportColors(std::array<RGBQUAD, TableEntries>& table) const;

  // Adds one colour below node (created at level when empty), walking down to its leaf. Does not merge.
  void InsertColor(TOctreeNode*& node, std::uint8_t red, std::uint8_t green, std::uint8_t blue, int level);
  // Folds the first (newest) node of the deepest non-empty reducible list, whose children are all leaves, into a
  // leaf holding their sums. Level 0 is taken without looking at its list; an empty tree is left alone.
  void MergeDeepestNode();

  TOctreeNode*& Root() { return FTree; }
  int LeafCount() const { return FLeafCount; }
  int MaxColors() const { return FMaxColors; }
  int ColorBits() const { return FColorBits; }
  // Head of the reducible list of level 0 to 7, newest node first; nullptr when empty.
  TOctreeNode* ReducibleList(int level) const { return FReducibleList[level]; }

 private:
  // A cleared node at level: a leaf at ColorBits() (counted), else put at the front of its level's list.
  TOctreeNode* CreateNode(int level);
  // InsertColor, answering the leaf that took the colour.
  TOctreeNode* AddToLeaf(TOctreeNode*& node, std::uint8_t red, std::uint8_t green, std::uint8_t blue, int level);
  // Frees node and its subtree, children 7 down to 0 first; nullptr is ignored.
  void FreeSubtree(TOctreeNode* node);
  void ExportNode(const TOctreeNode* node, std::array<RGBQUAD, TableEntries>& table, int& index) const;

  TOctreeNode* FTree = nullptr;
  int FLeafCount = 0;
  std::array<TOctreeNode*, MaxLevels> FReducibleList{};
  int FMaxColors;
  int FColorBits;

  // Node storage: blocks that never move (so node references stay valid while new nodes are made) and a list of
  // freed nodes for reuse. Live nodes stay below (MaxColors + 1) * (ColorBits + 1), so the blocks stay few.
  std::vector<std::unique_ptr<TOctreeNode[]>> FBlocks;
  int FBlockUsed = 0;
  TOctreeNode* FFreeNodes = nullptr;
};

// The caller owns every palette handle returned.
//
// A palette of `colors` entries quantized from the reader's pixels (opened with pf24bit), quantized colours from
// entry 0. With systemColors the palette has 256 entries: the stock default palette's first ten static colours at
// 0 to 9, 236 quantized colours from 10, its last ten at 246 to 255, and colors is not used. Arguments as
// TColorQuantizer.
HPALETTE QuantizeToPalette(TDIBReader& reader, int colors, int colorBits, bool systemColors);
// QuantizeToPalette through a pf24bit reader on bitmap, which converts the bitmap itself to 24 bits (arguments
// are checked first, so a refused call leaves the bitmap as it was).
HPALETTE BuildOptimizedPalette(TBitmap& bitmap, int colors, int colorBits, bool systemColors);
// One palette for all bitmaps, fed to one quantizer in list order, each converted to 24 bits. bitmaps nullptr,
// empty or holding nullptr: GIFException "Invalid bitmap list", raised before any bitmap is touched.
HPALETTE CreateOptimizedPaletteFromManyBitmaps(const std::vector<TBitmap*>* bitmaps, int colors, int colorBits,
                                               bool systemColors);
