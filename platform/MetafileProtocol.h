// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The pipe protocol between TMetafile and its renderer programs (korvana-emf-render, korvana-wmf-render).
// Header-only: the renderers include it without linking the platform library. All numbers are little-endian.
//
// Request, on the renderer's standard input:
//   +0 "KMFQ" | +4 kind u32 (1 enhanced, 2 Windows) | +8 width u32 | +12 height u32 | +16 byte count u64
//   | +24 the metafile's bytes (a Windows metafile always begins with its 22-byte placeable header)
// Reply, on its standard output, then exit status 0:
//   +0 "KMFR" | +4 width u32 | +8 height u32 | +12 byte count u64 (= width * height * 4)
//   | +20 pixels, rows top to bottom, each pixel red, green, blue, alpha (straight, not premultiplied alpha)
// Anything else (another exit status, a signal, a short or long reply, other sizes) means the picture could not be
// rendered.
// A request of kind 3 with width, height and byte count 0 asks instead how the renderer is boxed in; the reply:
//   +0 "KMFS" | +4 byte count u32 (at most MaxStatusBytes) | +8 that many bytes of text, lines ending in '\n': the
//   first says which protections are active, the others are "name: value" lines observed inside the box.

#include <cstddef>
#include <cstdint>

#include "platform/LittleEndian.h"

namespace metafileprotocol {

inline constexpr char RequestMagic[4] = {'K', 'M', 'F', 'Q'};
inline constexpr char ReplyMagic[4] = {'K', 'M', 'F', 'R'};
inline constexpr std::size_t RequestHeaderSize = 24;
inline constexpr std::size_t ReplyHeaderSize = 20;
inline constexpr std::uint32_t KindEnhanced = 1;
inline constexpr std::uint32_t KindWindows = 2;
inline constexpr std::uint32_t KindStatus = 3;
inline constexpr char StatusMagic[4] = {'K', 'M', 'F', 'S'};
inline constexpr std::size_t StatusHeaderSize = 8;
inline constexpr std::uint32_t MaxStatusBytes = 4096;

// Checked on both sides before anything is rendered: the output picture's pixels and the metafile's bytes.
inline constexpr std::uint64_t MaxPixels = std::uint64_t(1) << 26;
inline constexpr std::uint64_t MaxInputBytes = std::uint64_t(64) << 20;

using littleendian::GetU32;
using littleendian::GetU64;
using littleendian::PutU32;
using littleendian::PutU64;

// A size the renderer may be asked for: both sides at least 1 and at most MaxPixels pixels in all.
inline bool SizeAllowed(std::uint64_t width, std::uint64_t height) {
  return width >= 1 && height >= 1 && width <= MaxPixels && height <= MaxPixels && width * height <= MaxPixels;
}

}  // namespace metafileprotocol
