// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Logical palettes and palette handles.
//
// A palette handle names a palette object; whoever receives one from a function that creates or copies it owns
// it and frees it with DeleteObject (or holds it in a PaletteHandle). Handles are plain pointers so that 0 means
// "no palette", as callers expect.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Types.h"

// One palette entry: red, green, blue and a flag byte (in that order in memory).
struct TPaletteEntry {
  std::uint8_t peRed = 0;
  std::uint8_t peGreen = 0;
  std::uint8_t peBlue = 0;
  std::uint8_t peFlags = 0;
  friend bool operator==(const TPaletteEntry&, const TPaletteEntry&) = default;
};

// Palette entry flags.
inline constexpr std::uint8_t PC_RESERVED = 0x01;
inline constexpr std::uint8_t PC_EXPLICIT = 0x02;
inline constexpr std::uint8_t PC_NOCOLLAPSE = 0x04;

// The largest palette the platform creates.
inline constexpr int MaxPaletteEntries = 65536;

struct PaletteObject {
  std::vector<TPaletteEntry> Entries;
};
using HPALETTE = PaletteObject*;

// Creates a palette of count entries (1 to MaxPaletteEntries); returns nullptr for a count out of range.
HPALETTE CreatePalette(const TPaletteEntry* entries, int count);
inline HPALETTE CreatePalette(const std::vector<TPaletteEntry>& entries) {
  return CreatePalette(entries.data(), static_cast<int>(entries.size()));
}
// A new palette with the entries of palette (nullptr for nullptr).
HPALETTE CopyPalette(HPALETTE palette);
// Number of entries; 0 for nullptr.
int GetPaletteEntryCount(HPALETTE palette);
// Copies up to count entries starting at start into out; returns how many were copied (0 for nullptr or a start
// beyond the end). With out == nullptr returns the palette's entry count, as the platform does.
int GetPaletteEntries(HPALETTE palette, int start, int count, TPaletteEntry* out);
// Replaces entries start.. with the given ones; returns how many were set.
int SetPaletteEntries(HPALETTE palette, int start, int count, const TPaletteEntry* entries);
// Frees a palette; nullptr is ignored, and so is the stock default palette (true, as the platform answers for a
// stock object). Returns true when something was freed.
bool DeleteObject(HPALETTE palette);

// Index of the entry closest to colour (smallest squared RGB distance; the first of equals).
int GetNearestPaletteIndex(HPALETTE palette, TColor colour);
int NearestEntry(const TPaletteEntry* entries, int count, TColor colour);

// The 20 static colours of a palette display, in the order of the stock default palette: the first ten are
// entries 0-9 of a system palette, the last ten entries 246-255.
const std::vector<TPaletteEntry>& SystemPaletteEntries();
// A 256-entry halftone palette: entries 0-9 and 246-255 are the static colours; 10-225 a 6 x 6 x 6 colour cube
// (index 10 + 36r + 6g + b holds 51r, 51g, 51b); 226-245 twenty greys, four inside each gap between the
// cube's grey levels, at fifths of the gap (10, 20, 30, 40, 61, 71, ...).
const std::vector<TPaletteEntry>& HalftonePaletteEntries();

// The stock default palette: the 20 static colours of SystemPaletteEntries, flags 0. One object for the whole
// process; nobody owns it, DeleteObject leaves it alone and SetPaletteEntries refuses to change it.
HPALETTE GetStockDefaultPalette();
// A new 256-entry palette of HalftonePaletteEntries for the screen (this platform has one kind of screen); the
// caller owns it.
HPALETTE CreateHalftonePalette();

struct PaletteDeleter {
  void operator()(PaletteObject* p) const { DeleteObject(p); }
};
// Owns a palette handle.
using PaletteHandle = std::unique_ptr<PaletteObject, PaletteDeleter>;

// Colour <-> entry.
constexpr TColor EntryColor(const TPaletteEntry& e) { return RGB(e.peRed, e.peGreen, e.peBlue); }
constexpr TPaletteEntry ColorEntry(TColor c, std::uint8_t flags = 0) {
  return TPaletteEntry{GetRValue(c), GetGValue(c), GetBValue(c), flags};
}
