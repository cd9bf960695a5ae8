/*
 * Tells whether a tick can take a tempo entry and which rows a host range covers, changing neither
 * the map nor the cursor in the time state.
 */
#include "timebase/map_commands.h"

bool EntryFits(const TimeState& t, uint32_t tick) {
  if (TempoEntryCount(t.map) < kMaxTempoEntries) return true;
  // With a full table, only a tick where a segment already starts passes; the seek moves a copy.
  TempoCursor c = t.cursor;
  LoadSegment(t, 0, c);
  SeekByTick(t, tick, c);
  return c.segStartTick == tick;
}

bool RowsInHostRange(const TimeState& time, uint32_t sequenceStartOffset, uint32_t firstRow, uint32_t rangeStart,
                     uint32_t rangeEnd, uint32_t* first, uint32_t* last) {
  const uint32_t offset = sequenceStartOffset;
  const uint32_t start = MapSampleFromHost(rangeStart, offset);
  const uint32_t end = MapSampleFromHost(rangeEnd, offset);
  const TempoMap& map = time.map;
  bool any = false;
  for (uint32_t i = firstRow; i < kTempoMapRows && !IsEndRow(map.rows[i]); ++i) {
    const uint32_t s = map.rows[i].startSample;
    // Relies on rows ascending by start sample.
    if (s > end) break;
    if (s < start) continue;
    if (!any) *first = i;
    *last = i;
    any = true;
  }
  return any;
}
