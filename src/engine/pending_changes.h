// Changes the user makes while the transport plays (mute, solo, punch
// mute, patch), applied at the next device step, and the per-track output
// commands they use: silencing, releasing and re-sounding a track's notes,
// sending its patch. The public commands are in playback.h; these are the
// pieces the scheduler calls with the output lock held.
#pragma once

#include <cstdint>

struct Plugin;

namespace engine_out {

// Output lock. `playing`: the transport is in mode 1, so mutes release and
// re-sound notes.
void ApplyPendingChangesLocked(Plugin& p, bool playing);

// Output lock: note-offs for every held note, sustain off and (withBend)
// the pitch bend centred; the key lights are cleared.
void SilenceTrackLocked(Plugin& p, int32_t t, bool withBend);
// Output lock: with the track unmuted, a note-on for every held note, at the
// velocity playback would have sent.
void ResoundTrackLocked(Plugin& p, int32_t t);
// Output lock: the bank and program of one track to its port.
void SendBankAndProgramLocked(Plugin& p, int32_t t);

// The number of soloed tracks, counted from the settings, and the count the
// play paths read (with the solo indicator's blinking).
int32_t SoloedCountFromSettings(const Plugin& p);
void SetSoloedCount(Plugin& p, int32_t n);

}  // namespace engine_out
