// Step mode's chase of the other tracks at the step cursor, over a small
// session whose expected messages are worked out by hand.
#include <gtest/gtest.h>

#include <vector>

#include "engine_test_util.h"
#include "ui/step_chase.h"
#include "ui/step_map_model.h"

namespace {

std::vector<TrackMessage> g_sent;
void CatchSent(Plugin&, const TrackMessage& m) { g_sent.push_back(m); }

// Step mode's chase at the cursor over a small session: track 0 is the step
// track (note 72 from 0 to 66150); track 1 holds note 60 (velocity 90) from
// 0 to 44100 with volume 100 at 0 and 80 at 30000; track 2 bends (0, 64) at
// 10000 and holds note 67 (70) from 20000 to 50000; track 3 is muted with a
// note over the whole span; track 4 is empty.
TEST(StepModeChase, OtherTracksSoundWhatTheyHoldAtTheCursor) {
  EngineHarness h;
  Plugin& p = h.p;
  h.Add(0, 0, 0x90, 72, 100);
  h.Add(0, 66150, 0x80, 72, 64);
  h.Add(1, 0, 0xB0, 7, 100);
  h.Add(1, 0, 0x90, 60, 90);
  h.Add(1, 30000, 0xB0, 7, 80);
  h.Add(1, 44100, 0x80, 60, 64);
  h.Add(2, 10000, 0xE0, 0, 64);
  h.Add(2, 20000, 0x90, 67, 70);
  h.Add(2, 50000, 0x80, 67, 64);
  h.Add(3, 0, 0x90, 50, 100);
  h.Add(3, 88200, 0x80, 50, 64);
  p.store.settings.muteCount[3] = 1;

  std::vector<ScrubTrackMemory> memory(kTrackCount);
  std::vector<TrackMessage> out;
  const struct {
    uint32_t now;
    int32_t stepTrack;
    std::vector<TrackMessage> sent;
  } moves[] = {
      // 22050: track 1's volume and note, track 2's bend and note; the step
      // track and the muted track stay quiet.
      {22050, 0, {{1, 0xB0, 7, 100}, {1, 0x90, 60, 90}, {2, 0xE0, 0, 64}, {2, 0x90, 67, 70}}},
      // 33075: the volume changed to 80; the held notes already sound (the
      // bend goes out with every chase).
      {33075, 0, {{1, 0xB0, 7, 80}, {2, 0xE0, 0, 64}}},
      // 44100: note 60 ends there (an event at the cursor counts).
      {44100, 0, {{1, 0x80, 60, 0}, {2, 0xE0, 0, 64}}},
      // The input moved to track 2: it becomes the step track, so its chased
      // note stops (and sustain 0); track 0 is chased now.
      {44100, 2, {{0, 0x90, 72, 100}, {2, 0x80, 67, 0}, {2, 0xB0, 64, 0}}},
      // Back to 11025: track 1 holds 60 at volume 100 again.
      {11025, 2, {{1, 0xB0, 7, 100}, {1, 0x90, 60, 90}}},
  };
  for (const auto& m : moves) {
    out.clear();
    ChaseStepCursor(p.store, m.stepTrack, m.now, memory, out);
    EXPECT_EQ(out, m.sent) << "cursor at " << m.now;
  }
  out.clear();
  EndStepChase(memory, out);
  EXPECT_EQ(out, (std::vector<TrackMessage>{{0, 0x80, 72, 0}, {0, 0xB0, 64, 0}, {1, 0x80, 60, 0}, {1, 0xB0, 64, 0}}));
  out.clear();
  EndStepChase(memory, out);
  EXPECT_TRUE(out.empty()) << "nothing sounds any more";
}

// The window's side: a cursor move chases while step mode is on, turning
// step mode off silences what the chase started, and nothing is chased with
// step mode off.
TEST(StepModeChase, TurningStepModeOffSilencesTheChasedNotes) {
  EngineHarness h;
  Plugin& p = h.p;
  h.Add(1, 0, 0x90, 60, 90);
  h.Add(1, 44100, 0x80, 60, 64);
  StepMapState s;
  s.chase->send = &CatchSent;
  g_sent.clear();
  ASSERT_TRUE(ToggleStepModeFromWindow(p, s, 0));
  EXPECT_TRUE(g_sent.empty());
  p.host.nowPosition = 22050;
  ChaseAtStepCursorFromWindow(p, s);
  EXPECT_EQ(g_sent, (std::vector<TrackMessage>{{1, 0x90, 60, 90}}));
  g_sent.clear();
  EXPECT_FALSE(ToggleStepModeFromWindow(p, s, 0));
  EXPECT_EQ(g_sent, (std::vector<TrackMessage>{{1, 0x80, 60, 0}, {1, 0xB0, 64, 0}}));
  g_sent.clear();
  ChaseAtStepCursorFromWindow(p, s);
  EXPECT_TRUE(g_sent.empty());
}

}  // namespace
