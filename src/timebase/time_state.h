// State of the time base: the TimeBase, the tempo map, the shared cursor and
// the buffer the map is published to the host from; and the one rule that
// links host-timeline samples with the map's samples.
#pragma once

#include <cstdint>

#include "timebase/tempo_map.h"

struct TimeState {
  TimeBase base;
  TempoMap map;
  TempoCursor cursor;  // the shared cursor
  // Rows handed to the host by PublishTempoMap; valid until the next publish.
  TempoRow publishedRows[kTempoMapRows] = {};
  // Set when a session arrives with the host's project; the next host tempo
  // map (command 19) is then answered with the plug-in's own map.
  bool sessionHandedOver = false;
  // True while PublishTempoMap waits for the host; a map the host hands back
  // from inside that call is taken but not published again.
  bool publishing = false;

  // A 120 BPM 4/4 map at 44100 Hz and 480 ticks per quarter note.
  TimeState() { ResetTempoMapFromDefaults(*this); }
};

// Event and marker samples and the now position are host-timeline positions;
// the map's startSample values count from the sequence start, which lies at
// sequenceStartOffset on the host timeline. These two are the only place that
// crosses between the scales; with an offset of 0 both are the identity (up
// to kMaxEditSample).
inline uint32_t MapSampleFromHost(uint32_t hostSample, uint32_t sequenceStartOffset) {
  return hostSample > sequenceStartOffset ? hostSample - sequenceStartOffset : 0u;
}
inline uint32_t HostSampleFromMap(uint32_t mapSample, uint32_t sequenceStartOffset) {
  const uint64_t host = static_cast<uint64_t>(mapSample) + sequenceStartOffset;
  return host > 0xF0000000u ? 0xF0000000u : static_cast<uint32_t>(host);
}

// The tick of an event or marker sample and back, on the shared cursor, with
// the sequence start offset applied (window thread).
uint32_t EventTickFromSample(Plugin& p, uint32_t hostSample);
uint32_t EventSampleFromTick(Plugin& p, uint32_t tick);
