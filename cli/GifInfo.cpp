// SPDX-License-Identifier: GPL-2.0-or-later
#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "cli/Gif.h"
#include "cli/GifRead.h"
#include "cli/TextWriter.h"
#include "gifimage/document/Extensions.h"
#include "gifimage/format/GIFTypes.h"

namespace {

// Both reports take their severity words from here, so the text lines and the JSON "severity"
// values always agree.
const char* SeverityName(TGIFSeverity severity) {
  switch (severity) {
    case gsInfo: return "info";
    case gsWarning: return "warning";
    case gsError: return "error";
  }
  // Reached only by a value that is none of the three enumerators; the caller still gets a usable
  // string.
  return "warning";
}

// ---- info ----

const char* DisposalName(int disposal) {
  // The array position is the disposal number, so the order of the names must not change: 2 gives
  // "background". The range test keeps 4 and above from reading past the four entries.
  static const char* const kNames[] = {"unspecified", "keep", "background", "previous"};
  return disposal >= 0 && disposal < 4 ? kNames[disposal] : "reserved";
}

// A comment's or plain text's sub-blocks, which the library holds one per line, joined back into the one text
// that GIF readers show.
std::string Joined(const std::vector<std::string>& lines) {
  // Nothing is put between the pieces, so "Hel" and "lo" give "Hello"; an empty list gives an
  // empty string.
  std::string text;
  for (const std::string& line : lines) text += line;
  return text;
}

std::string ColorHex(const TGIFColor& c) {
  // Seven characters and the terminating zero fill the buffer exactly: 255, 128, 0 becomes
  // "#ff8000".
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x", c.Red, c.Green, c.Blue);
  return buffer;
}

std::string VersionName(TGIFVersion version) {
  // gvUnknown is tested first so that it is never used as an index into GIFVersions. Exactly three
  // characters are taken, so the entry needs no terminating zero.
  return version == gvUnknown ? "unknown" : "GIF" + std::string(GIFVersions[version].data(), 3);
}

// Adds up the Size() of every sub-block; an extension without sub-blocks gives 0. Both reports
// show this total in place of the data itself.
int RawBlockBytes(TGIFUnknownAppExtension& app) {
  int bytes = 0;
  for (const auto& block : app.Blocks()) bytes += block->Size();
  return bytes;
}

int ScreenColorResolutionBits(const TGIFImage& gif) {
  const std::uint8_t packed = gif.Header().ScreenDescriptor().PackedFields;
  // The packed field stores one less than the number of bits, so a stored 7 means 8 bits and a
  // stored 0 means 1 bit.
  return ((packed & gifpacked::kColorResolution) >> gifpacked::kColorResolutionShift) + 1;
}

// "1 bit", "8 bits".
std::string Counted(long long count, const char* one, const char* many) {
  // Only a count of exactly 1 takes the singular; 0 gives "0 bytes".
  return std::to_string(count) + ' ' + (count == 1 ? one : many);
}

// Callers test for an empty table first and write their own words for it, so this is used for
// tables of at least one colour.
std::string TableText(const TGIFColorMap& map) {
  return Counted(map.Count(), "colour", "colours") + " (" + Counted(map.GetBitsPerPixel(), "bit", "bits") +
         (map.Sorted() ? ", sorted)" : ")");
}

void WriteExtensionText(TGIFExtension& extension, std::ostream& out) {
  out << "  ";
  // The casts are tried in turn and the first that fits writes the line. The last branch takes
  // every remaining class, so no extension is dropped from the report. A new branch here needs its
  // counterpart in WriteExtensionJson, which tests the same classes.
  if (auto* gce = dynamic_cast<TGIFGraphicControlExtension*>(&extension)) {
    // The delay is in hundredths of a second: 10 cs is a tenth of a second. The disposal is cast
    // to int so that a byte-sized value prints as a number and not as a character.
    out << "graphic control: delay " << gce->GetDelay() << " cs, disposal " << int(gce->GetDisposal()) << " ("
        << DisposalName(gce->GetDisposal()) << "), ";
    // The index means something only while the flag is set, so the text leaves it out otherwise;
    // the JSON report gives the flag and the index in either case.
    if (gce->GetTransparent())
      out << "transparent index " << gce->GetTransparentColorIndex();
    else
      out << "no transparency";
    out << (gce->GetUserInput() ? ", waits for user input" : "") << '\n';
  } else if (auto* comment = dynamic_cast<TGIFCommentExtension*>(&extension)) {
    out << "comment: " << Quoted(Joined(comment->Text())) << '\n';
  } else if (auto* text = dynamic_cast<TGIFTextExtension*>(&extension)) {
    const TGIFPlainTextExtensionRec& r = text->Data();
    out << "plain text: grid " << r.Width << " x " << r.Height << " at (" << r.Left << ", " << r.Top << "), cell "
        << int(r.CellWidth) << " x " << int(r.CellHeight) << ", colour " << int(r.TextFGColorIndex) << " on "
        << int(r.TextBGColorIndex) << ": " << Quoted(Joined(text->Text())) << '\n';
  } else if (auto* loop = dynamic_cast<TGIFAppExtNSLoop*>(&extension)) {
    out << "loop: " << loop->Loops << (loop->Loops == 0 ? " (for ever)" : "") << ", "
        << PlainText(loop->GetIdentifier() + loop->GetAuthentication());
    // A buffer size of 0 counts as not given: it is left out here and is null in the JSON report.
    if (loop->BufferSize != 0) out << ", buffer size " << loop->BufferSize;
    out << '\n';
  } else if (auto* app = dynamic_cast<TGIFUnknownAppExtension*>(&extension)) {
    out << "application " << Quoted(app->GetIdentifier()) << " code " << Quoted(app->GetAuthentication()) << ": "
        << Counted(static_cast<long long>(app->Blocks().size()), "sub-block", "sub-blocks") << ", "
        << Counted(RawBlockBytes(*app), "byte", "bytes") << '\n';
  } else {
    out << "extension " << HexByte("0x%02X", extension.GetExtensionType()) << " (" << extension.ClassName() << ")\n";
  }
}

void WriteInfoText(const std::string& file, TGIFRead& read, std::ostream& out) {
  TGIFImage& gif = read.Gif;
  const TGIFScreenDescriptor& screen = gif.Header().ScreenDescriptor();
  const int count = gif.Images().GetCount();
  int extensionOnly = 0;
  // Counted ahead of the frame loop because the summary line with this number comes before the
  // frames. Such entries still count towards the total and keep their index.
  for (int i = 0; i < count; ++i) extensionOnly += gif.Images().GetImage(i)->GetEmpty() ? 1 : 0;

  out << "file: " << PlainText(file) << '\n';
  // Two versions are shown because they can differ: the one in the file's signature, and the one
  // the document's content calls for. The second is unknown when there are no frames.
  out << "version: GIF" << PlainText(read.SignatureVersion);
  if (gif.GetVersion() == gvUnknown)
    out << " (no frames)\n";
  else
    out << " (content needs " << VersionName(gif.GetVersion()) << ")\n";
  out << "screen: " << screen.ScreenWidth << " x " << screen.ScreenHeight << ", background index "
      << int(screen.BackgroundColorIndex) << ", colour resolution "
      << Counted(ScreenColorResolutionBits(gif), "bit", "bits") << ", aspect ratio byte " << int(screen.AspectRatio);
  if (screen.AspectRatio == 0) {
    out << " (not given)\n";
  } else {
    char aspect[32];
    // The aspect is (byte + 15) / 64, so 49 gives 1.000. Zero is handled apart because the formula
    // would turn it into 0.234 instead of "not given". The largest byte, 255, gives 4.219, which
    // fits the buffer easily.
    std::snprintf(aspect, sizeof aspect, " (pixel aspect %.3f)\n", (screen.AspectRatio + 15) / 64.0);
    out << aspect;
  }
  const TGIFGlobalColorMap& global = gif.Header().ColorMap();
  out << "global table: " << (global.Count() > 0 ? TableText(global) : "none") << '\n';
  out << "frames: " << count;
  if (extensionOnly > 0) out << ", " << extensionOnly << " of them extensions only";
  out << '\n';

  for (int i = 0; i < count; ++i) {
    TGIFSubImage& frame = *gif.Images().GetImage(i);
    out << "frame " << i << ": ";
    if (frame.GetEmpty()) {
      out << "extensions only\n";
    } else {
      out << frame.Width() << " x " << frame.Height() << " at (" << frame.Left() << ", " << frame.Top() << "), "
          << (frame.GetInterlaced() ? "interlaced, " : "not interlaced, ");
      // A local table takes precedence over the global one for its frame, so the global table is
      // considered only when the local one is empty.
      if (frame.ColorMap().Count() > 0)
        out << "local table " << TableText(frame.ColorMap()) << '\n';
      else
        out << (global.Count() > 0 ? "global table\n" : "no colour table\n");
    }
    // Runs for entries without an image too, since their extensions are all they hold.
    for (int e = 0; e < frame.Extensions().GetCount(); ++e)
      WriteExtensionText(*frame.Extensions().GetExtension(e), out);
  }

  out << "warnings:" << (read.Warnings.empty() ? " none" : "") << '\n';
  // The warnings stand in the order in which loading collected them. A negative frame number marks
  // one raised outside the frames, by the header or the trailer for example, and gets no "in
  // frame" part.
  for (const TReadWarning& w : read.Warnings) {
    out << "  " << SeverityName(w.Severity);
    if (w.Frame >= 0) out << " in frame " << w.Frame;
    out << ": " << PlainText(w.Message) << '\n';
  }
}

void WriteTableJson(TJsonWriter& json, const TGIFColorMap& map) {
  json.BeginObject();
  json.Key("count").Number(map.Count());
  json.Key("bits").Number(map.GetBitsPerPixel());
  json.Key("sorted").Bool(map.Sorted());
  json.Key("colors").BeginArray(true);
  // Colours are written in table order, so a colour's position in the array is the pixel index
  // that selects it.
  for (int i = 0; i < map.Count(); ++i) json.String(ColorHex(map[i]));
  json.End();
  json.End();
}

void WriteExtensionJson(TJsonWriter& json, TGIFExtension& extension) {
  json.BeginObject(true);
  // "type" comes first in every branch and tells a consumer which other keys to expect, as each
  // kind of extension has its own set.
  if (auto* gce = dynamic_cast<TGIFGraphicControlExtension*>(&extension)) {
    json.Key("type").String("graphic_control");
    json.Key("delay").Number(gce->GetDelay());
    json.Key("disposal").Number(gce->GetDisposal());
    json.Key("disposal_name").String(DisposalName(gce->GetDisposal()));
    json.Key("transparent").Bool(gce->GetTransparent());
    json.Key("transparent_index").Number(gce->GetTransparentColorIndex());
    json.Key("user_input").Bool(gce->GetUserInput());
  } else if (auto* comment = dynamic_cast<TGIFCommentExtension*>(&extension)) {
    json.Key("type").String("comment");
    json.Key("text").String(Joined(comment->Text()));
  } else if (auto* text = dynamic_cast<TGIFTextExtension*>(&extension)) {
    const TGIFPlainTextExtensionRec& r = text->Data();
    json.Key("type").String("plain_text");
    json.Key("left").Number(r.Left);
    json.Key("top").Number(r.Top);
    json.Key("width").Number(r.Width);
    json.Key("height").Number(r.Height);
    json.Key("cell_width").Number(r.CellWidth);
    json.Key("cell_height").Number(r.CellHeight);
    json.Key("foreground_index").Number(r.TextFGColorIndex);
    json.Key("background_index").Number(r.TextBGColorIndex);
    json.Key("text").String(Joined(text->Text()));
  } else if (auto* loop = dynamic_cast<TGIFAppExtNSLoop*>(&extension)) {
    json.Key("type").String("loop");
    json.Key("application").String(loop->GetIdentifier() + loop->GetAuthentication());
    json.Key("loops").Number(loop->Loops);
    // The key is written before the choice, so it is present in either case and each branch must
    // supply exactly one value.
    json.Key("buffer_size");
    if (loop->BufferSize != 0)
      json.Number(loop->BufferSize);
    else
      json.Null();
  } else if (auto* app = dynamic_cast<TGIFUnknownAppExtension*>(&extension)) {
    json.Key("type").String("application");
    json.Key("identifier").String(app->GetIdentifier());
    json.Key("authentication").String(app->GetAuthentication());
    json.Key("blocks").Number(static_cast<long long>(app->Blocks().size()));
    json.Key("bytes").Number(RawBlockBytes(*app));
  } else {
    json.Key("type").String("other");
    // The label is a plain decimal number here, while the text report writes it in hexadecimal:
    // 0x21 there would be 33 here.
    json.Key("label").Number(extension.GetExtensionType());
    json.Key("class").String(extension.ClassName());
  }
  json.End();
}

void WriteInfoJson(const std::string& file, TGIFRead& read, std::ostream& out) {
  TGIFImage& gif = read.Gif;
  const TGIFScreenDescriptor& screen = gif.Header().ScreenDescriptor();
  // The writer puts out the document piece by piece, so the calls must follow the nesting: each
  // Begin needs its End, and each Key exactly one value, object or array.
  TJsonWriter json(out);
  json.BeginObject();
  json.Key("file").String(file);
  json.Key("signature").String("GIF" + read.SignatureVersion);
  json.Key("content_version");
  // Without frames no version can be derived from the content, so the value is null and not the
  // text "unknown".
  if (gif.GetVersion() == gvUnknown)
    json.Null();
  else
    json.String(VersionName(gif.GetVersion()));
  json.Key("screen").BeginObject(true);
  json.Key("width").Number(screen.ScreenWidth);
  json.Key("height").Number(screen.ScreenHeight);
  json.Key("background_index").Number(screen.BackgroundColorIndex);
  json.Key("color_resolution_bits").Number(ScreenColorResolutionBits(gif));
  json.Key("aspect_ratio").Number(screen.AspectRatio);
  json.End();
  json.Key("global_table");
  if (gif.Header().ColorMap().Count() > 0)
    WriteTableJson(json, gif.Header().ColorMap());
  else
    json.Null();

  json.Key("frames").BeginArray();
  for (int i = 0; i < gif.Images().GetCount(); ++i) {
    TGIFSubImage& frame = *gif.Images().GetImage(i);
    json.BeginObject();
    json.Key("index").Number(i);
    json.Key("image").Bool(!frame.GetEmpty());
    // An entry of extensions only has "image" false and none of the position, size or table keys;
    // "index" and "extensions" are present for every entry.
    if (!frame.GetEmpty()) {
      json.Key("left").Number(frame.Left());
      json.Key("top").Number(frame.Top());
      json.Key("width").Number(frame.Width());
      json.Key("height").Number(frame.Height());
      json.Key("interlaced").Bool(frame.GetInterlaced());
      const bool local = frame.ColorMap().Count() > 0;
      // "table" names the table in effect for the frame, while "local_table" below holds colours
      // only when the frame has its own. The global colours are written once, above.
      json.Key("table").String(local ? "local" : gif.Header().ColorMap().Count() > 0 ? "global" : "none");
      json.Key("local_table");
      if (local)
        WriteTableJson(json, frame.ColorMap());
      else
        json.Null();
    }
    json.Key("extensions").BeginArray();
    for (int e = 0; e < frame.Extensions().GetCount(); ++e)
      WriteExtensionJson(json, *frame.Extensions().GetExtension(e));
    // Closes the extensions array, then the frame's object; the End after the loop closes the
    // frames array.
    json.End();
    json.End();
  }
  json.End();

  json.Key("warnings").BeginArray();
  for (const TReadWarning& w : read.Warnings) {
    json.BeginObject(true);
    json.Key("severity").String(SeverityName(w.Severity));
    json.Key("message").String(w.Message);
    json.Key("frame");
    // Null stands for a warning outside the frames, so that -1 is never mistaken for a frame
    // index.
    if (w.Frame >= 0)
      json.Number(w.Frame);
    else
      json.Null();
    json.End();
  }
  json.End();
  json.End();
}

}  // namespace

void WriteGIFInfo(const std::string& file, bool json, std::ostream& out, TProgressReporter& progress,
                  const TPictureLimits& limits) {
  TGIFRead read;
  // Set before loading, as the setting has to be in place when the frames are read. The image data
  // check still works, because it reads each frame's bytes from the stream again.
  read.Gif.SetKeptPixels(TGIFKeptPixels::None);  // the report shows no pixel
  // The last argument turns on the check of each frame's image data, whose findings join the same
  // warning list. Loading is finished before any output starts, so an exception here leaves out
  // untouched.
  read.Load(file, progress, limits, true);
  progress.Clear();
  if (json)
    WriteInfoJson(file, read, out);
  else
    WriteInfoText(file, read, out);
}
