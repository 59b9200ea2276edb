// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/Host.h"

namespace {
// Holds the one shared depth, built on first call so static initialisers elsewhere can use it.
TScreenDepth& CurrentDepth() {
  static TScreenDepth depth;
  return depth;
}
}  // namespace

TScreenDepth ScreenDepth() { return CurrentDepth(); }
void SetScreenDepth(TScreenDepth depth) { CurrentDepth() = depth; }
