// Recording end to end over the fake input devices: what a take becomes in
// its track, thru, the channel filter, multi mode, ring floods and the
// hand-over of the take at a stop.
//
// Times: 44100 Hz, 120 BPM, 480 ticks per quarter note, so one tick is
// 44100 * 0.5 / 480 = 45.9375 samples.
#include <gtest/gtest.h>

#include <cstring>

#include "recording_rig.h"

namespace {

constexpr uint8_t kOn = 0x90, kOff = 0x80, kCc = 0xB0;

TEST(RecordingTake, LandsAtThePlaybackPositionPlusLatency) {
  RecordingRig r;
  ASSERT_EQ(ArmTrack(r.p, 0, 0), 0);
  StoreLatencyAdjust(r.p, 100);
  r.Start(0);
  r.SendAt(500, 0, kCc, 7, 100);  // before the punch-in: not recorded
  r.Report(1000);
  r.HostPunchIn(1000);
  r.SendAt(1500, 0, kOn | 1, 60, 90);  // channel 2 on the wire, stored without it
  r.SendAt(3000, 0, kOff, 60, 40);
  r.Report(4000);
  r.HostPunchOut(4000);
  r.SendAt(4500, 0, kCc, 7, 1);  // after the punch-out: not recorded
  r.Stop();
  r.Report(4600);  // the stop processing merges (no window layer here)

  const std::vector<SeqEvent> events = r.Events(0);
  ASSERT_EQ(Compact(events), (std::vector<Ev>{{1600, kOn, 60, 90}, {3100, kOff, 60, 40}}));
  EXPECT_EQ(events[0].tick, 35u);  // 1600 / 45.9375 = 34.83
  EXPECT_EQ(events[1].tick, 67u);  // 3100 / 45.9375 = 67.48
  EXPECT_EQ(events[0].kind, kEventKind);
  EXPECT_EQ(events[0].flags, 0);
  EXPECT_EQ(r.Buffer(0).count, 0u);
}

TEST(RecordingTake, NegativeLatencyBelowZeroIsClampedToZero) {
  RecordingRig r;
  ArmTrack(r.p, 0, 0);
  StoreLatencyAdjust(r.p, -5000);
  SetPunchArmed(r.p, true);
  r.Start(0);  // armed punch, no marked range: punched in at the start
  EXPECT_EQ(r.p.recording.phase.load(), kPhasePunchedIn);
  r.SendAt(2000, 0, kCc, 1, 5);
  r.SendAt(6000, 0, kCc, 1, 6);
  r.Stop();
  r.Report(6000);
  const std::vector<SeqEvent> events = r.Events(0);
  ASSERT_EQ(Compact(events), (std::vector<Ev>{{0, kCc, 1, 5}, {1000, kCc, 1, 6}}));
  EXPECT_EQ(events[0].tick, 0u);
  EXPECT_EQ(events[1].tick, 22u);  // 1000 / 45.9375 = 21.77
  r.t.record().cmdValue1 = 0;
  DisarmTrack(r.p, 0);
  r.t.Command(kCmdSequenceEnd);
  EXPECT_EQ(r.t.record().cmdValue1, 1000u);
}

TEST(RecordingTake, TempoOffsetMovesRecordedEventsAndPunchBorders) {
  RecordingRig r;
  ArmTrack(r.p, 0, 0);
  r.Start(0);
  r.p.host.playbackTempoOffset = 500;  // as a tempo nudge during the run leaves it
  r.Report(1000);
  r.HostPunchIn(1000);
  EXPECT_EQ(r.p.recording.punchIn.load(), 1500u);
  r.SendAt(2000, 0, kCc, 1, 1);
  ASSERT_EQ(r.Buffer(0).count, 1u);
  EXPECT_EQ(r.Buffer(0).events[0].sample, 2500u);
  r.Report(3000);
  r.HostPunchOut(3000);
  EXPECT_EQ(r.p.recording.punchOut.load(), 3500u);
}

TEST(RecordingTake, NotesHeldAcrossTheBordersAreClosedThere) {
  RecordingRig r;
  ArmTrack(r.p, 0, 0);
  r.Start(0);
  r.SendAt(500, 0, kOn, 60, 80);  // pressed before the punch-in
  r.Report(1000);
  r.HostPunchIn(1000);
  r.SendAt(2000, 0, kOff, 60, 64);  // released while recording
  r.SendAt(2500, 0, kOn, 64, 70);   // still held at the stop
  r.Report(3000);
  r.Stop();  // no punch-out: it is where the transport stopped
  r.Report(3000);
  EXPECT_EQ(Compact(r.Events(0)),
            (std::vector<Ev>{{1000, kOn, 60, 100}, {2000, kOff, 60, 64}, {2500, kOn, 64, 70}, {3000, kOff, 64, 70}}));
}

TEST(RecordingTake, PunchedRangeIsReplacedUnlessMergeIsOn) {
  for (bool merge : {false, true}) {
    SCOPED_TRACE(merge ? "merge" : "replace");
    RecordingRig r;
    for (uint32_t s : {500u, 2000u, 5000u}) AppendEvent(r.p.store, 0, SeqEvent{kEventKind, s, 0, kCc, 7, 1, 0});
    ArmTrack(r.p, 0, 0);
    if (merge) ToggleRecordSwitch(r.p, 0, kSwitchMerge);
    r.Start(0);
    r.Report(1000);
    r.HostPunchIn(1000);
    r.Report(1001);  // the device step applies the punch mute
    EXPECT_EQ(r.p.engine.playback.punchMute[0], merge ? 0 : 1);
    r.SendAt(1500, 0, kCc, 7, 2);
    r.Report(4000);
    r.HostPunchOut(4000);
    EXPECT_EQ(r.p.engine.playback.punchMute[0], 0);
    r.Stop();
    r.Report(4000);
    const std::vector<Ev> expected =
        merge ? std::vector<Ev>{{500, kCc, 7, 1}, {1500, kCc, 7, 2}, {2000, kCc, 7, 1}, {5000, kCc, 7, 1}}
              : std::vector<Ev>{{500, kCc, 7, 1}, {1500, kCc, 7, 2}, {5000, kCc, 7, 1}};
    EXPECT_EQ(Compact(r.Events(0)), expected);
  }
}

TEST(RecordingTake, ThruPlaysOnTheTargetTracksWindowsDevice) {
  RecordingRig r;
  r.Route(0, 0, 3);
  ArmTrack(r.p, 0, 0);
  ToggleRecordSwitch(r.p, 0, kSwitchThru);
  r.Send(0, kOn | 1, 60, 100);
  r.Send(0, kOn, 60, 0);     // velocity 0: a note-off
  r.Send(0, 0xC5, 12, 0);    // program change: two bytes
  r.Send(0, 0xF0, 0, 0);     // a system message is not played on a track
  DrainInputs(r.p);
  EXPECT_EQ(r.midi.outputs[0].log, (std::vector<std::string>{"long 933C64", "long 833C00", "long C30C"}));
  EXPECT_EQ(r.Buffer(0).count, 0u);  // stopped: nothing recorded
}

TEST(RecordingTake, ThruKeepsHeldNotesForSilencing) {
  RecordingRig r;
  r.Route(0, 0, 3);
  ArmTrack(r.p, 0, 0);
  ToggleRecordSwitch(r.p, 0, kSwitchThru);
  r.Send(0, kOn, 61, 90);
  DrainInputs(r.p);
  EXPECT_EQ(r.p.engine.playback.heldNotes[0][61], 90);
  r.Send(0, kOff, 61, 0);
  DrainInputs(r.p);
  EXPECT_EQ(r.p.engine.playback.heldNotes[0][61], 0);
}

TEST(RecordingTake, ThruToAVirtualPortIsQueuedAtSampleZeroWhileRunning) {
  RecordingRig r;
  r.Route(1, 1, 5);
  ArmTrack(r.p, 1, 1);
  ToggleRecordSwitch(r.p, 1, kSwitchThru);
  r.Send(1, kOn, 62, 70);  // stopped: a virtual port gets nothing
  DrainInputs(r.p);
  EXPECT_EQ(r.p.queues.queue[0].writeBytes, 0u);
  r.Start(0);
  r.Send(1, kOn, 62, 70);
  DrainInputs(r.p);
  QueueMessage m;
  std::memcpy(&m, r.queueBuffer.data(), sizeof m);
  EXPECT_EQ(m.sample, 0u);
  EXPECT_EQ(m.status, 0x95);
  EXPECT_EQ(m.data1, 62);
  EXPECT_EQ(m.data2, 70);
  uint32_t terminator;
  std::memcpy(&terminator, r.queueBuffer.data() + 8, 4);
  EXPECT_EQ(terminator, kQueueTerminator);
}

TEST(RecordingTake, GlobalChannelFilterKeepsOtherChannelsOut) {
  RecordingRig r;
  ArmTrack(r.p, 0, 0);
  SetChannelFilter(r.p, 9);  // "Chan 10"
  SetPunchArmed(r.p, true);
  r.Start(0);
  r.Report(100);
  r.Send(0, kOn | 0, 60, 1);
  r.Send(0, kOn | 2, 60, 1);
  EXPECT_EQ(InputRingWaiting(r.p.engine.rings[0]), 0u);
  r.Send(0, kOn | 9, 61, 2);
  DrainInputs(r.p);
  ASSERT_EQ(r.Buffer(0).count, 1u);
  EXPECT_EQ(Compact({r.Buffer(0).events[0]}), (std::vector<Ev>{{100, kOn, 61, 2}}));

  char text[64];
  ChannelFilterMenuText(r.p, text, sizeof text);
  EXPECT_STREQ(text, "Global Midi-In Chan Filter \tChan 10");
  SetChannelFilter(r.p, -1);
  ChannelFilterMenuText(r.p, text, sizeof text);
  EXPECT_STREQ(text, "Global Midi-In Chan Filter \tAll Chans ");
  SetChannelFilter(r.p, 16);  // not a channel: unchanged
  EXPECT_EQ(r.p.prefs.input.channelFilter.load(), -1);
}

TEST(RecordingTake, MultiModeDistributesByChannelAndErasesOnlyTracksThatReceived) {
  RecordingRig r;
  // Old events inside the punched range on two of the tracks.
  AppendEvent(r.p.store, 11, SeqEvent{kEventKind, 2000, 0, kCc, 1, 11, 0});
  AppendEvent(r.p.store, 12, SeqEvent{kEventKind, 2000, 0, kCc, 1, 12, 0});
  ASSERT_EQ(ArmTrack(r.p, 10, 0), 0);
  ToggleRecordSwitch(r.p, 0, kSwitchMulti);
  EXPECT_EQ(r.p.recording.armedMark[10], kMarkArmed);
  for (int t = 11; t <= 25; ++t) EXPECT_EQ(r.p.recording.armedMark[t], kMarkMultiFollower) << t;
  EXPECT_EQ(r.p.recording.armedMark[26], kMarkNotArmed);

  SetPunchArmed(r.p, true);
  r.Start(1000);
  r.SendAt(1500, 0, kOn | 2, 60, 90);   // channel 3: track 12
  r.SendAt(1600, 0, kOff | 2, 60, 30);
  r.SendAt(1700, 0, kCc | 0, 7, 99);    // channel 1: the armed track
  r.SendAt(1800, 0, kOn | 5, 48, 70);   // channel 6: track 15, held at the stop
  r.SendAt(1900, 0, kOn | 5, 50, 60);
  r.SendAt(2000, 0, kOn | 5, 50, 0);    // velocity 0: a note-off 64
  r.Report(3000);
  r.Stop();
  r.Report(3000);

  EXPECT_EQ(Compact(r.Events(10)), (std::vector<Ev>{{1700, kCc, 7, 99}}));
  EXPECT_EQ(Compact(r.Events(11)), (std::vector<Ev>{{2000, kCc, 1, 11}}));  // received nothing: kept
  EXPECT_EQ(Compact(r.Events(12)), (std::vector<Ev>{{1500, kOn, 60, 90}, {1600, kOff, 60, 30}}));
  EXPECT_EQ(Compact(r.Events(15)), (std::vector<Ev>{{1800, kOn, 48, 70}, {1900, kOn, 50, 60}, {2000, kOff, 50, 64}, {3000, kOff, 48, 70}}));

  DisarmTrack(r.p, 10);
  for (int t = 10; t <= 25; ++t) EXPECT_EQ(r.p.recording.armedMark[t], kMarkNotArmed) << t;
  EXPECT_FALSE(r.p.recording.inputs[0].multi);
}

TEST(RecordingTake, MultiModeDropsChannelsBeyondTheLastTrack) {
  RecordingRig r;
  ArmTrack(r.p, 120, 0);
  ToggleRecordSwitch(r.p, 0, kSwitchMulti);
  EXPECT_EQ(r.p.recording.armedMark[127], kMarkMultiFollower);
  SetPunchArmed(r.p, true);
  r.Start(0);
  r.SendAt(100, 0, kCc | 7, 1, 1);   // track 127
  r.SendAt(200, 0, kCc | 8, 1, 2);   // track 128: none
  r.Stop();
  r.Report(300);
  EXPECT_EQ(Compact(r.Events(127)), (std::vector<Ev>{{100, kCc, 1, 1}}));
  EXPECT_EQ(r.p.recording.growthDrops.load(), 1u);
}

TEST(RecordingTake, RingFloodKeepsWhatFitsAndCountsTheRest) {
  RecordingRig r;  // no input thread: nothing drains during the flood
  ArmTrack(r.p, 0, 0);
  SetPunchArmed(r.p, true);
  r.Start(0);
  r.Report(10);
  for (uint32_t i = 0; i < 1100; ++i) r.Send(0, kCc, static_cast<uint8_t>(i >> 7), static_cast<uint8_t>(i & 0x7F));
  EXPECT_EQ(r.p.engine.rings[0].dropped.load(), 1100u - (kInputRingSlots - 1));
  DrainInputs(r.p);
  const EventArray& b = r.Buffer(0);
  ASSERT_EQ(b.count, kInputRingSlots - 1);
  for (uint32_t i = 0; i < b.count; ++i) {
    ASSERT_EQ((b.events[i].data1 << 7) | b.events[i].data2, static_cast<int>(i));  // the oldest kept, in order
  }
  for (uint32_t i = 1100; i < 1105; ++i) r.Send(0, kCc, static_cast<uint8_t>(i >> 7), static_cast<uint8_t>(i & 0x7F));
  DrainInputs(r.p);
  ASSERT_EQ(b.count, kInputRingSlots - 1 + 5);
  EXPECT_EQ((b.events[b.count - 1].data1 << 7) | b.events[b.count - 1].data2, 1104);
  EXPECT_EQ(r.p.engine.rings[0].dropped.load(), 1100u - (kInputRingSlots - 1));
  EXPECT_EQ(r.p.recording.entriesDrained.load(), uint64_t{kInputRingSlots - 1 + 5});
}

TEST(RecordingTake, MessagesWaitingAtTheStopAreStillRecorded) {
  RecordingRig r;
  ArmTrack(r.p, 0, 0);
  SetPunchArmed(r.p, true);
  r.Start(0);
  r.Report(700);
  r.Send(0, kCc, 1, 1);  // in the ring, not yet drained when the host stops
  r.Stop();
  r.Report(800);
  EXPECT_EQ(Compact(r.Events(0)), (std::vector<Ev>{{700, kCc, 1, 1}}));
}

// A quick stop and start with no position report between them: command 2
// finishes the stop first, so the take is merged instead of emptied.
TEST(RecordingTake, StopStartWithoutAPositionReportKeepsTheTake) {
  RecordingRig r;
  r.Route(2, 0, 0);
  AppendEvent(r.p.store, 2, SeqEvent{kEventKind, 0, 0, kOn, 72, 100, 0});
  ArmTrack(r.p, 0, 0);
  SetPunchArmed(r.p, true);
  r.Start(0);
  r.Report(100);  // the device step sounds note 72 of track 2
  r.SendAt(200, 0, kCc, 1, 1);
  r.Stop();
  r.Start(300);  // no mode-0 report came
  EXPECT_EQ(Compact(r.Events(0)), (std::vector<Ev>{{200, kCc, 1, 1}}));
  EXPECT_EQ(r.UndoLabels(kRecordUndoLabel), 1);
  EXPECT_EQ(r.Buffer(0).count, 0u);
  bool released = false;
  for (const std::string& l : r.midi.outputs[0].log) released = released || l.find("804840") != std::string::npos;
  EXPECT_TRUE(released) << "note 72 of the previous run is released";
}

TEST(RecordingTake, WithAWindowLayerTheMergeIsPostedToTheWindowThread) {
  RecordingRig r;
  static int posts;
  posts = 0;
  r.p.ui.draws.postMergeToWindowThread = [](void*, Plugin&) { ++posts; };
  ArmTrack(r.p, 0, 0);
  SetPunchArmed(r.p, true);
  r.Start(0);
  r.SendAt(200, 0, kCc, 1, 1);
  r.Stop();
  r.Report(300);  // the stop processing on the position thread
  EXPECT_EQ(posts, 1);
  EXPECT_EQ(r.Track(0).count, 0u);
  EXPECT_EQ(r.UndoLabels(kRecordUndoLabel), 0);
  MergePendingTake(r.p);  // the posted message arrives on the window thread
  EXPECT_EQ(Compact(r.Events(0)), (std::vector<Ev>{{200, kCc, 1, 1}}));
  EXPECT_EQ(r.UndoLabels(kRecordUndoLabel), 1);
  MergePendingTake(r.p);  // a second delivery finds nothing to do
  EXPECT_EQ(r.Track(0).count, 1u);
  EXPECT_EQ(r.UndoLabels(kRecordUndoLabel), 1);

  // A start before the posted merge arrived merges the take itself.
  SetPunchArmed(r.p, true);
  r.Start(1000);
  r.SendAt(1200, 0, kCc, 1, 2);
  r.Stop();
  r.Report(1300);
  EXPECT_EQ(posts, 2);
  r.Start(2000);
  EXPECT_EQ(Compact(r.Events(0)), (std::vector<Ev>{{200, kCc, 1, 1}, {1200, kCc, 1, 2}}));
  EXPECT_EQ(r.UndoLabels(kRecordUndoLabel), 2);
  MergePendingTake(r.p);  // the late delivery
  EXPECT_EQ(r.Track(0).count, 2u);
}

TEST(RecordingTake, OneUndoPointPerStopForAllInputs) {
  RecordingRig r;
  ArmTrack(r.p, 0, 0);
  ArmTrack(r.p, 1, 1);
  SetPunchArmed(r.p, true);
  r.Start(0);
  r.Report(100);
  r.Send(0, kCc, 1, 1);
  r.Send(1, kCc, 2, 2);
  DrainInputs(r.p);
  const int changedBefore = r.t.host.CountCalls(kSvcSessionChanged);
  r.Stop();
  r.Report(200);
  EXPECT_EQ(r.UndoLabels(kRecordUndoLabel), 1);
  EXPECT_EQ(r.Track(0).count, 1u);
  EXPECT_EQ(r.Track(1).count, 1u);
  EXPECT_EQ(r.t.host.CountCalls(kSvcSessionChanged), changedBefore + 1);
  EXPECT_TRUE(r.p.host.sessionPresent);

  // A run that records nothing takes no undo point.
  r.Start(0);
  r.Stop();
  r.Report(10);
  EXPECT_EQ(r.UndoLabels(kRecordUndoLabel), 1);
}

TEST(RecordingTake, MarkedRangeDrivesThePunchAtPositionReports) {
  RecordingRig r;
  r.p.view.range = MarkedRange{2000, 3000, 0};
  ArmTrack(r.p, 0, 0);
  SetPunchArmed(r.p, true);
  r.Start(0);
  r.SendAt(1000, 0, kCc, 1, 1);
  EXPECT_EQ(r.p.recording.phase.load(), kPhaseBeforePunchIn);
  r.SendAt(2000, 0, kCc, 1, 2);
  EXPECT_EQ(r.p.recording.phase.load(), kPhasePunchedIn);
  EXPECT_EQ(r.p.engine.playback.punchPhase, kPhasePunchedIn);
  r.SendAt(3000, 0, kCc, 1, 3);
  EXPECT_EQ(r.p.recording.phase.load(), kPhaseAfterPunchOut);
  r.Stop();
  EXPECT_EQ(r.p.recording.phase.load(), kPhaseBeforePunchIn);
  EXPECT_FALSE(r.p.recording.punchArmed.load());
  r.Report(3000);
  EXPECT_EQ(Compact(r.Events(0)), (std::vector<Ev>{{2000, kCc, 1, 2}}));
}

TEST(RecordingTake, LocalKeyboardNotesRecordAtThePositionWithoutLatency) {
  RecordingRig r;
  ArmTrack(r.p, 0, 0);
  StoreLatencyAdjust(r.p, 300);
  RecordLocalMessage(r.p, 0, kOn | 4, 60, 80);  // phase 0: nothing
  SetPunchArmed(r.p, true);
  r.Start(0);
  r.Report(900);
  RecordLocalMessage(r.p, 0, kOn | 4, 60, 80);
  RecordLocalMessage(r.p, 1, kOn, 61, 80);  // not armed
  ASSERT_EQ(r.Buffer(0).count, 1u);
  EXPECT_EQ(Compact({r.Buffer(0).events[0]}), (std::vector<Ev>{{900, kOn, 60, 80}}));
}

}  // namespace
