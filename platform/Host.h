// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What only the application knows about the machine it runs on. The application sets it from the real screen at
// start-up; tests set what they need. Defaults describe a true-colour screen.

struct TScreenDepth {
  int BitsPerPixel = 32;
  int Planes = 1;
};

TScreenDepth ScreenDepth();
void SetScreenDepth(TScreenDepth depth);
