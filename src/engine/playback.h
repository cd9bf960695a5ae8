// The playback scheduler: start-of-play preparation, filling the host port
// queues, sending due events to Windows devices, the stop processing, the
// per-track output commands and the changes requested during playback.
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

// Window thread, command 2 (unless the mode is 10). Sets the play positions
// by binary search, sends every track's bank and program, chases the
// controllers of the playing tracks, prepares recording, then pauses
// startSettleMs with no lock held. Without a session it only detaches the
// play positions.
void StartOfPlayPreparation(Plugin& p, uint32_t playStart);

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

// Position thread (mode 0 with a stop pending), and window thread when a
// stop is still pending at command 2 or 1. Takes the output lock; clears the
// stop-pending flag; applies or drops every pending request; silences the
// Windows devices; detaches the play positions.
void StopOutputs(Plugin& p, bool deviceReset);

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
// Any thread with the output lock: sends every port's pending batch.
void FlushBatchesLocked(Plugin& p);
