#pragma once
// korvana resize IN OUT --size WxH [--filter NAME]: resamples a picture into a 24-bit Windows bitmap.

#include <string>

#include "cli/Commands.h"
#include "cli/Progress.h"
#include "platform/Graphic.h"
#include "resample/Resample.h"

// Each side of a requested size is at most this; the area is further bounded by TBitmap::MaxPixels.
inline constexpr int MaxResizeSide = 65535;

// The filter whose table name matches name, letter case not counting ("b-spline", "LANCZOS3"); nullptr if none.
const ResampleFilterEntry* FindResampleFilter(const std::string& name);

// Adds -f/--filter NAME to command, checked against the filter table; filter keeps its default when not given.
void AddFilterOption(CLI::App& command, std::string& filter);

// Reads "WxH" (or "WXH"): two whole decimal numbers, each 1..MaxResizeSide, with an area of at most
// TBitmap::MaxPixels. Returns "" and sets width and height, or returns why the text is refused.
std::string ParseSize(const std::string& text, int& width, int& height);

// Loads input through the picture registry, resamples it to width x height with filter and writes a 24-bit
// bitmap to output. output is replaced only when the new file is complete.
void ResizePicture(const std::string& input, const std::string& output, int width, int height,
                   const ResampleFilterEntry& filter, TProgressReporter& progress, const TPictureLimits& limits = {});

TCommand AddResizeCommand(CLI::App& app);
