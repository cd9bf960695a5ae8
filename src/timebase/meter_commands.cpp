#include "timebase/meter_commands.h"

#include <cstdio>
#include <vector>

#include "edit/range_ops.h"  // the marked-range warning text
#include "host/host_services.h"
#include "host/plugin.h"
#include "host/store_edits.h"
#include "model/event_list.h"
#include "timebase/bar_positions.h"
#include "timebase/host_tempo.h"
#include "timebase/click_track.h"
#include "timebase/tempo_map.h"
#include "timebase/tempo_refresh.h"

// ---------------------------------------------------------------------------
// Parsing

namespace {

// Up to two digits from *s up to `stop` (or the end); false for a third
// digit or any other character.
bool ReadTwoDigits(const char*& s, char stop, uint32_t* value) {
  uint32_t v = 0;
  int digits = 0;
  while (*s != '\0' && *s != stop) {
    if (*s < '0' || *s > '9' || digits == 2) return false;
    v = v * 10 + static_cast<uint32_t>(*s - '0');
    ++digits;
    ++s;
  }
  *value = v;
  return true;
}

}  // namespace

bool ParseMeter(const char* text, Meter* meter) {
  if (text == nullptr) return false;
  const char* s = text;
  uint32_t num = 0;
  if (!ReadTwoDigits(s, '/', &num) || *s != '/') return false;
  ++s;
  uint32_t v = 0;
  if (!ReadTwoDigits(s, '\0', &v)) return false;
  meter->numerator = num == 0 ? 1 : (num > 16 ? 16 : num);
  meter->denominator = v < 4 ? 2 : (v < 8 ? 4 : (v < 16 ? 8 : 16));
  return true;
}

uint32_t ReadMeasureCount(const char* text) {
  if (text == nullptr || text[0] == '\0') return 0;
  uint32_t v = 0;
  for (const char* s = text; *s >= '0' && *s <= '9' && v <= kMaxMeasureCount; ++s) {
    v = v * 10 + static_cast<uint32_t>(*s - '0');
  }
  if (v < 1) return 1;
  return v > kMaxMeasureCount ? kMaxMeasureCount : v;
}

// ---------------------------------------------------------------------------
// Shared pieces

namespace {

TempoCursor FreshCursor(const Plugin& p) {
  TempoCursor c = p.time.cursor;
  c.ticksPerQuarter = p.time.base.ticksPerQuarter;
  LoadSegment(p.time, 0, c);
  return c;
}

bool SameMeter(const TempoEntry& a, const TempoEntry& b) {
  return a.numerator == b.numerator && a.denominator == b.denominator;
}

bool AnyTrackMarked(const Plugin& p) {
  for (int k = 0; k < kTrackCount; ++k) {
    if (p.store.settings.trackMarked[k] != 0) return true;
  }
  return false;
}

bool TrackTakesPart(const Plugin& p, int k, bool markedOnly) {
  const EventArray& a = p.store.tracks[k];
  if (a.events == nullptr || a.count == 0) return false;
  return !markedOnly || p.store.settings.trackMarked[k] != 0;
}

// The measure containing the now position: its start tick and its length L
// (numerator x ticks per beat of its segment, truncated).
struct CurrentMeasure {
  uint32_t startTick = 0;
  uint32_t length = 0;
  uint32_t number = 0;  // 0-based measure
};

CurrentMeasure MeasureAtNow(Plugin& p) {
  CurrentMeasure m;
  TempoCursor c = FreshCursor(p);
  CurrentMeasureStartTick(p, m.startTick, c);
  m.number = c.measureScratch;
  SeekByTick(p.time, m.startTick, c);
  m.length = FloorTol(static_cast<double>(c.numerator) * c.ticksPerBeat);
  return m;
}

// After entries moved earlier: a row that landed on (or before) the tick of
// the row before it replaces that row, which it follows in time and whose
// segment it already ends. A row that reaches row 0 starts at 0/0/0.
void DropCollidingRows(TimeState& t) {
  TempoMap& map = t.map;
  bool dropped = false;
  for (uint32_t i = 1; i < kTempoMapRows && !IsEndRow(map.rows[i]);) {
    if (map.rows[i].startTick > map.rows[i - 1].startTick) {
      ++i;
      continue;
    }
    const uint32_t count = TempoEntryCount(map);
    for (uint32_t j = i - 1; j + 1 < count; ++j) map.rows[j] = map.rows[j + 1];
    TerminateTempoMap(map, count - 1);
    if (i - 1 == 0) {
      TempoEntry& r0 = map.rows[0];
      r0.startTick = 0;
      r0.startSample = 0;
      r0.measure = 0;
      r0.beat = 0;
      r0.tickInBeat = 0;
    } else {
      --i;
    }
    dropped = true;
  }
  if (dropped) RebuildFromTicks(t, t.base.ticksPerQuarter);
}

// Moves every event at or after `fromTick` later by `deltaTicks` (sample
// from the new tick on the current map), except the note-offs that end notes
// sounding from before `fromTick`, which stay and end those notes. A note-off
// that stays keeps its sample, its place in time; with `mapMoved` (the
// entries behind the insertion point moved) it takes the tick of that sample
// on the new map, so both stamps agree again. The track is then merged back
// into sample order: the events that stayed and the events that moved are
// each in order, so one stable merge restores it.
void MoveTrackEventsLater(Plugin& p, int track, uint32_t fromTick, uint32_t deltaTicks, bool mapMoved,
                          std::vector<SeqEvent>& scratch, std::vector<uint8_t>& moved) {
  EventArray& a = p.store.tracks[track];
  const uint32_t n = a.count;
  const uint32_t offset = p.host.sequenceStartOffset;
  TempoCursor c = FreshCursor(p);
  TempoCursor held = c;  // by sample, for the note-offs that stay
  bool sounding[128] = {};
  moved.assign(n, 0);
  uint32_t firstMoved = n;
  bool stayAfterMove = false;
  for (uint32_t i = 0; i < n; ++i) {
    SeqEvent& e = a.events[i];
    const uint8_t note = e.data1 & 0x7F;
    if (e.tick < fromTick) {
      if (IsNoteOn(e)) sounding[note] = true;
      if (IsNoteOff(e)) sounding[note] = false;
      if (firstMoved < n) stayAfterMove = true;
      continue;
    }
    if (IsNoteOff(e) && sounding[note]) {
      sounding[note] = false;
      if (mapMoved) e.tick = SampleToTickOn(p.time, held, MapSampleFromHost(e.sample, offset));
      if (firstMoved < n) stayAfterMove = true;
      continue;
    }
    const uint64_t wide = static_cast<uint64_t>(e.tick) + deltaTicks;
    e.tick = wide > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(wide);
    SeekByTick(p.time, e.tick, c);
    uint64_t s = static_cast<uint64_t>(c.segStartSample) + SampleSearch(e.tick - c.segStartTick, c.samplesPerTick);
    if (s > kMaxEditSample) s = kMaxEditSample;
    e.sample = HostSampleFromMap(static_cast<uint32_t>(s), offset);
    moved[i] = 1;
    if (firstMoved == n) firstMoved = i;
  }
  if (!stayAfterMove) return;  // the moved events form the tail, in order

  // Stable merge of the two subsequences from firstMoved on: by sample, ties
  // in array order (which is what a stable sort gives). Either list out of
  // order (ticks that disagree with samples) falls back to the full sort.
  scratch.clear();
  scratch.reserve(n - firstMoved);
  uint32_t i = firstMoved, j = firstMoved;  // next stayed, next moved
  auto nextOf = [&](uint32_t k, uint8_t want) {
    while (k < n && moved[k] != want) ++k;
    return k;
  };
  i = nextOf(i, 0);
  j = nextOf(j, 1);
  uint32_t lastStay = 0, lastMove = 0;
  bool ordered = true;
  while (i < n || j < n) {
    bool takeMoved;
    if (i >= n) {
      takeMoved = true;
    } else if (j >= n) {
      takeMoved = false;
    } else {
      const uint32_t si = a.events[i].sample, sj = a.events[j].sample;
      takeMoved = sj < si || (sj == si && j < i);
    }
    if (takeMoved) {
      if (a.events[j].sample < lastMove) ordered = false;
      lastMove = a.events[j].sample;
      scratch.push_back(a.events[j]);
      j = nextOf(j + 1, 1);
    } else {
      if (a.events[i].sample < lastStay) ordered = false;
      lastStay = a.events[i].sample;
      scratch.push_back(a.events[i]);
      i = nextOf(i + 1, 0);
    }
  }
  if (!ordered) {
    SortEvents(a);
    return;
  }
  for (uint32_t k = 0; k < scratch.size(); ++k) a.events[firstMoved + k] = scratch[k];
}

// What a tick insertion or deletion reaches besides the events: the tempo
// map's entries, and every track or only the marked ones.
struct TickSpanOptions {
  bool withMap = true;
  bool markedOnly = false;
};

// The measure commands' scope: with tracks marked, those tracks alone and
// not the map; else every track and the map.
TickSpanOptions ScopeOfMarks(bool markedOnly) { return TickSpanOptions{!markedOnly, markedOnly}; }

// Insertion of deltaTicks at `fromTick` on every track (or the marked ones),
// and on the map from `entriesFrom` on when `withMap`.
void InsertTicks(Plugin& p, uint32_t fromTick, uint32_t deltaTicks, uint32_t entriesFrom,
                 const TickSpanOptions& options) {
  const bool withMap = options.withMap, markedOnly = options.markedOnly;
  if (withMap) ShiftEntries(p.time, p.time.base.ticksPerQuarter, entriesFrom, deltaTicks);
  std::vector<SeqEvent> scratch;
  std::vector<uint8_t> moved;
  for (int k = 0; k < kTrackCount; ++k) {
    if (TrackTakesPart(p, k, markedOnly)) MoveTrackEventsLater(p, k, fromTick, deltaTicks, withMap, scratch, moved);
  }
}

// Deletes the span [spanStart, spanStart + spanTicks) in ticks. With
// `withMap` the entries strictly inside it go, the later ones move earlier
// and rows that collide are dropped. On every track (or the marked ones) the
// events of [h, l - 1] go (l = the span end's sample, the first sample that
// is kept), the events from l on move earlier by l - h, and ticks follow the
// samples.
void DeleteTicks(Plugin& p, uint32_t spanStart, uint32_t spanTicks, const TickSpanOptions& options) {
  const bool withMap = options.withMap, markedOnly = options.markedOnly;
  uint32_t h = EventSampleFromTick(p, spanStart);
  uint32_t l = EventSampleFromTick(p, spanStart + spanTicks);
  if (withMap) {
    if (l > h + 2) RemoveTempoMeterEntriesInRange(p, h + 1, l - 1, false);
    h = EventSampleFromTick(p, spanStart);
    l = EventSampleFromTick(p, spanStart + spanTicks);
    ShiftEntries(p.time, p.time.base.ticksPerQuarter, spanStart + 1, 0u - spanTicks);
    DropCollidingRows(p.time);
    // A meter change that followed other meters inside the span may now fall
    // inside a measure.
    RepairMeterRows(p.time);
  }
  for (int k = 0; k < kTrackCount; ++k) {
    if (!TrackTakesPart(p, k, markedOnly)) continue;
    if (l > h) {
      DeleteRange(p, k, h, l - 1);
      DeleteDataRange(p, k, h, l - 1, kAnyValue, kAnyValue);
      ShiftRange(p, k, l, kMaxEditSample, l - h, true);
    }
    RefreshEventTicks(p, k);
  }
}

void FinishMeasureCommand(Plugin& p) {
  Notify(p, &WindowNotices::refreshReadouts);
  Notify(p, &WindowNotices::repaintAll);
  Notify(p, &WindowNotices::redrawMultitrack);
  UpdateClickTrack(p);
  NotifySessionChanged(p);
}

// Meter carry-over of a cleared span: rows first..last (and the rows after
// last that had last's meter, up to the first with another) take the meter
// of row first - 1.
void CarryMeterOver(TempoMap& map, uint32_t first, uint32_t last, bool includeSpan) {
  const TempoEntry before = map.rows[first - 1];
  const TempoEntry q = map.rows[last];
  if (includeSpan) {
    for (uint32_t i = first; i <= last; ++i) {
      map.rows[i].numerator = before.numerator;
      map.rows[i].denominator = before.denominator;
    }
  }
  for (uint32_t i = last + 1; i < kTempoMapRows && !IsEndRow(map.rows[i]); ++i) {
    if (!SameMeter(map.rows[i], q)) break;
    map.rows[i].numerator = before.numerator;
    map.rows[i].denominator = before.denominator;
  }
}

int32_t WriteMeterAt(Plugin& p, uint32_t tick, uint32_t numerator, uint32_t denominator, bool propagate) {
  TempoCursor c = FreshCursor(p);
  SeekByTick(p.time, tick, c);
  c.numerator = numerator;
  c.denominator = denominator;
  return SetTempoEntry(p.time, tick, propagate, c);
}

}  // namespace

// ---------------------------------------------------------------------------
// Meter commands

int SetDefaultMeter(Plugin& p, Meter meter) {
  if (!MapEditsAllowed(p)) return 1;
  TakeUndoPoint(p, kLabelSetDefaultMeter);
  TempoEntry& r0 = p.time.map.rows[0];
  r0.numerator = meter.numerator;
  r0.denominator = meter.denominator;
  p.time.base.defaultNumerator = meter.numerator;
  p.time.base.defaultDenominator = meter.denominator;
  RebuildAndRefresh(p);
  RepairMeterEntries(p);
  FinishMapCommand(p, {.redraw = true, .notifySession = true});
  return 0;
}

int SetMeterAtCurrentMeasure(Plugin& p, Meter meter) {
  if (!MapEditsAllowed(p)) return 1;
  TempoCursor c = FreshCursor(p);
  uint32_t t = 0;
  CurrentMeasureStartTick(p, t, c);
  if (!EntryFits(p.time, t)) return 1;  // a full table takes no new entry
  TakeUndoPoint(p, kLabelSetMeasureMeter);
  WriteMeterAt(p, t, meter.numerator, meter.denominator, true);
  RefreshEventSamples(p);
  RepairMeterEntries(p);
  FinishMapCommand(p, {.redraw = true, .notifySession = true});
  return 0;
}

int ClearMeterEntriesInRange(Plugin& p, uint32_t rangeStart, uint32_t rangeEnd) {
  if (!MapEditsAllowed(p) || rangeEnd <= rangeStart) return 1;
  uint32_t first = 0, last = 0;
  if (!RowsInHostRange(p, 1, rangeStart, rangeEnd, &first, &last)) return 1;
  TakeUndoPoint(p, kLabelClearRangeMeter);
  CarryMeterOver(p.time.map, first, last, true);
  RebuildAndRefresh(p);
  RepairMeterEntries(p);
  FinishMapCommand(p, {.redraw = true, .notifySession = true});
  return 0;
}

int RemoveTempoMeterEntriesInRange(Plugin& p, uint32_t rangeStart, uint32_t rangeEnd, bool redraw) {
  if (!MapEditsAllowed(p) || rangeEnd <= rangeStart) return 1;
  uint32_t first = 0, last = 0;
  if (!RowsInHostRange(p, 1, rangeStart, rangeEnd, &first, &last)) return 1;
  TakeUndoPoint(p, kLabelClearRangeTempoMeter);
  TempoMap& map = p.time.map;
  CarryMeterOver(map, first, last, false);
  const uint32_t count = TempoEntryCount(map);
  const uint32_t removed = last - first + 1;
  for (uint32_t i = first; i + removed < count; ++i) map.rows[i] = map.rows[i + removed];
  TerminateTempoMap(map, count - removed);
  RebuildAndRefresh(p);
  RepairMeterEntries(p);
  PublishTempoMap(p);
  Notify(p, &WindowNotices::refreshReadouts);
  if (redraw) {
    Notify(p, &WindowNotices::repaintAll);
    Notify(p, &WindowNotices::redrawMultitrack);
    UpdateClickTrack(p);
  }
  return 0;
}

int SetMeterWithinRange(Plugin& p, uint32_t rangeStart, uint32_t rangeEnd, Meter meter) {
  if (!MapEditsAllowed(p) || rangeEnd <= rangeStart) return 1;
  // The undo point comes before the first change, the inner clear included.
  TakeUndoPoint(p, kLabelSetRangeMeter);
  BeginUndoSuppression(p);
  if (rangeEnd - rangeStart > 4) ClearMeterEntriesInRange(p, rangeStart + 2, rangeEnd - 2);

  const uint32_t savedNow = p.host.nowPosition;
  p.host.nowPosition = rangeStart;
  const CurrentMeasure ma = MeasureAtNow(p);
  p.host.nowPosition = rangeEnd;
  const CurrentMeasure mb = MeasureAtNow(p);
  const uint32_t a = ma.startTick, b = mb.startTick;
  TempoMap& map = p.time.map;

  if (b > a && mb.number > ma.number) {
    const uint32_t measures = mb.number - ma.number;
    TempoCursor c = FreshCursor(p);
    SeekByTick(p.time, a, c);
    const uint32_t n0 = c.numerator, d0 = c.denominator;
    const uint32_t nn = meter.numerator, dn = meter.denominator;
    const uint32_t f = d0 > dn ? d0 : dn;
    const uint32_t beatTicks = FloorTol(static_cast<double>(p.time.base.ticksPerQuarter) * 4 / static_cast<double>(f));

    bool ok = WriteMeterAt(p, a, 1, f, true) >= 0;  // the span becomes one-beat measures
    if (ok) {
      TempoCursor cb = FreshCursor(p);
      SeekByTick(p.time, b, cb);
      const TempoEntry& rowB = map.rows[cb.index];
      const bool meterChangeAtB = rowB.startTick == b && cb.index > 0 && !SameMeter(rowB, map.rows[cb.index - 1]);
      if (!meterChangeAtB) ok = WriteMeterAt(p, b, n0, d0, true) >= 0;  // the old meter resumes at b
    }
    if (ok) {
      const uint32_t oldBeats = n0 * (f / d0), newBeats = nn * (f / dn);
      uint32_t newB = b;
      if (oldBeats != newBeats) {
        // Whole beats at the end of the span: in its last one-beat measure.
        p.host.nowPosition = EventSampleFromTick(p, b) - 2;
        if (newBeats > oldBeats) {
          const uint32_t count = measures * (newBeats - oldBeats);
          InsertMeasuresAtNow(p, count);
          newB = b + count * beatTicks;
        } else {
          // The removed beats take their material with them (intended: the
          // measures keep their count and their bar lines).
          const uint32_t count = measures * (oldBeats - newBeats);
          DeleteMeasuresAtNow(p, count);
          newB = b - count * beatTicks;
        }
      }
      // The one-beat measures take the new meter, up to the entry at b.
      const int32_t rowA = WriteMeterAt(p, a, nn, dn, false);
      for (uint32_t i = static_cast<uint32_t>(rowA) + 1; rowA >= 0 && i < kTempoMapRows && !IsEndRow(map.rows[i]); ++i) {
        TempoEntry& e = map.rows[i];
        if (e.startTick >= newB || e.numerator != 1 || e.denominator != f) break;
        e.numerator = nn;
        e.denominator = dn;
      }
      RebuildFromTicks(p.time, p.time.base.ticksPerQuarter);
    }
  }
  RefreshEventSamples(p);
  RepairMeterEntries(p);
  p.host.nowPosition = savedNow;
  EndUndoSuppression(p);
  FinishMapCommand(p, {.redraw = true, .notifySession = true});
  return 0;
}

// ---------------------------------------------------------------------------
// Measure commands

int InsertMeasuresBefore(Plugin& p, uint32_t count) {
  if (!MapEditsAllowed(p) || count == 0) return 1;
  if (count > kMaxMeasureCount) count = kMaxMeasureCount;
  TakeUndoPoint(p, kLabelInsertMeasures);
  const CurrentMeasure m = MeasureAtNow(p);
  const uint32_t d = count * m.length;
  const bool markedOnly = AnyTrackMarked(p);
  // An entry exactly at the measure start stays and governs the new measures.
  InsertTicks(p, m.startTick, d, m.startTick + 1, ScopeOfMarks(markedOnly));
  if (!markedOnly) PublishTempoMap(p);
  FinishMeasureCommand(p);
  return 0;
}

int InsertMeasuresAfter(Plugin& p, uint32_t count) {
  if (!MapEditsAllowed(p) || count == 0) return 1;
  if (count > kMaxMeasureCount) count = kMaxMeasureCount;
  TakeUndoPoint(p, kLabelInsertMeasures);
  const CurrentMeasure m = MeasureAtNow(p);
  const uint32_t d = count * m.length;
  const bool markedOnly = AnyTrackMarked(p);
  // Events and entries from the end of the current measure on move together;
  // the new measures continue the current measure's segment.
  const uint32_t end = m.startTick + m.length;
  InsertTicks(p, end, d, end, ScopeOfMarks(markedOnly));
  if (!markedOnly) PublishTempoMap(p);
  FinishMeasureCommand(p);
  return 0;
}

int DeleteMeasures(Plugin& p, uint32_t count) {
  if (!MapEditsAllowed(p) || count == 0) return 1;
  if (count > kMaxMeasureCount) count = kMaxMeasureCount;
  const CurrentMeasure m = MeasureAtNow(p);
  const uint32_t d = count * m.length;
  TakeUndoPoint(p, kLabelDeleteMeasures);
  BeginUndoSuppression(p);
  const bool markedOnly = AnyTrackMarked(p);
  DeleteTicks(p, m.startTick, d, ScopeOfMarks(markedOnly));
  if (!markedOnly) PublishTempoMap(p);
  EndUndoSuppression(p);
  FinishMeasureCommand(p);
  return 0;
}

void InsertMeasuresAtNow(Plugin& p, uint32_t count) {
  if (count == 0) return;
  const CurrentMeasure m = MeasureAtNow(p);
  const uint32_t end = m.startTick + m.length;
  InsertTicks(p, end, count * m.length, end, TickSpanOptions{});
}

void DeleteMeasuresAtNow(Plugin& p, uint32_t count) {
  if (count == 0) return;
  BeginUndoSuppression(p);
  const CurrentMeasure m = MeasureAtNow(p);
  const uint64_t before = static_cast<uint64_t>(m.length) * (count - 1);
  const uint32_t s = before > m.startTick ? 0u : m.startTick - static_cast<uint32_t>(before);
  DeleteTicks(p, s, m.startTick + m.length - s, TickSpanOptions{});
  EndUndoSuppression(p);
}

// ---------------------------------------------------------------------------
// Prompting layer

namespace {

// The meter prompt; false when cancelled, empty or not a meter (the last
// shows "Incorrect Input Format!").
bool AskMeter(Plugin& p, const PromptPlace& place, const char* title, uint32_t num, uint32_t den, Meter* meter) {
  char initial[24];
  std::snprintf(initial, sizeof initial, "%u/%u", num, den);
  char answer[kMeterPromptMaxLength + 1];
  const PromptTexts texts{.title = title, .hint = kMeterPromptHint, .initial = initial, .maxLength = kMeterPromptMaxLength};
  if (!AskHostText(p, place, {.width = kMeterPromptWidth, .height = kMeterPromptHeight}, texts, answer)) {
    return false;
  }
  if (answer[0] == '\0') return false;
  if (!ParseMeter(answer, meter)) {
    ShowWarning(p, kIncorrectInputFormatText);
    return false;
  }
  return true;
}

uint32_t AskCount(Plugin& p, const PromptPlace& place, const char* title) {
  char initial[16];
  std::snprintf(initial, sizeof initial, "%u", p.meterCommands.measureCount);
  char answer[kCountPromptMaxLength + 1];
  const PromptTexts texts{
      .title = title, .hint = kMeasureCountHint, .initial = initial, .maxLength = kCountPromptMaxLength, .digitsOnly = true};
  if (!AskHostText(p, place, {.width = kCountPromptWidth, .height = kCountPromptHeight}, texts, answer)) {
    return 0;
  }
  const uint32_t count = ReadMeasureCount(answer);
  if (count != 0) p.meterCommands.measureCount = count;
  return count;
}

bool RangeOrWarn(Plugin& p, uint32_t rangeStart, uint32_t rangeEnd) {
  if (rangeEnd > rangeStart) return true;
  ShowWarning(p, kNoMarkedRangeText);
  return false;
}

}  // namespace

int AskSetDefaultMeter(Plugin& p, const PromptPlace& place) {
  if (!MapEditsAllowed(p)) return 1;
  Meter meter;
  const TempoEntry& r0 = p.time.map.rows[0];
  if (!AskMeter(p, place, kMeterPromptDefaultTitle, r0.numerator, r0.denominator, &meter)) return 1;
  return SetDefaultMeter(p, meter);
}

int AskSetMeterAtCurrentMeasure(Plugin& p, const PromptPlace& place) {
  if (!MapEditsAllowed(p)) return 1;
  Meter meter;
  if (!AskMeter(p, place, kMeterPromptTitle, p.time.base.hostNumerator, p.time.base.hostDenominator, &meter)) return 1;
  return SetMeterAtCurrentMeasure(p, meter);
}

int AskSetMeterWithinRange(Plugin& p, const PromptPlace& place, uint32_t rangeStart, uint32_t rangeEnd) {
  if (!MapEditsAllowed(p) || !RangeOrWarn(p, rangeStart, rangeEnd)) return 1;
  Meter meter;
  if (!AskMeter(p, place, kMeterPromptTitle, p.time.base.hostNumerator, p.time.base.hostDenominator, &meter)) return 1;
  return SetMeterWithinRange(p, rangeStart, rangeEnd, meter);
}

int AskClearMeterEntriesInRange(Plugin& p, uint32_t rangeStart, uint32_t rangeEnd) {
  if (!MapEditsAllowed(p) || !RangeOrWarn(p, rangeStart, rangeEnd)) return 1;
  return ClearMeterEntriesInRange(p, rangeStart, rangeEnd);
}

int AskRemoveTempoMeterEntriesInRange(Plugin& p, uint32_t rangeStart, uint32_t rangeEnd) {
  if (!MapEditsAllowed(p) || !RangeOrWarn(p, rangeStart, rangeEnd)) return 1;
  return RemoveTempoMeterEntriesInRange(p, rangeStart, rangeEnd, true);
}

int AskInsertMeasuresBefore(Plugin& p, const PromptPlace& place) {
  if (!MapEditsAllowed(p)) return 1;
  const uint32_t count = AskCount(p, place, kInsertCountTitle);
  return count == 0 ? 1 : InsertMeasuresBefore(p, count);
}

int AskInsertMeasuresAfter(Plugin& p, const PromptPlace& place) {
  if (!MapEditsAllowed(p)) return 1;
  const uint32_t count = AskCount(p, place, kInsertCountTitle);
  return count == 0 ? 1 : InsertMeasuresAfter(p, count);
}

int AskDeleteMeasures(Plugin& p, const PromptPlace& place) {
  if (!MapEditsAllowed(p)) return 1;
  const uint32_t count = AskCount(p, place, kDeleteCountTitle);
  return count == 0 ? 1 : DeleteMeasures(p, count);
}

// ---------------------------------------------------------------------------
// The time-signature menu

int RunMeterMenuCommand(Plugin& p, int32_t command, const PromptPlace& place, uint32_t rangeStart,
                        uint32_t rangeEnd) {
  switch (command) {
    case kMeterMenuSetDefault: return AskSetDefaultMeter(p, place);
    case kMeterMenuSetAtCurrentMeasure: return AskSetMeterAtCurrentMeasure(p, place);
    case kMeterMenuSetWithinRange: return AskSetMeterWithinRange(p, place, rangeStart, rangeEnd);
    case kMeterMenuClearInRange: return AskClearMeterEntriesInRange(p, rangeStart, rangeEnd);
    case kMeterMenuRemoveTempoMeterInRange: return AskRemoveTempoMeterEntriesInRange(p, rangeStart, rangeEnd);
    default: return 1;
  }
}

MenuList MeterMenu() {
  MenuList menu;
  menu.push_back(MenuCommand("Set Default Time Signature", kMeterMenuSetDefault));
  menu.push_back(MenuCommand("Set New Time Signature Entry At Current Measure", kMeterMenuSetAtCurrentMeasure));
  menu.push_back(MenuCommand("Set New Time Signature Entry Within Range", kMeterMenuSetWithinRange));
  menu.push_back(MenuSeparator());
  menu.push_back(MenuCommand("Clear Time Signature Entries Within Range", kMeterMenuClearInRange));
  menu.push_back(MenuCommand("Remove Tempo / Time Signature Entries Within Range", kMeterMenuRemoveTempoMeterInRange));
  return menu;
}
