// SPDX-License-Identifier: GPL-2.0-or-later
// Every valid file of the suites, decoded by us, written again with LZW and with RLE, then decoded by our reader,
// by giflib (tests/tools/gifdump.c, DGifSlurp) and by Pillow gives the frames we decoded from the original.
//
// giflib is compared on every image: position, size, interlace flag, the colour table in use and every index.
// Pillow composes the frames after the first onto earlier ones, so only what it reports unchanged is compared: the
// number of images and the first image's rectangle, indices (its "P" mode; in "L" mode, which it picks for grey
// tables, the grey value of our index) and the colours of the indices used.
// Files our reader loads with warnings take part with what we loaded; files it rejects are skipped.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "gifimage/common/Errors.h"
#include "gifimage/document/Defaults.h"
#include "tests/gifimage/corpus/CorpusFiles.h"
#include "tests/support/Pillow.h"
#include "tests/support/TestSupport.h"

namespace {

using corpus::Bytes;

// One peer's account of a file: the lines of gifdump's or the Pillow script's output between "file" and "end".
using PeerReport = std::vector<std::string>;

std::map<std::string, PeerReport> ReadReports(const std::string& path) {
  std::map<std::string, PeerReport> reports;
  std::ifstream in(path);
  std::string line, file;
  while (std::getline(in, line)) {
    if (line.rfind("file ", 0) == 0)
      file = line.substr(5);
    else if (line != "end")
      reports[file].push_back(line);
  }
  return reports;
}

Bytes Unhex(const std::string& hex) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return out;
}

std::string Hex(const TGIFColor& c) {
  char text[8];
  std::snprintf(text, sizeof text, "%02x%02x%02x", c.Red, c.Green, c.Blue);
  return text;
}

// The differences between giflib's report and our frames.
std::vector<std::string> CompareGiflib(TGIFImage& gif, const PeerReport& report) {
  std::vector<std::string> diffs;
  if (report.empty() || report[0].rfind("screen ", 0) != 0) return {report.empty() ? "no report" : report[0]};
  std::istringstream screen(report[0].substr(7));
  int w = 0, h = 0, count = 0;
  screen >> w >> h >> count;
  if (w != gif.Width() || h != gif.Height()) diffs.push_back("screen size");
  const auto frames = corpus::ImageFrames(gif);
  if (count != static_cast<int>(frames.size()) || report.size() != 1 + 3 * frames.size()) {
    diffs.push_back("image count " + std::to_string(count) + ", ours " + std::to_string(frames.size()));
    return diffs;
  }
  for (std::size_t i = 0; i < frames.size(); ++i) {
    TGIFSubImage& f = *frames[i];
    const std::string at = "image " + std::to_string(i) + ": ";
    std::istringstream image(report[1 + 3 * i].substr(6));
    int left, top, width, height, interlace;
    image >> left >> top >> width >> height >> interlace;
    if (left != f.Left() || top != f.Top() || width != f.Width() || height != f.Height()) diffs.push_back(at + "rect");
    // A frame with a local table is written non-interlaced; one using the global table keeps its flag.
    if ((interlace != 0) != (f.GetInterlaced() && f.ColorMap().Count() == 0)) diffs.push_back(at + "interlace");
    std::istringstream colors(report[2 + 3 * i].substr(7));
    int n = 0;
    colors >> n;
    const TGIFColorMap& map = f.GetActiveColorMap();
    const int padded = map.Count() == 0 ? 0 : 1 << map.GetBitsPerPixel();
    if (n != padded) diffs.push_back(at + "table size " + std::to_string(n) + ", ours " + std::to_string(padded));
    for (int k = 0; k < map.Count() && k < n; ++k) {
      std::string entry;
      colors >> entry;
      if (entry != Hex(map[k])) {
        diffs.push_back(at + "colour " + std::to_string(k));
        break;
      }
    }
    if (Unhex(report[3 + 3 * i].substr(7)) != corpus::Pixels(f)) diffs.push_back(at + "pixels");
  }
  return diffs;
}

// The differences between Pillow's report and our frames.
std::vector<std::string> ComparePillow(TGIFImage& gif, const PeerReport& report) {
  std::map<std::string, std::string> fields;
  for (const std::string& line : report) {
    const std::size_t space = line.find(' ');
    fields[line.substr(0, space)] = space == std::string::npos ? "" : line.substr(space + 1);
  }
  if (fields.count("error")) return {"Pillow: " + fields["error"]};
  std::vector<std::string> diffs;
  const auto frames = corpus::ImageFrames(gif);
  if (fields["frames"] != std::to_string(frames.size()))
    diffs.push_back("frames " + fields["frames"] + ", ours " + std::to_string(frames.size()));
  if (frames.empty()) return diffs;
  TGIFSubImage& f = *frames[0];
  std::istringstream box(fields["box"]);
  int x0 = -1, y0 = -1, x1 = -1, y1 = -1;
  box >> x0 >> y0 >> x1 >> y1;
  if (x0 != f.Left() || y0 != f.Top() || x1 != f.Left() + f.Width() || y1 != f.Top() + f.Height()) {
    diffs.push_back("first image rect " + fields["box"]);
    return diffs;
  }
  const Bytes pixels = Unhex(fields["pixels"]);
  const Bytes palette = Unhex(fields["palette"]);
  const Bytes ours = corpus::Pixels(f);
  const TGIFColorMap& map = f.GetActiveColorMap();
  if (pixels.size() != ours.size()) return {"first image pixel count"};
  for (std::size_t p = 0; p < ours.size(); ++p) {
    const int index = ours[p];
    if (fields["mode"] == "P") {
      if (pixels[p] != index) return {"first image index at " + std::to_string(p)};
      if (index < map.Count() && palette.size() >= 3u * (index + 1) &&
          TGIFColor{palette[3 * index], palette[3 * index + 1], palette[3 * index + 2]} != map[index])
        return {"first image colour of index " + std::to_string(index)};
    } else if (fields["mode"] == "L") {
      if (index < map.Count() && pixels[p] != map[index].Red) return {"first image grey at " + std::to_string(p)};
    } else {
      return {"mode " + fields["mode"]};
    }
  }
  return diffs;
}

const char* kPillowScript = R"(import sys
from PIL import Image
out = open(sys.argv[2], 'w')
for path in open(sys.argv[1]).read().split('\n'):
  if not path: continue
  out.write('file %s\n' % path)
  try:
    im = Image.open(path)
    n = getattr(im, 'n_frames', 1)
    im.seek(0)
    box = im.tile[0][1]
    im.load()
    out.write('frames %d\nmode %s\nbox %d %d %d %d\n' % (n, im.mode, *box))
    out.write('palette %s\n' % bytes(im.getpalette() or []).hex())
    out.write('pixels %s\n' % im.crop(box).tobytes().hex())
  except Exception as e:
    out.write('error %s\n' % repr(e).replace('\n', ' '))
  out.write('end\n')
)";

// Files whose rewrite a peer cannot read for a fault of the peer's. Each row must still fail, so a change is seen.
struct PeerQuirk {
  const char* source;  // the end of the source path
  const char* peer;
  const char* why;
};
const PeerQuirk kPeerQuirks[] = {
    {"pygif/nul-comment.gif", "giflib",
     "the comment 00 reads as an empty line (a line ends at its first zero byte) and is written as 21 FE 00; "
     "DGifSlurp takes the byte after an extension without sub-blocks as a sub-block length and loses its place"},
};

bool IsQuirk(const std::string& source, const char* peer) {
  for (const PeerQuirk& q : kPeerQuirks) {
    const std::string end = q.source;
    if (std::string(q.peer) == peer && source.size() >= end.size() &&
        source.compare(source.size() - end.size(), end.size(), end) == 0)
      return true;
  }
  return false;
}

struct Written {
  std::string source;
  std::string path;
  std::unique_ptr<TGIFImage> gif;  // the document decoded from the source, which was written to path
};

TEST(RoundTrip, EveryValidFileThroughOurReaderGiflibAndPillow) {
  testsupport::TempDir dir;
  std::vector<std::string> sources;
  for (const char* folder : {"pygif", "peterdn", "wuffs", "wuffs/artificial-gif", "go", "libnsgif"})
    for (const std::string& f : corpus::GifFiles(folder))
      if (f.find("ns-afl") == std::string::npos) sources.push_back(f);

  std::vector<Written> written;
  std::map<std::string, int> skipped;
  int n = 0;
  for (const std::string& source : sources) {
    SCOPED_TRACE(source);
    for (TGIFCompression compression : {gcLZW, gcRLE}) {
      corpus::Loaded loaded = corpus::LoadFile(source, {.Compression = compression});
      if (!loaded.ok()) {
        ++skipped["rejected by our reader: " + loaded.error];
        break;
      }
      const std::string path = dir.File(std::to_string(n++) + (compression == gcLZW ? "-lzw.gif" : "-rle.gif"));
      try {
        TMemoryStream stream;
        loaded.gif->SaveToStream(stream);
        stream.SaveToFile(path);
      } catch (const GIFException& e) {
        // Pixels beyond their colour table cannot be written; a document without frames has no version.
        const std::string message = e.what();
        EXPECT_TRUE(message == sColorNotInTable || message == sUnknownVersion) << message;
        ++skipped["not writable: " + message];
        break;
      }
      // Our reader first: the written file gives the same frames, without warnings.
      corpus::Loaded again = corpus::LoadFile(path);
      EXPECT_TRUE(again.ok()) << again.error;
      EXPECT_TRUE(again.warnings.empty()) << corpus::Join(again.warnings);
      auto a = corpus::ImageFrames(*loaded.gif), b = corpus::ImageFrames(*again.gif);
      EXPECT_EQ(a.size(), b.size());
      for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        EXPECT_EQ(corpus::Pixels(*a[i]), corpus::Pixels(*b[i])) << "image " << i;
        EXPECT_EQ(a[i]->Left(), b[i]->Left());
        EXPECT_EQ(a[i]->Top(), b[i]->Top());
      }
      written.push_back({source, path, std::move(loaded.gif)});
    }
  }
  std::cout << sources.size() << " files, " << written.size() << " written\n";
  for (const auto& [reason, count] : skipped) std::cout << "  skipped " << count << ": " << reason << "\n";
  ASSERT_GT(written.size(), 200u);

  std::vector<std::string> args{dir.File("giflib.txt")};
  std::ofstream list(dir.File("list.txt"));
  for (const Written& w : written) {
    args.push_back(w.path);
    list << w.path << "\n";
  }
  list.close();
  std::string command = KORVANA_GIFDUMP;
  for (const std::string& a : args) command += " '" + a + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command.substr(0, 200);
  const auto giflib = ReadReports(dir.File("giflib.txt"));

  std::map<std::string, PeerReport> pillow;
  const bool havePillow = testsupport::PillowAvailable();
  if (havePillow) {
    ASSERT_EQ(testsupport::RunPython(kPillowScript, {dir.File("list.txt"), dir.File("pillow.txt")}), 0);
    pillow = ReadReports(dir.File("pillow.txt"));
  }
  int giflibAgree = 0, pillowAgree = 0;
  for (const Written& w : written) {
    SCOPED_TRACE(w.source + " as " + w.path);
    const auto g = CompareGiflib(*w.gif, giflib.count(w.path) ? giflib.at(w.path) : PeerReport{});
    EXPECT_NE(g.empty(), IsQuirk(w.source, "giflib")) << "giflib: " << corpus::Join(g);
    giflibAgree += g.empty();
    if (!havePillow) continue;
    const auto p = ComparePillow(*w.gif, pillow.count(w.path) ? pillow.at(w.path) : PeerReport{"error no report"});
    EXPECT_NE(p.empty(), IsQuirk(w.source, "Pillow")) << "Pillow: " << corpus::Join(p);
    pillowAgree += p.empty();
  }
  std::cout << "giflib agrees on " << giflibAgree << ", Pillow on " << pillowAgree << " of " << written.size()
            << " written files\n";
}

}  // namespace
