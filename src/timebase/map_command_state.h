// State the tempo, meter and measure commands keep between commands: the
// tempo latch, the nudge waiting for the next position report and the
// remembered measure count. Part of the plug-in state.
#pragma once

#include <cstdint>

#include "model/seq_event.h"
#include "model/track_store.h"
#include "timebase/tempo_map.h"

// A nudge requested while playing, prepared on the window thread and swapped
// in by the next position report (ApplyPendingNudgeLocked). `ready` is the
// flag the position report tests; everything else is the data it swaps in.
struct PendingNudge {
  int32_t delta = 0;     // whole BPM waiting, 0 when none
  bool ready = false;    // prepared data below is complete (set under the output lock)
  bool applied = false;  // swapped in; FinishAppliedNudge publishes and redraws
  // What the preparation started from (staleness check).
  TempoMap sourceMap;
  uint32_t sourceSampleRate = 0;
  uint32_t sourceTicksPerQuarter = 0;
  double sourceHostTempo = 0.0;
  uint32_t sourceOffset = 0;
  TempoMap map;          // the map after the nudge
  double defaultTempo = 120.0;
  // Per store track: the array the preparation copied (staleness check) and
  // the copy with the new samples; null when the track has no array.
  SeqEvent* sourceEvents[kTrackCount] = {};
  uint32_t sourceCount[kTrackCount] = {};
  EventArray prepared[kTrackCount] = {};
  // Marker samples after the nudge (the list itself is not swapped).
  uint32_t* markerSamples = nullptr;
  uint32_t markerCount = 0;
  // Arrays swapped out by the last apply, freed on the window thread by
  // FinishAppliedNudge or DiscardPendingNudge.
  SeqEvent* retired[kTrackCount] = {};
};

struct TempoCommandState {
  bool tempoLatch = false;  // the data fader acts as a tempo offset
  PendingNudge nudge;
};

// Meter and measure command state that outlives a command.
struct MeterCommandState {
  uint32_t measureCount = 1;  // remembered for the insert and delete prompts
};
