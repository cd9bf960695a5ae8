// The engine's orchestration: what the start and stop of a run, opening the
// ports and a session rewrite do across its parts, each of which keeps to
// itself (ports <- playback <- recording). The host's entry points call
// these.
#pragma once

#include <cstdint>

struct Plugin;

// Window thread: start-up and after a device setup change. Resets only the
// ports' runtime state (handles, batches, rings), the playback runtime
// tables (punchMute, held notes) and the record inputs; session settings
// are left alone. Opens every assigned output and input.
void OpenPorts(Plugin& p);

// Window thread, command 2 (unless the mode is 10). The playback start
// (play positions, patches, chase), then recording's preparation when a
// track is armed, the controller view's refresh, and a pause of
// startSettleMs with no lock held. Without a session it only detaches the
// play positions.
void StartOfPlayPreparation(Plugin& p, uint32_t playStart);

// Position thread (mode 0 with a stop pending), and window thread when a
// stop is still pending at command 2 or 1: the playback stop, then the
// take handed to its merge and the notices delivered. Returns false, doing
// nothing, while playback is suspended (the resumption runs it).
bool StopOutputs(Plugin& p, bool deviceReset);

// Window thread, around every command that replaces or rewrites event
// arrays, their samples or the track settings while a run may be active
// (session load and clear, sample rate, host tempo and resolution, MIDI file
// import and blend). Suspending ends every sounding note and stops both
// play paths, the stop processing, the controller reset and the input
// thread from reading the session; resuming finds the play positions again
// where the paths were and chases the tracks there, and finishes a stop
// that came meanwhile. Nested suspensions count. Take the input, output
// and queue locks; hold none when calling.
void SuspendPlayback(Plugin& p);
void ResumePlayback(Plugin& p);
struct PlaybackSuspension {
  Plugin& plugin;
  explicit PlaybackSuspension(Plugin& p) : plugin(p) { SuspendPlayback(p); }
  ~PlaybackSuspension() { ResumePlayback(plugin); }
  PlaybackSuspension(const PlaybackSuspension&) = delete;
  PlaybackSuspension& operator=(const PlaybackSuspension&) = delete;
};
