#include "cli/Gif.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <span>
#include <system_error>
#include <utility>

#include "cli/Reduce.h"
#include "gifimage/format/Extensions.h"
#include "platform/Canvas.h"
#include "platform/Errors.h"
#include "platform/Stream.h"

namespace {

// ---- text escaping ----

// Bytes of the well-formed UTF-8 sequence that starts at text[i] (1-4), or 0 when none does: a stray continuation
// byte, an overlong form, a surrogate (U+D800-U+DFFF), a value past U+10FFFF or a sequence cut off counts as none.
std::size_t Utf8Length(std::string_view text, std::size_t i) {
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = at(i);
  if (lead < 0x80) return 1;
  std::size_t length;
  unsigned char low = 0x80, high = 0xBF;  // range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (i + length > text.size() || at(i + 1) < low || at(i + 1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k)
    if ((at(i + k) & 0xC0) != 0x80) return 0;
  return length;
}

// format is a printf format of one byte, e.g. "\\x%02X".
std::string HexByte(const char* format, unsigned char byte) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, format, byte);
  return buffer;
}

// Well-formed UTF-8 passes as it is; '"' and '\' are escaped, \n \r \t by name (in JSON also \b \f), any other
// control character or malformed byte through hexFormat.
std::string EscapeText(std::string_view text, const char* hexFormat, bool json) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const std::size_t length = Utf8Length(text, i);
    if (length > 1) {
      out.append(text.substr(i, length));
      i += length;
      continue;
    }
    ++i;
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (json && c == '\b') {
      out += "\\b";
    } else if (json && c == '\f') {
      out += "\\f";
    } else if (c < 0x20 || c == 0x7F || length == 0) {
      out += HexByte(hexFormat, c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// text for the terminal, without quotes: well-formed UTF-8 as it is, '"' and '\' escaped, \n \r \t by name, any
// other control character or malformed byte as \xNN.
std::string PlainText(std::string_view text) { return EscapeText(text, "\\x%02X", false); }

std::string Quoted(std::string_view text) { return '"' + PlainText(text) + '"'; }

// ---- a small JSON writer: two-space indentation, "inline" containers on one line ----

class TJsonWriter {
 public:
  explicit TJsonWriter(std::ostream& out) : out_(out) {}

  void BeginObject(bool oneLine = false) { Open('{', oneLine); }
  void BeginArray(bool oneLine = false) { Open('[', oneLine); }
  void End() {
    const TLevel level = levels_.back();
    levels_.pop_back();
    if (!level.OneLine && level.Count > 0) NewLine();
    out_ << (level.Object ? '}' : ']');
    if (levels_.empty()) out_ << '\n';
  }
  TJsonWriter& Key(std::string_view key) {
    BeforeValue();
    out_ << JsonString(key) << ": ";
    afterKey_ = true;
    return *this;
  }
  void String(std::string_view text) {
    BeforeValue();
    out_ << JsonString(text);
  }
  void Number(long long value) {
    BeforeValue();
    out_ << value;
  }
  void Bool(bool value) {
    BeforeValue();
    out_ << (value ? "true" : "false");
  }
  void Null() {
    BeforeValue();
    out_ << "null";
  }

 private:
  struct TLevel {
    bool Object;
    bool OneLine;
    int Count;
  };
  void Open(char bracket, bool oneLine) {
    BeforeValue();
    out_ << bracket;
    // Inside a one-line container everything stays on that line.
    const bool parentOneLine = !levels_.empty() && levels_.back().OneLine;
    levels_.push_back({bracket == '{', oneLine || parentOneLine, 0});
  }
  void NewLine() { out_ << '\n' << std::string(2 * levels_.size(), ' '); }
  void BeforeValue() {
    if (afterKey_) {
      afterKey_ = false;
      return;
    }
    if (levels_.empty()) return;
    TLevel& level = levels_.back();
    if (level.Count++ > 0) out_ << (level.OneLine ? ", " : ",");
    if (!level.OneLine) NewLine();
  }

  std::ostream& out_;
  std::vector<TLevel> levels_;
  bool afterKey_ = false;
};

// ---- reading ----

struct TReadWarning {
  TGIFSeverity Severity;
  std::string Message;
  int Frame;  // index of the frame being read, -1 for the header, the frame list and the trailer
};

const char* SeverityName(TGIFSeverity severity) {
  switch (severity) {
    case gsInfo:
      return "info";
    case gsWarning:
      return "warning";
    case gsError:
      return "error";
  }
  return "warning";
}

// Where the signature starts: 0, or 4 after the 4-byte length prefix the reader accepts; -1 when neither place
// starts with "GIF". The stream goes back to where it was.
int SignatureOffset(TStream& stream, std::string& version) {
  const std::int64_t start = stream.Position();
  char bytes[10] = {};
  const std::int64_t got = stream.Read(bytes, sizeof bytes);
  stream.SetPosition(start);
  const auto isGIF = [&](int at) {
    return got >= at + 6 && std::toupper(static_cast<unsigned char>(bytes[at])) == 'G' &&
           std::toupper(static_cast<unsigned char>(bytes[at + 1])) == 'I' &&
           std::toupper(static_cast<unsigned char>(bytes[at + 2])) == 'F';
  };
  for (int at : {0, 4}) {
    if (isGIF(at)) {
      version.assign(bytes + at + 3, 3);
      return at;
    }
  }
  return -1;
}

// What decoding a frame's image data as the reader does gives: the first code beyond the decoder's table (-1
// for none) with the table's next free code at that moment, and the number of pixel values the data holds up
// to its end code or its end, counted no further than needed.
struct TImageDataCheck {
  int BeyondCode = -1;
  int NextFree = 0;
  std::int64_t Values = 0;
};

// data holds the frame's image data from its minimum code size byte on (what follows the frame may come after
// it). The count follows the reader's decoder: codes are read across sub-blocks until the zero-length one, the
// first code after a clear code gives one value whatever it is, a code beyond the table reads as the previous
// string plus its first value.
TImageDataCheck CheckImageData(std::span<const std::uint8_t> data, std::int64_t needed) {
  TImageDataCheck check;
  if (data.empty() || data[0] > 11) return check;  // the reader refuses a minimum code size above 11
  std::vector<std::uint8_t> codes;
  for (std::size_t at = 1; at < data.size() && data[at] != 0; at += 1 + data[at]) {
    const std::span<const std::uint8_t> block = data.subspan(at + 1, std::min<std::size_t>(data[at], data.size() - at - 1));
    codes.insert(codes.end(), block.begin(), block.end());
  }
  constexpr int kTableSize = 4096;
  const int clear = 1 << data[0], end = clear + 1;
  // String length of every code; codes from the clear code on that were never assigned read as two values (an
  // empty entry and its root), as in the reader's decoder.
  std::vector<std::int64_t> length(kTableSize, 2);
  std::fill(length.begin(), length.begin() + clear, 1);
  int width = 0, widthLimit = 0, nextFree = 0, previous = -1;
  const auto reset = [&] {
    std::fill(length.begin() + clear, length.end(), 2);
    width = data[0] + 1;
    widthLimit = 2 * clear;
    nextFree = clear + 2;
    previous = -1;
  };
  reset();
  const std::size_t bits = codes.size() * 8;
  std::size_t position = 0;
  while (check.Values < needed && position + width <= bits) {
    int code = 0;
    for (int bit = 0; bit < width; ++bit, ++position)
      code |= ((codes[position / 8] >> (position % 8)) & 1) << bit;
    if (code == clear) {
      reset();
      continue;
    }
    if (previous < 0) {  // the first code after a clear code
      check.Values += 1;
      if (code >= nextFree && check.BeyondCode < 0) {
        check.BeyondCode = code;
        check.NextFree = nextFree;
      }
      previous = code;
      continue;
    }
    if (code == end) break;
    if (code > nextFree && check.BeyondCode < 0) {
      check.BeyondCode = code;
      check.NextFree = nextFree;
    }
    check.Values += code >= nextFree ? length[previous] + 1 : length[code];
    if (nextFree < kTableSize) {
      length[nextFree] = length[previous] + 1;
      ++nextFree;
      if (nextFree >= widthLimit && widthLimit < kTableSize) {
        widthLimit *= 2;
        ++width;
      }
    }
    previous = code;
  }
  return check;
}

// The image data of the frame read from bytes: after any zero bytes and extensions (each a label and sub-blocks),
// the image descriptor and its local table. Empty when the bytes do not lead to an image descriptor that way.
std::span<const std::uint8_t> FrameImageData(std::span<const std::uint8_t> bytes) {
  std::size_t at = 0;
  while (at < bytes.size() && bytes[at] == 0) ++at;
  while (at + 1 < bytes.size() && bytes[at] == 0x21) {
    at += 2;
    while (at < bytes.size() && bytes[at] != 0) at += 1 + bytes[at];
    ++at;
  }
  constexpr std::size_t kDescriptor = 10;
  if (at + kDescriptor > bytes.size() || bytes[at] != 0x2C) return {};
  const std::uint8_t packed = bytes[at + 9];
  at += kDescriptor + ((packed & 0x80) ? 3u << ((packed & 7) + 1) : 0u);
  if (at >= bytes.size()) return {};
  return bytes.subspan(at);
}

// A document read from a file, the warnings the reader gave on the way, and the file's own version characters.
struct TGIFRead {
  TGIFImage Gif;
  std::vector<TReadWarning> Warnings;
  std::string SignatureVersion;

  // Reads the GIF at the stream's position; the reader's exception passes on with the frames read completely
  // before it left in Gif. With checkImageData, each frame's image data is also decoded on its own, and what
  // the reader passes over in silence joins the warnings after the reader's own for that frame: codes beyond
  // the decoder's table, and data that ends before the frame's pixels do.
  void Load(TStream& stream, TProgressReporter& progress, const TPictureLimits& limits,
            bool checkImageData = false) {
    Gif.SetPictureLimits(limits);
    Gif.OnWarning = [this](TPersistent* sender, TGIFSeverity severity, const std::string& message) {
      const bool outsideFrames = dynamic_cast<TGIFHeader*>(sender) || dynamic_cast<TGIFGlobalColorMap*>(sender) ||
                                 dynamic_cast<TGIFImageList*>(sender) || dynamic_cast<TGIFTrailer*>(sender);
      // The frame being read joins the list only once it is complete, so its index is the list's count.
      Warnings.push_back({severity, message, outsideFrames ? -1 : Gif.Images().GetCount()});
    };
    const std::int64_t start = stream.Position();
    const int signatureAt = SignatureOffset(stream, SignatureVersion);
    const TProgressEvent forward = progress.Event();
    if (!checkImageData) {
      Gif.OnProgress = forward;
      Gif.LoadFromStream(stream);
      return;
    }
    // The frame list reports progress after each frame it adds, with the stream just past that frame.
    std::int64_t frameStart = -1;  // where the next frame begins; -1 until the header's end is known
    int framesChecked = 0;
    Gif.OnProgress = [&](TGraphic& sender, TProgressStage stage, int percent, bool redraw, const TRect& rect,
                         const std::string& message) {
      const int count = Gif.Images().GetCount();
      if (count == framesChecked + 1) {
        const std::int64_t frameEnd = stream.Position();
        if (frameStart < 0) {
          const std::uint8_t packed = Gif.Header().ScreenDescriptor().PackedFields;
          frameStart = start + signatureAt + 13 + ((packed & 0x80) ? 3 << ((packed & 7) + 1) : 0);
        }
        CheckFrame(stream, frameStart, frameEnd, count - 1);
        stream.SetPosition(frameEnd);
        frameStart = frameEnd;
        framesChecked = count;
      }
      forward(sender, stage, percent, redraw, rect, message);
    };
    struct TRestore {
      TGIFImage& Gif;
      const TProgressEvent& Forward;
      ~TRestore() { Gif.OnProgress = Forward; }  // the handler above refers to this call's locals
    } restore{Gif, forward};
    Gif.LoadFromStream(stream);
  }
  void Load(const std::string& file, TProgressReporter& progress, const TPictureLimits& limits,
            bool checkImageData = false) {
    NamingFile(file, [&] {
      TFileStream stream(file, fmOpenRead);
      Load(stream, progress, limits, checkImageData);
    });
  }

 private:
  void CheckFrame(TStream& stream, std::int64_t from, std::int64_t to, int index) {
    TGIFSubImage& frame = *Gif.Images().GetImage(index);
    if (frame.GetEmpty() || from < 0 || to <= from) return;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(to - from));
    stream.SetPosition(from);
    bytes.resize(static_cast<std::size_t>(std::max<std::int64_t>(0, stream.Read(bytes.data(), to - from))));
    const std::span<const std::uint8_t> data = FrameImageData(bytes);
    if (data.empty()) return;
    const std::int64_t pixels = std::int64_t(frame.Width()) * frame.Height();
    const TImageDataCheck check = CheckImageData(data, pixels);
    if (check.BeyondCode >= 0) {
      Warnings.push_back({gsWarning,
                          "Image data has code " + std::to_string(check.BeyondCode) +
                              " beyond the decoder table (next free code " + std::to_string(check.NextFree) + ")",
                          index});
    }
    if (check.Values < pixels) {
      Warnings.push_back({gsWarning,
                          "Image data ends after " + std::to_string(check.Values) + " of " +
                              std::to_string(pixels) + " pixels",
                          index});
    }
  }
};

// ---- info ----

const char* DisposalName(int disposal) {
  static const char* const kNames[] = {"unspecified", "keep", "background", "previous"};
  return disposal >= 0 && disposal < 4 ? kNames[disposal] : "reserved";
}

// A comment's or plain text's sub-blocks, which the library holds one per line, joined back into the one text
// that GIF readers show.
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line;
  return text;
}

std::string ColorHex(const TGIFColor& c) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x", c.Red, c.Green, c.Blue);
  return buffer;
}

std::string VersionName(TGIFVersion version) {
  return version == gvUnknown ? "unknown" : "GIF" + std::string(GIFVersions[version].data(), 3);
}

int RawBlockBytes(TGIFUnknownAppExtension& app) {
  int bytes = 0;
  for (const auto& block : app.Blocks()) bytes += block->Size();
  return bytes;
}

// Bits 6-4 of the screen descriptor hold the colour resolution minus one.
int ScreenColorResolutionBits(const TGIFImage& gif) {
  return ((gif.Header().ScreenDescriptor().PackedFields >> 4) & 7) + 1;
}

// "1 bit", "8 bits".
std::string Counted(long long count, const char* one, const char* many) {
  return std::to_string(count) + ' ' + (count == 1 ? one : many);
}

std::string TableText(const TGIFColorMap& map) {
  return Counted(map.Count(), "colour", "colours") + " (" + Counted(map.GetBitsPerPixel(), "bit", "bits") +
         (map.Sorted() ? ", sorted)" : ")");
}

void WriteExtensionText(TGIFExtension& extension, std::ostream& out) {
  out << "  ";
  if (auto* gce = dynamic_cast<TGIFGraphicControlExtension*>(&extension)) {
    out << "graphic control: delay " << gce->GetDelay() << " cs, disposal " << int(gce->GetDisposal()) << " ("
        << DisposalName(gce->GetDisposal()) << "), ";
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
  for (int i = 0; i < count; ++i) extensionOnly += gif.Images().GetImage(i)->GetEmpty() ? 1 : 0;

  out << "file: " << PlainText(file) << '\n';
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
      if (frame.ColorMap().Count() > 0)
        out << "local table " << TableText(frame.ColorMap()) << '\n';
      else
        out << (global.Count() > 0 ? "global table\n" : "no colour table\n");
    }
    for (int e = 0; e < frame.Extensions().GetCount(); ++e)
      WriteExtensionText(*frame.Extensions().GetExtension(e), out);
  }

  out << "warnings:" << (read.Warnings.empty() ? " none" : "") << '\n';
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
  for (int i = 0; i < map.Count(); ++i) json.String(ColorHex(map[i]));
  json.End();
  json.End();
}

void WriteExtensionJson(TJsonWriter& json, TGIFExtension& extension) {
  json.BeginObject(true);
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
    json.Key("label").Number(extension.GetExtensionType());
    json.Key("class").String(extension.ClassName());
  }
  json.End();
}

void WriteInfoJson(const std::string& file, TGIFRead& read, std::ostream& out) {
  TGIFImage& gif = read.Gif;
  const TGIFScreenDescriptor& screen = gif.Header().ScreenDescriptor();
  TJsonWriter json(out);
  json.BeginObject();
  json.Key("file").String(file);
  json.Key("signature").String("GIF" + read.SignatureVersion);
  json.Key("content_version");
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
    if (!frame.GetEmpty()) {
      json.Key("left").Number(frame.Left());
      json.Key("top").Number(frame.Top());
      json.Key("width").Number(frame.Width());
      json.Key("height").Number(frame.Height());
      json.Key("interlaced").Bool(frame.GetInterlaced());
      const bool local = frame.ColorMap().Count() > 0;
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
    if (w.Frame >= 0)
      json.Number(w.Frame);
    else
      json.Null();
    json.End();
  }
  json.End();
  json.End();
}

// ---- decode ----

// The bitmap colour table of a frame: every entry of its active table; without one, a grey ramp from black to
// white as long as the largest pixel index needs (at least 2 entries), so the indices stay visible.
std::vector<TPaletteEntry> FrameColorTable(TGIFSubImage& frame) {
  std::vector<TPaletteEntry> table;
  const TGIFColorMap& map = frame.GetActiveColorMap();
  for (int i = 0; i < map.Count(); ++i) table.push_back(TPaletteEntry{map[i].Red, map[i].Green, map[i].Blue, 0});
  if (!table.empty()) return table;
  const std::uint8_t* data = frame.Data();
  const int largest = *std::max_element(data, data + frame.DataSize());
  const int n = std::max(largest + 1, 2);
  for (int i = 0; i < n; ++i) {
    const auto grey = static_cast<std::uint8_t>(i * 255 / (n - 1));
    table.push_back(TPaletteEntry{grey, grey, grey, 0});
  }
  return table;
}

void WriteFrameBitmap(TGIFSubImage& frame, const std::string& fileName) {
  TBitmap bitmap(frame.Width(), frame.Height(), pf8bit);
  bitmap.SetColorTable(FrameColorTable(frame));
  const std::uint8_t* source = frame.Data();
  for (int y = 0; y < frame.Height(); ++y, source += frame.Width())
    std::copy(source, source + frame.Width(), bitmap.ScanLine(y));
  bitmap.SaveToFile(fileName);
}

// prefix "frame" or "composite": "frame-007.bmp".
std::string FrameFileName(const char* prefix, int index) {
  char name[48];
  std::snprintf(name, sizeof name, "%s-%03d.bmp", prefix, index);
  return name;
}

// ---- encode ----

// A document made with the command's compression, colour reduction and dither mode.
std::unique_ptr<TGIFImage> NewDocument(const TGIFEncodeOptions& options) {
  return std::make_unique<TGIFImage>(TGIFImageSettings{
      .ColorReduction = options.Reduction, .DitherMode = options.DitherMode, .Compression = options.Compression});
}

constexpr int kMaxGIFSide = 65535;

// ---- arguments ----

// A whole number from 0 to 65535 in decimal digits; an empty answer, else the reason it is not one.
std::string CheckWord(const std::string& text) {
  const bool digits = !text.empty() && text.size() <= 5 &&
                      std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (digits && std::stol(text) <= 65535) return "";
  return "expected a whole number from 0 to 65535, not \"" + text + "\"";
}

CLI::Validator WordValidator(const char* name) { return CLI::Validator(CheckWord, "", name); }

struct TGifArguments {
  std::string Input;
  std::string OutDir;
  bool Json = false;
  std::string Output;
  std::vector<std::string> Inputs;
  bool Rle = false;
  std::string Delay;
  std::string Loop;
  std::string Comment;
  TColorReduction Method = rmWindowsGray;
  TDitherMode Dither = dmFloydSteinberg;
  bool OptimizeColorMap = false;
  bool Composite = false;
  bool Crop = false, Merge = false, Cleanup = false, ColorMap = false;
  std::int64_t MaxPixels = 0;
  bool Quiet = false;
};

}  // namespace

std::string JsonString(std::string_view text) { return '"' + EscapeText(text, "\\u%04x", true) + '"'; }

void WriteGIFInfo(const std::string& file, bool json, std::ostream& out, TProgressReporter& progress,
                  const TPictureLimits& limits) {
  TGIFRead read;
  read.Load(file, progress, limits, true);
  progress.Clear();
  if (json)
    WriteInfoJson(file, read, out);
  else
    WriteInfoText(file, read, out);
}

void DecodeGIF(const std::string& file, const std::string& outDir, TProgressReporter& progress, bool composite,
               const TPictureLimits& limits) {
  TGIFRead read;
  std::exception_ptr failure;
  try {
    read.Load(file, progress, limits);
  } catch (...) {
    failure = std::current_exception();
  }
  TGIFImageList& frames = read.Gif.Images();
  bool anyImage = false;
  for (int i = 0; i < frames.GetCount(); ++i) anyImage = anyImage || !frames.GetImage(i)->GetEmpty();
  if (failure && !anyImage) std::rethrow_exception(failure);  // nothing to write: leave no empty folder behind

  // The screen as the frames leave it, drawn in the file's own colours: no dithering to the web palette. Made
  // before the folder, so that a screen too large for a bitmap leaves nothing behind.
  std::optional<TBitmap> screen;
  const TRect screenRect = Rect(0, 0, read.Gif.Width(), read.Gif.Height());
  if (composite && screenRect.Width() > 0 && screenRect.Height() > 0) {
    read.Gif.SetDrawOptions(read.Gif.DrawOptions() - TGIFDrawOptions{goDither});
    screen.emplace(screenRect.Width(), screenRect.Height(), pf24bit);
    screen->Canvas().Brush.Color = clWhite;
    screen->Canvas().FillRect(screenRect);
  }

  std::error_code error;
  std::filesystem::create_directories(outDir, error);
  if (error || !std::filesystem::is_directory(outDir)) {
    throw EFCreateError("Cannot create folder \"" + outDir + "\". " +
                        (error ? error.message() : std::string("A file of that name is in the way")));
  }
  progress.Report(psStarting, 0, "Writing frames...");
  for (int i = 0; i < frames.GetCount(); ++i) {
    TGIFSubImage& frame = *frames.GetImage(i);
    if (!frame.GetEmpty()) {
      WriteFrameBitmap(frame, (std::filesystem::path(outDir) / FrameFileName("frame", i)).string());
      if (screen) {
        frame.Draw(screen->Canvas(), screenRect, true, false);
        screen->SaveToFile((std::filesystem::path(outDir) / FrameFileName("composite", i)).string());
      }
    }
    progress.Report(psRunning, (i + 1) * 100 / frames.GetCount(), "");
  }
  progress.Report(psEnding, 100, "");
  if (failure) std::rethrow_exception(failure);
}

std::unique_ptr<TGIFSubImage> FrameFromBitmap(TGIFImage& gif, const TBitmap& bitmap, const std::string& file) {
  const int width = bitmap.Width(), height = bitmap.Height();
  if (bitmap.Empty()) RaiseEmptyPicture(file);
  if (width > kMaxGIFSide || height > kMaxGIFSide) {
    throw EInvalidGraphic("\"" + file + "\" is " + std::to_string(width) + " x " + std::to_string(height) +
                          " pixels; a GIF frame is at most 65535 x 65535");
  }
  const TPixelFormat format = bitmap.PixelFormat();
  if (format == pf1bit || format == pf4bit || format == pf8bit) {
    // The import copies indices as they are, so one past the table would reach readers as an index past the
    // frame's colour table.
    const int bits = bitmap.BitsPerPixel();
    const int mask = (1 << bits) - 1;
    const int colors = static_cast<int>(bitmap.ColorTable().size());
    for (int y = 0; y < height; ++y) {
      // Indexed rows pack their pixels from the most significant bits of each byte.
      const std::uint8_t* row = bitmap.ScanLine(y);
      for (int x = 0; x < width; ++x) {
        const int bit = x * bits;
        const int index = (row[bit / 8] >> (8 - bits - bit % 8)) & mask;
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

void EncodeGIF(const std::string& output, const std::vector<std::string>& inputs, const TGIFEncodeOptions& options,
               TProgressReporter& progress) {
  const std::unique_ptr<TGIFImage> gif = NewDocument(options);
  progress.Report(psStarting, 0, "Loading...");
  int width = 0, height = 0;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    // Any picture the registry reads; a bitmap keeps its own pixel format (and so an indexed one its indices),
    // another graphic is drawn into a bitmap first.
    TPicture picture;
    TBitmap converted;
    const TBitmap* bitmap = &converted;
    picture.Limits = options.Limits;
    NamingFile(inputs[i], [&] {
      picture.LoadFromFile(inputs[i]);
      if (const auto* own = dynamic_cast<const TBitmap*>(picture.Graphic()))
        bitmap = own;
      else if (picture.Graphic() != nullptr)
        converted.Assign(*picture.Graphic());
    });
    std::unique_ptr<TGIFSubImage> frame = FrameFromBitmap(*gif, *bitmap, inputs[i]);
    width = std::max(width, frame->Width());
    height = std::max(height, frame->Height());
    TGIFSubImage& added = *frame;
    gif->Images().Add(std::move(frame));

    // The loop and the comment lead the first frame; the graphic control goes last, next to its image.
    if (i == 0 && options.Loops) {
      auto loop = std::make_unique<TGIFAppExtNSLoop>(added);
      loop->Loops = static_cast<std::uint16_t>(*options.Loops);
      added.Extensions().Add(std::move(loop));
    }
    if (i == 0 && options.Comment) {
      auto comment = std::make_unique<TGIFCommentExtension>(added);
      comment->Text().push_back(*options.Comment);
      added.Extensions().Add(std::move(comment));
    }
    if (options.Delay) {
      auto control = std::make_unique<TGIFGraphicControlExtension>(added);
      control->SetDelay(*options.Delay);
      added.Extensions().Add(std::move(control));
    }
    progress.Report(psRunning, static_cast<int>((i + 1) * 100 / inputs.size()), "");
  }
  progress.Report(psEnding, 100, "");
  gif->SetWidth(width);
  gif->SetHeight(height);
  gif->OnProgress = progress.Event();
  if (options.OptimizeColorMap) gif->OptimizeColorMap();
  gif->SaveToFile(output);
}

TGIFOptimizeSummary OptimizeGIF(const std::string& input, const std::string& output,
                                const std::optional<TGIFOptimizeOptions>& options, TProgressReporter& progress,
                                const TPictureLimits& limits) {
  TMemoryStream original;
  original.LoadFromFile(input);
  TGIFRead read;
  NamingFile(input, [&] { read.Load(original, progress, limits); });
  TGIFOptimizeSummary summary;
  summary.BytesBefore = static_cast<std::uintmax_t>(original.Size());
  summary.FramesBefore = read.Gif.Images().GetCount();
  if (options)
    read.Gif.Optimize(*options, rmNone, dmNearest, 0);
  else
    read.Gif.FullOptimize();
  TMemoryStream optimized;
  read.Gif.SaveToStream(optimized);
  summary.OptimizedBytes = static_cast<std::uintmax_t>(optimized.Size());
  summary.KeptInput = summary.OptimizedBytes > summary.BytesBefore;
  TMemoryStream& written = summary.KeptInput ? original : optimized;
  WriteFileSafely(output, [&](TStream& stream) { stream.WriteBuffer(written.Memory(), written.Size()); });
  summary.FramesAfter = summary.KeptInput ? summary.FramesBefore : read.Gif.Images().GetCount();
  summary.BytesAfter = static_cast<std::uintmax_t>(written.Size());
  return summary;
}

TCommand AddGifCommand(CLI::App& app) {
  auto arguments = std::make_shared<TGifArguments>();
  CLI::App* gif =
      app.add_subcommand("gif", "Look inside GIF files, write their frames as bitmaps, build and optimize GIF files");
  gif->require_subcommand(1);

  CLI::App* info = gif->add_subcommand(
      "info", "Show the header, colour tables, frames, extensions and reader warnings of a GIF file");
  info->add_option("FILE", arguments->Input, "GIF file to read")->required()->type_name("");
  info->add_flag("--json", arguments->Json,
                 "Write one JSON object instead of text; it adds the colours of every table as \"#rrggbb\". Strings "
                 "are the file's bytes: well-formed UTF-8 as it is, every other byte as \\u00XX of that byte");
  AddMaxPixelsOption(*info, arguments->MaxPixels);
  AddQuietFlag(*info, arguments->Quiet);
  info->footer(
      "Example: korvana gif info anim.gif --json\n"
      "A file the reader cannot read gives its error on stderr and exit code 1.");

  CLI::App* decode = gif->add_subcommand("decode", "Write every frame of a GIF file as an 8-bit Windows bitmap");
  decode->add_option("FILE", arguments->Input, "GIF file to read")->required()->type_name("");
  decode->add_option("OUTDIR", arguments->OutDir, "Folder for frame-NNN.bmp files; created when missing")
      ->required()
      ->type_name("DIR");
  decode->add_flag("--composite", arguments->Composite,
                   "Also write composite-NNN.bmp: a 24-bit picture of the logical screen, white at first, with every "
                   "frame up to NNN drawn over the ones before, transparent pixels showing what is underneath. "
                   "Frame disposal is not applied yet");
  AddMaxPixelsOption(*decode, arguments->MaxPixels);
  AddQuietFlag(*decode, arguments->Quiet);
  decode->footer(
      "Each frame with an image becomes frame-NNN.bmp, NNN its index in the file (000, 001, ...): the frame's\n"
      "colour indices with every entry of its colour table (its own, else the global one; a frame with neither\n"
      "gets a grey ramp). Frames made only of extensions write no file. When the file is damaged, the frames\n"
      "read before the damage are written, then the error is reported with exit code 1.");

  CLI::App* encode = gif->add_subcommand("encode", "Build a GIF file with one frame per picture");
  encode->add_option("OUT", arguments->Output, "GIF file to write; an existing file is replaced only on success")
      ->required()
      ->type_name("FILE");
  encode->add_option("IN", arguments->Inputs, "Pictures, one frame each, in order: " + PictureKinds())
      ->required()
      ->type_name("FILE");
  encode->add_flag("--rle", arguments->Rle,
                   "Write run-length codes instead of LZW compression (any reader reads both)");
  CLI::Option* delay = encode->add_option("--delay", arguments->Delay, "Delay after every frame in 1/100 s (0-65535)")
                           ->type_name("CS")
                           ->check(WordValidator("delay"));
  CLI::Option* loop =
      encode->add_option("--loop", arguments->Loop, "Loop count for players (0-65535, 0 repeats for ever)")
          ->type_name("N")
          ->check(WordValidator("loop"));
  CLI::Option* comment =
      encode->add_option("--comment", arguments->Comment, "Comment stored before the first frame")->type_name("TEXT");
  AddChoiceOption(*encode, "-m,--method", arguments->Method, ColorReductionChoices(), "method",
                  "Colour reduction of pictures that are not 1-, 4- or 8-bit bitmaps", " (as korvana reduce)");
  AddChoiceOption(*encode, "-d,--dither", arguments->Dither, DitherModeChoices(), "dither",
                  "Dithering of that reduction");
  encode->add_flag("--optimize-colormap", arguments->OptimizeColorMap,
                   "Replace the frames' tables by one global table of the colours in use, most used first");
  AddMaxPixelsOption(*encode, arguments->MaxPixels);
  AddQuietFlag(*encode, arguments->Quiet);
  encode->footer(
      "Every frame sits at the top left; the screen is as wide and high as the largest frame. A 1-, 4- or 8-bit\n"
      "bitmap keeps its indices and its colour table (all entries) as the frame's own table; a deeper one, and\n"
      "any other picture (photo, icon, metafile), is reduced with --method and --dither. A GIF gives its first\n"
      "frame as drawn on its screen.\n"
      "Example: korvana gif encode anim.gif a.bmp b.bmp c.bmp --delay 50 --loop 0");

  CLI::App* optimize = gif->add_subcommand("optimize", "Make a GIF file smaller without changing what it shows");
  optimize->add_option("IN", arguments->Input, "GIF file to read")->required()->type_name("FILE");
  optimize->add_option("OUT", arguments->Output, "GIF file to write (may be IN); replaced only on success")
      ->required()
      ->type_name("FILE");
  optimize->add_flag("--crop", arguments->Crop, "Cut transparent borders off frames; drop frames left empty");
  optimize->add_flag("--merge", arguments->Merge,
                     "Make pixels that repeat the frame underneath transparent, so they compress better");
  optimize->add_flag("--cleanup", arguments->Cleanup,
                     "Drop comments, text, foreign application blocks, unused transparency, needless disposal, "
                     "loop and graphic control blocks, and frames without an image");
  optimize->add_flag("--colormap", arguments->ColorMap, "Order each colour table by use");
  AddMaxPixelsOption(*optimize, arguments->MaxPixels);
  AddQuietFlag(*optimize, arguments->Quiet);
  optimize->footer(
      "Without flags: --crop and --merge. Colours are never reduced.\n"
      "Prints one line: frames and bytes before and after (none with --quiet). OUT is never larger than IN:\n"
      "when the optimized file would be, OUT gets IN's bytes unchanged and the line says so.\n"
      "Example: korvana gif optimize anim.gif small.gif --merge --cleanup");

  return TCommand{
      gif, [arguments, info, decode, encode, optimize, delay, loop, comment](const TCommandContext& context) {
        TProgressReporter progress(context.Err,
                                   info->parsed() ? context.ReportProgressMode(arguments->Quiet)
                                                  : context.ProgressMode(arguments->Quiet),
                                   context.Clock);
        const TPictureLimits limits{arguments->MaxPixels};
        if (info->parsed()) {
          WriteGIFInfo(arguments->Input, arguments->Json, context.Out, progress, limits);
        } else if (decode->parsed()) {
          DecodeGIF(arguments->Input, arguments->OutDir, progress, arguments->Composite, limits);
        } else if (encode->parsed()) {
          TGIFEncodeOptions options;
          options.Compression = arguments->Rle ? gcRLE : gcLZW;
          for (const std::string* word : {&arguments->Delay, &arguments->Loop}) {
            const std::string why = word->empty() ? "" : CheckWord(*word);
            if (!why.empty()) throw EInvalidArgument(why);  // the validator already refused it
          }
          if (delay->count() > 0) options.Delay = std::stoi(arguments->Delay);
          if (loop->count() > 0) options.Loops = std::stoi(arguments->Loop);
          if (comment->count() > 0) options.Comment = arguments->Comment;
          options.Reduction = arguments->Method;
          options.DitherMode = arguments->Dither;
          options.OptimizeColorMap = arguments->OptimizeColorMap;
          options.Limits = limits;
          EncodeGIF(arguments->Output, arguments->Inputs, options, progress);
        } else if (optimize->parsed()) {
          std::optional<TGIFOptimizeOptions> options;
          const std::pair<bool, TGIFOptimizeOption> kFlags[] = {{arguments->Crop, ooCrop},
                                                                {arguments->Merge, ooMerge},
                                                                {arguments->Cleanup, ooCleanup},
                                                                {arguments->ColorMap, ooColorMap}};
          for (const auto& [set, option] : kFlags)
            if (set) options = options.value_or(TGIFOptimizeOptions{}).Include(option);
          const TGIFOptimizeSummary summary =
              OptimizeGIF(arguments->Input, arguments->Output, options, progress, limits);
          if (!arguments->Quiet) {
            context.Out << "frames " << summary.FramesBefore << " -> " << summary.FramesAfter << ", bytes "
                        << summary.BytesBefore << " -> " << summary.BytesAfter;
            if (summary.KeptInput) {
              context.Out << " (the optimized file was larger: " << summary.OptimizedBytes
                          << "; the input is kept unchanged)";
            }
            context.Out << '\n';
          }
        }
      }};
}
