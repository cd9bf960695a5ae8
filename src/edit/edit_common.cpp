/*
 * Supplies the shared steps of note and range editing: grid lengths, snapping, capped position
 * moves, note pairing, and the upkeep of a track and its active note. EditClockScope prepares the
 * clock and grid length that grid snapping reads. RestoreTrackInvariants sorts a track and then
 * repairs its pairs; because a re-sort can move events, RefreshActiveNote afterwards finds the
 * active note by its highlight instead of its old index. FinishEdit then announces the change.
 */
#include "edit/edit_common.h"

#include "edit/edit_clock.h"
#include "model/event_list.h"
#include "timebase/map_ticks.h"
#include "host/fx_record.h"
#include "timebase/tempo_map.h"

namespace {

// Note lengths of the grid-note codes in quarter notes; index = code.
constexpr double kGridFactors[22] = {
    0.0,                                                     // (no code 0)
    4.0,       2.0,       1.0,       0.5,       0.25,       0.125,      0.0625,
    6.0,       3.0,       1.5,       0.75,      0.375,      0.1875,     0.09375,
    8.0 / 3.0, 4.0 / 3.0, 2.0 / 3.0, 1.0 / 3.0, 1.0 / 6.0,  1.0 / 12.0, 1.0 / 24.0,
};

}  // namespace

// Codes 1 to 7 halve from four quarters down, 8 to 14 are those lengths times 1.5, and 15 to 21
// times 2/3. At 480 ticks per quarter, code 12 gives 480 * 0.375 = 180. The range test also guards
// the table index.
int32_t GridTicksForCode(uint32_t ticksPerQuarter, int32_t code) {
  if (code < 1 || code > 21) return kNoGrid;
  const double q = ticksPerQuarter;
  if (code == 3) return static_cast<int32_t>(FloorTol(q));
  return static_cast<int32_t>(FloorTol(q * kGridFactors[code]));
}

int32_t GridTicks(const TimeState& time, const EditState& edit) {
  return GridTicksForCode(time.base.ticksPerQuarter, edit.gridNote);
}

// Without a working counter the result is 0, even when 0 lies outside lo..hi.
int8_t RandomInRange(const Platform& platform, int8_t lo, int8_t hi) {
  if (platform.counterFrequency == nullptr || platform.counter == nullptr) return 0;
  if (platform.counterFrequency(platform.context) == 0) return 0;
  if (lo >= hi) return lo;  // no range to land in; the loops below would not end
  const uint32_t count = static_cast<uint32_t>(platform.counter(platform.context));
  // Signed 8-bit arithmetic that wraps around, as the bytes are.
  int8_t e = static_cast<int8_t>(static_cast<uint8_t>((count ^ (count << 1)) & 0xFFu));
  // Stepping by hi - lo cannot jump over the range while that span fits a signed byte. With lo -5,
  // hi 5 and count 100, the mixed byte 0xAC is -84, and eight steps of 10 bring it to -4.
  const int8_t step = static_cast<int8_t>(static_cast<uint8_t>(hi - lo));
  while (e < lo) e = static_cast<int8_t>(static_cast<uint8_t>(e + step));
  while (e > hi) e = static_cast<int8_t>(static_cast<uint8_t>(e - step));
  return e;
}

bool EditingAllowedNow(const EditContext& c) { return EditingAllowed(c.transportMode); }

int32_t ActiveNoteTrack(const TrackStore& store, const EditState& edit) {
  const ActiveNote& a = edit.activeNote;
  if (a.note == kNoNote || !IsValidTrack(a.track)) return -1;
  if (store.tracks[a.track].count == 0 || store.tracks[a.track].events == nullptr) return -1;
  return a.track;
}

// Only the note number is compared, so for on 60, on 60, off 60, off 60 both note-ons find the
// first note-off. Unique pairs therefore need a track without overlaps.
int32_t FindNoteOff(const EventArray& a, int32_t onIndex) {
  if (onIndex < 0 || static_cast<uint32_t>(onIndex) >= a.count) return kNoIndex;
  const uint8_t note = a.events[onIndex].data1;
  for (uint32_t i = static_cast<uint32_t>(onIndex) + 1; i < a.count; ++i) {
    const SeqEvent& e = a.events[i];
    if (IsNoteOff(e) && e.data1 == note) return static_cast<int32_t>(i);
  }
  return kNoIndex;
}

// Only the outermost scope loads the clock. A nested one keeps the segments and grid length
// already there, so a grid note changed inside a scope takes effect with the next outermost scope.
EditClockScope::EditClockScope(EditState& edit, TimeState& time) : clock(edit.clock), outer(!edit.clock.active) {
  if (!outer) return;
  clock.bySample = time.cursor;  // carries the resolution
  LoadSegment(time, 0, clock.bySample);
  // Both cursors start on segment 0 and then move independently, one for lookups by sample and one
  // by tick.
  clock.byTick = clock.bySample;
  clock.gridTicks = GridTicksForCode(time.base.ticksPerQuarter, edit.gridNote);
  clock.active = true;
}

// An inner scope must leave the clock active, because the outer one is still using it.
EditClockScope::~EditClockScope() {
  if (outer) clock.active = false;
}

uint32_t MoveSample(uint32_t sample, uint32_t amount, bool earlier) {
  if (earlier) return amount < sample ? sample - amount : 0;
  // The sum is taken in 64 bits so that it reaches the cap instead of wrapping to a small
  // position.
  const uint64_t later = static_cast<uint64_t>(sample) + amount;
  return later > kMaxEditSample ? kMaxEditSample : static_cast<uint32_t>(later);
}

uint32_t MoveTick(uint32_t tick, uint32_t amount, bool earlier) {
  if (earlier) return amount < tick ? tick - amount : 0;
  const uint64_t later = static_cast<uint64_t>(tick) + amount;
  // The cap stays one below the largest 32-bit value, so tick + 1, as TickLengthAt computes it,
  // does not wrap to 0.
  return later > 0xFFFFFFFEu ? 0xFFFFFFFEu : static_cast<uint32_t>(later);
}

uint32_t TickLengthAt(EditContext& c, uint32_t tick) {
  const uint32_t a = EditSampleFromTick(c, tick);
  const uint32_t b = EditSampleFromTick(c, tick + 1);
  // Neighbouring ticks can fall on the same sample; the result is then 1, so callers never get a
  // zero length.
  return b > a ? b - a : 1;
}

bool HasOverlappingNotes(const EventArray& a) {
  bool sounding[256] = {};
  for (uint32_t i = 0; i < a.count; ++i) {
    const SeqEvent& e = a.events[i];
    const bool on = IsNoteOn(e);
    if (!on && !IsNoteOff(e)) continue;
    if (on && sounding[e.data1]) return true;
    // A stray note-off just leaves its number silent, while a note-on that never ended makes the
    // next one of that number count as an overlap.
    sounding[e.data1] = on;
  }
  return false;
}

void SortTrack(EditContext& c, int32_t track) { SortTrack(c.store, track); }

void RepairNotePairs(EditContext& c, int32_t track) {
  MapTicks ticks = MakeMapTicks(c.time, c.sequenceStartOffset);
  RepairNotePairs(c.store, AsTickSource(ticks), track);
}

Outcome DeleteRange(EditContext& c, int32_t track, uint32_t start, uint32_t end) {
  MapTicks ticks = MakeMapTicks(c.time, c.sequenceStartOffset);
  const Outcome o = DeleteRange(c.store, AsTickSource(ticks), track, start, end);
  if (o == Outcome::kOutOfMemory) ShowWarning(c.host, kAllocationTroubleText);
  return o;
}

// The order matters: pairing goes by array order, so the events must be in time order first.
void RestoreTrackInvariants(EditContext& c, int32_t track) {
  SortTrack(c, track);
  RepairNotePairs(c, track);
}

void RemoveEventAt(TrackStore& store, int32_t track, uint32_t index) {
  EventArray& a = store.tracks[track];
  if (index >= a.count) return;
  // The last pass copies the slot at `count`, which holds the end marker, so the array must have
  // one slot more than `count`. The test above keeps the marker itself from being removed.
  for (uint32_t i = index; i < a.count; ++i) a.events[i] = a.events[i + 1];  // end marker included
  --a.count;
}

int32_t RowOfTrack(const TrackStore& store, int32_t track) {
  for (int32_t r = 0; r < kRowCount; ++r)
    if (store.rowOrder[r] == track) return r;
  return -1;
}

int32_t TrackOfRow(const TrackStore& store, int32_t row) {
  if (row < 0 || row >= kRowCount) return -1;
  const int32_t t = store.rowOrder[row];
  return IsValidTrack(t) ? t : -1;
}

// In select mode the flags stay untouched. Otherwise every event flagged as active is cleared, not
// just the indexed pair, so stale indices do no harm. The track, positions and velocities keep
// their old values; `note` tells whether they count.
void ClearActiveNote(EditContext& c) {
  ActiveNote& a = c.edit.activeNote;
  if (a.note != kNoNote && IsValidTrack(a.track) && !c.edit.selectMode) {
    EventArray& arr = c.store.tracks[a.track];
    for (uint32_t i = 0; i < arr.count; ++i)
      if (arr.events[i].flags == kFlagActiveNote) arr.events[i].flags = kFlagNone;
  }
  a.note = kNoNote;
  a.onIndex = kNoIndex;
  a.offIndex = kNoIndex;
}

// Searches by flag, not by note number, so it still works after a pitch change. If no note-on
// carries the highlight, the stored values stay as they were.
void RefreshActiveNote(EditContext& c) {
  ActiveNote& a = c.edit.activeNote;
  if (a.note == kNoNote || !IsValidTrack(a.track)) return;
  const EventArray& arr = c.store.tracks[a.track];
  for (uint32_t i = 0; i < arr.count; ++i) {
    const SeqEvent& on = arr.events[i];
    if (!IsNoteOn(on) || on.flags != kFlagActiveNote) continue;
    a.onIndex = static_cast<int32_t>(i);
    a.onSample = static_cast<int32_t>(on.sample);
    a.onVelocity = on.data2;
    a.note = on.data1;
    a.offIndex = FindNoteOff(arr, a.onIndex);
    // Without a note-off, offSample and offVelocity keep earlier values, so check offIndex before
    // using them.
    if (a.offIndex != kNoIndex) {
      a.offSample = static_cast<int32_t>(arr.events[a.offIndex].sample);
      a.offVelocity = arr.events[a.offIndex].data2;
    }
    return;
  }
}

void RequestEditRedraw(EditContext& c) { RequestRowRedraw(c.host); }

void FinishEdit(EditContext& c) {
  RequestEditRedraw(c);
  NotifySessionChanged(c.host);
}

uint32_t SnapWithHost(EditContext& c, uint32_t sample, int32_t lean) { return SnapToHostGrid(c.host, sample, lean); }

// Opens its own scope so that a single call works alone; inside a command's scope it nests and
// reuses the loaded segments. A grid length of 0 or less returns the position unchanged.
uint32_t SnapToGridTicks(EditContext& c, uint32_t sample, int32_t lean) {
  EditClockScope scope(c);
  const int32_t g = c.edit.clock.gridTicks;
  if (g <= 0) return sample;
  return SnapOnClock(c.edit.clock, c.time, c.sequenceStartOffset, GridDivider(static_cast<uint32_t>(g)), sample,
                     lean)
      .sample;
}

// The snap holds a plain function pointer, so its lambda captures nothing and gets the context
// back through the void pointer.
EditSnap HostSnap(EditContext& c) {
  return EditSnap{.context = &c,
                  .snap = [](void* context, uint32_t sample, int32_t lean) {
                    return SnapWithHost(*static_cast<EditContext*>(context), sample, lean);
                  },
                  .gridTicks = false};
}

EditSnap GridTicksSnap(EditContext& c) {
  return EditSnap{.context = &c,
                  .snap = [](void* context, uint32_t sample, int32_t lean) {
                    return SnapToGridTicks(*static_cast<EditContext*>(context), sample, lean);
                  },
                  .gridTicks = true};
}

EditSnap DefaultSnap(EditContext& c) { return HostAttached(c.host) ? HostSnap(c) : GridTicksSnap(c); }
