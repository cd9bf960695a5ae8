/*
 * Rewrites the positions stored in events and markers so that they agree with the tempo map again.
 * The rows of the map are rebuilt or repaired first, because the walks over the store read them
 * through the shared cursor. A walk loads row 0 and then seeks when a position lies outside the
 * loaded segment. The host offset is applied outside the map conversion, in both directions.
 */
#include "timebase/tempo_refresh.h"

#include "model/track_store.h"

using tempo_segment::SampleOffset;
using tempo_segment::TickOffset;

// The offset comes off before the map is read: with offset 1000, 45.9375 samples per tick and one
// segment from 0, host sample 1046 becomes map sample 46 and tick 1.
uint32_t EventTickFromSample(const Timeline& timeline, uint32_t hostSample) {
  return SampleToTick(timeline.time, MapSampleFromHost(hostSample, timeline.sequenceStartOffset));
}

uint32_t EventSampleFromTick(const Timeline& timeline, uint32_t tick) {
  return HostSampleFromMap(TickToSample(timeline.time, tick), timeline.sequenceStartOffset);
}

void NormalizeTempoMap(TrackStore& store, const Timeline& timeline) {
  if (NormalizeTempoRows(timeline.time)) RefreshEventSamples(store, timeline);
}

void RepairMeterEntries(TrackStore& store, const Timeline& timeline) {
  if (RepairMeterRows(timeline.time)) RefreshEventSamples(store, timeline);
}

// ---------------------------------------------------------------------------
// Event refresh

namespace {

// The loaded segment as the per-event loop reads it, held in locals: a store
// to an event's sample could otherwise be one to the shared cursor, which the
// compiler would then read again for every event.
struct SegmentSpan {
  uint32_t startTick = 0;
  uint32_t endTick = 0;
  uint32_t startSample = 0;
  double samplesPerTick = 0;

  explicit SegmentSpan(const TempoCursor& c)
      : startTick(c.segStartTick), endTick(c.segEndTick), startSample(c.segStartSample),
        samplesPerTick(c.samplesPerTick) {}
  bool Holds(uint32_t tick) const { return startTick <= tick && tick < endTick; }
  // Needs Holds(tick), since the unsigned difference would wrap for a tick before the segment.
  uint32_t SampleAt(uint32_t tick) const { return SampleOffset(startSample, samplesPerTick, tick - startTick); }
};

// The map sample of `tick`: events in time order mostly lie in the loaded
// segment, which is answered without a seek.
inline uint32_t SampleNear(const TimeState& t, TempoCursor& c, SegmentSpan& span, uint32_t tick) {
  if (!span.Holds(tick)) {
    SeekByTick(t, tick, c);
    // The locals don't follow the cursor, so they must be copied again after a seek.
    span = SegmentSpan(c);
  }
  return span.SampleAt(tick);
}

inline void SeekBySampleNear(const TimeState& t, uint32_t sample, TempoCursor& c) {
  if (sample < c.segStartSample || sample >= c.segEndSample) SeekBySample(t, sample, c);
}

}  // namespace

void RefreshEventSamples(TrackStore& store, const Timeline& timeline) {
  TimeState& t = timeline.time;
  TempoCursor& c = t.cursor;
  const uint32_t offset = timeline.sequenceStartOffset;
  // The cursor may still hold a segment from before the map changed, so it is reloaded before the
  // span copies it.
  LoadSegment(t, 0, c);
  SegmentSpan span(c);
  for (int track = 0; track < kTrackCount; ++track) {
    EventArray& a = store.tracks[track];
    SeqEvent* const events = a.events;
    if (events == nullptr) continue;
    const uint32_t limit = a.count < a.capacity ? a.count : a.capacity;
    for (uint32_t i = 0; i < limit; ++i) {
      SeqEvent& e = events[i];
      if (IsEndMarker(e)) break;
      e.sample = HostSampleFromMap(SampleNear(t, c, span, e.tick), offset);
    }
  }
  // The span carries over from the last track; a marker before it fails Holds and causes a seek
  // back.
  auto& markers = store.markers;
  if (markers.items == nullptr) return;
  for (uint32_t i = 0; i < markers.count && i < markers.capacity; ++i) {
    Marker& m = markers.items[i];
    if (IsEndRecord(m)) break;
    m.sample = HostSampleFromMap(SampleNear(t, c, span, m.tick), offset);
  }
}

void RefreshEventTicks(TrackStore& store, const Timeline& timeline, int32_t track) {
  TimeState& t = timeline.time;
  TempoCursor& c = t.cursor;
  const uint32_t offset = timeline.sequenceStartOffset;
  LoadSegment(t, 0, c);
  const int first = track < 0 ? 0 : track;
  const int last = track < 0 ? kTrackCount - 1 : track;
  if (track >= kTrackCount) return;
  for (int k = first; k <= last; ++k) {
    EventArray& a = store.tracks[k];
    if (a.events == nullptr) continue;
    const uint32_t limit = a.count < a.capacity ? a.count : a.capacity;
    for (uint32_t i = 0; i < limit; ++i) {
      SeqEvent& e = a.events[i];
      if (IsEndMarker(e)) break;
      // Events before the sequence start all become map sample 0.
      const uint32_t s = MapSampleFromHost(e.sample, offset);
      SeekBySampleNear(t, s, c);
      // Rounds to the nearest tick: at 45.9375 samples per tick, offset 22 gives 0 and 23 gives 1.
      e.tick = c.segStartTick + TickOffset(c, s - c.segStartSample);
    }
  }
}

void RebuildAndRefresh(TrackStore& store, const Timeline& timeline) {
  RebuildFromTicks(timeline.time, timeline.time.base.ticksPerQuarter);
  RefreshEventSamples(store, timeline);
}

// Only the map's rows take their ticks from samples; events keep their ticks and get new samples.
void ResyncFromSamples(TrackStore& store, const Timeline& timeline) {
  RebuildFromSamples(timeline.time, timeline.time.base.ticksPerQuarter);
  RefreshEventSamples(store, timeline);
}
