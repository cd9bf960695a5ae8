/*
 * Edits the tempo map and keeps event samples in step with it. A command checks that edits are
 * allowed, takes one undo point, changes map rows, recomputes samples and publishes through
 * FinishMapCommand; the prompts and the menu sit on top. The nudge takes no undo point and has two
 * routes: applied at once, or, while playing, computed by PrepareNudge on copies, swapped in by
 * ApplyPendingNudgeLocked and completed by FinishAppliedNudge. The ready and applied flags,
 * guarded by the output lock, pass the work along these three.
 */
#include "timebase/tempo_commands.h"

#include <atomic>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "host/host_services.h"
#include "host/plugin.h"
#include "timebase/bar_positions.h"
#include "timebase/host_tempo.h"
#include "timebase/meter_commands.h"
#include "timebase/tempo_map.h"
#include "timebase/tempo_refresh.h"

// ---------------------------------------------------------------------------
// Common pieces

bool ReadTempoAnswer(const char* text, double* tempo) {
  // Null or empty text is the one case of no answer; text without digits is accepted as 0 and goes
  // through CutAndClampTempo like a typed number. "12.5 bpm" reads as 12.5, because the scan stops
  // at the blank.
  if (text == nullptr || text[0] == '\0') return false;
  // The leading decimal number: optional blanks and sign, digits, a point and
  // more digits. Anything else ends it; no number at all reads as 0.
  const char* s = text;
  while (*s == ' ' || *s == '\t') ++s;
  char number[40];
  size_t n = 0;
  if (*s == '+' || *s == '-') number[n++] = *s++;
  bool digits = false;
  // The integer digits end at n = 38 at the latest, leaving number[38] for the point and
  // number[39] for the terminator.
  while (*s >= '0' && *s <= '9' && n + 2 < sizeof number) {
    number[n++] = *s++;
    digits = true;
  }
  if (*s == '.') {
    number[n++] = *s++;
    while (*s >= '0' && *s <= '9' && n + 1 < sizeof number) {
      number[n++] = *s++;
      digits = true;
    }
  }
  number[n] = '\0';
  const double value = digits ? std::strtod(number, nullptr) : 0.0;
  *tempo = CutAndClampTempo(value);
  return true;
}

void TempoPromptText(double tempo, char (&text)[32]) {
  std::snprintf(text, sizeof text, "%.3f", CutTempo(tempo));
}

namespace {

// The MIDI input callback reads the offset on the driver's thread without a
// lock, so every write is an atomic store.
void AddToPlaybackTempoOffset(Plugin& p, int32_t delta) {
  // Load and store are two separate steps, so the sum is right only while one writer at a time
  // changes the offset; the atomic access serves the concurrent reader.
  std::atomic_ref<int32_t> offset(p.host.playbackTempoOffset);
  offset.store(offset.load(std::memory_order_relaxed) + delta, std::memory_order_relaxed);
}

// A copy of the shared cursor loaded with row 0.
TempoCursor FreshCursor(const Plugin& p) {
  TempoCursor c = p.time.cursor;
  c.ticksPerQuarter = p.time.base.ticksPerQuarter;
  LoadSegment(p.time, 0, c);
  return c;
}

// An entry at `tick` with `tempo` and the meter in force at that tick (the
// tick's own entry's meter when one starts there). -1 when the table is full.
int32_t WriteTempoAt(Plugin& p, uint32_t tick, double tempo) {
  TempoCursor c = FreshCursor(p);
  SeekByTick(p.time, tick, c);
  c.tempo = CutAndClampTempo(tempo);
  return SetTempoEntry(p.time, tick, false, c);
}

bool EmptyRange(uint32_t rangeStart, uint32_t rangeEnd) { return rangeEnd <= rangeStart; }

}  // namespace

// ---------------------------------------------------------------------------
// Commands

int SetDefaultTempo(Plugin& p, double tempo) {
  if (!MapEditsAllowed(p)) return 1;
  tempo = CutAndClampTempo(tempo);
  TakeUndoPoint(p, kLabelSetDefaultTempo);
  TempoMap& map = p.time.map;
  // The ratio needs the old row 0 tempo, so it is taken before the overwrite. Later entries keep
  // their proportion to the default: from 120 to 60 the ratio is 0.5 and an entry at 140 becomes
  // 70, unless the clamp holds it at a limit.
  const double r = tempo / map.rows[0].tempo;
  map.rows[0].tempo = tempo;
  p.time.base.defaultTempo = tempo;
  for (uint32_t i = 1; i < kTempoMapRows && !IsEndRow(map.rows[i]); ++i) {
    map.rows[i].tempo = CutAndClampTempo(map.rows[i].tempo * r);
  }
  RebuildAndRefresh(p);
  FinishMapCommand(p, {.redraw = true, .notifySession = false});
  return 0;
}

int SetTempoAtNearestBeat(Plugin& p, double tempo) {
  if (!MapEditsAllowed(p)) return 1;
  tempo = CutAndClampTempo(tempo);
  TempoCursor c = FreshCursor(p);
  const uint32_t t = NearestBeatTick(p, p.host.nowPosition, c);
  if (!EntryFits(p.time, t)) return 1;  // a full table takes no new entry
  TakeUndoPoint(p, kLabelSetBeatTempo);
  // NearestBeatTick leaves the copy on the segment containing t: its meter.
  c.tempo = tempo;
  SetTempoEntry(p.time, t, false, c);
  RefreshEventSamples(p);
  FinishMapCommand(p, {.redraw = true, .notifySession = true});
  return 0;
}

int AdjustSectionTempo(Plugin& p, double tempo) {
  if (!MapEditsAllowed(p)) return 1;
  tempo = CutAndClampTempo(tempo);
  TakeUndoPoint(p, kLabelSetSectionTempo);
  TempoCursor c = FreshCursor(p);
  // The now position is a host sample and is converted to a map sample before the seek. Writing at
  // the start tick of the segment found changes that entry from its beginning, not from the now
  // position.
  SeekBySample(p.time, MapSampleFromHost(p.host.nowPosition, p.host.sequenceStartOffset), c);
  c.tempo = tempo;
  SetTempoEntry(p.time, c.segStartTick, false, c);  // replaces: never refused
  RefreshEventSamples(p);
  FinishMapCommand(p, {.redraw = true, .notifySession = true});
  return 0;
}

int AdjustTempoEntriesInRange(Plugin& p, uint32_t rangeStart, uint32_t rangeEnd, double tempo) {
  if (!MapEditsAllowed(p) || EmptyRange(rangeStart, rangeEnd)) return 1;
  tempo = CutAndClampTempo(tempo);
  TakeUndoPoint(p, kLabelSetRangeTempo);
  uint32_t first = 0, last = 0;
  if (RowsInHostRange(p, 0, rangeStart, rangeEnd, &first, &last)) {
    for (uint32_t i = first; i <= last; ++i) p.time.map.rows[i].tempo = tempo;
  }
  RebuildAndRefresh(p);
  FinishMapCommand(p, {.redraw = true, .notifySession = false});
  return 0;
}

int SetTempoWithinRange(Plugin& p, uint32_t rangeStart, uint32_t rangeEnd, double tempo) {
  if (!MapEditsAllowed(p) || EmptyRange(rangeStart, rangeEnd)) return 1;
  tempo = CutAndClampTempo(tempo);
  TempoCursor c = FreshCursor(p);
  // One cursor serves both seeks, so what is needed at b (row, tempo, whether an entry starts
  // there) is read out before the second call moves it to e.
  const uint32_t b = NearestBeatTick(p, rangeStart, c);
  const uint32_t rowB = c.index;
  const double t0 = c.tempo;
  const bool bStartsEntry = c.segStartTick == b;
  const uint32_t e = NearestBeatTick(p, rangeEnd, c);
  // The tempo in force at e before anything changes returns after the range.
  const double tempoAtE = c.tempo;

  TakeUndoPoint(p, kLabelSetRangeTempo);
  TempoMap& map = p.time.map;
  uint32_t first = 0, last = 0;
  if (RowsInHostRange(p, 0, rangeStart, rangeEnd, &first, &last)) {
    // Entries inside the range keep their relation to the tempo at b: with 100 there and 120 asked
    // for, the ratio is 1.2 and an entry at 150 becomes 180.
    const double r = tempo / t0;
    for (uint32_t i = first; i <= last; ++i) map.rows[i].tempo = CutAndClampTempo(map.rows[i].tempo * r);
  }
  // The range starts at the new tempo even when b's entry lies just before
  // the range start (and so was not scaled).
  if (bStartsEntry) {
    map.rows[rowB].tempo = tempo;
  } else {
    WriteTempoAt(p, b, tempo);
  }
  // tempoAtE was read before the scaling, so the old tempo returns at e even when the row covering
  // e was itself scaled.
  WriteTempoAt(p, e, tempoAtE);
  RebuildAndRefresh(p);
  FinishMapCommand(p, {.redraw = true, .notifySession = true});
  return 0;
}

namespace {

struct SweepSpan {
  uint32_t b = 0;
  uint32_t e = 0;
  double t0 = 120.0;
  double ticksPerBeat = 480.0;
  uint32_t beats = 0;
};

SweepSpan MeasureSweep(Plugin& p, uint32_t rangeStart, uint32_t rangeEnd) {
  SweepSpan s;
  TempoCursor c = FreshCursor(p);
  s.b = NearestBeatTick(p, rangeStart, c);
  s.t0 = c.tempo;
  s.e = NearestBeatTick(p, rangeEnd, c);
  // The cursor now stands on the segment of e, so the beat length used for the whole span is the
  // one in force at e.
  s.ticksPerBeat = c.ticksPerBeat;
  // Ends that snap to the same beat leave beats at 0. From tick 0 to 1920 with 480 ticks to the
  // beat the count is 4; a leftover part of a beat is dropped.
  if (s.e > s.b) s.beats = FloorTol(static_cast<double>(s.e - s.b) / s.ticksPerBeat);
  return s;
}

}  // namespace

uint32_t SweepBeatCount(Plugin& p, uint32_t rangeStart, uint32_t rangeEnd) {
  if (EmptyRange(rangeStart, rangeEnd)) return 0;
  return MeasureSweep(p, rangeStart, rangeEnd).beats;
}

int SweepTempoWithinRange(Plugin& p, uint32_t rangeStart, uint32_t& rangeEnd, double tempo) {
  if (!MapEditsAllowed(p) || EmptyRange(rangeStart, rangeEnd)) return 1;
  const SweepSpan s = MeasureSweep(p, rangeStart, rangeEnd);
  if (s.beats == 0) return 1;
  tempo = CutAndClampTempo(tempo);
  TakeUndoPoint(p, kLabelSweepRangeTempo);
  // Dividing by beats + 1 puts the first step on b itself and the target on e. From 100 to 120
  // over 4 beats of 480 ticks starting at tick 0, step is 4: 104, 108, 112 and 116 at ticks 0,
  // 480, 960 and 1440, then 120 at 1920.
  const double step = (tempo - s.t0) / static_cast<double>(s.beats + 1);
  const uint32_t beatTicks = FloorTol(s.ticksPerBeat);
  // Nothing between the steps reads event samples: one refresh at the end.
  bool full = false;
  for (uint32_t k = 1; k <= s.beats && !full; ++k) {
    const double stepTempo = s.t0 + static_cast<double>(k) * step;
    // A negative result means the table is full: the loop ends, the target at e is skipped as
    // well, and the steps already written stay.
    full = WriteTempoAt(p, s.b + (k - 1) * beatTicks, stepTempo) < 0;
  }
  if (!full) WriteTempoAt(p, s.e, tempo);
  RebuildAndRefresh(p);
  // The end beat keeps its tick but has a new sample, so the caller's range end is moved to it.
  // This needs the rebuilt map, hence the place after RebuildAndRefresh.
  rangeEnd = EventSampleFromTick(p, s.e);
  FinishMapCommand(p, {.redraw = true, .notifySession = true});
  return 0;
}

int AverageTempoEntriesInRange(Plugin& p, uint32_t rangeStart, uint32_t rangeEnd) {
  if (!MapEditsAllowed(p) || EmptyRange(rangeStart, rangeEnd)) return 1;
  uint32_t first = 0, last = 0;
  if (!RowsInHostRange(p, 0, rangeStart, rangeEnd, &first, &last)) return 1;
  TempoMap& map = p.time.map;
  double sum = 0.0;
  // A plain mean over the entries, with no weight for how long each lasts: 100 and 140 average to
  // 120.
  for (uint32_t i = first; i <= last; ++i) sum = sum + map.rows[i].tempo;
  const double average = CutAndClampTempo(sum / static_cast<double>(last - first + 1));
  TakeUndoPoint(p, kLabelSetAverageRangeTempo);
  for (uint32_t i = first; i <= last; ++i) map.rows[i].tempo = average;
  RebuildAndRefresh(p);
  FinishMapCommand(p, {.redraw = true, .notifySession = false});
  return 0;
}

int ClearTempoEntriesInRange(Plugin& p, uint32_t rangeStart, uint32_t rangeEnd, bool redraw) {
  if (!MapEditsAllowed(p) || EmptyRange(rangeStart, rangeEnd)) return 1;
  uint32_t first = 0, last = 0;
  // The search starts at row 1, so row 0 cannot be removed and rows[first - 1] below exists.
  // Finding nothing returns before the undo point is taken.
  if (!RowsInHostRange(p, 1, rangeStart, rangeEnd, &first, &last)) return 1;
  TakeUndoPoint(p, kLabelClearRangeTempo);
  TempoMap& map = p.time.map;
  const double before = map.rows[first - 1].tempo;
  const uint32_t count = TempoEntryCount(map);
  // Decided against the table as it was: tempo-only entries of the range go,
  // meter changes stay with the tempo in force before the range, the later
  // rows close up in their order.
  const TempoMap original = map;
  uint32_t write = first;
  for (uint32_t i = first; i < count; ++i) {
    TempoEntry row = original.rows[i];
    if (i <= last) {
      const TempoEntry& prev = original.rows[i - 1];
      // A row with the same meter as the row before it carries only a tempo and is dropped. With
      // 120 4/4 ahead of the range and 130 4/4, 140 3/4, 150 3/4 in it, the first and third go and
      // the second stays as 120 3/4.
      if (row.numerator == prev.numerator && row.denominator == prev.denominator) continue;
      row.tempo = before;
    }
    map.rows[write++] = row;
  }
  TerminateTempoMap(map, write);
  RebuildAndRefresh(p);
  FinishMapCommand(p, {.redraw = redraw, .notifySession = false});
  return 0;
}

// ---------------------------------------------------------------------------
// The nudge

namespace {

// Turns a step measured at the host tempo into a ratio for the whole map: with a host tempo of 120
// and delta 1 it is 121/120, so an entry at 60 becomes 60.5. The host tempo is the divisor and
// must not be zero.
double NudgeFactor(const Plugin& p, int32_t delta) {
  const double host = p.time.base.hostTempo;
  return (static_cast<double>(delta) + host) / host;
}

void ScaleAllTempos(TempoMap& map, double f) {
  for (uint32_t i = 0; i < kTempoMapRows && !IsEndRow(map.rows[i]); ++i) {
    map.rows[i].tempo = CutAndClampTempo(map.rows[i].tempo * f);
  }
}

bool Playing(const Plugin& p) { return p.host.transportMode == kModePlaying; }

// The arrays retired by the last swap are taken under the output lock (the
// position thread writes them there) and freed outside it.
void FreeRetired(Plugin& p) {
  PendingNudge& n = p.tempoCommands.nudge;
  SeqEvent* retired[kTrackCount];
  {
    LockGuard lock(p.locks.output);
    for (int k = 0; k < kTrackCount; ++k) {
      retired[k] = n.retired[k];
      n.retired[k] = nullptr;
    }
  }
  for (SeqEvent* r : retired) std::free(r);
}

// Leaves the preparation empty, so a second call finds only null pointers. It takes no lock: ready
// must already be false, which keeps ApplyPendingNudgeLocked away from these arrays.
void FreePrepared(PendingNudge& n) {
  for (EventArray& a : n.prepared) {
    std::free(a.events);
    a = EventArray{};
  }
  std::free(n.markerSamples);
  n.markerSamples = nullptr;
  n.markerCount = 0;
}

// The sample of `tick` on the map of `t`, walking with a private cursor.
uint32_t HostSampleOnMap(const TimeState& t, TempoCursor& c, uint32_t tick, uint32_t offset) {
  SeekByTick(t, tick, c);
  // The sum is formed in 64 bits and capped at kMaxEditSample before the host offset is applied,
  // so a late event on a slow map does not wrap round to an early sample here.
  uint64_t s = static_cast<uint64_t>(c.segStartSample) + SampleSearch(tick - c.segStartTick, c.samplesPerTick);
  if (s > kMaxEditSample) s = kMaxEditSample;
  return HostSampleFromMap(static_cast<uint32_t>(s), offset);
}

}  // namespace

namespace {

// The nudge's arithmetic on the session itself; while playing the played
// position keeps its tick through playbackTempoOffset.
void NudgeInPlace(Plugin& p, int32_t delta, uint32_t position, bool playing) {
  const uint32_t offset = p.host.sequenceStartOffset;
  // A negative playback offset becomes a large unsigned number, and the addition wraps back to the
  // right sum: 1000 with an offset of -200 gives 800.
  const uint32_t played = position + static_cast<uint32_t>(p.host.playbackTempoOffset);
  uint32_t c = 0;
  if (playing) c = SampleToTick(p.time, MapSampleFromHost(played, offset));
  ScaleAllTempos(p.time.map, NudgeFactor(p, delta));
  p.time.base.defaultTempo = p.time.map.rows[0].tempo;
  RebuildAndRefresh(p);
  if (playing) {
    // The tick c, read from the old map before the scaling, is looked up again on the new one, and
    // the shift goes into the playback offset. With one row, no start offset and a factor of 1.01,
    // sample 101000 moves to 100000; the unsigned difference converts to -1000.
    const uint32_t now = HostSampleFromMap(TickToSample(p.time, c), offset);
    AddToPlaybackTempoOffset(p, static_cast<int32_t>(now - played));
  }
}

}  // namespace

void NudgeTempo(Plugin& p, int32_t delta, uint32_t position) {
  if (delta == 0) return;
  NudgeInPlace(p, delta, position, Playing(p));
  FinishMapCommand(p, {.redraw = true, .notifySession = false});
}

void RequestNudge(Plugin& p, bool up) {
  const int32_t delta = up ? 1 : -1;
  if (Playing(p)) {
    PrepareNudge(p, delta);
  } else {
    NudgeTempo(p, delta, 0);
  }
}

void TempoFaderRelease(Plugin& p, uint32_t value) {
  if (value == kTempoFaderCentre || value > 127) return;
  // Both operands are made signed first, so values below the centre give negative steps. The
  // division drops the remainder toward zero: 3 away from the centre is no nudge, 4 to 7 is one.
  const int32_t delta = (static_cast<int32_t>(value) - static_cast<int32_t>(kTempoFaderCentre)) / 4;
  if (delta == 0) return;
  if (Playing(p)) {
    PrepareNudge(p, delta);
  } else {
    NudgeTempo(p, delta, 0);
  }
}

void ToggleTempoLatch(Plugin& p) { p.tempoCommands.tempoLatch = !p.tempoCommands.tempoLatch; }

// Does the allocation and the per-event conversion ahead of time and outside the output lock,
// leaving the swap little work. The order matters: ready goes false before the old buffers are
// freed or refilled, and true again as the last step, so a half-built preparation is not picked
// up.
void PrepareNudge(Plugin& p, int32_t delta) {
  PendingNudge& n = p.tempoCommands.nudge;
  {
    LockGuard lock(p.locks.output);
    n.ready = false;  // an earlier preparation is replaced
  }
  FreeRetired(p);
  FreePrepared(n);
  if (delta == 0) return;

  // The nudged map, rebuilt on a copy of the time state.
  TimeState nudged = p.time;
  ScaleAllTempos(nudged.map, NudgeFactor(p, delta));
  nudged.base.defaultTempo = nudged.map.rows[0].tempo;
  RebuildFromTicks(nudged, nudged.base.ticksPerQuarter);
  TempoCursor c = nudged.cursor;
  c.ticksPerQuarter = nudged.base.ticksPerQuarter;
  LoadSegment(nudged, 0, c);
  const uint32_t offset = p.host.sequenceStartOffset;

  bool ok = true;
  for (int track = 0; track < kTrackCount && ok; ++track) {
    const EventArray& a = p.store.tracks[track];
    n.sourceEvents[track] = a.events;
    n.sourceCount[track] = a.count;
    if (a.events == nullptr) continue;
    EventArray& copy = n.prepared[track];
    const uint32_t slots = a.allocatedCapacity > a.count ? a.allocatedCapacity : a.count + 1;
    copy.events = static_cast<SeqEvent*>(std::malloc(static_cast<size_t>(slots) * sizeof(SeqEvent)));
    if (copy.events == nullptr) {
      ok = false;
      break;
    }
    std::memcpy(copy.events, a.events, static_cast<size_t>(a.count + 1 <= slots ? a.count + 1 : slots) * sizeof(SeqEvent));
    copy.count = a.count;
    copy.capacity = a.capacity;
    copy.allocatedCapacity = slots;
    LoadSegment(nudged, 0, c);
    for (uint32_t i = 0; i < a.count; ++i) {
      SeqEvent& e = copy.events[i];
      if (IsEndMarker(e)) break;
      e.sample = HostSampleOnMap(nudged, c, e.tick, offset);
    }
  }
  const auto& markers = p.store.markers;
  if (ok && markers.items != nullptr && markers.count > 0) {
    n.markerSamples = static_cast<uint32_t*>(std::malloc(static_cast<size_t>(markers.count) * sizeof(uint32_t)));
    ok = n.markerSamples != nullptr;
    if (ok) {
      n.markerCount = markers.count;
      LoadSegment(nudged, 0, c);
      for (uint32_t i = 0; i < markers.count; ++i) n.markerSamples[i] = HostSampleOnMap(nudged, c, markers.items[i].tick, offset);
    }
  }
  // The inputs the result was computed from are recorded with it. If one differs when the nudge is
  // applied, the prepared samples are dropped and the nudge is computed afresh.
  n.sourceMap = p.time.map;
  n.sourceSampleRate = p.time.base.sampleRate;
  n.sourceTicksPerQuarter = p.time.base.ticksPerQuarter;
  n.sourceHostTempo = p.time.base.hostTempo;
  n.sourceOffset = offset;
  n.map = nudged.map;
  n.defaultTempo = nudged.base.defaultTempo;
  LockGuard lock(p.locks.output);
  n.delta = delta;
  // Without memory the position report applies the nudge the slow way.
  if (!ok) FreePrepared(n);
  // After a failed allocation the emptied buffers make the freshness test in
  // ApplyPendingNudgeLocked fail, which selects the slow route. ready is set last and under the
  // lock, so a reader holding it sees finished data.
  n.ready = true;
}

// Consumes the preparation at the reported position, with the output lock held by the caller. True
// means the nudge was applied and FinishAppliedNudge still has to publish the map and free the
// replaced arrays; false means there was nothing to apply.
bool ApplyPendingNudgeLocked(Plugin& p, uint32_t position) {
  ExpectHeld(p.locks.output);
  PendingNudge& n = p.tempoCommands.nudge;
  if (!n.ready) return false;
  n.ready = false;
  const int32_t delta = n.delta;
  n.delta = 0;
  if (delta == 0) return false;

  const TimeBase& base = p.time.base;
  bool fresh = std::memcmp(&n.sourceMap, &p.time.map, sizeof(TempoMap)) == 0 &&
               base.sampleRate == n.sourceSampleRate && base.ticksPerQuarter == n.sourceTicksPerQuarter &&
               base.hostTempo == n.sourceHostTempo && p.host.sequenceStartOffset == n.sourceOffset;
  for (int track = 0; track < kTrackCount && fresh; ++track) {
    const EventArray& a = p.store.tracks[track];
    fresh = a.events == n.sourceEvents[track] && a.count == n.sourceCount[track] &&
            (a.events == nullptr || n.prepared[track].events != nullptr);
  }
  if (fresh && p.store.markers.count != n.markerCount) fresh = false;
  if (!fresh) {
    // The session changed under the preparation: the nudge's own arithmetic.
    FreePrepared(n);
    NudgeInPlace(p, delta, position, true);
    n.applied = true;
    return true;
  }

  const uint32_t offset = p.host.sequenceStartOffset;
  const uint32_t played = position + static_cast<uint32_t>(p.host.playbackTempoOffset);
  const uint32_t c = SampleToTick(p.time, MapSampleFromHost(played, offset));
  p.time.map = n.map;
  p.time.base.defaultTempo = n.defaultTempo;
  LoadSegment(p.time, 0, p.time.cursor);
  for (int track = 0; track < kTrackCount; ++track) {
    EventArray& a = p.store.tracks[track];
    if (a.events == nullptr) continue;
    // The session's array is parked in retired for freeing later, the copy becomes the session's,
    // and the prepared slot is emptied so that FreePrepared cannot free an array now in use. The
    // retired slot is free to take it, because PrepareNudge cleared it and ready permits one swap
    // per preparation.
    n.retired[track] = a.events;
    a = n.prepared[track];
    n.prepared[track] = EventArray{};
  }
  for (uint32_t i = 0; i < n.markerCount; ++i) p.store.markers.items[i].sample = n.markerSamples[i];
  std::free(n.markerSamples);
  n.markerSamples = nullptr;
  n.markerCount = 0;
  const uint32_t now = HostSampleFromMap(TickToSample(p.time, c), offset);
  AddToPlaybackTempoOffset(p, static_cast<int32_t>(now - played));
  n.applied = true;
  return true;
}

// The flag is tested and cleared in one hold of the lock, so an applied nudge is published once
// and further calls return at once; freeing and publishing happen after the lock is released.
void FinishAppliedNudge(Plugin& p) {
  PendingNudge& n = p.tempoCommands.nudge;
  {
    LockGuard lock(p.locks.output);
    if (!n.applied) return;
    n.applied = false;
  }
  FreeRetired(p);
  FinishMapCommand(p, {.redraw = true, .notifySession = false});
}

// Clearing ready under the lock first keeps ApplyPendingNudgeLocked off the buffers that are then
// freed without it. applied is left alone, so a nudge already swapped in still gets its
// publication.
void DiscardPendingNudge(Plugin& p) {
  PendingNudge& n = p.tempoCommands.nudge;
  {
    LockGuard lock(p.locks.output);
    n.ready = false;
    n.delta = 0;
  }
  FreeRetired(p);
  FreePrepared(n);
}

// ---------------------------------------------------------------------------
// Prompting layer

namespace {

bool AskTempo(Plugin& p, const PromptPlace& place, const char* title, double initial, double* tempo) {
  char text[32];
  TempoPromptText(initial, text);
  // One more than the longest answer, for the terminator. The output tempo is written only when
  // this returns true, so a refused or empty prompt leaves it as the caller set it.
  char answer[kTempoPromptMaxLength + 1];
  const PromptTexts texts{.title = title, .hint = kTempoPromptHint, .initial = text, .maxLength = kTempoPromptMaxLength};
  if (!AskHostText(p, place, {.width = kTempoPromptWidth, .height = kTempoPromptHeight}, texts, answer)) {
    return false;
  }
  return ReadTempoAnswer(answer, tempo);
}

bool RangeOrWarn(Plugin& p, uint32_t rangeStart, uint32_t rangeEnd) {
  if (!EmptyRange(rangeStart, rangeEnd)) return true;
  ShowWarning(p, kNoMarkedRangeText);
  return false;
}

}  // namespace

int AskSetDefaultTempo(Plugin& p, const PromptPlace& place) {
  // The test comes before the prompt so that no answer is asked for in vain; the command repeats
  // it, as the transport may have changed while the prompt was open.
  if (!MapEditsAllowed(p)) return 1;
  double tempo = 0;
  if (!AskTempo(p, place, kDefaultTempoPromptTitle, p.time.map.rows[0].tempo, &tempo)) return 1;
  return SetDefaultTempo(p, tempo);
}

int AskSetTempoAtNearestBeat(Plugin& p, const PromptPlace& place) {
  if (!MapEditsAllowed(p)) return 1;
  double tempo = 0;
  if (!AskTempo(p, place, kTempoPromptTitle, p.time.base.hostTempo, &tempo)) return 1;
  return SetTempoAtNearestBeat(p, tempo);
}

int AskAdjustSectionTempo(Plugin& p, const PromptPlace& place) {
  if (!MapEditsAllowed(p)) return 1;
  double tempo = 0;
  if (!AskTempo(p, place, kTempoPromptTitle, p.time.base.hostTempo, &tempo)) return 1;
  return AdjustSectionTempo(p, tempo);
}

int AskAdjustTempoEntriesInRange(Plugin& p, const PromptPlace& place, uint32_t rangeStart, uint32_t rangeEnd) {
  if (!MapEditsAllowed(p) || !RangeOrWarn(p, rangeStart, rangeEnd)) return 1;
  double tempo = 0;
  if (!AskTempo(p, place, kTempoPromptTitle, p.time.base.hostTempo, &tempo)) return 1;
  return AdjustTempoEntriesInRange(p, rangeStart, rangeEnd, tempo);
}

int AskSetTempoWithinRange(Plugin& p, const PromptPlace& place, uint32_t rangeStart, uint32_t rangeEnd) {
  if (!MapEditsAllowed(p) || !RangeOrWarn(p, rangeStart, rangeEnd)) return 1;
  double tempo = 0;
  if (!AskTempo(p, place, kTempoPromptTitle, p.time.base.hostTempo, &tempo)) return 1;
  return SetTempoWithinRange(p, rangeStart, rangeEnd, tempo);
}

int AskSweepTempoWithinRange(Plugin& p, const PromptPlace& place, uint32_t rangeStart, uint32_t& rangeEnd) {
  if (!MapEditsAllowed(p) || !RangeOrWarn(p, rangeStart, rangeEnd)) return 1;
  if (SweepBeatCount(p, rangeStart, rangeEnd) == 0) return 1;  // shorter than a beat: no prompt
  double tempo = 0;
  if (!AskTempo(p, place, kTempoPromptTitle, p.time.base.hostTempo, &tempo)) return 1;
  return SweepTempoWithinRange(p, rangeStart, rangeEnd, tempo);
}

int AskAverageTempoEntriesInRange(Plugin& p, uint32_t rangeStart, uint32_t rangeEnd) {
  if (!MapEditsAllowed(p) || !RangeOrWarn(p, rangeStart, rangeEnd)) return 1;
  return AverageTempoEntriesInRange(p, rangeStart, rangeEnd);
}

int AskClearTempoEntriesInRange(Plugin& p, uint32_t rangeStart, uint32_t rangeEnd) {
  if (!MapEditsAllowed(p) || !RangeOrWarn(p, rangeStart, rangeEnd)) return 1;
  return ClearTempoEntriesInRange(p, rangeStart, rangeEnd, true);
}

// ---------------------------------------------------------------------------
// The tempo menu

bool CommandMenusAvailable(const Plugin& p) { return p.host.transportMode == kModeStopped; }

// Passes on the result of the command it runs; an id without a case gives 1, like a command that
// did nothing. rangeEnd is a reference because the sweep moves it to the new sample of its end
// beat.
int RunTempoMenuCommand(Plugin& p, int32_t command, const PromptPlace& place, uint32_t rangeStart,
                        uint32_t& rangeEnd) {
  switch (command) {
    case kTempoMenuToggleLatch: ToggleTempoLatch(p); return 0;
    case kTempoMenuSetDefault: return AskSetDefaultTempo(p, place);
    case kTempoMenuSetAtNearestBeat: return AskSetTempoAtNearestBeat(p, place);
    case kTempoMenuSetWithinRange: return AskSetTempoWithinRange(p, place, rangeStart, rangeEnd);
    case kTempoMenuSweepWithinRange: return AskSweepTempoWithinRange(p, place, rangeStart, rangeEnd);
    case kTempoMenuAdjustSection: return AskAdjustSectionTempo(p, place);
    case kTempoMenuAdjustEntriesInRange: return AskAdjustTempoEntriesInRange(p, place, rangeStart, rangeEnd);
    case kTempoMenuAverageInRange: return AskAverageTempoEntriesInRange(p, rangeStart, rangeEnd);
    case kTempoMenuClearInRange: return AskClearTempoEntriesInRange(p, rangeStart, rangeEnd);
    case kTempoMenuRemoveTempoMeterInRange: return AskRemoveTempoMeterEntriesInRange(p, rangeStart, rangeEnd);
    default: return 1;
  }
}

// Dispatch goes by the id stored with each text, so entries can be reordered here without touching
// RunTempoMenuCommand.
MenuList TempoMenu() {
  MenuList menu;
  menu.push_back(MenuCommand("Latch Data Fader As Tempo Offset", kTempoMenuToggleLatch));
  menu.push_back(MenuSeparator());
  menu.push_back(MenuCommand("Set Default Tempo", kTempoMenuSetDefault));
  menu.push_back(MenuCommand("Set New Tempo Entry At Nearest Beat", kTempoMenuSetAtNearestBeat));
  menu.push_back(MenuCommand("Set New Tempo Within Range", kTempoMenuSetWithinRange));
  menu.push_back(MenuCommand("Sweep To New Tempo Within Range", kTempoMenuSweepWithinRange));
  menu.push_back(MenuSeparator());
  menu.push_back(MenuCommand("Adjust Existing Tempo Within Section", kTempoMenuAdjustSection));
  menu.push_back(MenuCommand("Adjust Existing Tempo Entries Within Range", kTempoMenuAdjustEntriesInRange));
  menu.push_back(MenuCommand("Average Existing Tempo Entries Within Range", kTempoMenuAverageInRange));
  menu.push_back(MenuSeparator());
  menu.push_back(MenuCommand("Clear Tempo Entries Within Range", kTempoMenuClearInRange));
  menu.push_back(MenuCommand("Remove Tempo / Time Signature Entries Within Range", kTempoMenuRemoveTempoMeterInRange));
  menu.push_back(MenuSeparator());
  menu.push_back(MenuCommand("Adjust Measure Map", kTempoMenuToggleMeasureMap));
  return menu;
}
