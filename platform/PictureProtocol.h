// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The pipe protocol between TBoxedPicture and korvana-picture-decode, the boxed decoder of TIFF, SVG, HEIF, AVIF
// and JPEG XL files. Header-only: the decoder includes it without linking the platform library. All numbers are
// little-endian.
//
// Request, on the decoder's standard input:
//   +0 "KPDQ" | +4 kind u32 (KindTiff ... KindJxl, or KindStatus) | +8 frame u32 (0 for the first)
//   | +12 flags u32 (FlagHeaderOnly, FlagKeepOrientation) | +16 most pixels u64 (the reader's limit, 1 to MaxPixels) |
//   +24 byte count u64 | +32 the file's bytes
// Reply, on its standard output:
//   +0 "KPDH" | +4 width u32 | +8 height u32 | +12 frames u32 (pages of a TIFF, images of an AVIF sequence, 1 for
//   the others) | +16 flags u32 (0) | +20 pixel byte count u64 (= width * height * 4)
// then the decoder waits for one byte on its standard input: Go asks for the pixels, anything else (or the input
// closed) ends it without them. A header-only request gets the header alone. The pixels are rows top to bottom,
// each pixel blue, green, red, alpha (straight, not premultiplied alpha). Exit status 0 after a complete reply.
// A file the decoder refuses gets instead:
//   +0 "KPDE" | +4 byte count u32 (at most MaxErrorBytes) | +8 that many bytes: one line of printable ASCII saying
//   why, e.g. "HEVC is not decoded by this build"; then exit status 1.
// Anything else (another exit status, a signal, a short or long reply, a size beyond the request's limit) means the
// picture could not be read.
// A request of kind KindStatus with frame, flags, pixels and byte count 0 asks how the decoder is boxed in; the
// reply is the metafile renderers' status reply ("KMFS", platform/MetafileProtocol.h).

#include <cstddef>
#include <cstdint>

#include "platform/LittleEndian.h"

namespace pictureprotocol {

inline constexpr char RequestMagic[4] = {'K', 'P', 'D', 'Q'};
inline constexpr char HeaderMagic[4] = {'K', 'P', 'D', 'H'};
inline constexpr char ErrorMagic[4] = {'K', 'P', 'D', 'E'};
inline constexpr std::size_t RequestHeaderSize = 32;
inline constexpr std::size_t ReplyHeaderSize = 28;
inline constexpr std::size_t ErrorHeaderSize = 8;
inline constexpr std::uint32_t MaxErrorBytes = 200;
inline constexpr std::uint8_t Go = 'G';

inline constexpr std::uint32_t KindTiff = 1;
inline constexpr std::uint32_t KindSvg = 2;
inline constexpr std::uint32_t KindHeif = 3;
inline constexpr std::uint32_t KindAvif = 4;
inline constexpr std::uint32_t KindJxl = 5;
inline constexpr std::uint32_t KindStatus = 6;

inline constexpr std::uint32_t FlagHeaderOnly = 1;
// The pixels as stored: the orientation the file records is not applied.
inline constexpr std::uint32_t FlagKeepOrientation = 2;

// The largest picture and file either side handles: 2^28 pixels (a decoded picture of 1 GiB), 1 GiB of file.
inline constexpr std::uint64_t MaxPixels = std::uint64_t(1) << 28;
inline constexpr std::uint64_t MaxInputBytes = std::uint64_t(1) << 30;
// Pages or images a file may claim.
inline constexpr std::uint32_t MaxFrames = 65535;

using littleendian::GetU32;
using littleendian::GetU64;
using littleendian::PutU32;
using littleendian::PutU64;

// Whether a picture of width x height is within limit (itself at most MaxPixels): both sides at least 1.
inline bool SizeAllowed(std::uint64_t width, std::uint64_t height, std::uint64_t limit) {
  return width >= 1 && height >= 1 && width <= limit && height <= limit && width * height <= limit &&
         limit <= MaxPixels;
}

}  // namespace pictureprotocol
