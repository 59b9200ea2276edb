#include "gifimage/format/LZWDecoder.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "gifimage/format/Errors.h"

namespace {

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
