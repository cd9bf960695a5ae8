#include "engine/recording.h"

#include "engine/ports.h"
#include "host/plugin.h"

void SetPunchIn(Plugin&, uint32_t) {}

void SetPunchOut(Plugin&, uint32_t) {}

void DisarmPunchAtStop(Plugin&) {}

void PunchChecks(Plugin&) {}

bool AnyTrackArmed(const Plugin& p) {
  for (int t = 0; t < kTrackCount; ++t)
    if (p.store.settings.recordInput[t] != kNotArmed) return true;
  return false;
}

// Until recording is built the input thread only empties the rings.
void DrainInputs(Plugin& p) {
  std::lock_guard<std::recursive_mutex> input(p.locks.input);
  for (InputRing& ring : p.engine.rings) {
    InputRingEntry entry;
    while (PopInputEntryLocked(ring, entry)) {
    }
  }
}

void PrepareRecording(Plugin&) {}

void FinishRecordingAtStop(Plugin&) {}
