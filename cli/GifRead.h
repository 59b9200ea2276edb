// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A GIF file read for the gif commands: the document, the reader's warnings with the frame each belongs to, and
// optionally what decoding each frame's image data finds that the reader passes over in silence.

#include <cstdint>
#include <string>
#include <vector>

#include "cli/Progress.h"
#include "gifimage/document/GIFImageDocument.h"
#include "platform/Graphic.h"
#include "platform/Stream.h"

struct TReadWarning {
  TGIFSeverity Severity;
  std::string Message;
  int Frame;  // index of the frame being read, -1 for the header, the frame list and the trailer
};

// A document read from a file, the warnings the reader gave on the way, and the file's own version characters.
struct TGIFRead {
  TGIFImage Gif;
  std::vector<TReadWarning> Warnings;
  std::string SignatureVersion;

  // Reads the GIF at the stream's position; the reader's exception passes on with the frames read completely
  // before it left in Gif. With checkImageData, each frame's image data is also decoded on its own, and what
  // the reader passes over in silence joins the warnings after the reader's own for that frame: codes beyond
  // the decoder's table, and data that ends before the frame's pixels do.
  void Load(TStream& stream, TProgressReporter& progress, const TPictureLimits& limits, bool checkImageData = false);
  void Load(const std::string& file, TProgressReporter& progress, const TPictureLimits& limits,
            bool checkImageData = false);

 private:
  void CheckFrame(TStream& stream, std::int64_t from, std::int64_t to, int index);
};
