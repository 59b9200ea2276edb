// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The file dialogs' texts in the user's language: a title for each of the window's dialogs (by its name, see
// TFileDialogSettings::Name) and the descriptions of their filters. The dialogs' settings keep the English texts;
// they are translated where the dialog is shown, the patterns left as they are.

#include <QString>
#include <string>

// The title of the dialog named dialogName ("OpenPictureDialog1"), translated; empty for a name not listed (Qt's
// own title then).
QString FileDialogTitle(const std::string& dialogName);

// A Qt name filter with its description translated: "Windows bitmap (*.bmp)" -> "Windows-Bitmap (*.bmp)". The
// description is the text before the first " ("; what follows, the patterns, stays. A description not listed
// stays as it is.
QString TranslatedNameFilter(const QString& nameFilter);
