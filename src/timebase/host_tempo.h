// The time base as the host sees it: sample rate, the host's tempo, meter and
// resolution, and the tempo map handed over in either direction.
#pragma once

#include <cstdint>

struct Plugin;

// Command 13: a new sample rate (0 is ignored).
void SetSampleRate(Plugin& p, uint32_t sampleRate);
// Command 18: the host's tempo, meter or resolution changed (read from the
// record's time-base fields).
void HostTimeBaseChanged(Plugin& p);
// Command 19: the host hands a tempo map (cmdValue1 rows at cmdData).
void AcceptHostTempoMap(Plugin& p);
// Start-up: one entry from the host's defaults (asks the host with service 16).
void ResetTempoMap(Plugin& p);
