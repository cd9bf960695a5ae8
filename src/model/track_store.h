// The track store: 128 tracks of events with their settings, 24 record
// buffers, and the storage of the marker and patch lists.
//
// Every event array keeps `count` events in slots 0..count-1 ordered by
// `sample` (equal samples keep insertion order) and the end marker in slot
// `count`. After every successful growth request count + 2 <= capacity, so
// there is always room for one more event and the end marker.
//
// Arrays move when they grow: reload `events` after every EnsureCapacity.
// The store is changed on the window thread (editing, files) and by the
// recording merge; the playback paths only read it.
#pragma once

#include <cstdint>

#include "model/seq_event.h"

inline constexpr int kTrackCount = 128;
inline constexpr int kRecordBufferCount = 24;
inline constexpr int kNoChannel = -1;
inline constexpr int kNoBank = -1;
inline constexpr int kNoProgram = -1;
inline constexpr int kNotArmed = -1;
inline constexpr int kNoRow = -1;

// An array of fixed-size records with a logical capacity (what the growth
// rule and the invariants speak of) and a physical one (what was allocated;
// at least the logical one, grown geometrically so that repeated growth
// requests stay amortised O(1)).
template <typename Record>
struct RecordArray {
  Record* items = nullptr;
  uint32_t count = 0;
  uint32_t capacity = 0;          // logical capacity in records
  uint32_t allocatedCapacity = 0; // physical capacity in records
};

struct EventArray {
  SeqEvent* events = nullptr;
  uint32_t count = 0;
  uint32_t capacity = 0;
  uint32_t allocatedCapacity = 0;
};

struct TrackSettings {
  char name[kTrackCount][64];
  char instrumentName[kTrackCount][128];
  int32_t channel[kTrackCount];
  int32_t outputPort[kTrackCount];
  int32_t bank[kTrackCount];
  int32_t program[kTrackCount];
  int32_t volume[kTrackCount];
  int32_t velocityScale[kTrackCount];
  int32_t disabled[kTrackCount];
  int32_t muteCount[kTrackCount];
  int32_t lowNote[kTrackCount];
  int32_t noteSpan[kTrackCount];
  int32_t soloCount[kTrackCount];
  int32_t trackMarked[kTrackCount];
  int32_t recordInput[kTrackCount];
};

struct TrackStore {
  EventArray tracks[kTrackCount];
  EventArray recordBuffers[kRecordBufferCount];
  TrackSettings settings;
  int32_t rowOrder[kTrackCount];  // multitrack row -> store track
  int32_t currentRow = kNoRow;    // 0..127, or kNoRow

  RecordArray<Marker> markers;
  RecordArray<PatchRecord> patches;
  uint32_t* patchRowMap = nullptr;  // parallel to patches, same capacity
  uint32_t patchRowMapCapacity = 0;
  // Raised with every notice that session data changed (host service 23);
  // the windows compare it to know when facts they keep about the tracks
  // must be taken again. Window thread.
  uint32_t changeCount = 0;
};

// What EnsureCapacity grows.
enum ListKind : int32_t {
  kListTrack = 1,
  kListMarkers = 2,
  kListPatches = 3,
  kListRecordBuffer = 4,
};

// Initial capacities and growth steps, in records.
inline constexpr uint32_t kTrackInitialCapacity = 50;
inline constexpr uint32_t kTrackGrowth = 400;
inline constexpr uint32_t kRecordBufferInitialCapacity = 50;
inline constexpr uint32_t kRecordBufferGrowth = 400;
inline constexpr uint32_t kMarkerInitialCapacity = 10;
inline constexpr uint32_t kMarkerGrowth = 20;
inline constexpr uint32_t kPatchInitialCapacity = 130;
inline constexpr uint32_t kPatchGrowth = 130;

inline constexpr const char* kAllocationTroubleText = "Midi Tessarin Trouble Allocating Edl Buffers!";
inline constexpr const char* kMemoryAllocationErrorText = "Midi Tessarin Memory Allocation Error!";

// Sets every per-track setting to its default and the row order to 0..127.
void SetTrackDefaults(TrackStore& store);

// Allocates every array with its initial capacity, each holding only its end
// record. Returns 0 on success, 1 when any allocation failed (the lists that
// got memory are usable, the others stay empty and do nothing when used).
int AllocateTrackStore(TrackStore& store);

// Frees every array; the store is left as after value-initialisation of the
// arrays (settings untouched).
void FreeTrackStore(TrackStore& store);

// Makes room for `needed` entries of a list. Nothing happens while
// needed + 1 < capacity; otherwise the list is reallocated to needed plus
// the list's growth step, keeping its contents. Returns 0 on success, 1 on
// failure (a bad index, or no memory) with the list unchanged.
// `track` selects the track for kListTrack, `buffer` the record buffer for
// kListRecordBuffer; both are ignored otherwise.
int EnsureCapacity(TrackStore& store, int32_t listKind, uint32_t needed, int32_t track, int32_t buffer);

// Every track array and record buffer gets count 0 and the end marker in slot
// 0; the marker list gets count 0 and its end record. Capacities and settings
// stay.
void ClearAllEvents(TrackStore& store);

// The sample of the last event of a track; only for tracks with count > 0.
uint32_t LastEventSample(const TrackStore& store, int32_t track);

// Appends an event at the end of a track (or record buffer) and moves the end
// marker behind it. Returns 0, or 1 when the array could not grow. Callers
// that may break the sample order re-sort afterwards.
int AppendEvent(TrackStore& store, int32_t track, const SeqEvent& event);
int AppendRecordedEvent(TrackStore& store, int32_t buffer, const SeqEvent& event);

// Bounds helpers for values that come from outside (files, host, UI).
inline bool IsValidTrack(int32_t track) { return track >= 0 && track < kTrackCount; }
inline bool IsValidRecordBuffer(int32_t buffer) { return buffer >= 0 && buffer < kRecordBufferCount; }
