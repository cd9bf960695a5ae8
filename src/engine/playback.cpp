#include "engine/playback.h"

#include "host/plugin.h"

void StartOfPlayPreparation(Plugin&, uint32_t) {}

bool FillQueueLocked(Plugin&, uint32_t, uint32_t, uint32_t, bool) { return false; }

void QueueControllerReset(Plugin&, uint32_t) {}

void StopOutputs(Plugin& p, bool) {
  std::lock_guard<std::recursive_mutex> output(p.locks.output);
  p.host.stopPending = false;
  p.host.playbackTempoOffset = 0;
}

void DeviceStep(Plugin&) {}
