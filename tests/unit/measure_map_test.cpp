// Measure-map adjustments over hand-computed maps. In the default map
// (120 BPM, 4/4, 480 ticks per quarter, 44100 Hz) a beat is 22050 samples
// and a measure 88200. A tempo T gives a tick of 44100 * 60 / (T * 480)
// samples; a tempo that makes k beats last L samples is
// 44100 * 60 / (L / k * 4 * 0.25) = 2646000 * k / L, cut to 0.001 BPM.
// A tick d into a segment lies on the first sample reaching it,
// ceil(d * samples per tick).
#include <gtest/gtest.h>

#include <vector>

#include "host/host_services.h"
#include "patches_test_files.h"
#include "timebase/measure_map.h"
#include "timebase/tempo_refresh.h"
#include "timebase_test_util.h"

namespace {

struct MeasureMapFixture : ::testing::Test {
  FolderPlugin f;
  Plugin& p = f.p;
  MeasureMapState s;

  void SetUp() override {
    ASSERT_TRUE(ToggleMeasureMap(s));
    // Events on track 0 at these samples (their old ticks do not matter).
    for (uint32_t sample : {44100u, 88200u, 132300u, 176400u, 200000u})
      ASSERT_EQ(AppendEvent(p.store, 0, SeqEvent{kEventKind, sample, 0, 0x90, 60, 100, 0}), 0);
    RefreshEventTicks(p, 0);
  }
  uint32_t Tick(uint32_t i) const { return p.store.tracks[0].events[i].tick; }
  std::vector<uint32_t> Samples() const {
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < p.store.tracks[0].count; ++i) out.push_back(p.store.tracks[0].events[i].sample);
    return out;
  }
  const std::vector<uint32_t> kSamples{44100, 88200, 132300, 176400, 200000};
  size_t UndoCount() const { return f.host.undoLabels.size(); }
};

TEST_F(MeasureMapFixture, DragLaterInTheDefaultMap) {
  s.grabbedLine = 88200;  // measure 2: 4 beats after the anchor 0
  ASSERT_EQ(AdjustMeasureMap(p, s, 99225), kMapAdjusted);
  // T1 = 2646000 * 4 / 99225 = 106.6666 -> 106.666; a tick is
  // 2646000 / (106.666 * 480) = 51.68001 samples.
  EXPECT_DOUBLE_EQ(p.time.map.rows[0].tempo, 106.666);
  EXPECT_EQ(TempoEntryCount(p.time.map), 1u);
  EXPECT_DOUBLE_EQ(p.time.base.defaultTempo, 106.666);
  EXPECT_EQ(Samples(), kSamples);
  // New ticks: 44100 / 51.68001 = 853.3, 88200 / 51.68001 = 1706.66,
  // 132300 / 51.68001 = 2559.99, 176400 / 51.68001 = 3413.3, 200000 /
  // 51.68001 = 3869.97.
  EXPECT_EQ(Tick(0), 853u);
  EXPECT_EQ(Tick(1), 1707u);
  EXPECT_EQ(Tick(2), 2560u);
  EXPECT_EQ(Tick(3), 3413u);
  EXPECT_EQ(Tick(4), 3870u);
  // The beat line nearest the drop (tick RoundHalfUp(99225 / 51.68001) =
  // 1920, at ceil(1920 * 51.68001) = 99226): the moved line, now the anchor
  // and the now position.
  EXPECT_EQ(s.anchor, 99226u);
  EXPECT_EQ(p.host.nowPosition, 99226u);
  ASSERT_EQ(UndoCount(), 1u);
  EXPECT_EQ(f.host.undoLabels[0], "_QVX-Measure-Map-Adj");
}

TEST_F(MeasureMapFixture, DragLaterBeforeATempoEntryKeepsThatEntryInPlace) {
  // An entry at measure 3: tick 3840, sample 176400, 90 BPM.
  WriteMap(p.time, {{120.0, 4, 4, 0}, {90.0, 4, 4, 3840}});
  RefreshEventTicks(p, 0);
  s.grabbedLine = 88200;
  ASSERT_EQ(AdjustMeasureMap(p, s, 99225), kMapAdjusted);
  // Before the drop T1 = 106.666 as above. After it, 4 beats from the drop
  // to the entry at 176400: T2 = 2646000 * 4 / 77175 = 137.1428 -> 137.142
  // (a tick 40.19556 samples), at tick RoundHalfUp(99225 / 51.68001) = 1920,
  // sample ceil(1920 * 51.68001) = 99226. The measure-3 entry keeps its tick
  // and follows 1920 ticks later at 99226 + ceil(1920 * 40.19556) =
  // 99226 + ceil(77175.48) = 176402: two samples off its old place, by the
  // cut of both tempos to 0.001 BPM.
  const TempoMap& m = p.time.map;
  ASSERT_EQ(TempoEntryCount(m), 3u);
  EXPECT_DOUBLE_EQ(m.rows[0].tempo, 106.666);
  EXPECT_EQ(m.rows[1].startTick, 1920u);
  EXPECT_EQ(m.rows[1].startSample, 99226u);
  EXPECT_DOUBLE_EQ(m.rows[1].tempo, 137.142);
  EXPECT_EQ(m.rows[2].startTick, 3840u);
  EXPECT_EQ(m.rows[2].startSample, 176402u);
  EXPECT_DOUBLE_EQ(m.rows[2].tempo, 90.0);
  EXPECT_EQ(Samples(), kSamples);
  // 132300: 1920 + RoundHalfUp(33074 / 40.19556 = 822.83) = 2743;
  // 176400 (just before the entry): 1920 + RoundHalfUp(77174 / 40.19556 =
  // 1919.96) = 3840; 200000 at 90 BPM (61.25 samples a tick):
  // 3840 + RoundHalfUp(23598 / 61.25 = 385.27) = 4225.
  EXPECT_EQ(Tick(0), 853u);
  EXPECT_EQ(Tick(1), 1707u);
  EXPECT_EQ(Tick(2), 2743u);
  EXPECT_EQ(Tick(3), 3840u);
  EXPECT_EQ(Tick(4), 4225u);
}

TEST_F(MeasureMapFixture, DropTempoTable) {
  struct Case {
    const char* name;
    uint32_t grabbed, drop;
    double tempo;     // entry 0 afterwards
    uint32_t anchor;  // the moved line
  };
  const Case cases[] = {
      // 2646000 * 4 / 77175 = 137.1428 -> 137.142; ceil(1920 * 40.19484) = 77176.
      {"measure 2 dragged earlier", 88200, 77175, 137.142, 77176},
      // 2646000 * 4 / 22050 = 480: limited to 350 (15.75 samples a tick), so
      // the line lands at 1920 * 15.75 = 30240, not under the mouse; the
      // drop (tick 22050 / 15.75 = 1400) snaps to the beat at 1440, sample
      // 1440 * 15.75 = 22680.
      {"too fast stops at 350", 88200, 22050, 350.0, 22680},
      // A beat line: 1 beat; 2646000 / 20000 = 132.3, a tick 2646000 /
      // 63504 = 125 / 3 samples, so beat 1 lies at 480 * 125 / 3 = 20000.
      {"beat line", 22050, 20000, 132.3, 20000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteMap(p.time, {{120.0, 4, 4, 0}});
    s.anchor = 0;
    s.grabbedLine = c.grabbed;
    ASSERT_EQ(AdjustMeasureMap(p, s, c.drop), kMapAdjusted);
    EXPECT_DOUBLE_EQ(p.time.map.rows[0].tempo, c.tempo);
    EXPECT_EQ(s.anchor, c.anchor);
    EXPECT_EQ(Samples(), kSamples);
  }
}

TEST_F(MeasureMapFixture, RefusedDropsChangeNothing) {
  WriteMap(p.time, {{120.0, 4, 4, 0}, {90.0, 4, 4, 3840}});
  RefreshEventTicks(p, 0);
  const TempoMap before = p.time.map;
  const std::vector<uint32_t> ticks{Tick(0), Tick(1), Tick(2), Tick(3), Tick(4)};
  struct Case {
    const char* name;
    uint32_t anchor, grabbed, drop;
    MeasureMapResult expected;
    bool warned;
  };
  const Case cases[] = {
      {"past the next entry", 0, 88200, 180000, kMapRefused, true},
      {"onto the next entry", 0, 88200, 176400, kMapRefused, true},
      {"at the anchor", 0, 88200, 0, kMapDropNotAfterAnchor, false},
      // Anchor at measure 2 and the grabbed line less than a beat later: no
      // whole beat to stretch.
      {"no whole beat from the anchor", 88200, 100000, 120000, kMapRefused, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    f.host.boxes.clear();
    f.host.undoLabels.clear();
    s.anchor = c.anchor;
    s.grabbedLine = c.grabbed;
    EXPECT_EQ(AdjustMeasureMap(p, s, c.drop), c.expected);
    EXPECT_EQ(f.host.boxes.size(), c.warned ? 1u : 0u);
    EXPECT_TRUE(f.host.undoLabels.empty());
    for (uint32_t i = 0; i < kTempoMapRows; ++i) {
      EXPECT_EQ(p.time.map.rows[i].startSample, before.rows[i].startSample);
      EXPECT_EQ(p.time.map.rows[i].tempo, before.rows[i].tempo);
    }
    EXPECT_EQ((std::vector<uint32_t>{Tick(0), Tick(1), Tick(2), Tick(3), Tick(4)}), ticks);
  }
  // Outside the mode nothing happens at all.
  ASSERT_FALSE(ToggleMeasureMap(s));
  s.grabbedLine = 88200;
  EXPECT_EQ(AdjustMeasureMap(p, s, 99225), kMapNotInMode);
}

TEST_F(MeasureMapFixture, TapsPullTheNearerBarLine) {
  struct Case {
    const char* name;
    uint32_t tap;
    uint32_t grabbed;
    double tempo;
  };
  const Case cases[] = {
      // Just after bar line 88200 (next 176400): that line, 4 beats:
      // 2646000 * 4 / 90000 = 117.6.
      {"just after a bar line", 90000, 88200, 117.6},
      // Just before 176400: the next line, 8 beats: 2646000 * 8 / 170000 =
      // 124.5176 -> 124.517.
      {"just before the next bar line", 170000, 176400, 124.517},
      // Half-way (132300) is a tie: the current one, 2646000 * 4 / 132300 = 80.
      {"a tie takes the current line", 132300, 88200, 80.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteMap(p.time, {{120.0, 4, 4, 0}});
    s.anchor = 0;
    f.host.undoLabels.clear();
    ASSERT_EQ(TapMeasure(p, s, c.tap), kMapAdjusted);
    EXPECT_EQ(s.grabbedLine, c.grabbed);
    EXPECT_DOUBLE_EQ(p.time.map.rows[0].tempo, c.tempo);
    EXPECT_TRUE(f.host.undoLabels.empty());
    EXPECT_EQ(Samples(), kSamples);
  }
}

TEST(MeasureMapLines, NearestLineChoice) {
  // Measure lines every 88200, beat lines between them.
  const uint32_t measures[] = {0, 88200, 176400, kRulerLinesEnd};
  const uint32_t beats[] = {22050, 44100, 66150, 110250, 132300, 154350, kRulerLinesEnd};
  const RulerLines lines{measures, beats};
  struct Case {
    const char* name;
    uint32_t position;
    uint32_t line;
    bool beat;
  };
  const Case cases[] = {
      {"on a measure line", 88200, 88200, false},
      {"near a beat line", 45000, 44100, true},
      {"a beat and a measure line equally near keep the measure", 77175, 88200, false},
      {"between two beats, as near to both: the earlier", 33075, 22050, true},
      {"on a beat line halfway between measures", 44100, 44100, true},
      {"past the last lines", 200000, 176400, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const NearestLine n = ChooseNearestLine(lines, c.position);
    EXPECT_EQ(n.position, c.line);
    EXPECT_EQ(n.beat, c.beat);
  }
}

TEST_F(MeasureMapFixture, SnapAndGrabMoveTheNowPosition) {
  const uint32_t measures[] = {0, 88200, kRulerLinesEnd};
  const uint32_t beats[] = {22050, 44100, 66150, kRulerLinesEnd};
  const RulerLines lines{measures, beats};
  SnapToNearestLine(p, s, lines, 50000);
  EXPECT_EQ(s.anchor, 44100u);
  EXPECT_EQ(p.host.nowPosition, 44100u);
  p.host.nowPosition = 80000;
  GrabNearestLine(p, s, lines);
  EXPECT_EQ(s.grabbedLine, 88200u);
  EXPECT_FALSE(s.grabbedBeat);
  EXPECT_EQ(p.host.nowPosition, 88200u);
}

}  // namespace
