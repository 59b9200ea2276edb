// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// korvana devices: the device presets (converter/DevicePresets.h) that --device takes by name, one a line.

#include "cli/Commands.h"

TCommand AddDevicesCommand(CLI::App& app);
