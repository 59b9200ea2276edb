#include "app/FileDialogs.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>

namespace {

const char* const kPictureFilter =
    "All (*.gif;*.bmp;*.emf;*.wmf)|*.gif;*.bmp;*.emf;*.wmf|GIF Image (*.gif)|*.gif|Bitmaps (*.bmp)|*.bmp|"
    "Enhanced Metafiles (*.emf)|*.emf|Metafiles (*.wmf)|*.wmf|"
    "Other pictures (*.png;*.jpg;*.jpeg;*.jpe;*.jfif;*.webp;*.ico)|*.png;*.jpg;*.jpeg;*.jpe;*.jfif;*.webp;*.ico|"
    "*.*|*.*";

}  // namespace

QStringList ConvertFilter(const std::string& filter) {
  const QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
  QStringList result;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString& p : patterns) p = p.trimmed();
    patterns.removeAll(QString());
    if (patterns.isEmpty()) continue;
    result << parts[i] + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
  }
  return result;
}

const TFileDialogSettings& OpenPictureDialog1() {
  static const TFileDialogSettings dialogSettings{TFileDialogSettings::fdOpen, "OpenPictureDialog1", kPictureFilter,
                                                  true, ""};
  return dialogSettings;
}

const TFileDialogSettings& SavePictureDialog1() {
  static const TFileDialogSettings dialogSettings{TFileDialogSettings::fdSave, "SavePictureDialog1", kPictureFilter,
                                                  false, ""};
  return dialogSettings;
}

const TFileDialogSettings& SaveGIFDialog() {
  static const TFileDialogSettings dialogSettings{TFileDialogSettings::fdSave, "SaveGIFDialog", "GIF files|*.GIF",
                                                  false, "gif"};
  return dialogSettings;
}

std::optional<std::vector<std::string>> TQtFileDialogRunner::Execute(const TFileDialogSettings& dialogSettings) {
  QFileDialog dialog(QApplication::activeWindow());
  dialog.setObjectName(QString::fromStdString(dialogSettings.Name));
  dialog.setNameFilters(ConvertFilter(dialogSettings.Filter));
  if (dialogSettings.Kind == TFileDialogSettings::fdOpen) {
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(dialogSettings.MultiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  } else {
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
  }
  if (!dialogSettings.DefaultExt.empty()) dialog.setDefaultSuffix(QString::fromStdString(dialogSettings.DefaultExt));
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  std::vector<std::string> files;
  // File names go to the platform layer in the file system's own encoding.
  for (const QString& f : dialog.selectedFiles()) files.push_back(QFile::encodeName(f).toStdString());
  if (files.empty()) return std::nullopt;
  return files;
}
