// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/Translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

// Loads Qt's own texts, then the program's, for one locale; a missing Qt file is no failure, and a
// false result can still leave Qt's texts installed.
bool InstallTranslation(const QLocale& locale) {
  QCoreApplication* application = QCoreApplication::instance();
  if (application == nullptr) return false;
  auto* qt = new QTranslator(application);
  if (qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
               QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QCoreApplication::installTranslator(qt);
  else
    delete qt;
  auto* own = new QTranslator(application);
  if (!own->load(locale, QStringLiteral("korvana"), QStringLiteral("_"), TranslationFolder())) {
    delete own;
    return false;
  }
  // Qt searches the translator installed last first, so the program's texts win over Qt's.
  QCoreApplication::installTranslator(own);
  return true;
}
