// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What the window remembers between runs, as plain values: every setting of its controls, the folder each file
// dialog was last in, the zoom of the device view, the recent files. The window keeps them in the platform's
// settings (QSettings); here they are read from and written to any key-value store, so that their checking is
// tested without Qt. A value that is missing, not a number or out of its range counts as the default, so a first
// run (an empty store) is the design's window.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "converter/RenderSettings.h"
#include "platform/PictureReading.h"

// Key-value store of texts. Keys look like "tone/brightness".
class TSettingsStore {
 public:
  virtual ~TSettingsStore() = default;
  virtual std::optional<std::string> Read(const std::string& key) const = 0;
  virtual void Write(const std::string& key, const std::string& value) = 0;
  // Forgets every key.
  virtual void Clear() = 0;
};

// A store in memory (tests, and a window that remembers nothing).
class TMemorySettingsStore : public TSettingsStore {
 public:
  std::optional<std::string> Read(const std::string& key) const override;
  void Write(const std::string& key, const std::string& value) override { Values[key] = value; }
  void Clear() override { Values.clear(); }
  std::map<std::string, std::string> Values;
};

struct TWindowSettings {
  // What the window renders with: the design's controls and "Adjust" (the keys and ranges are the rows of
  // converter/SettingsSchema.h). Its crop origin is not remembered, its device is the design's.
  TRenderSettings Render;
  // The "Dithering Method" item (the catalogue's design group, 0 to 6; FloydSteinberg) the radio group keeps while a
  // further method is chosen under "More methods"; while Render.DitherMode is of the design's group, its own item
  // counts (DesignItem).
  int DesignDither = 1;
  // "Device view".
  int Zoom = 0;  // 0 fit, 1 to 4
  bool Grid = false;
  // The "Open" button's menu: pictures stood upright by their EXIF orientation, colour profiles converted to sRGB.
  TPictureReading Reading;
  // Each file dialog's last folder, by the dialog's name ("OpenPictureDialog1", ...); none before its first use.
  std::map<std::string, std::string> Folders;
  // Most recent first, at most MaxRecentFiles, no name twice.
  std::vector<std::string> RecentFiles;

  static constexpr int MaxRecentFiles = 8;

  // The "Dithering Method" item shown; the "More methods" item: 0 "Design's choice", then the catalogue's further
  // methods (1 to 5).
  int DesignItem() const;
  int MoreMethodItem() const;
  // Render.DitherMode and DesignDither for a method: one of the design's group is the radio group's item, a further
  // one leaves the item as it is.
  void ChooseDitherMode(TDitherMode mode);
  // The background's swatch, P0 to P3 (a level the device does not have shows as the first).
  int BackgroundSwatch() const;
  friend bool operator==(const TWindowSettings&, const TWindowSettings&) = default;
};

// The names of the dialogs whose folders are kept.
const std::vector<std::string>& RememberedDialogs();

TWindowSettings LoadWindowSettings(const TSettingsStore& store);
void SaveWindowSettings(TSettingsStore& store, const TWindowSettings& settings);

// fileName to the front of the recent files (moved there when it is in the list already), the list cut to
// MaxRecentFiles.
void AddRecentFile(TWindowSettings& settings, const std::string& fileName);
