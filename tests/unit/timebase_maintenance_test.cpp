// Changing the table: insert and replace, shift, normalize, meter repair.
// Expected rows worked out by hand (tick distances over ticks per measure;
// samples as ticks times samples per tick, which are exact here).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "test_plugin.h"
#include "timebase/tempo_map.h"
#include "timebase/tempo_refresh.h"
#include "timebase_test_util.h"

namespace {

TempoCursor CursorWith(const TimeState& t, double tempo, uint32_t num, uint32_t den) {
  TempoCursor c = t.cursor;
  c.tempo = tempo;
  c.numerator = num;
  c.denominator = den;
  return c;
}

TEST(SetTempoEntry, ReplaceKeepsTheAnchorInsertMovesRowsUp) {
  TimeState t;
  WriteMap(t, {{120.0, 4, 4, 0}, {60.0, 4, 4, 1920}});
  t.map.rows[1].measureAnchor = 0;  // measure 1 is shown as display measure 1
  RebuildFromTicks(t, 480);
  EXPECT_EQ(t.map.rows[1].measureOffset, 1u);

  TempoCursor c = CursorWith(t, 90.0, 4, 4);
  EXPECT_EQ(SetTempoEntry(t, 1920, false, c), 1);
  EXPECT_EQ(TempoEntryCount(t.map), 2u);
  EXPECT_EQ(t.map.rows[1].tempo, 90.0);
  EXPECT_EQ(t.map.rows[1].measureAnchor, 0u);
  EXPECT_EQ(t.map.rows[1].measureOffset, 1u);

  c = CursorWith(t, 100.0, 4, 4);
  EXPECT_EQ(SetTempoEntry(t, 960, false, c), 1);
  EXPECT_EQ(c.index, 1u);
  ASSERT_EQ(TempoEntryCount(t.map), 3u);
  EXPECT_EQ(PlaceOf(t.map.rows[1]), (RowPlace{960, 44100, 0, 2, 0}));
  EXPECT_EQ(t.map.rows[1].measureAnchor, kNoMeasureAnchor);
  EXPECT_EQ(t.map.rows[1].measureOffset, 0u);
  // 960 ticks at 100 BPM: 960 * 55.125 = 52920.
  EXPECT_EQ(PlaceOf(t.map.rows[2]), (RowPlace{1920, 44100 + 52920, 1, 0, 0}));
  EXPECT_EQ(t.map.rows[2].tempo, 90.0);
  EXPECT_EQ(t.map.rows[2].measureAnchor, 0u);
  EXPECT_TRUE(IsEndRow(t.map.rows[3]));

  // Tick 0 replaces row 0.
  c = CursorWith(t, 150.0, 4, 4);
  EXPECT_EQ(SetTempoEntry(t, 0, false, c), 0);
  EXPECT_EQ(t.map.rows[0].tempo, 150.0);
  EXPECT_EQ(TempoEntryCount(t.map), 3u);
}

TEST(SetTempoEntry, PropagatesTheMeterToFollowingRowsOfTheOldMeter) {
  TimeState t;
  WriteMap(t, {{120.0, 4, 4, 0}, {100.0, 4, 4, 1920}, {90.0, 4, 4, 3840}, {80.0, 3, 4, 5760}, {70.0, 4, 4, 7200}});
  TempoCursor c = CursorWith(t, 100.0, 6, 8);
  EXPECT_EQ(SetTempoEntry(t, 1920, true, c), 1);
  EXPECT_EQ(t.map.rows[1].numerator, 6u);
  EXPECT_EQ(t.map.rows[2].numerator, 6u);
  EXPECT_EQ(t.map.rows[2].denominator, 8u);
  EXPECT_EQ(t.map.rows[3].numerator, 3u);  // another meter stops it
  EXPECT_EQ(t.map.rows[4].numerator, 4u);
  // 1920 ticks of 6/8 are 1 1/3 measures (1440 ticks each): measure 2, beat 2.
  EXPECT_EQ(PlaceOf(t.map.rows[2]), (RowPlace{3840, 88200 + 105840, 2, 2, 0}));
}

TEST(SetTempoEntry, CutsTheTempoToThousandths) {
  TimeState t;
  TempoCursor c = CursorWith(t, 100.0 * 121 / 120, 4, 4);
  SetTempoEntry(t, 1920, false, c);
  EXPECT_EQ(t.map.rows[1].tempo, 100.833);
}

TEST(SetTempoEntry, AFullTableRefusesAnInsertionAndKeepsItsEndRow) {
  TimeState t;
  TempoCursor c = CursorWith(t, 120.0, 1, 4);
  for (uint32_t i = 1; i < kMaxTempoEntries; ++i) ASSERT_EQ(SetTempoEntry(t, i * 480, false, c), static_cast<int32_t>(i));
  ASSERT_EQ(TempoEntryCount(t.map), kMaxTempoEntries);
  const TempoMap before = t.map;
  EXPECT_EQ(SetTempoEntry(t, 1000000, false, c), -1);
  EXPECT_EQ(SetTempoEntry(t, 100, false, c), -1);
  EXPECT_EQ(std::memcmp(&before, &t.map, sizeof before), 0);
  EXPECT_TRUE(IsEndRow(t.map.rows[kMaxTempoEntries]));
  // Replacing an entry still works.
  c.tempo = 60.0;
  EXPECT_EQ(SetTempoEntry(t, 480 * 498, false, c), 498);
  // The last entry's segment ends at the end row; seeking beyond it stays there.
  TempoCursor s = t.cursor;
  LoadSegment(t, 0, s);
  EXPECT_EQ(SeekByTick(t, 0xF0000000u, s), 1);
  EXPECT_EQ(s.index, 498u);
  EXPECT_EQ(s.segEndTick, kEndRowValue);
}

TEST(ShiftEntries, LaterAndBackEarlier) {
  TimeState t;
  WriteMap(t, {{120.0, 4, 4, 0}, {60.0, 4, 4, 1920}, {90.0, 3, 4, 3840}});
  ShiftEntries(t, 480, 1920, 1920);
  EXPECT_EQ(PlaceOf(t.map.rows[1]), (RowPlace{3840, 176400, 2, 0, 0}));
  // 1920 ticks at 60 BPM: 1920 * 91.875 = 176400.
  EXPECT_EQ(PlaceOf(t.map.rows[2]), (RowPlace{5760, 352800, 3, 0, 0}));
  ShiftEntries(t, 480, 3840, static_cast<uint32_t>(-1920));
  EXPECT_EQ(PlaceOf(t.map.rows[1]), (RowPlace{1920, 88200, 1, 0, 0}));
  EXPECT_EQ(PlaceOf(t.map.rows[2]), (RowPlace{3840, 264600, 2, 0, 0}));
  // Rows before fromTick keep every value.
  ShiftEntries(t, 480, 2000, 480);
  EXPECT_EQ(PlaceOf(t.map.rows[1]), (RowPlace{1920, 88200, 1, 0, 0}));
  EXPECT_EQ(PlaceOf(t.map.rows[2]), (RowPlace{4320, 308700, 2, 1, 0}));
}

TEST(RebuildFromSamples, TicksAndBarsFromSamples) {
  TimeState t;
  WriteMap(t, {{120.0, 4, 4, 0}, {60.0, 4, 4, 1920}, {90.0, 3, 4, 3840}});
  t.map.rows[1].startTick = 7;  // stale ticks are recomputed
  t.map.rows[2].startTick = 9;
  RebuildFromSamples(t, 960);
  EXPECT_EQ(PlaceOf(t.map.rows[1]), (RowPlace{3840, 88200, 1, 0, 0}));
  EXPECT_EQ(PlaceOf(t.map.rows[2]), (RowPlace{7680, 264600, 2, 0, 0}));
  EXPECT_TRUE(IsEndRow(t.map.rows[3]));
}

// Normalize: a same-meter entry moves to its beat start, a meter entry to its
// measure start; rows it lands on or before are dropped.
struct NormalizeCase {
  const char* name;
  std::vector<RowSpec> rows;
  std::vector<RowPlace> expected;
  std::vector<double> tempos;
};

class Normalize : public ::testing::TestWithParam<NormalizeCase> {};

TEST_P(Normalize, Rows) {
  const NormalizeCase& nc = GetParam();
  TimeState t;
  uint32_t i = 0;
  for (const RowSpec& r : nc.rows) {
    TempoEntry& e = t.map.rows[i++];
    e = TempoEntry{};
    e.tempo = r.tempo;
    e.numerator = r.numerator;
    e.denominator = r.denominator;
    e.startTick = r.startTick;
    e.measureOffset = 0;
    e.measureAnchor = kNoMeasureAnchor;
  }
  TerminateTempoMap(t.map, i);
  RebuildFromTicks(t, 480);
  NormalizeTempoRows(t);
  ASSERT_EQ(TempoEntryCount(t.map), nc.expected.size());
  for (size_t k = 0; k < nc.expected.size(); ++k) {
    EXPECT_EQ(PlaceOf(t.map.rows[k]), nc.expected[k]) << "row " << k;
    EXPECT_EQ(t.map.rows[k].tempo, nc.tempos[k]) << "row " << k;
  }
  EXPECT_TRUE(IsEndRow(t.map.rows[nc.expected.size()]));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Normalize,
    ::testing::Values(
        // The second entry starts 100 ticks into beat 0: it moves to tick 0
        // and its tempo becomes the tempo of the whole start.
        NormalizeCase{"EntryAtTick100ReplacesRow0", {{120.0, 4, 4, 0}, {90.0, 4, 4, 100}}, {{0, 0, 0, 0, 0}}, {90.0}},
        // A 3/4 entry at beat 2 of measure 5 moves to the start of measure 5.
        NormalizeCase{"MeterEntryMovesToItsMeasure",
                      {{120.0, 4, 4, 0}, {90.0, 3, 4, 5 * 1920 + 2 * 480}},
                      {{0, 0, 0, 0, 0}, {9600, 441000, 5, 0, 0}},
                      {120.0, 90.0}},
        // Tempos are cut to 0.001; entries on their lines stay.
        NormalizeCase{"TemposCut",
                      {{120.0004, 4, 4, 0}, {97.3009, 4, 4, 480}},
                      {{0, 0, 0, 0, 0}, {480, 22050, 0, 1, 0}},
                      {120.0, 97.3}},
        // A tempo entry at beat 2 (tick 2880) and a 3/4 entry at beat 3
        // (tick 3360) of measure 1: the meter entry moves to 1920, before the
        // tempo entry, which is dropped. The next entry, 100 ticks into a
        // 3/4 beat, is then moved to the start of that beat: 2 measures of
        // 3/4 after 1920 (2880 ticks at 39.375 samples per tick).
        NormalizeCase{"MeterEntryBeforeThePreviousRow",
                      {{120.0, 4, 4, 0}, {100.0, 4, 4, 2880}, {140.0, 3, 4, 3360}, {110.0, 3, 4, 3360 + 1440 + 100}},
                      {{0, 0, 0, 0, 0}, {1920, 88200, 1, 0, 0}, {4800, 88200 + 113400, 3, 0, 0}},
                      {120.0, 140.0, 110.0}},
        // The same within measure 0: the meter entry reaches tick 0 and
        // replaces row 0.
        NormalizeCase{"MeterEntryReachesTick0",
                      {{120.0, 4, 4, 0}, {100.0, 4, 4, 960}, {140.0, 3, 4, 1440}},
                      {{0, 0, 0, 0, 0}},
                      {140.0}}),
    [](const ::testing::TestParamInfo<NormalizeCase>& info) { return std::string(info.param.name); });

TEST(NormalizeTempoMap, RefreshesEventSamplesWhenAnEntryMoved) {
  TestPlugin tp;
  tp.Init();
  Plugin& p = tp.p;
  WriteMap(p.time, {{120.0, 4, 4, 0}, {100.0, 4, 4, 2880}, {140.0, 3, 4, 3360}});
  AppendEvent(p.store, 0, SeqEvent{kEventKind, 0, 2400, 0x90, 60, 100, 0});
  NormalizeTempoMap(p);
  // Tick 2400 now lies 480 ticks into the 140 BPM segment at 88200.
  EXPECT_EQ(p.store.tracks[0].events[0].sample, 88200u + 18900u);
}

TEST(RepairMeterEntries, AMeterChangeInsideAMeasureGetsOneBeatMeasures) {
  TestPlugin tp;
  tp.Init();
  Plugin& p = tp.p;
  WriteMap(p.time, {{120.0, 4, 4, 0}, {90.0, 3, 4, 5 * 1920 + 2 * 480}});
  AppendEvent(p.store, 0, SeqEvent{kEventKind, 0, 10560 + 480, 0x90, 60, 100, 0});
  RepairMeterEntries(p);
  ASSERT_EQ(TempoEntryCount(p.time.map), 3u);
  EXPECT_EQ(PlaceOf(p.time.map.rows[1]), (RowPlace{9600, 441000, 5, 0, 0}));
  EXPECT_EQ(p.time.map.rows[1].numerator, 1u);
  EXPECT_EQ(p.time.map.rows[1].denominator, 4u);
  EXPECT_EQ(p.time.map.rows[1].tempo, 120.0);
  EXPECT_EQ(PlaceOf(p.time.map.rows[2]), (RowPlace{10560, 485100, 7, 0, 0}));
  // 480 ticks at 90 BPM (61.25 samples per tick) after 485100.
  EXPECT_EQ(p.store.tracks[0].events[0].sample, 485100u + 29400u);
  // Nothing left to repair.
  const TempoMap before = p.time.map;
  EXPECT_FALSE(RepairMeterRows(p.time));
  EXPECT_EQ(std::memcmp(&before, &p.time.map, sizeof before), 0);
}

}  // namespace
