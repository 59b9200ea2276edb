// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Access to the public GIF test suites copied under tests/data/gif-corpus, and loading with our reader while
// recording what it reported.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gifimage/document/GIFImageDocument.h"
#include "tests/support/TestSupport.h"

namespace corpus {

using Bytes = std::vector<std::uint8_t>;

// A path under tests/data/gif-corpus.
std::string CorpusPath(const std::string& relative);
using testsupport::ReadFile;
// The *.gif files of a corpus folder, sorted by name.
std::vector<std::string> GifFiles(const std::string& relativeFolder);

// A document loaded from bytes, with the warnings it sent and the exception that ended the load, if any.
struct Loaded {
  std::unique_ptr<TGIFImage> gif = std::make_unique<TGIFImage>();
  std::vector<std::string> warnings;
  std::string error;  // "<class>: <message>", empty when the load returned
  bool ok() const { return error.empty(); }
};
// The document is made with settings (its compression matters when it is written again).
Loaded Load(const Bytes& bytes, const TGIFImageSettings& settings = {});
Loaded LoadFile(const std::string& path, const TGIFImageSettings& settings = {});

// The frames that hold pixels (frames of extensions only are left out).
std::vector<TGIFSubImage*> ImageFrames(TGIFImage& gif);

// One frame's pixels as a vector.
Bytes Pixels(const TGIFSubImage& frame);

// "a, b, c"
std::string Join(const std::vector<std::string>& items);

}  // namespace corpus
