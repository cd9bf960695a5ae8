// Helpers shared by the note edits and the range operations: the grid
// length, the random source, the pairing rule, position moves that keep both
// time stamps consistent, and the common ending of an edit.
//
// Window thread only; nothing here takes a lock (editing runs only while the
// transport is stopped or in live mode).
#pragma once

#include <cstdint>

#include "edit/edit_state.h"
#include "model/seq_event.h"
#include "model/track_store.h"

struct Plugin;

// How a velocity value applies: set, offset, or scale in percent.
enum VelocityMode : int32_t { kVelocitySet = 0, kVelocityOffset = 1, kVelocityScale = 2 };

// Grid length in ticks of the current grid note (codes 1..21), or kNoGrid.
int32_t GridTicks(const Plugin& p);
// The same for any grid-note code.
int32_t GridTicksForCode(uint32_t ticksPerQuarter, int32_t code);

// A signed byte in lo..hi from the high-resolution counter; 0 when the system
// has none. The settings prompts keep lo below hi.
int8_t RandomInRange(const Plugin& p, int8_t lo, int8_t hi);

// Editing is allowed while the transport is stopped (0) or in live mode (6).
bool EditingAllowedNow(const Plugin& p);

// The active note's track when there is an active note and its track holds
// events, else -1.
int32_t ActiveNoteTrack(const Plugin& p);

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
struct EditClockScope {
  explicit EditClockScope(Plugin& p);
  ~EditClockScope();
  EditClockScope(const EditClockScope&) = delete;
  EditClockScope& operator=(const EditClockScope&) = delete;
  Plugin& plugin;
  bool outer;
};

// EditTickFromSample, EditSampleFromTick, SetEventSample and SetEventTick:
// edit/edit_clock.h.

// Samples of one tick at `tick` in the segment that holds it (at least 1).
uint32_t TickLengthAt(Plugin& p, uint32_t tick);

inline int32_t LimitVelocity(int32_t v) { return v <= 0 ? 1 : (v >= 128 ? 127 : v); }
inline int32_t LimitPitch(int32_t n) { return n < 0 ? 0 : (n > 127 ? 127 : n); }

// True when a note-on of some number comes while a note of that number
// still sounds (in array order), which RepairNotePairs resolves.
bool HasOverlappingNotes(const EventArray& a);

// Sort by sample, then repair note pairs.
void RestoreTrackInvariants(Plugin& p, int32_t track);

// Removes the event in slot `index`; the array closes up, the end marker
// moves with it.
void RemoveEventAt(TrackStore& store, int32_t track, uint32_t index);

// The first row showing `track`, or -1.
int32_t RowOfTrack(const Plugin& p, int32_t track);
// The track shown on `row`, or -1 for a row outside 0..127.
int32_t TrackOfRow(const Plugin& p, int32_t row);

// The active note is gone (note -1, onIndex -1); its highlight is removed.
void ClearActiveNote(Plugin& p);
// After a re-sort: finds the highlighted note-on (flags 1) on the active
// note's track again and refreshes the indices, positions and velocities.
void RefreshActiveNote(Plugin& p);

// Asks the windows to redraw the multitrack rows (nothing without windows).
void RequestEditRedraw(Plugin& p);
// Redraw, then host service 23.
void FinishEdit(Plugin& p);

// Service 33: the host's grid snap on with a grid-note code, or off.
void SetHostGridSnap(Plugin& p, bool on, int32_t gridNote);

// How a position is snapped to the grid: the host's grid (service 32), or,
// without a host, the grid of GridTicks.
using SnapFunction = uint32_t (*)(Plugin& p, uint32_t sample, int32_t lean);
uint32_t SnapWithHost(Plugin& p, uint32_t sample, int32_t lean);
// Grid lines every GridTicks from tick 0. The lean is the percent of the
// grid interval beyond which a position goes to the later line: 50 plain,
// 70 earlier, 30 later.
uint32_t SnapToGridTicks(Plugin& p, uint32_t sample, int32_t lean);
// The host's snap while a host is attached, otherwise SnapToGridTicks.
SnapFunction DefaultSnap(const Plugin& p);
