// SPDX-License-Identifier: GPL-2.0-or-later
// Robustness: every file of the fuzzed and hand-damaged sets loads to a document or ends with one of the library's
// exceptions, never a crash, a hang or an unbounded allocation (run under ASan+UBSan as well). The outcome tally
// is printed so a change in how the reader copes shows up in the log.

#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <string>

#include "tests/gifimage/corpus/CorpusFiles.h"

namespace {

using corpus::GifFiles;
using corpus::Loaded;
using corpus::LoadFile;

// The outcome of each load, counted by its exception text or, for loads that returned, by its first warning.
std::map<std::string, int> Tally(const std::vector<std::string>& files) {
  std::map<std::string, int> tally;
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    Loaded loaded = LoadFile(file);
    if (!loaded.ok()) {
      // Only the library's own failures are acceptable, never a stray standard exception.
      EXPECT_EQ(loaded.error.rfind("other ", 0), std::string::npos) << loaded.error;
      ++tally["error " + loaded.error];
    } else {
      ++tally[loaded.warnings.empty() ? std::string("clean") : "warning " + loaded.warnings.front()];
      // A loaded document is consistent: every frame with pixels holds exactly width x height of them.
      for (TGIFSubImage* frame : corpus::ImageFrames(*loaded.gif))
        EXPECT_EQ(frame->DataSize(), frame->Width() * frame->Height());
    }
  }
  return tally;
}

void Print(const char* name, const std::map<std::string, int>& tally) {
  std::cout << name << ":\n";
  for (const auto& [outcome, count] : tally) std::cout << "  " << count << "  " << outcome << "\n";
}

TEST(LoadEveryFile, FuzzedLibnsgifSet) {
  const std::vector<std::string> files = GifFiles("libnsgif/ns-afl-gif");
  ASSERT_EQ(files.size(), 281u);
  Print("libnsgif AFL", Tally(files));
}

TEST(LoadEveryFile, LzwOverflowAndOutOfBoundsCodes) {
  // giflib and Pillow refuse both. lzwoob announces a minimum code size of 12, which our decoder refuses before
  // reading a code. lzwof sends codes beyond the next free one; our decoder takes them like the
  // string-plus-first-value case, which soon makes an entry its own prefix: the designed circular-entry error.
  const struct {
    const char* name;
    const char* error;
  } kCases[] = {
      {"lzwof.gif", "GIFException: Circular decoder table entry"},
      {"lzwoob.gif", "GIFException: Invalid GIF data"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Loaded loaded = LoadFile(corpus::CorpusPath(std::string("libnsgif/") + c.name));
    EXPECT_EQ(loaded.error, c.error);
    EXPECT_TRUE(loaded.warnings.empty()) << corpus::Join(loaded.warnings);
    // Frames read completely before the error stay; these files have only the one that failed.
    EXPECT_EQ(loaded.gif->Images().GetCount(), 0);
  }
}

TEST(LoadEveryFile, WuffsArtificialSet) { Print("wuffs artificial", Tally(GifFiles("wuffs/artificial-gif"))); }

TEST(LoadEveryFile, EverySuite) {
  for (const char* folder : {"pygif", "peterdn", "wuffs", "go", "libnsgif"}) Print(folder, Tally(GifFiles(folder)));
}

}  // namespace
