#include "app/FileDialogs.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>

namespace {

const char* const kPictureFilter =
    "All (*.gif;*.bmp;*.emf;*.wmf)|*.gif;*.bmp;*.emf;*.wmf|GIF Image (*.gif)|*.gif|Bitmaps (*.bmp)|*.bmp|"
    "Enhanced Metafiles (*.emf)|*.emf|Metafiles (*.wmf)|*.wmf|*.*|*.*";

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

const TFileDialogSpec& OpenPictureDialog1() {
  static const TFileDialogSpec spec{TFileDialogSpec::fdOpen, "OpenPictureDialog1", kPictureFilter, true, ""};
  return spec;
}

const TFileDialogSpec& SavePictureDialog1() {
  static const TFileDialogSpec spec{TFileDialogSpec::fdSave, "SavePictureDialog1", kPictureFilter, false, ""};
  return spec;
}

const TFileDialogSpec& SaveGIFDialog() {
  static const TFileDialogSpec spec{TFileDialogSpec::fdSave, "SaveGIFDialog", "GIF files|*.GIF", false, "gif"};
  return spec;
}

std::optional<std::vector<std::string>> TQtFileDialogRunner::Execute(const TFileDialogSpec& spec) {
  QFileDialog dialog(QApplication::activeWindow());
  dialog.setObjectName(QString::fromStdString(spec.Name));
  dialog.setNameFilters(ConvertFilter(spec.Filter));
  if (spec.Kind == TFileDialogSpec::fdOpen) {
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(spec.MultiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  } else {
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
  }
  if (!spec.DefaultExt.empty()) dialog.setDefaultSuffix(QString::fromStdString(spec.DefaultExt));
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  std::vector<std::string> files;
  // File names go to the platform layer in the file system's own encoding.
  for (const QString& f : dialog.selectedFiles()) files.push_back(QFile::encodeName(f).toStdString());
  if (files.empty()) return std::nullopt;
  return files;
}
