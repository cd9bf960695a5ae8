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

#include "engine/output.h"           // sending to a track's port, routing, the drop notice
#include "engine/pending_changes.h"  // the per-track output commands and the requests
#include "host/port_queue.h"
#include "model/velocity_scale.h"  // the velocity scale the fill applies

struct Plugin;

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

// Position thread, mode 1: pending changes, then due events to Windows
// devices. Takes the output lock.
void DeviceStep(Plugin& p);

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

