// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Enumerations and records of the GIF format.
//
// Records hold their fields as plain numbers; each has a Pack/Unpack pair that gives the exact bytes of the GIF
// stream (multi-byte numbers little-endian, no padding), so nothing depends on the compiler's struct layout.

#include <array>
#include <cstdint>
#include <string_view>

#include "gifimage/common/EnumSet.h"

// Members are numbered from 0 in this order; a larger version is a newer format.
enum TGIFVersion : std::uint8_t { gvUnknown, gv87a, gv89a };
enum TGIFSeverity : std::uint8_t { gsInfo, gsWarning, gsError };
enum TDisposalMethod : std::uint8_t { dmNone, dmNoDisposal, dmBackground, dmPrevious };
enum TGIFOptimizeOption : std::uint8_t { ooCrop, ooMerge, ooCleanup, ooColorMap, ooReduceColors };
using TGIFOptimizeOptions = TEnumSet<TGIFOptimizeOption, std::uint8_t>;

// One colour table entry: +0 red | +1 green | +2 blue.
struct TGIFColor {
  std::uint8_t Red = 0;
  std::uint8_t Green = 0;
  std::uint8_t Blue = 0;
  friend bool operator==(const TGIFColor&, const TGIFColor&) = default;
};
static_assert(sizeof(TGIFColor) == 3, "colour tables are copied as arrays of 3-byte entries");

// The three version characters after "GIF".
using TGIFVersionRec = std::array<char, 3>;

// Indexed by gv87a and gv89a; the gvUnknown entry is not a version and is never written.
inline constexpr std::array<TGIFVersionRec, 3> GIFVersions = {{{'\0', '\0', '\0'}, {'8', '7', 'a'}, {'8', '9', 'a'}}};

namespace gifbytes {

inline std::uint16_t GetU16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
inline void PutU16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline std::uint32_t GetU32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}
inline void PutU32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace gifbytes

// The bits of the descriptors' and the graphic control extension's packed fields, for their readers and writers.
namespace gifpacked {

// Logical screen descriptor.
inline constexpr std::uint8_t kGlobalColorTable = 0x80;
inline constexpr std::uint8_t kColorResolution = 0x70;  // colour resolution - 1
inline constexpr int kColorResolutionShift = 4;
inline constexpr std::uint8_t kGlobalSorted = 0x08;
// Image descriptor.
inline constexpr std::uint8_t kLocalColorTable = 0x80;
inline constexpr std::uint8_t kInterlaced = 0x40;
inline constexpr std::uint8_t kLocalSorted = 0x20;
inline constexpr std::uint8_t kImageReserved = 0x18;
// Both descriptors: a table of 2^(n + 1) entries.
inline constexpr std::uint8_t kTableSize = 0x07;
// Graphic control extension.
inline constexpr std::uint8_t kDisposal = 0x1C;  // a TDisposalMethod
inline constexpr int kDisposalShift = 2;
inline constexpr std::uint8_t kUserInput = 0x02;
inline constexpr std::uint8_t kTransparent = 0x01;

// The entries a table size field announces, and the field for a table of bitsPerPixel.
constexpr int TableEntries(std::uint8_t packed) { return 1 << ((packed & kTableSize) + 1); }
constexpr int TableSizeField(int bitsPerPixel) { return (bitsPerPixel - 1) & kTableSize; }

}  // namespace gifpacked

// Logical screen descriptor.
// +0 width u16le | +2 height u16le | +4 packed: global table bit 7, colour resolution bits 6-4, sorted bit 3,
// table size bits 2-0 | +5 background colour index | +6 pixel aspect ratio
struct TGIFScreenDescriptor {
  static constexpr int Size = 7;
  std::uint16_t ScreenWidth = 0;
  std::uint16_t ScreenHeight = 0;
  std::uint8_t PackedFields = 0;
  std::uint8_t BackgroundColorIndex = 0;
  std::uint8_t AspectRatio = 0;

  void Pack(std::uint8_t* out) const {
    gifbytes::PutU16(out, ScreenWidth);
    gifbytes::PutU16(out + 2, ScreenHeight);
    out[4] = PackedFields;
    out[5] = BackgroundColorIndex;
    out[6] = AspectRatio;
  }
  static TGIFScreenDescriptor Unpack(const std::uint8_t* in) {
    return {gifbytes::GetU16(in), gifbytes::GetU16(in + 2), in[4], in[5], in[6]};
  }
  friend bool operator==(const TGIFScreenDescriptor&, const TGIFScreenDescriptor&) = default;
};

// Image descriptor.
// +0 separator 0x2C | +1 left u16le | +3 top u16le | +5 width u16le | +7 height u16le | +9 packed: local table
// bit 7, interlaced bit 6, sorted bit 5, reserved bits 4-3, table size bits 2-0
struct TImageDescriptor {
  static constexpr int Size = 10;
  std::uint8_t Separator = 0x2C;
  std::uint16_t Left = 0;
  std::uint16_t Top = 0;
  std::uint16_t Width = 0;
  std::uint16_t Height = 0;
  std::uint8_t PackedFields = 0;

  void Pack(std::uint8_t* out) const {
    out[0] = Separator;
    gifbytes::PutU16(out + 1, Left);
    gifbytes::PutU16(out + 3, Top);
    gifbytes::PutU16(out + 5, Width);
    gifbytes::PutU16(out + 7, Height);
    out[9] = PackedFields;
  }
  static TImageDescriptor Unpack(const std::uint8_t* in) {
    return {
        in[0], gifbytes::GetU16(in + 1), gifbytes::GetU16(in + 3), gifbytes::GetU16(in + 5), gifbytes::GetU16(in + 7),
        in[9]};
  }
  friend bool operator==(const TImageDescriptor&, const TImageDescriptor&) = default;
};

// Graphic control extension body after the label.
// +0 block size (4) | +1 packed: reserved bits 7-5, disposal bits 4-2, user input bit 1, transparent bit 0 |
// +2 delay u16le, hundredths of a second | +4 transparent colour index | +5 terminator (0)
struct TGIFGCERec {
  static constexpr int Size = 6;
  std::uint8_t BlockSize = 4;
  std::uint8_t PackedFields = 0;
  std::uint16_t DelayTime = 0;
  std::uint8_t TransparentColorIndex = 0;
  std::uint8_t Terminator = 0;

  void Pack(std::uint8_t* out) const {
    out[0] = BlockSize;
    out[1] = PackedFields;
    gifbytes::PutU16(out + 2, DelayTime);
    out[4] = TransparentColorIndex;
    out[5] = Terminator;
  }
  static TGIFGCERec Unpack(const std::uint8_t* in) { return {in[0], in[1], gifbytes::GetU16(in + 2), in[4], in[5]}; }
  friend bool operator==(const TGIFGCERec&, const TGIFGCERec&) = default;
};

// Plain text extension body after the label.
// +0 block size (12) | +1 grid left u16le | +3 grid top u16le | +5 grid width u16le | +7 grid height u16le |
// +9 cell width | +10 cell height | +11 foreground colour index | +12 background colour index
struct TGIFPlainTextExtensionRec {
  static constexpr int Size = 13;
  std::uint8_t BlockSize = 12;
  std::uint16_t Left = 0;
  std::uint16_t Top = 0;
  std::uint16_t Width = 0;
  std::uint16_t Height = 0;
  std::uint8_t CellWidth = 0;
  std::uint8_t CellHeight = 0;
  std::uint8_t TextFGColorIndex = 0;
  std::uint8_t TextBGColorIndex = 0;

  void Pack(std::uint8_t* out) const {
    out[0] = BlockSize;
    gifbytes::PutU16(out + 1, Left);
    gifbytes::PutU16(out + 3, Top);
    gifbytes::PutU16(out + 5, Width);
    gifbytes::PutU16(out + 7, Height);
    out[9] = CellWidth;
    out[10] = CellHeight;
    out[11] = TextFGColorIndex;
    out[12] = TextBGColorIndex;
  }
  static TGIFPlainTextExtensionRec Unpack(const std::uint8_t* in) {
    return {in[0],
            gifbytes::GetU16(in + 1),
            gifbytes::GetU16(in + 3),
            gifbytes::GetU16(in + 5),
            gifbytes::GetU16(in + 7),
            in[9],
            in[10],
            in[11],
            in[12]};
  }
  friend bool operator==(const TGIFPlainTextExtensionRec&, const TGIFPlainTextExtensionRec&) = default;
};

using TGIFIdentifierCode = std::array<char, 8>;
using TGIFAuthenticationCode = std::array<char, 3>;

// Application extension block: +0 identifier (8 characters) | +8 authentication code (3 characters).
struct TGIFApplicationRec {
  static constexpr int Size = 11;
  TGIFIdentifierCode Identifier{};
  TGIFAuthenticationCode Authentication{};

  void Pack(std::uint8_t* out) const {
    for (int i = 0; i < 8; ++i) out[i] = static_cast<std::uint8_t>(Identifier[i]);
    for (int i = 0; i < 3; ++i) out[8 + i] = static_cast<std::uint8_t>(Authentication[i]);
  }
  static TGIFApplicationRec Unpack(const std::uint8_t* in) {
    TGIFApplicationRec r;
    for (int i = 0; i < 8; ++i) r.Identifier[i] = static_cast<char>(in[i]);
    for (int i = 0; i < 3; ++i) r.Authentication[i] = static_cast<char>(in[8 + i]);
    return r;
  }
  // The record of an 8-character identifier and a 3-character code, e.g. ("NETSCAPE", "2.0").
  static constexpr TGIFApplicationRec Of(std::string_view identifier, std::string_view authentication) {
    TGIFApplicationRec r;
    for (std::size_t i = 0; i < 8 && i < identifier.size(); ++i) r.Identifier[i] = identifier[i];
    for (std::size_t i = 0; i < 3 && i < authentication.size(); ++i) r.Authentication[i] = authentication[i];
    return r;
  }
  friend bool operator==(const TGIFApplicationRec&, const TGIFApplicationRec&) = default;
};

// One histogram entry: how often a colour index is used. Histograms are arrays of 256 entries.
struct TUsageCount {
  std::int32_t Count = 0;
  std::int32_t Index = 0;
};
static_assert(sizeof(TUsageCount) == 8);
