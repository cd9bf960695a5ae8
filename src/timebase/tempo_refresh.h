// The refreshes of the whole store after the tempo map changed: event and
// marker samples from their ticks and back, and the table repairs that end in
// one. Window thread.
#pragma once

#include <cstdint>

#include "timebase/tempo_map.h"
#include "timebase/timeline.h"

struct Plugin;
struct TrackStore;

// The tick of an event or marker sample and back, on the shared cursor, with
// the sequence start offset applied (window thread).
uint32_t EventTickFromSample(Plugin& p, uint32_t hostSample);
uint32_t EventSampleFromTick(Plugin& p, uint32_t tick);

// NormalizeTempoRows, then RefreshEventSamples when anything moved.
void NormalizeTempoMap(Plugin& p);
// RepairMeterRows, then RefreshEventSamples when it repaired.
void RepairMeterEntries(Plugin& p);

// ---------------------------------------------------------------------------
// Event refresh (window thread).

// Every event of every track and every marker gets its sample from its tick.
// The shared cursor is left where the walk in track order leaves it.
void RefreshEventSamples(Plugin& p);
// Every event of one store track (-1: of all tracks) gets its tick from its
// sample. The marker list is not touched.
void RefreshEventTicks(Plugin& p, int32_t track);
// RebuildFromTicks then RefreshEventSamples.
void RebuildAndRefresh(Plugin& p);
// RebuildFromSamples then RefreshEventSamples.
void ResyncFromSamples(Plugin& p);

// ---------------------------------------------------------------------------
// The same on the state they use: the timeline, and the store whose events
// and markers follow it. The plug-in forms above pass the plug-in's own
// (host/timebase_forms.cpp).

uint32_t EventTickFromSample(const Timeline& timeline, uint32_t hostSample);
uint32_t EventSampleFromTick(const Timeline& timeline, uint32_t tick);
void NormalizeTempoMap(TrackStore& store, const Timeline& timeline);
void RepairMeterEntries(TrackStore& store, const Timeline& timeline);
void RefreshEventSamples(TrackStore& store, const Timeline& timeline);
void RefreshEventTicks(TrackStore& store, const Timeline& timeline, int32_t track);
void RebuildAndRefresh(TrackStore& store, const Timeline& timeline);
void ResyncFromSamples(TrackStore& store, const Timeline& timeline);
