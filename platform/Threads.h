#pragma once
// Threads of the platform: scheduling priorities (the lock, event and thread classes join this file later).

#include <cstdint>

// Scheduling priority of a thread, lowest first.
enum TThreadPriority : std::uint8_t { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };
