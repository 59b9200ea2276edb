// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The clipboard: data blocks by format number. Formats are numbered by name (the same name always gives the same
// number); CF_DIB is the platform's bitmap format, whose data is a BMP file. The process's clipboard is an
// in-memory one until the application installs the system's.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Palette.h"

class TBitmap;

inline constexpr std::uint16_t CF_DIB = 8;

class TClipboard {
 public:
  virtual ~TClipboard() = default;
  // The number of a named format; registered formats are numbered from 0xC000 up.
  virtual std::uint16_t RegisterFormat(const std::string& name) = 0;
  // Empties the clipboard (a new owner's data starts here).
  virtual void Clear() = 0;
  // Adds one format's data to the clipboard's contents; false when the clipboard refuses it.
  virtual bool SetData(std::uint16_t format, const std::vector<std::uint8_t>& data) = 0;
  // The data of a format, or nothing when the clipboard holds none.
  virtual std::optional<std::vector<std::uint8_t>> GetData(std::uint16_t format) = 0;
};

// Keeps everything in the process.
class TMemoryClipboard : public TClipboard {
 public:
  std::uint16_t RegisterFormat(const std::string& name) override;
  void Clear() override { contents_.clear(); }
  bool SetData(std::uint16_t format, const std::vector<std::uint8_t>& data) override;
  std::optional<std::vector<std::uint8_t>> GetData(std::uint16_t format) override;

 private:
  std::vector<std::string> names_;  // format 0xC000 + i is names_[i]
  std::vector<std::pair<std::uint16_t, std::vector<std::uint8_t>>> contents_;
};

// The process's clipboard.
TClipboard& Clipboard();
// Replaces the process's clipboard and returns the previous one (nullptr restores the in-memory one).
std::unique_ptr<TClipboard> SetClipboard(std::unique_ptr<TClipboard> clipboard);

// The bitmap's clipboard export: format CF_DIB, the bitmap as a BMP file, and a copy of its palette (owned by the
// caller; nullptr when it has none).
void SaveBitmapToClipboardFormat(TBitmap& bitmap, std::uint16_t& format, std::vector<std::uint8_t>& data,
                                 HPALETTE& palette);
