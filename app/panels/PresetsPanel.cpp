// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/panels/PresetsPanel.h"

#include <QInputDialog>
#include <QMenu>
#include <QSignalBlocker>
#include <algorithm>

#include "app/Accessibility.h"
#include "app/Captions.h"

using namespace WindowLayout;

// Keeps the user's presets in saved_ and lists them after the built-in ones in one combo box, so
// that a row less the number of built-in presets is an index into saved_. Each change of saved_ is
// followed by ShowPresets, which rebuilds the rows and the state of the buttons that need a saved
// preset. Choosing, saving, renaming, exporting and importing go out through callbacks, and the
// owner comes back through Save or RenameChosen. Deleting is done here at once, without a
// callback.
TPresetsPanel::TPresetsPanel(QWidget* form) : TGroupBox(tr("Presets"), form) {
  setObjectName(QStringLiteral("PresetsBox"));
  setGeometry(kPresetsLeft, 0, kPresetsWidth, kPanelHeight);
  PresetCombo = new QComboBox(this);
  PresetCombo->setObjectName(QStringLiteral("PresetCombo"));
  PresetCombo->setGeometry(8, 20, kPresetsWidth - 40, 22);
  MoreButton = new QToolButton(this);
  MoreButton->setObjectName(QStringLiteral("PresetMoreButton"));
  MoreButton->setText(QStringLiteral("..."));
  MoreButton->setToolTip(tr("Rename, export or import a preset"));
  MoreButton->setPopupMode(QToolButton::InstantPopup);
  MoreButton->setMenu(new QMenu(MoreButton));
  MoreButton->setGeometry(kPresetsWidth - 30, 20, 22, 22);
  RenameAction = MoreButton->menu()->addAction(tr("Rename..."));
  RenameAction->setObjectName(QStringLiteral("RenamePresetAction"));
  ExportAction = MoreButton->menu()->addAction(tr("Export..."));
  ExportAction->setObjectName(QStringLiteral("ExportPresetAction"));
  ImportAction = MoreButton->menu()->addAction(tr("Import..."));
  ImportAction->setObjectName(QStringLiteral("ImportPresetAction"));
  SaveButton = new QPushButton(tr("Save..."), this);
  SaveButton->setObjectName(QStringLiteral("SavePresetButton"));
  SaveButton->setGeometry(8, 48, (kPresetsWidth - 20) / 2, 25);
  DeleteButton = new QPushButton(tr("Delete"), this);
  DeleteButton->setObjectName(QStringLiteral("DeletePresetButton"));
  // Two buttons of (168 - 20) / 2 = 74 pixels: "Save..." from 8 to 82, "Delete" from 86 to 160.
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
    // The unique_ptr deletes the box on return; left to its parent, it would live as long as the
    // panel.
    const std::unique_ptr<QInputDialog> dialog = NameDialog();
    if (dialog->exec() != QDialog::Accepted) return std::nullopt;
    return dialog->textValue().toStdString();
  };
  AskRename = [this](const std::string& current) -> std::optional<std::string> {
    bool ok = false;
    const QString name = QInputDialog::getText(this, tr("Rename preset"), tr("New name of the preset:"),
                                               QLineEdit::Normal, QString::fromStdString(current), &ok);
    if (!ok) return std::nullopt;
    return name.toStdString();
  };
  // activated comes only from the user's choice, also of the entry already shown, so a rebuilt
  // list never applies a preset by itself. currentIndexChanged would do so on every change made in
  // code.
  connect(PresetCombo, &QComboBox::activated, this, [this](int index) { Chosen(index); });
  connect(PresetCombo, &QComboBox::currentIndexChanged, this, [this] { ShowEnabled(); });
  connect(RenameAction, &QAction::triggered, this, [this] {
    const TPreset* chosen = ChosenSaved();
    const std::optional<std::string> name = chosen && AskRename ? AskRename(chosen->Name) : std::nullopt;
    if (name && OnRename) OnRename(*name);
  });
  connect(ExportAction, &QAction::triggered, this, [this] {
    if (const TPreset* chosen = ChosenSaved(); chosen && OnExport) OnExport(*chosen);
  });
  connect(ImportAction, &QAction::triggered, this, [this] {
    if (OnImport) OnImport();
  });
  // OnSave carries the name alone, as the panel does not know the settings the other controls
  // show. The owner gathers them and passes both to Save.
  connect(SaveButton, &QPushButton::clicked, this, [this] {
    const std::optional<std::string> name = AskName ? AskName() : std::nullopt;
    if (name && OnSave) OnSave(*name);
  });
  connect(DeleteButton, &QPushButton::clicked, this, [this] { DeleteChosen(); });
  // toggled also fires for setChecked, so SettingsIn reaches this callback just as a click does.
  connect(RoundFitCheck, &QCheckBox::toggled, this, [this] {
    if (OnRoundFitChange) OnRoundFitChange();
  });
  connect(PassThroughCheck, &QCheckBox::toggled, this, [this] {
    if (OnPassThroughChange) OnPassThroughChange();
  });
  ShowPresets(0);
}

std::unique_ptr<QInputDialog> TPresetsPanel::NameDialog() {
  auto dialog = std::make_unique<QInputDialog>(this);
  dialog->setObjectName(QStringLiteral("PresetNameDialog"));
  dialog->setWindowTitle(tr("Save preset"));
  dialog->setLabelText(tr("Name of the preset:"));
  dialog->setInputMode(QInputDialog::TextInput);
  DescribePresetNameDialog(*dialog);
  return dialog;
}

// With 2 built-in presets, row 1 is the second of them and row 3 is saved_[1]. A row past the end
// raises out_of_range from at(). A reference into saved_ holds only until that list changes.
const TPreset& TPresetsPanel::PresetAt(int index) const {
  const auto builtIn = static_cast<int>(BuiltInPresets().size());
  return index < builtIn ? BuiltInPresets()[static_cast<std::size_t>(index)]
                         : saved_.at(static_cast<std::size_t>(index - builtIn));
}

void TPresetsPanel::ShowPresets(int chosen) {
  // clear, addItem and setCurrentIndex would each raise currentIndexChanged while the list is half
  // built. As the blocker silences that signal, ShowEnabled has to be called by hand at the end.
  const QSignalBlocker blocker(PresetCombo);
  PresetCombo->clear();
  for (const TPreset& preset : BuiltInPresets()) PresetCombo->addItem(PresetCaption(preset.Caption.c_str()));
  for (const TPreset& preset : saved_) PresetCombo->addItem(QString::fromStdString(preset.Name));
  // A row past the end becomes the last one, a negative one the first. clamp needs a list that is
  // not empty here.
  PresetCombo->setCurrentIndex(std::clamp(chosen, 0, PresetCombo->count() - 1));
  ShowEnabled();
}

void TPresetsPanel::ShowEnabled() {
  const bool saved = ChosenSaved() != nullptr;
  DeleteButton->setEnabled(saved);
  RenameAction->setEnabled(saved);
  ExportAction->setEnabled(saved);
}

// The pointer goes into saved_ and must not be kept across a change of the list. With nothing
// chosen currentIndex is -1, which gives a negative index and so nullptr.
const TPreset* TPresetsPanel::ChosenSaved() const {
  const int index = PresetCombo->currentIndex() - static_cast<int>(BuiltInPresets().size());
  return index >= 0 && index < static_cast<int>(saved_.size()) ? &saved_[static_cast<std::size_t>(index)] : nullptr;
}

void TPresetsPanel::RenameChosen(const std::string& name) {
  const TPreset* chosen = ChosenSaved();
  if (chosen == nullptr) return;
  // Taken before the rebuild, which clears the combo box, so that the same row is chosen again
  // afterwards. When RenamePreset raises, the rows stay as they were.
  const int index = PresetCombo->currentIndex();
  RenamePreset(saved_, chosen->Name, name);
  ShowPresets(index);
}

void TPresetsPanel::Chosen(int index) {
  // Guards PresetAt, which expects a row of the list.
  if (index < 0 || index >= PresetCombo->count()) return;
  // A copy: applying may show the settings again, and with them the list.
  const TRenderSettings preset = PresetAt(index).Settings;
  if (OnApply) OnApply(preset);
}

void TPresetsPanel::Save(const std::string& name, const TRenderSettings& settings) {
  SavePreset(saved_, name, settings);
  // The row is looked up by name, because a replaced preset need not be the last one. With 2
  // built-in presets, a match at saved_[1] is shown as row 3.
  for (std::size_t i = 0; i < saved_.size(); ++i)
    if (saved_[i].Name == name) ShowPresets(static_cast<int>(BuiltInPresets().size() + i));
}

void TPresetsPanel::DeleteChosen() {
  const int index = PresetCombo->currentIndex();
  const auto builtIn = static_cast<int>(BuiltInPresets().size());
  // Covers the built-in rows and also -1, when nothing is chosen.
  if (index < builtIn) return;
  DeletePreset(saved_, saved_.at(static_cast<std::size_t>(index - builtIn)).Name);
  // Only the list goes back to its first row: with the signals blocked and no activated raised, no
  // preset is applied and the controls keep their settings.
  ShowPresets(0);
}

// Of settings.Render only the two check boxes' fields are written; the rest is left as the caller
// had it.
void TPresetsPanel::SettingsOut(TWindowSettings& settings) const {
  settings.Presets = saved_;
  settings.Render.RoundFit = RoundFitCheck->isChecked();
  settings.Render.PassThrough = PassThroughCheck->isChecked();
}

void TPresetsPanel::SettingsIn(const TWindowSettings& settings) {
  if (settings.Presets != saved_) {
    // The choice is carried over by its text, since rows may shift with the new list. It must be
    // read before ShowPresets clears the combo box. If no saved preset has that name, row 0 is
    // chosen.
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
