#include "timebase/measure_map.h"

#include "model/track_store.h"
#include "timebase/tempo_map.h"
#include "timebase/bar_positions.h"
#include "timebase/tempo_refresh.h"

namespace {

// The last line before `position` (0 when none) and the first at or after it
// (kNoLineAfter when none) in one ruler list.
void LinesAround(const uint32_t* lines, uint32_t position, uint32_t& before, uint32_t& after) {
  before = 0;
  after = kNoLineAfter;
  if (lines == nullptr) return;
  for (uint32_t i = 0; i < kMaxRulerLines && lines[i] != kRulerLinesEnd; ++i) {
    if (lines[i] < position) {
      before = lines[i];
    } else {
      after = lines[i];
      break;
    }
  }
}

uint32_t Distance(uint32_t a, uint32_t b) { return a > b ? a - b : b - a; }

TempoCursor FreshCursor(const TimeState& t) {
  TempoCursor c = t.cursor;
  c.ticksPerQuarter = t.base.ticksPerQuarter;
  LoadSegment(t, 0, c);
  return c;
}

// The segment holding a host position, on a fresh cursor.
TempoCursor SegmentAt(const Timeline& timeline, uint32_t hostSample) {
  TempoCursor c = FreshCursor(timeline.time);
  SeekBySample(timeline.time, MapSampleFromHost(hostSample, timeline.sequenceStartOffset), c);
  return c;
}

// The beats from a to b: measures times the numerator plus beats (the ticks
// are left out).
uint32_t BeatsBetween(const Timeline& timeline, uint32_t a, uint32_t b, uint32_t numerator) {
  TempoCursor c = FreshCursor(timeline.time);
  PositionSpan(timeline, a, b, c);
  const uint64_t beats = static_cast<uint64_t>(c.pos.measure) * numerator + c.pos.beat;
  return beats > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(beats);
}

// The tempo that makes `beats` beats of 1/denominator last `samples`.
double TempoForBeats(uint32_t sampleRate, uint32_t samples, uint32_t beats, uint32_t denominator) {
  const double samplesPerBeat = static_cast<double>(samples) / static_cast<double>(beats);
  return CutAndClampTempo(static_cast<double>(sampleRate) * 60.0 /
                          (samplesPerBeat * static_cast<double>(denominator) * 0.25));
}

void WriteTempo(const Timeline& timeline, uint32_t hostSample, double tempo) {
  TimeState& t = timeline.time;
  const uint32_t tick = SampleToTick(t, MapSampleFromHost(hostSample, timeline.sequenceStartOffset));
  TempoCursor c = FreshCursor(t);
  SeekByTick(t, tick, c);
  c.tempo = tempo;
  SetTempoEntry(t, tick, false, c);
}

}  // namespace

MeasureMapResult PlanMeasureMapRewrite(const Timeline& timeline, MeasureMapState& s, uint32_t a,
                                       MeasureMapRewrite& plan) {
  const uint32_t g = s.grabbedLine;
  const uint32_t offset = timeline.sequenceStartOffset;
  const TempoMap& map = timeline.time.map;
  // The tempo entries either side of the grabbed line.
  uint32_t d = 0;
  bool hasNext = false;
  uint32_t n = 0;
  for (uint32_t i = 0; i < kTempoMapRows && !IsEndRow(map.rows[i]); ++i) {
    const uint32_t at = HostSampleFromMap(map.rows[i].startSample, offset);
    if (at < g) {
      d = at;
    } else if (at > g) {
      hasNext = true;
      n = at;
      break;
    }
  }
  if (s.anchor >= g || s.anchor < d) s.anchor = d;
  if (a <= s.anchor) return kMapDropNotAfterAnchor;

  const uint32_t anchorNumerator = SegmentAt(timeline, s.anchor).numerator;
  const uint32_t k1 = BeatsBetween(timeline, s.anchor, g, anchorNumerator);
  const TempoCursor atDrop = SegmentAt(timeline, a);
  const uint32_t k2 = hasNext ? BeatsBetween(timeline, g, n, atDrop.numerator) : 1;
  // A line past the next entry, no whole beat on either side, or no room for
  // the two entries: the map would lose its order or divide by nothing.
  if ((hasNext && a >= n) || k1 == 0 || k2 == 0 || TempoEntryCount(map) + 2 > kMaxTempoEntries)
    return kMapRefused;
  plan = MeasureMapRewrite{a, hasNext, n, k1, k2, atDrop.denominator};
  return kMapAdjusted;
}

void RewriteMeasureMap(TrackStore& store, const Timeline& timeline, const MeasureMapState& s,
                       const MeasureMapRewrite& plan) {
  TimeState& t = timeline.time;
  const TempoMap& map = t.map;
  const uint32_t a = plan.drop;
  const uint32_t rate = t.base.sampleRate;
  const uint32_t d1 = plan.hasNext ? plan.dropDenominator : SegmentAt(timeline, s.anchor).denominator;
  WriteTempo(timeline, s.anchor, TempoForBeats(rate, a - s.anchor, plan.beatsBefore, d1));
  if (plan.hasNext) {
    // The denominator at the anchor's tick, in the map as it is now.
    const uint32_t d2 = SegmentAt(timeline, s.anchor).denominator;
    WriteTempo(timeline, a, TempoForBeats(rate, plan.next - a, plan.beatsAfter, d2));
  }
  RefreshEventTicks(store, timeline, -1);
  TimeBase& base = t.base;
  base.defaultTempo = map.rows[0].tempo;
  base.defaultNumerator = map.rows[0].numerator;
  base.defaultDenominator = map.rows[0].denominator;
}

uint32_t BeatLineNearest(const Timeline& timeline, uint32_t hostSample) {
  TempoCursor c = FreshCursor(timeline.time);
  return HostSampleFromMap(TickToSample(timeline.time, NearestBeatTick(timeline, hostSample, c)),
                           timeline.sequenceStartOffset);
}

NearestLine ChooseNearestLine(const RulerLines& lines, uint32_t position) {
  uint32_t mBefore, mAfter, bBefore, bAfter;
  LinesAround(lines.measureLines, position, mBefore, mAfter);
  LinesAround(lines.beatLines, position, bBefore, bAfter);
  const uint32_t measure = Distance(mAfter, position) < Distance(position, mBefore) ? mAfter : mBefore;
  const uint32_t beat = Distance(position, bBefore) <= Distance(bAfter, position) ? bBefore : bAfter;
  if (Distance(beat, position) < Distance(measure, position)) return NearestLine{beat, true};
  return NearestLine{measure, false};
}

bool ToggleMeasureMap(MeasureMapState& s) {
  s.on = !s.on;
  if (s.on) s.anchor = 0;
  return s.on;
}

