// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// korvana gif info | decode | encode | optimize: looks inside GIF files, writes their frames (and what each frame
// shows) as bitmaps, builds GIF files from bitmaps and optimizes them, all through the GIF library's document
// (TGIFImage).

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/Commands.h"
#include "cli/Progress.h"
#include "converter/FrameTiming.h"
#include "gifimage/document/Defaults.h"
#include "gifimage/document/GIFImageDocument.h"
#include "platform/Bitmap.h"

// Writes what the GIF file holds: header, tables, every frame with its extensions, and the reader's warnings,
// together with what decoding each frame's image data finds that the reader does not report (codes beyond the
// decoder's table, fewer pixels than the frame has). Human-readable text, or one JSON object when json is set.
// A file the library cannot read raises its exception and writes nothing to out. progress is cleared before the
// report is written.
void WriteGIFInfo(const std::string& file, bool json, std::ostream& out, TProgressReporter& progress,
                  const TPictureLimits& limits = {});

// Writes each frame of the GIF file that has an image to outDir (created when missing) as "frame-NNN.bmp", NNN
// the frame's index in the document with at least three digits: an 8-bit bitmap of the frame's pixel indices
// with all the entries of its active colour table. A frame without any colour table gets a grey ramp as long as
// its largest index needs. When reading fails, the frames read before the failure are written and the reader's
// exception is raised afterwards.
// With composite, each such frame also gives "composite-NNN.bmp": a 24-bit bitmap of the logical screen, white at
// first, on which every frame up to this one was drawn with its transparency (frame disposal is not applied).
// A screen of no pixels gives no composites. A file of one of those names that exists in outDir (a link counts)
// raises EFCreateError "<outDir>/frame-NNN.bmp exists; --overwrite replaces it" before anything is written, unless
// overwrite is set.
void DecodeGIF(const std::string& file, const std::string& outDir, TProgressReporter& progress, bool composite = false,
               const TPictureLimits& limits = {}, bool overwrite = false);

struct TGIFEncodeOptions {
  TGIFCompression Compression = gcLZW;
  // Each frame's delay and disposal (a graphic control extension on every frame when either is given) and the loop
  // extension on the first frame.
  TFrameTiming Timing;
  std::optional<std::string> Comment;  // a comment extension on the first frame
  // How bitmaps of more than 8 bits per pixel are reduced to a frame's colours; indexed bitmaps keep theirs.
  TColorReduction Reduction = rmWindowsGray;
  TDitherMode DitherMode = dmFloydSteinberg;
  TDitherOptions DitherOptions;
  bool OptimizeColorMap = false;  // one global table of the colours in use, most used first, before writing
  TPictureLimits Limits;          // of every bitmap read
};

// A frame of gif (not added to its list) imported from the bitmap at (0, 0) by the library's frame import: a 1-,
// 4- or 8-bit bitmap gives its pixel indices and its whole colour table as the local table; any other is reduced
// under gif's ColorReduction, DitherMode, DitherOptions and ReductionBits. An empty bitmap, one larger than a GIF frame
// can be, or an indexed one whose pixels point past its colour table raises EInvalidGraphic naming file.
std::unique_ptr<TGIFSubImage> FrameFromBitmap(TGIFImage& gif, const TBitmap& bitmap, const std::string& file);

// Builds a document of one frame per picture file (in order; any kind the picture registry reads), the logical screen
// just large enough for all of them, and writes it to output; an existing output is replaced only when the new file is
// complete. The document is made with the options' settings; the GIFImageDefault... values are neither read for them
// nor changed.
void EncodeGIF(const std::string& output, const std::vector<std::string>& inputs, const TGIFEncodeOptions& options,
               TProgressReporter& progress);

struct TGIFOptimizeSummary {
  int FramesBefore = 0, FramesAfter = 0;
  std::uintmax_t BytesBefore = 0, BytesAfter = 0;  // file sizes
  std::uintmax_t OptimizedBytes = 0;               // the optimized document's size, written or not
  bool KeptInput = false;  // the optimized document was larger, or could not be written: output is input's bytes
  std::string NotWritten;  // why the optimized document could not be written ("" when it could)
  std::vector<std::string> Warnings;  // the reader's
};

// Reads input, optimizes it (FullOptimize without options, else Optimize with them and no colour reduction) and
// writes it to output, which may be input itself; an existing output is replaced only when the new file is
// complete. Output is never larger than input: when the optimized document would be, output gets input's bytes
// unchanged, and so it does when the optimized document cannot be written ("Color not in color table": a
// damaged frame's pixels beyond every table; "Unsupported GIF version": no frame at all). Errors name input.
TGIFOptimizeSummary OptimizeGIF(const std::string& input, const std::string& output,
                                const std::optional<TGIFOptimizeOptions>& options, TProgressReporter& progress,
                                const TPictureLimits& limits = {});

TCommand AddGifCommand(CLI::App& app);
