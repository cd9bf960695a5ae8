// Step mode's chase of the other tracks at the step cursor: each time the
// cursor moves (a creep tick, an advance after entered notes), every track
// but the step track plays what it sounds there, the way scrubbing chases
// (ui/note_editor.h): the held notes, the last pitch bend and the
// controllers whose value changed since the last chase. Leaving step mode
// silences what the chase started. Window thread.
#pragma once

#include <cstdint>
#include <vector>

#include "model/track_store.h"
#include "ui/note_editor.h"

struct Plugin;
struct StepMapState;

struct StepChase {
  // What the chase last sent to each track.
  std::vector<ScrubTrackMemory> memory = std::vector<ScrubTrackMemory>(kTrackCount);
  // Where the messages go: the track's output (the tests catch them).
  SendFunction send = &SendToTrackOutput;
};

// The chase at `now`: muted tracks, tracks without events and the step
// track are skipped; a skipped track still sounding from an earlier chase
// is silenced (note-offs, sustain 0), so no chased note hangs when the step
// track changes or a track is muted. The memory takes what was sent.
void ChaseStepCursor(const TrackStore& store, int32_t stepTrack, uint32_t now, std::vector<ScrubTrackMemory>& memory,
                     std::vector<TrackMessage>& out);
// The end of the chase: every sounding track gets its note-offs and sustain
// 0, and the memory is forgotten.
void EndStepChase(std::vector<ScrubTrackMemory>& memory, std::vector<TrackMessage>& out);
// The same, sent.
void EndStepChaseFromWindow(Plugin& p, StepMapState& s);
