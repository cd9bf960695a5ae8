// Arming, the record switches, monitoring, the latency prompt, command 400
// while armed, and the event-list pieces of the merge.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/record_merge.h"
#include "recording_rig.h"

namespace {

// Status bytes with a channel nibble of 0; a test ORs the zero-based channel into the low four
// bits, so kOn | 3 is 0x93.
constexpr uint8_t kOn = 0x90, kOff = 0x80, kCc = 0xB0;

TEST(RecordingArm, ArmAndDisarmKeepMarksCountAndInputs) {
  RecordingRig r;
  // ArmTrack returns 0 when the track was armed and 1 when it refused. The return value is
  // asserted here because everything below builds on this arming.
  ASSERT_EQ(ArmTrack(r.p, 5, 1), 0);
  EXPECT_EQ(r.p.recording.armedMark[5], kMarkArmed);
  EXPECT_EQ(r.p.recording.armedCount, 1);
  EXPECT_EQ(r.p.store.settings.recordInput[5], 1);
  EXPECT_TRUE(r.p.recording.inputs[1].active);
  EXPECT_EQ(r.p.recording.inputs[1].target, 5);
  EXPECT_TRUE(r.midi.inputs[1].started);

  // Three refusals: an input that is taken, a track past 127 and an input past 23. The count read
  // after them shows that a refused call leaves the armed state as it was.
  EXPECT_EQ(ArmTrack(r.p, 6, 1), 1) << "input 1 records for track 5 already";
  EXPECT_EQ(ArmTrack(r.p, 128, 0), 1);
  EXPECT_EQ(ArmTrack(r.p, 6, 24), 1);
  EXPECT_EQ(r.p.recording.armedCount, 1);

  // Arming an armed track again moves it, counted once.
  ASSERT_EQ(ArmTrack(r.p, 5, 0), 0);
  EXPECT_EQ(r.p.recording.armedCount, 1);
  EXPECT_FALSE(r.p.recording.inputs[1].active);
  EXPECT_FALSE(r.midi.inputs[1].started) << "the input left is reset";
  EXPECT_EQ(r.p.store.settings.recordInput[5], 0);

  DisarmTrack(r.p, 5);
  EXPECT_EQ(r.p.recording.armedMark[5], kMarkNotArmed);
  EXPECT_EQ(r.p.recording.armedCount, 0);
  EXPECT_EQ(r.p.store.settings.recordInput[5], kNotArmed);
  EXPECT_FALSE(r.p.recording.inputs[0].active);
  EXPECT_FALSE(AnyTrackArmed(r.p));
}

TEST(RecordingArm, ThruStartsFromTheMonitoringSwitch) {
  RecordingRig r;
  // The switch is written directly instead of through ToggleMonitoring, so the input is started by
  // the arming alone. Arming copies the switch into the input's thru flag, and the second arming
  // below reads it afresh.
  r.p.prefs.input.midiMonitoring = 1;
  r.p.prefs.input.monitoringInput = 0;
  ArmTrack(r.p, 3, 0);
  EXPECT_TRUE(r.p.recording.inputs[0].thru);
  DisarmTrack(r.p, 3);
  // Disarming normally resets the input it leaves, but here input 0 is also the monitoring input
  // while monitoring is on, so its device has to stay started.
  EXPECT_TRUE(r.midi.inputs[0].started) << "the monitoring input keeps running";
  r.p.prefs.input.midiMonitoring = 0;
  ArmTrack(r.p, 3, 0);
  EXPECT_FALSE(r.p.recording.inputs[0].thru);
}

TEST(RecordingArm, NoInputGivenUsesTheMonitoringInputOrTheMenu) {
  RecordingRig r;
  r.p.prefs.input.monitoringInput = 1;
  // With nothing armed yet, kNoInput resolves to the monitoring input without asking. Once a track
  // is armed the choice goes to the recordArmMenu hook, and without a hook the call fails.
  ASSERT_EQ(ArmTrack(r.p, 2, kNoInput), 0);
  EXPECT_EQ(r.p.store.settings.recordInput[2], 1);

  EXPECT_EQ(ArmTrack(r.p, 3, kNoInput), 1) << "a track is armed, and there is no menu to ask";
  // The hook's lambda captures nothing, so it can reach this variable only through static storage.
  // The value is set again on the next line because a static outlives a single run of the test.
  static int32_t asked;
  asked = -5;
  r.p.ui.notices.recordArmMenu = [](void*, Plugin&, int32_t input) {
    asked = input;
    return int32_t{0};
  };
  ASSERT_EQ(ArmTrack(r.p, 3, kNoInput), 0);
  EXPECT_EQ(asked, kNoInput);
  EXPECT_EQ(r.p.store.settings.recordInput[3], 0);
  EXPECT_EQ(r.p.recording.armedCount, 2);
  r.p.ui.notices.recordArmMenu = [](void*, Plugin&, int32_t) { return kNoInput; };  // dismissed
  EXPECT_EQ(ArmTrack(r.p, 4, kNoInput), 1);
  EXPECT_EQ(r.p.recording.armedCount, 2);
}

TEST(RecordingArm, SequenceEndReportsTheEditLimitWhileArmed) {
  RecordingRig r;
  // The last stored event, at 4000, is what the sequence end reports when nothing is armed. It
  // sits on track 0 while track 7 gets armed, so arming any track is enough to change the answer.
  AppendEvent(r.p.store, 0, SeqEvent{kEventKind, 4000, 0, kCc, 1, 1, 0});
  ArmTrack(r.p, 7, 0);
  r.t.Command(kCmdSequenceEnd);
  EXPECT_EQ(r.t.record().cmdValue1, 0xF0000000u);
  DisarmTrack(r.p, 7);
  r.t.Command(kCmdSequenceEnd);
  EXPECT_EQ(r.t.record().cmdValue1, 4000u);
}

TEST(RecordingArm, HostPunchCommandsNeedAnArmedTrackAndTheRightPhase) {
  RecordingRig r;
  r.Start(0);
  r.HostPunchIn(100);  // nothing armed
  EXPECT_EQ(r.p.recording.phase.load(), kPhaseBeforePunchIn);
  r.Stop();
  // The stop is finished at the next position report, so this report completes the first run
  // before the track is armed.
  r.Report(0);
  ArmTrack(r.p, 0, 0);
  r.HostPunchIn(100);  // stopped
  EXPECT_EQ(r.p.recording.phase.load(), kPhaseBeforePunchIn);
  r.HostPunchOut(200);  // not punched in
  EXPECT_EQ(r.p.recording.phase.load(), kPhaseBeforePunchIn);
  r.Start(0, kModeRunningSilently);
  // The first punch-in that meets both conditions: a track is armed and the transport runs. Phase,
  // border and mute all change within the command, without a position report.
  r.HostPunchIn(100);
  EXPECT_EQ(r.p.recording.phase.load(), kPhasePunchedIn);
  EXPECT_EQ(r.p.engine.playback.punchMute[0], 1) << "mode 11 has no device step: the mute applies at once";
  // A repeated punch-in must not move the border: 150 is ignored and punchIn stays at 100, or the
  // start of the take would be lost from the punched range.
  r.HostPunchIn(150);  // only in phase 0
  EXPECT_EQ(r.p.recording.punchIn.load(), 100u);
  r.HostPunchOut(400);
  EXPECT_EQ(r.p.recording.phase.load(), kPhaseAfterPunchOut);
  EXPECT_EQ(r.p.recording.punchOut.load(), 400u);
  EXPECT_EQ(r.p.engine.playback.punchMute[0], 0);
}

TEST(RecordingMonitoring, ToggleNeedsAnOpenInputAndPlaysOnTheCurrentRow) {
  RecordingRig r;
  r.Route(9, 0, 2);
  r.p.store.currentRow = 4;
  // The current row is a display position, and rowOrder turns it into a track: row 4 holds track
  // 9. Monitoring must therefore report 9, not 4.
  r.p.store.rowOrder[4] = 9;
  r.p.prefs.input.monitoringInput = 1;
  ToggleMonitoring(r.p);
  EXPECT_NE(r.p.prefs.input.midiMonitoring.load(), 0);
  EXPECT_EQ(r.p.recording.monitoringTrack.load(), 9);
  EXPECT_TRUE(r.midi.inputs[1].started);
  r.Send(1, kOn, 60, 50);
  r.Send(0, kOn, 61, 50);  // not the monitoring input, not armed
  DrainInputs(r.p);
  // The routed channel replaces the sender's: 0x90 goes out as 0x92, with note 60 as 3C and
  // velocity 50 as 32. The single entry also shows that note 61 from input 0 was not played.
  EXPECT_EQ(r.midi.outputs[0].log, (std::vector<std::string>{"long 923C32"}));
  ToggleMonitoring(r.p);
  EXPECT_EQ(r.p.prefs.input.midiMonitoring.load(), 0);
  EXPECT_FALSE(r.midi.inputs[1].started);
  EXPECT_EQ(r.p.engine.playback.heldNotes[9][60], 0) << "the current row's track is silenced";

  // The rig opens inputs 0 and 1, so switching monitoring on with input 5 must leave the switch
  // off and show one warning box.
  r.p.prefs.input.monitoringInput = 5;  // not open
  ToggleMonitoring(r.p);
  EXPECT_EQ(r.p.prefs.input.midiMonitoring.load(), 0);
  ASSERT_EQ(r.t.host.boxes.size(), 1u);
  EXPECT_EQ(r.t.host.boxes[0].text, "Midi Tessarin MIDI Device In Driver Is Currently Not Available!");
  EXPECT_EQ(r.t.host.boxes[0].title, "WARNING!");
}

// One reply to the prompt and the latency expected afterwards. The value before the prompt is 44
// in each case, so a kept value differs from zero and from both limits.
struct LatencyCase {
  const char* name;
  const char* answer;
  bool confirmed;
  int32_t stored;
};

TEST(RecordingLatency, PromptAnswersAreClampedAndFractionsDropped) {
  const LatencyCase cases[] = {
      {"below the range", "-9000", true, -8192},
      {"above the range", "99999", true, 8192},
      {"fraction dropped", "12.7", true, 12},
      {"negative in range", "-300", true, -300},
      {"empty answer keeps the value", "", true, 44},
      {"cancelled keeps the value", "500", false, 44},
  };
  for (const LatencyCase& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingRig r;
    StoreLatencyAdjust(r.p, 44);
    std::string caption, hint, initial;
    int32_t rect[4] = {};
    // Plays the host's side of the prompt: it reads caption, hint and rectangle through the
    // record's addresses, then writes the reply into the buffer that held the initial text.
    r.t.host.answerService = [&](FakeHost& h, int32_t code, int32_t) {
      if (code != kSvcPrompt) return 0;
      FxRecord& rec = h.record();
      caption = static_cast<const char*>(h.Pointer(rec.svcAddr2));
      hint = static_cast<const char*>(h.Pointer(rec.svcAddr3));
      std::memcpy(rect, h.Pointer(rec.svcAddr1), sizeof rect);
      char* text = static_cast<char*>(h.Pointer(rec.svcAddr4));
      // Copied before the strcpy below, which overwrites the same buffer with the reply.
      initial = text;
      std::strcpy(text, c.answer);
      // The host reports the button here: 0 confirms and 1 cancels. A cancelled prompt must keep
      // 44 even though the buffer now holds "500".
      rec.svcValue4 = c.confirmed ? 0 : 1;
      EXPECT_EQ(rec.svcValue2, 5);
      return 0;
    };
    SetLatencyAdjust(r.p, 100, 200, 1024, 768);
    EXPECT_EQ(r.p.prefs.input.recordLatency.load(), c.stored);
    EXPECT_EQ(caption, "Set Midi Record Latency Adjust Samples...");
    EXPECT_EQ(hint, "(-8192 To +8192 Samples)");
    EXPECT_EQ(initial, "44");
    // The box opens 10 samples of screen space right of and below the given point and measures 360
    // by 80 pixels: 100 + 10 = 110, 110 + 360 = 470, and 200 + 10 + 80 = 290.
    EXPECT_EQ(rect[0], 110);
    EXPECT_EQ(rect[1], 210);
    EXPECT_EQ(rect[2], 470);
    EXPECT_EQ(rect[3], 290);
  }
}

TEST(RecordingLatency, PromptStaysOnTheScreenAndTheMenuShowsTheValue) {
  RecordingRig r;
  int32_t rect[4] = {};
  r.t.host.answerService = [&](FakeHost& h, int32_t code, int32_t) {
    if (code == kSvcPrompt) std::memcpy(rect, h.Pointer(h.record().svcAddr1), sizeof rect);
    return 0;
  };
  SetLatencyAdjust(r.p, 900, 730, 1024, 768);
  // At the usual offset the box would end at 900 + 10 + 360 = 1270 and 730 + 10 + 80 = 820, beyond
  // the 1024 by 768 screen, so it is moved back until its right and bottom edges touch the border.
  EXPECT_EQ(rect[0], 1024 - 360);
  EXPECT_EQ(rect[1], 768 - 80);
  StoreLatencyAdjust(r.p, -120);
  char text[64];
  LatencyMenuText(r.p, text, sizeof text);
  EXPECT_STREQ(text, "Midi Record Latency Adjust \t-120 Samples");
}

// ---- The event-list pieces of the merge ----

struct CloseCase {
  const char* name;
  std::vector<Ev> take;
  // The borders of the punched range in samples, at which notes lacking a partner are opened or
  // closed.
  uint32_t punchIn, punchOut;
  std::vector<Ev> expected;
};

// Builds full events from the compact form. The fields that Ev lacks are zero, and Compact drops
// them again, so they play no part in the comparisons.
std::vector<SeqEvent> Expand(const std::vector<Ev>& evs) {
  std::vector<SeqEvent> out;
  for (const Ev& e : evs) out.push_back(SeqEvent{kEventKind, e.sample, 0, e.status, e.data1, e.data2, 0});
  return out;
}

TEST(RecordMerge, CloseTakeNotes) {
  // Latency can carry an event past a border, and using the border alone would then reverse the
  // pair: a note-on at 3500 closed at 3000 would end before it began. One sample of distance
  // prevents that. At sample 0 and at the edit limit there is no room for it, so both events share
  // a sample and their order in the list keeps the note-on first.
  const CloseCase cases[] = {
      {"held before the punch-in opens there with velocity 100",
       {{2000, kOff, 60, 64}}, 1000, 3000,
       {{1000, kOn, 60, 100}, {2000, kOff, 60, 64}}},
      {"held at the stop closes at the punch-out with its velocity",
       {{1500, kOn, 62, 70}}, 1000, 3000,
       {{1500, kOn, 62, 70}, {3000, kOff, 62, 70}}},
      {"a note-on after the punch-out (positive latency) closes one sample later",
       {{3500, kOn, 62, 70}}, 1000, 3000,
       {{3500, kOn, 62, 70}, {3501, kOff, 62, 70}}},
      {"a note-off before the punch-in (negative latency) opens one sample earlier",
       {{800, kOff, 60, 64}}, 1000, 3000,
       {{799, kOn, 60, 100}, {800, kOff, 60, 64}}},
      {"a note-off at sample 0 opens at 0, before it",
       {{0, kOff, 60, 64}}, 0, 3000,
       {{0, kOn, 60, 100}, {0, kOff, 60, 64}}},
      {"velocity 0 is a note-off with velocity 64",
       {{1200, kOn, 60, 90}, {1300, kOn, 60, 0}}, 1000, 3000,
       {{1200, kOn, 60, 90}, {1300, kOff, 60, 64}}},
      {"late arrivals are sorted, equal samples keep their order",
       {{1500, kCc, 7, 1}, {1400, kCc, 7, 2}, {1500, kCc, 7, 3}}, 1000, 3000,
       {{1400, kCc, 7, 2}, {1500, kCc, 7, 1}, {1500, kCc, 7, 3}}},
      {"a closing note-off never passes the edit limit",
       {{0xF0000000u, kOn, 60, 1}}, 0, 0xF0000000u,
       {{0xF0000000u, kOn, 60, 1}, {0xF0000000u, kOff, 60, 1}}},
  };
  for (const CloseCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<SeqEvent> take = Expand(c.take);
    CloseTakeNotes(take, c.punchIn, c.punchOut);
    EXPECT_EQ(Compact(take), c.expected);
  }
}

TEST(RecordMerge, MergeSortedTakeKeepsTheTracksEventsFirstAtEqualSamples) {
  TrackStore store;
  SetTrackDefaults(store);
  ASSERT_EQ(AllocateTrackStore(store), 0);
  // The track's events carry data1 1 and the take's carry 2, so the result shows where each came
  // from. The take has one event before the track's first, one tied with two at 200, one in
  // between and one after the last.
  for (uint32_t s : {100u, 200u, 200u, 400u}) AppendEvent(store, 3, SeqEvent{kEventKind, s, 0, kCc, 1, 0, 0});
  const std::vector<SeqEvent> take = Expand({{50, kCc, 2, 1}, {200, kCc, 2, 2}, {300, kCc, 2, 3}, {500, kCc, 2, 4}});
  ASSERT_EQ(MergeSortedTake(store, 3, take), 0);
  const EventArray& a = store.tracks[3];
  EXPECT_EQ(Compact(std::vector<SeqEvent>(a.events, a.events + a.count)),
            (std::vector<Ev>{{50, kCc, 2, 1}, {100, kCc, 1, 0}, {200, kCc, 1, 0}, {200, kCc, 1, 0},
                             {200, kCc, 2, 2}, {300, kCc, 2, 3}, {400, kCc, 1, 0}, {500, kCc, 2, 4}}));
  // The end marker sits at index count and is not counted itself, so the capacity must exceed the
  // count; the next check asks for one further slot.
  EXPECT_TRUE(IsEndMarker(a.events[a.count]));
  EXPECT_GE(a.capacity, a.count + 2);
  EXPECT_EQ(MergeSortedTake(store, 128, take), 1);
  // This store was allocated without a plug-in around it, so the test releases it itself.
  FreeTrackStore(store);
}

TEST(RecordMerge, DistributeMultiTakeByChannel) {
  const std::vector<SeqEvent> take = Expand({{10, kOn | 3, 60, 1}, {20, kCc, 7, 2}, {30, 0xF0, 0, 0}, {40, kCc | 15, 1, 1}});
  std::vector<SeqEvent> perTrack[16];
  uint32_t dropped = 0;
  // List n belongs to track 100 + n, so channel nibble 15 reaches track 115. The nibble is cleared
  // in the stored status, but 0xF0 is a system message without a channel and goes unchanged to the
  // first list.
  DistributeMultiTake(take.data(), 4, 100, perTrack, dropped);
  EXPECT_EQ(Compact(perTrack[3]), (std::vector<Ev>{{10, kOn, 60, 1}}));
  EXPECT_EQ(Compact(perTrack[0]), (std::vector<Ev>{{20, kCc, 7, 2}, {30, 0xF0, 0, 0}}));
  EXPECT_EQ(Compact(perTrack[15]), (std::vector<Ev>{{40, kCc, 1, 1}}));
  // From track 120, nibble 15 would need track 135, past the last one at 127, so that event is
  // counted as dropped. Its list held an event from the first call, so finding it empty shows that
  // the lists are cleared at each call.
  DistributeMultiTake(take.data(), 4, 120, perTrack, dropped);
  EXPECT_TRUE(perTrack[15].empty());
  EXPECT_EQ(dropped, 1u);
}

}  // namespace

namespace {

TEST(RecordingArm, ReopeningThePortsDisarmsEveryTrack) {
  RecordingRig r;
  ArmTrack(r.p, 4, 0);
  // Multi mode on track 4 marks tracks 5 to 19 as followers. The loop below therefore checks the
  // mark of every track, not just the two that were armed.
  ToggleRecordSwitch(r.p, 0, kSwitchMulti);
  ArmTrack(r.p, 40, 1);
  OpenPorts(r.p);  // after a device setup change
  EXPECT_FALSE(AnyTrackArmed(r.p));
  EXPECT_EQ(r.p.recording.armedCount, 0);
  for (int t = 0; t < kTrackCount; ++t) ASSERT_EQ(r.p.recording.armedMark[t], kMarkNotArmed) << t;
  EXPECT_FALSE(r.p.recording.inputs[0].active);
  EXPECT_FALSE(r.p.recording.inputs[0].multi);
  // Track 5 was a follower and input 0 was in use, so this arming succeeds only if both were
  // released.
  EXPECT_EQ(ArmTrack(r.p, 5, 0), 0);
}

}  // namespace

namespace {

TEST(RecordingMenus, RecordArmMenuShowsPortsAndSwitches) {
  RecordingRig r;
  std::strcpy(r.p.engine.inputs[0].inLabel, "Keys");
  std::strcpy(r.p.engine.inputs[1].inLabel, "Pads");
  ArmTrack(r.p, 3, 1);
  ToggleRecordSwitch(r.p, 1, kSwitchMerge);
  // Ports 0-23 by id, then the three switches in a new column.
  MenuList menu = RecordArmMenu(r.p, 0);
  ASSERT_EQ(menu.size(), 27u);
  // Points into this menu's storage, so it is used up before menu is assigned again below.
  const MenuItem* thru = &menu[24];
  EXPECT_EQ(menu[0].text, "Port 01: Keys");
  // The menu is built for input 0, whose own port is checked and can be chosen.
  EXPECT_TRUE(HasFlag(menu[0], kMenuChecked));
  EXPECT_FALSE(HasFlag(menu[0], kMenuGrayed));
  EXPECT_EQ(menu[1].text, "Port 02: Pads");
  EXPECT_TRUE(HasFlag(menu[1], kMenuGrayed)) << "records for another track";
  EXPECT_TRUE(HasFlag(menu[2], kMenuGrayed)) << "unassigned";
  EXPECT_EQ(thru->text, "Midi Thru");
  EXPECT_EQ(thru->id, kMenuSwitchBase + kSwitchThru);
  EXPECT_TRUE(HasFlag(*thru, kMenuNewColumn));
  // The switches belong to an input: merge was turned on for input 1, so the menu of input 0 shows
  // it off and the menu of input 1 shows it on.
  EXPECT_FALSE(HasFlag(menu[24 + kSwitchMerge], kMenuChecked));

  menu = RecordArmMenu(r.p, 1);
  EXPECT_FALSE(HasFlag(menu[1], kMenuGrayed));
  EXPECT_TRUE(HasFlag(menu[24 + kSwitchMerge], kMenuChecked));
  // Without an input the switches have nothing to act on, so all three are grayed.
  menu = RecordArmMenu(r.p, kNoInput);
  for (size_t i = 24; i < menu.size(); ++i) EXPECT_TRUE(HasFlag(menu[i], kMenuGrayed));

  RecordArmChoice c = ChooseRecordArmItem(r.p, 1, kMenuSwitchBase + kSwitchThru);
  EXPECT_TRUE(c.showAgain);
  EXPECT_TRUE(r.p.recording.inputs[1].thru);
  // Choosing multi closes the menu, while thru asks for it to be shown again. Input 1 records for
  // track 3, which makes track 4 its first follower.
  c = ChooseRecordArmItem(r.p, 1, kMenuSwitchBase + kSwitchMulti);
  EXPECT_FALSE(c.showAgain);
  EXPECT_EQ(r.p.recording.armedMark[4], kMarkMultiFollower);
  // A port id is handed back as the chosen input, whereas the switch ids above took effect on
  // input 1 within the call.
  c = ChooseRecordArmItem(r.p, 1, 5);
  EXPECT_EQ(c.input, 5);
  EXPECT_FALSE(c.showAgain);
}

TEST(RecordingMenus, ChannelFilterMenu) {
  RecordingRig r;
  // "All Chans" (id 0), a separator, then the channels by id 1-16.
  MenuList menu = ChannelFilterMenu(r.p);
  ASSERT_EQ(menu.size(), 18u);
  EXPECT_EQ(menu[0].text, "All Chans");
  EXPECT_TRUE(HasFlag(menu[0], kMenuChecked));
  EXPECT_TRUE(HasFlag(menu[1], kMenuSeparator));
  // The separator takes index 1, so a channel's index is its id plus one: id 16 is at index 17.
  EXPECT_EQ(menu[17].text, "Chan 16");
  EXPECT_EQ(menu[17].id, 16);
  // The stored filter is the id minus one: id 3 becomes zero-based channel 2, and id 0, "All
  // Chans", becomes -1, which means no filter.
  ChooseChannelFilterItem(r.p, 3);
  EXPECT_EQ(r.p.prefs.input.channelFilter.load(), 2);
  menu = ChannelFilterMenu(r.p);
  EXPECT_FALSE(HasFlag(menu[0], kMenuChecked));
  // Looked up by id because index 3 would be the item for channel 2.
  EXPECT_TRUE(HasFlag(*FindMenuItem(menu, 3), kMenuChecked));
  ChooseChannelFilterItem(r.p, 0);
  EXPECT_EQ(r.p.prefs.input.channelFilter.load(), -1);
}

}  // namespace
