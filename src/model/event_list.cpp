#include "model/event_list.h"

#include "host/plugin.h"

int32_t ResolveTrack(const TrackStore& store, int32_t track) {
  if (track == kCurrentRowTrack) {
    if (store.currentRow < 0 || store.currentRow >= kTrackCount) return -1;
    track = store.rowOrder[store.currentRow];
  }
  return IsValidTrack(track) ? track : -1;
}

void SortEvents(EventArray&) {}
void SortTrack(Plugin&, int32_t) {}
void RepairNotePairs(Plugin&, int32_t) {}
void RepairAllNotePairs(Plugin&) {}
int DeleteRange(Plugin&, int32_t, uint32_t, uint32_t) { return 1; }
int DeleteDataRange(Plugin&, int32_t, uint32_t, uint32_t, int32_t, int32_t) { return 1; }
void ShiftRange(Plugin&, int32_t, uint32_t, uint32_t, uint32_t, bool) {}
