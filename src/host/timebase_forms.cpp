#include "host/timebase_forms.h"

#include "host/plugin.h"
#include "timebase/bar_positions.h"
#include "timebase/tempo_refresh.h"

Timeline PluginTimeline(Plugin& p) { return Timeline{p.time, p.host.sequenceStartOffset}; }

// ---------------------------------------------------------------------------
// timebase/tempo_refresh.h

uint32_t EventTickFromSample(Plugin& p, uint32_t hostSample) {
  return EventTickFromSample(PluginTimeline(p), hostSample);
}
uint32_t EventSampleFromTick(Plugin& p, uint32_t tick) { return EventSampleFromTick(PluginTimeline(p), tick); }
void NormalizeTempoMap(Plugin& p) { NormalizeTempoMap(p.store, PluginTimeline(p)); }
void RepairMeterEntries(Plugin& p) { RepairMeterEntries(p.store, PluginTimeline(p)); }
void RefreshEventSamples(Plugin& p) { RefreshEventSamples(p.store, PluginTimeline(p)); }
void RefreshEventTicks(Plugin& p, int32_t track) { RefreshEventTicks(p.store, PluginTimeline(p), track); }
void RebuildAndRefresh(Plugin& p) { RebuildAndRefresh(p.store, PluginTimeline(p)); }
void ResyncFromSamples(Plugin& p) { ResyncFromSamples(p.store, PluginTimeline(p)); }

// ---------------------------------------------------------------------------
// timebase/bar_positions.h

void PositionSpan(Plugin& p, uint32_t hostSampleA, uint32_t hostSampleB, TempoCursor& cursor) {
  PositionSpan(PluginTimeline(p), hostSampleA, hostSampleB, cursor);
}
void NextMeasureStart(Plugin& p, uint32_t& hostSample) { NextMeasureStart(PluginTimeline(p), hostSample); }
void PreviousMeasureStart(Plugin& p, uint32_t& hostSample) { PreviousMeasureStart(PluginTimeline(p), hostSample); }
void CurrentMeasureStart(Plugin& p, uint32_t& hostSample) { CurrentMeasureStart(PluginTimeline(p), hostSample); }
void CurrentMeasureStartTick(Plugin& p, uint32_t& tick, TempoCursor& cursor) {
  CurrentMeasureStartTick(PluginTimeline(p), p.host.nowPosition, tick, cursor);
}
uint32_t NearestBeatTick(Plugin& p, uint32_t hostSample, TempoCursor& cursor) {
  return NearestBeatTick(PluginTimeline(p), hostSample, cursor);
}
void PositionText(Plugin& p, uint32_t hostPosition, char (&text)[kPositionTextSize]) {
  PositionText(PluginTimeline(p), hostPosition, text);
}
