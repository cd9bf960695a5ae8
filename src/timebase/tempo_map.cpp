#include "timebase/tempo_map.h"

#include <algorithm>
#include <cmath>

using rounding_inline::FloorTolInline;
using rounding_inline::RoundHalfUpInline;
using tempo_segment::CapSample;
using tempo_segment::SampleOffset;
using tempo_segment::SampleSearchInline;
using tempo_segment::TickOffset;

double CutTempo(double bpm) { return static_cast<double>(FloorTolWide(bpm * 1000)) * 0.001; }

double CutAndClampTempo(double bpm) {
  const double cut = CutTempo(bpm);
  if (cut < kMinTempo) return kMinTempo;
  if (cut > kMaxTempo) return kMaxTempo;
  return cut;
}

namespace {

// The derived values of the loaded segment, in the formulas' written order.
void ComputeDerived(TempoCursor& c, uint32_t sampleRate) {
  const double ppq = static_cast<double>(c.ticksPerQuarter);
  const double rate = static_cast<double>(sampleRate);
  const double den = static_cast<double>(c.denominator);
  c.ticksPerBeat = ppq * 4 / den;
  c.samplesPerBeat = rate * 60 / c.tempo * 4 / den;
  c.samplesPerMeasure = c.samplesPerBeat * static_cast<double>(c.numerator);
  c.samplesPerTick = 60 / c.tempo * rate / ppq;
}

// Samples per tick of row i at a resolution.
inline double RowSamplesPerTick(const TempoEntry& e, uint32_t sampleRate, uint32_t ppq) {
  return 60 / e.tempo * static_cast<double>(sampleRate) / static_cast<double>(ppq);
}

// The last row (0..kMaxTempoEntries) whose key is <= value, looked for over
// rows 1.. up to the end row: the row the linear scan from row 1 stops
// behind. Rows are strictly increasing and end rows fill the tail, so the
// predicate "key <= value and not an end row" is true then false.
template <uint32_t TempoEntry::*Key>
uint32_t LastRowAtOrBefore(const TempoMap& map, uint32_t value) {
  // An end row's key is kEndRowValue, above every value once the value is
  // kept below it, so one comparison is the whole predicate.
  const uint32_t v = value < kEndRowValue ? value : kEndRowValue - 1;
  const TempoEntry* rows = map.rows + 1;  // rows 1 .. kTempoMapRows - 1
  // Branch-free bisection: the first failing row lies in [base, base + n].
  uint32_t base = 0;
  uint32_t n = kTempoMapRows - 1;
  while (n > 1) {
    const uint32_t half = n / 2;
    base = (rows[base + half].*Key <= v) ? base + half : base;
    n -= half;
  }
  const uint32_t passed = base + (rows[base].*Key <= v ? 1u : 0u);
  return passed;  // rows 1..passed pass, so row `passed` is the last one
}

// (measure, beat, tickInBeat) of row e compared with pos: true when not greater.
inline bool RowNotAfter(const TempoEntry& e, const BarPosition& pos) {
  if (e.measure != pos.measure) return e.measure < pos.measure;
  if (e.beat != pos.beat) return e.beat < pos.beat;
  return static_cast<double>(e.tickInBeat) <= pos.tick;
}

// Bar position of row i+1 from the tick distance d and row i's meter.
void BarPositionStep(TempoMap& map, uint32_t i, uint32_t d, uint32_t ppq) {
  const TempoEntry& a = map.rows[i];
  TempoEntry& b = map.rows[i + 1];
  const bool first = i == 0;  // row 0 counts as 0/0/0 whatever it holds
  const uint32_t aMeasure = first ? 0 : a.measure;
  const uint32_t aBeat = first ? 0 : a.beat;
  const uint32_t aTick = first ? 0 : a.tickInBeat;
  const double tpb = static_cast<double>(ppq) * 4 / static_cast<double>(a.denominator);
  const double tpm = static_cast<double>(a.numerator) * tpb;
  const double dd = static_cast<double>(d);
  double m = dd / tpm;
  const double r = dd - static_cast<double>(FloorTolWide(m)) * tpm;
  double beats = r / tpb;
  const double r2 = r - static_cast<double>(FloorTolWide(beats)) * tpb;
  int64_t t = FloorTolWide(r2) + aTick;
  if (static_cast<double>(t) >= tpb) {
    t = t - FloorTolWide(tpb);
    beats = beats + 1;
  }
  b.tickInBeat = static_cast<uint32_t>(t);
  int64_t beat = FloorTolWide(beats) + aBeat;
  if (beat >= static_cast<int64_t>(a.numerator)) {
    beat = beat - a.numerator;
    m = m + 1;
  }
  b.beat = static_cast<uint32_t>(beat);
  const int64_t measure = FloorTolWide(m) + aMeasure;
  b.measure = measure > kMaxMeasure ? kMaxMeasure : static_cast<uint32_t>(measure);
  if (b.measureAnchor == kNoMeasureAnchor) b.measureOffset = a.measureOffset;
  else b.measureOffset = b.measure - b.measureAnchor;
}

// startSample and bar position of row i+1 from row i (steps of the tick rebuild).
void RecomputeRowFromTicks(TimeState& t, uint32_t i, uint32_t ppq) {
  TempoMap& map = t.map;
  const uint32_t aTick = i == 0 ? 0 : map.rows[i].startTick;
  const uint32_t aSample = i == 0 ? 0 : map.rows[i].startSample;
  const double spt = RowSamplesPerTick(map.rows[i], t.base.sampleRate, ppq);
  const uint32_t d = map.rows[i + 1].startTick - aTick;
  map.rows[i + 1].startSample = CapSample(static_cast<uint64_t>(aSample) + SampleSearch(d, spt));
  BarPositionStep(map, i, d, ppq);
}

// Row 0 starts at tick 0, sample 0 and bar position 0/0/0 whatever it held.
void PlaceRow0(TempoMap& map) {
  TempoEntry& e = map.rows[0];
  e.startTick = 0;
  e.startSample = 0;
  e.measure = 0;
  e.beat = 0;
  e.tickInBeat = 0;
}

}  // namespace

uint32_t TempoEntryCount(const TempoMap& map) {
  return LastRowAtOrBefore<&TempoEntry::startTick>(map, kEndRowValue - 1) + 1;
}

void TerminateTempoMap(TempoMap& map, uint32_t entries) {
  if (entries > kMaxTempoEntries) entries = kMaxTempoEntries;
  for (uint32_t i = entries; i < kTempoMapRows; ++i) map.rows[i] = TempoEntry{};
}

// ---------------------------------------------------------------------------
// Reading the table

void LoadSegment(const TimeState& t, uint32_t index, TempoCursor& c) {
  if (index >= kTempoMapRows) index = kMaxTempoEntries;
  const TempoEntry& e = t.map.rows[index];
  c.tempo = e.tempo;
  c.numerator = e.numerator;
  c.denominator = e.denominator;
  c.segMeasure = e.measure;
  c.segBeat = e.beat;
  c.segTickInBeat = static_cast<double>(e.tickInBeat);
  c.segMeasureOffset = e.measureOffset;
  c.segStartTick = e.startTick;
  c.segStartSample = e.startSample;
  if (index + 1 < kTempoMapRows) {
    c.segEndTick = t.map.rows[index + 1].startTick;
    c.segEndSample = t.map.rows[index + 1].startSample;
  } else {
    c.segEndTick = kEndRowValue;
    c.segEndSample = kEndRowValue;
  }
  c.index = index;
  ComputeDerived(c, t.base.sampleRate);
}

bool SeekByTick(const TimeState& t, uint32_t tick, TempoCursor& c) {
  if (c.segStartTick <= tick && tick < c.segEndTick) return false;
  const uint32_t row = LastRowAtOrBefore<&TempoEntry::startTick>(t.map, tick);
  if (row == c.index) return false;
  LoadSegment(t, row, c);
  return true;
}

bool SeekBySample(const TimeState& t, uint32_t sample, TempoCursor& c) {
  if (c.segStartSample <= sample && sample < c.segEndSample) return false;
  const uint32_t row = LastRowAtOrBefore<&TempoEntry::startSample>(t.map, sample);
  if (row == c.index) return false;
  LoadSegment(t, row, c);
  return true;
}

bool SeekByPosition(const TimeState& t, TempoCursor& c) {
  uint32_t row = 0;
  for (uint32_t i = 1; i < kTempoMapRows; ++i) {
    const TempoEntry& e = t.map.rows[i];
    if (IsEndRow(e) || !RowNotAfter(e, c.pos)) break;
    row = i;
  }
  if (row == c.index) return false;
  LoadSegment(t, row, c);
  return true;
}


uint64_t SampleSearch(uint32_t tickDelta, double samplesPerTick) { return SampleSearchInline(tickDelta, samplesPerTick); }

// ---------------------------------------------------------------------------
// Conversions on the shared cursor. Loading row 0 and seeking leaves the
// cursor on the found row, which is what loading that row directly does.


uint32_t SampleToTick(TimeState& t, uint32_t sample) {
  TempoCursor& c = t.cursor;
  LoadSegment(t, LastRowAtOrBefore<&TempoEntry::startSample>(t.map, sample), c);
  return c.segStartTick + TickOffset(c, sample - c.segStartSample);
}

uint32_t TickToSample(TimeState& t, uint32_t tick) {
  TempoCursor& c = t.cursor;
  LoadSegment(t, LastRowAtOrBefore<&TempoEntry::startTick>(t.map, tick), c);
  return SampleOffset(c, tick - c.segStartTick);
}

uint32_t SampleToTickSeeking(const TimeState& t, TempoCursor& c, uint32_t sample) {
  SeekBySample(t, sample, c);
  return c.segStartTick + TickOffset(c, sample - c.segStartSample);
}

uint32_t TickToSampleSeeking(const TimeState& t, TempoCursor& c, uint32_t tick) {
  SeekByTick(t, tick, c);
  return SampleOffset(c, tick - c.segStartTick);
}

// ---------------------------------------------------------------------------
// Bar-position helpers

void SampleToPosition(TempoCursor& c, uint32_t sampleOffset) {
  const double off = static_cast<double>(sampleOffset);
  const double m = off / c.samplesPerMeasure;
  if (m > 99998.0) {
    c.pos = BarPosition{kMaxMeasure, 0, 0.0};
    return;
  }
  const int64_t fm = FloorTolWide(m);
  double r = off - static_cast<double>(fm) * c.samplesPerMeasure;
  // A quotient within the tolerance below a whole measure floors up; the
  // position is then the start of that measure, not a negative remainder.
  if (r < 0) r = 0;
  const double beats = r / c.samplesPerBeat;
  const int64_t fb = FloorTolWide(beats);
  c.pos.measure = static_cast<uint32_t>(fm);
  c.pos.beat = static_cast<uint32_t>(fb);
  double tick = (r - static_cast<double>(fb) * c.samplesPerBeat) / c.samplesPerTick;
  if (tick < 0) tick = 0;  // the same for a beat that floored up
  c.pos.tick = tick;
}

void TicksToPosition(TempoCursor& c, uint32_t tickOffset) {
  const double off = static_cast<double>(tickOffset);
  const double m = off / (static_cast<double>(c.numerator) * c.ticksPerBeat);
  const int64_t fm = FloorTolWide(m);
  const double r = off - static_cast<double>(fm) * static_cast<double>(c.numerator) * c.ticksPerBeat;
  const int64_t fb = FloorTolWide(r / c.ticksPerBeat);
  c.pos.measure = static_cast<uint32_t>(fm);
  c.pos.beat = static_cast<uint32_t>(fb);
  c.pos.tick = r - static_cast<double>(fb) * c.ticksPerBeat;
}

void PositionToTicks(TempoCursor& c) {
  c.posTicks = static_cast<double>(c.numerator) * c.ticksPerBeat * static_cast<double>(c.pos.measure) +
               static_cast<double>(c.pos.beat) * c.ticksPerBeat + c.pos.tick;
}

uint32_t PositionToSampleOffset(TempoCursor& c) {
  const double target = c.pos.tick;
  int64_t s = RoundHalfUpWide(static_cast<double>(c.pos.beat) * c.samplesPerBeat +
                              static_cast<double>(c.pos.measure) * c.samplesPerMeasure +
                              c.samplesPerTick * target);
  if (s < 0) s = 0;
  const int64_t targetTick = FloorTolWide(target);
  // The tick within the beat comes round within one beat; the bound only
  // keeps a tick beyond the beat length, or a segment without a finite beat,
  // from searching forever.
  constexpr int64_t kMaxSteps = int64_t{1} << 26;
  const int64_t steps =
      std::isfinite(c.samplesPerBeat) ? std::min<int64_t>(FloorTolWide(2 * c.samplesPerBeat) + 2, kMaxSteps) : 0;
  const int64_t limit = std::min<int64_t>(s + steps, kEndRowValue);
  for (;;) {
    if (s >= static_cast<int64_t>(kEndRowValue)) {
      s = kEndRowValue;  // beyond every sample: saturate
      break;
    }
    SampleToPosition(c, static_cast<uint32_t>(s));
    if (FloorTolWide(c.pos.tick) == targetTick && c.pos.tick + kFloorTolerance >= target) break;
    if (s >= limit) break;
    s = s + 1;
  }
  c.pos.tick = target;
  return static_cast<uint32_t>(s);
}

void AddSegmentStart(TempoCursor& c) {
  c.pos.tick += c.segTickInBeat;
  if (c.pos.tick >= c.ticksPerBeat) {
    c.pos.tick -= c.ticksPerBeat;
    c.pos.beat += 1;
  }
  uint64_t b = static_cast<uint64_t>(c.segBeat) + c.pos.beat;
  if (b >= c.numerator) {
    b -= c.numerator;
    c.pos.measure += 1;
  }
  c.pos.beat = static_cast<uint32_t>(b);
  const uint64_t m = static_cast<uint64_t>(c.segMeasure) + c.pos.measure;
  c.pos.measure = m > kMaxMeasure ? kMaxMeasure : static_cast<uint32_t>(m);
}

namespace {

// pos minus (measures, beats, ticks), measure >= 0. A tick or beat that
// falls below 0 borrows from the unit above, as often as it takes: once on a
// map whose meter changes start on bar lines, more where a segment's start
// is written with more beats or ticks than its own meter has (a host's map),
// where a single borrow would leave a negative beat.
void SubtractFromPosition(TempoCursor& c, int64_t measures, int64_t beats, double ticks) {
  double t = c.pos.tick - ticks;
  int64_t beat = c.pos.beat;
  int64_t measure = c.pos.measure;
  if (t < 0) {
    t += c.ticksPerBeat;
    beat -= 1;
    if (t < 0 && c.ticksPerBeat > 0 && std::isfinite(t)) {
      int64_t more = FloorTolWide(-t / c.ticksPerBeat);
      if (t + static_cast<double>(more) * c.ticksPerBeat < 0) more += 1;
      t += static_cast<double>(more) * c.ticksPerBeat;
      beat -= more;
    }
  }
  int64_t b = beat - beats;
  if (b < 0) {
    const int64_t numerator = c.numerator > 0 ? c.numerator : 1;
    const int64_t borrow = (-b + numerator - 1) / numerator;
    b += borrow * numerator;
    measure -= borrow;
  }
  c.pos.tick = t;
  c.pos.beat = static_cast<uint32_t>(b);
  const int64_t m = measure - measures;
  c.pos.measure = m < 0 ? 0u : static_cast<uint32_t>(m);
}


}  // namespace

double SignedTicksFromSegmentStart(const TempoCursor& c) {
  const double beats =
      (static_cast<double>(c.pos.measure) - static_cast<double>(c.segMeasure)) * static_cast<double>(c.numerator) +
      (static_cast<double>(c.pos.beat) - static_cast<double>(c.segBeat));
  return beats * c.ticksPerBeat + (c.pos.tick - c.segTickInBeat);
}

void SubtractSegmentStart(TempoCursor& c) {
  SubtractFromPosition(c, c.segMeasure, c.segBeat, c.segTickInBeat);
}

void AddPosition(TempoCursor& c, uint32_t measures, uint32_t beats, double ticks) {
  c.pos.tick += ticks;
  if (c.pos.tick >= c.ticksPerBeat) {
    c.pos.tick -= c.ticksPerBeat;
    c.pos.beat += 1;
  }
  uint64_t b = static_cast<uint64_t>(c.pos.beat) + beats;
  if (b >= c.numerator) {
    b -= c.numerator;
    c.pos.measure += 1;
  }
  c.pos.beat = static_cast<uint32_t>(b);
  const uint64_t m = static_cast<uint64_t>(c.pos.measure) + measures;
  c.pos.measure = m > kMaxMeasure ? kMaxMeasure : static_cast<uint32_t>(m);
}

void SubtractPosition(TempoCursor& c, uint32_t measures, uint32_t beats, double ticks) {
  SubtractFromPosition(c, measures, beats, ticks);
}

// ---------------------------------------------------------------------------
// Maintaining the table

void ResetTempoMapFromDefaults(TimeState& t) {
  TempoEntry& e = t.map.rows[0];
  e = TempoEntry{};
  e.tempo = t.base.defaultTempo;
  e.numerator = t.base.defaultNumerator;
  e.denominator = t.base.defaultDenominator;
  e.startTick = 0;
  e.startSample = 0;
  e.measure = 0;
  e.beat = 0;
  e.tickInBeat = 0;
  e.measureOffset = 0;
  e.measureAnchor = kNoMeasureAnchor;
  TerminateTempoMap(t.map, 1);
  t.cursor = TempoCursor{};
  t.cursor.ticksPerQuarter = t.base.ticksPerQuarter;
  LoadSegment(t, 0, t.cursor);
}

void RebuildFromTicks(TimeState& t, uint32_t ppq) {
  PlaceRow0(t.map);
  for (uint32_t i = 0; i + 1 < kTempoMapRows && !IsEndRow(t.map.rows[i + 1]); ++i) {
    RecomputeRowFromTicks(t, i, ppq);
  }
}

void RebuildFromSamples(TimeState& t, uint32_t ppq) {
  TempoMap& map = t.map;
  PlaceRow0(map);
  uint32_t i = 0;
  for (; i + 1 < kTempoMapRows && map.rows[i + 1].startSample != kEndRowValue; ++i) {
    const uint32_t aSample = i == 0 ? 0 : map.rows[i].startSample;
    const double spt = RowSamplesPerTick(map.rows[i], t.base.sampleRate, ppq);
    const uint32_t d = RoundHalfUp(static_cast<double>(map.rows[i + 1].startSample - aSample) / spt);
    map.rows[i + 1].startTick = map.rows[i].startTick + d;
    BarPositionStep(map, i, d, ppq);
  }
  if (i + 1 < kTempoMapRows) map.rows[i + 1].startTick = kEndRowValue;
}

void ShiftEntries(TimeState& t, uint32_t ppq, uint32_t fromTick, uint32_t deltaTicks) {
  PlaceRow0(t.map);
  for (uint32_t i = 0; i + 1 < kTempoMapRows && !IsEndRow(t.map.rows[i + 1]); ++i) {
    TempoEntry& e = t.map.rows[i + 1];
    if (e.startTick < fromTick) continue;
    e.startTick += deltaTicks;
    RecomputeRowFromTicks(t, i, ppq);
  }
}

int32_t SetTempoEntry(TimeState& t, uint32_t tick, bool propagateMeter, TempoCursor& cursor) {
  TempoMap& map = t.map;
  const uint32_t k = LastRowAtOrBefore<&TempoEntry::startTick>(map, tick);
  uint32_t target = k;
  const bool replace = map.rows[k].startTick == tick;
  if (!replace) {
    const uint32_t n = TempoEntryCount(map);  // index of the end row
    if (n >= kMaxTempoEntries) return -1;   // a full table keeps its end row
    for (uint32_t j = n + 1; j > k + 1; --j) map.rows[j] = map.rows[j - 1];
    target = k + 1;
  }
  const uint32_t n0 = map.rows[k].numerator;
  const uint32_t d0 = map.rows[k].denominator;
  TempoEntry& e = map.rows[target];
  e.startTick = tick;
  e.startSample = 0;
  e.measure = 0;
  e.beat = 0;
  e.tickInBeat = 0;
  e.tempo = CutTempo(cursor.tempo);
  e.numerator = cursor.numerator;
  e.denominator = cursor.denominator;
  if (!replace) {
    e.measureOffset = 0;
    e.measureAnchor = kNoMeasureAnchor;
  }
  if (propagateMeter) {
    for (uint32_t j = target + 1; j < kTempoMapRows && map.rows[j].startSample != kEndRowValue; ++j) {
      TempoEntry& f = map.rows[j];
      if (f.numerator != n0 || f.denominator != d0) break;
      f.numerator = cursor.numerator;
      f.denominator = cursor.denominator;
    }
  }
  RebuildFromTicks(t, cursor.ticksPerQuarter);
  cursor.index = target;
  return static_cast<int32_t>(target);
}

bool NormalizeTempoRows(TimeState& t) {
  TempoMap& map = t.map;
  const uint32_t ppq = t.base.ticksPerQuarter;
  TempoCursor copy = t.cursor;
  bool moved = false;
  for (uint32_t i = 0; i < kTempoMapRows && !IsEndRow(map.rows[i]); ++i) {
    TempoEntry& e = map.rows[i];
    e.tempo = CutTempo(e.tempo);
    if (i == 0) {
      e.startTick = 0;
      e.startSample = 0;
      e.tickInBeat = 0;
      continue;
    }
    const TempoEntry& prev = map.rows[i - 1];
    const bool sameMeter = e.numerator == prev.numerator && e.denominator == prev.denominator;
    if (sameMeter ? e.tickInBeat == 0 : (e.beat == 0 && e.tickInBeat == 0)) continue;

    LoadSegment(t, 0, copy);
    copy.pos = BarPosition{e.measure, sameMeter ? e.beat : 0u, 0.0};
    SeekByPosition(t, copy);
    SubtractSegmentStart(copy);
    PositionToTicks(copy);
    const uint32_t newTick = FloorTol(copy.posTicks) + copy.segStartTick;
    e.startTick = newTick;
    // Drop every earlier row the moved entry now starts at or before; row 0
    // only when it reaches tick 0.
    uint32_t first = i;
    while (first > 0 && map.rows[first - 1].startTick >= newTick) --first;
    if (first < i) {
      const uint32_t removed = i - first;
      const uint32_t end = TempoEntryCount(map);
      for (uint32_t j = first; j + removed <= end && j + removed < kTempoMapRows; ++j) map.rows[j] = map.rows[j + removed];
      TerminateTempoMap(map, end - removed);
      if (first == 0) PlaceRow0(map);
      i = first;  // the loop goes on with the row after the moved one
    }
    RebuildFromTicks(t, ppq);
    moved = true;
  }
  return moved;
}

bool RepairMeterRows(TimeState& t) {
  TempoMap& map = t.map;
  TempoCursor copy = t.cursor;
  bool repaired = false;
  for (uint32_t i = 1; i < kTempoMapRows && !IsEndRow(map.rows[i]); ++i) {
    const TempoEntry& e = map.rows[i];
    const TempoEntry& before = map.rows[i - 1];
    const bool meterChange = e.numerator != before.numerator || e.denominator != before.denominator;
    if (!meterChange || (e.beat == 0 && e.tickInBeat == 0)) continue;
    // The start c of the measure in which row i begins, on a fresh load
    // (the rows before i may have changed).
    LoadSegment(t, 0, copy);
    copy.pos = BarPosition{e.measure, 0, 0.0};
    SeekByPosition(t, copy);
    SubtractSegmentStart(copy);
    PositionToTicks(copy);
    const uint32_t c = FloorTol(copy.posTicks) + copy.segStartTick;
    if (c >= e.startTick) continue;
    // One-beat measures of the previous beat, or where the partial measure
    // is no whole number of those beats (a change a half beat into a half
    // note), of the longest shorter beat that fits it.
    const uint32_t partial = e.startTick - c;
    uint32_t denominator = before.denominator == 0 ? 1 : before.denominator;  // a host's row may hold 0
    uint32_t beatTicks = 0;
    for (; denominator <= 16; denominator *= 2) {
      beatTicks = FloorTol(static_cast<double>(copy.ticksPerQuarter) * 4 / static_cast<double>(denominator));
      if (beatTicks > 0 && partial % beatTicks == 0) break;
    }
    if (denominator > 16) continue;  // no beat fits: left as it is
    copy.numerator = 1;
    copy.denominator = denominator;
    const uint32_t rowsBefore = TempoEntryCount(map);
    if (SetTempoEntry(t, c, true, copy) < 0) break;  // a full table takes no more
    repaired = true;
    if (TempoEntryCount(map) > rowsBefore) ++i;  // row i moved up one
  }
  return repaired;
}
