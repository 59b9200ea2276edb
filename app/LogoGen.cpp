// SPDX-License-Identifier: GPL-2.0-or-later
// Build-time generator of the window's logo: draws "KORVANA" with a small hand-made 5 x 7 font (each font pixel
// 2 x 2 screen pixels) and a rule beneath it on a 96 x 40 two-colour bitmap, (13, 13, 13) on white, turns it
// into a one-frame GIF with our own library (white transparent) and writes the file's bytes as a C++ array.
//
// Usage: korvana-logo-gen OUT.cpp [OUT.gif]

#include <cstdio>
#include <fstream>
#include <string>

#include "gifimage/GIFImage.h"
#include "platform/Bitmap.h"
#include "platform/Errors.h"
#include "platform/Stream.h"

namespace {

constexpr int kWidth = 96;
constexpr int kHeight = 40;
constexpr TColor kInk = RGB(13, 13, 13);

// Rows top to bottom, '#' set.
struct Glyph {
  char Letter;
  const char* Rows[7];
};
constexpr Glyph kFont[] = {
    {'K', {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'V', {"#...#", "#...#", "#...#", "#...#", ".#.#.", ".#.#.", "..#.."}},
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'N', {"#...#", "##..#", "#.#.#", "#.#.#", "#..##", "#...#", "#...#"}},
};

const Glyph& Find(char letter) {
  for (const Glyph& g : kFont)
    if (g.Letter == letter) return g;
  throw Exception(std::string("no glyph for ") + letter);
}

TBitmap DrawLogo() {
  TBitmap bitmap(kWidth, kHeight, pf1bit);
  bitmap.SetColorTable({TPaletteEntry{13, 13, 13, 0}, TPaletteEntry{255, 255, 255, 0}});
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) bitmap.SetPixelColor(x, y, clWhite);
  const std::string word = "KORVANA";
  constexpr int scale = 2, advance = 6 * scale;  // 5 columns and one of space
  const int left = (kWidth - (static_cast<int>(word.size()) * advance - scale)) / 2;
  constexpr int top = 8;
  for (std::size_t i = 0; i < word.size(); ++i) {
    const Glyph& g = Find(word[i]);
    for (int row = 0; row < 7; ++row)
      for (int col = 0; col < 5; ++col)
        if (g.Rows[row][col] == '#')
          for (int dy = 0; dy < scale; ++dy)
            for (int dx = 0; dx < scale; ++dx)
              bitmap.SetPixelColor(left + static_cast<int>(i) * advance + col * scale + dx, top + row * scale + dy,
                                   kInk);
  }
  for (int y = 27; y < 29; ++y)
    for (int x = left; x < kWidth - left; ++x) bitmap.SetPixelColor(x, y, kInk);
  return bitmap;
}

std::vector<std::uint8_t> EncodeLogo() {
  TBitmap bitmap = DrawLogo();
  TGIFImage gif;
  gif.Add(bitmap);  // a 1-bit bitmap keeps its two colours
  TGIFSubImage& frame = *gif.Images().GetImage(0);
  const int white = frame.ColorMap().IndexOf(clWhite);
  if (white < 0) throw Exception("logo: white missing from the frame's colours");
  auto gce = std::make_unique<TGIFGraphicControlExtension>(frame);
  gce->SetTransparent(true);
  gce->SetTransparentColorIndex(white);
  frame.Extensions().Add(std::move(gce));
  TMemoryStream stream;
  gif.SaveToStream(stream);
  return stream.Release();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: korvana-logo-gen OUT.cpp [OUT.gif]\n");
    return 2;
  }
  try {
    const std::vector<std::uint8_t> bytes = EncodeLogo();
    std::ofstream out(argv[1], std::ios::binary);
    out << "// Generated at build time by korvana-logo-gen (app/LogoGen.cpp); do not edit.\n"
           "#include \"app/Logo.h\"\n\n"
           "const std::uint8_t kLogoGif[] = {";
    for (std::size_t i = 0; i < bytes.size(); ++i) out << (i % 16 == 0 ? "\n  " : " ") << int(bytes[i]) << ',';
    out << "\n};\nconst std::size_t kLogoGifSize = sizeof(kLogoGif);\n";
    if (!out) throw Exception(std::string("cannot write ") + argv[1]);
    if (argc > 2) {
      std::ofstream gif(argv[2], std::ios::binary);
      gif.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      if (!gif) throw Exception(std::string("cannot write ") + argv[2]);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "korvana-logo-gen: %s\n", e.what());
    return 1;
  }
  return 0;
}
