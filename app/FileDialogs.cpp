// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/FileDialogs.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QRegularExpression>

#include "app/FileDialogTexts.h"

namespace {

// The open dialogs: first every kind the window reads, then the design's entries.
const char* const kOpenFilter =
    "All pictures (*.gif;*.bmp;*.emf;*.wmf;*.png;*.jpg;*.jpeg;*.jpe;*.jfif;*.webp;*.ico;*.tif;*.tiff;*.svg;*.heic;"
    "*.heif;*.avif;*.jxl)|"
    "*.gif;*.bmp;*.emf;*.wmf;*.png;*.jpg;*.jpeg;*.jpe;*.jfif;*.webp;*.ico;*.tif;*.tiff;*.svg;*.heic;*.heif;*.avif;*."
    "jxl|"
    "All (*.gif;*.bmp;*.emf;*.wmf)|*.gif;*.bmp;*.emf;*.wmf|GIF Image (*.gif)|*.gif|Bitmaps (*.bmp)|*.bmp|"
    "Enhanced Metafiles (*.emf)|*.emf|Metafiles (*.wmf)|*.wmf|"
    "Other pictures (*.png;*.jpg;*.jpeg;*.jpe;*.jfif;*.webp;*.ico;*.tif;*.tiff;*.svg;*.heic;*.heif;*.avif;*.jxl)|"
    "*.png;*.jpg;*.jpeg;*.jpe;*.jfif;*.webp;*.ico;*.tif;*.tiff;*.svg;*.heic;*.heif;*.avif;*.jxl|"
    "*.*|*.*";

// The save dialog: the kinds a wallpaper is written as (see converter/WallpaperFile.h), the design's first.
const char* const kSaveFilter =
    "Windows bitmap (*.bmp)|*.bmp|PNG, four greys (*.png)|*.png|GIF, one frame (*.gif)|*.gif|"
    "Packed greys, raw (*.raw)|*.raw|C/C++ header (*.h)|*.h|PGM, 8-bit grey (*.pgm)|*.pgm";

// The extension of a name filter with one plain pattern, "PNG (*.png)" -> "png"; "" for any other.
QString FilterSuffix(const QString& nameFilter) {
  // The last parenthesis counts, since a description may have its own: "Odd (*.y) (*.x)" gives
  // "x".
  const qsizetype open = nameFilter.lastIndexOf(QLatin1Char('('));
  const QString patterns = nameFilter.mid(open + 1).chopped(1);
  // A space means several patterns, and then no single extension stands for the filter.
  if (open < 0 || patterns.contains(QLatin1Char(' ')) || !patterns.startsWith(QStringLiteral("*."))) return QString();
  const QString suffix = patterns.mid(2);
  // "*.*" gets this far as "*", which is no extension to add to a name.
  if (suffix.isEmpty() || suffix.contains(QLatin1Char('*')) || suffix.contains(QLatin1Char('?'))) return QString();
  // Lower case, so that "*.GIF" and a proposed "gif" compare equal.
  return suffix.toLower();
}

}  // namespace

QStringList TypedFileNames(const QString& text) {
  // Without quotes the whole text is one name, spaces inside it included.
  if (!text.contains(QLatin1Char('"'))) {
    const QString name = text.trimmed();
    return name.isEmpty() ? QStringList() : QStringList{name};
  }
  // "a.gif" "b.jpg": the quoted parts, in order.
  const QStringList parts = text.split(QLatin1Char('"'));
  QStringList names;
  // Splitting at the quotes leaves the quoted parts at the odd places: "a.gif" "b.jpg" becomes an
  // empty part, a.gif, a space, b.jpg and an empty part, so 1 and 3 are taken.
  for (qsizetype i = 1; i < parts.size(); i += 2)
    if (!parts[i].isEmpty()) names << parts[i];
  return names;
}

QStringList ConvertFilter(const std::string& filter) {
  const QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
  QStringList result;
  // Steps by pairs; a last description without a pattern part after it is left out.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString& p : patterns) p = p.trimmed();
    // A part of spaces only passes SkipEmptyParts and becomes empty by the trimming, so it is
    // removed here.
    patterns.removeAll(QString());
    if (patterns.isEmpty()) continue;
    QString description = parts[i];
    // "Windows bitmap (*.bmp)" for "*.bmp": the description's own list, not a second one.
    if (const qsizetype open = description.lastIndexOf(QLatin1Char('('));
        open >= 0 && description.endsWith(QLatin1Char(')'))) {
      QStringList shown =
          description.mid(open + 1).chopped(1).split(QRegularExpression(QStringLiteral("[; ]")), Qt::SkipEmptyParts);
      // The lists must agree in order and case. "All (*.gif;*.bmp)" with the patterns *.gif;*.bmp
      // is cut to "All", and the line below makes it "All (*.gif *.bmp)".
      if (shown == patterns) description = description.left(open).trimmed();
    }
    result << description + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
  }
  return result;
}

const TFileDialogSettings& OpenPictureDialog1() {
  // Built at the first call and kept for the program's life, so the reference stays valid. The
  // same holds for the other dialogs here. The values follow the order of the struct's fields;
  // FolderFirst is left at false.
  static const TFileDialogSettings dialogSettings{
      TFileDialogSettings::fdOpen, "OpenPictureDialog1", kOpenFilter, true, "", "", ""};
  return dialogSettings;
}

const TFileDialogSettings& SavePictureDialog1() {
  // "bmp" is the extension of the filter's first entry; when the user picks another entry, Execute
  // changes the suffix to that kind's.
  static const TFileDialogSettings dialogSettings{
      TFileDialogSettings::fdSave, "SavePictureDialog1", kSaveFilter, false, "bmp", "", ""};
  return dialogSettings;
}

const TFileDialogSettings& OpenDeviceDialog() {
  static const TFileDialogSettings dialogSettings{
      TFileDialogSettings::fdOpen, "OpenDeviceDialog", "Device files (*.json)|*.json|*.*|*.*", false, "", "", ""};
  return dialogSettings;
}

const TFileDialogSettings& SaveCalibrationDialog() {
  // The proposed name's extension agrees with the filter and the default extension, so Execute
  // finds the filter that belongs to it.
  static const TFileDialogSettings dialogSettings{TFileDialogSettings::fdSave,
                                                  "SaveCalibrationDialog",
                                                  "GIF files (*.gif)|*.gif",
                                                  false,
                                                  "gif",
                                                  "",
                                                  "calibration.gif"};
  return dialogSettings;
}

const TFileDialogSettings& SaveDeviceDialog() {
  static const TFileDialogSettings dialogSettings{TFileDialogSettings::fdSave,
                                                  "SaveDeviceDialog",
                                                  "Device files (*.json)|*.json",
                                                  false,
                                                  "json",
                                                  "",
                                                  "device.json"};
  return dialogSettings;
}

const TFileDialogSettings& SavePresetDialog() {
  static const TFileDialogSettings dialogSettings{TFileDialogSettings::fdSave,
                                                  "SavePresetDialog",
                                                  "Preset files (*.json)|*.json",
                                                  false,
                                                  "json",
                                                  "",
                                                  "preset.json"};
  return dialogSettings;
}

const TFileDialogSettings& OpenPresetDialog() {
  static const TFileDialogSettings dialogSettings{
      TFileDialogSettings::fdOpen, "OpenPresetDialog", "Preset files (*.json)|*.json|*.*|*.*", false, "", "", ""};
  return dialogSettings;
}

const TFileDialogSettings& SaveGIFDialog() {
  // The description shows no patterns, so ConvertFilter adds them: "GIF files (*.GIF)".
  static const TFileDialogSettings dialogSettings{
      TFileDialogSettings::fdSave, "SaveGIFDialog", "GIF files|*.GIF", false, "gif", "", ""};
  return dialogSettings;
}

std::optional<std::vector<std::string>> TQtFileDialogRunner::Execute(const TFileDialogSettings& dialogSettings) {
  // The active window becomes the parent, so the modal dialog belongs to it; with no active window
  // it has no parent.
  QFileDialog dialog(QApplication::activeWindow());
  dialog.setObjectName(QString::fromStdString(dialogSettings.Name));
  QStringList nameFilters = ConvertFilter(dialogSettings.Filter);
  // Translated before the dialog gets them, so the filters it hands back later are translated too.
  // FilterSuffix reads only the patterns, which the translation leaves alone.
  for (QString& nameFilter : nameFilters) nameFilter = TranslatedNameFilter(nameFilter);
  dialog.setNameFilters(nameFilters);
  if (const QString title = FileDialogTitle(dialogSettings.Name); !title.isEmpty()) dialog.setWindowTitle(title);
  if (dialogSettings.Kind == TFileDialogSettings::fdOpen) {
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(dialogSettings.MultiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  } else {
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A save dialog must accept a name that does not exist yet.
    dialog.setFileMode(QFileDialog::AnyFile);
  }
  if (!dialogSettings.DefaultExt.empty()) {
    dialog.setDefaultSuffix(QString::fromStdString(dialogSettings.DefaultExt));
    // A name typed without an extension gets the chosen kind's.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& filter) {
      if (const QString suffix = FilterSuffix(filter); !suffix.isEmpty()) dialog.setDefaultSuffix(suffix);
    });
  }
  // Folder and FileName hold the file system's bytes, hence decodeName and not fromStdString.
  if (!dialogSettings.Folder.empty()) dialog.setDirectory(QFile::decodeName(dialogSettings.Folder.c_str()));
  if (!dialogSettings.FileName.empty()) {
    const QString proposed = QFile::decodeName(dialogSettings.FileName.c_str());
    // The filter of the proposed name's kind chosen, and a filter chosen afterwards gives the name its extension.
    const QString suffix = QFileInfo(proposed).suffix().toLower();
    for (const QString& filter : dialog.nameFilters())
      if (!suffix.isEmpty() && FilterSuffix(filter) == suffix) {
        dialog.selectNameFilter(filter);
        // Sets the suffix along with the filter, so that a name typed without an extension gets
        // the proposed kind's.
        dialog.setDefaultSuffix(suffix);
      }
    if (dialogSettings.Kind == TFileDialogSettings::fdSave)
      QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& filter) {
        // The name field is found by the object name it has in Qt's own dialog. Where there is no
        // such widget the result is null and the name stays as it is.
        auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        const QString kind = FilterSuffix(filter);
        if (edit == nullptr || kind.isEmpty() || edit->text().isEmpty()) return;
        const QFileInfo typed(edit->text());
        // Only the last extension is replaced: with the PNG filter chosen, "wall.v2.bmp" becomes
        // "wall.v2.png".
        edit->setText(typed.completeBaseName() + QLatin1Char('.') + kind);
      });
    dialog.selectFile(proposed);
  }
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  QStringList chosen = dialog.selectedFiles();
  // Qt's own dialog leaves out typed names that the chosen filter does not match. Every typed name is kept, in the
  // order typed, so that the caller reads it or reports it by name.
  if (dialogSettings.Kind == TFileDialogSettings::fdOpen) {
    if (const auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
      QStringList typed;
      // A relative name is taken from the dialog's current directory, an absolute one stays, so
      // both can be compared with the paths Qt returns.
      for (const QString& name : TypedFileNames(edit->text()))
        typed << QFileInfo(QDir(dialog.directory()), name).absoluteFilePath();
      bool covers = !typed.isEmpty();
      // The typed names replace Qt's list only if they include each file Qt chose. Otherwise the
      // field does not describe the selection, and Qt's list stands.
      for (const QString& f : chosen) covers = covers && typed.contains(QFileInfo(f).absoluteFilePath());
      // An open dialog for one file takes just the first typed name.
      if (covers) chosen = dialogSettings.MultiSelect ? typed : typed.mid(0, 1);
    }
  }
  std::vector<std::string> files;
  // File names go to the platform layer in the file system's own encoding.
  for (const QString& f : chosen) files.push_back(QFile::encodeName(f).toStdString());
  if (files.empty()) return std::nullopt;
  return files;
}

std::optional<std::vector<std::string>> TRememberingDialogs::Execute(const TFileDialogSettings& dialog) {
  // Works on a copy, since the caller's settings are const and may be the shared static ones.
  TFileDialogSettings settings = dialog;
  // The remembered folder replaces the given one unless FolderFirst is set and a folder is given.
  // With "/a" given and "/b" remembered, the dialog opens in "/b", or in "/a" with FolderFirst.
  if (const auto it = Folders.find(dialog.Name); it != Folders.end() && !(dialog.FolderFirst && !dialog.Folder.empty()))
    settings.Folder = it->second;
  auto files = Inner->Execute(settings);
  // A cancelled dialog leaves the remembered folder as it was.
  if (files && !files->empty()) {
    const QString folder = QFileInfo(QFile::decodeName(files->front().c_str())).absolutePath();
    // Stored in the file system's encoding, the form in which Folder is decoded when the dialog
    // opens.
    Folders[dialog.Name] = QFile::encodeName(folder).toStdString();
  }
  return files;
}
