// Edits on a map with a slower second segment: 120 BPM up to tick 1920
// (sample 88200), then 40 BPM, where one tick is 137.8125 samples, three
// times the first tick's 45.9375.
#include <algorithm>
#include <random>

#include "edit/edit_clock.h"
#include "edit/note_edits.h"
#include "edit/range_ops.h"
#include "edit_fixture.h"
#include "model/event_list.h"
#include "timebase/tempo_map.h"
#include "timebase/tempo_refresh.h"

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

TEST_F(SlowSegment, PasteAcrossTheTempoChangeMovesByTicks) {
  // Note 60 over 480..960 and a controller at 1200, copied from 480 .. 1440
  // to tick 1680: the note then crosses the change at tick 1920. Samples
  // come from the ticks: 1680 x 45.9375; 88200 + 240 x 137.8125; 88200 +
  // 480 x 137.8125.
  SetTrack(0, {{kEventKind, S(480), 480, 0x90, 60, 100, 0},
               {kEventKind, S(960), 960, 0x80, 60, 64, 0},
               {kEventKind, S(1200), 1200, 0xB0, 7, 50, 0}});
  CopyRange(p, 0, S(480), S(1440));
  PasteRange(p, 1, 77175, {.copy = true, .moveRange = false, .replace = false});
  const std::vector<SeqEvent> e = Events(1);
  EXPECT_EQ(Brief(e), (std::vector<Note4>{{0x90, 1680, 60, 100}, {0x80, 2160, 60, 64}, {0xB0, 2400, 7, 50}}));
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[0].sample, 77175u);
  EXPECT_EQ(e[1].sample, 121275u);
  EXPECT_EQ(e[2].sample, 154350u);
  // The now position follows to the end of what was pasted: tick 2640,
  // 88200 + 720 x 137.8125.
  EXPECT_EQ(p.host.nowPosition, 187425u);
  // Moved back from the slow segment to tick 0, the material keeps its
  // length in ticks, not in samples.
  MoveRange(p, 1, 77175, 187425, 2, 0, false, false);
  EXPECT_EQ(Brief(Events(2)), (std::vector<Note4>{{0x90, 0, 60, 100}, {0x80, 480, 60, 64}, {0xB0, 720, 7, 50}}));
  EXPECT_EQ(Events(2)[1].sample, S(480));
  EXPECT_TRUE(Events(1).empty());
}

// Range quantize, done note by note as the rule reads: every marked note-on
// in array order goes to its grid line (tick from the sample, the line's
// sample, the tick again from that sample), and when it moved, its note-off
// (the first after it with its number, found before anything moved) follows
// it. Only the plain map conversions are used.
void QuantizeNoteByNote(Plugin& p, std::vector<SeqEvent>& ev, uint32_t grid, int32_t lean, bool entire) {
  EventArray view{};
  view.events = ev.data();
  view.count = static_cast<uint32_t>(ev.size());
  std::vector<std::pair<uint32_t, int32_t>> notes;
  for (uint32_t i = 0; i < ev.size(); ++i)
    if (ev[i].status == 0x90 && ev[i].flags == kFlagInRange)
      notes.push_back({i, FindNoteOff(view, static_cast<int32_t>(i))});
  auto setSample = [&](SeqEvent& e, int64_t sample) {
    e.sample = static_cast<uint32_t>(std::clamp<int64_t>(sample, 0, kMaxEditSample));
    e.tick = EventTickFromSample(p, e.sample);
  };
  for (const auto& [on, off] : notes) {
    SeqEvent& n = ev[on];
    n.flags = kFlagNone;
    const uint32_t old = n.sample;
    const uint32_t tick = EventTickFromSample(p, old);
    const uint32_t lower = tick / grid * grid;
    const uint64_t into = tick - lower;
    const bool later = into != 0 && into * 100 >= static_cast<uint64_t>(lean) * grid;
    setSample(n, EventSampleFromTick(p, later ? lower + grid : lower));
    const int64_t delta = static_cast<int64_t>(n.sample) - old;
    if (delta == 0 || off == kNoIndex) continue;
    SeqEvent& o = ev[static_cast<size_t>(off)];
    if (entire)
      setSample(o, static_cast<int64_t>(o.sample) + delta);
    else if (o.sample <= n.sample)
      setSample(o, static_cast<int64_t>(n.sample) + delta);
  }
}

// A dense random track across both segments: overlapping notes of a few
// numbers (so several note-ons often wait for one note-off), controllers,
// notes starting on grid lines; quantized on the edit clock and note by note
// with the plain conversions, then both re-sorted and re-paired.
TEST_F(SlowSegment, RangeQuantizeGivesWhatNoteByNoteQuantizingGives) {
  std::mt19937 rng(11);
  std::uniform_int_distribution<uint32_t> start(0, 6000), length(1, 700), pitch(60, 63), kind(0, 9);
  std::vector<SeqEvent> events;
  for (int i = 0; i < 400; ++i) {
    const uint32_t tick = kind(rng) == 0 ? start(rng) / 240 * 240 : start(rng);
    if (kind(rng) == 0) {
      events.push_back({kEventKind, 0, tick, 0xB0, 7, 100, 0});
      continue;
    }
    const uint8_t note = static_cast<uint8_t>(pitch(rng));
    events.push_back({kEventKind, 0, tick, 0x90, note, 100, 0});
    events.push_back({kEventKind, 0, tick + length(rng), 0x80, note, 64, 0});
  }
  std::stable_sort(events.begin(), events.end(),
                   [](const SeqEvent& a, const SeqEvent& b) { return a.tick < b.tick; });
  p.edit.gridNote = 4;  // eighths: 240 ticks
  for (uint32_t offset : {0u, 1000u}) {
    p.host.sequenceStartOffset = offset;
    for (SeqEvent& e : events) e.sample = EventSampleFromTick(p, e.tick);
    for (bool entire : {true, false}) {
      for (int32_t lean : {30, 50, 70}) {
        SetTrack(0, events);
        // From inside the first segment to well inside the slow one.
        MarkRange(p, 0, EventSampleFromTick(p, 500), EventSampleFromTick(p, 4500), MarkKind::kNotes);
        std::vector<SeqEvent> expected = Events(0);
        QuantizeMarked(p, lean, entire, SnapToGridTicks);
        QuantizeNoteByNote(p, expected, 240, lean, entire);
        SetTrack(1, expected);
        RestoreTrackInvariants(p, 1);
        const std::vector<SeqEvent> got = Events(0), want = Events(1);
        ASSERT_EQ(got.size(), want.size()) << "offset " << offset << " entire " << entire << " lean " << lean;
        for (size_t i = 0; i < got.size(); ++i) {
          ASSERT_EQ(got[i].sample, want[i].sample) << i << " offset " << offset << " entire " << entire << " lean " << lean;
          ASSERT_EQ(got[i].tick, want[i].tick) << i;
          ASSERT_EQ(got[i].status, want[i].status) << i;
          ASSERT_EQ(got[i].data1, want[i].data1) << i;
          ASSERT_EQ(got[i].flags, want[i].flags) << i;
        }
      }
    }
  }
}

}  // namespace
