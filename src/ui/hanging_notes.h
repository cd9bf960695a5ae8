// Notes that still sound at the end of their track (a note-on without a
// note-off). They are hit and drawn as running on; the edit that gives one
// an end inserts its note-off.
//
// Window thread only; no lock.
#pragma once

#include <cstdint>

struct Plugin;

// "_QVX-Change-Note-Duration" for an active note without a note-off: a
// note-off (velocity 64, the note-on's mark) is inserted at `sample`, which
// must lie after the note's start. Nothing for a note that has a note-off
// (SetNoteEnd moves that one) or while the transport plays. On growth
// failure the allocation warning is shown and nothing changes.
void GiveActiveNoteAnEnd(Plugin& p, uint32_t sample);
