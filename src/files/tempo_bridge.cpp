/*
 * Copies the tempo map between the rows of a TimeState and the list a session file stores, field
 * by field in both directions, and sets or reads the time base beside it. InstallTempoRows takes
 * the cursor's resolution from the time base, so a load that brings both calls
 * InstallSessionTimeBase first.
 */
#include "files/tempo_bridge.h"

#include "timebase/tempo_map.h"
#include "timebase/tempo_refresh.h"

void CaptureTempoRows(const TimeState& time, std::vector<SessionTempoRow>& rows) {
  rows.clear();
  for (uint32_t i = 0; i < kTempoMapRows; ++i) {
    const TempoEntry& e = time.map.rows[i];
    SessionTempoRow row;
    row.startTick = e.startTick;
    row.startSample = e.startSample;
    row.measure = e.measure;
    row.beat = e.beat;
    row.tickInBeat = e.tickInBeat;
    row.tempo = e.tempo;
    row.numerator = e.numerator;
    row.denominator = e.denominator;
    row.measureOffset = e.measureOffset;
    row.measureAnchor = e.measureAnchor;
    rows.push_back(row);
    // Tested after the push, so the end row goes into the list too; without one the copy stops at
    // kTempoMapRows rows.
    if (IsEndRow(e)) break;
  }
}

void InstallTempoRows(TimeState& t, const std::vector<SessionTempoRow>& rows) {
  const auto n = static_cast<uint32_t>(rows.size() < kTempoMapRows ? rows.size() : kTempoMapRows);
  uint32_t entries = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const SessionTempoRow& row = rows[i];
    // The end row is not counted as an entry: with two tempo rows and an end row, the loop leaves
    // entries at 2, and rows[2] supplies the end row below.
    if (row.startTick == kEndRowValue || entries == kMaxTempoEntries) break;
    TempoEntry& e = t.map.rows[i];
    e.startTick = row.startTick;
    e.startSample = row.startSample;
    e.measure = row.measure;
    e.beat = row.beat;
    e.tickInBeat = row.tickInBeat;
    e.tempo = row.tempo;
    e.numerator = row.numerator;
    e.denominator = row.denominator;
    e.measureOffset = row.measureOffset;
    e.measureAnchor = row.measureAnchor;
    ++entries;
  }
  TerminateTempoMap(t.map, entries);
  // The end row keeps what the file stored beyond its two positions.
  if (entries < n && entries < kTempoMapRows) {
    const SessionTempoRow& end = rows[entries];
    TempoEntry& e = t.map.rows[entries];
    e.measure = end.measure;
    e.beat = end.beat;
    e.tickInBeat = end.tickInBeat;
    e.tempo = end.tempo;
    e.numerator = end.numerator;
    e.denominator = end.denominator;
    e.measureOffset = end.measureOffset;
    e.measureAnchor = end.measureAnchor;
  }
  // What the cursor held belonged to the replaced map, so it gets the resolution first and is then
  // loaded from row 0.
  t.cursor.ticksPerQuarter = t.base.ticksPerQuarter;
  LoadSegment(t, 0, t.cursor);
}

void InstallSessionTimeBase(TimeState& time, uint32_t sampleRate, uint32_t ticksPerQuarter, double tempo,
                            uint32_t numerator, uint32_t denominator) {
  TimeBase& b = time.base;
  b.sampleRate = sampleRate;
  b.ticksPerQuarter = ticksPerQuarter;
  time.cursor.ticksPerQuarter = ticksPerQuarter;
  // Default and host values start out equal, both from the same arguments.
  b.defaultTempo = b.hostTempo = tempo;
  b.defaultNumerator = b.hostNumerator = numerator;
  b.defaultDenominator = b.hostDenominator = denominator;
}

double DefaultTempo(const TimeState& time) { return time.base.defaultTempo; }
uint32_t DefaultNumerator(const TimeState& time) { return time.base.defaultNumerator; }
uint32_t DefaultDenominator(const TimeState& time) { return time.base.defaultDenominator; }

uint32_t SampleToTickFor(const Timeline& timeline, uint32_t sample) { return EventTickFromSample(timeline, sample); }
