// The window-side rules of measure-map mode, step mode and step drawing that
// do not need a window: the hand-over of step input between threads, the
// one-tick-at-a-time timer, the tap serialised with playback, the length
// drag's end and its read-out.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "engine_test_util.h"
#include "host/host_services.h"
#include "timebase/tempo_map.h"
#include "timebase/tempo_refresh.h"
#include "timebase_test_util.h"
#include "ui/multitrack_input.h"
#include "ui/step_map_model.h"

namespace {

TEST(StepInputQueue, KeepsOrderWakesOncePerBatchAndDropsWhenFull) {
  StepInputQueue q;
  EXPECT_TRUE(PostStepInput(q, {1, 0x90, 60, 100}));   // empty: wake the window
  EXPECT_FALSE(PostStepInput(q, {1, 0x90, 64, 100}));  // already woken
  StepInput out[8];
  ASSERT_EQ(TakeStepInputs(q, out, 8), 2u);
  EXPECT_EQ(out[0].data1, 60);
  EXPECT_EQ(out[1].data1, 64);
  EXPECT_TRUE(PostStepInput(q, {2, 0x80, 60, 0}));  // empty again
  for (uint32_t i = 1; i < kStepInputSlots; ++i) PostStepInput(q, {2, 0x80, static_cast<uint8_t>(i & 0x7F), 0});
  EXPECT_FALSE(PostStepInput(q, {2, 0x80, 1, 0}));  // full: dropped, counted
  EXPECT_EQ(q.dropped, 1u);
  std::vector<StepInput> all(kStepInputSlots);
  EXPECT_EQ(TakeStepInputs(q, all.data(), kStepInputSlots), kStepInputSlots);
  EXPECT_EQ(all[0].data1, 60);
  EXPECT_EQ(all[kStepInputSlots - 1].data1, (kStepInputSlots - 1) & 0x7F);
}

TEST(StepInputQueue, ManyWritersLoseNothing) {
  StepInputQueue q;
  constexpr int kPerThread = 200;
  std::vector<StepInput> taken;
  std::vector<std::thread> writers;
  for (int w = 0; w < 2; ++w)
    writers.emplace_back([&q, w] {
      for (int i = 0; i < kPerThread; ++i) PostStepInput(q, {w, 0x90, static_cast<uint8_t>(i % 128), 1});
    });
  StepInput buffer[64];
  while (taken.size() < 2 * kPerThread) {
    const uint32_t n = TakeStepInputs(q, buffer, 64);
    taken.insert(taken.end(), buffer, buffer + n);
  }
  for (std::thread& t : writers) t.join();
  // Each writer's messages arrive in its own order.
  int next[2] = {0, 0};
  for (const StepInput& in : taken) {
    ASSERT_EQ(in.data1, next[in.track] % 128);
    ++next[in.track];
  }
  EXPECT_EQ(next[0], kPerThread);
  EXPECT_EQ(next[1], kPerThread);
}

TEST(StepTimer, OneTickWaitsUntilTheLastWasHandled) {
  StepMapState s;
  EXPECT_TRUE(ClaimTimerTick(s));
  // A modal loop keeps the window from handling it: no more ticks pile up.
  EXPECT_FALSE(ClaimTimerTick(s));
  EXPECT_FALSE(ClaimTimerTick(s));
  TimerTickHandled(s);
  EXPECT_TRUE(ClaimTimerTick(s));
}

// A tap while the transport plays changes the map and the ticks with
// playback suspended: the map's publication (service 54, sent from inside
// the change) sees the suspension, and playback runs again afterwards.
TEST(MeasureMapTap, RunsWithPlaybackSuspended) {
  EngineHarness h;
  Plugin& p = h.p;
  ASSERT_EQ(AppendEvent(p.store, 0, SeqEvent{kEventKind, 88200, 1920, 0x90, 60, 100, 0}), 0);
  p.host.transportMode = kModePlaying;
  int32_t suspendedAtPublish = -1;
  h.t.host.answerService = [&](FakeHost&, int32_t code, int32_t) {
    if (code == kSvcPublishTempoMap) suspendedAtPublish = p.engine.playback.suspended.load();
    return 0;
  };
  MeasureMapState s;
  ASSERT_TRUE(ToggleMeasureMap(s));
  // Just after bar line 88200 (4 beats from the anchor 0): 2646000 * 4 /
  // 90000 = 117.6 BPM.
  ASSERT_EQ(TapWhilePlaying(p, s, 90000), kMapAdjusted);
  EXPECT_DOUBLE_EQ(p.time.map.rows[0].tempo, 117.6);
  EXPECT_EQ(suspendedAtPublish, 1);
  EXPECT_EQ(p.engine.playback.suspended.load(), 0);
  // The event keeps its sample; its tick is 88200 / (2646000 / (117.6 *
  // 480)) = 88200 / 46.875 = 1881.6 -> 1882.
  EXPECT_EQ(p.store.tracks[0].events[0].sample, 88200u);
  EXPECT_EQ(p.store.tracks[0].events[0].tick, 1882u);
}

// The end of a length drag in the default map (a tick 45.9375 samples).
TEST(StepDrawing, LengthDragEndMovesTheNoteOffOnlyPastTheStart) {
  EngineHarness h;
  Plugin& p = h.p;
  // A drawn note at tick 653 (sample 30000 -> ceil(653 * 45.9375) = 29997)
  // with its note-off one quarter later, tick 1133 (ceil(52047.9) = 52048).
  ASSERT_EQ(AppendEvent(p.store, 0, SeqEvent{kEventKind, 29997, 653, 0x90, 60, 100, 0}), 0);
  ASSERT_EQ(AppendEvent(p.store, 0, SeqEvent{kEventKind, 52048, 1133, 0x80, 60, 64, 0}), 0);
  StepMapState s;
  s.drawOn = true;
  s.lengthDragOn = true;
  s.drawnTrack = 0;
  s.drawnStart = 29997;
  s.drawnEnd = 52048;
  s.drawnOffIndex = 1;
  // Left of the start: the inserted length stays.
  EXPECT_FALSE(EndLengthDrag(p, s, 20000));
  EXPECT_FALSE(s.lengthDragOn);
  EXPECT_EQ(p.store.tracks[0].events[1].sample, 52048u);
  // Later: the note-off takes the end and its tick (66150 / 45.9375 = 1440).
  s.lengthDragOn = true;
  EXPECT_TRUE(EndLengthDrag(p, s, 66150));
  EXPECT_EQ(p.store.tracks[0].events[1].sample, 66150u);
  EXPECT_EQ(p.store.tracks[0].events[1].tick, 1440u);
  char text[32];
  // From 22050 (tick 480) to 66150 (tick 1440): two beats. From 0 to
  // 8 measures and a beat: 8 * 88200 + 22050 = 727650.
  DrawnLengthText(p, 22050, 66150, text, sizeof text);
  EXPECT_STREQ(text, "0000>02>0000");
  DrawnLengthText(p, 0, 727650, text, sizeof text);
  EXPECT_STREQ(text, "0008>01>0000");
  DrawnLengthText(p, 66150, 29997, text, sizeof text);
  EXPECT_STREQ(text, "- - -");
}

}  // namespace

namespace {

// The metronome light flips with every click note-on passed: the default
// map's clicks at 0, 22050, 44100 (note-offs 11025 later).
TEST(Metronome, LightFlipsWithEachClickNotePassed) {
  EngineHarness h;
  Plugin& p = h.p;
  for (uint32_t k = 0; k < 3; ++k) {
    ASSERT_EQ(AppendEvent(p.store, 3, SeqEvent{kEventKind, 22050 * k, 480 * k, 0x90, 63, 100, 0}), 0);
    ASSERT_EQ(AppendEvent(p.store, 3, SeqEvent{kEventKind, 22050 * k + 11025, 480 * k + 240, 0x80, 63, 100, 0}), 0);
  }
  const EventArray& a = p.store.tracks[3];
  const struct {
    uint32_t position;
    bool lit;
  } cases[] = {{0, true}, {11025, true}, {22049, true}, {22050, false}, {40000, false}, {44100, true}, {900000, true}};
  for (const auto& c : cases) EXPECT_EQ(MetronomeLitAt(a, c.position), c.lit) << c.position;
  EXPECT_FALSE(MetronomeLitAt(p.store.tracks[4], 5000));  // no clicks
}

}  // namespace
