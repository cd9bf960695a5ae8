// Changes the user makes while the transport plays (mute, solo, punch
// mute, patch), applied at the next device step, and the per-track output
// commands they use: silencing, releasing and re-sounding a track's notes,
// sending its patch: the public commands (which playback.h gives its
// callers), then the pieces the scheduler calls with the output lock held.
#pragma once

#include <cstdint>

struct Plugin;

// The bank format (patches_state.h) of the patch device the instrument
// setup assigns to a port and channel; MSB-LSB when none is assigned.
uint32_t BankFormatFor(const Plugin& p, int32_t port, int32_t channel);

// Window thread (any thread that holds no lock): the per-track output
// commands. Each takes the output lock and does nothing for a track without
// a channel or port.
void SendTrackPatch(Plugin& p, int32_t track);
// Window thread, after a session load or a MIDI file import: the bank and
// program of each of the 128 tracks in index order, as SendTrackPatch sends
// them, but no track takes the bank and program of another on the same port
// and channel: the settings just read are kept as they are. Takes the
// output lock.
void SendAllTrackPatches(Plugin& p);
void SilenceTrack(Plugin& p, int32_t track);
void ReleaseTrackNotes(Plugin& p, int32_t track);
void ResoundTrack(Plugin& p, int32_t track);
void SilenceOthers(Plugin& p, int32_t track);

// Window thread: requests for changes during playback. In mode 1 they wait
// for the next device step; otherwise they are applied at once. Each takes
// the output lock. A mute or solo request steps the track's count by one
// from the count the requests before it left (never below 0), so several
// requests before one step end where the last one asked.
void RequestMute(Plugin& p, int32_t track, bool on);
void RequestPunchMute(Plugin& p, int32_t track);
void RequestSolo(Plugin& p, int32_t track, bool on);
void RequestClearSolos(Plugin& p);
void RequestPatchChange(Plugin& p, int32_t track, int32_t port, int32_t channel, int32_t bank, int32_t program);
// Window thread (volume control): the track's next output step sends its
// volume first. No lock.
void RequestVolumeResend(Plugin& p, int32_t track);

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
