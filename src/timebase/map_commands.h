// The frame the tempo, meter and measure commands share: whether the
// transport allows a map edit, whether an entry fits, the rows within a range
// and the end of every map command. Window thread, no lock.
#pragma once

#include <cstdint>

#include "timebase/tempo_map.h"

struct Plugin;

// MapEditsAllowed, FinishMapCommand and the plug-in form of RowsInHostRange
// read the transport and tell the host and the windows: they are defined in
// host/timebase_forms.cpp.

// The transport allows tempo, meter and measure edits (stopped or live).
bool MapEditsAllowed(const Plugin& p);
// An entry can be written at `tick`: one starts there already, or the table
// has room for another.
bool EntryFits(const TimeState& t, uint32_t tick);
// What the end of a map command does beyond publishing and the read-outs.
struct MapFinish {
  bool redraw = true;         // the rows, the multitrack window and the click track
  bool notifySession = false; // service 23
};
// The end of every map command: publish, read-outs, then what `finish` asks.
void FinishMapCommand(Plugin& p, const MapFinish& finish);
// Rows (from `firstRow` on) whose startSample lies within the host range,
// both ends included: [*first, *last] or false when there are none.
bool RowsInHostRange(const Plugin& p, uint32_t firstRow, uint32_t rangeStart, uint32_t rangeEnd, uint32_t* first,
                     uint32_t* last);
// The same on the map and the sequence start offset.
bool RowsInHostRange(const TimeState& time, uint32_t sequenceStartOffset, uint32_t firstRow, uint32_t rangeStart,
                     uint32_t rangeEnd, uint32_t* first, uint32_t* last);
