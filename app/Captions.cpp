// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/Captions.h"

#include <QCoreApplication>

// The catalogues' captions, named here so that lupdate finds them; a caption missing here still shows, in
// English. Kept in the catalogues' order.
[[maybe_unused]] static const char* const kCaptions[] = {
    // gifimage/reduction/DitherMethods.h
    QT_TRANSLATE_NOOP("Captions", "Nearest"),
    QT_TRANSLATE_NOOP("Captions", "FloydSteinberg"),
    QT_TRANSLATE_NOOP("Captions", "Stucki"),
    QT_TRANSLATE_NOOP("Captions", "Sierra"),
    QT_TRANSLATE_NOOP("Captions", "JaJuNI"),
    QT_TRANSLATE_NOOP("Captions", "SteveArche"),
    QT_TRANSLATE_NOOP("Captions", "Burkes"),
    QT_TRANSLATE_NOOP("Captions", "Atkinson"),
    QT_TRANSLATE_NOOP("Captions", "Sierra (two rows)"),
    QT_TRANSLATE_NOOP("Captions", "Sierra Lite"),
    QT_TRANSLATE_NOOP("Captions", "Bayer 4 x 4"),
    QT_TRANSLATE_NOOP("Captions", "Bayer 8 x 8"),
    QT_TRANSLATE_NOOP("Captions", "Optimised (DBS)"),
    // converter/Choices.h
    QT_TRANSLATE_NOOP("Captions", "Fit width"),
    QT_TRANSLATE_NOOP("Captions", "Fit height"),
    QT_TRANSLATE_NOOP("Captions", "Custom Fit"),
    // converter/Presets.cpp
    QT_TRANSLATE_NOOP("Captions", "Design's choice"),
    QT_TRANSLATE_NOOP("Captions", "Best for the device"),
};

// The lookup happens at each call, through the translators installed at that moment, so a string
// already given to a widget keeps its old language until this is called again. The caption itself
// is the key: a table row respelled from "Bayer 4 x 4" to "Bayer 4x4" no longer finds its
// translation.
QString DitherCaption(const char* caption) { return QCoreApplication::translate("Captions", caption); }
// All three functions search the same context, so a text used in two catalogues can have only one
// translation.
QString FittingCaption(const char* caption) { return QCoreApplication::translate("Captions", caption); }
// The context must stay spelled as in the list above, or the lookup finds nothing.
QString PresetCaption(const char* caption) { return QCoreApplication::translate("Captions", caption); }
