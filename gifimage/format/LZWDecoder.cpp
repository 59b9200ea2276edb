// SPDX-License-Identifier: GPL-2.0-or-later
#include "gifimage/format/LZWDecoder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

#include "gifimage/common/Errors.h"

namespace {

constexpr int kTableSize = 4096;  // codes are at most 12 bits wide
constexpr int kStackSize = 8192;  // one code's string; a chain never exceeds kTableSize steps
constexpr int kMaxMinCodeSize = 11;
// Two carried bytes, up to 255 bytes of the current sub-block, and slack so that a code's bits are always taken
// as one 4-byte little-endian load without a bounds test.
constexpr int kBufferSize = 2 + 255 + 4;

// One decoding, in three layers: ReadCode takes bits from the sub-blocks, DecodeStep turns a code into its string
// on the output stack, Take and NextValue hand the values out.
//
// Only the low 8 bits of a value ever reach a pixel, so the stack holds bytes. It grows downwards from its end:
// the string of a code lies in reading order at stack_[top_ .. kStackSize), the next value to hand out first, and
// whole runs of it are copied to the frame at once.
class TLZWDecoder {
 public:
  TLZWDecoder(TStream& stream, int minCodeSize, const TGIFWarningSink& warn)
      : stream_(stream),
        warn_(warn),
        minCodeSize_(minCodeSize),
        clear_(1 << minCodeSize),
        end_(clear_ + 1),
        nextFree_(clear_ + 2) {}

  // Fills out[0 .. count) with values; returns how many it stored, fewer when the decoder ran out of values
  // (no data left, or the end code).
  std::size_t Take(std::uint8_t* out, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
      if (top_ < kStackSize) {
        const std::size_t n = std::min<std::size_t>(count - done, static_cast<std::size_t>(kStackSize - top_));
        std::memcpy(out + done, stack_ + top_, n);
        top_ += static_cast<int>(n);
        done += n;
        continue;
      }
      const int n = DecodeStep(out + done, count - done);
      if (n < 0) break;
      done += static_cast<std::size_t>(n);
    }
    return done;
  }

  // Takes one value and drops it.
  void NextValue() {
    if (top_ < kStackSize)
      ++top_;
    else
      DecodeStep(nullptr, 0);
  }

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
    // A code that ends before the bit limit is taken at once; the start, the end of the data and the end of a
    // sub-block (where a code ending exactly at the limit also reads the next length byte) go the long way.
    if (bitPos_ + width >= bitLimit_) return ReadCodeAtLimit(width);
    return TakeBits(width);
  }

  int TakeBits(int width) {
    const int at = bitPos_ >> 3;
    std::uint32_t window;
    std::memcpy(&window, buffer_ + at, 4);
    window = LittleEndian(window);
    const int code = static_cast<int>((window >> (bitPos_ & 7)) & ((1u << width) - 1));
    bitPos_ += width;
    return code;
  }

  static std::uint32_t LittleEndian(std::uint32_t v) {
    if constexpr (std::endian::native == std::endian::big) return __builtin_bswap32(v);
    return v;
  }

  [[gnu::noinline]] int ReadCodeAtLimit(int width) {
    if (starting_) {
      starting_ = false;
      return clear_;
    }
    if (exhausted_) return -1;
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
    return TakeBits(width);
  }

  // Entries below the clear code never change, and the object starts zeroed, so only the entries assigned since
  // the last reset need clearing; data that clears every few codes stays cheap.
  void ResetTables() {
    if (!tablesReady_) {
      for (int c = 0; c < clear_; ++c) {
        table_[c].Suffix = static_cast<std::uint16_t>(c);
        length_[c] = 1;
      }
      tablesReady_ = true;
    }
    std::fill(table_ + clear_ + 2, table_ + nextFree_, TEntry{});
    std::fill(length_ + clear_ + 2, length_ + nextFree_, 0);
    codeWidth_ = minCodeSize_ + 1;
    widthLimit_ = 2 * clear_;
    nextFree_ = clear_ + 2;
    top_ = kStackSize;
  }

  // Skips the sub-blocks after the end code, up to and including the terminator.
  void SkipRest() {
    std::uint8_t length = 0;
    while (stream_.Read(&length, 1) == 1 && length != 0) stream_.Seek(length, soCurrent);
  }

  void Push(int value) { stack_[--top_] = static_cast<std::uint8_t>(value); }

  // Decodes the next code. Its string goes straight to out when its length is known and it fits in room bytes;
  // the result is then that length. Otherwise the string goes on the stack (empty on entry) and the result is 0.
  // -1 (no data left) and -2 (the end code) come with nothing stored.
  int DecodeStep(std::uint8_t* out, std::size_t room) {
    if (endSeen_) return -2;
    int code = ReadCode(codeWidth_);
    if (code < 0) return code;
    if (code == clear_) {
      ResetTables();
      do {
        code = ReadCode(codeWidth_);
      } while (code == clear_);
      // Handed out as it is, even when it is the end code or not yet defined; no data left gives -1.
      firstValue_ = code;
      prevCode_ = code;
      if (code < 0) return code;
      Push(code);
      return 0;
    }
    if (code == end_) {
      endSeen_ = true;
      if (!dataEnded_) SkipRest();
      return -2;
    }
    const int incoming = code;
    // A code not yet in the table (the next free one, or beyond) stands for the previous string followed by its
    // own first value.
    const bool extended = code >= nextFree_;
    if (extended) code = prevCode_;
    const std::size_t length = length_[code] + (extended ? 1u : 0u);
    int result = 0;
    if (length_[code] != 0 && length <= room) {
      // A regular chain: strictly falling codes down to a root, so it cannot loop.
      std::uint8_t* p = out + length;
      if (extended) *--p = static_cast<std::uint8_t>(firstValue_);
      while (code >= clear_) {
        const TEntry e = table_[code];
        *--p = static_cast<std::uint8_t>(e.Suffix);
        code = e.Prefix;
      }
      firstValue_ = table_[code].Suffix;
      *--p = static_cast<std::uint8_t>(firstValue_);
      result = static_cast<int>(length);
    } else {
      if (extended) Push(firstValue_);
      // An acyclic chain visits each code at or above the clear code at most once.
      for (int steps = 0; code >= clear_; ++steps) {
        const TEntry e = table_[code];
        Push(e.Suffix);
        if (e.Prefix == code || steps >= kTableSize) RaiseGIFError(sDecodeCircular);
        code = e.Prefix;
      }
      firstValue_ = table_[code].Suffix;
      Push(firstValue_);
    }
    if (nextFree_ < kTableSize) {
      table_[nextFree_] = {static_cast<std::uint16_t>(prevCode_), static_cast<std::uint16_t>(firstValue_)};
      // Known only when the prefix's own string is: a root, or an entry with a known length (assigned earlier
      // since the last reset, so it never changes again). Unassigned codes, the clear and end codes and
      // whatever chains through them have length 0 and take the checked way.
      const int prefixLength = prevCode_ >= 0 ? length_[prevCode_] : 0;
      length_[nextFree_] = static_cast<std::uint16_t>(prefixLength != 0 ? prefixLength + 1 : 0);
      ++nextFree_;
      // "Reached" is taken as at-or-above so that minimum code sizes 0 and 1, whose first free code already
      // sits at or past the first limit, still widen.
      if (nextFree_ >= widthLimit_ && widthLimit_ < kTableSize) {
        widthLimit_ *= 2;
        ++codeWidth_;
      }
    }
    prevCode_ = incoming;
    return result;
  }

  // A string is its prefix code's string followed by Suffix, a value 0..4095. Codes from the clear code on that
  // were not assigned since the last reset hold zeros.
  struct TEntry {
    std::uint16_t Prefix = 0;
    std::uint16_t Suffix = 0;
  };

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
  int top_ = kStackSize;  // the stack is empty when top_ is kStackSize
  TEntry table_[kTableSize] = {};
  std::uint16_t length_[kTableSize] = {};  // string length of a code, 0 when unknown (see DecodeStep)
  std::uint8_t stack_[kStackSize] = {};
  std::uint8_t buffer_[kBufferSize] = {};
};

// Stores values until the frame is full or the decoder has none left; the row where they ran out is completed with
// the fill value, and no row after it is asked for.
void Produce(TLZWDecoder& decoder, const TLZWDecodeTarget& target, const TLZWRowStore& rows) {
  const std::size_t width = static_cast<std::size_t>(target.Width);
  // Rows go out in runs of about 4096 bytes when they arrive in order, so that narrow frames do not pay a request
  // for every few pixels.
  if (width == 0) return;
  const int run = target.Interlaced ? 1 : static_cast<int>(std::max<std::size_t>(1, 4096 / width));
  int row = 0, step = 8, pass = 0;
  for (int filled = 0; filled < target.Height;) {
    const int count = std::min(run, target.Height - filled);
    // Rows are asked for only once a value for them has arrived.
    std::uint8_t first = 0;
    if (decoder.Take(&first, 1) == 0) return;
    std::uint8_t* out = rows(row, count);
    out[0] = first;
    const std::size_t wanted = width * static_cast<std::size_t>(count);
    const std::size_t got = 1 + decoder.Take(out + 1, wanted - 1);
    if (got < wanted) {
      const std::size_t end = (got + width - 1) / width * width;  // the end of the row the data ended in
      std::memset(out + got, target.Fill, end - got);
      return;
    }
    filled += count;
    if (!target.Interlaced) {
      row += count;
      continue;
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
  const std::size_t width = static_cast<std::size_t>(std::max(target.Width, 0));
  if (target.Width > 0 && target.Height > 0)
    std::memset(target.Pixels, target.Fill, width * static_cast<std::size_t>(target.Height));
  std::uint8_t* pixels = target.Pixels;
  DecompressLZWRows(
      stream, target, [pixels, width](int row, int) { return pixels + static_cast<std::size_t>(row) * width; }, warn);
}

void DecompressLZWRows(TStream& stream, const TLZWDecodeTarget& target, const TLZWRowStore& rows,
                       const TGIFWarningSink& warn) {
  TLZWDecodeTarget t = target;
  if (t.Width <= 0 || t.Height <= 0) t.Width = t.Height = 0;

  std::uint8_t minCodeSize = 0;
  if (stream.Read(&minCodeSize, 1) != 1) return;
  if (minCodeSize > kMaxMinCodeSize) RaiseGIFError(sInvalidData);

  auto decoder = std::make_unique<TLZWDecoder>(stream, minCodeSize, warn);
  try {
    Produce(*decoder, t, rows);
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
