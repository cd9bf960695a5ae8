// The event-list operations on the plug-in's own store, with the plug-in's
// tempo map for the ticks of inserted events and its warning when memory runs
// out ("Midi Tessarin Trouble Allocating Edl Buffers!"). Window thread, no
// lock; see model/event_list.h for what each operation does.
#pragma once

#include <cstdint>

#include "model/event_list.h"
#include "timebase/map_ticks.h"

struct Plugin;

// The map ticks of the plug-in (its tempo state and sequence start offset).
MapTicks PluginTicks(Plugin& p);

void SortTrack(Plugin& p, int32_t track);
void RepairNotePairs(Plugin& p, int32_t track);
void RepairAllNotePairs(Plugin& p);
// 0 when the track changed, else 1; shows the allocation warning on kOutOfMemory.
int DeleteRange(Plugin& p, int32_t track, uint32_t start, uint32_t end);
int DeleteDataRange(Plugin& p, int32_t track, uint32_t start, uint32_t end, int32_t status,
                    int32_t controller);
void ShiftRange(Plugin& p, int32_t track, uint32_t start, uint32_t end, uint32_t amount, bool earlier);
