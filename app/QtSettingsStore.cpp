// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/QtSettingsStore.h"

// Keeps each setting as text under its key, converting between std::string (UTF-8) and QString
// both ways.
TQtSettingsStore::TQtSettingsStore()
    : settings_(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Korvana"),
                                            QStringLiteral("Korvana Wallpaper Converter"))) {}

std::optional<std::string> TQtSettingsStore::Read(const std::string& key) const {
  const QVariant value = settings_->value(QString::fromStdString(key));
  // An absent key gives an invalid QVariant, returned as nullopt so that the caller can fall back
  // on its own default.
  if (!value.isValid()) return std::nullopt;
  return value.toString().toStdString();
}

void TQtSettingsStore::Write(const std::string& key, const std::string& value) {
  settings_->setValue(QString::fromStdString(key), QString::fromStdString(value));
}
