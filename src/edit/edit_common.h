// Helpers shared by the note edits and the range operations: the grid
// length, the random source, the pairing rule, position moves that keep both
// time stamps consistent, and the common ending of an edit.
//
// Window thread only; nothing here takes a lock (editing runs only while the
// transport is stopped or in live mode).
#pragma once

#include <cstdint>

#include "edit/edit_context.h"
#include "edit/edit_state.h"
#include "model/outcome.h"
#include "model/seq_event.h"
#include "model/track_store.h"

// How a velocity value applies: set, offset, or scale in percent.
enum VelocityMode : int32_t { kVelocitySet = 0, kVelocityOffset = 1, kVelocityScale = 2 };

// Grid length in ticks of the current grid note (codes 1..21), or kNoGrid.
int32_t GridTicks(const TimeState& time, const EditState& edit);
inline int32_t GridTicks(const EditContext& c) { return GridTicks(c.time, c.edit); }
// The same for any grid-note code.
int32_t GridTicksForCode(uint32_t ticksPerQuarter, int32_t code);

// A signed byte in lo..hi from the high-resolution counter; 0 when the system
// has none. The settings prompts keep lo below hi.
int8_t RandomInRange(const Platform& platform, int8_t lo, int8_t hi);
inline int8_t RandomInRange(const EditContext& c, int8_t lo, int8_t hi) { return RandomInRange(c.platform, lo, hi); }

// Editing is allowed while the transport is stopped (0) or in live mode (6).
bool EditingAllowedNow(const EditContext& c);

// The active note's track when there is an active note and its track holds
// events, else -1.
int32_t ActiveNoteTrack(const TrackStore& store, const EditState& edit);
inline int32_t ActiveNoteTrack(const EditContext& c) { return ActiveNoteTrack(c.store, c.edit); }

// Selected for the note edits: the active note (1) or a select-mode note (2).
inline bool IsSelectedForEdit(const SeqEvent& e) {
  return e.flags == kFlagActiveNote || e.flags == kFlagSelected;
}

// The pairing rule: the first note-off after `onIndex` (in array order)
// with the note-on's note number; kNoIndex when the note has none.
int32_t FindNoteOff(const EventArray& a, int32_t onIndex);

// Later adds (capped at kMaxEditSample); earlier subtracts, giving 0 when the
// amount is not smaller than the position.
uint32_t MoveSample(uint32_t sample, uint32_t amount, bool earlier);
uint32_t MoveTick(uint32_t tick, uint32_t amount, bool earlier);

// Keeps the edit clock's segments for one command; nests.
// Takes anything that holds the edit state and the tempo state as `edit`
// and `time` (an EditContext, or the plug-in state).
struct EditClockScope {
  template <typename State>
  explicit EditClockScope(State& s) : EditClockScope(s.edit, s.time) {}
  EditClockScope(EditState& edit, TimeState& time);
  ~EditClockScope();
  EditClockScope(const EditClockScope&) = delete;
  EditClockScope& operator=(const EditClockScope&) = delete;
  EditClock& clock;
  bool outer;
};

// EditTickFromSample, EditSampleFromTick, SetEventSample and SetEventTick:
// edit/edit_clock.h.

// Samples of one tick at `tick` in the segment that holds it (at least 1).
uint32_t TickLengthAt(EditContext& c, uint32_t tick);

inline int32_t LimitVelocity(int32_t v) { return v <= 0 ? 1 : (v >= 128 ? 127 : v); }
inline int32_t LimitPitch(int32_t n) { return n < 0 ? 0 : (n > 127 ? 127 : n); }

// True when a note-on of some number comes while a note of that number
// still sounds (in array order), which RepairNotePairs resolves.
bool HasOverlappingNotes(const EventArray& a);

// The event-list operations on the context's store, with its tempo map for
// the ticks of inserted events; DeleteRange shows the allocation warning on
// kOutOfMemory.
void SortTrack(EditContext& c, int32_t track);
void RepairNotePairs(EditContext& c, int32_t track);
Outcome DeleteRange(EditContext& c, int32_t track, uint32_t start, uint32_t end);

// Sort by sample, then repair note pairs.
void RestoreTrackInvariants(EditContext& c, int32_t track);

// Removes the event in slot `index`; the array closes up, the end marker
// moves with it.
void RemoveEventAt(TrackStore& store, int32_t track, uint32_t index);

// The first row showing `track`, or -1.
int32_t RowOfTrack(const TrackStore& store, int32_t track);
inline int32_t RowOfTrack(const EditContext& c, int32_t track) { return RowOfTrack(c.store, track); }
// The track shown on `row`, or -1 for a row outside 0..127.
int32_t TrackOfRow(const TrackStore& store, int32_t row);
inline int32_t TrackOfRow(const EditContext& c, int32_t row) { return TrackOfRow(c.store, row); }

// The active note is gone (note -1, onIndex -1); its highlight is removed.
void ClearActiveNote(EditContext& c);
// After a re-sort: finds the highlighted note-on (flags 1) on the active
// note's track again and refreshes the indices, positions and velocities.
void RefreshActiveNote(EditContext& c);

// Asks the windows to redraw the multitrack rows (nothing without windows).
void RequestEditRedraw(EditContext& c);
// Redraw, then host service 23.
void FinishEdit(EditContext& c);

// How a position is snapped to the grid: the host's grid (service 32), or,
// without a host, the grid of GridTicks. `gridTicks` marks the second, whose
// lines the range quantize may compute itself.
struct EditSnap {
  void* context = nullptr;
  uint32_t (*snap)(void* context, uint32_t sample, int32_t lean) = nullptr;
  bool gridTicks = false;
};
inline uint32_t Snap(const EditSnap& s, uint32_t sample, int32_t lean) {
  return s.snap != nullptr ? s.snap(s.context, sample, lean) : sample;
}
uint32_t SnapWithHost(EditContext& c, uint32_t sample, int32_t lean);
// Grid lines every GridTicks from tick 0. The lean is the percent of the
// grid interval beyond which a position goes to the later line: 50 plain,
// 70 earlier, 30 later.
uint32_t SnapToGridTicks(EditContext& c, uint32_t sample, int32_t lean);
// The two snaps over `c` (valid while `c` lives), and the host's while a
// host is attached, otherwise SnapToGridTicks.
EditSnap HostSnap(EditContext& c);
EditSnap GridTicksSnap(EditContext& c);
EditSnap DefaultSnap(EditContext& c);
