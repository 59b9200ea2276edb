// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/FileDialogTexts.h"

#include <QCoreApplication>
#include <iterator>

namespace {

// Gives a dialog its translated title by name, and translates the description part of a name
// filter, both in the context "TFileDialogs". The tables hold English source texts:
// QT_TRANSLATE_NOOP leaves a text unchanged and only marks it for lupdate, so the translation
// happens at each call, with the translators installed then. The filter descriptions are looked up
// by the filter's own text, not through their table.
struct TDialogTitle {
  const char* Name;
  const char* Title;
};

// The dialogs of app/FileDialogs.cpp and app/Unit2.cpp.
const TDialogTitle kTitles[] = {
    {"OpenPictureDialog1", QT_TRANSLATE_NOOP("TFileDialogs", "Open pictures")},
    {"SavePictureDialog1", QT_TRANSLATE_NOOP("TFileDialogs", "Save the wallpaper")},
    {"SaveGIFDialog", QT_TRANSLATE_NOOP("TFileDialogs", "Save the wallpack")},
    {"OpenDeviceDialog", QT_TRANSLATE_NOOP("TFileDialogs", "Open a device file")},
    {"SaveCalibrationDialog", QT_TRANSLATE_NOOP("TFileDialogs", "Save the calibration wallpack")},
    {"SaveDeviceDialog", QT_TRANSLATE_NOOP("TFileDialogs", "Save the device profile")},
    {"OpenWallpackDialog", QT_TRANSLATE_NOOP("TFileDialogs", "Open a wallpack")},
    {"OpenProjectDialog", QT_TRANSLATE_NOOP("TFileDialogs", "Open a wallpack project")},
    {"SaveProjectDialog", QT_TRANSLATE_NOOP("TFileDialogs", "Save the wallpack project")},
};

// The filters' descriptions, named here so that lupdate finds them.
[[maybe_unused]] const char* const kDescriptions[] = {
    QT_TRANSLATE_NOOP("TFileDialogs", "All pictures"),       QT_TRANSLATE_NOOP("TFileDialogs", "All"),
    QT_TRANSLATE_NOOP("TFileDialogs", "GIF Image"),          QT_TRANSLATE_NOOP("TFileDialogs", "Bitmaps"),
    QT_TRANSLATE_NOOP("TFileDialogs", "Enhanced Metafiles"), QT_TRANSLATE_NOOP("TFileDialogs", "Metafiles"),
    QT_TRANSLATE_NOOP("TFileDialogs", "Other pictures"),     QT_TRANSLATE_NOOP("TFileDialogs", "Windows bitmap"),
    QT_TRANSLATE_NOOP("TFileDialogs", "PNG, four greys"),    QT_TRANSLATE_NOOP("TFileDialogs", "GIF, one frame"),
    QT_TRANSLATE_NOOP("TFileDialogs", "GIF files"),          QT_TRANSLATE_NOOP("TFileDialogs", "Device files"),
    QT_TRANSLATE_NOOP("TFileDialogs", "Wallpack projects"),
};

}  // namespace

QString FileDialogTitle(const std::string& dialogName) {
  for (const TDialogTitle& title : kTitles)
    if (dialogName == title.Name) return QCoreApplication::translate("TFileDialogs", title.Title);
  return QString();
}

QString TranslatedNameFilter(const QString& nameFilter) {
  // The first " (" ends the description: of "Odd (*.y) (*.x)" only "Odd" is translated and " (*.y)
  // (*.x)" is put back unchanged.
  const qsizetype end = nameFilter.indexOf(QStringLiteral(" ("));
  const QString description = end < 0 ? nameFilter : nameFilter.left(end);
  // translate returns its source text when it finds no translation, so an unlisted description
  // passes through.
  return QCoreApplication::translate("TFileDialogs", description.toUtf8().constData()) +
         (end < 0 ? QString() : nameFilter.mid(end));
}
