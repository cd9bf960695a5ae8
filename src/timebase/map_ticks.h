// The tempo map as the tick source of the event-list operations: ticks of
// host-timeline samples with the sequence start offset applied. Window thread.
#pragma once

#include <cstdint>

#include "model/tick_source.h"
#include "timebase/tempo_map.h"

struct MapTicks {
  TimeState* time = nullptr;
  uint32_t sequenceStartOffset = 0;
  // The private cursor of a run of conversions (RunTickAt) and the last map
  // sample converted on it.
  TempoCursor run;
  bool running = false;
  uint32_t lastMapSample = 0;
};

inline MapTicks MakeMapTicks(TimeState& time, uint32_t sequenceStartOffset) {
  MapTicks m;
  m.time = &time;
  m.sequenceStartOffset = sequenceStartOffset;
  return m;
}

// The seam over `ticks`; valid while `ticks` lives.
TickSource AsTickSource(MapTicks& ticks);
