// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/Clipboard.h"

#include <algorithm>

#include "platform/Bitmap.h"
#include "platform/Stream.h"

namespace {

// Keeps the process's one clipboard in a function-local static, so the first use from anywhere
// creates the in-memory one. Clipboard hands out a reference to what the slot holds, and
// SetClipboard swaps it, never leaving it null on return.
std::unique_ptr<TClipboard>& Current() {
  static std::unique_ptr<TClipboard> clipboard = std::make_unique<TMemoryClipboard>();
  return clipboard;
}

}  // namespace

std::uint16_t TMemoryClipboard::RegisterFormat(const std::string& name) {
  auto it = std::find(names_.begin(), names_.end(), name);
  if (it == names_.end()) it = names_.insert(names_.end(), name);
  // The number is the name's position: the first name registered gets 0xC000, the third 0xC002.
  // Clear leaves names_ alone, so numbers outlive the contents.
  return static_cast<std::uint16_t>(0xC000 + (it - names_.begin()));
}

bool TMemoryClipboard::SetData(std::uint16_t format, const std::vector<std::uint8_t>& data) {
  // Dropping the old entry keeps one entry per format, so GetData's first match is the newest
  // data.
  std::erase_if(contents_, [&](const auto& entry) { return entry.first == format; });
  contents_.emplace_back(format, data);
  return true;
}

std::optional<std::vector<std::uint8_t>> TMemoryClipboard::GetData(std::uint16_t format) {
  for (const auto& [f, data] : contents_)
    if (f == format) return data;
  return std::nullopt;
}

TClipboard& Clipboard() { return *Current(); }

std::unique_ptr<TClipboard> SetClipboard(std::unique_ptr<TClipboard> clipboard) {
  std::unique_ptr<TClipboard> previous = std::move(Current());
  Current() = clipboard ? std::move(clipboard) : std::make_unique<TMemoryClipboard>();
  return previous;
}

void SaveBitmapToClipboardFormat(TBitmap& bitmap, std::uint16_t& format, std::vector<std::uint8_t>& data,
                                 HPALETTE& palette) {
  TMemoryStream stream;
  bitmap.SaveToStream(stream);
  const auto* bytes = static_cast<const std::uint8_t*>(stream.Memory());
  // Copied out because the stream's memory goes when the function returns.
  data.assign(bytes, bytes + stream.Size());
  format = CF_DIB;
  palette = bitmap.Palette() != nullptr ? CopyPalette(bitmap.Palette()) : nullptr;
}
