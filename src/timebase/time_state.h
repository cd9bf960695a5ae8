// State of the time base, tempo map and shared cursor.
#pragma once

#include <cstdint>

struct TimeState {
  uint32_t sampleRate = 44100;
  uint32_t ticksPerQuarter = 480;
};
