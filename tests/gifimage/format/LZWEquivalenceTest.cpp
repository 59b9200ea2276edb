// SPDX-License-Identifier: GPL-2.0-or-later
// The fast LZW codec against the plain one in LZWReference.cpp: the same bytes from the encoders, the same pixels,
// warnings, errors and stream position from the decoder, on random pictures and on damaged data.

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include "gifimage/format/LZWDecoder.h"
#include "gifimage/format/LZWEncoder.h"
#include "gifimage/format/LZWEncoderDetail.h"
#include "platform/Errors.h"
#include "tests/gifimage/format/LZWReference.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Everything a caller can observe of one run.
struct Outcome {
  Bytes Data;  // the pixels decoded, or the bytes written
  std::vector<std::string> Warnings;
  std::string Error;  // class and message of the exception, if any
  std::int64_t Position = 0;

  friend bool operator==(const Outcome&, const Outcome&) = default;
};

std::string Describe(const Exception& e) { return std::string(typeid(e).name()) + ": " + e.Message(); }

template <class Decompress>
Outcome Decode(Decompress decompress, const Bytes& data, int width, int height, bool interlaced) {
  Outcome o;
  o.Data.assign(static_cast<std::size_t>(width) * height, 0x55);
  TBytesStream stream(data.data(), data.size());
  try {
    decompress(stream, TLZWDecodeTarget{o.Data.data(), width, height, interlaced, 0xEE},
               [&](const std::string& m) { o.Warnings.push_back(m); });
  } catch (const Exception& e) {
    o.Error = Describe(e);
  }
  o.Position = stream.Position();
  return o;
}

template <class Compress>
Outcome Encode(Compress compress, const Bytes& pixels, int width, int height, bool interlaced, int bits, int limit) {
  Outcome o;
  TMemoryStream out;
  try {
    compress(out, TEncodeSource{pixels.data(), width, height, interlaced, bits, limit});
  } catch (const Exception& e) {
    o.Error = Describe(e);
  }
  o.Data = out.Release();
  return o;
}

// Runs of random values below `values`, lengths up to maxRun (1: noise).
Bytes RandomPicture(std::mt19937& rng, std::size_t count, int values, int maxRun) {
  Bytes pixels;
  while (pixels.size() < count) {
    const auto value = static_cast<std::uint8_t>(rng() % static_cast<unsigned>(values));
    const std::size_t run = 1 + rng() % static_cast<unsigned>(maxRun);
    pixels.insert(pixels.end(), std::min(run, count - pixels.size()), value);
  }
  return pixels;
}

struct Shape {
  int Width, Height, Bits, Limit;
  bool Interlaced;
  Bytes Pixels;
  std::string Name() const {
    return std::to_string(Width) + "x" + std::to_string(Height) + " bits " + std::to_string(Bits) + " limit " +
           std::to_string(Limit) + (Interlaced ? " interlaced" : "");
  }
};

// Pictures of every depth, noise to long runs, some with a value at or above the colour limit.
std::vector<Shape> RandomShapes(std::mt19937& rng, int count) {
  std::vector<Shape> shapes;
  const int runs[] = {1, 2, 5, 40, 700, 100000};
  for (int i = 0; i < count; ++i) {
    Shape s;
    s.Bits = static_cast<int>(rng() % 9);  // 0 and 1 become 2
    s.Width = 1 + static_cast<int>(rng() % 180);
    s.Height = 1 + static_cast<int>(rng() % 90);
    s.Interlaced = rng() % 2 == 0;
    const int values = 1 << std::max(s.Bits, 1);
    s.Limit = rng() % 5 == 0 ? 1 + static_cast<int>(rng() % static_cast<unsigned>(values)) : values;
    s.Pixels = RandomPicture(rng, static_cast<std::size_t>(s.Width) * s.Height, values, runs[rng() % 6]);
    shapes.push_back(std::move(s));
  }
  return shapes;
}

}  // namespace

TEST(LZWEquivalence, EncodersWriteTheSameBytesAsThePlainOnes) {
  std::mt19937 rng(31);
  std::vector<Shape> shapes = RandomShapes(rng, 400);
  // Large pictures fill and clear the dictionary many times; 8-bit noise is the photo case.
  shapes.push_back({700, 500, 8, 256, false, RandomPicture(rng, 700 * 500, 256, 1)});
  shapes.push_back({640, 480, 8, 256, true, RandomPicture(rng, 640 * 480, 256, 3)});
  shapes.push_back({1000, 400, 2, 4, false, RandomPicture(rng, 1000 * 400, 4, 9)});
  for (const Shape& s : shapes) {
    SCOPED_TRACE(s.Name());
    EXPECT_EQ(Encode(CompressLZW, s.Pixels, s.Width, s.Height, s.Interlaced, s.Bits, s.Limit),
              Encode(lzwref::CompressLZW, s.Pixels, s.Width, s.Height, s.Interlaced, s.Bits, s.Limit));
    EXPECT_EQ(Encode(CompressRLE, s.Pixels, s.Width, s.Height, s.Interlaced, s.Bits, s.Limit),
              Encode(lzwref::CompressRLE, s.Pixels, s.Width, s.Height, s.Interlaced, s.Bits, s.Limit));
  }
}

// Well-formed streams, then the same streams damaged: bytes changed at random, cut short, or cut into sub-blocks
// of random lengths; also plain noise. Damage reaches codes beyond the next free one, self-referencing and looping
// entries, early end codes, truncation inside a sub-block and data that runs past the frame.
TEST(LZWEquivalence, DecoderMatchesThePlainOneOnGoodAndDamagedData) {
  std::mt19937 rng(47);
  for (const Shape& s : RandomShapes(rng, 300)) {
    const Bytes pixels = s.Pixels;
    Bytes good = Encode(rng() % 2 ? CompressLZW : CompressRLE, pixels, s.Width, s.Height, s.Interlaced, s.Bits,
                        1 << std::max(s.Bits, 1))
                     .Data;
    std::vector<Bytes> variants{good};
    for (int k = 0; k < 4; ++k) {
      Bytes bad = good;
      const int flips = 1 + static_cast<int>(rng() % 6);
      for (int f = 0; f < flips && bad.size() > 1; ++f)
        bad[1 + rng() % (bad.size() - 1)] = static_cast<std::uint8_t>(rng());
      variants.push_back(bad);
    }
    variants.push_back(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(rng() % good.size())));
    // The code bytes re-cut into sub-blocks of 1 to 5 bytes.
    Bytes codes;
    for (std::size_t at = 1; at < good.size() && good[at] != 0; at += 1 + good[at])
      codes.insert(codes.end(), good.begin() + static_cast<std::ptrdiff_t>(at) + 1,
                   good.begin() + static_cast<std::ptrdiff_t>(std::min(good.size(), at + 1 + good[at])));
    Bytes recut{good[0]};
    for (std::size_t at = 0; at < codes.size();) {
      const std::size_t n = std::min<std::size_t>(1 + rng() % 5, codes.size() - at);
      recut.push_back(static_cast<std::uint8_t>(n));
      recut.insert(recut.end(), codes.begin() + static_cast<std::ptrdiff_t>(at),
                   codes.begin() + static_cast<std::ptrdiff_t>(at + n));
      at += n;
    }
    recut.push_back(0);
    variants.push_back(recut);
    Bytes noise(1 + rng() % 400);
    for (auto& b : noise) b = static_cast<std::uint8_t>(rng());
    noise[0] = static_cast<std::uint8_t>(rng() % 12);
    variants.push_back(noise);

    for (std::size_t v = 0; v < variants.size(); ++v) {
      SCOPED_TRACE(s.Name() + " variant " + std::to_string(v));
      const Outcome fast = Decode(DecompressLZW, variants[v], s.Width, s.Height, s.Interlaced);
      EXPECT_EQ(fast, Decode(lzwref::DecompressLZW, variants[v], s.Width, s.Height, s.Interlaced));
      if (v == 0) {
        EXPECT_EQ(fast.Data, pixels);
      }
    }
  }
}

using lzw_detail::THashTable;
using lzw_detail::TLZWDictionary;

// Keys whose THashTable slot lies on one probe cycle fill that cycle; from then on THashTable refuses such keys,
// and the encoder's dictionary must refuse the same ones, and still find every key it took.
TEST(LZWEquivalence, DictionaryRefusesWhatTheHashTableRefuses) {
  std::set<int> cycle;
  for (int s = 1; cycle.insert(s).second; s = 2 * s % THashTable::kSlots) {
  }
  std::vector<std::uint32_t> keys;
  for (std::uint32_t key = 0; keys.size() < cycle.size() + 50; ++key) {
    const int slot = static_cast<int>(((key >> 4) ^ key) % THashTable::kSlots);
    // Slot 0 leads into the cycle of 8008, which holds slot 1 too: both fill the same cycle.
    if (cycle.count(slot) || slot == 0) keys.push_back(key);
  }
  // Keys of the other cycle still go in.
  for (std::uint32_t key = 0; keys.size() < cycle.size() + 80; ++key)
    if (!cycle.count(static_cast<int>(((key >> 4) ^ key) % THashTable::kSlots)) &&
        ((key >> 4) ^ key) % THashTable::kSlots != 0)
      keys.push_back(key);

  THashTable table;
  TLZWDictionary dictionary;
  int refused = 0;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const int code = static_cast<int>(i % 4096);
    ASSERT_EQ(dictionary.Find(keys[i]), -1);
    const bool added = table.AddEntry(keys[i], code);
    ASSERT_EQ(dictionary.AddMissed(keys[i], code), added) << "key " << i;
    refused += added ? 0 : 1;
  }
  EXPECT_GT(refused, 0);
  for (std::uint32_t key : keys) ASSERT_EQ(dictionary.Find(key), table.FindEntry(key));
  dictionary.Reset();
  EXPECT_EQ(dictionary.Find(keys[0]), -1);
  EXPECT_TRUE(dictionary.AddMissed(keys[0], 7));
  EXPECT_EQ(dictionary.Find(keys[0]), 7);
}
