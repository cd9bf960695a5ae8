// Bar positions: a sample or tick as measure, beat and tick and back on a
// cursor, the measure navigation of the editors and the position and length
// texts. Window thread, on the tempo map of tempo_map.h.
#pragma once

#include <cstdint>

#include "timebase/tempo_map.h"
#include "timebase/timeline.h"

struct Plugin;

// ---------------------------------------------------------------------------
// Navigation and readouts. These take host-timeline positions and convert
// them with the sequence start offset.

// Leaves in cursor.pos the musical distance from host sample a to b.
void PositionSpan(Plugin& p, uint32_t hostSampleA, uint32_t hostSampleB, TempoCursor& cursor);
// Replace a host position by the start of the next, previous or current
// measure (shared cursor; never before measure 0).
void NextMeasureStart(Plugin& p, uint32_t& hostSample);
void PreviousMeasureStart(Plugin& p, uint32_t& hostSample);
void CurrentMeasureStart(Plugin& p, uint32_t& hostSample);
// The tick at which the measure containing the now position starts; the
// cursor is left on that measure's segment (callers read its meter).
void CurrentMeasureStartTick(Plugin& p, uint32_t& tick, TempoCursor& cursor);
// The beat line nearest to a host sample (a tie goes to the earlier beat).
uint32_t NearestBeatTick(Plugin& p, uint32_t hostSample, TempoCursor& cursor);
// "%04u>%02u>%04u" (display measure, beat, tick, all 1-based but the tick),
// "%04u<%02u>%04u" from display measure 10000 on (modulo 10000), or "- - -"
// before the sequence start. Works on a copy of the shared cursor.
void PositionText(Plugin& p, uint32_t hostPosition, char (&text)[kPositionTextSize]);
// A length from PositionSpan in the same two forms, without the +1.
void LengthText(const BarPosition& length, char (&text)[kPositionTextSize]);

// The same on the timeline they read (the plug-in forms above pass the
// plug-in's own; host/timebase_forms.cpp). CurrentMeasureStartTick takes the
// now position as a host sample.
void PositionSpan(const Timeline& timeline, uint32_t hostSampleA, uint32_t hostSampleB, TempoCursor& cursor);
void NextMeasureStart(const Timeline& timeline, uint32_t& hostSample);
void PreviousMeasureStart(const Timeline& timeline, uint32_t& hostSample);
void CurrentMeasureStart(const Timeline& timeline, uint32_t& hostSample);
void CurrentMeasureStartTick(const Timeline& timeline, uint32_t nowPosition, uint32_t& tick, TempoCursor& cursor);
uint32_t NearestBeatTick(const Timeline& timeline, uint32_t hostSample, TempoCursor& cursor);
void PositionText(const Timeline& timeline, uint32_t hostPosition, char (&text)[kPositionTextSize]);
