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

#include "model/outcome.h"
#include "model/tick_source.h"
#include "model/track_store.h"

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
void SortTrack(TrackStore& store, int32_t track);

// For an array in sample order: every sounding note gets exactly one
// note-on and at most one note-off. A re-struck note is closed by a new
// note-off (velocity 64) one sample before the re-strike when there is room,
// placed before every event at the re-strike's sample; duplicate note-ons at
// one sample, the note-offs they leave over and note-offs without a note-on
// are removed. Inserted note-offs get their tick from `ticks` (one run).
// Stops where an insertion could not get memory.
void RepairNotePairs(TrackStore& store, const TickSource& ticks, int32_t track);
// RepairNotePairs on tracks 0 to 127.
void RepairAllNotePairs(TrackStore& store, const TickSource& ticks);

// Removes every event in [start, end]; notes crossing the borders are cut
// (a note-off at start - 1, or 0 when start is 0; a note-on at end + 1, both
// with the note's velocity and a tick from `ticks`; descending note order at
// each insertion point). kChanged when the track changed, kUnchanged when
// nothing changed (empty range, empty track, nothing there), kOutOfMemory
// when an insertion could not get memory (the insertions made so far stay;
// the caller shows kAllocationTroubleText).
Outcome DeleteRange(TrackStore& store, const TickSource& ticks, int32_t track, uint32_t start,
                    uint32_t end);

// Removes the non-note events in [start, end] that pass the filter: status
// kAnyValue or equal to the event's status, and for controllers (0xB0)
// controller kAnyValue or equal to data1. kChanged when at least one event
// was removed, else kUnchanged.
Outcome DeleteDataRange(TrackStore& store, int32_t track, uint32_t start, uint32_t end, int32_t status,
                        int32_t controller);

// Moves every event in [start, end] later by `amount` (capped at
// kMaxEditSample) or earlier (clamped at 0). Ticks are not changed and the
// array is not re-sorted.
enum class ShiftDirection : uint8_t { kLater, kEarlier };
void ShiftRange(TrackStore& store, int32_t track, uint32_t start, uint32_t end, uint32_t amount,
                ShiftDirection direction);
