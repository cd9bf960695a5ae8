// Recording: armed tracks, punch-in and punch-out, MIDI input modes.
#pragma once

#include <cstdint>

struct Plugin;

// Host window thread: commands 402 and 403.
void SetPunchIn(Plugin& p, uint32_t position);
void SetPunchOut(Plugin& p, uint32_t position);

// Host window thread, command 3: an armed punch without a punch-out gets
// lastPosition as its punch-out; the punch is disarmed and reset.
void DisarmPunchAtStop(Plugin& p);

// Position thread, modes 1 and 11.
void PunchChecks(Plugin& p);

// True while at least one track is armed for recording.
bool AnyTrackArmed(const Plugin& p);

// Input thread, after each wake: takes every waiting entry of every input
// ring (under the input lock) into the record buffers and the thru output.
void DrainInputs(Plugin& p);

// Host window thread, from the start-of-play preparation when any track is
// armed. No lock held.
void PrepareRecording(Plugin& p);

// Position thread, at the end of the stop processing, after the output lock
// was left: merges the takes into their tracks.
void FinishRecordingAtStop(Plugin& p);
