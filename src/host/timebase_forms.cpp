/*
 * Feeds the plug-in's tempo state, start offset, store and now position to the timebase functions,
 * and adds the host and window steps that surround a map edit. The timeline is built afresh at
 * each call rather than kept. Measure-map editing works through a shared MeasureMapState: snapping
 * sets its anchor, grabbing or tapping records a line, and Rewrite plans the change, applies it,
 * publishes the map and relocates the host. Its four entry points do nothing while that state is
 * off.
 */
#include "host/timebase_forms.h"

#include "host/host_services.h"
#include "host/plugin.h"
#include "timebase/bar_positions.h"
#include "timebase/click_track.h"
#include "timebase/host_tempo.h"
#include "timebase/map_commands.h"
#include "timebase/measure_map.h"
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
// Unlike the forms above, this one starts from the plug-in's now position, so that must be up to
// date before the call.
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

// Expects the map edit to be complete, because the host is sent the rows first and the windows are
// told afterwards. The finish flags decide whether the views and click track follow and whether
// the session is reported as changed.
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

// ---------------------------------------------------------------------------
// timebase/measure_map.h

namespace {

// The positions are unsigned, so the smaller is taken from the larger; a plain a - b with 3 and 5
// would wrap to a huge value.
uint32_t Distance(uint32_t a, uint32_t b) { return a > b ? a - b : b - a; }

void Locate(Plugin& p, uint32_t position) {
  p.host.nowPosition = position;
  SendHostService(p, kSvcLocate, static_cast<int32_t>(position));
}

// Pulls the grabbed line to `a`; the steps shared by the drop and the tap.
MeasureMapResult Rewrite(Plugin& p, MeasureMapState& s, uint32_t a, bool undo) {
  const Timeline timeline = PluginTimeline(p);
  MeasureMapRewrite plan;
  const MeasureMapResult planned = PlanMeasureMapRewrite(timeline, s, a, plan);
  // Any result but kMapAdjusted leaves here, before the undo point, the store and the host are
  // touched, so a refused plan adds no undo step.
  if (planned != kMapAdjusted) return planned;
  // Has to come before the rewrite, which changes the store.
  if (undo) TakeUndoPoint(p, kMeasureMapUndoLabel);
  RewriteMeasureMap(p.store, timeline, s, plan);
  PublishTempoMap(p);
  Notify(p, &WindowNotices::redrawMultitrack);
  // The beat line nearest the drop in the new map (the moved line, unless a
  // limited tempo left it elsewhere) becomes the anchor and the now position.
  const uint32_t line = BeatLineNearest(PluginTimeline(p), a);
  s.anchor = line;
  Locate(p, line);
  UpdateClickTrack(p);
  NotifySessionChanged(p);
  return kMapAdjusted;
}

}  // namespace

void SnapToNearestLine(Plugin& p, MeasureMapState& s, const RulerLines& lines, uint32_t position) {
  if (!s.on) return;
  s.anchor = ChooseNearestLine(lines, position).position;
  Notify(p, &WindowNotices::redrawMultitrack);
  Locate(p, s.anchor);
}

// Measures from the now position and leaves the anchor alone. The grabbed line and its beat flag
// stay in the state for the plan of a later AdjustMeasureMap.
void GrabNearestLine(Plugin& p, MeasureMapState& s, const RulerLines& lines) {
  if (!s.on) return;
  const NearestLine line = ChooseNearestLine(lines, p.host.nowPosition);
  s.grabbedLine = line.position;
  s.grabbedBeat = line.beat;
  Locate(p, line.position);
}

MeasureMapResult AdjustMeasureMap(Plugin& p, MeasureMapState& s, uint32_t a) {
  if (!s.on) return kMapNotInMode;
  const MeasureMapResult r = Rewrite(p, s, a, true);
  // Only a refusal is explained to the user; the other results just go back to the caller.
  if (r == kMapRefused) ShowWarning(p, kMeasureMapRefusedText);
  return r;
}

// Grab and adjust in one step: picks the measure line nearer to `a`, then pulls it there. Unlike
// AdjustMeasureMap, it asks for no undo point and returns a refusal without a warning.
MeasureMapResult TapMeasure(Plugin& p, MeasureMapState& s, uint32_t a) {
  if (!s.on) return kMapNotInMode;
  uint32_t current = a;
  CurrentMeasureStart(p, current);
  uint32_t next = a;
  NextMeasureStart(p, next);
  // With a = 1000, current = 900 and next = 1200 the distances are 100 and 200, so 900 is grabbed;
  // a tie goes to the current measure.
  s.grabbedLine = Distance(a, current) <= Distance(next, a) ? current : next;
  s.grabbedBeat = false;
  return Rewrite(p, s, a, false);
}
