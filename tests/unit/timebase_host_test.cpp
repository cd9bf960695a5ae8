// The time base with the host: start-up defaults, commands 13, 18 and 19,
// the published map (service 54), entry navigation (service 17) and the
// sequence start offset on event samples.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/host_services.h"
#include "test_plugin.h"
#include "timebase/bar_positions.h"
#include "timebase/host_tempo.h"
#include "timebase/tempo_map.h"
#include "timebase/tempo_refresh.h"
#include "timebase_test_util.h"

namespace {

// Drives the time base through host commands and checks both the plug-in's state and what it sends
// back. A command reads its input from the host record, so tests fill cmdValue1, cmdData or the
// host fields before calling Command. A new sample rate or tempo map keeps event ticks and
// recomputes their samples, whereas a new resolution keeps samples and recomputes ticks. Results
// are read from the tempo map, the event store, and the service values and calls recorded by the
// fake host.
SeqEvent NoteOn(uint32_t sample, uint32_t tick) { return SeqEvent{kEventKind, sample, tick, 0x90, 60, 100, 0}; }

std::vector<uint32_t> Samples(const EventArray& a) {
  std::vector<uint32_t> s;
  for (uint32_t i = 0; i < a.count; ++i) s.push_back(a.events[i].sample);
  return s;
}
std::vector<uint32_t> Ticks(const EventArray& a) {
  std::vector<uint32_t> s;
  for (uint32_t i = 0; i < a.count; ++i) s.push_back(a.events[i].tick);
  return s;
}

// The row starts on a bar line, with beat, tick and measure offset zero and no anchor. Tempo is in
// thousandths of a BPM, so 90000 means 90 BPM.
TempoRow Row(uint32_t sample, uint32_t measure, uint32_t tempoMilli, uint32_t num, uint32_t den) {
  return TempoRow{sample, measure, 0, 0, tempoMilli, num, den, 0, kNoMeasureAnchor};
}
// The end row has the end value in all nine fields, and it is included in the row count passed
// along with a map.
constexpr TempoRow kHostEndRow{kEndRowValue, kEndRowValue, kEndRowValue, kEndRowValue, kEndRowValue,
                               kEndRowValue, kEndRowValue, kEndRowValue, kEndRowValue};

TEST(HostTimeBase, StartUpTakesTheHostDefaults) {
  TestPlugin tp;
  tp.record().hostTempoMilli = 90000;
  tp.record().hostMeterNum = 3;
  tp.record().hostMeterDen = 4;
  tp.record().hostPpqTimes10 = 9600;
  tp.Init();
  const TimeState& t = tp.p.time;
  EXPECT_GE(tp.host.CountCalls(kSvcQuery), 1);
  EXPECT_EQ(t.base.defaultTempo, 90.0);
  EXPECT_EQ(t.base.hostTempo, 90.0);
  EXPECT_EQ(t.base.defaultNumerator, 3u);
  EXPECT_EQ(t.base.ticksPerQuarter, 960u);
  EXPECT_EQ(t.map.rows[0].tempo, 90.0);
  EXPECT_EQ(t.map.rows[0].numerator, 3u);
  EXPECT_EQ(t.map.rows[0].measureAnchor, kNoMeasureAnchor);
  EXPECT_TRUE(IsEndRow(t.map.rows[1]));
  EXPECT_EQ(t.cursor.ticksPerQuarter, 960u);
  // A beat at 90 BPM lasts 60 / 90 s, which is 29400 samples at 44100 Hz. The 960 ticks per
  // quarter do not affect this.
  EXPECT_EQ(t.cursor.samplesPerBeat, 29400.0);
}

class HostSession : public ::testing::Test {
 protected:
  void SetUp() override {
    tp.Init();
    // 120 BPM, then 60 BPM from tick 1920 (sample 88200).
    WriteMap(p.time, {{120.0, 4, 4, 0}, {60.0, 4, 4, 1920}});
    // Sample 0 is only a placeholder. RefreshEventSamples below derives the real sample from the
    // tick, so it has to run after the map and the events are in place.
    for (uint32_t tick : {0u, 480u, 1920u, 2400u}) AppendEvent(p.store, 0, NoteOn(0, tick));
    AppendEvent(p.store, 5, NoteOn(0, 1000));
    RefreshEventSamples(p);
  }
  TestPlugin tp;
  Plugin& p = tp.p;
};

TEST_F(HostSession, EventSamplesFollowTheirTicks) {
  // Tick 2400 lies 480 ticks into the 60 BPM segment: 88200 + 480 * 91.875 = 132300.
  EXPECT_EQ(Samples(p.store.tracks[0]), (std::vector<uint32_t>{0, 22050, 88200, 132300}));
  // 1000 * 45.9375 = 45937.5, and the first whole sample that reaches the tick is 45938.
  EXPECT_EQ(Samples(p.store.tracks[5]), (std::vector<uint32_t>{45938}));
}

TEST_F(HostSession, SampleRateCommand) {
  // A rate of zero is ignored and the old rate stays.
  tp.record().cmdValue1 = 0;
  tp.Command(kCmdSampleRate);
  EXPECT_EQ(p.time.base.sampleRate, 44100u);
  tp.record().cmdValue1 = 48000;
  tp.Command(kCmdSampleRate);
  EXPECT_EQ(p.time.base.sampleRate, 48000u);
  // At 48000 Hz and 120 BPM a tick is 50 samples, so tick 1920 moves to 96000. At 60 BPM it is 100
  // samples, which puts tick 2400 at 96000 + 48000 = 144000.
  EXPECT_EQ(p.time.map.rows[1].startSample, 96000u);
  EXPECT_EQ(Ticks(p.store.tracks[0]), (std::vector<uint32_t>{0, 480, 1920, 2400}));
  EXPECT_EQ(Samples(p.store.tracks[0]), (std::vector<uint32_t>{0, 24000, 96000, 144000}));
  EXPECT_EQ(Samples(p.store.tracks[5]), (std::vector<uint32_t>{50000}));
}

TEST_F(HostSession, ResolutionChangeKeepsSamplesAndRecomputesTicks) {
  int readouts = 0;
  // The lambda captures nothing, so it reaches the local count through a static pointer, which is
  // set again on each run.
  static int* counter = nullptr;
  counter = &readouts;
  p.ui.notices.refreshTempoReadout = [](void*, Plugin&) { ++*counter; };
  tp.record().hostPpqTimes10 = 9600;
  tp.Command(kCmdHostTimeBase);
  EXPECT_EQ(p.time.base.ticksPerQuarter, 960u);
  EXPECT_EQ(p.time.cursor.ticksPerQuarter, 960u);
  // Twice the resolution doubles the tick (1920 becomes 3840) while the start sample stays, so the
  // music does not move in time.
  EXPECT_EQ(p.time.map.rows[1].startTick, 3840u);
  EXPECT_EQ(p.time.map.rows[1].startSample, 88200u);
  EXPECT_EQ(Samples(p.store.tracks[0]), (std::vector<uint32_t>{0, 22050, 88200, 132300}));
  EXPECT_EQ(Ticks(p.store.tracks[0]), (std::vector<uint32_t>{0, 960, 3840, 4800}));
  EXPECT_EQ(Ticks(p.store.tracks[5]), (std::vector<uint32_t>{2000}));  // 45938 / 22.96875 = 2000.02
  EXPECT_EQ(readouts, 0);  // tempo and meter unchanged

  tp.record().hostTempoMilli = 130500;
  tp.record().hostMeterNum = 7;
  tp.record().hostMeterDen = 8;
  tp.Command(kCmdHostTimeBase);
  EXPECT_EQ(p.time.base.hostTempo, 130.5);
  EXPECT_EQ(p.time.base.hostNumerator, 7u);
  EXPECT_EQ(p.time.base.hostDenominator, 8u);
  EXPECT_EQ(p.time.map.rows[0].tempo, 120.0);  // display values only
  // Tempo and meter changed in one command, yet the readout is refreshed once.
  EXPECT_EQ(readouts, 1);
}

TEST_F(HostSession, HostMapWith90Bpm3_4) {
  // 90 BPM 3/4 for three measures (29400 samples per beat), then 120 BPM 4/4.
  const TempoRow rows[3] = {Row(0, 0, 90000, 3, 4), Row(264600, 3, 120000, 4, 4), kHostEndRow};
  // Two entries plus the end row.
  tp.record().cmdValue1 = 3;
  tp.record().cmdData = tp.host.Address(rows);
  // The marker's sample starts out stale at 0; taking the map must recompute it from tick 4800.
  p.store.markers.items[0] = Marker{kMarkerKind, 0, 4800, "Verse"};
  p.store.markers.items[1] = Marker{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, {}};
  p.store.markers.count = 1;
  tp.Command(kCmdHostTempoMap);

  const TimeState& t = p.time;
  EXPECT_EQ(t.base.defaultTempo, 90.0);
  EXPECT_EQ(t.base.defaultNumerator, 3u);
  EXPECT_EQ(t.base.defaultDenominator, 4u);
  ASSERT_EQ(TempoEntryCount(t.map), 2u);
  // 264600 samples at 61.25 samples per tick.
  EXPECT_EQ(PlaceOf(t.map.rows[1]), (RowPlace{4320, 264600, 3, 0, 0}));
  EXPECT_EQ(t.map.rows[1].tempo, 120.0);
  EXPECT_TRUE(IsEndRow(t.map.rows[2]));
  // Events keep their ticks and move in samples.
  EXPECT_EQ(Ticks(p.store.tracks[0]), (std::vector<uint32_t>{0, 480, 1920, 2400}));
  // All four ticks lie before 4320, so they use the 90 BPM segment: 2400 * 61.25 = 147000.
  EXPECT_EQ(Samples(p.store.tracks[0]), (std::vector<uint32_t>{0, 29400, 117600, 147000}));
  // Tick 4800: 480 ticks into the 120 BPM segment.
  EXPECT_EQ(p.store.markers.items[0].sample, 264600u + 22050u);
  // The map as taken goes back to the host.
  EXPECT_EQ(tp.host.CountCalls(kSvcPublishTempoMap), 1);
  EXPECT_EQ(tp.record().svcValue1, 3);
}

// A zero tempo or meter from the host makes infinite or undefined segment
// lengths; every reader still returns.
TEST_F(HostSession, ABrokenHostMapNeitherCrashesNorHangs) {
  // Row 0 has neither tempo nor meter, row 1 has a zero denominator and row 2 a zero numerator, so
  // each segment is broken in a different way.
  const TempoRow rows[4] = {Row(0, 0, 0, 0, 0), Row(88200, 1, 120000, 4, 0), Row(176400, 2, 90000, 0, 4), kHostEndRow};
  tp.record().cmdValue1 = 4;
  tp.record().cmdData = tp.host.Address(rows);
  tp.Command(kCmdHostTempoMap);
  // Broken rows are still kept as entries rather than dropped.
  EXPECT_EQ(TempoEntryCount(p.time.map), 3u);
  char text[kPositionTextSize];
  // The samples cover the inside of all three segments, the start of the first two, and the last
  // editable position.
  for (uint32_t s : {0u, 100u, 88200u, 100000u, 200000u, kMaxEditSample}) {
    PositionText(p, s, text);
    uint32_t x = s;
    NextMeasureStart(p, x);
    x = s;
    PreviousMeasureStart(p, x);
    TempoCursor c = p.time.cursor;
    NearestBeatTick(p, s, c);
    PositionSpan(p, 0, s, c);
    EventTickFromSample(p, s);
    EventSampleFromTick(p, s);
  }
  // Track -1 means every track.
  RefreshEventTicks(p, -1);
  NormalizeTempoRows(p.time);
  RepairMeterRows(p.time);
  EXPECT_TRUE(IsEndRow(p.time.map.rows[TempoEntryCount(p.time.map)]));
}

TEST_F(HostSession, AMapHandedBackDuringAPublishIsNotPublishedAgain) {
  static const TempoRow rows[2] = {Row(0, 0, 90000, 3, 4), kHostEndRow};
  static Plugin* plugin = nullptr;
  plugin = &p;
  // The fake host answers the first publish by sending a map back while PublishTempoMap is still
  // running. Limiting this to the first call keeps a repeated publish from nesting without end, so
  // it would show up in the count below.
  tp.host.answerService = [](FakeHost& h, int32_t code, int32_t) {
    if (code == kSvcPublishTempoMap && h.CountCalls(kSvcPublishTempoMap) == 1) {
      h.record().cmdValue1 = 2;
      h.record().cmdData = h.Address(rows);
      return PluginMainHandler(*plugin, kCmdHostTempoMap);
    }
    return 0;
  };
  PublishTempoMap(p);
  // The nested map is taken over, although it causes no second publish.
  EXPECT_EQ(p.time.map.rows[0].tempo, 90.0);
  EXPECT_EQ(tp.host.CountCalls(kSvcPublishTempoMap), 1);
}

TEST_F(HostSession, HostMapAfterASessionArrivedPublishesTheOwnMap) {
  p.time.sessionHandedOver = true;
  const TempoRow rows[2] = {Row(0, 0, 90000, 3, 4), kHostEndRow};
  tp.record().cmdValue1 = 2;
  tp.record().cmdData = tp.host.Address(rows);
  tp.Command(kCmdHostTempoMap);
  EXPECT_FALSE(p.time.sessionHandedOver);
  // The session's own map wins over the host's 90 BPM row and is published instead. The flag is
  // cleared in the process.
  EXPECT_EQ(p.time.map.rows[0].tempo, 120.0);
  EXPECT_EQ(p.time.map.rows[1].tempo, 60.0);
  EXPECT_EQ(tp.host.CountCalls(kSvcPublishTempoMap), 1);
  EXPECT_EQ(tp.record().svcValue1, 3);
}

TEST_F(HostSession, AFullHostMapKeepsItsEndRow) {
  std::vector<TempoRow> rows;
  // Every row is a real entry and none is an end row. Rows are 22050 samples apart, which is one
  // beat or 480 ticks at 120 BPM.
  for (uint32_t i = 0; i < kTempoMapRows; ++i) rows.push_back(Row(i * 22050, i / 4, 120000, 1, 4));
  // In 1/4 meter each beat is a whole measure, so the measure number equals the row index.
  for (uint32_t i = 0; i < kTempoMapRows; ++i) rows[i].measure = i, rows[i].beat = 0;
  tp.record().cmdValue1 = kTempoMapRows;
  tp.record().cmdData = tp.host.Address(rows.data());
  tp.Command(kCmdHostTempoMap);
  // The last slot is reserved for the end row, so the final host row is not kept as an entry.
  EXPECT_EQ(TempoEntryCount(p.time.map), kMaxTempoEntries);
  EXPECT_TRUE(IsEndRow(p.time.map.rows[kMaxTempoEntries]));
  EXPECT_EQ(p.time.map.rows[498].startTick, 498u * 480u);
  PublishTempoMap(p);
  EXPECT_EQ(tp.record().svcValue1, static_cast<int32_t>(kTempoMapRows));
  EXPECT_EQ(p.time.publishedRows[kMaxTempoEntries].startSample, kEndRowValue);
  EXPECT_EQ(p.time.publishedRows[kMaxTempoEntries].tempoMilli, kEndRowValue);
}

TEST_F(HostSession, PublishSendsTheRowsWithTheEndRow) {
  TempoCursor c = p.time.cursor;
  c.tempo = 97.3;  // 97.3 * 1000 is 97299.99999999999 in doubles
  SetTempoEntry(p.time, 3840, false, c);
  // The anchor must be set before the rebuild, which derives the offset from it: measure 2 with
  // anchor 1 gives offset 1.
  p.time.map.rows[2].measureAnchor = 1;
  RebuildFromTicks(p.time, 480);
  p.host.playbackTempoOffset = -17;
  PublishTempoMap(p);
  const FxRecord& r = tp.record();
  ASSERT_EQ(tp.host.CountCalls(kSvcPublishTempoMap), 1);
  EXPECT_EQ(tp.host.calls.back().value, 0);
  EXPECT_EQ(r.svcValue1, 4);
  // The resolution is sent times ten: 480 ticks per quarter become 4800.
  EXPECT_EQ(r.svcValue4, 4800);
  EXPECT_EQ(r.svcValue5, -17);
  const auto* rows = static_cast<const TempoRow*>(tp.host.Pointer(static_cast<HostAddress>(r.svcAddr1)));
  ASSERT_NE(rows, nullptr);
  const TempoRow expected[4] = {
      {0, 0, 0, 0, 120000, 4, 4, 0, kNoMeasureAnchor},
      {88200, 1, 0, 0, 60000, 4, 4, 0, kNoMeasureAnchor},
      {88200 + 176400, 2, 0, 0, 97300, 4, 4, 1, 1},
      {kEndRowValue, kEndRowValue, kEndRowValue, kEndRowValue, kEndRowValue, kEndRowValue, kEndRowValue,
       kEndRowValue, kEndRowValue},
  };
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    // Comparing raw bytes covers every field, including the 97300 that truncating 97.3 * 1000
    // would turn into 97299.
    EXPECT_EQ(std::memcmp(&rows[i], &expected[i], sizeof(TempoRow)), 0);
  }
}

TEST_F(HostSession, TempoEntryNavigationWithSequenceStartOffset) {
  p.host.sequenceStartOffset = 1000;
  p.host.nowPosition = 500;  // before the sequence start
  GoToNextTempoEntry(p);
  // A position before the sequence start counts as map sample 0, which already belongs to the
  // first entry. The next one is therefore at 1000 + 88200, not at 1000.
  EXPECT_EQ(p.host.nowPosition, 1000u + 88200u);
  EXPECT_EQ(tp.host.calls.back().code, kSvcLocate);
  EXPECT_EQ(tp.host.calls.back().value, 89200);
  GoToNextTempoEntry(p);  // no entry after: nothing happens
  EXPECT_EQ(p.host.nowPosition, 89200u);
  EXPECT_EQ(tp.host.CountCalls(kSvcLocate), 1);
  // One sample past an entry's start, going back lands on that same entry first.
  p.host.nowPosition = 89201;
  GoToPreviousTempoEntry(p);
  EXPECT_EQ(p.host.nowPosition, 89200u);
  GoToPreviousTempoEntry(p);  // at the entry start: the one before
  EXPECT_EQ(p.host.nowPosition, 1000u);
  EXPECT_EQ(tp.host.calls.back().value, 1000);
}

TEST_F(HostSession, EventSamplesAreHostPositions) {
  p.host.sequenceStartOffset = 4410;
  RefreshEventSamples(p);
  EXPECT_EQ(Samples(p.store.tracks[0]), (std::vector<uint32_t>{4410, 4410 + 22050, 4410 + 88200, 4410 + 132300}));
  // And back: the ticks come out unchanged; a sample before the sequence
  // start counts as its start.
  RefreshEventTicks(p, -1);
  EXPECT_EQ(Ticks(p.store.tracks[0]), (std::vector<uint32_t>{0, 480, 1920, 2400}));
  // Host sample 100 lies before the start at 4410, so it gives tick 0 instead of wrapping below
  // zero.
  EXPECT_EQ(EventTickFromSample(p, 100), 0u);
  EXPECT_EQ(EventSampleFromTick(p, 480), 4410u + 22050u);
  // Adding the offset stops at the last editable sample.
  EXPECT_EQ(HostSampleFromMap(kMaxEditSample, 4410), kMaxEditSample);
}

TEST_F(HostSession, RefreshEventTicksOfOneTrack) {
  // 46 samples is the first whole sample reaching one tick (45.9375), so this event should read
  // tick 481.
  p.store.tracks[0].events[1].sample = 22050 + 46;
  p.store.tracks[5].events[0].sample = 0;
  RefreshEventTicks(p, 0);
  EXPECT_EQ(Ticks(p.store.tracks[0]), (std::vector<uint32_t>{0, 481, 1920, 2400}));
  // Track 5 has sample 0 but keeps tick 1000, which shows that only the requested track was
  // recomputed.
  EXPECT_EQ(Ticks(p.store.tracks[5]), (std::vector<uint32_t>{1000}));
}

}  // namespace
