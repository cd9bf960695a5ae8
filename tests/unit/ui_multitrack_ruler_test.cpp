// The time ruler walk over a map with a meter and a tempo change, at three
// zooms: which lines, which labels, which beat numbers, and the two lists.
#include <gtest/gtest.h>

#include <vector>

#include "timebase_test_util.h"
#include "ui/time_ruler.h"

namespace {

// 44100 Hz, 480 ticks per quarter.
//   row 0: 120 BPM 4/4 from tick 0       measure 88200 samples, beat 22050
//   row 1: 120 BPM 3/4 from measure 2    (tick 3840, sample 176400), measure 66150
//   row 2:  60 BPM 3/4 from measure 4    (tick 6720, sample 308700), measure 132300, beat 44100
// Measure starts (map samples): 0, 88200, 176400, 242550, 308700, 441000, 573300.
struct RulerMap {
  TimeState t;
  RulerMap() { WriteMap(t, {{120.0, 4, 4, 0}, {120.0, 3, 4, 3840}, {60.0, 3, 4, 6720}}); }
};

struct Line {
  int32_t x;
  uint32_t sample;
  RulerLineKind kind;
  uint32_t number;  // 0 for sub-beat lines
};

constexpr RulerLineKind M = RulerLineKind::kMeasure;
constexpr RulerLineKind B = RulerLineKind::kBeat;
constexpr RulerLineKind S = RulerLineKind::kSubBeat;

void ExpectLines(const RulerWalk& walk, const std::vector<Line>& want, const char* name) {
  ASSERT_GE(walk.lines.size(), want.size()) << name;
  for (size_t i = 0; i < want.size(); ++i) {
    const RulerLine& got = walk.lines[i];
    EXPECT_EQ(got.x, want[i].x) << name << " line " << i;
    EXPECT_EQ(got.hostSample, want[i].sample) << name << " line " << i;
    EXPECT_EQ(got.kind, want[i].kind) << name << " line " << i;
    if (want[i].kind != S) {
      EXPECT_EQ(got.number, want[i].number) << name << " line " << i;
    }
  }
}

std::vector<uint32_t> ListOf(const std::array<uint32_t, kRulerListEntries>& list) {
  std::vector<uint32_t> out;
  for (uint32_t v : list) {
    if (v == kRulerListEnd) break;
    out.push_back(v);
  }
  return out;
}

TEST(TimeRuler, StepRules) {
  struct Case {
    const char* name;
    double spm, spb;
    uint32_t spp;
    RulerStepKind kind;
    uint32_t measures;
    double ticks;
  };
  const Case cases[] = {
      {"21-pixel measures: one", 88200, 22050, 4096, RulerStepKind::kMeasures, 1, 0},
      {"10-pixel measures: two", 88200, 22050, 8192, RulerStepKind::kMeasures, 2, 0},
      {"1-pixel measures: 24", 88200, 22050, 65536, RulerStepKind::kMeasures, 24, 0},
      {"under a pixel: spp / 4096", 88200, 22050, 2097152, RulerStepKind::kMeasures, 512, 0},
      {"zero measures take enough for a pixel", 1000, 250, 2048, RulerStepKind::kMeasures, 3, 0},
      {"43-pixel beats: one beat", 88200, 22050, 512, RulerStepKind::kBeat, 0, 0},
      {"86-pixel beats: half beats", 88200, 22050, 256, RulerStepKind::kTicks, 0, 240},
      {"eighths at 64", 88200, 22050, 64, RulerStepKind::kTicks, 0, 60},
      {"at least one tick", 88200, 22050, 1, RulerStepKind::kTicks, 0, 1},
  };
  for (const Case& c : cases) {
    const RulerStep s = RulerStepFor(c.spm, c.spb, 480.0, c.spp);
    EXPECT_EQ(s.kind, c.kind) << c.name;
    if (c.kind == RulerStepKind::kMeasures) {
      EXPECT_EQ(s.measures, c.measures) << c.name;
    }
    if (c.kind == RulerStepKind::kTicks) {
      EXPECT_DOUBLE_EQ(s.ticks, c.ticks) << c.name;
    }
  }
}

// 4096 samples per pixel: measures 21 px apart in 4/4, 16 in 3/4 (one
// measure a step), then beats of 10 px in the 60 BPM part (one beat a step).
// The first measure line is labelled; the next two are nearer than 48 px,
// the fourth (x 299) is 59 px away and fixes the interval at 2.
TEST(TimeRuler, WideZoomLabelsEveryThirdMeasure) {
  RulerMap m;
  RulerWalk walk;
  WalkRuler(m.t, 0, 0, 4096, 240, 1239, walk);
  EXPECT_FALSE(walk.beatNumbers);
  EXPECT_EQ(walk.labelInterval, 2);
  ExpectLines(walk,
              {
                  {240, 0, M, 1},
                  {261, 88200, B, 1},   // unlabelled measure line
                  {283, 176400, B, 1},
                  {299, 242550, M, 4},
                  {315, 308700, B, 1},  // 60 BPM from here: beats
                  {326, 352800, B, 2},
                  {336, 396900, B, 3},
                  {347, 441000, B, 1},
                  {358, 485100, B, 2},
                  {369, 529200, B, 3},
                  {379, 573300, M, 7},
              },
              "4096");
  const std::vector<uint32_t> measures = ListOf(walk.measureLines);
  ASSERT_GE(measures.size(), 3u);
  EXPECT_EQ(measures[0], 0u);
  EXPECT_EQ(measures[1], 242550u);
  EXPECT_EQ(measures[2], 573300u);
  const std::vector<uint32_t> beats = ListOf(walk.beatLines);
  ASSERT_GE(beats.size(), 6u);
  const uint32_t firstBeats[] = {88200, 176400, 308700, 352800, 396900, 441000};
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(beats[i], firstBeats[i]) << i;
}

// 512 samples per pixel: beats 43 px apart (beat numbers on), every measure
// labelled (the second one is 172 px on: interval 0). In the 60 BPM part the
// step is 480 ticks, one beat.
TEST(TimeRuler, BeatZoomLabelsEveryMeasureAndNumbersBeats) {
  RulerMap m;
  RulerWalk walk;
  WalkRuler(m.t, 0, 0, 512, 240, 1239, walk);
  EXPECT_TRUE(walk.beatNumbers);
  EXPECT_EQ(walk.labelInterval, 0);
  const std::vector<Line> want = {
      {240, 0, M, 1},       {283, 22050, B, 2},   {326, 44100, B, 3},   {369, 66150, B, 4},
      {412, 88200, M, 2},   {455, 110250, B, 2},  {498, 132300, B, 3},  {541, 154350, B, 4},
      {584, 176400, M, 3},  {627, 198450, B, 2},  {670, 220500, B, 3},  {713, 242550, M, 4},
      {756, 264600, B, 2},  {799, 286650, B, 3},  {842, 308700, M, 5},  {929, 352800, B, 2},
      {1015, 396900, B, 3}, {1101, 441000, M, 6}, {1187, 485100, B, 2},
  };
  ExpectLines(walk, want, "512");
  EXPECT_EQ(walk.lines.size(), want.size());  // the next beat (x 1273) is past the edge
  EXPECT_EQ(ListOf(walk.measureLines), (std::vector<uint32_t>{0, 88200, 176400, 242550, 308700, 441000}));
  EXPECT_EQ(ListOf(walk.beatLines), (std::vector<uint32_t>{22050, 44100, 66150, 110250, 132300, 154350, 198450,
                                                           220500, 264600, 286650, 352800, 396900, 485100}));
}

// 64 samples per pixel with the sequence starting at host sample 10000 and
// the view at host 368700 (map 358700, inside measure 4 after its second
// beat). The walk starts at measure 4 (host 318700, x -542, passed over)
// and steps 60 ticks (an eighth of a beat, 5512.5 samples, rounded up to
// the first sample reaching the tick).
TEST(TimeRuler, FineZoomWithASequenceOffset) {
  RulerMap m;
  RulerWalk walk;
  WalkRuler(m.t, 10000, 368700, 64, 240, 1239, walk);
  EXPECT_TRUE(walk.beatNumbers);
  ExpectLines(walk,
              {
                  {61, 10000 + 308700 + 38588, S, 0},   // tick 420
                  {147, 10000 + 308700 + 44100, B, 2},  // beat 2
                  {233, 10000 + 308700 + 49613, S, 0},
                  {320, 10000 + 308700 + 55125, S, 0},
              },
              "64");
  ASSERT_EQ(walk.lines.size(), 14u);  // ticks 420 .. 1200; tick 1260 lies at x 1267
  EXPECT_EQ(walk.lines[9].kind, B);   // tick 960: beat 3
  EXPECT_EQ(walk.lines[9].x, 836);
  EXPECT_EQ(walk.lines[9].number, 3u);
  EXPECT_EQ(walk.lines[13].x, 1181);
  EXPECT_TRUE(ListOf(walk.measureLines).empty());
  EXPECT_EQ(ListOf(walk.beatLines), (std::vector<uint32_t>{362800, 406900}));
}

// The lists stop at 299 entries plus the end marker; the lines go on.
TEST(TimeRuler, ListsHoldThreeHundredEntries) {
  RulerMap m;
  RulerWalk walk;
  WalkRuler(m.t, 0, 0, 512, 240, 1000000, walk);
  EXPECT_GT(walk.lines.size(), 1000u);
  EXPECT_EQ(walk.measureLines[298] != kRulerListEnd, true);
  EXPECT_EQ(walk.measureLines[299], kRulerListEnd);
  EXPECT_EQ(walk.beatLines[298] != kRulerListEnd, true);
  EXPECT_EQ(walk.beatLines[299], kRulerListEnd);
}

// At 350 BPM 4/4 a measure is 30240 samples; at 2097152 samples per pixel
// the walk steps 512 measures and is held at measure 99998 (host sample
// 3023939520, below the last shown position): the walk ends there.
TEST(TimeRuler, HeldAtTheLastMeasureTheWalkEnds) {
  TimeState t;
  WriteMap(t, {{350.0, 4, 4, 0}});
  RulerWalk walk;
  WalkRuler(t, 0, 0, 2097152, 240, 100000, walk);
  ASSERT_FALSE(walk.lines.empty());
  EXPECT_EQ(walk.lines.back().hostSample, 99998u * 30240u);
  EXPECT_EQ(walk.lines.back().x, 240 + 1441);
  EXPECT_EQ(walk.lines.size(), 197u);  // measures 0, 512, ... 99840 and 99998
}

}  // namespace
