// The playback scheduler: the start of a run, filling the host port queues,
// sending due events to Windows devices, the stop, the per-track output
// commands and the changes requested during playback. Its parts: output.h
// (sending, note tables, releasing), chase.h, pending_changes.h, and this
// file's playback.cpp (positions, jumps, fill, step, stop). What a run's
// start and stop do beyond playback (recording, the pause for the host)
// is in transport.h.
//
// Two paths play side by side. The queue path (FillQueueLocked, engine
// thread, queue lock) writes each event with its exact sample into the host
// port queue of the buffer whose window holds it. The device path
// (DeviceStep, position thread, output lock) sends every event whose sample
// has been reached to its Windows device.
//
// Buffer windows include both ends: [bufferStart, bufferStart + frames], so
// consecutive windows share one sample; an event on it goes out in the
// earlier buffer (the host clamps or drops a sample beyond its buffer).
//
// Lock order: output, then queue. Nothing here sends a host service or
// redraws while it holds a lock.
#pragma once

#include <cstdint>

#include "host/port_queue.h"
#include "model/velocity_scale.h"  // the velocity scale the fill applies

struct Plugin;


// The bank format (patches_state.h) of the patch device the instrument
// setup assigns to a port and channel; MSB-LSB when none is assigned.
uint32_t BankFormatFor(const Plugin& p, int32_t port, int32_t channel);

// Window thread, the playback part of the start of a run (transport.h):
// sets the play positions by binary search, sends every track's bank and
// program, chases the controllers of the playing tracks. Without a session
// it only detaches the play positions and returns false.
bool StartPlayback(Plugin& p, uint32_t playStart);

// Engine thread, FxProcessBuffer step 7, with the queue lock held. Writes the
// events due in [windowStart, windowEnd] of every playing track routed to
// host port `hostPort` (0-15), only when `addEvents` (modes 1 and 5). A
// window that does not continue the previous one (a jump or loop) first
// releases the notes the queue holds and re-seeks the tracks. Returns true
// when at least one track with a channel is routed to the port and its queue
// is registered, so that the caller ends the fill.
bool FillQueueLocked(Plugin& p, uint32_t hostPort, uint32_t windowStart, uint32_t windowEnd, bool addEvents);

// Engine thread, FxProcessBuffer with bufferStart 0xFFFFFFFF. Takes the
// queue lock.
void QueueControllerReset(Plugin& p, uint32_t hostPort);

// The playback part of the stop processing (transport.h), on the thread
// that runs it. Takes the output lock; clears the stop-pending flag; applies
// or drops every pending request; silences the Windows devices; queues
// note-offs for what the host ports still sound; notes each queue's drops
// of the run; detaches the play positions. Returns false, doing nothing,
// while playback is suspended (the resumption runs the stop).
bool StopPlayback(Plugin& p, bool deviceReset);

// The notice for the drops of the last finished run: one line per host
// port that dropped messages ("Host Port 01 ..."), then what helps. False
// when nothing was dropped.
inline constexpr uint32_t kQueueDropNoticeBytes = 1024;
inline constexpr const char* kQueueDropLineFormat = "Midi Tessarin Host Port %02u Queue Dropped %u Messages!\n";
inline constexpr const char* kQueueDropAdvice = "Use A Larger Host Port Queue Or Smaller Audio Buffers.";
bool QueueDropNoticeText(const Plugin& p, char* text, uint32_t size);

// Position thread, mode 1: pending changes, then due events to Windows
// devices. Takes the output lock.
void DeviceStep(Plugin& p);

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
// the output lock.
void RequestMute(Plugin& p, int32_t track, bool on);
void RequestPunchMute(Plugin& p, int32_t track);
void RequestSolo(Plugin& p, int32_t track, bool on);
void RequestClearSolos(Plugin& p);
void RequestPatchChange(Plugin& p, int32_t track, int32_t port, int32_t channel, int32_t bank, int32_t program);
// Window thread (volume control): the track's next output step sends its
// volume first. No lock.
void RequestVolumeResend(Plugin& p, int32_t track);

// Window thread, from ClearSession and from any growth of a track array
// while a run may be active: detaches every play position (output and queue
// locks).
void DetachPlayback(Plugin& p);

// The playback part of a suspension (transport.h), with the input lock
// held: suspending ends every sounding note and raises the count that stops
// both play paths, the stop, the controller reset and the input thread from
// reading the session; resuming lowers it and, at 0, finds the play
// positions again where the paths were and chases the tracks there.
// Resuming returns true when a stop came meanwhile and waits to be run.
// Take the output and queue locks.
void SuspendPlaybackInputLocked(Plugin& p);
bool ResumePlaybackInputLocked(Plugin& p);

// Window thread, OpenPorts: clears the runtime tables (play positions, held
// notes, punchMute, batch counts). Settings are untouched.
void ResetPlaybackRuntime(Plugin& p);

// Any thread holding no queue lock, or holding it: rebuilds the per-host-port
// lists of routed tracks (takes the queue lock).
void RebuildRouting(Plugin& p);

// Any thread with the output lock: sends one message to a track's port (a
// Windows device's batch or short message, or the virtual port's queue at
// sample 0). Status >= 0xF0 is never sent this way.
void SendToTrackLocked(Plugin& p, int32_t track, uint8_t status, uint8_t data1, uint8_t data2);
// (FlushBatchesLocked, sending every port's pending batch, is in ports.h.)
