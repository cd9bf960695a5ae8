/*
 * Runs event-list edits on the plug-in's own store and turns the outcome of the deletions into a
 * host result. Edits that need ticks first build them with PluginTicks, from the tempo state and
 * sequence start offset as they stand at that call.
 */
#include "host/store_edits.h"

#include "host/host_services.h"
#include "host/plugin.h"

MapTicks PluginTicks(Plugin& p) { return MakeMapTicks(p.time, p.host.sequenceStartOffset); }

void SortTrack(Plugin& p, int32_t track) { SortTrack(p.store, track); }

void RepairNotePairs(Plugin& p, int32_t track) {
  MapTicks ticks = PluginTicks(p);
  RepairNotePairs(p.store, AsTickSource(ticks), track);
}

void RepairAllNotePairs(Plugin& p) {
  MapTicks ticks = PluginTicks(p);
  RepairAllNotePairs(p.store, AsTickSource(ticks));
}

int DeleteRange(Plugin& p, int32_t track, uint32_t start, uint32_t end) {
  MapTicks ticks = PluginTicks(p);
  const Outcome o = DeleteRange(p.store, AsTickSource(ticks), track, start, end);
  // Only running out of memory is shown to the user; any other outcome reaches the caller through
  // HostResult alone.
  if (o == Outcome::kOutOfMemory) ShowWarning(p, kAllocationTroubleText);
  return HostResult(o);
}

int DeleteDataRange(Plugin& p, int32_t track, uint32_t start, uint32_t end, int32_t status,
                    int32_t controller) {
  return HostResult(DeleteDataRange(p.store, track, start, end, status, controller));
}

void ShiftRange(Plugin& p, int32_t track, uint32_t start, uint32_t end, uint32_t amount, bool earlier) {
  ShiftRange(p.store, track, start, end, amount, earlier ? ShiftDirection::kEarlier : ShiftDirection::kLater);
}
