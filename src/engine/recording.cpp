#include "engine/recording.h"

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
