// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Metafile bytes written field by field for the header and child-process tests (the rendering tests use files that
// libUEMF writes instead). Layouts as in platform/Metafile.cpp's comments.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "platform/Metafile.h"
#include "platform/Stream.h"

namespace metafiletest {

using Bytes = std::vector<std::uint8_t>;

// size bytes of v at at, little-endian, growing b as needed; sizes beyond 8 write zeros past the eighth byte.
inline void Put(Bytes& b, std::size_t at, std::uint64_t v, int size) {
  if (b.size() < at + size) b.resize(at + size);
  for (int i = 0; i < size; ++i) b[at + i] = i < 8 ? static_cast<std::uint8_t>(v >> (8 * i)) : 0;
}

// A request on the renderer's pipe: "KMFQ", kind, the size asked for, the byte count, then the metafile.
inline Bytes RenderRequest(std::uint32_t kind, std::uint32_t width, std::uint32_t height, const Bytes& metafile) {
  Bytes request = {'K', 'M', 'F', 'Q'};
  Put(request, 4, kind, 4);
  Put(request, 8, width, 4);
  Put(request, 12, height, 4);
  Put(request, 16, metafile.size(), 8);
  request.insert(request.end(), metafile.begin(), metafile.end());
  return request;
}

struct Rect32 {
  std::int32_t Left, Top, Right, Bottom;
};

// An EMF of a header record (88 bytes) and an EOF record (20 bytes), padded with zeros to fileSize when that is
// larger; the header's file size field says fileSize (108 when 0).
inline Bytes Emf(Rect32 bounds, Rect32 frame, std::uint32_t fileSize = 0) {
  Bytes b(88);
  Put(b, 0, 1, 4);
  Put(b, 4, 88, 4);
  const std::int32_t* r = &bounds.Left;
  for (int i = 0; i < 4; ++i) Put(b, 8 + 4 * i, std::uint32_t(r[i]), 4);
  r = &frame.Left;
  for (int i = 0; i < 4; ++i) Put(b, 24 + 4 * i, std::uint32_t(r[i]), 4);
  Put(b, 40, 0x464D4520, 4);
  Put(b, 44, 0x10000, 4);
  Put(b, 52, 2, 4);
  Put(b, 72, 1024, 4);
  Put(b, 76, 768, 4);
  Put(b, 80, 271, 4);
  Put(b, 84, 203, 4);
  Put(b, 88, 14, 4);  // EMR_EOF
  Put(b, 92, 20, 4);
  Put(b, 96, 0, 12);
  if (fileSize == 0) fileSize = static_cast<std::uint32_t>(b.size());
  if (b.size() < fileSize) b.resize(fileSize);
  Put(b, 48, fileSize, 4);
  return b;
}

// A WMF record: size in words, function, parameters (16-bit words, already in the file's last-to-first order).
inline void Record(Bytes& b, std::uint16_t function, std::initializer_list<int> params) {
  const std::size_t at = b.size();
  Put(b, at, 3 + params.size(), 4);
  Put(b, at + 4, function, 2);
  std::size_t p = at + 6;
  for (int v : params) {
    Put(b, p, std::uint16_t(v), 2);
    p += 2;
  }
}

// The 18-byte WMF header (its size field says 9 words: writers disagree, readers must not trust it).
inline Bytes WmfHeader() {
  Bytes b;
  Put(b, 0, 1, 2);
  Put(b, 2, 9, 2);
  Put(b, 4, 0x0300, 2);
  Put(b, 6, 9, 4);
  b.resize(18);  // objects, largest record, parameters: 0
  return b;
}

// A placeable header (checksum right unless told otherwise) followed by body.
inline Bytes Placeable(int left, int top, int right, int bottom, int inch, const Bytes& body, int checksumDelta = 0) {
  Bytes b;
  Put(b, 0, 0x9AC6CDD7, 4);
  Put(b, 6, std::uint16_t(left), 2);
  Put(b, 8, std::uint16_t(top), 2);
  Put(b, 10, std::uint16_t(right), 2);
  Put(b, 12, std::uint16_t(bottom), 2);
  Put(b, 14, std::uint16_t(inch), 2);
  Put(b, 16, 0, 4);
  std::uint16_t sum = 0;
  for (int i = 0; i < 10; ++i) sum = static_cast<std::uint16_t>(sum ^ (b[2 * i] | b[2 * i + 1] << 8));
  Put(b, 20, std::uint16_t(sum + checksumDelta), 2);
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

inline constexpr std::uint16_t kEof = 0x0000, kSetWindowOrg = 0x020B, kSetWindowExt = 0x020C, kSetMapMode = 0x0103;

// A metafile of bytes that draws with rendering.
inline std::unique_ptr<TMetafile> Load(const Bytes& bytes, const TMetafileRendering& rendering = {}) {
  TMemoryStream stream;
  if (!bytes.empty()) stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  stream.SetPosition(0);
  auto metafile = std::make_unique<TMetafile>();
  metafile->SetMetafileRendering(rendering);
  metafile->LoadFromStream(stream);
  return metafile;
}

}  // namespace metafiletest
