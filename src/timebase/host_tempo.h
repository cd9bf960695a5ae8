// The time base as the host sees it: sample rate, the host's tempo, meter and
// resolution, and the tempo map handed over in either direction. Window
// thread, no lock.
#pragma once

#include <cstdint>

#include "timebase/timeline.h"

struct Plugin;
struct TrackStore;

// The plug-in forms below read the host record and call the host; they are
// defined in host/tempo_exchange.cpp on the narrow forms at the end.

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

// ---------------------------------------------------------------------------
// The parts of the exchange that only change the tempo state and the store.

// A new sample rate; false (nothing done) for 0 and the current rate.
[[nodiscard]] bool SetSampleRate(TrackStore& store, const Timeline& timeline, uint32_t sampleRate);
// The resolution change of SetTicksPerQuarter without its redraw; false
// (nothing done) for 0.
[[nodiscard]] bool SetTicksPerQuarter(TrackStore& store, const Timeline& timeline, uint32_t ticksPerQuarter);
// Fills time.publishedRows as service 54 hands them over; the row count,
// end row included.
uint32_t FillPublishedRows(TimeState& time);
// Takes `count` rows of a host map (cut to kMaxTempoEntries, ended early by
// the host's end row) as the table, then the entry ticks from their samples
// and the event samples from their ticks. False, with the map in force
// kept, when there is no entry.
[[nodiscard]] bool TakeHostRows(TrackStore& store, const Timeline& timeline, const TempoRow* rows, uint32_t count);
// The host sample of the next entry's start after `nowPosition`, or of the
// previous one at or before it (row 0 at the least). Next gives false when
// no entry lies after.
[[nodiscard]] bool NextTempoEntryStart(const Timeline& timeline, uint32_t nowPosition, uint32_t& hostSample);
uint32_t PreviousTempoEntryStart(const Timeline& timeline, uint32_t nowPosition);
