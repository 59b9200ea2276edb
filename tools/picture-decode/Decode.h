// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The decoding of one TIFF, SVG, HEIF, AVIF or JPEG XL file, apart from the pipes of korvana-picture-decode
// (DecoderMain.cpp), so that the fuzz targets run the same code in-process. Each kind reads what the file says of
// its size first and asks the sink whether to go on (the parent checks its limit there) before it takes memory
// for the pixels.
//
// Libraries and their licences (the program is distributed as GPL-3.0, which all of them join):
//   TIFF    libtiff (libtiff licence, BSD-style), with its codecs (zlib, libjpeg-turbo, libdeflate, zstd, xz, jbig
//           (GPL-2.0-or-later), LERC (Apache-2.0), libwebp);
//   SVG     librsvg (LGPL-2.1-or-later) and cairo;
//   HEIF    libheif (LGPL-3.0-or-later) with libde265 (HEVC, LGPL-3.0-or-later) and libaom / dav1d (AV1, BSD-2);
//   AVIF    libavif (BSD-2) with dav1d, libaom and libgav1 (Apache-2.0);
//   JPEG XL libjxl (BSD-3) with highway (Apache-2.0), brotli (MIT) and lcms2 (MIT).
// Nothing here is GPL-2.0-only, so the program must never link libemf2svg or libUEMF (a test checks it).

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

struct TDecodeRequest {
  std::uint32_t Kind = 0;  // pictureprotocol::KindTiff ... KindJxl
  std::uint32_t Frame = 0;
  bool HeaderOnly = false;
  // The pixels as stored, the orientation the file records (TIFF's tag, HEIF's and AVIF's irot and imir, JPEG XL's
  // header) left unapplied; by default the picture comes upright.
  bool KeepOrientation = false;
  // Width x height at most this (pictureprotocol::SizeAllowed); larger files are refused before decoding.
  std::uint64_t MaxPixels = 0;
  const std::uint8_t* Bytes = nullptr;
  std::size_t Size = 0;
};

struct TPictureInfo {
  std::uint32_t Width = 0;
  std::uint32_t Height = 0;
  std::uint32_t Frames = 1;
};

// Where a decode goes. Header is called once, with the size of the frame asked for, before its pixels are
// decoded; false stops the decode there (the parent refused it, or the request was for the header alone). Rows
// takes the next `rows` rows, top to bottom, Width * 4 bytes each of blue, green, red, alpha (straight alpha);
// false abandons the decode.
class TDecodeSink {
 public:
  virtual ~TDecodeSink() = default;
  virtual bool Header(const TPictureInfo& info) = 0;
  virtual bool Rows(const std::uint8_t* bgra, std::uint32_t rows) = 0;
};

// A file the decoder refuses, with one line of why (it goes back to the parent).
class EDecodeRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Decodes request into sink; throws EDecodeRefused for a file it cannot decode (a damaged file, a frame it does not
// have, a size beyond the limit, a codec this build lacks). Returns false when the sink stopped it.
bool DecodePicture(const TDecodeRequest& request, TDecodeSink& sink);

// Each kind on its own (DecodePicture dispatches).
bool DecodeTiff(const TDecodeRequest& request, TDecodeSink& sink);
bool DecodeSvg(const TDecodeRequest& request, TDecodeSink& sink);
bool DecodeHeif(const TDecodeRequest& request, TDecodeSink& sink);
bool DecodeAvif(const TDecodeRequest& request, TDecodeSink& sink);
bool DecodeJxl(const TDecodeRequest& request, TDecodeSink& sink);

// Loads what the libraries of kind read from the file system on first use (fontconfig and a font for SVG text,
// libheif's and libavif's codecs), before the box closes; any other kind: all of them.
void WarmUpDecoders(std::uint32_t kind);

// The libraries, their versions and licences, and the codecs they decode with, e.g.
// "libtiff 4.5.0 (libtiff licence); librsvg 2.54.7 (LGPL-2.1-or-later); libheif 1.15.1 (LGPL-3.0-or-later,
// decodes HEVC, AV1); ...".
std::string DecoderLibraries();

// The picture of width x height BGRA pixels turned upright as an Exif-style orientation says (1 as stored, 2
// mirrored left to right, 3 turned half round, 4 mirrored top to bottom, 5 transposed, 6 turned a quarter
// clockwise, 7 transversed, 8 turned a quarter anticlockwise; anything else as 1); width and height become the
// result's (swapped for 5 to 8).
std::vector<std::uint8_t> Orient(std::vector<std::uint8_t> bgra, std::uint32_t& width, std::uint32_t& height,
                                 int orientation);
// The size a picture of width x height has once turned as orientation says.
void OrientedSize(int orientation, std::uint32_t& width, std::uint32_t& height);

// Straight alpha from the premultiplied pixels some libraries give: each colour times 255 / alpha, rounded; alpha 0
// leaves black.
void Unpremultiply(std::uint8_t* bgra, std::size_t pixels);
