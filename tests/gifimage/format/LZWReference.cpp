// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/gifimage/format/LZWReference.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "gifimage/common/Errors.h"

namespace lzwref {
namespace {

// ---- decoder ----

constexpr int kTableSize = 4096;  // codes are at most 12 bits wide
constexpr int kStackSize = 8192;  // one code's string in reverse order; a chain never exceeds kTableSize steps
constexpr int kMaxMinCodeSize = 11;
// Two carried bytes, up to 255 bytes of the current sub-block, and slack so that a code's bits are always taken
// as one 3-byte little-endian window without a bounds test.
constexpr int kBufferSize = 2 + 255 + 3;

// One decoding, in three layers: ReadCode takes bits from the sub-blocks, DecodeStep turns a code into its string
// on the output stack, NextValue hands out one value at a time.
class TLZWDecoder {
 public:
  TLZWDecoder(TStream& stream, int minCodeSize, const TGIFWarningSink& warn)
      : stream_(stream),
        warn_(warn),
        minCodeSize_(minCodeSize),
        clear_(1 << minCodeSize),
        end_(clear_ + 1),
        nextFree_(clear_ + 2) {}

  // A value 0..4095, -1 when no data is left, -2 after the end code.
  int NextValue() { return sp_ > 0 ? stack_[--sp_] : DecodeStep(); }

 private:
  void Warn(const char* message) {
    if (warn_) warn_(message);
  }

  // Moves the unread bits of the buffer to its start and appends the next sub-block. False when the stream has
  // no length byte left.
  bool Refill() {
    std::uint8_t length = 0;
    if (stream_.Read(&length, 1) != 1) return false;
    buffer_[0] = buffer_[byteCount_ - 2];
    buffer_[1] = buffer_[byteCount_ - 1];
    int n = length;
    if (n == 0) {
      dataEnded_ = true;
    } else {
      const std::int64_t left = std::max<std::int64_t>(0, stream_.Size() - stream_.Position());
      if (n > left) {
        Warn(sOutOfData);
        n = static_cast<int>(left);
      }
      if (n > 0 && stream_.Read(buffer_ + 2, n) != n) RaiseGIFError(sOutOfData);
    }
    byteCount_ = n + 2;
    bitPos_ = bitPos_ - bitLimit_ + 16;
    bitLimit_ = byteCount_ * 8;
    return true;
  }

  // The next code of `width` bits, or -1. Once -1 has been returned the data is spent and -1 stays the answer, so
  // the under-run warning is given once per frame.
  int ReadCode(int width) {
    if (starting_) {
      starting_ = false;
      return clear_;
    }
    if (exhausted_) return -1;
    if (bitPos_ + width >= bitLimit_) {
      // Sub-blocks shorter than a code (legal, if rare) need more than one refill; the two carried bytes always
      // hold the fewer than 16 unread bits.
      do {
        if (dataEnded_) {
          if (bitPos_ >= bitLimit_) Warn(sDecoderUnderrun);
          exhausted_ = true;
          return -1;
        }
        if (!Refill()) {
          exhausted_ = true;
          return -1;
        }
      } while (bitPos_ + width > bitLimit_);
    }
    const int at = bitPos_ >> 3;
    const std::uint32_t window = buffer_[at] | (buffer_[at + 1] << 8) | (std::uint32_t{buffer_[at + 2]} << 16);
    const int code = static_cast<int>((window >> (bitPos_ & 7)) & ((1u << width) - 1));
    bitPos_ += width;
    return code;
  }

  // Entries below the clear code never change, and the object starts zeroed, so only the entries assigned since
  // the last reset need clearing; data that clears every few codes stays cheap.
  void ResetTables() {
    if (!tablesReady_) {
      for (int c = 0; c < clear_; ++c) suffix_[c] = static_cast<std::uint16_t>(c);
      tablesReady_ = true;
    }
    std::fill(suffix_ + clear_ + 2, suffix_ + nextFree_, 0);
    std::fill(prefix_ + clear_ + 2, prefix_ + nextFree_, 0);
    codeWidth_ = minCodeSize_ + 1;
    widthLimit_ = 2 * clear_;
    nextFree_ = clear_ + 2;
    sp_ = 0;
  }

  // Skips the sub-blocks after the end code, up to and including the terminator.
  void SkipRest() {
    std::uint8_t length = 0;
    while (stream_.Read(&length, 1) == 1 && length != 0) stream_.Seek(length, soCurrent);
  }

  int DecodeStep() {
    if (endSeen_) return -2;
    int code = ReadCode(codeWidth_);
    if (code < 0) return code;
    if (code == clear_) {
      ResetTables();
      do {
        code = ReadCode(codeWidth_);
      } while (code == clear_);
      // Returned as it is, even when negative, the end code or not yet defined.
      firstValue_ = code;
      prevCode_ = code;
      return code;
    }
    if (code == end_) {
      endSeen_ = true;
      if (!dataEnded_) SkipRest();
      return -2;
    }
    const int incoming = code;
    if (code >= nextFree_) {
      stack_[sp_++] = static_cast<std::uint16_t>(firstValue_);
      code = prevCode_;
    }
    // An acyclic chain visits each code at or above the clear code at most once.
    for (int steps = 0; code >= clear_; ++steps) {
      stack_[sp_++] = suffix_[code];
      if (prefix_[code] == code || steps >= kTableSize) RaiseGIFError(sDecodeCircular);
      code = prefix_[code];
    }
    firstValue_ = suffix_[code];
    stack_[sp_++] = static_cast<std::uint16_t>(firstValue_);
    if (nextFree_ < kTableSize) {
      prefix_[nextFree_] = static_cast<std::uint16_t>(prevCode_);
      suffix_[nextFree_] = static_cast<std::uint16_t>(firstValue_);
      ++nextFree_;
      // "Reached" is taken as at-or-above so that minimum code sizes 0 and 1, whose first free code already
      // sits at or past the first limit, still widen.
      if (nextFree_ >= widthLimit_ && widthLimit_ < kTableSize) {
        widthLimit_ *= 2;
        ++codeWidth_;
      }
    }
    prevCode_ = incoming;
    return stack_[--sp_];
  }

  TStream& stream_;
  const TGIFWarningSink& warn_;
  const int minCodeSize_;
  const int clear_;
  const int end_;
  int codeWidth_ = 0;
  int widthLimit_ = 0;
  int nextFree_;  // entries from here on are zero
  int firstValue_ = 0;
  int prevCode_ = 0;
  bool tablesReady_ = false;
  bool starting_ = true;
  bool dataEnded_ = false;
  bool endSeen_ = false;
  bool exhausted_ = false;
  int byteCount_ = 2;  // carried bytes included
  int bitPos_ = 0;     // bit 0 is the lowest bit of buffer_[0]
  int bitLimit_ = 0;
  int sp_ = 0;
  std::uint16_t prefix_[kTableSize] = {};
  std::uint16_t suffix_[kTableSize] = {};
  std::uint16_t stack_[kStackSize] = {};
  std::uint8_t buffer_[kBufferSize] = {};
};

// Stores values until the frame is full or the decoder has none left.
void Produce(TLZWDecoder& decoder, const TLZWDecodeTarget& target) {
  const std::size_t width = static_cast<std::size_t>(target.Width);
  if (!target.Interlaced) {
    const std::size_t count = width * static_cast<std::size_t>(target.Height);
    for (std::size_t i = 0; i < count; ++i) {
      const int v = decoder.NextValue();
      if (v < 0) return;
      target.Pixels[i] = static_cast<std::uint8_t>(v);
    }
    return;
  }
  int row = 0, step = 8, pass = 0;
  for (int filled = 0; filled < target.Height; ++filled) {
    std::uint8_t* out = target.Pixels + static_cast<std::size_t>(row) * width;
    for (std::size_t x = 0; x < width; ++x) {
      const int v = decoder.NextValue();
      if (v < 0) return;
      out[x] = static_cast<std::uint8_t>(v);
    }
    row += step;
    while (row >= target.Height) {
      if (pass > 0) step /= 2;
      ++pass;
      row = step / 2;
    }
  }
}

// ---- encoders ----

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

  // Moves to the next pixel of the walk; false when none follows. The caller has already taken the current one.
  bool AdvancePixel();
  std::uint8_t TakePixel();  // the current pixel, checked against the colour limit, then the position moves on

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
  const std::uint8_t* current_ = nullptr;
  std::int64_t pixelsLeft_ = 0;  // in the current row when interlaced, in the whole picture otherwise
  int row_ = 0;
  int pass_ = 0;
};

class TLZWEncoder : public TGIFEncoder {
 protected:
  void EmitCode(int code) override;
  void EmitClear() override;
  void EncodePixels() override;

 private:
  int nextFree_ = 0;
  std::unique_ptr<THashTable> table_;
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
    if (IsEmpty(slot)) return -1;
    if ((slot >> 12) == key) return static_cast<int>(slot & 4095);
  }
  return -1;
}

// ---- TGIFEncoder ----

void TGIFEncoder::Encode(TStream& stream, const TEncodeSource& source) {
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

  bitsPerCode_ = initialBitsPerCode_;
  maxCode_ = (1 << bitsPerCode_) - 1;
  clearCode_ = 1 << bitsPerPixel_;
  endCode_ = clearCode_ + 1;
  baseCode_ = clearCode_ + 2;
  accumulator_ = 0;
  bitCount_ = 0;
  clearFlag_ = false;

  const bool any = pixels_ != nullptr && width_ > 0 && height_ > 0;
  pixelsLeft_ = interlaced_ ? width_ : std::int64_t{width_} * height_;
  row_ = 0;
  pass_ = 0;
  current_ = pixels_;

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
  const std::uint8_t terminator = 0;
  stream.WriteBuffer(&terminator, 1);
}

void TGIFEncoder::EmitCode(int code) {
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
  if (code == endCode_) {
    while (bitCount_ > 0) {
      writer_->WriteByte(static_cast<std::uint8_t>(accumulator_));
      accumulator_ >>= 8;
      bitCount_ -= 8;
    }
  }
}

void TGIFEncoder::EmitClear() {
  clearFlag_ = true;
  EmitCode(clearCode_);
}

std::uint8_t TGIFEncoder::TakePixel() {
  const std::uint8_t c = *current_++;
  if (c >= colorLimit_) RaiseGIFError(sColorNotInTable);
  return c;
}

bool TGIFEncoder::AdvancePixel() {
  if (--pixelsLeft_ > 0) return true;
  if (!interlaced_) return false;
  // Passes: every 8th row from 0, every 8th from 4, every 4th from 2, every 2nd from 1.
  static constexpr int kStep[4] = {8, 8, 4, 2};
  static constexpr int kStart[4] = {0, 4, 2, 1};
  pixelsLeft_ = width_;
  row_ += kStep[pass_];
  while (row_ >= height_ && pass_ < 3) row_ = kStart[++pass_];
  if (row_ >= height_) return false;
  current_ = pixels_ + static_cast<std::size_t>(row_) * static_cast<std::size_t>(width_);
  return true;
}

// ---- TLZWEncoder ----

void TLZWEncoder::EmitCode(int code) {
  TGIFEncoder::EmitCode(code);
  if (nextFree_ > maxCode_ || clearFlag_) {
    if (clearFlag_) {
      bitsPerCode_ = initialBitsPerCode_;
      maxCode_ = (1 << bitsPerCode_) - 1;
      clearFlag_ = false;
    } else {
      ++bitsPerCode_;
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
  struct Release {
    std::unique_ptr<THashTable>& table;
    ~Release() { table.reset(); }
  } release{table_};
  table_ = std::make_unique<THashTable>();
  EmitClear();
  int prefix = TakePixel();
  while (AdvancePixel()) {
    const int c = TakePixel();
    const std::uint32_t key = static_cast<std::uint32_t>(prefix) * 256 + static_cast<std::uint32_t>(c);
    const int found = table_->FindEntry(key);
    if (found >= 0) {
      prefix = found;
      continue;
    }
    EmitCode(prefix);
    prefix = c;
    if (nextFree_ < 4095) {
      // A key that finds no free slot in its probe sequence is simply not kept: the decoder still assigns the
      // code, the encoder just never uses it.
      table_->AddEntry(key, nextFree_);
      ++nextFree_;
    } else {
      EmitClear();
    }
  }
  EmitCode(prefix);
}

// ---- TRLEEncoder ----

std::int64_t RefTriangleCodes(std::int64_t count, std::int64_t limit) {
  const std::int64_t per = limit * (limit + 1) / 2;
  std::int64_t total = 0;
  if (count >= per) {
    total += count / per * limit;
    count %= per;
  }
  if (count > 0) {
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
  bitsPerCode_ = initialBitsPerCode_;
}

// A code that makes the decoder add a table entry; the width follows the decoder's.
void TRLEEncoder::EmitCounted(int code) {
  clearFlag_ = false;
  EmitCode(code);
  ++codesSinceClear_;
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
  LiftClearLimit();
  runTablePixel_ = runPixel_;
  int n = 1;
  while (count > 0) {
    if (n == 1) {
      runTableLength_ = 1;
      EmitCounted(runPixel_);
      count -= 1;
    } else if (n <= count) {
      runTableLength_ = n;
      EmitCounted(baseCode_ + n - 2);
      count -= n;
    } else {
      ++runTableLength_;
      EmitCounted(count == 1 ? runPixel_ : baseCode_ + static_cast<int>(count) - 2);
      break;
    }
    n = codesSinceClear_ == 0 ? 1 : n + 1;
  }
  RestoreClearLimit();
}

void TRLEEncoder::FlushRunPlain(std::int64_t count) {
  if (RefTriangleCodes(count, maxCodes_) + 1 < count) {
    EmitClear();
    FlushRunFresh(count);
    return;
  }
  for (std::int64_t i = 0; i < count; ++i) EmitCounted(runPixel_);
}

// Runs of the run pixel up to runTableLength_ exist: repeat the longest, then one code for what is left.
void TRLEEncoder::FlushRunTable(std::int64_t count) {
  const int length = runTableLength_;
  std::int64_t repeats = count / length;
  std::int64_t leftover = count % length;
  std::int64_t leftoverCodes = leftover > 0 ? 1 : 0;
  if (codesSinceClear_ + repeats + leftoverCodes > maxCodes_) {
    repeats = maxCodes_ - codesSinceClear_;
    leftover = count - repeats * length;
    leftoverCodes = 1 + RefTriangleCodes(leftover, maxCodes_);
  }
  if (1 + RefTriangleCodes(count, maxCodes_) < repeats + leftoverCodes) {
    EmitClear();
    FlushRunFresh(count);
    return;
  }
  LiftClearLimit();
  for (std::int64_t i = 0; i < repeats; ++i) EmitCounted(baseCode_ + length - 2);
  if (leftover > 0) {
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
  runPixel_ = -1;
  do {
    const int c = TakePixel();
    if (runLength > 0 && c != runPixel_) {
      FlushRun(runLength);
      runLength = 0;
    }
    if (c == runPixel_) {
      ++runLength;
    } else {
      runPixel_ = c;
      runLength = 1;
    }
  } while (AdvancePixel());
  FlushRun(runLength);
}

}  // namespace

void DecompressLZW(TStream& stream, const TLZWDecodeTarget& target, const TGIFWarningSink& warn) {
  TLZWDecodeTarget t = target;
  if (t.Width <= 0 || t.Height <= 0) t.Width = t.Height = 0;
  if (t.Width > 0)
    std::memset(t.Pixels, t.Fill, static_cast<std::size_t>(t.Width) * static_cast<std::size_t>(t.Height));

  std::uint8_t minCodeSize = 0;
  if (stream.Read(&minCodeSize, 1) != 1) return;
  if (minCodeSize > kMaxMinCodeSize) RaiseGIFError(sInvalidData);

  auto decoder = std::make_unique<TLZWDecoder>(stream, minCodeSize, warn);
  try {
    Produce(*decoder, t);
  } catch (...) {
    // The one extra value is taken on every path; an error it raises gives way to the first one.
    try {
      decoder->NextValue();
    } catch (...) {
    }
    throw;
  }
  // In well-formed data this is the end code, which skips to the terminator.
  decoder->NextValue();
}

// ---- entry points ----

void CompressLZW(TStream& stream, const TEncodeSource& source) {
  TLZWEncoder encoder;
  encoder.Encode(stream, source);
}

void CompressRLE(TStream& stream, const TEncodeSource& source) {
  TRLEEncoder encoder;
  encoder.Encode(stream, source);
}

}  // namespace lzwref
