// Helpers for the time-base tests: a map written row by row.
#pragma once

#include <initializer_list>
#include <ostream>

#include "timebase/tempo_map.h"

struct RowSpec {
  double tempo;
  uint32_t numerator;
  uint32_t denominator;
  uint32_t startTick;
};

// Writes the rows (row 0 at tick 0) and the end row, then computes every
// row's sample and bar position from the ticks.
inline void WriteMap(TimeState& t, std::initializer_list<RowSpec> rows) {
  uint32_t i = 0;
  for (const RowSpec& r : rows) {
    TempoEntry& e = t.map.rows[i++];
    e = TempoEntry{};
    e.tempo = r.tempo;
    e.numerator = r.numerator;
    e.denominator = r.denominator;
    e.startTick = r.startTick;
    e.startSample = 0;
    e.measure = e.beat = e.tickInBeat = 0;
    e.measureOffset = 0;
    e.measureAnchor = kNoMeasureAnchor;
  }
  TerminateTempoMap(t.map, i);
  RebuildFromTicks(t, t.base.ticksPerQuarter);
  LoadSegment(t, 0, t.cursor);
}

struct RowPlace {
  uint32_t startTick, startSample, measure, beat, tickInBeat;
};

inline RowPlace PlaceOf(const TempoEntry& e) {
  return RowPlace{e.startTick, e.startSample, e.measure, e.beat, e.tickInBeat};
}
inline bool operator==(const RowPlace& a, const RowPlace& b) {
  return a.startTick == b.startTick && a.startSample == b.startSample && a.measure == b.measure &&
         a.beat == b.beat && a.tickInBeat == b.tickInBeat;
}
inline std::ostream& operator<<(std::ostream& os, const RowPlace& r) {
  return os << "{tick " << r.startTick << ", sample " << r.startSample << ", " << r.measure << "/" << r.beat
            << "/" << r.tickInBeat << "}";
}
