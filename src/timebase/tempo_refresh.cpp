#include "timebase/tempo_refresh.h"

#include "host/plugin.h"

using tempo_segment::SampleOffset;
using tempo_segment::TickOffset;

uint32_t EventTickFromSample(Plugin& p, uint32_t hostSample) {
  return SampleToTick(p.time, MapSampleFromHost(hostSample, p.host.sequenceStartOffset));
}

uint32_t EventSampleFromTick(Plugin& p, uint32_t tick) {
  return HostSampleFromMap(TickToSample(p.time, tick), p.host.sequenceStartOffset);
}

void NormalizeTempoMap(Plugin& p) {
  if (NormalizeTempoRows(p.time)) RefreshEventSamples(p);
}

void RepairMeterEntries(Plugin& p) {
  if (RepairMeterRows(p.time)) RefreshEventSamples(p);
}

// ---------------------------------------------------------------------------
// Event refresh

void RefreshEventSamples(Plugin& p) {
  TimeState& t = p.time;
  TempoCursor& c = t.cursor;
  const uint32_t offset = p.host.sequenceStartOffset;
  LoadSegment(t, 0, c);
  for (int track = 0; track < kTrackCount; ++track) {
    EventArray& a = p.store.tracks[track];
    if (a.events == nullptr) continue;
    const uint32_t limit = a.count < a.capacity ? a.count : a.capacity;
    for (uint32_t i = 0; i < limit; ++i) {
      SeqEvent& e = a.events[i];
      if (IsEndMarker(e)) break;
      SeekByTick(t, e.tick, c);
      e.sample = HostSampleFromMap(SampleOffset(c, e.tick - c.segStartTick), offset);
    }
  }
  auto& markers = p.store.markers;
  if (markers.items == nullptr) return;
  for (uint32_t i = 0; i < markers.count && i < markers.capacity; ++i) {
    Marker& m = markers.items[i];
    if (IsEndRecord(m)) break;
    SeekByTick(t, m.tick, c);
    m.sample = HostSampleFromMap(SampleOffset(c, m.tick - c.segStartTick), offset);
  }
}

void RefreshEventTicks(Plugin& p, int32_t track) {
  TimeState& t = p.time;
  TempoCursor& c = t.cursor;
  const uint32_t offset = p.host.sequenceStartOffset;
  LoadSegment(t, 0, c);
  const int first = track < 0 ? 0 : track;
  const int last = track < 0 ? kTrackCount - 1 : track;
  if (track >= kTrackCount) return;
  for (int k = first; k <= last; ++k) {
    EventArray& a = p.store.tracks[k];
    if (a.events == nullptr) continue;
    const uint32_t limit = a.count < a.capacity ? a.count : a.capacity;
    for (uint32_t i = 0; i < limit; ++i) {
      SeqEvent& e = a.events[i];
      if (IsEndMarker(e)) break;
      const uint32_t s = MapSampleFromHost(e.sample, offset);
      SeekBySample(t, s, c);
      e.tick = c.segStartTick + TickOffset(c, s - c.segStartSample);
    }
  }
}

void RebuildAndRefresh(Plugin& p) {
  RebuildFromTicks(p.time, p.time.base.ticksPerQuarter);
  RefreshEventSamples(p);
}

void ResyncFromSamples(Plugin& p) {
  RebuildFromSamples(p.time, p.time.base.ticksPerQuarter);
  RefreshEventSamples(p);
}
