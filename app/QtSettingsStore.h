// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The window's remembered settings in QSettings: the platform's usual place for the user (on Linux
// ~/.config/Korvana/Korvana Wallpaper Converter.conf), or any QSettings a caller gives (tests use a file of their
// own, never the user's).

#include <QSettings>
#include <memory>

#include "converter/WindowSettings.h"

class TQtSettingsStore : public TSettingsStore {
 public:
  // The user's settings of this program.
  TQtSettingsStore();
  explicit TQtSettingsStore(std::unique_ptr<QSettings> settings) : settings_(std::move(settings)) {}
  std::optional<std::string> Read(const std::string& key) const override;
  void Write(const std::string& key, const std::string& value) override;
  void Clear() override { settings_->clear(); }
  QSettings& Settings() { return *settings_; }

 private:
  std::unique_ptr<QSettings> settings_;
};
