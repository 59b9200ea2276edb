// SPDX-License-Identifier: GPL-2.0-or-later
// The pygif conformance suite (robert-ancell, CC-BY-SA 4.0, copied in tests/data/gif-corpus/pygif): for every test
// named in TESTS, its .conf gives the header fields, metadata and the expected canvas after each shown frame.
// Canvases come from the test-side compositor (tests/support/Composite.h), and every shown frame is compared, not
// only the last one as the suite's own runner does.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "gifimage/document/Extensions.h"
#include "tests/gifimage/corpus/CorpusFiles.h"
#include "tests/support/Composite.h"

namespace {

using corpus::Bytes;

// The suite's .conf files are INI as Python's configparser writes them: [section], "key = value", # comments.
using Ini = std::map<std::string, std::map<std::string, std::string>>;

std::string Trim(const std::string& s) {
  const std::size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

Ini ReadIni(const std::string& path) {
  Ini ini;
  std::ifstream in(path);
  std::string line, section;
  while (std::getline(in, line)) {
    line = Trim(line);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line.front() == '[' && line.back() == ']') {
      section = line.substr(1, line.size() - 2);
      ini[section];
      continue;
    }
    const std::size_t eq = line.find('=');
    if (eq != std::string::npos) ini[section][Trim(line.substr(0, eq))] = Trim(line.substr(eq + 1));
  }
  return ini;
}

// The comment value is Python's repr() of the comment decoded as UTF-8, so undoing the escapes and keeping the
// other characters' UTF-8 bytes gives the comment's bytes. Escapes \xNN stand for code points below 0x100.
std::string UnRepr(const std::string& repr) {
  std::string s = repr.size() >= 2 ? repr.substr(1, repr.size() - 2) : repr;
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    const char c = s[++i];
    if (c == 'x' && i + 2 < s.size()) {
      const unsigned v = static_cast<unsigned>(std::stoul(s.substr(i + 1, 2), nullptr, 16));
      i += 2;
      if (v < 0x80) {
        out += static_cast<char>(v);
      } else {
        out += static_cast<char>(0xC0 | (v >> 6));
        out += static_cast<char>(0x80 | (v & 0x3F));
      }
    } else {
      out += c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
    }
  }
  return out;
}

std::string Dir() { return corpus::CorpusPath("pygif/"); }

std::vector<std::string> Split(const std::string& list) {
  std::vector<std::string> items;
  std::stringstream in(list);
  std::string item;
  while (std::getline(in, item, ',')) {
    item = Trim(item);
    if (!item.empty()) items.push_back(item);
  }
  return items;
}

template <typename Ext>
std::vector<Ext*> Extensions(TGIFImage& gif) {
  std::vector<Ext*> found;
  for (int i = 0; i < gif.Images().GetCount(); ++i) {
    TGIFExtensionList& list = gif.Images().GetImage(i)->Extensions();
    for (int k = 0; k < list.GetCount(); ++k)
      if (auto* e = dynamic_cast<Ext*>(list.GetExtension(k))) found.push_back(e);
  }
  return found;
}

// The raw data of the first application extension with this identifier + authentication code. With
// lengthBytesAreData the sub-block length bytes belong to the payload (XMP is stored that way, ended by a
// 257-byte "magic trailer" 01 FF FE .. 01 00 that makes any reader land on the terminator); otherwise only the
// sub-blocks' contents count (ICC).
bool AppPayload(TGIFImage& gif, const std::string& id, bool lengthBytesAreData, Bytes& payload) {
  for (TGIFUnknownAppExtension* e : Extensions<TGIFUnknownAppExtension>(gif)) {
    if (e->GetIdentifier() + e->GetAuthentication() != id) continue;
    payload.clear();
    for (const auto& block : e->Blocks()) {
      if (lengthBytesAreData) payload.push_back(static_cast<std::uint8_t>(block->Size()));
      payload.insert(payload.end(), block->Data(), block->Data() + block->Size());
    }
    if (lengthBytesAreData) {
      Bytes magic{0x01};
      for (int v = 0xFF; v >= 0; --v) magic.push_back(static_cast<std::uint8_t>(v));
      if (payload.size() < magic.size() || !std::equal(magic.begin(), magic.end(), payload.end() - 257)) return false;
      payload.resize(payload.size() - magic.size());
    }
    return true;
  }
  return false;
}

std::string Hex(const std::string& s) {
  std::string out;
  char b[4];
  for (unsigned char c : s) out += (std::snprintf(b, sizeof b, "%02x", c), b);
  return out;
}

// Every way the decoded file differs from the suite's expectations; empty when it conforms. loadError tells a
// rejected file apart.
std::vector<std::string> Check(const std::string& name, std::string& loadError) {
  std::vector<std::string> diffs;
  Ini ini = ReadIni(Dir() + name + ".conf");
  auto& config = ini["config"];
  const Bytes file = corpus::ReadFile(Dir() + config["input"]);
  corpus::Loaded loaded = corpus::Load(file);
  loadError = loaded.error;
  const std::vector<std::string> frameNames = Split(config["frames"]);
  if (!loaded.ok()) {
    if (!frameNames.empty()) diffs.push_back("rejected: " + loaded.error);
    return diffs;
  }
  TGIFImage& gif = *loaded.gif;
  auto differs = [&](const std::string& what, const std::string& ours, const std::string& theirs) {
    if (ours != theirs) diffs.push_back(what + ": ours " + ours + ", expected " + theirs);
  };

  // The signature in the file is what the .conf names (gif87a-animation's file and .conf both say GIF89a); our
  // document keeps no signature but answers the version it needs, which may only be 89a in an 89a file.
  differs("signature", std::string(file.begin(), file.begin() + 6), config["version"]);
  if (gif.GetVersion() == gv89a) differs("needed version", "GIF89a", config["version"]);
  differs("width", std::to_string(gif.Width()), config["width"]);
  differs("height", std::to_string(gif.Height()), config["height"]);

  const TGIFGlobalColorMap& global = gif.Header().ColorMap();
  const int bg = gif.Header().GetBackgroundColorIndex();
  if (config.count("background")) {
    char text[8] = "none";
    if (bg < global.Count())
      std::snprintf(text, sizeof text, "#%02x%02x%02x", global[bg].Red, global[bg].Green, global[bg].Blue);
    differs("background", text, config["background"]);
  } else if (bg < global.Count()) {
    diffs.push_back("background: ours index " + std::to_string(bg) + " in the table, expected none");
  }

  const std::vector<TGIFAppExtNSLoop*> loops = Extensions<TGIFAppExtNSLoop>(gif);
  const std::string loop = loops.empty() ? "0" : loops[0]->Loops == 0 ? "infinite" : std::to_string(loops[0]->Loops);
  differs("loop-count", loop, config["loop-count"]);
  const std::string buffer = loops.empty() || loops[0]->BufferSize == 0 ? "" : std::to_string(loops[0]->BufferSize);
  differs("buffer-size", buffer, config.count("buffer-size") ? config["buffer-size"] : "");

  std::string comment;
  bool hasComment = false;
  for (TGIFCommentExtension* c : Extensions<TGIFCommentExtension>(gif)) {
    hasComment = true;
    for (const std::string& line : c->Text()) comment += line;
  }
  if (config.count("comment") || hasComment)
    differs("comment bytes", hasComment ? Hex(comment) : "none",
            config.count("comment") ? Hex(UnRepr(config["comment"])) : "none");

  for (const auto& [key, id, lengthBytesAreData] :
       {std::tuple<const char*, const char*, bool>{"xmp-data", "XMP DataXMP", true},
        std::tuple<const char*, const char*, bool>{"color-profile", "ICCRGBG1012", false}}) {
    Bytes payload;
    const bool found = AppPayload(gif, id, lengthBytesAreData, payload);
    if (!config.count(key)) {
      if (found) diffs.push_back(std::string(key) + ": ours present, expected none");
      continue;
    }
    if (!found) {
      diffs.push_back(std::string(key) + ": not found");
      continue;
    }
    if (payload != corpus::ReadFile(Dir() + config[key])) diffs.push_back(std::string(key) + ": payload differs");
  }

  if (frameNames.empty()) return diffs;
  const bool eachImage = config["force-animation"] == "yes";
  const std::vector<testsupport::RgbaCanvas> shown = testsupport::CompositeFrames(gif, eachImage);
  differs("shown frames", std::to_string(shown.size()), std::to_string(frameNames.size()));
  // The delay of a shown frame is that of its last image.
  std::vector<int> delays;
  for (TGIFSubImage* frame : corpus::ImageFrames(gif)) {
    const TGIFGraphicControlExtension* gce = frame->GraphicControlExtension();
    const int delay = gce ? gce->GetDelay() : 0;
    if (eachImage || delay != 0) delays.push_back(delay);
  }
  if (delays.size() < shown.size()) delays.push_back(0);
  for (std::size_t k = 0; k < frameNames.size() && k < shown.size(); ++k) {
    auto& section = ini[frameNames[k]];
    differs(frameNames[k] + " delay", std::to_string(delays[k]), section.count("delay") ? section["delay"] : "0");
    testsupport::RgbaCanvas expected{gif.Width(), gif.Height(), corpus::ReadFile(Dir() + section["pixels"])};
    std::string where;
    if (!testsupport::SameRgba(shown[k], expected, &where)) diffs.push_back(frameNames[k] + " pixels: " + where);
  }
  return diffs;
}

// Where the library's design answers a damaged or unusual file differently from the suite's convention, or the
// suite's data contradict themselves. Each row must still differ, so a change of behaviour is noticed.
struct Differs {
  const char* name;
  bool suiteQuirk;  // false: our design's answer; true: the suite's .conf disagrees with its own file
  const char* why;
};
const Differs kDiffers[] = {
    {"image-zero-width", false,
     "no image data follows the descriptor: the trailer byte 0x3B is read as the minimum code size (59), refused "
     "with \"Invalid GIF data\""},
    {"image-zero-height", false,
     "the descriptor announces a local table and the file ends inside it: \"Premature end of data\""},
    {"image-zero-size", false,
     "the descriptor announces a local table and the file ends inside it: \"Premature end of data\""},
    {"nul-comment", false, "a comment line ends at its first zero byte, so the comment 00 reads as empty"},
    {"unknown-extension", false,
     "a label outside the extension registry fails the whole read: \"Unknown extension type\""},
    {"gif87a-animation", true, "the .conf expects an infinite loop, but the file holds no loop extension"},
};

std::vector<std::string> Tests() {
  std::vector<std::string> names;
  std::ifstream in(Dir() + "TESTS");
  std::string line;
  while (std::getline(in, line))
    if (!Trim(line).empty()) names.push_back(Trim(line));
  return names;
}

TEST(PygifSuite, EveryTest) {
  const std::vector<std::string> names = Tests();
  ASSERT_EQ(names.size(), 84u);
  int passed = 0, byDesign = 0, quirks = 0, failing = 0, rejected = 0;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    std::string loadError;
    const std::vector<std::string> diffs = Check(name, loadError);
    const Differs* row = nullptr;
    for (const Differs& r : kDiffers)
      if (name == r.name) row = &r;
    if (row) {
      ++(row->suiteQuirk ? quirks : byDesign);
      EXPECT_FALSE(diffs.empty()) << "now conforms; drop it from the table";
      std::cout << (row->suiteQuirk ? "suite quirk " : "by design   ") << name << ": " << corpus::Join(diffs) << "\n";
    } else if (diffs.empty()) {
      ++passed;
      rejected += !loadError.empty();
    } else {
      ++failing;
      ADD_FAILURE() << corpus::Join(diffs);
    }
  }
  std::cout << "pygif: " << passed << " passed (" << rejected << " of them rejected, allowed with empty frames), "
            << byDesign << " differing by design, " << quirks << " suite quirk, " << failing << " failing\n";
}

}  // namespace
