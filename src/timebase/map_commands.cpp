#include "timebase/map_commands.h"

#include "host/host_services.h"
#include "host/plugin.h"
#include "timebase/click_track.h"
#include "timebase/host_tempo.h"

bool MapEditsAllowed(const Plugin& p) { return EditingAllowed(p.host.transportMode); }

bool EntryFits(const TimeState& t, uint32_t tick) {
  if (TempoEntryCount(t.map) < kMaxTempoEntries) return true;
  TempoCursor c = t.cursor;
  LoadSegment(t, 0, c);
  SeekByTick(t, tick, c);
  return c.segStartTick == tick;
}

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
  const uint32_t offset = p.host.sequenceStartOffset;
  const uint32_t start = MapSampleFromHost(rangeStart, offset);
  const uint32_t end = MapSampleFromHost(rangeEnd, offset);
  const TempoMap& map = p.time.map;
  bool any = false;
  for (uint32_t i = firstRow; i < kTempoMapRows && !IsEndRow(map.rows[i]); ++i) {
    const uint32_t s = map.rows[i].startSample;
    if (s > end) break;
    if (s < start) continue;
    if (!any) *first = i;
    *last = i;
    any = true;
  }
  return any;
}
