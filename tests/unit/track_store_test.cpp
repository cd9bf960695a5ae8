/*
 * Exercises the track store's growable lists: starting sizes and defaults, when they grow and by
 * how much, which requests are refused, and what appending and clearing leave behind. The fixture
 * sets defaults before it allocates, and frees the store after the test. A list's end record sits
 * just past its counted events, so tests also look at index count, which is slot 0 in an empty
 * list. The growth table builds a separate store for every row, so one row's growth cannot hide or
 * cause another's.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "model/track_store.h"

namespace {

struct StoreFixture : ::testing::Test {
  TrackStore store{};
  void SetUp() override {
    SetTrackDefaults(store);
    ASSERT_EQ(AllocateTrackStore(store), 0);
  }
  void TearDown() override { FreeTrackStore(store); }

  // The same number goes into both position fields, so a test can predict sample without a tempo
  // map.
  SeqEvent Note(uint32_t sample, uint8_t status = 0x90) { return {kEventKind, sample, sample, status, 60, 100, 0}; }
};

// Compares raw bytes, so a record counts as an end record here only if every one of the n bytes is
// set, whatever field it belongs to.
bool IsAllFF(const void* p, size_t n) {
  const auto* b = static_cast<const uint8_t*>(p);
  for (size_t i = 0; i < n; ++i)
    if (b[i] != 0xFF) return false;
  return true;
}

TEST_F(StoreFixture, FreshStoreHoldsOnlyEndRecordsAndDefaults) {
  for (int t = 0; t < kTrackCount; ++t) {
    EXPECT_EQ(store.tracks[t].count, 0u);
    EXPECT_EQ(store.tracks[t].capacity, 50u);
    EXPECT_TRUE(IsAllFF(&store.tracks[t].events[0], 16));
    EXPECT_EQ(store.settings.channel[t], -1);
    EXPECT_EQ(store.settings.outputPort[t], 0);
    EXPECT_EQ(store.settings.bank[t], -1);
    EXPECT_EQ(store.settings.program[t], -1);
    EXPECT_EQ(store.settings.volume[t], 100);
    EXPECT_EQ(store.settings.velocityScale[t], 64);
    EXPECT_EQ(store.settings.lowNote[t], 32);
    EXPECT_EQ(store.settings.noteSpan[t], 40);
    EXPECT_EQ(store.settings.recordInput[t], -1);
    EXPECT_EQ(store.rowOrder[t], t);
  }
  for (const EventArray& b : store.recordBuffers) EXPECT_EQ(b.capacity, 50u);
  EXPECT_EQ(store.markers.capacity, 10u);
  EXPECT_TRUE(IsAllFF(&store.markers.items[0], sizeof(Marker)));
  EXPECT_EQ(store.patches.capacity, 130u);
  // Only kind is compared here, unlike the marker above, whose whole record must be 0xFF.
  EXPECT_EQ(store.patches.items[0].kind, 0xFFFFFFFFu);
}

// needed + 1 < capacity leaves the list alone; otherwise capacity becomes
// needed + the list's step.
struct GrowthCase {
  const char* name;
  int32_t kind;
  uint32_t needed;
  uint32_t expectedCapacity;
};

// The rows sit on both sides of each limit. For a track, 48 + 1 = 49 is below 50 and nothing
// changes; 49 + 1 = 50 is not, so the capacity becomes 49 + 400 = 449.
TEST_F(StoreFixture, GrowthTable) {
  const GrowthCase cases[] = {
      {"track, 48 fits in 50", kListTrack, 48, 50},
      {"track, 49 grows by 400", kListTrack, 49, 449},
      {"record buffer, 49 grows by 400", kListRecordBuffer, 49, 449},
      {"markers, 8 fits in 10", kListMarkers, 8, 10},
      {"markers, 9 grows by 20", kListMarkers, 9, 29},
      {"patches, 128 fits in 130", kListPatches, 128, 130},
      {"patches, 129 grows by 130", kListPatches, 129, 259},
  };
  for (const GrowthCase& c : cases) {
    SCOPED_TRACE(c.name);
    TrackStore s{};
    SetTrackDefaults(s);
    ASSERT_EQ(AllocateTrackStore(s), 0);
    // Both indices are passed for every kind: tracks use 5, record buffers use 7, and the switch
    // below reads back the same slots.
    ASSERT_EQ(EnsureCapacity(s, c.kind, c.needed, 5, 7), 0);
    uint32_t capacity = 0;
    switch (c.kind) {
      case kListTrack: capacity = s.tracks[5].capacity; break;
      case kListRecordBuffer: capacity = s.recordBuffers[7].capacity; break;
      case kListMarkers: capacity = s.markers.capacity; break;
      // The patch list has a row map with its own capacity, which must not fall behind when the
      // list grows.
      case kListPatches: capacity = s.patches.capacity; EXPECT_GE(s.patchRowMapCapacity, capacity); break;
    }
    EXPECT_EQ(capacity, c.expectedCapacity);
    FreeTrackStore(s);
  }
}

// Asking for 1000 would force growth if the index were accepted, so a capacity still at 50 shows
// that the call stopped before resizing.
TEST_F(StoreFixture, BadIndicesFailWithoutChange) {
  EXPECT_EQ(EnsureCapacity(store, kListTrack, 1000, 128, -1), 1);
  EXPECT_EQ(EnsureCapacity(store, kListTrack, 1000, -1, -1), 1);
  EXPECT_EQ(EnsureCapacity(store, kListRecordBuffer, 1000, -1, 24), 1);
  // Both indices are valid here, so the failure can come only from the list kind.
  EXPECT_EQ(EnsureCapacity(store, 5, 1000, 0, 0), 1);
  EXPECT_EQ(store.tracks[127].capacity, 50u);
  EXPECT_EQ(store.recordBuffers[23].capacity, 50u);
}

TEST_F(StoreFixture, AppendKeepsEndMarkerAndContentsAcrossGrowth) {
  for (uint32_t i = 0; i < 1000; ++i) ASSERT_EQ(AppendEvent(store, 3, Note(i * 10)), 0);
  const EventArray& a = store.tracks[3];
  EXPECT_EQ(a.count, 1000u);
  // This is the growth rule seen from outside: count + 1 < capacity is the same as count + 2 <=
  // capacity.
  EXPECT_LE(a.count + 2, a.capacity);
  for (uint32_t i = 0; i < 1000; ++i) ASSERT_EQ(a.events[i].sample, i * 10);
  EXPECT_TRUE(IsEndMarker(a.events[1000]));
  EXPECT_EQ(LastEventSample(store, 3), 9990u);
  EXPECT_EQ(AppendEvent(store, 128, Note(0)), 1);
}

TEST_F(StoreFixture, ClearAllEventsKeepsCapacitiesAndSettings) {
  // 100 events push the list past its first 50 slots, so the capacity check below can tell a kept
  // capacity from one reset to 50.
  for (uint32_t i = 0; i < 100; ++i) AppendEvent(store, 0, Note(i));
  AppendRecordedEvent(store, 2, Note(5));
  store.settings.channel[0] = 9;
  const uint32_t capacity = store.tracks[0].capacity;
  ClearAllEvents(store);
  EXPECT_EQ(store.tracks[0].count, 0u);
  EXPECT_EQ(store.tracks[0].capacity, capacity);
  EXPECT_TRUE(IsAllFF(&store.tracks[0].events[0], 16));
  EXPECT_EQ(store.recordBuffers[2].count, 0u);
  EXPECT_TRUE(IsEndMarker(store.recordBuffers[2].events[0]));
  EXPECT_EQ(store.settings.channel[0], 9);
}

}  // namespace
