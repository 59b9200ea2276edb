// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The weights the diffusing ditherers spread a pixel's error by, and the threshold maps of ordered dithering. The
// dithering catalogue (DitherMethods.h) names one of them for each method; Ditherers.cpp runs them.

#include <cstdint>

// Rows of seven weights for the columns x - 3 to x + 3, x being the pixel and the columns counted in the scan
// direction (mirrored in right-to-left rows); row 0 is the pixel's own picture row, where only the columns after x
// may have weights. The weights of a kernel add up to its divisor, except Atkinson's, which spreads 6/8 of the
// error.
struct TKernelTable {
  int Divisor;
  int Rows;  // picture rows reached, the pixel's own included: 2 to 4
  int Weights[4][7];
};

// clang-format off
// The fast path of Floyd-Steinberg writes these weights out (DiffuseFloydSteinberg); the others read them here.
inline constexpr TKernelTable FloydSteinbergKernel = {16, 2,
                                                      {{0, 0, 0, 0, 7, 0, 0},
                                                       {0, 0, 3, 5, 1, 0, 0}}};
inline constexpr TKernelTable StuckiKernel = {42, 3,
                                              {{0, 0, 0, 0, 8, 4, 0},
                                               {0, 2, 4, 8, 4, 2, 0},
                                               {0, 1, 2, 4, 2, 1, 0}}};
inline constexpr TKernelTable SierraKernel = {32, 3,
                                              {{0, 0, 0, 0, 5, 3, 0},
                                               {0, 2, 4, 5, 4, 2, 0},
                                               {0, 0, 2, 3, 2, 0, 0}}};
inline constexpr TKernelTable JaJuNiKernel = {48, 3,
                                              {{0, 0, 0, 0, 7, 5, 0},
                                               {0, 3, 5, 7, 5, 3, 0},
                                               {0, 1, 3, 5, 3, 1, 0}}};
// Reaches three pixels to each side and three rows down.
inline constexpr TKernelTable SteveArcheKernel = {200, 4,
                                                  {{ 0,  0,  0,  0,  0, 32,  0},
                                                   {12,  0, 26,  0, 30,  0, 16},
                                                   { 0, 12,  0, 26,  0, 12,  0},
                                                   { 5,  0, 12,  0, 12,  0,  5}}};
// Reaches two pixels to each side and one row down.
inline constexpr TKernelTable BurkesKernel = {32, 2,
                                              {{0, 0, 0, 0, 8, 4, 0},
                                               {0, 2, 4, 8, 4, 2, 0}}};
// 1/8 of the error to each of six neighbours (two ahead, three below, one two rows down); 2/8 is dropped.
inline constexpr TKernelTable AtkinsonKernel = {8, 3,
                                                {{0, 0, 0, 0, 1, 1, 0},
                                                 {0, 0, 1, 1, 1, 0, 0},
                                                 {0, 0, 0, 1, 0, 0, 0}}};
// Two-row Sierra: two pixels ahead and five below.
inline constexpr TKernelTable Sierra2Kernel = {16, 2,
                                               {{0, 0, 0, 0, 4, 3, 0},
                                                {0, 1, 2, 3, 2, 1, 0}}};
// Sierra Lite: one pixel ahead and two below.
inline constexpr TKernelTable SierraLiteKernel = {4, 2,
                                                  {{0, 0, 0, 0, 2, 0, 0},
                                                   {0, 0, 1, 1, 0, 0, 0}}};
// clang-format on

// The standard Bayer index matrix M of order n (4 or 8): cell [row][column] for row, column below n; a pixel at
// (x, y) compares with the threshold (M[y mod n][x mod n] + 1/2) / n^2.
struct TThresholdMatrix {
  int Order;
  std::uint8_t Cells[8][8];
};

// clang-format off
inline constexpr TThresholdMatrix Bayer4Matrix = {4,
    {{ 0,  8,  2, 10},
     {12,  4, 14,  6},
     { 3, 11,  1,  9},
     {15,  7, 13,  5}}};
inline constexpr TThresholdMatrix Bayer8Matrix = {8,
    {{ 0, 32,  8, 40,  2, 34, 10, 42},
     {48, 16, 56, 24, 50, 18, 58, 26},
     {12, 44,  4, 36, 14, 46,  6, 38},
     {60, 28, 52, 20, 62, 30, 54, 22},
     { 3, 35, 11, 43,  1, 33,  9, 41},
     {51, 19, 59, 27, 49, 17, 57, 25},
     {15, 47,  7, 39, 13, 45,  5, 37},
     {63, 31, 55, 23, 61, 29, 53, 21}}};
// clang-format on
