// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What the window remembers between runs, as plain values: every setting of its controls, the folder each file
// dialog was last in, the zoom of the device view, the recent files. The window keeps them in the platform's
// settings (QSettings); here they are read from and written to any key-value store, so that their checking is
// tested without Qt. A value that is missing, not a number or out of its range counts as the default, so a first
// run (an empty store) is the design's window.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "converter/Presets.h"
#include "converter/RenderSettings.h"
#include "platform/Graphic.h"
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
  // converter/SettingsSchema.h), and the device. Its crop origin is not remembered.
  TRenderSettings Render;
  // The device file Render.Device was read from; "" for the design's device. The window remembers the file's path,
  // not its content: a device file is the user's own document (made by calibration, refined by hand), and the
  // window follows it as it is refined. A file that has gone or gone bad gives the design's device.
  std::string DeviceFile;
  // The device preset Render.Device is (converter/DevicePresets.h), by name, when it is read from no file; "" for
  // the design's device or a file's. A name that is no preset's gives the design's device.
  std::string DevicePreset;
  // The "Dithering Method" item (the catalogue's design group, 0 to 6; FloydSteinberg) the radio group keeps while a
  // further method is chosen under "More methods"; while Render.DitherMode is of the design's group, its own item
  // counts (DesignItem).
  int DesignDither = 1;
  // "Device view".
  int Zoom = 0;  // 0 fit, 1 to 4
  bool Grid = false;
  bool Seen = false;  // "As seen": the wallpaper low-passed by the eye model
  // How the window's splitter shares its room between the picture view and the device view: the toolkit's own
  // state, as text (base64); "" for the design's share (the device view alone at the window's first size). The
  // window refuses a state it cannot read.
  std::string Splitter;
  // The largest picture the window reads, in pixels ("Largest picture..."): 1 to TBitmap::MaxPixels, the command
  // line's --max-pixels default at first.
  std::int64_t MaxPixels = TPictureLimits::DefaultMaxPixels;
  // The "Open" button's menu: pictures stood upright by their EXIF orientation, colour profiles converted to sRGB.
  TPictureReading Reading;
  // Each file dialog's last folder, by the dialog's name ("OpenPictureDialog1", ...); none before its first use.
  std::map<std::string, std::string> Folders;
  // Most recent first, at most MaxRecentFiles, no name twice.
  std::vector<std::string> RecentFiles;
  // The user's own presets, in the order saved (see converter/Presets.h): each kept as its name and the schema's
  // remembered keys under "presets/<n>/".
  std::vector<TPreset> Presets;

  static constexpr int MaxRecentFiles = 8;

  // The "Dithering Method" item shown; the "More methods" item: 0 "Design's choice", then the catalogue's further
  // methods (1 to 5).
  int DesignItem() const;
  int MoreMethodItem() const;
  // Render.DitherMode and DesignDither for a method: one of the design's group is the radio group's item, a further
  // one leaves the item as it is.
  void ChooseDitherMode(TDitherMode mode);
  // The background's swatch, P0 to P(n-1) for the device's n greys (a level the device does not have shows as the
  // first).
  int BackgroundSwatch() const;
  friend bool operator==(const TWindowSettings&, const TWindowSettings&) = default;
};

// The names of the dialogs whose folders are kept.
const std::vector<std::string>& RememberedDialogs();

// The device file is read again here; when it cannot be read, the design's device is used and, with deviceProblem,
// why is said there ("device.json: greys must rise: 128 after 192; the design's device is used"), else it is "".
TWindowSettings LoadWindowSettings(const TSettingsStore& store, std::string* deviceProblem = nullptr);
void SaveWindowSettings(TSettingsStore& store, const TWindowSettings& settings);

// fileName to the front of the recent files (moved there when it is in the list already), the list cut to
// MaxRecentFiles.
void AddRecentFile(TWindowSettings& settings, const std::string& fileName);
