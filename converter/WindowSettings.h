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
  // The design's controls, their defaults as designed.
  int WallWidth = 96;   // 1 to 96
  int WallHeight = 92;  // 1 to 92
  bool KeepProportions = true;
  int Fitting = 0;       // "Fitting" item, 0 to 2
  int DesignDither = 1;  // "Dithering Method" item, the catalogue's design group (0 to 6; FloydSteinberg)
  int Filter = 5;        // "ResampleFilter" item, 0 to 6 (Lanczos3)
  int Background = 0;    // swatch P0 to P3
  // "Adjust".
  int Brightness = 0;  // -100 to 100
  int Contrast = 0;    // -100 to 100
  int Gamma = 100;     // hundredths, 20 to 500
  bool AutoTone = false;
  bool Luminance = false;
  bool GroundOnBackground = false;
  int MoreMethod = 0;  // "More methods" item: 0 "Design's choice", then the catalogue's further methods (1 to 5)
  int Strength = 100;  // percent, 0 to 100
  bool LinearLight = false;
  // "Device view".
  int Zoom = 0;  // 0 fit, 1 to 4
  bool Grid = false;
  // Each file dialog's last folder, by the dialog's name ("OpenPictureDialog1", ...); none before its first use.
  std::map<std::string, std::string> Folders;
  // Most recent first, at most MaxRecentFiles, no name twice.
  std::vector<std::string> RecentFiles;

  static constexpr int MaxRecentFiles = 8;
  friend bool operator==(const TWindowSettings&, const TWindowSettings&) = default;
};

// The names of the dialogs whose folders are kept.
const std::vector<std::string>& RememberedDialogs();

TWindowSettings LoadWindowSettings(const TSettingsStore& store);
void SaveWindowSettings(TSettingsStore& store, const TWindowSettings& settings);

// fileName to the front of the recent files (moved there when it is in the list already), the list cut to
// MaxRecentFiles.
void AddRecentFile(TWindowSettings& settings, const std::string& fileName);
