#include "timebase/host_tempo.h"

#include "host/plugin.h"

void SetSampleRate(Plugin& p, uint32_t sampleRate) {
  if (sampleRate == 0 || sampleRate == p.time.sampleRate) return;
  p.time.sampleRate = sampleRate;
}

void HostTimeBaseChanged(Plugin& p) {
  if (p.host.record == nullptr) return;
  const uint32_t ppqTimes10 = p.host.record->hostPpqTimes10;
  if (ppqTimes10 >= 10) p.time.ticksPerQuarter = ppqTimes10 / 10;
}

void AcceptHostTempoMap(Plugin&) {}

void ResetTempoMap(Plugin&) {}
