#include "edit/edit_common.h"

#include "edit/edit_clock.h"
#include "host/host_services.h"
#include "host/plugin.h"
#include "host/store_edits.h"
#include "model/event_list.h"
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

int32_t GridTicksForCode(uint32_t ticksPerQuarter, int32_t code) {
  if (code < 1 || code > 21) return kNoGrid;
  const double q = ticksPerQuarter;
  if (code == 3) return static_cast<int32_t>(FloorTol(q));
  return static_cast<int32_t>(FloorTol(q * kGridFactors[code]));
}

int32_t GridTicks(const Plugin& p) { return GridTicksForCode(p.time.base.ticksPerQuarter, p.edit.gridNote); }

int8_t RandomInRange(const Plugin& p, int8_t lo, int8_t hi) {
  if (p.platform.counterFrequency == nullptr || p.platform.counter == nullptr) return 0;
  if (p.platform.counterFrequency(p.platform.context) == 0) return 0;
  if (lo >= hi) return lo;  // no range to land in; the loops below would not end
  const uint32_t c = static_cast<uint32_t>(p.platform.counter(p.platform.context));
  // Signed 8-bit arithmetic that wraps around, as the bytes are.
  int8_t e = static_cast<int8_t>(static_cast<uint8_t>((c ^ (c << 1)) & 0xFFu));
  const int8_t step = static_cast<int8_t>(static_cast<uint8_t>(hi - lo));
  while (e < lo) e = static_cast<int8_t>(static_cast<uint8_t>(e + step));
  while (e > hi) e = static_cast<int8_t>(static_cast<uint8_t>(e - step));
  return e;
}

bool EditingAllowedNow(const Plugin& p) { return EditingAllowed(p.host.transportMode); }

int32_t ActiveNoteTrack(const Plugin& p) {
  const ActiveNote& a = p.edit.activeNote;
  if (a.note == kNoNote || !IsValidTrack(a.track)) return -1;
  if (p.store.tracks[a.track].count == 0 || p.store.tracks[a.track].events == nullptr) return -1;
  return a.track;
}

int32_t FindNoteOff(const EventArray& a, int32_t onIndex) {
  if (onIndex < 0 || static_cast<uint32_t>(onIndex) >= a.count) return kNoIndex;
  const uint8_t note = a.events[onIndex].data1;
  for (uint32_t i = static_cast<uint32_t>(onIndex) + 1; i < a.count; ++i) {
    const SeqEvent& e = a.events[i];
    if (IsNoteOff(e) && e.data1 == note) return static_cast<int32_t>(i);
  }
  return kNoIndex;
}

EditClockScope::EditClockScope(Plugin& p) : plugin(p), outer(!p.edit.clock.active) {
  if (!outer) return;
  EditClock& clock = p.edit.clock;
  clock.bySample = p.time.cursor;  // carries the resolution
  LoadSegment(p.time, 0, clock.bySample);
  clock.byTick = clock.bySample;
  clock.gridTicks = GridTicks(p);
  clock.active = true;
}

EditClockScope::~EditClockScope() {
  if (outer) plugin.edit.clock.active = false;
}

uint32_t MoveSample(uint32_t sample, uint32_t amount, bool earlier) {
  if (earlier) return amount < sample ? sample - amount : 0;
  const uint64_t later = static_cast<uint64_t>(sample) + amount;
  return later > kMaxEditSample ? kMaxEditSample : static_cast<uint32_t>(later);
}

uint32_t MoveTick(uint32_t tick, uint32_t amount, bool earlier) {
  if (earlier) return amount < tick ? tick - amount : 0;
  const uint64_t later = static_cast<uint64_t>(tick) + amount;
  return later > 0xFFFFFFFEu ? 0xFFFFFFFEu : static_cast<uint32_t>(later);
}

uint32_t TickLengthAt(Plugin& p, uint32_t tick) {
  const uint32_t a = EditSampleFromTick(p, tick);
  const uint32_t b = EditSampleFromTick(p, tick + 1);
  return b > a ? b - a : 1;
}

bool HasOverlappingNotes(const EventArray& a) {
  bool sounding[256] = {};
  for (uint32_t i = 0; i < a.count; ++i) {
    const SeqEvent& e = a.events[i];
    const bool on = IsNoteOn(e);
    if (!on && !IsNoteOff(e)) continue;
    if (on && sounding[e.data1]) return true;
    sounding[e.data1] = on;
  }
  return false;
}

void RestoreTrackInvariants(Plugin& p, int32_t track) {
  SortTrack(p, track);
  RepairNotePairs(p, track);
}

void RemoveEventAt(TrackStore& store, int32_t track, uint32_t index) {
  EventArray& a = store.tracks[track];
  if (index >= a.count) return;
  for (uint32_t i = index; i < a.count; ++i) a.events[i] = a.events[i + 1];  // end marker included
  --a.count;
}

int32_t RowOfTrack(const Plugin& p, int32_t track) {
  for (int32_t r = 0; r < kRowCount; ++r)
    if (p.store.rowOrder[r] == track) return r;
  return -1;
}

int32_t TrackOfRow(const Plugin& p, int32_t row) {
  if (row < 0 || row >= kRowCount) return -1;
  const int32_t t = p.store.rowOrder[row];
  return IsValidTrack(t) ? t : -1;
}

void ClearActiveNote(Plugin& p) {
  ActiveNote& a = p.edit.activeNote;
  if (a.note != kNoNote && IsValidTrack(a.track) && !p.edit.selectMode) {
    EventArray& arr = p.store.tracks[a.track];
    for (uint32_t i = 0; i < arr.count; ++i)
      if (arr.events[i].flags == kFlagActiveNote) arr.events[i].flags = kFlagNone;
  }
  a.note = kNoNote;
  a.onIndex = kNoIndex;
  a.offIndex = kNoIndex;
}

void RefreshActiveNote(Plugin& p) {
  ActiveNote& a = p.edit.activeNote;
  if (a.note == kNoNote || !IsValidTrack(a.track)) return;
  const EventArray& arr = p.store.tracks[a.track];
  for (uint32_t i = 0; i < arr.count; ++i) {
    const SeqEvent& on = arr.events[i];
    if (!IsNoteOn(on) || on.flags != kFlagActiveNote) continue;
    a.onIndex = static_cast<int32_t>(i);
    a.onSample = static_cast<int32_t>(on.sample);
    a.onVelocity = on.data2;
    a.note = on.data1;
    a.offIndex = FindNoteOff(arr, a.onIndex);
    if (a.offIndex != kNoIndex) {
      a.offSample = static_cast<int32_t>(arr.events[a.offIndex].sample);
      a.offVelocity = arr.events[a.offIndex].data2;
    }
    return;
  }
}

void RequestEditRedraw(Plugin& p) { Notify(p, &WindowNotices::redrawMultitrack); }

void FinishEdit(Plugin& p) {
  RequestEditRedraw(p);
  NotifySessionChanged(p);
}

void SetHostGridSnap(Plugin& p, bool on, int32_t gridNote) {
  if (p.host.record == nullptr) return;
  p.host.record->svcValue1 = on ? 2 : -1;
  p.host.record->svcValue2 = on ? gridNote : -1;
  SendHostService(p, kSvcSetGridSnap, on ? 1 : 0);
}

uint32_t SnapWithHost(Plugin& p, uint32_t sample, int32_t lean) { return SnapToHostGrid(p, sample, lean); }

uint32_t SnapToGridTicks(Plugin& p, uint32_t sample, int32_t lean) {
  EditClockScope scope(p);
  const int32_t g = p.edit.clock.gridTicks;
  if (g <= 0) return sample;
  return SnapOnClock(p.edit.clock, p.time, p.host.sequenceStartOffset, GridDivider(static_cast<uint32_t>(g)), sample,
                     lean)
      .sample;
}

SnapFunction DefaultSnap(const Plugin& p) { return p.host.record != nullptr ? SnapWithHost : SnapToGridTicks; }
