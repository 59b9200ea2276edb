// SPDX-License-Identifier: GPL-2.0-or-later
#include "gifimage/format/LZWEncoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "gifimage/common/Errors.h"
#include "gifimage/format/LZWEncoderDetail.h"

namespace lzw_detail {

// ---- TGIFStream / TGIFWriter ----

std::int64_t TGIFStream::Read(void*, std::int64_t) { throw Exception(sInvalidStream); }
std::int64_t TGIFStream::Write(const void*, std::int64_t) { throw Exception(sInvalidStream); }
std::int64_t TGIFStream::Seek(std::int64_t, TSeekOrigin) { throw Exception(sInvalidStream); }
void TGIFStream::SetSize(std::int64_t) { throw Exception(sInvalidStream); }

std::int64_t TGIFWriter::Write(const void* buffer, std::int64_t count) {
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  for (std::int64_t i = 0; i < count; ++i) WriteByte(bytes[i]);
  return std::max<std::int64_t>(count, 0);
}

void TGIFWriter::FlushBlock() {
  // The buffer is free again even when the write fails, so finishing after an error writes nothing twice.
  buffer_[0] = 255;
  count_ = 1;
  stream_.WriteBuffer(buffer_, 256);
}

// count_ includes the length byte at index 0, so ten waiting bytes give count_ 11, a length byte
// of 10 and an 11-byte write. With nothing waiting, or on a second call, it writes nothing.
void TGIFWriter::Finish() {
  if (count_ <= 1) return;
  const int size = count_;
  buffer_[0] = static_cast<std::uint8_t>(size - 1);
  count_ = 1;
  stream_.WriteBuffer(buffer_, size);
}

// ---- THashTable ----

void THashTable::Reset() { std::fill(slots_, slots_ + kSlots, 0xFFFFFFFFu); }

namespace {
constexpr bool IsEmpty(std::uint32_t slot) { return (slot >> 12) == 0xFFFFF; }
}  // namespace

// Does not look for an existing copy of key: a duplicate would take a further slot, and FindEntry
// would keep answering with the first one.
bool THashTable::AddEntry(std::uint32_t key, int code) {
  int s = Hash(key);
  for (int probes = 0; probes < kSlots; ++probes, s = NextSlot(s)) {
    if (IsEmpty(slots_[s])) {
      slots_[s] = (key << 12) | (static_cast<std::uint32_t>(code) & 4095);
      return true;
    }
  }
  return false;
}

int THashTable::FindEntry(std::uint32_t key) const {
  int s = Hash(key);
  for (int probes = 0; probes < kSlots; ++probes, s = NextSlot(s)) {
    const std::uint32_t slot = slots_[s];
    // An empty slot proves the key absent, because AddEntry takes the first empty slot of the same
    // sequence and entries are never removed singly.
    if (IsEmpty(slot)) return -1;
    if ((slot >> 12) == key) return static_cast<int>(slot & 4095);
  }
  return -1;
}

// ---- TLZWDictionary ----

TLZWDictionary::TLZWDictionary() {
  std::fill(slots_, slots_ + kSlots, kEmpty);
  used_.reserve(4096);
}

// Must directly follow the Find that missed this key, since Store writes to the slot remembered in
// free_.
bool TLZWDictionary::AddMissed(std::uint32_t key, int code) {
  int h = static_cast<int>(((key >> 4) ^ key) % THashTable::kSlots);
  // No doubling leads back to slot 0, so only the first key hashing there can occupy it. Later
  // ones continue at slot 8008 and count against that slot's cycle.
  if (h == 0) {
    if (!zeroTaken_) {
      zeroTaken_ = true;
      Store(key, code);
      return true;
    }
    h = THashTable::kSlots - 1;
  }
  const TCycles& cycles = Cycles();
  const int cycle = cycles.Of[h];
  // A probe started anywhere in a cycle visits all of it, so a count per cycle is enough to know
  // whether an empty slot is left; which slots are taken does not matter.
  if (taken_[cycle] == cycles.Size[cycle]) return false;
  ++taken_[cycle];
  Store(key, code);
  return true;
}

void TLZWDictionary::Reset() {
  for (std::uint32_t s : used_) slots_[s] = kEmpty;
  used_.clear();
  zeroTaken_ = false;
  std::fill(std::begin(taken_), std::end(taken_), 0);
}

const TLZWDictionary::TCycles& TLZWDictionary::Cycles() {
  static const TCycles cycles = [] {
    TCycles c;
    int count = 0;
    std::vector<bool> seen(THashTable::kSlots);
    for (int s = 1; s < THashTable::kSlots; ++s) {
      if (seen[static_cast<std::size_t>(s)]) continue;
      // Follows one cycle until it closes: from 1 it goes 1, 2, 4, ... 4096, 183 (8192 - 8009),
      // and so on back to 1.
      for (int t = s; !seen[static_cast<std::size_t>(t)]; t = 2 * t % THashTable::kSlots) {
        seen[static_cast<std::size_t>(t)] = true;
        c.Of[t] = static_cast<std::uint8_t>(count);
        ++c.Size[count];
      }
      ++count;
    }
    return c;
  }();
  return cycles;
}

// ---- TGIFEncoder ----

void TGIFEncoder::Encode(TStream& stream, const TEncodeSource& source) {
  // Checked before the first write, so a refused source leaves the stream untouched.
  if (source.BitsPerPixel > 8) throw EInvalidArgument("Bits per pixel above 8");
  colorLimit_ = source.ColorLimit;
  bitsPerPixel_ = std::max(source.BitsPerPixel, 2);
  width_ = source.Width;
  height_ = source.Height;
  interlaced_ = source.Interlaced;
  pixels_ = source.Pixels;

  initialBitsPerCode_ = bitsPerPixel_ + 1;
  const std::uint8_t minCodeSize = static_cast<std::uint8_t>(bitsPerPixel_);
  stream.WriteBuffer(&minCodeSize, 1);

  // With 8 bits per pixel, codes start 9 bits wide (largest 511), clear is 256, end is 257 and the
  // first table code is 258.
  bitsPerCode_ = initialBitsPerCode_;
  maxCode_ = (1 << bitsPerCode_) - 1;
  clearCode_ = 1 << bitsPerPixel_;
  endCode_ = clearCode_ + 1;
  baseCode_ = clearCode_ + 2;
  accumulator_ = 0;
  bitCount_ = 0;
  clearFlag_ = false;

  // An empty picture skips EncodePixels but still gets the code size byte, an end code and the
  // terminator.
  const bool any = pixels_ != nullptr && width_ > 0 && height_ > 0;

  writer_ = std::make_unique<TGIFWriter>(stream);
  try {
    if (any) EncodePixels();
    EmitCode(endCode_);
  } catch (...) {
    // Whatever whole bytes were produced are still written; the first error is the one reported.
    try {
      writer_->Finish();
    } catch (...) {
    }
    writer_.reset();
    throw;
  }
  writer_->Finish();
  writer_.reset();
  // Goes straight to the stream after Finish; through the writer it would become data inside a
  // sub-block.
  const std::uint8_t terminator = 0;
  stream.WriteBuffer(&terminator, 1);
}

void TGIFEncoder::EmitCode(int code) { PutCode(code); }

void TGIFEncoder::FlushBits() {
  // The last byte is padded with zero bits. bitCount_ may end below zero (3 waiting bits leave
  // -5), so nothing may be packed after this until Encode sets it to 0 again.
  while (bitCount_ > 0) {
    writer_->WriteByte(static_cast<std::uint8_t>(accumulator_));
    accumulator_ >>= 8;
    bitCount_ -= 8;
  }
}

void TGIFEncoder::EmitClear() {
  // Set before the code goes out because TLZWEncoder::EmitCode reads the flag to return to the
  // initial width once the clear code is packed.
  clearFlag_ = true;
  EmitCode(clearCode_);
}

template <class Fn>
void TGIFEncoder::WalkPixels(Fn&& fn) {
  const std::size_t width = static_cast<std::size_t>(width_);
  auto stretch = [&](const std::uint8_t* first, std::size_t count) {
    std::size_t good = count;
    // A byte is below any limit of 256 or more, and such a limit would not fit the 8-bit
    // comparison value. A negative limit acts as 0 and refuses each pixel.
    if (colorLimit_ < 256) {
      const auto limit = static_cast<std::uint8_t>(std::max(colorLimit_, 0));
      good = static_cast<std::size_t>(
          std::find_if(first, first + count, [limit](std::uint8_t c) { return c >= limit; }) - first);
    }
    if (good > 0) fn(first, good);
    if (good < count) RaiseGIFError(sColorNotInTable);
  };
  if (!interlaced_) {
    stretch(pixels_, width * static_cast<std::size_t>(height_));
    return;
  }
  // Passes: every 8th row from 0, every 8th from 4, every 4th from 2, every 2nd from 1.
  static constexpr int kStep[4] = {8, 8, 4, 2};
  // Five rows, for example, are walked as 0, 4, 2, 1, 3.
  static constexpr int kStart[4] = {0, 4, 2, 1};
  for (int pass = 0; pass < 4; ++pass)
    for (int row = kStart[pass]; row < height_; row += kStep[pass])
      stretch(pixels_ + static_cast<std::size_t>(row) * width, width);
}

// ---- TLZWEncoder ----

TLZWEncoder::TLZWEncoder() = default;
TLZWEncoder::~TLZWEncoder() = default;

// Packs the code at the current width, then sets the width for the next one. At 8 bits per pixel,
// the code sent while nextFree_ is 512 still takes 9 bits and the next takes 10, in step with a
// decoder whose table trails by one entry.
void TLZWEncoder::EmitCode(int code) {
  PutCode(code);
  if (nextFree_ > maxCode_ || clearFlag_) {
    if (clearFlag_) {
      bitsPerCode_ = initialBitsPerCode_;
      maxCode_ = (1 << bitsPerCode_) - 1;
      clearFlag_ = false;
    } else {
      ++bitsPerCode_;
      // nextFree_ stops at 4095, so a limit of 4096 keeps the width from ever reaching 13 bits.
      maxCode_ = bitsPerCode_ == 12 ? 4096 : (1 << bitsPerCode_) - 1;
    }
  }
}

void TLZWEncoder::EmitClear() {
  TGIFEncoder::EmitClear();
  table_->Reset();
  nextFree_ = clearCode_ + 2;
}

void TLZWEncoder::EncodePixels() {
  // Frees the dictionary on return and on an exception from the walk or the writer alike.
  struct Release {
    std::unique_ptr<TLZWDictionary>& table;
    ~Release() { table.reset(); }
  } release{table_};
  table_ = std::make_unique<TLZWDictionary>();
  TLZWDictionary& table = *table_;
  EmitClear();
  // Code of the string matched so far, -1 before the first pixel. It survives from one stretch to
  // the next, so strings run across interlaced rows.
  int prefix = -1;
  WalkPixels([&](const std::uint8_t* p, std::size_t count) {
    const std::uint8_t* const end = p + count;
    if (prefix < 0) prefix = *p++;
    while (p < end) {
      const int c = *p++;
      const std::uint32_t key = static_cast<std::uint32_t>(prefix) * 256 + static_cast<std::uint32_t>(c);
      const int found = table.Find(key);
      if (found >= 0) {
        prefix = found;
        continue;
      }
      // Sent before nextFree_ moves, as EmitCode derives the width from it. Four pixels of value 7
      // at 8 bits give the codes 7, 258, 7.
      EmitCode(prefix);
      prefix = c;
      if (nextFree_ < 4095) {
        // A key that THashTable could not store is simply not kept: the decoder still assigns the code, the
        // encoder just never uses it.
        table.AddMissed(key, nextFree_);
        ++nextFree_;
      } else {
        // The pending key is dropped with the old table; prefix already holds c, which starts the
        // first string of the new one.
        EmitClear();
      }
    }
  });
  EmitCode(prefix);
}

// ---- TRLEEncoder ----

std::int64_t TriangleCodes(std::int64_t count, std::int64_t limit) {
  // Pixels covered by one full round of runs 1..limit; limit must be at least 1. For count 10 and
  // limit 3 a round is 6 pixels in 3 codes, and the remaining 4 need 3 more, so the result is 6.
  const std::int64_t per = limit * (limit + 1) / 2;
  std::int64_t total = 0;
  if (count >= per) {
    total += count / per * limit;
    count %= per;
  }
  if (count > 0) {
    // Only a starting guess; the integer loops settle on the smallest n with n(n+1)/2 >= count,
    // whatever the rounding.
    auto n = static_cast<std::int64_t>(std::sqrt(static_cast<double>(count)));
    while (n > 0 && n * (n + 1) >= 2 * count) --n;
    while (n * (n + 1) < 2 * count) ++n;
    total += n;
  }
  return total;
}

void TRLEEncoder::EmitClear() {
  nextBump_ = bumpStart_;
  clearLimit_ = clearStart_;
  codesSinceClear_ = 0;
  runTableLength_ = 0;
  TGIFEncoder::EmitClear();
  // Reset last, because the clear code itself must go out at the old width.
  bitsPerCode_ = initialBitsPerCode_;
}

// A code that makes the decoder add a table entry; the width follows the decoder's.
void TRLEEncoder::EmitCounted(int code) {
  clearFlag_ = false;
  PutCode(code);  // EmitCode, which this encoder does not override, without the indirect call per code
  ++codesSinceClear_;
  // At 8 bits per pixel the width grows after 255, 767 and 1791 counted codes. The next step would
  // be 3839, but the clear at maxCodes_ (3837) comes first.
  if (codesSinceClear_ >= nextBump_) {
    ++bitsPerCode_;
    nextBump_ += 1 << (bitsPerCode_ - 1);
  }
  if (codesSinceClear_ >= clearLimit_) EmitClear();
}

void TRLEEncoder::RestoreClearLimit() {
  clearLimit_ = clearStart_;
  if (codesSinceClear_ >= clearStart_) EmitClear();
}

// The decoder's table holds no run of the run pixel yet: a literal, then base, base+1, ... which the decoder
// expands to runs of 1, 2, 3, ... pixels.
void TRLEEncoder::FlushRunFresh(std::int64_t count) {
  // Without this the clear at clearStart_ would cut off a long run while its codes are still
  // getting longer.
  LiftClearLimit();
  runTablePixel_ = runPixel_;
  int n = 1;
  while (count > 0) {
    if (n == 1) {
      runTableLength_ = 1;
      EmitCounted(runPixel_);
      count -= 1;
    } else if (n <= count) {
      // Stored before the code is sent, since EmitCounted may clear and must then leave the length
      // at 0. Ten pixels at 8 bits become the literal, 258, 259, 260.
      runTableLength_ = n;
      EmitCounted(baseCode_ + n - 2);
      count -= n;
    } else {
      // The closing shorter code also makes the decoder add an entry, one pixel longer than the
      // previous run.
      ++runTableLength_;
      EmitCounted(count == 1 ? runPixel_ : baseCode_ + static_cast<int>(count) - 2);
      break;
    }
    // A clear inside EmitCounted emptied the decoder's table, so the runs start over from a
    // literal.
    n = codesSinceClear_ == 0 ? 1 : n + 1;
  }
  RestoreClearLimit();
}

void TRLEEncoder::FlushRunPlain(std::int64_t count) {
  // Compares a clear plus growing runs with plain literals: 4 pixels stay literals (4 codes either
  // way), 5 pixels take a clear and 3 codes.
  if (TriangleCodes(count, maxCodes_) + 1 < count) {
    EmitClear();
    FlushRunFresh(count);
    return;
  }
  for (std::int64_t i = 0; i < count; ++i) EmitCounted(runPixel_);
}

// Runs of the run pixel up to runTableLength_ exist: repeat the longest, then one code for what is left.
void TRLEEncoder::FlushRunTable(std::int64_t count) {
  // Copied because a clear during the repeats zeroes runTableLength_. With length 4, ten pixels
  // cost two repeats and one code for the last 2.
  const int length = runTableLength_;
  std::int64_t repeats = count / length;
  std::int64_t leftover = count % length;
  std::int64_t leftoverCodes = leftover > 0 ? 1 : 0;
  // The table would fill up midway: only the repeats that fit are sent, the last of them triggers
  // the clear, and the rest is costed as a fresh run.
  if (codesSinceClear_ + repeats + leftoverCodes > maxCodes_) {
    repeats = maxCodes_ - codesSinceClear_;
    leftover = count - repeats * length;
    leftoverCodes = 1 + TriangleCodes(leftover, maxCodes_);
  }
  if (1 + TriangleCodes(count, maxCodes_) < repeats + leftoverCodes) {
    EmitClear();
    FlushRunFresh(count);
    return;
  }
  LiftClearLimit();
  for (std::int64_t i = 0; i < repeats; ++i) EmitCounted(baseCode_ + length - 2);
  if (leftover > 0) {
    // Set when the last repeat caused a clear; the run codes no longer exist, so what is left must
    // rebuild them.
    if (clearFlag_) {
      FlushRunFresh(leftover);
    } else {
      EmitCounted(leftover == 1 ? runPixel_ : baseCode_ + static_cast<int>(leftover) - 2);
    }
  }
  RestoreClearLimit();
}

void TRLEEncoder::FlushRun(std::int64_t count) {
  if (count == 1) {
    EmitCounted(runPixel_);
  } else if (clearFlag_) {
    FlushRunFresh(count);
  } else if (runTableLength_ >= 2 && runTablePixel_ == runPixel_) {
    FlushRunTable(count);
  } else {
    FlushRunPlain(count);
  }
}

void TRLEEncoder::EncodePixels() {
  bumpStart_ = clearCode_ - 1;
  clearStart_ = bitsPerPixel_ <= 3 ? 9 : clearCode_ - 2;
  maxCodes_ = 4095 - baseCode_;
  EmitClear();
  std::int64_t runLength = 0;
  // Matches no pixel value, so the first pixel opens a run; runLength 0 keeps the flush below from
  // sending one before it.
  runPixel_ = -1;
  WalkPixels([&](const std::uint8_t* p, std::size_t count) {
    const std::uint8_t* const end = p + count;
    while (p < end) {
      const int c = *p;
      if (c == runPixel_) {
        const std::uint8_t* q = p + 1;
        while (q < end && *q == c) ++q;
        runLength += q - p;
        p = q;
        continue;
      }
      if (runLength > 0) FlushRun(runLength);
      runPixel_ = c;
      runLength = 1;
      ++p;
    }
  });
  // The walk flushes a run only when the value changes, so the last one is still pending here.
  FlushRun(runLength);
}

}  // namespace lzw_detail

// ---- entry points ----

void CompressLZW(TStream& stream, const TEncodeSource& source) {
  lzw_detail::TLZWEncoder encoder;
  encoder.Encode(stream, source);
}

void CompressRLE(TStream& stream, const TEncodeSource& source) {
  lzw_detail::TRLEEncoder encoder;
  encoder.Encode(stream, source);
}
