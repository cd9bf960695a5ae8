/*
 * Changes the sample rate or the resolution, and exchanges the tempo map with the host as rows
 * closed by an end row. Each setter stores the new base value first, then recomputes what depends
 * on it: a rate change keeps the ticks, a resolution change keeps the samples. The two searches
 * turn the host position into a map sample, compare it with the entry starts and turn the result
 * back.
 */
#include "timebase/host_tempo.h"

#include "model/track_store.h"
#include "timebase/tempo_map.h"
#include "timebase/tempo_refresh.h"

bool SetSampleRate(TrackStore& store, const Timeline& timeline, uint32_t sampleRate) {
  TimeState& t = timeline.time;
  if (sampleRate == 0 || sampleRate == t.base.sampleRate) return false;
  t.base.sampleRate = sampleRate;
  RebuildAndRefresh(store, timeline);
  return true;
}

bool SetTicksPerQuarter(TrackStore& store, const Timeline& timeline, uint32_t ticksPerQuarter) {
  if (ticksPerQuarter == 0) return false;
  TimeState& t = timeline.time;
  t.base.ticksPerQuarter = ticksPerQuarter;
  t.cursor.ticksPerQuarter = ticksPerQuarter;
  // The cursor's segment is loaded again under the new resolution before the entry ticks are
  // rebuilt from their samples.
  LoadSegment(t, t.cursor.index, t.cursor);
  RebuildFromSamples(t, ticksPerQuarter);
  RefreshEventTicks(store, timeline, -1);
  return true;
}

uint32_t FillPublishedRows(TimeState& t) {
  uint32_t n = 0;
  for (; n < kTempoMapRows; ++n) {
    const TempoEntry& e = t.map.rows[n];
    TempoRow& row = t.publishedRows[n];
    row.startSample = e.startSample;
    row.measure = e.measure;
    row.beat = e.beat;
    row.tickInBeat = e.tickInBeat;
    // Tempo goes out in thousandths, 120.5 as 120500; the end row carries its marker instead.
    row.tempoMilli = IsEndRow(e) ? kEndRowValue : FloorTol(e.tempo * 1000);
    row.numerator = e.numerator;
    row.denominator = e.denominator;
    row.measureOffset = e.measureOffset;
    row.measureAnchor = e.measureAnchor;
    // The end row is copied before the loop stops, so a map of one entry returns 2.
    if (IsEndRow(e)) {
      ++n;
      break;
    }
  }
  return n;
}

bool TakeHostRows(TrackStore& store, const Timeline& timeline, const TempoRow* rows, uint32_t rowCount) {
  TimeState& t = timeline.time;
  // A full host map is cut to kMaxTempoEntries entries plus the end row.
  const uint32_t count = rowCount < kMaxTempoEntries ? rowCount : kMaxTempoEntries;
  uint32_t entries = 0;
  for (; entries < count; ++entries) {
    const TempoRow& row = rows[entries];
    if (row.startSample == kEndRowValue) break;  // the host's end row
    TempoEntry& e = t.map.rows[entries];
    e.startSample = row.startSample;
    e.measure = row.measure;
    e.beat = row.beat;
    e.tickInBeat = row.tickInBeat;
    e.numerator = row.numerator;
    e.denominator = row.denominator;
    e.measureOffset = row.measureOffset;
    e.measureAnchor = row.measureAnchor;
    e.tempo = row.tempoMilli == kEndRowValue ? kEndRowTempo : static_cast<double>(row.tempoMilli) * 0.001;
    // Only a placeholder: ResyncFromSamples derives the ticks once the table is closed and the
    // defaults are set.
    e.startTick = 0;
  }
  // Nothing has been written to the table at this point, as the loop stopped before its first
  // entry.
  if (entries == 0) return false;  // no entry at all: keep the map in force
  TerminateTempoMap(t.map, entries);
  t.base.defaultTempo = t.map.rows[0].tempo;
  t.base.defaultNumerator = t.map.rows[0].numerator;
  t.base.defaultDenominator = t.map.rows[0].denominator;
  ResyncFromSamples(store, timeline);
  return true;
}

bool NextTempoEntryStart(const Timeline& timeline, uint32_t nowPosition, uint32_t& hostSample) {
  const TempoMap& map = timeline.time.map;
  const uint32_t cur = MapSampleFromHost(nowPosition, timeline.sequenceStartOffset);
  for (uint32_t i = 0; i < kTempoMapRows; ++i) {
    const TempoEntry& e = map.rows[i];
    if (IsEndRow(e)) return false;
    // Strictly after: with starts 0, 1000 and 2000 and offset 0, position 1000 gives 2000.
    if (e.startSample > cur) {
      hostSample = HostSampleFromMap(e.startSample, timeline.sequenceStartOffset);
      return true;
    }
  }
  return false;
}

uint32_t PreviousTempoEntryStart(const Timeline& timeline, uint32_t nowPosition) {
  const TempoMap& map = timeline.time.map;
  const uint32_t cur = MapSampleFromHost(nowPosition, timeline.sequenceStartOffset);
  // Row 0 is the fallback, so the search begins at 1. With starts 0, 1000 and 2000 and offset 0,
  // position 1500 gives 1000, but 1000 itself gives 0.
  uint32_t k = 1;
  while (k < kTempoMapRows && !IsEndRow(map.rows[k]) && map.rows[k].startSample < cur) ++k;
  return HostSampleFromMap(map.rows[k - 1].startSample, timeline.sequenceStartOffset);
}
