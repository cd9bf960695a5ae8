#include "timebase/measure_map.h"

#include "host/host_services.h"
#include "host/plugin.h"
#include "timebase/click_track.h"
#include "timebase/host_tempo.h"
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

void Locate(Plugin& p, uint32_t position) {
  p.host.nowPosition = position;
  SendHostService(p, kSvcLocate, static_cast<int32_t>(position));
}

TempoCursor FreshCursor(const Plugin& p) {
  TempoCursor c = p.time.cursor;
  c.ticksPerQuarter = p.time.base.ticksPerQuarter;
  LoadSegment(p.time, 0, c);
  return c;
}

// The segment holding a host position, on a fresh cursor.
TempoCursor SegmentAt(const Plugin& p, uint32_t hostSample) {
  TempoCursor c = FreshCursor(p);
  SeekBySample(p.time, MapSampleFromHost(hostSample, p.host.sequenceStartOffset), c);
  return c;
}

// The beats from a to b: measures times the numerator plus beats (the ticks
// are left out).
uint32_t BeatsBetween(Plugin& p, uint32_t a, uint32_t b, uint32_t numerator) {
  TempoCursor c = FreshCursor(p);
  PositionSpan(p, a, b, c);
  const uint64_t beats = static_cast<uint64_t>(c.pos.measure) * numerator + c.pos.beat;
  return beats > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(beats);
}

// The tempo that makes `beats` beats of 1/denominator last `samples`.
double TempoForBeats(uint32_t sampleRate, uint32_t samples, uint32_t beats, uint32_t denominator) {
  const double samplesPerBeat = static_cast<double>(samples) / static_cast<double>(beats);
  return CutAndClampTempo(static_cast<double>(sampleRate) * 60.0 /
                          (samplesPerBeat * static_cast<double>(denominator) * 0.25));
}

void WriteTempo(Plugin& p, uint32_t hostSample, double tempo) {
  TimeState& t = p.time;
  const uint32_t tick = SampleToTick(t, MapSampleFromHost(hostSample, p.host.sequenceStartOffset));
  TempoCursor c = FreshCursor(p);
  SeekByTick(t, tick, c);
  c.tempo = tempo;
  SetTempoEntry(t, tick, false, c);
}

// Pulls the grabbed line to `a`; the steps shared by the drop and the tap.
MeasureMapResult Rewrite(Plugin& p, MeasureMapState& s, uint32_t a, bool undo) {
  const uint32_t g = s.grabbedLine;
  const uint32_t offset = p.host.sequenceStartOffset;
  const TempoMap& map = p.time.map;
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

  const uint32_t anchorNumerator = SegmentAt(p, s.anchor).numerator;
  const uint32_t k1 = BeatsBetween(p, s.anchor, g, anchorNumerator);
  const TempoCursor atDrop = SegmentAt(p, a);
  const uint32_t k2 = hasNext ? BeatsBetween(p, g, n, atDrop.numerator) : 1;
  // A line past the next entry, no whole beat on either side, or no room for
  // the two entries: the map would lose its order or divide by nothing.
  if ((hasNext && a >= n) || k1 == 0 || k2 == 0 || TempoEntryCount(map) + 2 > kMaxTempoEntries)
    return kMapRefused;

  if (undo) TakeUndoPoint(p, kMeasureMapUndoLabel);
  const uint32_t rate = p.time.base.sampleRate;
  const uint32_t d1 = hasNext ? atDrop.denominator : SegmentAt(p, s.anchor).denominator;
  WriteTempo(p, s.anchor, TempoForBeats(rate, a - s.anchor, k1, d1));
  if (hasNext) {
    // The denominator at the anchor's tick, in the map as it is now.
    const uint32_t d2 = SegmentAt(p, s.anchor).denominator;
    WriteTempo(p, a, TempoForBeats(rate, n - a, k2, d2));
  }
  RefreshEventTicks(p, -1);
  TimeBase& base = p.time.base;
  base.defaultTempo = map.rows[0].tempo;
  base.defaultNumerator = map.rows[0].numerator;
  base.defaultDenominator = map.rows[0].denominator;
  PublishTempoMap(p);
  Notify(p, &WindowNotices::redrawMultitrack);
  // The beat line nearest the drop in the new map (the moved line, unless a
  // limited tempo left it elsewhere) becomes the anchor and the now position.
  TempoCursor c = FreshCursor(p);
  const uint32_t line = HostSampleFromMap(TickToSample(p.time, NearestBeatTick(p, a, c)), offset);
  s.anchor = line;
  Locate(p, line);
  UpdateClickTrack(p);
  NotifySessionChanged(p);
  return kMapAdjusted;
}

}  // namespace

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

void SnapToNearestLine(Plugin& p, MeasureMapState& s, const RulerLines& lines, uint32_t position) {
  if (!s.on) return;
  s.anchor = ChooseNearestLine(lines, position).position;
  Notify(p, &WindowNotices::redrawMultitrack);
  Locate(p, s.anchor);
}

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
  if (r == kMapRefused) ShowWarning(p, kMeasureMapRefusedText);
  return r;
}

MeasureMapResult TapMeasure(Plugin& p, MeasureMapState& s, uint32_t a) {
  if (!s.on) return kMapNotInMode;
  uint32_t current = a;
  CurrentMeasureStart(p, current);
  uint32_t next = a;
  NextMeasureStart(p, next);
  s.grabbedLine = Distance(a, current) <= Distance(next, a) ? current : next;
  s.grabbedBeat = false;
  return Rewrite(p, s, a, false);
}
