// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Two-pass filtered resampling of 24-bit bitmaps with seven reconstruction filters.

#include "platform/Bitmap.h"
#include "platform/RowSource.h"

// A filter: weight for a distance in source pixels (already scaled).
using ResampleFilterProc = float (*)(float x);

struct ResampleFilterEntry {
  const char* Name;
  ResampleFilterProc Filter;
  float Width;  // support: the filter is zero beyond it
};

float BoxFilter(float x);
float TriangleFilter(float x);
float HermiteFilter(float x);
float BellFilter(float x);
float SplineFilter(float x);
float Lanczos3Filter(float x);
float MitchellFilter(float x);

inline constexpr int ResampleFilterCount = 7;
// In the order of the window's "ResampleFilter" choices: Box, Triangle, Hermite, Bell, B-Spline, Lanczos3, Mitchell.
extern const ResampleFilterEntry ResampleFilters[ResampleFilterCount];

// What the filter's weights average.
enum class TResampleLight {
  CodeValues,  // the bytes as they are, as designed
  // The light the bytes stand for: each channel decoded by the sRGB curve (SRGBToLinear, platform/SrgbLight.h)
  // before the two passes, and each result encoded back to the byte of nearest light (SRGBOfLight). A thin bright
  // line keeps its light instead of darkening with its surround, and an edge between two greys falls off in light.
  Linear,
};

// Where the destination's pixels sit on the source.
enum class TResampleAlign {
  // The centres of the first and last destination pixels on the first and last source pixels, as designed:
  // destination pixel i is centred on source position i * (source - 1) / (dest - 1).
  Ends,
  // Each destination pixel covers its share of the source's area, as ImageMagick, Pillow and the eye's target
  // resample: pixel i is centred on (i + 0.5) * source / dest - 0.5, so a shrink by a whole factor with the box
  // filter gives the plain means of the blocks.
  Areas,
};

// How a resample runs. Light and Align change the bytes; the threads do not.
struct TResampleOptions {
  // Threads a large picture's passes are split across (the first by rows, the second by columns): 0 for one per
  // processor core, 1 for the caller's thread alone (what a caller already running one resample per core wants).
  int Threads = 0;
  TResampleLight Light = TResampleLight::CodeValues;
  TResampleAlign Align = TResampleAlign::Ends;
};

// Resizes source to the size dest already has (spelled so). Both end in 24-bit pixel format: the source is
// converted in place first.
void Strecth(TBitmap& source, TBitmap& dest, ResampleFilterProc filter, float width,
             const TResampleOptions& options = {});
// Strecth of the area of source (a rectangle inside it) into dest, byte for byte what Strecth of a copy of that
// area gives, without the copy. source must already have 24-bit rows (pf24bit or pfDevice) and is left as it is;
// an area outside it raises EInvalidArgument.
void StrecthArea(TBitmap& source, const TRect& area, TBitmap& dest, ResampleFilterProc filter, float width,
                 const TResampleOptions& options = {});

// StrecthArea of the rows as they come: byte for byte what StrecthArea of the whole decoded picture gives. Every
// row is read, those outside the area passed by. Reading and resampling overlap on two threads unless options say
// one thread.
void StrecthRows(TRowSource& source, const TRect& area, TBitmap& dest, ResampleFilterProc filter, float width,
                 const TResampleOptions& options = {});
