// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// korvana reduce IN OUT [--method NAME] [--dither NAME] [--strength N] [--linear] [--bits N] [--palette FILE]:
// reduces a picture to an
// 8-bit Windows bitmap with ReduceColors.

#include <optional>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/Progress.h"
#include "gifimage/document/Defaults.h"
#include "platform/Graphic.h"
#include "platform/Palette.h"

// The command-line names of the colour reduction methods and of the dither modes, in the enumerations' order.
// rmPalette has no name: --palette selects it.
const std::vector<TChoice<TColorReduction>>& ColorReductionChoices();
const std::vector<TChoice<TDitherMode>>& DitherModeChoices();

// Adds --strength N (0 to 100, default 100) and --linear, the tuning of the dither mode, storing into options.
void AddDitherOptions(CLI::App& command, TDitherOptions& options);

// The colours of the picture in file: a GIF's global colour table (else its first frame's); an indexed (1-, 4-
// or 8-bit) bitmap's colour table; else the distinct colours of the picture as the registry reads it, in the
// order first met, top row first. More than 256 distinct colours, or none, raise EInvalidGraphic.
std::vector<TPaletteEntry> LoadPaletteColors(const std::string& file, const TPictureLimits& limits = {});

struct TReduceOptions {
  TColorReduction Reduction = rmWindowsGray;
  TDitherMode DitherMode = dmFloydSteinberg;
  TDitherOptions DitherOptions;
  int ReductionBits = 8;                   // used by rmQuantize only: 2^bits colours
  std::optional<std::string> PaletteFile;  // given: rmPalette with LoadPaletteColors(*PaletteFile)
  TPictureLimits Limits;                   // of the picture and the palette picture
};

// Loads input through the picture registry, reduces it and writes the result to output: an 8-bit bitmap with a
// 256-entry colour table, or for rmNone a 24-bit copy. output is replaced only when the new file is complete.
void ReducePicture(const std::string& input, const std::string& output, const TReduceOptions& options,
                   TProgressReporter& progress);

TCommand AddReduceCommand(CLI::App& app);
