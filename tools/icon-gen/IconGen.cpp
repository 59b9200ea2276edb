// SPDX-License-Identifier: GPL-2.0-or-later
// korvana-icon-gen OUTDIR NAME: draws the window's application icon, a handheld with a four-grey landscape on its
// screen, and writes it as OUTDIR/NAME.svg and as OUTDIR/SIZE/NAME.png for the hicolor theme's sizes. Run by the
// build; not installed.

#include <png.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

// The drawing, 16 x 16 cells: '.' clear, K black, D grey 128, L grey 192, W white.
constexpr int kCells = 16;
constexpr std::array<const char*, kCells> kIcon = {
    "................",  //
    "..KKKKKKKKKKKK..",  //
    ".KDDDDDDDDDDDDK.",  //
    ".KDKKKKKKKKKKDK.",  //
    ".KDKLLLLLLWWKDK.",  //
    ".KDKLLLLLLWWKDK.",  //
    ".KDKLLLDLLLLKDK.",  //
    ".KDKLLDDDLLLKDK.",  //
    ".KDKLDDDDDLDKDK.",  //
    ".KDKDDDDDDDDKDK.",  //
    ".KDKKKKKKKKKKDK.",  //
    ".KDDDDDDDDDDDDK.",  //
    ".KDDKDDDDDWDWDK.",  //
    ".KDKKKDDDDDDDDK.",  //
    ".KDDKDDDDDDDDDK.",  //
    "..KKKKKKKKKKKK..",  //
};

// The cell's grey, -1 for clear.
int Grey(char cell) {
  switch (cell) {
    case 'K': return 0;
    case 'D': return 128;
    case 'L': return 192;
    case 'W': return 255;
    default: return -1;
  }
}

// One rectangle per run of equal cells in a row, so the picture stays sharp at any size.
std::string Svg() {
  std::string svg =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\"0 0 16 16\" "
      "shape-rendering=\"crispEdges\">\n";
  for (int y = 0; y < kCells; ++y) {
    for (int x = 0; x < kCells;) {
      int end = x;
      while (end < kCells && kIcon[y][end] == kIcon[y][x]) ++end;
      if (const int grey = Grey(kIcon[y][x]); grey >= 0) {
        char colour[32];
        std::snprintf(colour, sizeof colour, "#%02x%02x%02x", grey, grey, grey);
        svg += "  <rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" width=\"" +
               std::to_string(end - x) + "\" height=\"1\" fill=\"" + colour + "\"/>\n";
      }
      x = end;
    }
  }
  return svg + "</svg>\n";
}

// The drawing at size x size pixels (a multiple of 16: every cell a square of pixels), grey and alpha.
bool WritePng(const std::filesystem::path& file, int size) {
  const int scale = size / kCells;
  std::vector<png_byte> pixels(std::size_t(size) * size * 2);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const int grey = Grey(kIcon[y / scale][x / scale]);
      png_byte* p = &pixels[(std::size_t(y) * size + x) * 2];
      p[0] = static_cast<png_byte>(grey < 0 ? 0 : grey);
      p[1] = grey < 0 ? 0 : 255;
    }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(size);
  image.height = static_cast<png_uint_32>(size);
  image.format = PNG_FORMAT_GA;
  return png_image_write_to_file(&image, file.c_str(), 0, pixels.data(), 0, nullptr) != 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: korvana-icon-gen OUTDIR NAME\n";
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  const std::string name = argv[2];
  std::filesystem::create_directories(folder);
  std::ofstream(folder / (name + ".svg"), std::ios::binary) << Svg();
  for (const int size : {16, 32, 48, 64, 128, 256}) {
    const std::filesystem::path sized = folder / std::to_string(size);
    std::filesystem::create_directories(sized);
    if (!WritePng(sized / (name + ".png"), size)) {
      std::cerr << "korvana-icon-gen: cannot write " << (sized / (name + ".png")).string() << '\n';
      return 1;
    }
  }
  return 0;
}
