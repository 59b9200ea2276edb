// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The window's translation: korvana_<language>.qm, made at build time from app/translations/*.ts and built into
// the program under :/i18n, chosen for a locale as Qt chooses (de_DE, then de); Qt's own texts (qtbase_*.qm)
// where the system has them. Messages from the converter, the command line and the platform stay English.

#include <QLocale>
#include <QString>

// Installs the translation for locale (the user's: QLocale::system(), from LANG, LC_MESSAGES, LC_ALL) in the
// running application; the translators live as long as it. Returns whether the program's own was found (English,
// the design's captions, needs none).
bool InstallTranslation(const QLocale& locale);

// The folder of the built-in translations.
inline QString TranslationFolder() { return QStringLiteral(":/i18n"); }
