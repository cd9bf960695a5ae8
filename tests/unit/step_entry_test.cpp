// Step drawing and step mode over the default map (45.9375 samples a tick,
// a quarter-note grid of 480 ticks = 22050 samples) and a fake host whose
// grid snap (service 32) uses steps of 22050 samples.
#include <gtest/gtest.h>

#include <vector>

#include "edit/step_entry.h"
#include "edit_fixture.h"

namespace {

struct StepFixture : EditFixture {
  void SetUp() override {
    EditFixture::SetUp();
    p.store.settings.channel[0] = 2;
    hostGridSamples = 22050;
  }
  struct Ev {
    uint32_t sample, tick;
    uint8_t status, note, velocity;
    bool operator==(const Ev&) const = default;
  };
  std::vector<Ev> Events(int32_t track) const {
    std::vector<Ev> out;
    const EventArray& a = p.store.tracks[track];
    for (uint32_t i = 0; i < a.count; ++i)
      out.push_back({a.events[i].sample, a.events[i].tick, a.events[i].status, a.events[i].data1, a.events[i].data2});
    return out;
  }
};

void PrintTo(const StepFixture::Ev& e, std::ostream* os) {
  *os << "{" << e.sample << "/" << e.tick << " " << int(e.status) << " " << int(e.note) << "@" << int(e.velocity)
      << "}";
}

TEST_F(StepFixture, DrawInsertsOneGridLengthOnAWholeTick) {
  // A controller already at sample 29998, the sample of tick 653.
  ASSERT_EQ(AppendEvent(p.store, 0, SeqEvent{kEventKind, 29998, 653, 0xB0, 7, 90, 0}), 0);
  p.host.nowPosition = 30000;
  StepDrawnNote drawn;
  ASSERT_EQ(AddStepDrawNote(p, true, 0, 60, drawn), kStepDrawDone);
  // 30000 / 45.9375 = 653.06 -> tick 653, at ceil(653 * 45.9375 = 29997.94)
  // = 29998; the note-off at tick 653 + 480 = 1133, ceil(52047.19) = 52048.
  EXPECT_EQ(Events(0), (std::vector<Ev>{{29998, 653, 0xB0, 7, 90},
                                        {29998, 653, 0x90, 60, 100},
                                        {52048, 1133, 0x80, 60, 64}}));
  EXPECT_EQ(drawn.startSample, 29998u);
  EXPECT_EQ(drawn.endSample, 52048u);
  EXPECT_EQ(drawn.offIndex, 2);
  EXPECT_EQ(t.host.undoLabels, (std::vector<std::string>{"_QVX-Add-Step-Draw-Note"}));
}

TEST_F(StepFixture, DrawRefusals) {
  struct Case {
    const char* name;
    bool drawOn;
    int32_t hover;
    int32_t channel;
    int32_t gridNote;
    StepDrawResult expected;
    bool warned;
  };
  const Case cases[] = {
      {"drawing off", false, 60, 2, kDefaultGridNote, kStepDrawNothing, false},
      {"no hover note", true, -1, 2, kDefaultGridNote, kStepDrawNothing, false},
      {"no port and channel", true, 60, kNoChannel, kDefaultGridNote, kStepDrawNoChannel, true},
      {"no grid", true, 60, 2, 0, kStepDrawNoGrid, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetCalls();
    p.store.settings.channel[0] = c.channel;
    p.edit.gridNote = c.gridNote;
    StepDrawnNote drawn;
    EXPECT_EQ(AddStepDrawNote(p, c.drawOn, 0, c.hover, drawn), c.expected);
    EXPECT_EQ(p.store.tracks[0].count, 0u);
    EXPECT_TRUE(t.host.undoLabels.empty());
    ASSERT_EQ(t.host.boxes.size(), c.warned ? 1u : 0u);
    if (c.warned) {
      EXPECT_EQ(t.host.boxes[0].text, "This Track Has No Port/Chan Assignment!");
    }
  }
}

TEST_F(StepFixture, RightClickDeletesTheNoteUnderTheMouse) {
  p.host.nowPosition = 22050;
  StepDrawnNote drawn;
  ASSERT_EQ(AddStepDrawNote(p, true, 0, 64, drawn), kStepDrawDone);
  ResetCalls();
  // No note under the mouse: nothing, no undo point.
  EXPECT_EQ(DeleteStepDrawNote(p, true, 0, -1), kStepDrawNothing);
  EXPECT_TRUE(t.host.undoLabels.empty());
  EXPECT_EQ(p.store.tracks[0].count, 2u);
  EXPECT_EQ(DeleteStepDrawNote(p, true, 0, 0), kStepDrawDone);
  EXPECT_EQ(p.store.tracks[0].count, 0u);
  EXPECT_TRUE(IsEndMarker(p.store.tracks[0].events[0]));
  EXPECT_EQ(t.host.undoLabels, (std::vector<std::string>{"_QVX-Delete-Step-Draw-Note"}));
}

TEST_F(StepFixture, ChordGetsOneGridLengthAndOneAdvance) {
  StepModeState s;
  ToggleStepMode(s, 0);
  ToggleAutoAdvance(s);  // creep speed 0: advance after the chord
  p.host.nowPosition = 0;
  const uint8_t notes[] = {60, 64, 67};
  for (uint8_t n : notes) EXPECT_EQ(EnterStepEvent(p, s, 0, 0x91, n, 100), kStepStored);
  EXPECT_EQ(s.heldCount, 3u);
  EXPECT_EQ(EnterStepEvent(p, s, 0, 0x81, 60, 64), kStepStored);
  // A note-on with velocity 0 releases like a note-off.
  EXPECT_EQ(EnterStepEvent(p, s, 0, 0x91, 64, 0), kStepStored);
  EXPECT_EQ(EnterStepEvent(p, s, 0, 0x81, 67, 64), kStepAdvanced);
  // Note-offs one grid (480 ticks = 22050 samples) later; then the now
  // position moves to the next grid point, 22050.
  const std::vector<Ev> events = Events(0);
  ASSERT_EQ(events.size(), 6u);
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(events[i], (Ev{0, 0, 0x90, notes[i], 100}));
  for (uint32_t i = 3; i < 6; ++i) {
    EXPECT_EQ(events[i].sample, 22050u);
    EXPECT_EQ(events[i].tick, 480u);
    EXPECT_EQ(events[i].status, 0x80);
  }
  EXPECT_EQ(p.host.nowPosition, 22050u);
  // Without auto-advance the now position stays.
  ToggleAutoAdvance(s);
  EXPECT_EQ(EnterStepEvent(p, s, 0, 0x90, 72, 100), kStepStored);
  EXPECT_EQ(EnterStepEvent(p, s, 0, 0x80, 72, 64), kStepChordDone);
  EXPECT_EQ(p.host.nowPosition, 22050u);
  EXPECT_EQ(Events(0).back(), (Ev{44100, 960, 0x80, 72, 64}));
}

TEST_F(StepFixture, NoteHeldWhileTheCursorMovedEndsWhereReleased) {
  StepModeState s;
  ToggleStepMode(s, 0);
  p.host.nowPosition = 0;
  EnterStepEvent(p, s, 0, 0x90, 60, 100);
  p.host.nowPosition = 5000;  // crept on while the key was held
  EXPECT_EQ(EnterStepEvent(p, s, 0, 0x80, 60, 64), kStepChordDone);
  // 5000 / 45.9375 = 108.84 -> tick 109.
  EXPECT_EQ(Events(0).back(), (Ev{5000, 109, 0x80, 60, 64}));
}

TEST_F(StepFixture, CreepSpeedsWithAFakeClock) {
  StepModeState s;
  ToggleStepMode(s, 0);
  ToggleAutoAdvance(s);
  p.host.nowPosition = 1000;
  // Each step: a button press (or none), one timer tick, the now position.
  struct Step {
    const char* name;
    int button;  // +1 faster, -1 slower, 0 none
    uint32_t now;
  };
  const Step steps[] = {
      {"faster to 100", +1, 1100},  {"faster to 200", +1, 1300}, {"faster to 300", +1, 1600},
      {"300 a tick", 0, 1900},      {"slower to 200", -1, 2100}, {"slower to 100", -1, 2200},
      {"slower stops it", -1, 2200}, {"stays stopped", 0, 2200},
  };
  for (const Step& st : steps) {
    SCOPED_TRACE(st.name);
    if (st.button > 0) CreepFaster(s);
    if (st.button < 0) CreepSlower(s, false);
    StepTimerTick(p, s, false);
    EXPECT_EQ(p.host.nowPosition, st.now);
  }
  // Ctrl stops at once; auto-advance off and on restores the last speed.
  CreepFaster(s);
  StepTimerTick(p, s, false);
  CreepFaster(s);
  StepTimerTick(p, s, false);
  EXPECT_EQ(s.creepSpeed, 200u);
  CreepSlower(s, true);
  EXPECT_EQ(s.creepSpeed, 0u);
  CreepFaster(s);  // back to 300
  StepTimerTick(p, s, false);
  ToggleAutoAdvance(s);
  EXPECT_EQ(s.creepSpeed, 0u);
  ToggleAutoAdvance(s);
  EXPECT_EQ(s.creepSpeed, 300u);
}

TEST_F(StepFixture, GridLinkedCreepJumpsByGridPoints) {
  StepModeState s;
  ToggleStepMode(s, 0);
  ToggleAutoAdvance(s);
  // Up to 10000 samples a tick, 100 at a press, without the grid link.
  for (int i = 0; i < 100; ++i) {
    CreepFaster(s);
    StepTimerTick(p, s, false);
  }
  p.host.nowPosition = 0;
  ASSERT_EQ(s.creepSpeed, 10000u);
  // Countdown 0: jump to the next grid point 22050 and count its 22050
  // samples down by 10000 a tick: 12050, 2050, then the next jump.
  const uint32_t expected[] = {22050, 22050, 22050, 44100, 44100, 44100, 66150};
  for (uint32_t now : expected) {
    StepTimerTick(p, s, true);
    EXPECT_EQ(p.host.nowPosition, now);
  }
}

}  // namespace
