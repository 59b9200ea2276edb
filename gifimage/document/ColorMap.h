// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Colour tables: up to 256 RGB entries indexed by a frame's one-byte pixels. The document's global table belongs
// to its header, each frame's local table to the frame; either may be empty.

#include <cstdint>
#include <memory>
#include <string>

#include "gifimage/format/GIFTypes.h"
#include "platform/Gdi.h"
#include "platform/Palette.h"
#include "platform/Persistent.h"
#include "platform/Stream.h"
#include "platform/Types.h"

class TGIFHeader;
class TGIFSubImage;

class TGIFColorMap : public TPersistent {
 public:
  static constexpr int MaxColors = 256;

  TGIFColorMap() = default;
  ~TGIFColorMap() override = default;

  std::string ClassName() const override { return "TGIFColorMap"; }

  // The colour's three low bytes; the top byte (system colour marks included) is not looked at.
  static TGIFColor Color2RGB(TColor color) { return {GetRValue(color), GetGValue(color), GetBValue(color)}; }
  static TColor RGB2Color(const TGIFColor& rgb) { return RGB(rgb.Red, rgb.Green, rgb.Blue); }

  // Copies another colour table (capacity, entries in use and sorted flag); anything else goes to the platform.
  void Assign(const TPersistent& source) override;

  // Sends a warning to the document that owns the table, with the table as sender.
  virtual void Warning(TGIFSeverity severity, const std::string& message) = 0;
  // histogram[i] := (usage 0, index i) for every i, then counts the pixels of every frame whose active table
  // this is. Pixel values at or above Count() land beyond Count(); callers ignore those entries.
  virtual void BuildHistogram(TUsageCount* histogram /* [256] */) = 0;
  // Replaces every pixel value p of the frames whose active table this is by map[p] (and their transparent
  // colour index the same way).
  virtual void MapImages(const std::uint8_t* map /* [256] */) = 0;
  // Orders the table by usage (DoOptimize); returns whether it did.
  virtual bool Optimize() = 0;
  // The entries changed: the owner drops the palette and caches made from them.
  virtual void Changed() = 0;

  // Frees the entries; count and capacity 0, not sorted. Does not call Changed.
  void Clear();
  // Grows the room to at least n entries: 16, or n rounded up to a multiple of 32, at most 256. Never shrinks.
  void SetCapacity(int n);
  // Appends a colour and returns its index; a full table raises "Color table overflow".
  int Add(TColor color);
  // The index of an equal colour, else Add.
  int AddUnique(TColor color);
  // Exact match of all three bytes, -1 when none. A sorted table answers the lowest matching index, an unsorted
  // one the highest.
  int IndexOf(TColor color) const;
  // Removes an entry; a bad index raises "Invalid color index".
  void Delete(int index);
  // A bad index warns "Invalid color index" and answers entry 0; an empty table then raises
  // "Color table is empty".
  TColor GetColor(int index);
  // A bad index raises "Invalid color index". Keeps the sorted flag.
  void SetColor(int index, TColor color);
  // 0 for an empty table, else the smallest b >= 1 with 2^b >= Count().
  int GetBitsPerPixel() const;

  // Takes up to 256 entries of a palette; a palette with no entries leaves the table empty without Changed.
  void ImportPalette(HPALETTE palette);
  // Takes the first count (0-256) entries of colors, which may be this table's own storage.
  void ImportColorMap(const TGIFColor* colors, int count);
  // table holds count (0-256) colour quads (blue, green, red, reserved).
  void ImportColorTable(const RGBQUAD* table, int count);
  // Takes the colour table (up to 256 quads) of the device-independent bitmap; a bitmap without one (more than
  // 8 bits per pixel, or none at all) leaves the table empty.
  void ImportDIBColors(HBITMAP bitmap);
  // A new palette of Count() entries flagged PC_NOCOLLAPSE, owned by the caller; nullptr for an empty table.
  HPALETTE ExportPalette() const;

  // Writes Count() entries, then black entries up to 2^GetBitsPerPixel(); nothing for an empty table.
  void SaveToStream(TStream& stream) const;
  // Replaces the table by count (0-256) entries read with ReadExact; not sorted, no Changed. When the stream ends
  // early, "Premature end of data" leaves the room allocated and Count() 0.
  void LoadFromStream(TStream& stream, int count);

  // Orders the entries by falling usage, remaps the pixels and drops unused colours; false for a table of one
  // colour or none.
  bool DoOptimize();

  int Count() const { return count_; }
  int Capacity() const { return capacity_; }
  bool Sorted() const { return sorted_; }
  // The sort flag alone (the writer stores it as the table's sort bit); the entries stay as they are.
  void SetSorted(bool value) { sorted_ = value; }
  // The entries in use (Count() of them); nullptr while nothing is allocated.
  const TGIFColor* Data() const { return colors_.get(); }
  const TGIFColor& operator[](int index) const { return colors_[static_cast<std::size_t>(index)]; }

 private:
  void CheckIndex(int index) const;

  std::unique_ptr<TGIFColor[]> colors_;  // capacity_ entries
  int count_ = 0;                        // 0-256
  int capacity_ = 0;                     // 0, 16, 32, 64, ..., 256
  bool sorted_ = false;                  // ordered by usage; becomes the descriptor's sort bit
};

// The document's table, owned by its header.
class TGIFGlobalColorMap : public TGIFColorMap {
 public:
  explicit TGIFGlobalColorMap(TGIFHeader* header) : header_(header) {}
  std::string ClassName() const override { return "TGIFGlobalColorMap"; }

  void Warning(TGIFSeverity severity, const std::string& message) override;
  void BuildHistogram(TUsageCount* histogram) override;
  void MapImages(const std::uint8_t* map) override;
  // False without doing anything when the document has no frames.
  bool Optimize() override;
  void Changed() override;

  TGIFHeader* Header() const { return header_; }

 private:
  TGIFHeader* header_;  // not owned
};

// A frame's table, owned by the frame.
class TGIFLocalColorMap : public TGIFColorMap {
 public:
  explicit TGIFLocalColorMap(TGIFSubImage* frame) : frame_(frame) {}
  std::string ClassName() const override { return "TGIFLocalColorMap"; }

  void Warning(TGIFSeverity severity, const std::string& message) override;
  void BuildHistogram(TUsageCount* histogram) override;
  void MapImages(const std::uint8_t* map) override;
  bool Optimize() override;
  void Changed() override;

  TGIFSubImage* SubImage() const { return frame_; }

 private:
  TGIFSubImage* frame_;  // not owned
};
