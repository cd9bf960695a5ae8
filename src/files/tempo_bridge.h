// Between the file formats and the tempo map: the rows a session file stores,
// the entries an imported file builds, and the time base they carry.
#pragma once

#include <vector>

#include "files/session_format.h"
#include "timebase/timeline.h"

struct Plugin;
struct TimeState;

// The tempo map's rows from row 0 up to and including the end row.
void CaptureTempoRows(const Plugin& p, std::vector<SessionTempoRow>& rows);

// Replaces the tempo map by `rows` (validated: entries, then the end row) as
// they stand.
void InstallTempoRows(Plugin& p, const std::vector<SessionTempoRow>& rows);

// A session's time base: sample rate, resolution (also the shared cursor's),
// default and host tempo and meter.
void InstallSessionTimeBase(Plugin& p, uint32_t sampleRate, uint32_t ticksPerQuarter, double tempo,
                            uint32_t numerator, uint32_t denominator);

// The default tempo and meter kept by the time base.
double DefaultTempo(const Plugin& p);
uint32_t DefaultNumerator(const Plugin& p);
uint32_t DefaultDenominator(const Plugin& p);

// After a map came from a file: normalise it and publish it to the host.
void FinishTempoMapFromFile(Plugin& p);

// The tick of a sample position under the current map.
uint32_t SampleToTickFor(Plugin& p, uint32_t sample);

// ---------------------------------------------------------------------------
// The same on the tempo state alone. The plug-in forms above pass the
// plug-in's own (host/file_forms.cpp); FinishTempoMapFromFile, which also
// tells the host, has only the plug-in form.

void CaptureTempoRows(const TimeState& time, std::vector<SessionTempoRow>& rows);
void InstallTempoRows(TimeState& time, const std::vector<SessionTempoRow>& rows);
void InstallSessionTimeBase(TimeState& time, uint32_t sampleRate, uint32_t ticksPerQuarter, double tempo,
                            uint32_t numerator, uint32_t denominator);
double DefaultTempo(const TimeState& time);
uint32_t DefaultNumerator(const TimeState& time);
uint32_t DefaultDenominator(const TimeState& time);
uint32_t SampleToTickFor(const Timeline& timeline, uint32_t sample);
