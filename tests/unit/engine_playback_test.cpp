// The scheduler: buffer windows, routing, mute/solo/marked/disabled, velocity
// scaling, start-of-play patches and chase, device output, stop, controller
// reset, pending changes and jumps. Expected values are worked out by hand
// from the rules in the comments.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "engine_test_util.h"
#include "host/host_services.h"

namespace {

constexpr int kT0 = 0;

// ---- Buffer windows: [bufferStart + offset, ... + frames], both ends in ----

struct WindowCase {
  const char* name;
  int32_t tempoOffset;
  uint32_t bufferStart;
  uint32_t frames;
  std::vector<uint32_t> expected;  // samples of the controllers sent
};

class BufferWindow : public ::testing::TestWithParam<WindowCase> {};

TEST_P(BufferWindow, SendsTheEventsInsideTheInclusiveWindow) {
  const WindowCase& c = GetParam();
  EngineHarness h;
  h.Register(0);
  h.Route(kT0, 0, 100, 0);
  // Controllers at 99, 100, 200, 201, 300 (CC 10..14).
  const uint32_t samples[] = {99, 100, 200, 201, 300};
  for (uint8_t i = 0; i < 5; ++i) h.Add(kT0, samples[i], 0xB0, static_cast<uint8_t>(10 + i), i);
  h.Start(0);
  h.p.host.playbackTempoOffset = c.tempoOffset;
  h.Fill(0, c.bufferStart, c.frames);
  std::vector<uint32_t> got;
  for (const QMsg& m : h.Queue(0))
    if (m.sample != 0) got.push_back(m.sample);
  EXPECT_EQ(got, c.expected);
  EXPECT_EQ(h.WritePosition(0), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, BufferWindow,
    ::testing::Values(WindowCase{"BothEndsIncluded", 0, 100, 100, {100, 200}},
                      WindowCase{"OneSampleWindowAtAnEvent", 0, 200, 0, {200}},
                      WindowCase{"EmptyWindowBetweenEvents", 0, 101, 98, {}},
                      WindowCase{"TempoOffsetShiftsTheWindow", 50, 50, 100, {100, 200}},
                      WindowCase{"NegativeTempoOffset", -100, 301, 99, {201, 300}}),
    [](const ::testing::TestParamInfo<WindowCase>& i) { return std::string(i.param.name); });

TEST(Playback, AnEventOnTheSharedEndSampleGoesOutOnce) {
  EngineHarness h;
  h.Register(0);
  h.Route(kT0, 0, 100, 0);
  h.Add(kT0, 200, 0xB0, 1, 1);
  h.Add(kT0, 201, 0xB0, 2, 2);
  h.Start(100);
  h.Fill(0, 100, 100);  // [100, 200]
  EXPECT_EQ(h.Queue(0), (std::vector<QMsg>{{0, 0xB0, 7, 100}, {200, 0xB0, 1, 1}}));
  h.Fill(0, 200, 100);  // [200, 300]
  EXPECT_EQ(h.Queue(0), (std::vector<QMsg>{{201, 0xB0, 2, 2}}));
}

// ---- Routing, channel -1, disabled, mute, solo, marked ----

TEST(Playback, OnlyRoutedPlayingTracksWithAChannelReachTheQueue) {
  EngineHarness h;
  h.Register(0);
  h.Register(1);
  h.Register(2);
  h.Route(0, 0, 100, 0);   // host port 0, channel 1
  h.Route(1, 1, 101, 1);   // host port 1
  h.Route(2, 2, 102, -1);  // host port 2, no channel: never played
  h.Route(3, 0, 100, 3);   // disabled
  h.Route(4, 0, 100, 4);   // muted
  h.p.store.settings.disabled[3] = 1;
  h.p.store.settings.muteCount[4] = 1;
  h.Note(0, 10, 20, 60);
  h.Note(1, 10, 20, 61);
  h.Note(2, 10, 20, 62);
  h.Note(3, 10, 20, 63);
  h.Add(4, 5, 0x90, 62, 90);   // note-on: withheld by the mute
  h.Add(4, 15, 0xB0, 1, 5);    // controller: passes
  h.Add(4, 20, 0x80, 62, 64);  // note-off: passes on the queue path
  h.Start(0);
  h.Fill(0, 0, 512);
  h.Fill(2, 0, 512);
  // Chase volumes first (sample 0, track order), then the events by sample,
  // ties in track order.
  EXPECT_EQ(h.Queue(0), (std::vector<QMsg>{{0, 0xB0, 7, 100},
                                           {0, 0xB4, 7, 100},
                                           {10, 0x90, 60, 100},
                                           {15, 0xB4, 1, 5},
                                           {20, 0x80, 60, 64},
                                           {20, 0x84, 62, 64}}));
  // Port 1 was not filled: it holds only its start-of-play message.
  EXPECT_EQ(h.Queue(1), (std::vector<QMsg>{{0, 0xB1, 7, 100}}));
  // A port whose only track has no channel is left untouched.
  EXPECT_EQ(h.queueBuffers[2][0], 0xEE);
  EXPECT_EQ(h.queueBuffers[2][3], 0xEE);
}

TEST(Playback, SoloWithholdsTheNoteOnsOfTracksNotSoloed) {
  EngineHarness h;
  h.Register(0);
  h.Route(0, 0, 100, 0);
  h.Route(1, 0, 100, 1);
  h.p.store.settings.soloCount[1] = 1;
  h.Note(0, 10, 20, 60);
  h.Note(1, 10, 20, 61);
  h.Start(0);
  h.Fill(0, 0, 512);
  EXPECT_EQ(h.Queue(0), (std::vector<QMsg>{{0, 0xB0, 7, 100},
                                           {0, 0xB1, 7, 100},
                                           {10, 0x91, 61, 100},
                                           {20, 0x80, 60, 64},
                                           {20, 0x81, 61, 64}}));
}

TEST(Playback, MarkedTracksPlayAloneUnlessCtrlIsHeld) {
  for (const bool ctrl : {false, true}) {
    SCOPED_TRACE(ctrl ? "Ctrl held" : "Ctrl up");
    EngineHarness h;
    h.Register(0);
    h.Route(0, 0, 100, 0);
    h.Route(1, 0, 100, 1);
    h.Route(2, 0, 100, 2);
    h.p.store.settings.trackMarked[0] = 1;
    h.p.store.settings.trackMarked[2] = 1;
    if (ctrl) h.p.ui.notices.ctrlKeyHeld = [](void*, const Plugin&) { return true; };
    for (int t = 0; t < 3; ++t) h.Add(t, 10, 0xB0, 1, static_cast<uint8_t>(t));
    h.Start(0);
    h.Fill(0, 0, 512);
    std::vector<uint8_t> statuses;
    for (const QMsg& m : h.Queue(0))
      if (m.sample == 10) statuses.push_back(m.status);
    EXPECT_EQ(statuses, ctrl ? (std::vector<uint8_t>{0xB0, 0xB1, 0xB2}) : (std::vector<uint8_t>{0xB0, 0xB2}));
  }
}

TEST(Playback, SystemEventsNeverTakeTheTrackChannel) {
  EngineHarness h;
  h.Register(0);
  h.Route(kT0, 0, 100, 15);
  h.Add(kT0, 10, 0xF0, 2, 0);  // would become FF (system reset) on channel 16
  h.Add(kT0, 11, 0xC0, 5, 99);  // program change: data2 goes out as 0
  h.Start(0);
  h.Fill(0, 0, 512);
  EXPECT_EQ(h.Queue(0), (std::vector<QMsg>{{0, 0xBF, 7, 100}, {11, 0xCF, 5, 0}}));
}

TEST(Playback, OutOfRangeChannelPortAndDeviceCountAsUnassigned) {
  EngineHarness h;
  h.Register(0);
  h.Route(0, 0, 100, 0x20);  // channel 0x20 would turn a note-on into B0
  h.Route(1, 0, 100, 0);
  h.p.store.settings.outputPort[1] = 30;  // past the port tables
  h.Route(2, 5, 116, 2);  // device 116 would be host port 16
  h.Route(3, 6, 100, 3);  // a valid track, so the fill ends
  for (int t = 0; t < 4; ++t) h.Note(t, 10, 20, 60);
  h.Start(0);
  h.Fill(0, 0, 512);
  EXPECT_EQ(h.Queue(0), (std::vector<QMsg>{{0, 0xB3, 7, 100}, {10, 0x93, 60, 100}, {20, 0x83, 60, 64}}));
}

TEST(StartOfPlay, NoLockIsHeldDuringThePauseBeforeReturning) {
  EngineHarness h;
  h.Route(kT0, 0, 100, 0);
  h.Note(kT0, 10, 20, 60);
  h.p.engine.startSettleMs = 300;
  std::atomic<bool> done{false};
  std::thread start([&] {
    h.Start(0);
    done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(done.load());  // still pausing
  const bool output = h.p.locks.output.try_lock();
  if (output) h.p.locks.output.unlock();
  const bool queue = h.p.locks.queue.try_lock();
  if (queue) h.p.locks.queue.unlock();
  start.join();
  EXPECT_TRUE(output);
  EXPECT_TRUE(queue);
}

TEST(Playback, AFullQueueDropsWhatDoesNotFitAndStaysTerminated) {
  EngineHarness h;
  h.Register(0, 8 * 3 + 4);  // room for three messages and the terminator
  h.Route(0, 0, 100, 0);
  h.Route(1, 0, 100, 1);
  h.p.store.settings.program[0] = 1;
  h.p.store.settings.program[1] = 2;
  h.Note(0, 10, 20, 60);
  h.Start(0);  // programs of both tracks, then the volume of track 0
  EXPECT_EQ(h.Queue(0), (std::vector<QMsg>{{0, 0xC0, 1, 0}, {0, 0xC1, 2, 0}, {0, 0xB0, 7, 100}}));
  h.Fill(0, 0, 512);  // the two notes find no room
  EXPECT_EQ(h.Queue(0), (std::vector<QMsg>{{0, 0xC0, 1, 0}, {0, 0xC1, 2, 0}, {0, 0xB0, 7, 100}}));
  EXPECT_EQ(h.p.queues.queue[0].dropped, 2u);
  h.Fill(0, 512, 512);
  EXPECT_TRUE(h.Queue(0).empty());
}

// ---- Velocity scaling ----

TEST(Velocity, PercentTableEnds) {
  EXPECT_EQ(kVelocityPercent[0], 0);
  EXPECT_EQ(kVelocityPercent[32], 50);
  EXPECT_EQ(kVelocityPercent[64], 100);
  EXPECT_EQ(kVelocityPercent[127], 200);
}

struct VelocityCase {
  int32_t scale;
  uint8_t velocity;
  uint8_t sent;
};

TEST(Velocity, NoteOnsAreScaledOnTheQueue) {
  // v x percent / 100, integer division; 0 becomes 1, above 127 becomes 127.
  const VelocityCase cases[] = {{32, 100, 50}, {0, 100, 1}, {127, 100, 127}, {64, 100, 100},
                                {127, 40, 80}, {1, 30, 1},  {96, 60, 90}};
  for (const VelocityCase& c : cases) {
    SCOPED_TRACE(c.scale);
    EngineHarness h;
    h.Register(0);
    h.Route(kT0, 0, 100, 0);
    h.p.store.settings.velocityScale[kT0] = c.scale;
    h.Note(kT0, 10, 20, 60, c.velocity);
    h.Start(0);
    h.Fill(0, 0, 512);
    const std::vector<QMsg> q = h.Queue(0);
    ASSERT_EQ(q.size(), 3u);
    EXPECT_EQ(q[1], (QMsg{10, 0x90, 60, c.sent}));
    EXPECT_EQ(q[2], (QMsg{20, 0x80, 60, 64}));  // note-off velocity untouched
  }
}

// ---- Start of play: patches and chase, on a Windows device ----

TEST(StartOfPlay, PatchesThenChaseInTheirOrder) {
  EngineHarness h;
  h.Route(5, 3, 0, 2);  // device 0 on port 3, channel 3
  h.Route(6, 3, 0, 3);
  h.Open();
  TrackSettings& s = h.p.store.settings;
  s.bank[5] = 130;  // MSB 1, LSB 2
  s.program[5] = 5;
  s.program[6] = 9;  // track 6 holds no events: patch only, no chase
  h.Add(5, 10, 0xB0, 7, 90);
  h.Add(5, 11, 0xB0, 6, 10);    // data entry before its selects in the data
  h.Add(5, 12, 0xB0, 101, 0);
  h.Add(5, 13, 0xB0, 100, 0);
  h.Add(5, 14, 0xB0, 121, 0);   // channel-mode: not chased
  h.Add(5, 15, 0xB0, 64, 127);
  h.Add(5, 16, 0xC0, 7, 0);
  h.Add(5, 17, 0xE0, 0x10, 0x50);
  h.Add(5, 18, 0xB0, 120, 0);   // channel-mode: not chased
  h.Add(5, 19, 0xB0, 38, 3);
  h.Add(5, 20, 0xB0, 99, 1);
  h.Add(5, 21, 0xB0, 7, 90);
  h.Note(5, 2000, 2100, 60);
  h.ClearDevice(0);
  h.Start(1000);
  EXPECT_EQ(h.Bytes(0),
            "B20001" "B22002" "C205"  // track 5: bank MSB, LSB, program
            "C309"                    // track 6: program
            "B20764"                  // volume 100
            "B26301" "B26400" "B26500"  // NRPN/RPN selects before data entry
            "B2060A" "B2075A" "B22603" "B2407F"  // then ascending
            "C207" "E21050");         // last program, last bend
  // One long message for the whole preparation.
  EXPECT_EQ(h.midi.outputs[0].longMessages.size(), 1u);
}

TEST(StartOfPlay, BankFormatsOfThePatchDevice) {
  struct Case { uint32_t format; const char* bytes; };
  // Bank 130 = MSB 1, LSB 2.
  for (const Case& c : {Case{kBankMsbLsb, "B00001B02002"}, Case{kBankMsbOnly, "B00002B02000"},
                        Case{kBankZero, "B00000B02000"}}) {
    SCOPED_TRACE(c.format);
    EngineHarness h;
    h.Route(0, 0, 0, 0);
    h.Open();
    h.p.store.settings.bank[0] = 130;
    h.p.patches.deviceCount = 2;
    h.p.patches.devices[1].bankFormat = c.format;
    h.p.patches.instrumentSetup[0][0] = 1;  // port 1, channel 1: device 1
    h.ClearDevice(0);
    h.Start(0);
    EXPECT_EQ(h.Bytes(0), c.bytes);
  }
}

TEST(StartOfPlay, WithoutASessionNothingPlays) {
  EngineHarness h;
  h.Register(0);
  h.Route(kT0, 0, 100, 0);
  h.Note(kT0, 10, 20, 60);
  h.Start(0);
  h.Fill(0, 0, 512);
  h.Stop();
  // The session goes; a later start without one leaves nothing to play.
  ClearAllEvents(h.p.store);
  h.p.host.sessionPresent = false;
  h.Start(0);
  EXPECT_EQ(h.p.engine.playback.playingCount, 0u);
  h.Fill(0, 0, 512);
  EXPECT_TRUE(h.Queue(0).empty());
}

TEST(StartOfPlay, AnArrayEmptiedDuringARunIsNotReadPastItsEnd) {
  EngineHarness h(1, 0);
  h.Register(0);
  h.Route(0, 0, 100, 0);
  h.Route(1, 1, 0, 1);
  h.Open();
  for (uint32_t i = 0; i < 40; ++i) h.Note(0, 100 + i * 10, 105 + i * 10, 60);
  for (uint32_t i = 0; i < 40; ++i) h.Note(1, 100 + i * 10, 105 + i * 10, 60);
  h.Start(300);
  ClearAllEvents(h.p.store);  // count 0, positions still at slot 20
  h.Fill(0, 300, 512);
  EXPECT_EQ(h.Queue(0), (std::vector<QMsg>{{0, 0xB0, 7, 100}}));
  h.ClearDevice(0);
  h.Position(900);
  EXPECT_EQ(h.Bytes(0), "");
}

// ---- Windows device path ----

TEST(DevicePath, DueEventsGoToTheDeviceAsBytes) {
  EngineHarness h;
  h.Route(5, 3, 0, 2);
  h.Open();
  h.p.store.settings.velocityScale[5] = 32;
  h.Add(5, 100, 0x90, 60, 100);
  h.Add(5, 200, 0xB0, 1, 5);
  h.Add(5, 250, 0xF0, 2, 0);  // system event: skipped
  h.Add(5, 300, 0x80, 60, 64);
  h.Add(5, 300, 0xD0, 33, 77);  // channel pressure: 2 bytes
  h.Start(0);
  h.ClearDevice(0);
  h.Position(150);
  EXPECT_EQ(h.Bytes(0), "923C32");
  h.Position(299);
  EXPECT_EQ(h.Bytes(0), "923C32" "B20105");
  h.Position(300);
  EXPECT_EQ(h.Bytes(0), "923C32" "B20105" "823C40" "D221");
  EXPECT_EQ(h.midi.outputs[0].longMessages.size(), 3u);  // one per step
}

TEST(DevicePath, ShortMessageModeSendsEachMessageAlone) {
  EngineHarness h;
  h.Route(5, 3, 0, 2);
  h.p.engine.outputs[3].shortMsgMode = 1;
  h.Open();
  h.Note(5, 100, 120, 60);
  h.Add(5, 110, 0xC0, 4, 0);
  h.Start(0);
  h.ClearDevice(0);
  h.Position(200);
  EXPECT_EQ(h.midi.outputs[0].shortMessages, (std::vector<uint32_t>{0x643C92, 0x04C2, 0x403C82}));
  EXPECT_TRUE(h.midi.outputs[0].longMessages.empty());
}

TEST(DevicePath, ABatchNeverOutgrowsItsBuffer) {
  EngineHarness h;
  h.Route(5, 3, 0, 2);
  h.Open();
  for (int i = 0; i < 2000; ++i) h.Add(5, 10, 0xB0, 1, static_cast<uint8_t>(i % 128));
  h.Start(0);
  h.ClearDevice(0);
  h.Position(20);
  const auto& longs = h.midi.outputs[0].longMessages;
  ASSERT_EQ(longs.size(), 2u);
  EXPECT_EQ(longs[0].size(), 4095u);  // 1365 messages of 3 bytes
  EXPECT_EQ(longs[1].size(), 6000u - 4095u);
  ASSERT_EQ(h.midi.outputs[0].bytes.size(), 6000u);
  for (int i = 0; i < 2000; ++i) {
    ASSERT_EQ(h.midi.outputs[0].bytes[i * 3 + 0], 0xB2);
    ASSERT_EQ(h.midi.outputs[0].bytes[i * 3 + 2], i % 128);
  }
}

TEST(DevicePath, AMutedTrackWithholdsNoteOnsAndNoteOffsButNotControllers) {
  EngineHarness h;
  h.Route(5, 3, 0, 2);
  h.Open();
  h.p.store.settings.muteCount[5] = 1;
  h.Note(5, 100, 120, 60);
  h.Add(5, 110, 0xB0, 1, 5);
  h.Start(0);
  h.ClearDevice(0);
  h.Position(200);
  EXPECT_EQ(h.Bytes(0), "B20105");
}

// ---- Stop ----

TEST(Stop, HeldNotesAreReleasedThenTheDeviceIsReset) {
  EngineHarness h;
  h.Route(5, 3, 0, 2);
  h.Open();
  h.Note(5, 100, 5000, 60);
  h.Note(5, 120, 5000, 64);
  h.Start(0);
  h.Position(150);
  h.ClearDevice(0);
  h.Stop();
  const auto& log = h.midi.outputs[0].log;
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], "long 823C40824040B24000B27900E20040");
  EXPECT_EQ(log[1], "reset");
  EXPECT_FALSE(h.p.host.stopPending);
  for (int n = 0; n < 128; ++n) ASSERT_EQ(h.p.engine.playback.heldNotes[5][n], 0);
  // Nothing plays after the stop until the next start.
  h.ClearDevice(0);
  h.Position(6000);
  EXPECT_EQ(h.Bytes(0), "");
}

TEST(Stop, ControllerResetForTheHostPort) {
  EngineHarness h;
  h.Register(0);
  h.Register(1);
  h.Route(0, 0, 100, 0);
  h.Route(1, 1, 100, 5);  // a second output port on the same host port
  h.Route(2, 2, 101, 1);
  h.Fill(0, kControllerResetRequest);
  EXPECT_EQ(h.Queue(0), (std::vector<QMsg>{{0, 0xB0, 123, 0}, {0, 0xB0, 64, 0}, {0, 0xB0, 121, 0},
                                           {0, 0xE0, 0, 64}, {0, 0xB5, 123, 0}, {0, 0xB5, 64, 0},
                                           {0, 0xB5, 121, 0}, {0, 0xE5, 0, 64}}));
  EXPECT_EQ(h.WritePosition(0), 64u);  // after the reset messages
  EXPECT_EQ(h.queueBuffers[1][0], 0xEE);
}

TEST(Stop, OutsidePlayingModesAFillAddsNoEventsButDeliversWhatWasQueued) {
  for (uint32_t mode : {kModeLive, kModeRunningSilently, kModeStopped}) {
    SCOPED_TRACE(mode);
    EngineHarness h;
    h.Register(0);
    h.Route(kT0, 0, 100, 0);
    h.Note(kT0, 10, 20, 60);
    h.Start(0, mode == kModeStopped ? kModePlaying : mode);
    if (mode == kModeStopped) h.Stop();
    h.Fill(0, 0, 512);
    // Only the start-of-play volume, queued before the fill.
    EXPECT_EQ(h.Queue(0), (std::vector<QMsg>{{0, 0xB0, 7, 100}}));
    EXPECT_EQ(h.WritePosition(0), 0u);
  }
}

// ---- Pending changes ----

TEST(PendingChanges, WaitForTheNextPositionReportWhilePlaying) {
  EngineHarness h;
  h.Route(5, 3, 0, 2);
  h.Open();
  h.Note(5, 100, 5000, 60);
  h.Note(5, 200, 5000, 62);
  h.Start(0);
  h.Position(150);
  h.ClearDevice(0);
  RequestMute(h.p, 5, true);
  EXPECT_EQ(h.p.store.settings.muteCount[5], 0);
  EXPECT_EQ(h.Bytes(0), "");
  h.Position(160);
  EXPECT_EQ(h.p.store.settings.muteCount[5], 1);
  EXPECT_EQ(h.Bytes(0), "823C40" "B24000");  // notes released, sustain off
  h.Position(250);
  EXPECT_EQ(h.Bytes(0), "823C40" "B24000");  // the muted note-on stays out

  // Unmuting re-sounds what the track holds.
  RequestMute(h.p, 5, false);
  h.Position(260);
  EXPECT_EQ(h.Bytes(0), "823C40" "B24000" "923E64");
}

TEST(PendingChanges, PatchChangesQueueUpAndNotifyTheHostWithoutWaiting) {
  EngineHarness h;
  h.Route(5, 3, 0, 2);
  h.Open();
  h.Note(5, 100, 5000, 60);
  h.Start(0);
  h.ClearDevice(0);
  const size_t callsBefore = h.t.host.calls.size();
  RequestPatchChange(h.p, 5, 3, 2, -1, 20);
  RequestPatchChange(h.p, 5, 3, 2, -1, 21);
  EXPECT_EQ(h.p.store.settings.program[5], -1);
  h.Position(50);
  EXPECT_EQ(h.p.store.settings.program[5], 21);
  EXPECT_EQ(h.Bytes(0), "C214" "C215");
  // Service 23 is posted after the output lock was left, never sent from
  // the position thread.
  ASSERT_GT(h.t.host.calls.size(), callsBefore);
  bool posted23 = false;
  for (size_t i = callsBefore; i < h.t.host.calls.size(); ++i) {
    const FakeServiceCall& c = h.t.host.calls[i];
    if (c.code == kSvcSessionChanged) {
      EXPECT_TRUE(c.posted);
      posted23 = true;
    }
  }
  EXPECT_TRUE(posted23);
}

TEST(PendingChanges, WhenStoppedTheyApplyAtOnce) {
  EngineHarness h;
  RequestMute(h.p, 7, true);
  EXPECT_EQ(h.p.store.settings.muteCount[7], 1);
  RequestSolo(h.p, 7, true);
  EXPECT_EQ(h.p.store.settings.soloCount[7], 1);
  EXPECT_EQ(h.p.engine.playback.soloedTracks.load(), 1);
  RequestClearSolos(h.p);
  EXPECT_EQ(h.p.store.settings.soloCount[7], 0);
  EXPECT_EQ(h.p.engine.playback.soloedTracks.load(), 0);
}

TEST(PendingChanges, RequestsLeftAtTheStopAreAppliedThere) {
  EngineHarness h;
  h.Route(5, 3, 0, 2);
  h.Open();
  h.Note(5, 100, 200, 60);
  h.Start(0);
  RequestMute(h.p, 5, true);
  h.Stop();
  EXPECT_EQ(h.p.store.settings.muteCount[5], 1);
  EXPECT_FALSE(h.p.engine.playback.pending.any);
}

TEST(PendingChanges, UnmutingAVirtualPortTrackSoundsTheNotesItHolds) {
  EngineHarness h;
  h.Register(0);
  h.Route(kT0, 0, 100, 1);
  h.p.store.settings.muteCount[kT0] = 1;
  h.Note(kT0, 10, 5000, 60, 90);
  h.Start(0);
  h.Fill(0, 0, 512);
  EXPECT_EQ(h.Queue(0), (std::vector<QMsg>{{0, 0xB1, 7, 100}}));  // the note-on is withheld
  RequestMute(h.p, kT0, false);
  h.Position(520);  // applied here
  h.Fill(0, 512, 512);
  EXPECT_EQ(h.Queue(0), (std::vector<QMsg>{{0, 0x91, 60, 90}}));
}

TEST(PendingChanges, TheFirstSoloSilencesTheOtherPlayingTracks) {
  EngineHarness h;
  h.Route(1, 3, 0, 1);
  h.Route(2, 3, 0, 2);
  h.Open();
  h.Note(1, 10, 5000, 60);
  h.Note(2, 10, 5000, 62);
  h.Start(0);
  h.Position(20);
  h.ClearDevice(0);
  RequestSolo(h.p, 2, true);
  EXPECT_EQ(h.Bytes(0), "");
  h.Position(30);
  EXPECT_EQ(h.Bytes(0), "813C40" "B14000");  // track 1 released, track 2 untouched
  EXPECT_EQ(h.p.engine.playback.soloedTracks.load(), 1);
}

// The tempo commands' nudge: swapped in under both locks, finished without
// them, dropped at the stop.
TEST(PendingChanges, TheTempoNudgeHooksRunWithTheRightLocks) {
  EngineHarness h;
  h.Route(1, 3, 0, 1);
  h.Open();
  h.Note(1, 10, 20, 60);
  static std::vector<std::string> calls;
  calls.clear();
  auto heldElsewhere = [](RankedLock& m) {
    return std::async(std::launch::async, [&m] {
      const bool got = m.mutex.try_lock();
      if (got) m.mutex.unlock();
      return !got;
    }).get();
  };
  static bool (*held)(RankedLock&);
  held = heldElsewhere;
  h.p.engine.applyTempoNudgeLocked = [](Plugin& p, uint32_t position) {
    calls.push_back("apply " + std::to_string(position) + (held(p.locks.output) ? " output" : "") +
                    (held(p.locks.queue) ? " queue" : ""));
    return position == 200;
  };
  h.p.engine.finishTempoNudge = [](Plugin& p) {
    calls.push_back(std::string("finish") + (held(p.locks.output) || held(p.locks.queue) ? " locked" : ""));
  };
  h.p.engine.discardTempoNudge = [](Plugin&) { calls.push_back("discard"); };
  h.Start(0);
  h.Position(100);
  h.Position(200);
  h.Stop();
  EXPECT_EQ(calls, (std::vector<std::string>{"apply 100 output queue", "apply 200 output queue", "finish",
                                             "discard"}));
}

// ---- Jumps ----

TEST(Jump, AQueueWindowThatDoesNotFollowOnReleasesAndSeeks) {
  EngineHarness h;
  h.Register(0);
  h.Route(kT0, 0, 100, 0);
  h.Note(kT0, 100, 2000, 60);
  h.Note(kT0, 3000, 3100, 62);
  h.Start(0);
  h.Fill(0, 0, 512);
  EXPECT_EQ(h.Queue(0), (std::vector<QMsg>{{0, 0xB0, 7, 100}, {100, 0x90, 60, 100}}));
  h.Fill(0, 512, 512);  // follows on: nothing due
  EXPECT_TRUE(h.Queue(0).empty());
  h.Fill(0, 2500, 512);  // forward jump over the note-off at 2000: release, chase (the volume), go on
  EXPECT_EQ(h.Queue(0), (std::vector<QMsg>{{2500, 0x80, 60, 64}, {2500, 0xB0, 7, 100}, {3000, 0x90, 62, 100}}));
  h.Fill(0, 0, 512);  // back to the start (a loop)
  EXPECT_EQ(h.Queue(0), (std::vector<QMsg>{{0, 0x80, 62, 64}, {0, 0xB0, 7, 100}, {100, 0x90, 60, 100}}));
}

TEST(Jump, ADeviceReportFarAheadReleasesInsteadOfBursting) {
  EngineHarness h;
  h.Route(5, 3, 0, 2);
  h.Open();
  h.Note(5, 100, 2000, 60);
  for (uint32_t i = 0; i < 50; ++i) h.Note(5, 3000 + i * 100, 3050 + i * 100, 62);
  h.Note(5, 100000, 100100, 64);
  h.Start(0);
  h.Position(150);
  h.ClearDevice(0);
  h.Position(100000);  // release, chase (the volume), then what is due there
  EXPECT_EQ(h.Bytes(0), "823C40" "B20764" "924064");
  h.ClearDevice(0);
  h.Position(50);  // backward
  EXPECT_EQ(h.Bytes(0), "824040" "B20764");
  h.Position(150);
  EXPECT_EQ(h.Bytes(0), "824040" "B20764" "923C64");
}

// ---- Per-track commands ----

TEST(TrackCommands, SilencingATrackOnAVirtualPortUsesWhatTheQueueHolds) {
  EngineHarness h;
  h.Register(0);
  h.Route(kT0, 0, 100, 3);
  h.Note(kT0, 10, 5000, 60);
  h.Note(kT0, 20, 5000, 62);
  h.Start(0);
  h.Fill(0, 0, 512);  // both notes written to the queue, neither released yet
  SilenceTrack(h.p, kT0);
  h.Fill(0, 512, 512);
  EXPECT_EQ(h.Queue(0), (std::vector<QMsg>{{0, 0x83, 60, 64}, {0, 0x83, 62, 64}, {0, 0xB3, 64, 0}, {0, 0xE3, 0, 64}}));
  // Re-sounding finds nothing held any more.
  ResoundTrack(h.p, kT0);
  h.Fill(0, 1024, 512);
  EXPECT_TRUE(h.Queue(0).empty());
}

TEST(TrackCommands, APatchSendTakesBankAndProgramFromTracksSharingPortAndChannel) {
  EngineHarness h;
  h.Route(1, 3, 0, 2);
  h.Route(2, 3, 0, 2);
  h.Route(3, 3, 0, 4);  // another channel: kept
  h.Open();
  TrackSettings& s = h.p.store.settings;
  s.program[1] = 5;
  s.bank[2] = 7;
  s.program[2] = 8;
  s.program[3] = 9;
  h.ClearDevice(0);
  SendTrackPatch(h.p, 1);
  EXPECT_EQ(h.Bytes(0), "C205");
  EXPECT_EQ(s.bank[2], -1);
  EXPECT_EQ(s.program[2], -1);
  EXPECT_EQ(s.program[3], 9);
  EXPECT_TRUE(h.p.host.sessionPresent);
  ASSERT_EQ(h.t.host.CountCalls(kSvcSessionChanged), 1);
}

TEST(TrackCommands, VolumeIsResentOnceOnTheNextStep) {
  EngineHarness h;
  h.Register(0);
  h.Route(0, 0, 100, 0);
  h.Route(5, 3, 0, 2);
  h.Open();
  h.p.store.settings.volume[0] = 80;
  h.p.store.settings.volume[5] = 70;
  h.Add(0, 5000, 0xB0, 1, 1);
  h.Add(5, 5000, 0xB0, 1, 1);
  h.Start(0);
  h.Fill(0, 0, 512);
  h.ClearDevice(0);
  RequestVolumeResend(h.p, 0);
  RequestVolumeResend(h.p, 5);
  h.Fill(0, 512, 512);
  EXPECT_EQ(h.Queue(0), (std::vector<QMsg>{{512, 0xB0, 7, 80}}));  // at the window start
  h.Position(600);
  h.Fill(0, 1024, 512);
  h.Position(700);
  EXPECT_EQ(h.Bytes(0), "B20746");
  EXPECT_TRUE(h.Queue(0).empty());
}

// No host service goes out while the output lock is held: a host whose window
// thread waits for that lock would never answer.
TEST(TrackCommands, HostServicesAreSentWithTheOutputLockFree) {
  EngineHarness h;
  h.Route(1, 3, 0, 2);
  h.Open();
  h.p.store.settings.program[1] = 5;
  static Plugin* plugin;
  static int lockedDuringService;
  plugin = &h.p;
  lockedDuringService = 0;
  h.t.host.answerService = [](FakeHost&, int32_t, int32_t) {
    // Another thread, as the host's window thread would be.
    auto free = std::async(std::launch::async, [] {
      const bool got = plugin->locks.output.try_lock();
      if (got) plugin->locks.output.unlock();
      return got;
    });
    lockedDuringService += !free.get();
    return 0;
  };
  SendTrackPatch(h.p, 1);
  RequestPatchChange(h.p, 1, 3, 2, -1, 6);
  EXPECT_GE(h.t.host.CountCalls(kSvcSessionChanged), 2);
  EXPECT_EQ(lockedDuringService, 0);
}

TEST(Jump, ATempoNudgeOffsetIsNotAJump) {
  EngineHarness h;
  h.Register(0);
  h.Route(kT0, 0, 100, 0);
  h.Note(kT0, 100, 900, 60);
  h.Start(0);
  h.Fill(0, 0, 512);
  h.p.host.playbackTempoOffset = 40;  // windows move 40 samples later
  h.Fill(0, 512, 512);                // [552, 1064]: the note-off at 900
  EXPECT_EQ(h.Queue(0), (std::vector<QMsg>{{900, 0x80, 60, 64}}));
}

}  // namespace
