/*
 * Offers the tempo map to event-list code as function pointers: single conversions go through the
 * shared time state, a run through a private cursor that starts at segment 0 and is kept between
 * calls.
 */
#include "timebase/map_ticks.h"

namespace {

uint32_t TickAtShared(void* context, uint32_t hostSample) {
  MapTicks& m = *static_cast<MapTicks*>(context);
  return SampleToTick(*m.time, MapSampleFromHost(hostSample, m.sequenceStartOffset));
}

uint32_t TickAtRun(void* context, uint32_t hostSample) {
  MapTicks& m = *static_cast<MapTicks*>(context);
  if (!m.running) {
    m.run = m.time->cursor;
    LoadSegment(*m.time, 0, m.run);
    m.running = true;
  }
  m.lastMapSample = MapSampleFromHost(hostSample, m.sequenceStartOffset);
  return SampleToTickOn(*m.time, m.run, m.lastMapSample);
}

void EndRunOnShared(void* context) {
  MapTicks& m = *static_cast<MapTicks*>(context);
  if (!m.running) return;
  m.running = false;
  // Converts the run's last sample once more, so that the shared cursor follows to where the run
  // ended.
  SampleToTick(*m.time, m.lastMapSample);
}

}  // namespace

TickSource AsTickSource(MapTicks& ticks) {
  TickSource s;
  s.context = &ticks;
  s.tickAt = TickAtShared;
  s.runTickAt = TickAtRun;
  s.endRun = EndRunOnShared;
  return s;
}
