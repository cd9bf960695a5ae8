// The tempo state as the host timeline sees it: the map, its time base and
// shared cursor, and where the sequence starts on the host timeline. What
// the timebase functions take instead of the whole plug-in. Window thread,
// like the state it refers to.
#pragma once

#include <cstdint>

#include "timebase/tempo_map.h"

struct Timeline {
  TimeState& time;
  uint32_t sequenceStartOffset = 0;  // host samples before the sequence start
};
