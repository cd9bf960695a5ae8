// The playback scheduler: start-of-play preparation, filling the host port
// queues, sending due events to Windows devices, and the stop processing.
#pragma once

#include <cstdint>

struct Plugin;

// Host window thread, command 2 (unless the mode is 10). Takes the output lock.
void StartOfPlayPreparation(Plugin& p, uint32_t playStart);

// Host engine thread, FxProcessBuffer step 7, with the queue lock held by the
// caller. Writes the events due in [windowStart, windowEnd] (both included) of
// every playing track routed to host port `hostPort` (0-15) when `addEvents`
// is set (modes 1 and 5). Returns true when at least one track with a channel
// is routed to the port, so that the caller ends the fill.
bool FillQueueLocked(Plugin& p, uint32_t hostPort, uint32_t windowStart, uint32_t windowEnd, bool addEvents);

// Host engine thread, FxProcessBuffer with bufferStart 0xFFFFFFFF. Takes the
// queue lock.
void QueueControllerReset(Plugin& p, uint32_t hostPort);

// Position thread (mode 0 with a stop pending), and command 2 / command 1 when
// a stop is still pending. Takes the output lock; clears the stop-pending flag.
void StopOutputs(Plugin& p, bool deviceReset);

// Position thread, mode 1: due events to Windows devices, pending changes.
// Takes the output lock.
void DeviceStep(Plugin& p);
