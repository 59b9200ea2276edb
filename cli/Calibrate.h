// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// korvana calibrate OUT.gif: the calibration wallpack of the device; korvana calibrate --matches A,B,... -o FILE:
// the device profile with the light the matches measured (converter/Calibration.h).

#include "cli/Commands.h"

TCommand AddCalibrateCommand(CLI::App& app);
