// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// korvana resize IN OUT --size WxH [--filter NAME]: resamples a picture into a 24-bit Windows bitmap.

#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/Progress.h"
#include "platform/Graphic.h"
#include "resample/Resample.h"

// Each side of a requested size is at most this; the area is further bounded by TBitmap::MaxPixels.
inline constexpr int MaxResizeSide = 65535;

// The resampling filters by their table names in lower case ("box", "b-spline", "lanczos3"), each standing for its
// position in ResampleFilters.
const std::vector<TChoice<int>>& ResampleFilterChoices();

// Adds -f/--filter NAME to command: filterIndex becomes the named filter's position in ResampleFilters and keeps
// its value (lanczos3's, say) when the option is not given.
void AddFilterOption(CLI::App& command, int& filterIndex);

// Reads "WxH" (or "WXH"): two whole decimal numbers, each 1..MaxResizeSide, with an area of at most
// TBitmap::MaxPixels. Returns "" and sets width and height, or returns why the text is refused.
std::string ParseSize(const std::string& text, int& width, int& height);

// Loads input through the picture registry, resamples it to width x height with filter and writes a 24-bit
// bitmap to output. output is replaced only when the new file is complete.
void ResizePicture(const std::string& input, const std::string& output, int width, int height,
                   const ResampleFilterEntry& filter, TProgressReporter& progress, const TPictureLimits& limits = {});

TCommand AddResizeCommand(CLI::App& app);
