// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The window's captions of the catalogues below app/ (the dithering methods, the fittings, the built-in presets),
// translated: each table row's caption is the source text, in the context "Captions". The command line's names
// stay as they are.

#include <QString>

QString DitherCaption(const char* caption);
QString FittingCaption(const char* caption);
QString PresetCaption(const char* caption);
