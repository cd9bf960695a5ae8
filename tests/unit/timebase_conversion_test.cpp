// Rounding, tick/sample conversion and bar positions. Expected values were
// worked out by hand or with exact rational arithmetic, not taken from the
// code.
#include <gtest/gtest.h>

#include <string>

#include "test_plugin.h"
#include "timebase/bar_positions.h"
#include "timebase/tempo_map.h"
#include "timebase_test_util.h"

namespace {

TEST(Rounding, FloorTolAndRoundHalfUp) {
  struct Case {
    double x;
    int64_t floorTol;
    int64_t roundHalfUp;
  };
  const Case cases[] = {
      {2.9999999995, 3, 3},  // within the tolerance below 3
      {2.999999998, 2, 3},   // beyond it
      {2.5, 2, 3},
      {3.5, 3, 4},
      {2.4999, 2, 2},
      {-0.5, -1, 0},
      {0.0, 0, 0},
      {2147483648.5, 2147483648LL, 2147483649LL},  // above 2^31: no signed 32-bit overflow
      {4026531840.25, 4026531840LL, 4026531840LL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(FloorTolWide(c.x), c.floorTol);
    EXPECT_EQ(RoundHalfUpWide(c.x), c.roundHalfUp);
    EXPECT_EQ(FloorTol(c.x), static_cast<uint32_t>(c.floorTol));
    EXPECT_EQ(RoundHalfUp(c.x), static_cast<uint32_t>(c.roundHalfUp));
  }
  EXPECT_EQ(FloorTol(-0.5), 0xFFFFFFFFu);
  EXPECT_EQ(FloorTol(2147483648.5), 2147483648u);
}

TEST(Rounding, TempoIsCutToThousandths) {
  EXPECT_EQ(CutTempo(100.8333333), 100.833);
  EXPECT_EQ(CutTempo(103.33366), 103.333);
  EXPECT_EQ(CutTempo(99.9999), 99.999);
  EXPECT_EQ(CutTempo(120.0), 120.0);
  EXPECT_EQ(CutTempo(CutTempo(97.3)), CutTempo(97.3));  // idempotent
  EXPECT_EQ(CutAndClampTempo(400.0), 350.0);
  EXPECT_EQ(CutAndClampTempo(19.9999), 20.0);
}

TEST(DefaultMap, DerivedValuesAndConversions) {
  TimeState t;
  const TempoCursor& c = t.cursor;
  EXPECT_EQ(c.samplesPerTick, 45.9375);
  EXPECT_EQ(c.samplesPerBeat, 22050.0);
  EXPECT_EQ(c.samplesPerMeasure, 88200.0);
  EXPECT_EQ(c.ticksPerBeat, 480.0);
  EXPECT_EQ(TickToSample(t, 480), 22050u);
  EXPECT_EQ(TickToSample(t, 1), 46u);  // sample 45 floors back to tick 0
  EXPECT_EQ(TickToSample(t, 0), 0u);
  EXPECT_EQ(SampleToTick(t, 22), 0u);
  EXPECT_EQ(SampleToTick(t, 23), 1u);
  EXPECT_EQ(SampleToTick(t, 22050), 480u);
  EXPECT_TRUE(IsEndRow(t.map.rows[1]));
  EXPECT_EQ(TempoEntryCount(t.map), 1u);
}

TEST(DefaultMap, LongTimelinesStayUnsigned) {
  TimeState t;
  // 2^32 - 16 ticks is far beyond the last sample editing allows.
  EXPECT_EQ(TickToSample(t, 0xFFFFFFF0u), kMaxEditSample);
  EXPECT_EQ(SampleToTick(t, kMaxEditSample), 87652394u);
  // Above 2^31 samples (3.1 hours at 192 kHz): 200 samples per tick.
  t.base.sampleRate = 192000;
  ResetTempoMapFromDefaults(t);
  EXPECT_EQ(t.cursor.samplesPerTick, 200.0);
  EXPECT_EQ(TickToSample(t, 10737419), 2147483800u);
  EXPECT_EQ(SampleToTick(t, 2147483800u), 10737419u);
}

TEST(TempoEntry, SixtyBpmAtTick1920) {
  TimeState t;
  TempoCursor c = t.cursor;
  c.tempo = 60.0;
  EXPECT_EQ(SetTempoEntry(t, 1920, false, c), 1);
  EXPECT_EQ(PlaceOf(t.map.rows[1]), (RowPlace{1920, 88200, 1, 0, 0}));
  EXPECT_EQ(TickToSample(t, 2400), 88200u + 44100u);
  EXPECT_EQ(TickToSample(t, 1000), 45938u);
  EXPECT_EQ(SampleToTick(t, 100000), 1920u + 128u);  // 11800 / 91.875 = 128.43
  EXPECT_EQ(t.cursor.index, 1u);
}

// Five segments: 4/4 at 120, 3/4 at 97.3, 6/8 at 133.333, a 4/4 entry at
// 72.5 one beat into a 6/8 measure, and 3/4 at 88.8 one beat and 100 ticks
// into a measure.
class MixedMeterMap : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteMap(t, {{120.0, 4, 4, 0}, {97.3, 3, 4, 3840}, {133.333, 6, 8, 8160}, {72.5, 4, 4, 11280}, {88.8, 3, 4, 15220}});
  }
  TimeState t;
};

TEST_F(MixedMeterMap, RowsGetSamplesAndBarPositions) {
  const RowPlace expected[] = {
      {0, 0, 0, 0, 0},
      {3840, 176400, 2, 0, 0},
      {8160, 421149, 5, 0, 0},
      {11280, 550142, 7, 1, 0},
      {15220, 849718, 9, 1, 100},
  };
  for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(PlaceOf(t.map.rows[i]), expected[i]) << "row " << i;
  EXPECT_TRUE(IsEndRow(t.map.rows[5]));
}

TEST_F(MixedMeterMap, TickToSampleAroundEverySegmentStart) {
  const struct {
    uint32_t tick, sample;
  } cases[] = {
      {0, 0},           {1, 46},          {7, 322},
      {3839, 176355},   {3840, 176400},   {3841, 176457},   {3847, 176797},
      {8159, 421092},   {8160, 421149},   {8161, 421191},   {8167, 421439},
      {11279, 550101},  {11280, 550142},  {11281, 550219},  {11287, 550675},
      {15219, 849642},  {15220, 849718},  {15221, 849781},  {15227, 850153},
  };
  for (const auto& c : cases) EXPECT_EQ(TickToSample(t, c.tick), c.sample) << "tick " << c.tick;
}

TEST_F(MixedMeterMap, SampleToTickAndPositionTextAroundEverySegmentStart) {
  TestPlugin tp;
  tp.p.time = t;
  const struct {
    uint32_t sample, tick;
    const char* text;
  } cases[] = {
      {0, 0, "0001>01>0000"},           {1, 0, "0001>01>0000"},           {30, 1, "0001>01>0000"},
      {176399, 3840, "0002>04>0479"},   {176400, 3840, "0003>01>0000"},   {176401, 3840, "0003>01>0000"},
      {176430, 3841, "0003>01>0000"},   {421148, 8160, "0005>03>0479"},   {421149, 8160, "0006>01>0000"},
      {421150, 8160, "0006>01>0000"},   {421179, 8161, "0006>01>0000"},   {550141, 11280, "0008>01>0239"},
      {550142, 11280, "0008>02>0000"},  {550143, 11280, "0008>02>0000"},  {550172, 11280, "0008>02>0000"},
      {849717, 15220, "0010>02>0099"},  {849718, 15220, "0010>02>0100"},  {849719, 15220, "0010>02>0100"},
      {849748, 15220, "0010>02>0100"},  {100000, 2177, "0002>01>0256"},   {200000, 4257, "0003>01>0416"},
      {450000, 8858, "0006>03>0217"},   {600000, 11936, "0008>03>0175"},  {900000, 16030, "0010>03>0429"},
  };
  char text[kPositionTextSize];
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sample);
    EXPECT_EQ(SampleToTick(tp.p.time, c.sample), c.tick);
    PositionText(tp.p, c.sample, text);
    EXPECT_STREQ(text, c.text);
  }
}

TEST_F(MixedMeterMap, MeasureNavigation) {
  TestPlugin tp;
  tp.p.time = t;
  const struct {
    uint32_t sample, next, previous, current;
  } cases[] = {
      {0, 88200, 0, 0},
      {100000, 176400, 0, 88200},
      {176400, 257983, 88200, 176400},
      {200000, 257983, 88200, 176400},
      {421149, 480685, 339566, 421149},
      {450000, 480685, 339566, 421149},
      {550141, 659632, 480685, 540220},  // measure 7 starts in the 6/8 segment
      {600000, 659632, 480685, 540220},
      {849718, 903105, 659632, 805618},
      {900000, 903105, 659632, 805618},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sample);
    uint32_t s = c.sample;
    NextMeasureStart(tp.p, s);
    EXPECT_EQ(s, c.next);
    s = c.sample;
    PreviousMeasureStart(tp.p, s);
    EXPECT_EQ(s, c.previous);
    s = c.sample;
    CurrentMeasureStart(tp.p, s);
    EXPECT_EQ(s, c.current);
  }
}

TEST(PositionText, Forms) {
  TestPlugin tp;
  Plugin& p = tp.p;
  char text[kPositionTextSize];
  PositionText(p, 88200, text);
  EXPECT_STREQ(text, "0002>01>0000");
  PositionText(p, 0, text);
  EXPECT_STREQ(text, "0001>01>0000");
  PositionText(p, 22050 + 46, text);
  EXPECT_STREQ(text, "0001>02>0001");
  // Display measure 10000 is measure index 9999.
  PositionText(p, 9999u * 88200u, text);
  EXPECT_STREQ(text, "0000<01>0000");
  PositionText(p, 10000u * 88200u + 22050u, text);
  EXPECT_STREQ(text, "0001<02>0000");
  // A measure offset on the entry shifts the display numbers.
  p.time.map.rows[0].measureOffset = 1;
  PositionText(p, 2u * 88200u, text);
  EXPECT_STREQ(text, "0002>01>0000");
  p.time.map.rows[0].measureOffset = 0;

  p.host.sequenceStartOffset = 4410;
  PositionText(p, 4409, text);
  EXPECT_STREQ(text, "- - -");
  PositionText(p, 4410, text);
  EXPECT_STREQ(text, "0001>01>0000");
  PositionText(p, 4410 + 88200, text);
  EXPECT_STREQ(text, "0002>01>0000");
}

TEST(PositionText, QuotientJustBelowAMeasureReadsItsStart) {
  // off / samplesPerMeasure lies within 1e-9 below a whole number: the
  // measure floors up and the position is that measure's start.
  const struct {
    double tempo;
    uint32_t sample;
    const char* text;
  } cases[] = {
      {100.014, 126778571, "1199>01>0000"},
      {100.028, 284735714, "2692>01>0000"},
      {100.119, 207622689, "1965>01>0000"},
  };
  for (const auto& c : cases) {
    TestPlugin tp;
    tp.p.time.base.defaultTempo = c.tempo;
    ResetTempoMapFromDefaults(tp.p.time);
    char text[kPositionTextSize];
    PositionText(tp.p, c.sample, text);
    EXPECT_STREQ(text, c.text) << c.tempo;
    SampleToPosition(tp.p.time.cursor, c.sample);
    EXPECT_EQ(tp.p.time.cursor.pos.beat, 0u);
    EXPECT_EQ(tp.p.time.cursor.pos.tick, 0.0);
  }
}

TEST(PositionSpan, LengthInMeasuresBeatsTicks) {
  TestPlugin tp;
  TempoCursor c = tp.p.time.cursor;
  // 1 measure, 2 beats and 10 ticks: 88200 + 44100 + FirstSample(10 ticks) = 460.
  PositionSpan(tp.p, 22050, 22050 + 88200 + 44100 + 460, c);
  EXPECT_EQ(c.pos.measure, 1u);
  EXPECT_EQ(c.pos.beat, 2u);
  EXPECT_EQ(c.pos.tick, 10.0);
  char text[kPositionTextSize];
  LengthText(c.pos, text);
  EXPECT_STREQ(text, "0001>02>0010");
  // Borrowing: from beat 3 tick 100 to the next measure's beat 0 tick 50.
  PositionSpan(tp.p, 3 * 22050 + TickToSample(tp.p.time, 100), 88200 + TickToSample(tp.p.time, 50), c);
  EXPECT_EQ(c.pos.measure, 0u);
  EXPECT_EQ(c.pos.beat, 0u);
  EXPECT_EQ(c.pos.tick, 430.0);
  LengthText(BarPosition{12345, 3, 7.9}, text);
  EXPECT_STREQ(text, "2345<03>0007");
}

TEST(NearestBeatTick, TiesGoEarlierAndEntryStartsUseThePreviousBeat) {
  TestPlugin tp;
  TempoCursor c = tp.p.time.cursor;
  // Tick 240 lies exactly halfway between the beats at 0 and 480.
  EXPECT_EQ(NearestBeatTick(tp.p, 11025, c), 0u);
  EXPECT_EQ(NearestBeatTick(tp.p, 11026, c), 0u);   // 240.02 rounds to tick 240
  EXPECT_EQ(NearestBeatTick(tp.p, 11050, c), 480u); // tick 241
  // A 6/8 entry at tick 2160, halfway through a 4/4 beat. At its exact start
  // the 480-tick beat of the segment before counts: 2160 is a tie between
  // 1920 and 2400 and goes to 1920. Inside it, its own 240-tick beat counts.
  WriteMap(tp.p.time, {{120.0, 4, 4, 0}, {120.0, 6, 8, 2160}});
  c = tp.p.time.cursor;
  const uint32_t start = tp.p.time.map.rows[1].startSample;
  EXPECT_EQ(start, 99225u);  // 2160 * 45.9375
  EXPECT_EQ(NearestBeatTick(tp.p, start, c), 1920u);
  EXPECT_EQ(NearestBeatTick(tp.p, start + 46 * 3, c), 2160u);  // tick 2163
  EXPECT_EQ(c.index, 1u);
}

TEST(CurrentMeasureStartTick, FromTheNowPosition) {
  TestPlugin tp;
  WriteMap(tp.p.time, {{120.0, 4, 4, 0}, {90.0, 3, 4, 3840}});
  TempoCursor c = tp.p.time.cursor;
  uint32_t tick = 0;
  tp.p.host.nowPosition = 176400 + 88200 + 100;  // measure 3 (first 3/4 measure + 1)
  CurrentMeasureStartTick(tp.p, tick, c);
  EXPECT_EQ(tick, 3840u + 1440u);
  EXPECT_EQ(c.measureScratch, 3u);
  EXPECT_EQ(c.numerator, 3u);
  // With a sequence start offset the now position is a host position.
  tp.p.host.sequenceStartOffset = 1000;
  tp.p.host.nowPosition = 1000 + 88200;
  CurrentMeasureStartTick(tp.p, tick, c);
  EXPECT_EQ(tick, 1920u);
}

TEST(Seeking, BoundsAndEndRow) {
  TimeState t;
  WriteMap(t, {{120.0, 4, 4, 0}, {60.0, 4, 4, 1920}, {90.0, 3, 4, 3840}});
  TempoCursor c = t.cursor;
  EXPECT_EQ(SeekByTick(t, 100, c), 0);
  EXPECT_EQ(SeekByTick(t, 1920, c), 1);
  EXPECT_EQ(c.index, 1u);
  EXPECT_EQ(c.segEndTick, 3840u);
  EXPECT_EQ(SeekByTick(t, 3839, c), 0);
  EXPECT_EQ(SeekByTick(t, 0xFFFFFFFEu, c), 1);  // after the last entry: last segment
  EXPECT_EQ(c.index, 2u);
  EXPECT_EQ(c.segEndTick, kEndRowValue);
  EXPECT_EQ(SeekBySample(t, 88199, c), 1);
  EXPECT_EQ(c.index, 0u);
  EXPECT_EQ(SeekBySample(t, 88200, c), 1);
  EXPECT_EQ(c.index, 1u);
  c.pos = BarPosition{2, 0, 0.0};
  EXPECT_EQ(SeekByPosition(t, c), 1);
  EXPECT_EQ(c.index, 2u);
  c.pos = BarPosition{1, 3, 479.5};
  EXPECT_EQ(SeekByPosition(t, c), 1);
  EXPECT_EQ(c.index, 1u);
}

TEST(SampleSearch, FirstSampleReachingTheTick) {
  // One tick at 0.5 samples per tick: the estimate 0 gives tick 0, sample 1
  // gives tick 2, so 1 is the first sample reaching it.
  EXPECT_EQ(SampleSearch(1, 0.5), 1u);
  // 1e6 samples per tick: the estimate for 1 tick is right at once.
  EXPECT_EQ(SampleSearch(1, 1e6), 1000000u);
  EXPECT_EQ(SampleSearch(0, 45.9375), 0u);
  EXPECT_EQ(SampleSearch(480, 45.9375), 22050u);
}

}  // namespace
