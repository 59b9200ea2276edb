// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The window's controls as a screen reader names them: an accessible name (what the control is, from its caption)
// and a description (what it does, with its keys) on every control of the design, of the panels and of the
// dialogs, translated as the captions are. Run once, when the controls are made.

#include <QString>

class QInputDialog;
class QWidget;
class TCalibrateForm;
class TCompareForm;
class TForm1;
class TGIFForm;

void DescribeForAccess(TForm1& form);
// The same for the window's dialogs: the wallpack editor (its thumbnails named as they are laid out, by
// DescribeThumbnail), the calibration dialog, the comparison sheet and the box asking for a preset's name. Run at
// the end of their constructors.
void DescribeForAccess(TGIFForm& editor);
void DescribeForAccess(TCalibrateForm& dialog);
void DescribeForAccess(TCompareForm& sheet);
void DescribePresetNameDialog(QInputDialog& dialog);

// A thumbnail of the wallpack editor: frame index (from 0), from the picture named source (empty: a frame of the
// pack opened).
void DescribeThumbnail(QWidget* thumbnail, int index, const QString& source);
