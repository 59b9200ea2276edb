// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/Gif.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <system_error>
#include <utility>

#include "cli/GifRead.h"
#include "cli/Outputs.h"
#include "cli/Reduce.h"
#include "converter/Converter.h"
#include "gifimage/common/Errors.h"
#include "gifimage/document/Extensions.h"
#include "platform/Canvas.h"
#include "platform/Errors.h"
#include "platform/Stream.h"

namespace {

namespace fs = std::filesystem;

// ---- decode ----

// The bitmap colour table of a frame: every entry of its active table; without one, a grey ramp from black to
// white as long as the largest pixel index needs (at least 2 entries), so the indices stay visible.
std::vector<TPaletteEntry> FrameColorTable(TGIFSubImage& frame) {
  // An entry keeps its position in the table, because the pixel bytes that WriteFrameBitmap copies
  // are indices into it.
  std::vector<TPaletteEntry> table;
  const TGIFColorMap& map = frame.GetActiveColorMap();
  table.reserve(static_cast<std::size_t>(map.Count()));
  for (int i = 0; i < map.Count(); ++i) table.push_back(TPaletteEntry{map[i].Red, map[i].Green, map[i].Blue, 0});
  // An empty active table falls through to the grey ramp, whose length must be found from the
  // pixels.
  if (!table.empty()) return table;
  int largest = 0;
  // Finds the largest index in use. max_element is dereferenced at once, so a row needs at least
  // one pixel; DecodeGIF passes on just the frames whose GetEmpty is false.
  for (int y = 0; y < frame.Height(); ++y) {
    const std::uint8_t* row = frame.Row(y);
    largest = std::max<int>(largest, *std::max_element(row, row + frame.Width()));
    // The test comes after the row is scanned, so the first row past the held ones still counts
    // towards the largest index. Testing before the scan would miss the fill value.
    if (y >= frame.HeldRows()) break;  // the fill rows are all alike
  }
  // The minimum of 2 keeps the divisor n - 1 below from being zero when all pixels are 0. Indices
  // are bytes, so n is at most 256.
  const int n = std::max(largest + 1, 2);
  for (int i = 0; i < n; ++i) {
    // Spreads the greys evenly with both ends exact: a largest index of 3 gives n = 4 and the
    // greys 0, 85, 170 and 255. With n = 2 they are 0 and 255.
    const auto grey = static_cast<std::uint8_t>(i * 255 / (n - 1));
    table.push_back(TPaletteEntry{grey, grey, grey, 0});
  }
  return table;
}

// Carries the frame over as indices plus table, without going through colours, so equal colours at
// different indices stay distinct. With pf8bit a pixel is one byte in both rows, so Width() bytes
// make up a row.
void WriteFrameBitmap(TGIFSubImage& frame, const std::string& fileName) {
  TBitmap bitmap(frame.Width(), frame.Height(), pf8bit);
  bitmap.SetColorTable(FrameColorTable(frame));
  for (int y = 0; y < frame.Height(); ++y) {
    const std::uint8_t* source = frame.Row(y);
    std::copy(source, source + frame.Width(), bitmap.ScanLine(y));
  }
  bitmap.SaveToFile(fileName);
}

// prefix "frame" or "composite": "frame-007.bmp".
std::string FrameFileName(const char* prefix, int index) {
  // The 3 in %03d is a minimum width, not a limit: index 7 gives "007" and index 1000 gives
  // "1000". IsFrameFileName accepts exactly this pattern, so a change of the format has to be made
  // there too.
  char name[48];
  std::snprintf(name, sizeof name, "%s-%03d.bmp", prefix, index);
  return name;
}

// Whether FrameFileName(prefix, n) gives name for some n: three digits at least, no leading zero past three.
bool IsFrameFileName(const std::string& name, const std::string& prefix) {
  // at is the position of the first digit. For "frame" it is 6, so the shortest name accepted has
  // 6 + 3 + 4 = 13 characters, as in "frame-000.bmp".
  const std::size_t at = prefix.size() + 1, suffix = 4;  // "-", ".bmp"
  // The length test has to stay first: it ensures that the index of the dash and the start of the
  // suffix lie inside the name.
  if (name.size() < at + 3 + suffix || name.compare(0, prefix.size(), prefix) != 0 || name[prefix.size()] != '-' ||
      name.compare(name.size() - suffix, suffix, ".bmp") != 0)
    return false;
  const std::string digits = name.substr(at, name.size() - at - suffix);
  // "007" and "1000" pass, while "0007" fails, since %03d never pads beyond three digits.
  return digits.find_first_not_of("0123456789") == std::string::npos && (digits.size() == 3 || digits[0] != '0');
}

// Refuses a GIF that is one of the bitmaps decode may write into outDir (under that name or another link to it).
void RefuseFrameFileInput(const std::string& file, const std::string& outDir, bool composite) {
  // A folder that does not exist yet sets code and leaves the iterator at its end, so the loop is
  // skipped: there is no file in it that the GIF could be.
  std::error_code code;
  for (fs::directory_iterator it(outDir, code), end; !code && it != end; it.increment(code)) {
    // Composite names count just when composites are asked for; otherwise decode does not write
    // them, and a GIF under such a name is no obstacle.
    const std::string name = it->path().filename().string();
    if (IsFrameFileName(name, "frame") || (composite && IsFrameFileName(name, "composite")))
      CheckCommandFiles({{file, "the GIF"}, {it->path().string(), "the frame bitmap", true}});
  }
}

// ---- encode ----

// A document made with the command's compression, colour reduction, dither mode and its options.
std::unique_ptr<TGIFImage> NewDocument(const TGIFEncodeOptions& options) {
  return std::make_unique<TGIFImage>(TGIFImageSettings{.ColorReduction = options.Reduction,
                                                       .DitherMode = options.DitherMode,
                                                       .Compression = options.Compression,
                                                       .DitherOptions = options.DitherOptions});
}

// GIF stores widths and heights as 16-bit words, so a larger side has no representation in the
// file.
constexpr int kMaxGIFSide = 65535;

// ---- arguments ----

// A whole number from 0 to 65535 in decimal digits; an empty answer, else the reason it is not one.
std::string CheckWord(const std::string& text) {
  // The limit of five characters keeps std::stol below from overflowing, as 99999 is the most it
  // can see. Signs, spaces and an empty text fail here, and so does "000007" with its six digits,
  // while "00007" passes as 7.
  const bool digits = !text.empty() && text.size() <= 5 &&
                      std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  // Five digits can still be too many: "65536" passes the digit test and is refused here.
  if (digits && std::stol(text) <= 65535) return "";
  return "expected a whole number from 0 to 65535, not \"" + text + "\"";
}

// CheckWord can be handed over as it is because CLI11 also takes an empty string as success and
// other text as the error message.
CLI::Validator WordValidator(const char* name) { return CLI::Validator(CheckWord, "", name); }

// One set of variables for all four subcommands. CLI11 keeps references to these fields and writes
// to them while parsing, so the object must stay at its address until the command has run;
// AddGifCommand holds it in a shared_ptr for that reason. Fields such as Input and Output serve
// several subcommands, which works because a run has a single subcommand.
struct TGifArguments {
  std::string Input;
  std::string OutDir;
  bool Json = false;
  std::string Output;
  // encode's pictures in command line order, which becomes the frame order.
  std::vector<std::string> Inputs;
  bool Rle = false;
  // The timing options stay text here; RunEncode converts them after asking the option itself
  // whether it was given, since an empty or zero default could not tell that.
  std::string Delay;
  std::string Delays;
  std::string Disposal;
  std::string Loop;
  std::string Comment;
  TColorReduction Method = rmWindowsGray;
  TDitherMode Dither = dmFloydSteinberg;
  TDitherOptions DitherOptions;
  bool OptimizeColorMap = false;
  bool Composite = false;
  bool Overwrite = false;
  // optimize's passes. With all four false RunOptimize hands over no option set at all, which
  // selects the library's full optimization.
  bool Crop = false, Merge = false, Cleanup = false, ColorMap = false;
  std::int64_t MaxPixels = 0;
  std::int64_t MaxReadPixels = 0;
  bool Quiet = false;
};

}  // namespace

// Works in an order that puts the refusals first: links and the input's own name, then the read,
// the composite bitmap, existing files, and last the folder and the bitmaps. A damaged GIF does
// not stop it at once: the exception is kept, the frames read so far are written, and then it is
// thrown again.
void DecodeGIF(const std::string& file, const std::string& outDir, TProgressReporter& progress, bool composite,
               const TPictureLimits& limits, bool overwrite) {
  CheckOutputFolderLinks(outDir, "folder");
  RefuseFrameFileInput(file, outDir, composite);
  TGIFRead read;
  // Holds the reader's exception while the frames already in read.Gif are written. It is rethrown
  // either just below, when there is no image, or at the very end.
  std::exception_ptr failure;
  try {
    read.Load(file, progress, limits);
  } catch (...) {
    failure = std::current_exception();
  }
  TGIFImageList& frames = read.Gif.Images();
  bool anyImage = false;
  // Frames may exist and still hold no image, so the count of frames alone would not show whether
  // there is something to write.
  for (int i = 0; i < frames.GetCount(); ++i) anyImage = anyImage || !frames.GetImage(i)->GetEmpty();
  if (failure && !anyImage) std::rethrow_exception(failure);  // nothing to write: leave no empty folder behind

  // The screen as the frames leave it, drawn in the file's own colours: no dithering to the web palette. Made
  // before the folder, so that a screen too large for a bitmap leaves nothing behind.
  std::optional<TBitmap> screen;
  const TRect screenRect = Rect(0, 0, read.Gif.Width(), read.Gif.Height());
  // A screen without width or height leaves the optional empty. From here on the tests of screen,
  // not of composite, decide whether composites are checked for and written.
  if (composite && screenRect.Width() > 0 && screenRect.Height() > 0) {
    // Takes goDither out of the current options and leaves the others as they are.
    read.Gif.SetDrawOptions(read.Gif.DrawOptions() - TGIFDrawOptions{goDither});
    // A single bitmap serves the whole run. It is not cleared between frames, which is how each
    // composite comes to contain the frames before it.
    screen.emplace(screenRect.Width(), screenRect.Height(), pf24bit);
    screen->Canvas().Brush.Color = clWhite;
    screen->Canvas().FillRect(screenRect);
  }

  // Files of earlier frames are not replaced unasked, and a refusal comes before any file is written.
  if (!overwrite) {
    // Visits the same names as the writing loop below, skipping empty frames and absent composites
    // alike. The two loops must stay in step, or a file could be replaced without --overwrite.
    for (int i = 0; i < frames.GetCount(); ++i) {
      if (frames.GetImage(i)->GetEmpty()) continue;
      for (const char* kind : {"frame", "composite"}) {
        // The first letter is enough to tell "composite" from "frame".
        if (kind[0] == 'c' && !screen) continue;
        const std::string name = (std::filesystem::path(outDir) / FrameFileName(kind, i)).string();
        std::error_code missing;
        // symlink_status looks at the link itself, so a link whose target is gone still counts as
        // a file in the way. Anything but a definite "not found" refuses, including a status that
        // could not be read.
        if (std::filesystem::symlink_status(name, missing).type() != std::filesystem::file_type::not_found)
          throw EFCreateError(name + " exists; --overwrite replaces it");
      }
    }
  }
  std::error_code error;
  // A folder that already exists is not an error here. The is_directory test that follows catches
  // a path that exists as something else without an error being reported.
  std::filesystem::create_directories(outDir, error);
  if (error || !std::filesystem::is_directory(outDir)) {
    throw EFCreateError("Cannot create directory \"" + outDir + "\". " +
                        (error ? error.message() : std::string("A file of that name is in the way")));
  }
  progress.Report(psStarting, 0, "Writing frames...");
  // File numbers are the frames' indices in the list, so an empty frame leaves a gap: with frame 1
  // empty, frame-000.bmp is followed by frame-002.bmp.
  for (int i = 0; i < frames.GetCount(); ++i) {
    TGIFSubImage& frame = *frames.GetImage(i);
    if (!frame.GetEmpty()) {
      WriteFrameBitmap(frame, (std::filesystem::path(outDir) / FrameFileName("frame", i)).string());
      if (screen) {
        // Draws onto the picture left by the earlier frames and saves it straight away, before the
        // next frame changes it. Writing composites out of frame order would give wrong pictures.
        frame.Draw(screen->Canvas(), screenRect, true, false);
        screen->SaveToFile((std::filesystem::path(outDir) / FrameFileName("composite", i)).string());
      }
    }
    // Empty frames count as well, so the last step reaches 100: three frames report 33, 66 and
    // 100. The division cannot meet a zero count, as the loop body would not run.
    progress.Report(psRunning, (i + 1) * 100 / frames.GetCount(), "");
  }
  progress.Report(psEnding, 100, "");
  // Comes after the writing so that a damaged file still ends in its error, although its readable
  // frames are now in the folder.
  if (failure) std::rethrow_exception(failure);
}

// Checks the bitmap and turns it into a frame made for gif but not yet in its list; the caller
// owns it until it is added. The checks come before the import, so a refused picture leaves the
// document without a new frame.
std::unique_ptr<TGIFSubImage> FrameFromBitmap(TGIFImage& gif, const TBitmap& bitmap, const std::string& file) {
  const int width = bitmap.Width(), height = bitmap.Height();
  if (bitmap.Empty()) RaiseEmptyPicture(file);
  if (width > kMaxGIFSide || height > kMaxGIFSide) {
    throw EInvalidGraphic("\"" + file + "\" is " + std::to_string(width) + " x " + std::to_string(height) +
                          " pixels; a GIF frame is at most 65535 x 65535");
  }
  // Just these three formats store indices. Deeper pixels hold colours, so they have no table to
  // run past and go directly to Assign.
  const TPixelFormat format = bitmap.PixelFormat();
  if (format == pf1bit || format == pf4bit || format == pf8bit) {
    // The import copies indices as they are, so one past the table would reach readers as an index past the
    // frame's colour table.
    const int bits = bitmap.BitsPerPixel();
    // Keeps the lowest bits of the shifted byte: 1 for 1-bit, 15 for 4-bit and 255 for 8-bit
    // pixels.
    const int mask = (1 << bits) - 1;
    const int colors = static_cast<int>(bitmap.ColorTable().size());
    for (int y = 0; y < height; ++y) {
      // Indexed rows pack their pixels from the most significant bits of each byte.
      const std::uint8_t* row = bitmap.ScanLine(y);
      for (int x = 0; x < width; ++x) {
        // With 4 bits and x = 3, bit is 12: byte 1, shift 8 - 4 - 4 = 0, the low half of the byte.
        // With 1 bit and x = 10 it is byte 1 and shift 8 - 1 - 2 = 5. With 8 bits the shift is 0
        // and the byte is x.
        const int bit = x * bits;
        const int index = (row[bit / 8] >> (8 - bits - bit % 8)) & mask;
        // A table may be shorter than the format allows: a 4-bit bitmap with 10 entries can still
        // hold the indices 10 to 15, and the first such pixel ends the import.
        if (index >= colors) {
          throw EInvalidGraphic("\"" + file + "\" has a pixel of colour index " + std::to_string(index) + " at (" +
                                std::to_string(x) + ", " + std::to_string(y) + ") beyond its colour table of " +
                                std::to_string(colors) + " entries");
        }
      }
    }
  }
  auto frame = std::make_unique<TGIFSubImage>(&gif);
  frame->Assign(static_cast<const TGraphic&>(bitmap));
  return frame;
}

// Builds the whole document in memory, one frame per input, then adds timing, screen size and, if
// asked, the shared colour table. Saving is the last step, so a picture that cannot be read or
// imported ends the call before the output is touched.
void EncodeGIF(const std::string& output, const std::vector<std::string>& inputs, const TGIFEncodeOptions& options,
               TProgressReporter& progress) {
  const std::unique_ptr<TGIFImage> gif = NewDocument(options);
  progress.Report(psStarting, 0, "Loading...");
  // Running maxima over the frames; they become the screen size after the loop.
  int width = 0, height = 0;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    // Any picture the registry reads; a bitmap keeps its own pixel format (and so an indexed one its indices),
    // another graphic is drawn into a bitmap first.
    TPicture picture;
    TBitmap converted;
    // Points to whichever bitmap is to be imported: the picture's own, or converted. Both live for
    // one pass of the loop, so FrameFromBitmap has to be done with it before the pass ends.
    // Without a graphic it stays on the untouched converted, which is left to the empty test
    // there.
    const TBitmap* bitmap = &converted;
    picture.Limits = options.Limits;
    NamingFile(inputs[i], [&] {
      picture.LoadFromFile(inputs[i]);
      // A bitmap is used in place, not copied through converted, because drawing it would lose its
      // indices and table.
      if (const auto* own = dynamic_cast<const TBitmap*>(picture.Graphic()))
        bitmap = own;
      else if (picture.Graphic() != nullptr)
        converted.Assign(*picture.Graphic());
    });
    std::unique_ptr<TGIFSubImage> frame = FrameFromBitmap(*gif, *bitmap, inputs[i]);
    width = std::max(width, frame->Width());
    height = std::max(height, frame->Height());
    // Taken before the move: the list becomes the owner, but the frame stays at the same address,
    // so added remains usable while frame is null afterwards.
    TGIFSubImage& added = *frame;
    gif->Images().Add(std::move(frame));

    // Tests whether a comment was given, not whether it has text, so an empty one still makes a
    // block. It goes to the first frame so that it precedes the images.
    if (i == 0 && options.Comment) {
      auto comment = std::make_unique<TGIFCommentExtension>(added);
      comment->Text().push_back(*options.Comment);
      added.Extensions().Add(std::move(comment));
    }
    progress.Report(psRunning, static_cast<int>((i + 1) * 100 / inputs.size()), "");
  }
  progress.Report(psEnding, 100, "");
  // The loop goes ahead of the comment, each graphic control last, next to its image.
  ApplyFrameTiming(*gif, options.Timing);
  // Width and height are independent maxima: frames of 100 x 50 and 60 x 80 give a screen of 100 x
  // 80. FrameFromBitmap has already limited both to 65535.
  gif->SetWidth(width);
  gif->SetHeight(height);
  // Connected after the loading loop has made its own reports, so that the steps that follow
  // report through the same progress line.
  gif->OnProgress = progress.Event();
  // Needs all frames in the document, as the shared table is built from the colours of them all,
  // and must come before the save.
  if (options.OptimizeColorMap) gif->OptimizeColorMap();
  gif->SaveToFile(output);
}

// Holds both the input's bytes and the optimized result in memory and writes whichever applies in
// a single step at the end. Since the input has been read completely by then, output may name the
// same file.
TGIFOptimizeSummary OptimizeGIF(const std::string& input, const std::string& output,
                                const std::optional<TGIFOptimizeOptions>& options, TProgressReporter& progress,
                                const TPictureLimits& limits) {
  TMemoryStream original;
  // Kept for the whole call: it is the source of the read, the measure for the size comparison and
  // the content written when the optimized result is not used.
  original.LoadFromFile(input);
  TGIFRead read;
  NamingFile(input, [&] { read.Load(original, progress, limits); });
  TGIFOptimizeSummary summary;
  for (const TReadWarning& warning : read.Warnings) summary.Warnings.push_back(warning.Message);
  summary.BytesBefore = static_cast<std::uintmax_t>(original.Size());
  // Counted now because optimizing can drop frames from this same document.
  summary.FramesBefore = read.Gif.Images().GetCount();
  TMemoryStream optimized;
  // No colour reduction is asked for (rmNone) in the branch with options. NamingFile covers the
  // save too, so an error from either step is reported with the input's name.
  NamingFile(input, [&] {
    if (options)
      read.Gif.Optimize(*options, rmNone, dmNearest, 0);
    else
      read.Gif.FullOptimize();
    try {
      read.Gif.SaveToStream(optimized);
    } catch (const GIFException& e) {
      // What no encoding can hold (pixels beyond every colour table, a file without an image) stays as it was.
      const std::string message = e.what();
      // The two tolerated cases are recognised by their message text, so they depend on the
      // exception carrying exactly these constants. Other errors go on to the caller, before the
      // output is written.
      if (message != sColorNotInTable && message != sUnknownVersion) throw;
      summary.NotWritten = message;
    }
  });
  summary.OptimizedBytes = static_cast<std::uintmax_t>(optimized.Size());
  // The comparison is strict: an input of 1000 bytes is replaced by a result of 1000 but kept
  // against one of 1001. After a failed save the size means nothing, as the stream may hold part
  // of a file, so NotWritten decides alone.
  summary.KeptInput = !summary.NotWritten.empty() || summary.OptimizedBytes > summary.BytesBefore;
  TMemoryStream& written = summary.KeptInput ? original : optimized;
  WriteFileSafely(output, [&](TStream& stream) { stream.WriteBuffer(written.Memory(), written.Size()); });
  // When the input is kept, the document in memory may already have lost frames, so its count
  // would not describe the file written.
  summary.FramesAfter = summary.KeptInput ? summary.FramesBefore : read.Gif.Images().GetCount();
  summary.BytesAfter = static_cast<std::uintmax_t>(written.Size());
  return summary;
}

namespace {

// encode's options whose absence differs from any value: no graphic control, no loop or no comment block.
struct TEncodeOptionals {
  // These pointers are filled by AddEncodeCommand and belong to the encode subcommand, so they are
  // usable while the app exists. RunEncode asks their count() after parsing, which tells "--loop
  // 0" from no --loop.
  CLI::Option* Delay = nullptr;
  CLI::Option* Delays = nullptr;
  CLI::Option* Disposal = nullptr;
  CLI::Option* Loop = nullptr;
  CLI::Option* Comment = nullptr;
};

// Binds FILE to the same Input as decode and optimize, and returns the subcommand so that the
// runner can ask whether it was parsed.
CLI::App* AddInfoCommand(CLI::App& gif, TGifArguments& arguments) {
  CLI::App* info = gif.add_subcommand(
      "info", "Show the header, colour tables, frames, extensions and reader warnings of a GIF file");
  info->add_option("FILE", arguments.Input, "GIF file to read")->required()->type_name("");
  info->add_flag("--json", arguments.Json,
                 "Write one JSON object instead of text; it adds the colours of every table as \"#rrggbb\". Strings "
                 "are the file's bytes: well-formed UTF-8 as it is, every other byte as \\u00XX of that byte");
  AddMaxPixelsOption(*info, arguments.MaxPixels);
  AddMaxReadPixelsOption(*info, arguments.MaxReadPixels);
  AddQuietFlag(*info, arguments.Quiet);
  info->footer(
      "Example: korvana gif info anim.gif --json\n"
      "A file the reader cannot read gives its error on stderr and exit code 1.");
  return info;
}

// Only declares the options. The overwrite and composite rules described in the help are carried
// out by DecodeGIF, so the two have to be changed together.
CLI::App* AddDecodeCommand(CLI::App& gif, TGifArguments& arguments) {
  CLI::App* decode = gif.add_subcommand("decode", "Write every frame of a GIF file as an 8-bit Windows bitmap");
  decode->add_option("FILE", arguments.Input, "GIF file to read")->required()->type_name("");
  decode->add_option("OUTDIR", arguments.OutDir, "Folder for frame-NNN.bmp files; created when missing")
      ->required()
      ->type_name("DIR");
  decode->add_flag("--composite", arguments.Composite,
                   "Also write composite-NNN.bmp: a 24-bit picture of the logical screen, white at first, with every "
                   "frame up to NNN drawn over the ones before, transparent pixels showing what is underneath. "
                   "Frame disposal is not applied yet");
  decode->add_flag("--overwrite", arguments.Overwrite,
                   "Replace frame-NNN.bmp (and composite-NNN.bmp) files that exist in DIR; without it, such a file "
                   "stops the command before any is written");
  AddMaxPixelsOption(*decode, arguments.MaxPixels);
  AddMaxReadPixelsOption(*decode, arguments.MaxReadPixels);
  AddQuietFlag(*decode, arguments.Quiet);
  decode->footer(
      "Each frame with an image becomes frame-NNN.bmp, NNN its index in the file (000, 001, ...): the frame's\n"
      "colour indices with every entry of its colour table (its own, else the global one; a frame with neither\n"
      "gets a grey ramp). Frames made only of extensions write no file. When the file is damaged, the frames\n"
      "read before the damage are written, then the error is reported with exit code 1.");
  return decode;
}

// Fills optionals as well as binding the arguments, so it has to run before AddGifCommand copies
// optionals into the runner.
CLI::App* AddEncodeCommand(CLI::App& gif, TGifArguments& arguments, TEncodeOptionals& optionals) {
  CLI::App* encode = gif.add_subcommand("encode", "Build a GIF file with one frame per picture");
  // OUT is declared ahead of IN because positionals are filled in order: the first name goes to
  // OUT and the list takes the rest.
  encode->add_option("OUT", arguments.Output, "GIF file to write; an existing file is replaced only on success")
      ->required()
      ->type_name("FILE");
  encode->add_option("IN", arguments.Inputs, "Pictures, one frame each, in order: " + PictureKinds())
      ->required()
      ->type_name("FILE");
  encode->add_flag("--rle", arguments.Rle, "Write run-length codes instead of LZW compression (any reader reads both)");
  optionals.Delay = encode->add_option("--delay", arguments.Delay, "Delay after every frame in 1/100 s (0-65535)")
                        ->type_name("CS")
                        ->check(WordValidator("delay"));
  // --delays and --delay exclude each other, so at most one of them sets the delays in RunEncode.
  optionals.Delays =
      encode
          ->add_option("--delays", arguments.Delays,
                       "Delay after each frame in 1/100 s (0-65535), in frame order, comma-separated (50,50,200); "
                       "frames past the end of the list take its last value")
          ->type_name("LIST")
          ->check(CLI::Validator(
              [](const std::string& text) {
                // The parsed list is thrown away: a validator reports only the reason for a
                // refusal, and RunEncode parses the same text again to keep the values.
                std::vector<int> delays;
                return ParseDelayList(text, delays);
              },
              "", "delays"))
          ->excludes(optionals.Delay);
  optionals.Disposal =
      encode
          ->add_option("--disposal", arguments.Disposal,
                       "What becomes of a frame's rectangle before the next frame is drawn: none (not said; players "
                       "keep it), keep, background (cleared to the background) or previous (put back as it was "
                       "before the frame); one for every frame, or a comma-separated list as --delays")
          ->type_name("LIST")
          ->check(CLI::Validator(
              [](const std::string& text) {
                std::vector<TDisposalMethod> disposals;
                return ParseDisposalList(text, disposals);
              },
              "", "disposal"));
  // 0 is a meaningful count here, so absence has to be seen through the option and not through the
  // value.
  optionals.Loop =
      encode
          ->add_option(
              "--loop", arguments.Loop,
              "Loop count for players (0-65535, 0 repeats for ever), in a NETSCAPE2.0 block on the first frame; "
              "without it players show the frames once")
          ->type_name("N")
          ->check(WordValidator("loop"));
  optionals.Comment =
      encode->add_option("--comment", arguments.Comment, "Comment stored before the first frame")->type_name("TEXT");
  AddChoiceOption(*encode, "-m,--method", arguments.Method, ColorReductionChoices(), "method",
                  "Colour reduction of pictures that are not 1-, 4- or 8-bit bitmaps", " (as korvana reduce)");
  AddChoiceOption(*encode, "-d,--dither", arguments.Dither, DitherModeChoices(), "dither",
                  "Dithering of that reduction");
  AddDitherOptions(*encode, arguments.DitherOptions);
  encode->add_flag("--optimize-colormap", arguments.OptimizeColorMap,
                   "Replace the frames' tables by one global table of the colours in use, most used first");
  AddMaxPixelsOption(*encode, arguments.MaxPixels);
  AddQuietFlag(*encode, arguments.Quiet);
  encode->footer(
      "Every frame sits at the top left; the screen is as wide and high as the largest frame. A 1-, 4- or 8-bit\n"
      "bitmap keeps its indices and its colour table (all entries) as the frame's own table; a deeper one, and\n"
      "any other picture (photo, icon, metafile), is reduced with --method and --dither. A GIF gives its first\n"
      "frame as drawn on its screen.\n"
      "--delay, --delays or --disposal gives every frame a graphic control block; without them frames have none.\n"
      "Examples: korvana gif encode anim.gif a.bmp b.bmp c.bmp --delay 50 --loop 0\n"
      "          korvana gif encode anim.gif a.bmp b.bmp c.bmp --delays 50,50,200 --disposal background");
  return encode;
}

// The pass flags are stored as given, with no default set here; RunOptimize works out what it
// means when none is present.
CLI::App* AddOptimizeCommand(CLI::App& gif, TGifArguments& arguments) {
  CLI::App* optimize = gif.add_subcommand("optimize", "Make a GIF file smaller without changing what it shows");
  optimize->add_option("IN", arguments.Input, "GIF file to read")->required()->type_name("FILE");
  optimize->add_option("OUT", arguments.Output, "GIF file to write (may be IN); replaced only on success")
      ->required()
      ->type_name("FILE");
  optimize->add_flag("--crop", arguments.Crop, "Cut transparent borders off frames; drop frames left empty");
  optimize->add_flag("--merge", arguments.Merge,
                     "Make pixels that repeat the frame underneath transparent, so they compress better");
  optimize->add_flag("--cleanup", arguments.Cleanup,
                     "Drop comments, text, foreign application blocks, unused transparency, needless disposal, "
                     "loop and graphic control blocks, and frames without an image");
  optimize->add_flag("--colormap", arguments.ColorMap, "Order each colour table by use");
  AddMaxPixelsOption(*optimize, arguments.MaxPixels);
  AddMaxReadPixelsOption(*optimize, arguments.MaxReadPixels);
  AddQuietFlag(*optimize, arguments.Quiet);
  optimize->footer(
      "Without flags: --crop and --merge. Colours are never reduced.\n"
      "Prints one line: frames and bytes before and after (none with --quiet). OUT is never larger than IN:\n"
      "when the optimized file would be, OUT gets IN's bytes unchanged and the line says so; so it does when\n"
      "the optimized document cannot be written (pixels of a damaged frame beyond every colour table).\n"
      "A frame that shows nothing stays when it is the file's last image. The reader's warnings go to stderr.\n"
      "Example: korvana gif optimize anim.gif small.gif --merge --cleanup");
  return optimize;
}

// gif encode: the options of the arguments, the files checked against each other, then the GIF written.
void RunEncode(const TGifArguments& arguments, const TEncodeOptionals& given, const TPictureLimits& limits,
               TProgressReporter& progress) {
  TGIFEncodeOptions options;
  options.Compression = arguments.Rle ? gcRLE : gcLZW;
  // An option that was not given has left its text empty and is skipped. For the others this check
  // ensures that the std::stoi calls below get a number they can convert.
  for (const std::string* word : {&arguments.Delay, &arguments.Loop}) {
    const std::string why = word->empty() ? "" : CheckWord(*word);
    if (!why.empty()) throw EInvalidArgument(why);  // the validator already refused it
  }
  // A single delay becomes a list of one. As a list's last value holds for the frames past its
  // end, {50} gives 50 to every frame.
  if (given.Delay->count() > 0) options.Timing.Delays = {std::stoi(arguments.Delay)};
  // The validators already refused a bad list.
  if (given.Delays->count() > 0) {
    const std::string why = ParseDelayList(arguments.Delays, options.Timing.Delays);
    if (!why.empty()) throw EInvalidArgument(why);
  }
  if (given.Disposal->count() > 0) {
    const std::string why = ParseDisposalList(arguments.Disposal, options.Timing.Disposals);
    if (!why.empty()) throw EInvalidArgument(why);
  }
  if (given.Loop->count() > 0) options.Timing.Loops = std::stoi(arguments.Loop);
  if (given.Comment->count() > 0) options.Comment = arguments.Comment;
  options.Reduction = arguments.Method;
  options.DitherMode = arguments.Dither;
  options.DitherOptions = arguments.DitherOptions;
  options.OptimizeColorMap = arguments.OptimizeColorMap;
  options.Limits = limits;
  // The output is marked true as the file to be written, the inputs are not. They are compared
  // before anything is read, as a picture that is also the output would be replaced by the result.
  std::vector<TNamedFile> files = {{arguments.Output, "the GIF", true}};
  for (const std::string& input : arguments.Inputs) files.push_back({input, "the picture"});
  CheckCommandFiles(files);
  EncodeGIF(arguments.Output, arguments.Inputs, options, progress);
}

// gif optimize: the flags given (none: the library's full optimization), the file written, then the reader's
// warnings (stderr) and, unless quiet, the line of frames and bytes before and after (stdout).
void RunOptimize(const TGifArguments& arguments, const TPictureLimits& limits, TProgressReporter& progress,
                 const TCommandContext& context) {
  // Stays empty unless a flag is set, and OptimizeGIF takes emptiness to mean FullOptimize. An
  // empty set of options would instead ask for no pass at all.
  std::optional<TGIFOptimizeOptions> options;
  const std::pair<bool, TGIFOptimizeOption> kFlags[] = {{arguments.Crop, ooCrop},
                                                        {arguments.Merge, ooMerge},
                                                        {arguments.Cleanup, ooCleanup},
                                                        {arguments.ColorMap, ooColorMap}};
  // The first flag set starts from an empty set and later ones add to it, so --crop --cleanup ends
  // as ooCrop and ooCleanup.
  for (const auto& [set, option] : kFlags)
    if (set) options = options.value_or(TGIFOptimizeOptions{}).Include(option);
  const TGIFOptimizeSummary summary = OptimizeGIF(arguments.Input, arguments.Output, options, progress, limits);
  // Clears the progress display first, so that the warning and the result line do not run into it.
  progress.Clear();
  // The reader's warnings, as every command that reads pictures gives them.
  if (!summary.Warnings.empty())
    context.Err << "korvana: warning: " << arguments.Input << ": " << WarningSummary(summary.Warnings) << '\n';
  // Placed after the warnings, so --quiet silences the result line but not them.
  if (arguments.Quiet) return;
  context.Out << "frames " << summary.FramesBefore << " -> " << summary.FramesAfter << ", bytes " << summary.BytesBefore
              << " -> " << summary.BytesAfter;
  // Tested before KeptInput, which is true in this case as well. The other text would give a size
  // for a file that was never completed.
  if (!summary.NotWritten.empty()) {
    context.Out << " (the optimized file could not be written: " << summary.NotWritten
                << "; the input is kept unchanged)";
  } else if (summary.KeptInput) {
    context.Out << " (the optimized file was larger: " << summary.OptimizedBytes << "; the input is kept unchanged)";
  }
  context.Out << '\n';
}

}  // namespace

// Declares the command and its four subcommands, and returns them with a function to be called
// after parsing. That function outlives this call, so it shares ownership of arguments and copies
// optionals and the subcommand pointers; a reference to these locals would dangle.
TCommand AddGifCommand(CLI::App& app) {
  auto arguments = std::make_shared<TGifArguments>();
  CLI::App* gif =
      app.add_subcommand("gif", "Look inside GIF files, write their frames as bitmaps, build and optimize GIF files");
  // Exactly one subcommand is accepted, which lets the subcommands share fields and the runner
  // pick a single branch.
  gif->require_subcommand(1);
  CLI::App* info = AddInfoCommand(*gif, *arguments);
  CLI::App* decode = AddDecodeCommand(*gif, *arguments);
  TEncodeOptionals optionals;
  CLI::App* encode = AddEncodeCommand(*gif, *arguments, optionals);
  CLI::App* optimize = AddOptimizeCommand(*gif, *arguments);

  return TCommand{
      gif, [arguments, info, decode, encode, optimize, optionals](const TCommandContext& context) {
        // Progress goes to the error stream, which keeps it out of the text or JSON that info
        // writes to Out. info also chooses its mode by a function of its own.
        TProgressReporter progress(
            context.Err,
            info->parsed() ? context.ReportProgressMode(arguments->Quiet) : context.ProgressMode(arguments->Quiet),
            context.Clock);
        // Built when the command runs, because the fields get their parsed values after
        // AddGifCommand has returned. encode has no option for MaxReadPixels, so that field keeps
        // its initial value there.
        const TPictureLimits limits{.MaxPixels = arguments->MaxPixels, .MaxReadPixels = arguments->MaxReadPixels};
        if (info->parsed()) {
          WriteGIFInfo(arguments->Input, arguments->Json, context.Out, progress, limits);
        } else if (decode->parsed()) {
          DecodeGIF(arguments->Input, arguments->OutDir, progress, arguments->Composite, limits, arguments->Overwrite);
        } else if (encode->parsed()) {
          RunEncode(*arguments, optionals, limits, progress);
        } else if (optimize->parsed()) {
          RunOptimize(*arguments, limits, progress, context);
        }
      }};
}
