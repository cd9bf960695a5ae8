// Event-list maintenance: the operations that bring a track array back into
// its invariants after edits (sorted by sample, note pairs consistent) and
// the range operations that remove or shift events without leaving broken
// notes. Window thread (or the recording merge after a run), no lock.
//
// Every operation works on one store track; the index kCurrentRowTrack (-1)
// means the track of the current row (rowOrder[currentRow]). An index that
// names no track (no current row, out of range) does nothing.
// Positions are host-timeline samples; start and end are both inclusive.
#pragma once

#include <cstdint>

#include "model/track_store.h"

struct Plugin;

inline constexpr int32_t kCurrentRowTrack = -1;
// Filter value of DeleteDataRange meaning "any".
inline constexpr int32_t kAnyValue = -1;

// The store track an operation works on: `track` itself, or for
// kCurrentRowTrack the current row's track; -1 when there is none.
int32_t ResolveTrack(const TrackStore& store, int32_t track);

// Stable sort by sample (equal samples keep their order); the end marker is
// rewritten after the last event. Runs in O(n + k log k) when only the last
// k events are out of place.
void SortEvents(EventArray& array);
void SortTrack(Plugin& p, int32_t track);

// For an array in sample order: every sounding note gets exactly one
// note-on and at most one note-off. A re-struck note is closed by a new
// note-off (velocity 64) one sample before the re-strike when there is room,
// placed before every event at the re-strike's sample; duplicate note-ons at
// one sample, the note-offs they leave over and note-offs without a note-on
// are removed. Inserted note-offs get their tick from the tempo map. Stops
// where an insertion could not get memory.
void RepairNotePairs(Plugin& p, int32_t track);
// RepairNotePairs on tracks 0 to 127.
void RepairAllNotePairs(Plugin& p);

// Removes every event in [start, end]; notes crossing the borders are cut
// (a note-off at start - 1, or 0 when start is 0; a note-on at end + 1, both
// with the note's velocity and a tick from the map; descending note order at
// each insertion point). Returns 0 when the track changed, 1 when nothing
// changed (empty range, empty track, nothing there) or when an insertion
// could not get memory ("Midi Tessarin Trouble Allocating Edl Buffers!" is
// then shown and the insertions made so far stay).
int DeleteRange(Plugin& p, int32_t track, uint32_t start, uint32_t end);

// Removes the non-note events in [start, end] that pass the filter: status
// kAnyValue or equal to the event's status, and for controllers (0xB0)
// controller kAnyValue or equal to data1. Returns 0 when at least one event
// was removed, else 1.
int DeleteDataRange(Plugin& p, int32_t track, uint32_t start, uint32_t end, int32_t status,
                    int32_t controller);

// Moves every event in [start, end] later by `amount` (capped at
// kMaxEditSample) or earlier (clamped at 0). Ticks are not changed and the
// array is not re-sorted.
void ShiftRange(Plugin& p, int32_t track, uint32_t start, uint32_t end, uint32_t amount, bool earlier);
