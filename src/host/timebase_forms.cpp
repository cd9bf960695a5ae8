#include "host/timebase_forms.h"

#include "host/host_services.h"
#include "host/plugin.h"
#include "timebase/bar_positions.h"
#include "timebase/click_track.h"
#include "timebase/host_tempo.h"
#include "timebase/map_commands.h"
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

// ---------------------------------------------------------------------------
// timebase/map_commands.h

bool MapEditsAllowed(const Plugin& p) { return EditingAllowed(p.host.transportMode); }

void FinishMapCommand(Plugin& p, const MapFinish& finish) {
  PublishTempoMap(p);
  Notify(p, &WindowNotices::refreshReadouts);
  if (finish.redraw) {
    Notify(p, &WindowNotices::repaintAll);
    Notify(p, &WindowNotices::redrawMultitrack);
    UpdateClickTrack(p);
  }
  if (finish.notifySession) NotifySessionChanged(p);
}

bool RowsInHostRange(const Plugin& p, uint32_t firstRow, uint32_t rangeStart, uint32_t rangeEnd, uint32_t* first,
                     uint32_t* last) {
  return RowsInHostRange(p.time, p.host.sequenceStartOffset, firstRow, rangeStart, rangeEnd, first, last);
}
