// The time base as the host sees it: sample rate, the host's tempo, meter and
// resolution, and the tempo map handed over in either direction. Window
// thread, no lock.
#pragma once

#include <cstdint>

struct Plugin;

// Command 13: a new sample rate (0 and the current rate are ignored); the
// map's samples and every event's sample are recomputed from the ticks.
void SetSampleRate(Plugin& p, uint32_t sampleRate);
// Command 18: the host's tempo, meter or resolution changed (read from the
// record's time-base fields). A resolution change (hostPpqTimes10 / 10, when
// hostPpqTimes10 >= 10) runs SetTicksPerQuarter.
void HostTimeBaseChanged(Plugin& p);
// Command 19: the host hands a tempo map (cmdValue1 rows at cmdData); entry
// ticks come from its samples, event samples from their ticks, and the map
// as taken is published back (not when the host hands it from inside a
// publish). After a session arrived with the project the plug-in's own map
// wins and is published instead.
void AcceptHostTempoMap(Plugin& p);
// Start-up and session clear: one entry from the host's defaults (asks the
// host with service 16, argument 4).
void ResetTempoMap(Plugin& p);
// Changes the resolution: entries and events keep their samples, their ticks
// are recomputed.
void SetTicksPerQuarter(Plugin& p, uint32_t ticksPerQuarter);
// Service 54: the map as TempoRows, from row 0 up to and including the end
// row, with the resolution and the playback tempo offset.
void PublishTempoMap(Plugin& p);
// Move the host's position to the start of the next or previous entry
// (service 17).
void GoToNextTempoEntry(Plugin& p);
void GoToPreviousTempoEntry(Plugin& p);
