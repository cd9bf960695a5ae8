/*
 * Owns the memory of the store's event arrays, marker list and patch list: allocation, growth,
 * appending, clearing and release. Each list ends in a record of 0xFF bytes, so its memory has to
 * hold one record more than its count. Appends go through EnsureCapacity, which checks the index
 * and may move the array, and only then write the event and a new end marker. AllocateTrackStore
 * sets up memory only; SetTrackDefaults fills the settings and row order separately.
 */
#include "model/track_store.h"

#include "model/track_defaults.h"

#include <cstdlib>
#include <cstring>

namespace {

template <typename Record>
Record EndRecordOf() {
  // All bytes 0xFF give kind 0xFFFFFFFF, the value IsEndRecord and IsEndMarker test for.
  Record r;
  std::memset(&r, 0xFF, sizeof r);
  return r;
}

// Grows `items` so that it holds at least `logical` records and sets the
// logical capacity. The physical allocation grows at least by half of itself,
// so a long series of small requests costs amortised O(1) copies per record;
// the logical capacity follows the store's growth rule exactly.
template <typename Record>
bool GrowTo(Record*& items, uint32_t& capacity, uint32_t& allocated, uint64_t logical) {
  // Keeps the byte size within 32 bits: for 16-byte events the limit is 268,435,455 records.
  if (logical > 0xFFFFFFFFull / sizeof(Record)) return false;
  if (logical > allocated) {
    // With 1000 allocated and 1001 asked for, 1500 are allocated; later requests up to 1500 only
    // raise the logical capacity.
    uint64_t physical = static_cast<uint64_t>(allocated) + allocated / 2;
    if (physical < logical) physical = logical;
    if (physical > 0xFFFFFFFFull / sizeof(Record)) physical = logical;
    // On failure realloc leaves the old block valid, so items and both capacities stay untouched.
    // Records gained by growth are uninitialised.
    void* moved = std::realloc(items, static_cast<size_t>(physical) * sizeof(Record));
    if (moved == nullptr) return false;
    items = static_cast<Record*>(moved);
    allocated = static_cast<uint32_t>(physical);
  }
  capacity = static_cast<uint32_t>(logical);
  return true;
}

// Discards any old contents first, so a failure leaves a null list with zero counts. `initial`
// must be at least 1, because the end record goes into slot 0.
template <typename Record>
bool AllocateList(Record*& items, uint32_t& count, uint32_t& capacity, uint32_t& allocated, uint32_t initial) {
  std::free(items);
  items = nullptr;
  count = capacity = allocated = 0;
  if (!GrowTo(items, capacity, allocated, initial)) return false;
  items[0] = EndRecordOf<Record>();
  return true;
}

bool AllocateEvents(EventArray& a, uint32_t initial) {
  return AllocateList(a.events, a.count, a.capacity, a.allocatedCapacity, initial);
}

void FreeEvents(EventArray& a) {
  std::free(a.events);
  a = EventArray{};
}

// `array` must be the one that listKind and index name. `event` must not refer into that array,
// since growth may move it. On failure the array is unchanged and 1 is returned.
int AppendTo(TrackStore& store, EventArray& array, int32_t listKind, int32_t index, const SeqEvent& event) {
  const int32_t track = listKind == kListTrack ? index : -1;
  const int32_t buffer = listKind == kListRecordBuffer ? index : -1;
  if (EnsureCapacity(store, listKind, array.count + 1, track, buffer) != 0) return 1;
  array.events[array.count] = event;
  array.events[array.count + 1] = kEndMarker;
  ++array.count;
  return 0;
}

}  // namespace

void SetTrackDefaults(TrackStore& store) {
  TrackSettings& s = store.settings;
  std::memset(s.name, 0, sizeof s.name);
  std::memset(s.instrumentName, 0, sizeof s.instrumentName);
  for (int t = 0; t < kTrackCount; ++t) {
    s.channel[t] = kNoChannel;
    s.outputPort[t] = 0;
    s.bank[t] = kNoBank;
    s.program[t] = kNoProgram;
    s.volume[t] = kDefaultTrackVolume;
    s.velocityScale[t] = kDefaultVelocityScale;
    s.disabled[t] = 0;
    s.muteCount[t] = 0;
    s.lowNote[t] = kDefaultLowNote;
    s.noteSpan[t] = kDefaultNoteSpan;
    s.soloCount[t] = 0;
    s.trackMarked[t] = 0;
    s.recordInput[t] = kNotArmed;
    store.rowOrder[t] = t;
  }
}

int AllocateTrackStore(TrackStore& store) {
  bool ok = true;
  // The call stands left of && so that it still runs after an earlier failure: each list gets its
  // attempt.
  for (EventArray& a : store.tracks) ok = AllocateEvents(a, kTrackInitialCapacity) && ok;
  for (EventArray& a : store.recordBuffers) ok = AllocateEvents(a, kRecordBufferInitialCapacity) && ok;
  ok = AllocateList(store.markers.items, store.markers.count, store.markers.capacity,
                    store.markers.allocatedCapacity, kMarkerInitialCapacity) && ok;
  ok = AllocateList(store.patches.items, store.patches.count, store.patches.capacity,
                    store.patches.allocatedCapacity, kPatchInitialCapacity) && ok;
  std::free(store.patchRowMap);
  // Sized from the patch list's physical allocation, so the patches have to be allocated first.
  store.patchRowMap = static_cast<uint32_t*>(std::calloc(store.patches.allocatedCapacity, sizeof(uint32_t)));
  store.patchRowMapCapacity = store.patchRowMap ? store.patches.allocatedCapacity : 0;
  ok = store.patchRowMap != nullptr && ok;
  return ok ? 0 : 1;
}

// The records are reset after the release so that no freed pointer stays in the store.
void FreeTrackStore(TrackStore& store) {
  for (EventArray& a : store.tracks) FreeEvents(a);
  for (EventArray& a : store.recordBuffers) FreeEvents(a);
  std::free(store.markers.items);
  store.markers = RecordArray<Marker>{};
  std::free(store.patches.items);
  store.patches = RecordArray<PatchRecord>{};
  std::free(store.patchRowMap);
  store.patchRowMap = nullptr;
  store.patchRowMapCapacity = 0;
}

// `needed` counts records without the end marker. Returns 0 when there is room, 1 for a bad kind
// or index or when memory runs out. Growth may move the array, so callers must reload pointers
// into it, as RepairNotePairs does.
int EnsureCapacity(TrackStore& store, int32_t listKind, uint32_t needed, int32_t track, int32_t buffer) {
  uint64_t want = 0;
  switch (listKind) {
    case kListTrack:
    case kListRecordBuffer: {
      const bool isTrack = listKind == kListTrack;
      if (isTrack ? !IsValidTrack(track) : !IsValidRecordBuffer(buffer)) return 1;
      EventArray& a = isTrack ? store.tracks[track] : store.recordBuffers[buffer];
      // With capacity 100, needed 98 fits (99 < 100) but 99 grows the array. The 64-bit sum keeps
      // needed 0xFFFFFFFF from wrapping to 0.
      if (static_cast<uint64_t>(needed) + 1 < a.capacity) return 0;
      want = static_cast<uint64_t>(needed) + (isTrack ? kTrackGrowth : kRecordBufferGrowth);
      // A first block holds no marker yet; without one, a walk looking for the end would read
      // uninitialised records.
      const bool wasEmpty = a.events == nullptr;
      if (!GrowTo(a.events, a.capacity, a.allocatedCapacity, want)) return 1;
      if (wasEmpty) a.events[0] = kEndMarker;
      return 0;
    }
    case kListMarkers: {
      auto& m = store.markers;
      if (static_cast<uint64_t>(needed) + 1 < m.capacity) return 0;
      const bool wasEmpty = m.items == nullptr;
      if (!GrowTo(m.items, m.capacity, m.allocatedCapacity, static_cast<uint64_t>(needed) + kMarkerGrowth)) return 1;
      if (wasEmpty) m.items[0] = EndRecordOf<Marker>();
      return 0;
    }
    case kListPatches: {
      auto& p = store.patches;
      if (static_cast<uint64_t>(needed) + 1 < p.capacity) return 0;
      want = static_cast<uint64_t>(needed) + kPatchGrowth;
      // Grow the parallel row map first, so that a failure leaves both lists
      // as they were.
      if (want > store.patchRowMapCapacity) {
        // The map keeps a single capacity, its physical size, so both of GrowTo's counters start
        // from it.
        uint32_t mapCapacity = store.patchRowMapCapacity;
        uint32_t mapAllocated = store.patchRowMapCapacity;
        if (!GrowTo(store.patchRowMap, mapCapacity, mapAllocated, want)) return 1;
        // Zeroes just the new entries, matching the calloc of the first allocation.
        std::memset(store.patchRowMap + store.patchRowMapCapacity, 0,
                    (mapAllocated - store.patchRowMapCapacity) * sizeof(uint32_t));
        store.patchRowMapCapacity = mapAllocated;
      }
      const bool wasEmpty = p.items == nullptr;
      if (!GrowTo(p.items, p.capacity, p.allocatedCapacity, want)) return 1;
      if (wasEmpty) p.items[0] = EndRecordOf<PatchRecord>();
      return 0;
    }
    default:
      return 1;
  }
}

// Memory and capacities are kept for reuse; patches and settings are not touched.
void ClearAllEvents(TrackStore& store) {
  for (EventArray& a : store.tracks) {
    a.count = 0;
    if (a.events) a.events[0] = kEndMarker;
  }
  for (EventArray& a : store.recordBuffers) {
    a.count = 0;
    if (a.events) a.events[0] = kEndMarker;
  }
  store.markers.count = 0;
  if (store.markers.items) store.markers.items[0] = EndRecordOf<Marker>();
}

// Needs a valid track holding at least one event, as count - 1 would wrap at 0. The result is the
// latest sample only while the track is sorted.
uint32_t LastEventSample(const TrackStore& store, int32_t track) {
  const EventArray& a = store.tracks[track];
  return a.events[a.count - 1].sample;
}

// The index is checked before it is used to form the array reference. The event goes last whatever
// its sample, so an earlier one leaves the track unsorted until SortTrack runs.
int AppendEvent(TrackStore& store, int32_t track, const SeqEvent& event) {
  if (!IsValidTrack(track)) return 1;
  return AppendTo(store, store.tracks[track], kListTrack, track, event);
}

int AppendRecordedEvent(TrackStore& store, int32_t buffer, const SeqEvent& event) {
  if (!IsValidRecordBuffer(buffer)) return 1;
  return AppendTo(store, store.recordBuffers[buffer], kListRecordBuffer, buffer, event);
}
