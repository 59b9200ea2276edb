// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/gifimage/corpus/CorpusFiles.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <typeinfo>

#include "gifimage/common/Errors.h"
#include "platform/Stream.h"
#include "tests/support/TestSupport.h"

namespace corpus {

// Lists corpus GIFs and loads them for tests, turning a failed load into text beside the document
// instead of letting the exception out. A path from GifFiles goes through LoadFile to Load, whose
// result feeds ImageFrames and Pixels.
std::string CorpusPath(const std::string& relative) { return testsupport::DataPath("gif-corpus/" + relative); }

std::vector<std::string> GifFiles(const std::string& relativeFolder) {
  std::vector<std::string> files;
  // Subfolders are not entered, and a folder that cannot be opened throws. The iteration order is
  // unspecified, hence the sort below.
  for (const auto& entry : std::filesystem::directory_iterator(CorpusPath(relativeFolder)))
    if (entry.path().extension() == ".gif") files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

Loaded Load(const Bytes& bytes, const TGIFImageSettings& settings) {
  Loaded result;
  result.gif = std::make_unique<TGIFImage>(settings);
  result.gif->OnWarning = [&warnings = result.warnings](TPersistent*, TGIFSeverity, const std::string& message) {
    warnings.push_back(message);
  };
  TMemoryStream stream;
  if (!bytes.empty()) stream.Write(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  // Writing leaves the position at the end, so without this the reader would start past the data.
  stream.SetPosition(0);
  try {
    result.gif->LoadFromStream(stream);
  } catch (const GIFException& e) {
    result.error = std::string("GIFException: ") + e.what();
  } catch (const EOutOfMemory& e) {
    result.error = std::string("EOutOfMemory: ") + e.what();
  } catch (const EInvalidGraphic& e) {  // the picture limit
    result.error = std::string("EInvalidGraphic: ") + e.what();
  } catch (const std::exception& e) {
    // Must stay the last handler, since it would also catch the library's exceptions derived from
    // std::exception. LoadEveryFileTest fails on the "other " prefix.
    result.error = std::string("other ") + typeid(e).name() + ": " + e.what();
  }
  // The handler refers to this result's vector, which moves with it; later warnings are not recorded.
  result.gif->OnWarning = nullptr;
  return result;
}

Loaded LoadFile(const std::string& path, const TGIFImageSettings& settings) { return Load(ReadFile(path), settings); }

// The pointers refer to frames held by the document, so they must not outlive it.
std::vector<TGIFSubImage*> ImageFrames(TGIFImage& gif) {
  std::vector<TGIFSubImage*> frames;
  for (int i = 0; i < gif.Images().GetCount(); ++i)
    if (!gif.Images().GetImage(i)->GetEmpty()) frames.push_back(gif.Images().GetImage(i));
  return frames;
}

Bytes Pixels(const TGIFSubImage& frame) { return Bytes(frame.Data(), frame.Data() + frame.DataSize()); }

std::string Join(const std::vector<std::string>& items) {
  std::string out;
  // The separator goes before an item once there is text: "a", "b" gives "a, b".
  for (const std::string& item : items) out += (out.empty() ? "" : ", ") + item;
  return out;
}

}  // namespace corpus
