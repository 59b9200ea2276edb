// SPDX-License-Identifier: GPL-2.0-or-later
// four-greys IN.gif OUT.gif [WIDTH HEIGHT]: reads a GIF, resamples its first frame to WIDTH x HEIGHT (default
// 96 x 92) with Lanczos3, reduces it to the four greys (black, 128, 192, white) with Floyd-Steinberg dithering and
// writes the result as a one-frame GIF. Exit code 0 done, 1 failed, 2 wrong arguments.

#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>

#include "gifimage/GIFImage.h"
#include "gifimage/reduction/ReduceColors.h"
#include "resample/Resample.h"

int main(int argc, char** argv) {
  if (argc != 3 && argc != 5) {
    std::cerr << "usage: four-greys IN.gif OUT.gif [WIDTH HEIGHT]\n";
    return 2;
  }
  const int width = argc == 5 ? std::atoi(argv[3]) : 96;
  const int height = argc == 5 ? std::atoi(argv[4]) : 92;
  // The GIF library's start: the screen depth it reads and the GIF document's place among the picture readers.
  GIFImageInitialize();
  int result = 0;
  try {
    TGIFImage input;
    input.LoadFromFile(argv[1]);
    // The first frame as a bitmap the document owns; a copy to resample.
    TBitmap picture;
    picture.Assign(*input.GetBitmap());

    TBitmap small(width, height, pf24bit);
    Strecth(picture, small, Lanczos3Filter, 3.0f);
    const std::unique_ptr<TBitmap> grey = ReduceColors(small, rmWindowsGray, dmFloydSteinberg, 8, nullptr);

    TGIFImage output;
    output.Add(*grey);
    output.SaveToFile(argv[2]);
  } catch (const std::exception& e) {
    std::cerr << "four-greys: " << e.what() << '\n';
    result = 1;
  }
  GIFImageFinalize();
  return result;
}
