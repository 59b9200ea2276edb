// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The window's three file dialogs, described as data and run through a replaceable runner, so that tests answer
// them without a dialog ever blocking.

#include <QStringList>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct TFileDialogSettings {
  enum TKind { fdOpen, fdSave };
  TKind Kind = fdOpen;
  std::string Name;          // the dialog's name in the window, e.g. "OpenPictureDialog1"
  std::string Filter;        // the platform's form: "description|patterns|description|patterns..."
  bool MultiSelect = false;  // open dialogs only
  std::string DefaultExt;    // added to a typed name without an extension; empty for none
  std::string Folder;        // where the dialog opens; empty: the current directory
  std::string FileName;      // save dialogs: the name proposed in the name field (no folder); empty for none
  // Folder wins over the folder the dialog was last left in (TRememberingDialogs); else it counts only until the
  // dialog has a folder of its own.
  bool FolderFirst = false;
};

// The platform's filter "All (*.gif;*.bmp)|*.gif;*.bmp|*.*|*.*" as Qt's name filters, one per pair, with the same
// descriptions and patterns, each pattern list shown once: "All (*.gif *.bmp)", "*.* (*.*)". Qt reads the patterns
// from the last parentheses, space-separated: a description that ends in its own patterns has them rewritten so,
// one that shows something else keeps it and has the patterns added ("Odd (*.y) (*.x)"). A pair without patterns
// is dropped.
QStringList ConvertFilter(const std::string& filter);

// The names typed into a file dialog's name field, as Qt's dialog reads them: the quoted parts of
// "a.gif" "b.jpg", or the whole text without quotes (trimmed); none for an empty field.
QStringList TypedFileNames(const QString& text);

// The dialogs of the main window. The open dialog's first filter lists every kind the window reads; the save
// dialog offers the kinds a wallpaper is written as, a Windows bitmap first, and adds the chosen kind's extension
// to a name without one.
const TFileDialogSettings& OpenPictureDialog1();
const TFileDialogSettings& SavePictureDialog1();
const TFileDialogSettings& SaveGIFDialog();
// "Device...": a device file (converter/DeviceFile.h).
const TFileDialogSettings& OpenDeviceDialog();
// The calibration dialog's "Save pack..." (a GIF) and "Save profile..." (a device file).
const TFileDialogSettings& SaveCalibrationDialog();
const TFileDialogSettings& SaveDeviceDialog();
// "Presets": "Export..." and "Import..." of a preset file (converter/Presets.h).
const TFileDialogSettings& SavePresetDialog();
const TFileDialogSettings& OpenPresetDialog();

class TFileDialogRunner {
 public:
  virtual ~TFileDialogRunner() = default;
  // The chosen files in the dialog's order (one for a save dialog), or nothing when the user cancelled.
  virtual std::optional<std::vector<std::string>> Execute(const TFileDialogSettings& dialog) = 0;
};

// Runs a modal QFileDialog.
class TQtFileDialogRunner : public TFileDialogRunner {
 public:
  std::optional<std::vector<std::string>> Execute(const TFileDialogSettings& dialog) override;
};

// Runs another runner with each dialog opening in the folder it was last left in (by the dialog's name), and keeps
// that folder: the folder of the first file chosen.
class TRememberingDialogs : public TFileDialogRunner {
 public:
  std::optional<std::vector<std::string>> Execute(const TFileDialogSettings& dialog) override;
  std::unique_ptr<TFileDialogRunner> Inner;
  std::map<std::string, std::string> Folders;
};
