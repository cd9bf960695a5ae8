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
