// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The main window's controls as a screen reader names them: an accessible name (what the control is, from its
// caption) and a description (what it does, with its keys) on every control of the design and of the panels,
// translated as the captions are. Run once, when the window's controls are made.

class TForm1;

void DescribeForAccess(TForm1& form);
