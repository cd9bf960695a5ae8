// Edits on a map with a slower second segment: 120 BPM up to tick 1920
// (sample 88200), then 40 BPM, where one tick is 137.8125 samples, three
// times the first tick's 45.9375.
#include "edit/note_edits.h"
#include "edit_fixture.h"
#include "timebase/time_state.h"

namespace {

struct SlowSegment : EditFixture {
  void SetUp() override {
    EditFixture::SetUp();
    TempoMap& map = p.time.map;
    map.rows[1] = map.rows[0];
    map.rows[1].startTick = 1920;
    map.rows[1].tempo = 40.0;
    map.rows[1].measure = 1;
    TerminateTempoMap(map, 2);
    RebuildFromTicks(p.time, 480);
    ASSERT_EQ(map.rows[1].startSample, 88200u);
  }
};

TEST_F(SlowSegment, EditClockConvertsExactlyAsTheMap) {
  for (uint32_t offset : {0u, 1000u}) {
    p.host.sequenceStartOffset = offset;
    std::vector<uint32_t> plainTicks, plainSamples;
    for (uint32_t s = 0; s < 400000; s += 997) plainTicks.push_back(EventTickFromSample(p, s));
    for (uint32_t tick = 0; tick < 5000; tick += 7) plainSamples.push_back(EventSampleFromTick(p, tick));
    EditClockScope clock(p);
    size_t i = 0;
    for (uint32_t s = 0; s < 400000; s += 997) ASSERT_EQ(EditTickFromSample(p, s), plainTicks[i++]) << s;
    i = 0;
    for (uint32_t tick = 0; tick < 5000; tick += 7) ASSERT_EQ(EditSampleFromTick(p, tick), plainSamples[i++]) << tick;
  }
}

// A note over ticks 2400..2880 in the slow segment: samples 154350..220500.
TEST_F(SlowSegment, StartShiftedLaterKeepsOneTickOfTheSlowSegment) {
  SetTrack(0, {{kEventKind, 154350, 2400, 0x90, 60, 100, 0}, {kEventKind, 220500, 2880, 0x80, 60, 64, 0}});
  Activate(0, 0);
  // The first tick's 46 samples before the end would be tick 2879.67, which
  // rounds to the end's own tick; the start stops at tick 2879 instead:
  // 88200 + the first sample reaching 959 ticks (132163).
  ShiftNoteStarts(p, 1000000, false, TimeUnit::kSamples);
  const std::vector<SeqEvent> e = Events(0);
  EXPECT_EQ(e[0].tick, 2879u);
  EXPECT_EQ(e[0].sample, 220363u);
  EXPECT_EQ(e[1].tick, 2880u);
}

TEST_F(SlowSegment, EndShiftedShorterKeepsOneTickOfTheSlowSegment) {
  SetTrack(0, {{kEventKind, 154350, 2400, 0x90, 60, 100, 0}, {kEventKind, 220500, 2880, 0x80, 60, 64, 0}});
  Activate(0, 0);
  // 154350 + 46 is tick 2400.33, the start's own tick; the end goes to the
  // first sample of tick 2401: 88200 + 66288.
  ShiftNoteEnds(p, 1000000, true, TimeUnit::kSamples);
  const std::vector<SeqEvent> e = Events(0);
  EXPECT_EQ(e[1].tick, 2401u);
  EXPECT_EQ(e[1].sample, 154488u);
}

}  // namespace
