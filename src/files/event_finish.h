// Restoring the track invariants after a file brought events in: sample
// order (stable) and note pairs (every sounding note one note-on and at most
// one note-off).
#pragma once

#include <cstdint>

struct Plugin;

// Stable sort of one track by sample; the end marker stays last.
void SortTrackEvents(Plugin& p, int32_t track);

// Pairs the notes of one track, which must be in sample order: a second
// note-on of a sounding note at the same sample is dropped together with one
// later note-off; at another sample the first note is ended one sample before
// (a note-off of velocity 64); note-offs of notes not sounding are dropped.
// Returns 1 when an insertion could not grow the array (the repair stops).
int RepairTrackNotePairs(Plugin& p, int32_t track);

// Both over all 128 tracks.
void RepairAllTracks(Plugin& p);
