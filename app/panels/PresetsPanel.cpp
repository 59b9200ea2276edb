// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/panels/PresetsPanel.h"

#include <QInputDialog>
#include <QSignalBlocker>
#include <algorithm>

#include "app/Captions.h"

using namespace WindowLayout;

TPresetsPanel::TPresetsPanel(QWidget* form) : TGroupBox(tr("Presets"), form) {
  setObjectName(QStringLiteral("PresetsBox"));
  setGeometry(kPresetsLeft, 0, kPresetsWidth, kPanelHeight);
  PresetCombo = new QComboBox(this);
  PresetCombo->setObjectName(QStringLiteral("PresetCombo"));
  PresetCombo->setGeometry(8, 20, kPresetsWidth - 16, 22);
  SaveButton = new QPushButton(tr("Save..."), this);
  SaveButton->setObjectName(QStringLiteral("SavePresetButton"));
  SaveButton->setGeometry(8, 48, (kPresetsWidth - 20) / 2, 25);
  DeleteButton = new QPushButton(tr("Delete"), this);
  DeleteButton->setObjectName(QStringLiteral("DeletePresetButton"));
  DeleteButton->setGeometry(12 + (kPresetsWidth - 20) / 2, 48, (kPresetsWidth - 20) / 2, 25);
  RoundFitCheck = new QCheckBox(tr("Round the fitted size"), this);
  RoundFitCheck->setObjectName(QStringLiteral("RoundFitCheck"));
  RoundFitCheck->setToolTip(tr("Fit width and fit height fill the wallpaper's side exactly"));
  RoundFitCheck->setGeometry(8, 82, kPresetsWidth - 16, 17);
  // Below the crop zoom (the window's TCropZoomPanel at 106).
  PassThroughCheck = new QCheckBox(tr("Pass through"), this);
  PassThroughCheck->setObjectName(QStringLiteral("PassThroughCheck"));
  PassThroughCheck->setToolTip(
      tr("A picture already in the device's greys at the wallpaper's size is the wallpaper as it is"));
  PassThroughCheck->setGeometry(8, 156, kPresetsWidth - 16, 17);
  AskName = [this]() -> std::optional<std::string> {
    bool ok = false;
    const QString name =
        QInputDialog::getText(this, tr("Save preset"), tr("Name of the preset:"), QLineEdit::Normal, QString(), &ok);
    if (!ok) return std::nullopt;
    return name.toStdString();
  };
  connect(PresetCombo, &QComboBox::activated, this, [this](int index) { Chosen(index); });
  connect(PresetCombo, &QComboBox::currentIndexChanged, this,
          [this](int index) { DeleteButton->setEnabled(index >= static_cast<int>(BuiltInPresets().size())); });
  connect(SaveButton, &QPushButton::clicked, this, [this] {
    const std::optional<std::string> name = AskName ? AskName() : std::nullopt;
    if (name && OnSave) OnSave(*name);
  });
  connect(DeleteButton, &QPushButton::clicked, this, [this] { DeleteChosen(); });
  connect(RoundFitCheck, &QCheckBox::toggled, this, [this] {
    if (OnRoundFitChange) OnRoundFitChange();
  });
  connect(PassThroughCheck, &QCheckBox::toggled, this, [this] {
    if (OnPassThroughChange) OnPassThroughChange();
  });
  ShowPresets(0);
}

const TPreset& TPresetsPanel::PresetAt(int index) const {
  const auto builtIn = static_cast<int>(BuiltInPresets().size());
  return index < builtIn ? BuiltInPresets()[static_cast<std::size_t>(index)]
                         : saved_.at(static_cast<std::size_t>(index - builtIn));
}

void TPresetsPanel::ShowPresets(int chosen) {
  const QSignalBlocker blocker(PresetCombo);
  PresetCombo->clear();
  for (const TPreset& preset : BuiltInPresets()) PresetCombo->addItem(PresetCaption(preset.Caption.c_str()));
  for (const TPreset& preset : saved_) PresetCombo->addItem(QString::fromStdString(preset.Name));
  PresetCombo->setCurrentIndex(std::clamp(chosen, 0, PresetCombo->count() - 1));
  DeleteButton->setEnabled(PresetCombo->currentIndex() >= static_cast<int>(BuiltInPresets().size()));
}

void TPresetsPanel::Chosen(int index) {
  if (index < 0 || index >= PresetCombo->count()) return;
  // A copy: applying may show the settings again, and with them the list.
  const TRenderSettings preset = PresetAt(index).Settings;
  if (OnApply) OnApply(preset);
}

void TPresetsPanel::Save(const std::string& name, const TRenderSettings& settings) {
  SavePreset(saved_, name, settings);
  for (std::size_t i = 0; i < saved_.size(); ++i)
    if (saved_[i].Name == name) ShowPresets(static_cast<int>(BuiltInPresets().size() + i));
}

void TPresetsPanel::DeleteChosen() {
  const int index = PresetCombo->currentIndex();
  const auto builtIn = static_cast<int>(BuiltInPresets().size());
  if (index < builtIn) return;
  DeletePreset(saved_, saved_.at(static_cast<std::size_t>(index - builtIn)).Name);
  ShowPresets(0);
}

void TPresetsPanel::SettingsOut(TWindowSettings& settings) const {
  settings.Presets = saved_;
  settings.Render.RoundFit = RoundFitCheck->isChecked();
  settings.Render.PassThrough = PassThroughCheck->isChecked();
}

void TPresetsPanel::SettingsIn(const TWindowSettings& settings) {
  if (settings.Presets != saved_) {
    const std::string chosen = PresetCombo->currentText().toStdString();
    saved_ = settings.Presets;
    int index = 0;
    for (std::size_t i = 0; i < saved_.size(); ++i)
      if (saved_[i].Name == chosen) index = static_cast<int>(BuiltInPresets().size() + i);
    ShowPresets(index);
  }
  if (RoundFitCheck->isChecked() != settings.Render.RoundFit) RoundFitCheck->setChecked(settings.Render.RoundFit);
  if (PassThroughCheck->isChecked() != settings.Render.PassThrough)
    PassThroughCheck->setChecked(settings.Render.PassThrough);
}
