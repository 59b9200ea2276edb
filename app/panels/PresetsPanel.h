// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// TPresetsPanel: "Presets", right of "Device view" (the group box itself, object name "PresetsBox"). A list of the
// presets ("Design's choice", "Best for the device", then the user's own, converter/Presets.h): choosing one sets
// every control to it. "Save..." keeps the settings the controls show under a name it asks for (a name already
// saved is replaced), "Delete" forgets the user's preset chosen. Below them "Round the fitted size"
// (TRenderSettings::RoundFit).

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QInputDialog>
#include <QPushButton>
#include <QToolButton>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/Controls.h"
#include "app/panels/Panel.h"
#include "converter/Presets.h"

class TPresetsPanel : public TGroupBox, public TWindowPanel {
  Q_DECLARE_TR_FUNCTIONS(TPresetsPanel)

 public:
  explicit TPresetsPanel(QWidget* form);

  QComboBox* PresetCombo;  // the built-in presets, then the user's
  QPushButton* SaveButton;
  QPushButton* DeleteButton;
  QToolButton* MoreButton;  // its menu: "Rename...", "Export...", "Import..."
  QAction* RenameAction;
  QAction* ExportAction;
  QAction* ImportAction;
  QCheckBox* RoundFitCheck;
  QCheckBox* PassThroughCheck;  // TRenderSettings::PassThrough

  // The user's presets.
  const std::vector<TPreset>& Saved() const { return saved_; }
  // The preset of a list entry: the built-in ones first.
  const TPreset& PresetAt(int index) const;
  // Saves settings under name (SavePreset: raises for a name refused) and shows it chosen.
  void Save(const std::string& name, const TRenderSettings& settings);
  // Forgets the user's preset chosen; nothing when a built-in one is.
  void DeleteChosen();
  // Renames the user's preset chosen (RenamePreset: raises for a name refused); nothing when a built-in one is.
  void RenameChosen(const std::string& name);
  // The user's preset chosen, nullptr for a built-in one.
  const TPreset* ChosenSaved() const;

  // Seam: asks for the name to save under; nothing when the user cancels. NameDialog by default.
  std::function<std::optional<std::string>()> AskName;
  // Seam: asks for the new name of the preset named current; nothing when the user cancels.
  std::function<std::optional<std::string>(const std::string& current)> AskRename;
  // The box that asks for a preset's name, its controls named for screen readers; the caller runs it.
  std::unique_ptr<QInputDialog> NameDialog();
  // Raised when the user chose a preset, with its settings; and by "Save..." with the name given.
  std::function<void(const TRenderSettings& preset)> OnApply;
  std::function<void(const std::string& name)> OnSave;
  // "Rename..." with the name given, "Export..." of the user's preset chosen, "Import...".
  std::function<void(const std::string& name)> OnRename;
  std::function<void(const TPreset& preset)> OnExport;
  std::function<void()> OnImport;
  // Raised after "Round the fitted size" changed.
  std::function<void()> OnRoundFitChange;
  std::function<void()> OnPassThroughChange;

  // The user's presets and the rounding.
  void SettingsOut(TWindowSettings& settings) const override;
  void SettingsIn(const TWindowSettings& settings) override;

 private:
  void ShowPresets(int chosen);
  void Chosen(int index);
  void ShowEnabled();  // Delete, Rename and Export for the user's presets only

  std::vector<TPreset> saved_;
};
