// The pieces of the recording merge that work on event lists alone: turning
// a take into the events a track receives (note-ons of velocity 0 made
// note-offs, notes closed at the punch borders, sample order), spreading a
// multi-mode take over its tracks, and merging a sorted take into a sorted
// track in one pass. Window thread (or the stop processing when there is no
// window), no lock.
#pragma once

#include <cstdint>
#include <vector>

#include "model/track_store.h"

inline constexpr uint8_t kHeldAtPunchInVelocity = 100;
inline constexpr uint8_t kNoteOffFromZeroVelocity = 64;

// Turns the recorded events of one track into what it receives, in stable
// sample order:
// - a note-on with velocity 0 becomes a note-off with velocity 64;
// - a note-off of a note that is not sounding (held when recording began)
//   gets a note-on with velocity 100 at min(punchIn, noteOff - 1), or at the
//   note-off's own sample when that is 0, placed before it;
// - a note still sounding at the end gets a note-off with its velocity at
//   max(punchOut, noteOn + 1), capped at kMaxEditSample.
// The events' status bytes must already have their channel cleared.
void CloseTakeNotes(std::vector<SeqEvent>& take, uint32_t punchIn, uint32_t punchOut);

// Multi mode: every event goes to track target + its channel, with the
// channel cleared; events for tracks beyond 127 are dropped (counted in
// `dropped`). perTrack[i] receives the events of track target + i.
void DistributeMultiTake(const SeqEvent* events, uint32_t count, int32_t target,
                         std::vector<SeqEvent> (&perTrack)[16], uint32_t& dropped);

// Merges `take` (in sample order) into a track in sample order, in place and
// in one pass from the end: at equal samples the track's own events stay
// first, as a stable sort of the appended take would leave them. Makes room
// for count + take + 10 events first; returns 1 (track unchanged) when it
// cannot.
int MergeSortedTake(TrackStore& store, int32_t track, const std::vector<SeqEvent>& take);
