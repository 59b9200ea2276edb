// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Internals of the LZW and RLE encoders, exposed to the tests: the sub-block writer, the dictionaries and the
// encoder classes behind CompressLZW and CompressRLE.

#include <cstdint>
#include <memory>
#include <vector>

#include "gifimage/format/LZWEncoder.h"
#include "platform/Stream.h"

namespace lzw_detail {

// A stream that only writes, as sub-blocks. Reading, seeking and sizing raise Exception "Invalid stream
// operation"; so does writing through a plain TGIFStream. The output stream is borrowed.
class TGIFStream : public TStream {
 public:
  explicit TGIFStream(TStream& stream) : stream_(stream) {}
  std::int64_t Read(void* buffer, std::int64_t count) override;
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  void SetSize(std::int64_t size) override;

 protected:
  TStream& stream_;
  // Byte 0 is the sub-block's length byte, bytes 1-255 its data; count_ is the index of the next free byte.
  std::uint8_t buffer_[256] = {};
  int count_ = 1;
};

// Cuts the bytes written to it into sub-blocks: a full one (length 255) as soon as 255 bytes wait, the rest as one
// shorter sub-block when finished. It never writes a zero-length sub-block; the terminator is the caller's.
class TGIFWriter : public TGIFStream {
 public:
  using TGIFStream::TGIFStream;
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  void WriteByte(std::uint8_t value) {
    buffer_[count_++] = value;
    if (count_ == 256) FlushBlock();
  }
  // Writes the bytes still waiting, if any, as one sub-block.
  void Finish();

 private:
  void FlushBlock();
};

// The LZW dictionary: key (prefix code x 256 + pixel, 20 bits) to code (12 bits), open addressing in 8009 slots
// of key x 4096 + code. A slot whose upper 20 bits are all ones is empty; no real key has them (prefixes stay
// below 4095).
class THashTable {
 public:
  static constexpr int kSlots = 8009;
  THashTable() { Reset(); }
  void Reset();
  // False when the key's probe sequence holds no empty slot; the key is then not stored. The sequence visits
  // only about half of the slots, so a crafted set of keys can fill it before the dictionary is full.
  bool AddEntry(std::uint32_t key, int code);
  // The code stored for key, or -1.
  int FindEntry(std::uint32_t key) const;

 private:
  static int Hash(std::uint32_t key) { return static_cast<int>(((key >> 4) ^ key) % kSlots); }
  // 2s mod 8009, and 8008 after 0.
  static int NextSlot(int s) {
    s = s == 0 ? -1 : s - (kSlots - s);
    return s < 0 ? s + kSlots : s;
  }
  std::uint32_t slots_[kSlots];
};

// The LZW encoder's dictionary. It answers exactly as a THashTable would, including the rare key that THashTable
// cannot store because every slot of its probe sequence is taken (the encoder's output depends on that), but
// looks keys up faster: through a sparse power-of-two table, at most a quarter full, so a probe rarely goes past
// the first slot. THashTable's refusals are predicted by counting: its probe sequence from slot s visits s, 2s,
// 4s, ... mod 8009, which is the cycle of s under doubling (slot 0 goes on to 8008 and joins that cycle), and an
// add fails exactly when that whole cycle is occupied.
class TLZWDictionary {
 public:
  TLZWDictionary();
  // The code stored for key, or -1; a miss remembers the slot where the key would go.
  int Find(std::uint32_t key) {
    std::uint32_t s = (key * 0x9E3779B1u) >> (32 - kBits);
    for (;;) {
      const std::uint32_t slot = slots_[s];
      if (slot == kEmpty) {
        free_ = s;
        return -1;
      }
      if ((slot >> 12) == key) return static_cast<int>(slot & 4095);
      s = (s + 1) & (kSlots - 1);
    }
  }
  // Stores the key of the last Find, which missed, when THashTable would have found room for it; false when not.
  bool AddMissed(std::uint32_t key, int code);
  // Empties the dictionary; costs one store per key held.
  void Reset();

 private:
  static constexpr int kBits = 14;
  static constexpr std::uint32_t kSlots = 1u << kBits;
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;  // no key reaches 2^20 - 1 (prefixes stay below 4095)
  static constexpr int kMaxCycles = 8;
  // The cycles of doubling mod 8009 among slots 1..8008 (two of 4004, 8009 being prime); built once.
  struct TCycles {
    std::uint8_t Of[THashTable::kSlots] = {};
    int Size[kMaxCycles] = {};
  };
  static const TCycles& Cycles();
  void Store(std::uint32_t key, int code) {
    slots_[free_] = (key << 12) | (static_cast<std::uint32_t>(code) & 4095);
    used_.push_back(free_);
  }

  std::uint32_t slots_[kSlots];
  std::uint32_t free_ = 0;
  std::vector<std::uint32_t> used_;  // slots filled since the last reset
  bool zeroTaken_ = false;
  int taken_[kMaxCycles] = {};  // slots of each cycle THashTable would have filled
};

// The work shared by both encoders: bit packing, clear codes, the pixel walk.
class TGIFEncoder {
 public:
  virtual ~TGIFEncoder() = default;
  // Writes the minimum code size byte, the codes in sub-blocks and the terminator. On "Color not in color table"
  // or a write error the whole bytes produced so far (sub-blocks included) stay written, without terminator.
  void Encode(TStream& stream, const TEncodeSource& source);

 protected:
  virtual void EmitCode(int code);
  virtual void EmitClear();
  virtual void EncodePixels() = 0;

  // The packing of EmitCode, least significant bit first through the 32-bit accumulator, one byte at a time
  // into the writer; the end code also flushes the partial byte.
  void PutCode(int code) {
    if (bitCount_ > 0) {
      accumulator_ = (static_cast<std::uint32_t>(code) << bitCount_) | (accumulator_ & ((1u << bitCount_) - 1));
    } else {
      accumulator_ = static_cast<std::uint32_t>(code);
    }
    bitCount_ += bitsPerCode_;
    while (bitCount_ >= 8) {
      writer_->WriteByte(static_cast<std::uint8_t>(accumulator_));
      accumulator_ >>= 8;
      bitCount_ -= 8;
    }
    if (code == endCode_) FlushBits();
  }
  void FlushBits();

  // Hands the pixels to fn(first, count) in walk order, as stretches of consecutive pixels: the whole picture,
  // or one row at a time in pass order when interlaced. A pixel not below the colour limit ends the walk with
  // "Color not in color table" once the pixels before it have been handed over.
  template <class Fn>
  void WalkPixels(Fn&& fn);

  int colorLimit_ = 0;
  int bitsPerPixel_ = 0;
  int width_ = 0, height_ = 0;
  bool interlaced_ = false;
  const std::uint8_t* pixels_ = nullptr;
  std::unique_ptr<TGIFWriter> writer_;
  std::uint32_t accumulator_ = 0;
  int bitCount_ = 0;
  bool clearFlag_ = false;  // set right after a clear code went out
  int bitsPerCode_ = 0;
  int initialBitsPerCode_ = 0;
  int maxCode_ = 0;
  int clearCode_ = 0, endCode_ = 0, baseCode_ = 0;
};

class TLZWEncoder : public TGIFEncoder {
 public:
  TLZWEncoder();
  ~TLZWEncoder() override;

 protected:
  void EmitCode(int code) override;
  void EmitClear() override;
  void EncodePixels() override;

 private:
  int nextFree_ = 0;
  std::unique_ptr<TLZWDictionary> table_;
};

class TRLEEncoder : public TGIFEncoder {
 protected:
  void EmitClear() override;
  void EncodePixels() override;

 private:
  void EmitCounted(int code);
  void LiftClearLimit() { clearLimit_ = maxCodes_; }
  void RestoreClearLimit();
  void FlushRunFresh(std::int64_t count);
  void FlushRunPlain(std::int64_t count);
  void FlushRunTable(std::int64_t count);
  void FlushRun(std::int64_t count);

  int maxCodes_ = 0;    // codes a decoder's table takes between two clears
  int bumpStart_ = 0;   // counted codes after a clear at which the width first grows
  int clearStart_ = 0;  // counted codes after which a clear keeps codes short
  int runPixel_ = -1;
  int runTableLength_ = 0;  // runs of 2..this length of runTablePixel_ exist as codes base..base+length-2
  int runTablePixel_ = 0;
  int codesSinceClear_ = 0;
  int clearLimit_ = 0;
  int nextBump_ = 0;
};

// The number of codes for count pixels when runs of 1..limit pixels are available, the longest first.
std::int64_t TriangleCodes(std::int64_t count, std::int64_t limit);

}  // namespace lzw_detail
