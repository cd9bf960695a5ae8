// Playback and recording driven as a host drives them: queue overflow and
// the note table, jumps and loops on both paths, session commands during a
// run, punch ranges that end before they begin, takes waiting for their
// merge, and the smaller host-facing rules. Expected values are worked out
// by hand from the rules in the comments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/recording.h"
#include "engine_test_util.h"
#include "files/midi_import.h"
#include "host/host_services.h"
#include "host/store_edits.h"
#include "model/event_list.h"
#include "engine_saved_project.h"
#include "recording_rig.h"

namespace {

constexpr uint8_t kOn = 0x90;
constexpr uint8_t kOff = 0x80;
constexpr uint8_t kCc = 0xB0;

// Room for `messages` messages and the terminator.
constexpr uint32_t QueueBytes(uint32_t messages) { return messages * 8 + 4; }

// Everything the host took from queue 0 over several fills, in order.
struct Played {
  std::vector<QMsg> all;
  void Take(const std::vector<QMsg>& fill) { all.insert(all.end(), fill.begin(), fill.end()); }
  // Notes (channel and key) whose last message was a note-on.
  int Sounding() const {
    int on[16][128] = {};
    for (const QMsg& m : all) {
      const int kind = m.status & 0xF0, ch = m.status & 0x0F;
      if (kind == kOn && m.data2 != 0) on[ch][m.data1] = 1;
      if (kind == kOff || (kind == kOn && m.data2 == 0)) on[ch][m.data1] = 0;
    }
    int n = 0;
    for (auto& c : on)
      for (int v : c) n += v;
    return n;
  }
  int NoteOns() const {
    int n = 0;
    for (const QMsg& m : all) n += (m.status & 0xF0) == kOn;
    return n;
  }
};

// ---- Queue overflow ----

// Five messages a buffer, one taken by the chase's volume. Window [0, 512]
// holds four note-ons and the note-off of the first: with room kept for the
// note-offs, notes 60 and 61 go out (each leaves room for its own note-off
// and those of the notes held: 4 free > 1, 3 free > 2), 62 and 63 are
// dropped (2 free, not > 3), and the note-off of 60 still fits. Without that
// room the four note-ons filled the queue, the note-off of 60 was dropped
// and the table forgot the note for good.
TEST(QueueOverflow, RoomIsKeptForTheNoteOffsOfHeldNotes) {
  EngineHarness h;
  h.Register(0, QueueBytes(5));
  h.Route(0, 0, 100, 0);
  h.Add(0, 10, kOn, 60, 100);
  h.Add(0, 11, kOn, 61, 100);
  h.Add(0, 12, kOn, 62, 100);
  h.Add(0, 13, kOn, 63, 100);
  h.Add(0, 14, kOff, 60, 64);
  h.Add(0, 600, kOff, 61, 64);
  h.Add(0, 601, kOff, 62, 64);
  h.Add(0, 602, kOff, 63, 64);
  h.p.store.settings.volume[0] = 90;
  h.Start(0);
  Played played;
  played.Take(h.Queue(0));  // the chase's volume, queued at sample 0
  h.Fill(0, 0, 512);
  EXPECT_EQ(h.Queue(0), (std::vector<QMsg>{{0, 0xB0, 7, 90}, {10, 0x90, 60, 100}, {11, 0x90, 61, 100}, {14, 0x80, 60, 64}}));
  played.Take(h.Queue(0));
  h.Fill(0, 512, 512);
  played.Take(h.Queue(0));
  EXPECT_EQ(played.Sounding(), 0);
}

// A note-off that finds the queue full is owed: it goes out at the start of
// the next window, before anything else of the port, and the note stays in
// the table until then.
TEST(QueueOverflow, ADroppedNoteOffGoesOutFirstAtTheNextBuffer) {
  EngineHarness h;
  h.Register(0, QueueBytes(4));
  h.Route(0, 0, 100, 0);
  h.Route(1, 0, 100, 1);
  h.Add(0, 100, kOn, 60, 100);
  h.Add(0, 600, kOff, 60, 64);
  h.Add(1, 1100, kCc, 1, 9);
  h.Start(0);
  h.Fill(0, 0, 512);  // the chase volumes of both tracks and the note-on
  EXPECT_EQ(h.Queue(0), (std::vector<QMsg>{{0, 0xB0, 7, 100}, {0, 0xB1, 7, 100}, {100, 0x90, 60, 100}}));
  // Four messages played between fills (thru from an input) fill the queue.
  for (uint8_t v = 0; v < 4; ++v) PlayOnTrack(h.p, 1, kCc, 2, v, false);
  h.Fill(0, 512, 512);  // the note-off at 600 finds no room
  EXPECT_EQ(h.Queue(0).size(), 4u);
  EXPECT_EQ(h.p.engine.playback.queueHeld[0][60], 100);
  h.Fill(0, 1025, 512);
  EXPECT_EQ(h.Queue(0), (std::vector<QMsg>{{1025, 0x80, 60, 64}, {1100, 0xB1, 1, 9}}));
  EXPECT_EQ(h.p.engine.playback.queueHeld[0][60], 0);
}

// Two tracks of overlapping notes, dense enough that every buffer of the
// smallest useful queue overflows: whatever is dropped, no note is left
// sounding once the run has stopped and the host took the stop's fill.
TEST(QueueOverflow, NoNoteIsLeftSoundingAfterTheStop) {
  EngineHarness h;
  h.Register(0, QueueBytes(3));
  h.Route(0, 0, 100, 0);
  h.Route(1, 0, 100, 1);
  for (uint32_t i = 0; i < 100; ++i) {
    h.Note(0, i * 40, i * 40 + 300, static_cast<uint8_t>(40 + i % 40));
    h.Note(1, i * 40 + 7, i * 40 + 200, static_cast<uint8_t>(50 + i % 30));
  }
  h.Start(0);
  Played played;
  for (uint32_t at = 0; at < 2500; at += 257) {
    h.Fill(0, at, 256);
    played.Take(h.Queue(0));
    h.Position(at);
  }
  h.Stop();
  h.Fill(0, 2500, 256);  // the host's fill after the stop
  played.Take(h.Queue(0));
  EXPECT_GT(h.p.queues.queue[0].dropped, 0u);
  EXPECT_GT(played.NoteOns(), 0);
  EXPECT_EQ(played.Sounding(), 0);
}

// At the end of a run the plug-in tells of each queue's drops once, and a
// run without drops tells nothing.
TEST(QueueOverflow, TheDropsOfARunAreReportedOnceAtTheStop) {
  EngineHarness h;
  static std::vector<std::string> notices;
  notices.clear();
  h.p.ui.draws.queueDropNotice = [](void*, Plugin&, const char* text) { notices.push_back(text); };
  h.Register(2, QueueBytes(4));
  h.Route(0, 0, 102, 0);
  for (uint8_t i = 0; i < 10; ++i) h.Add(0, 10u + i, kCc, 1, i);
  h.Start(0);
  h.Fill(2, 0, 512);  // the chase's volume and three controllers: seven dropped
  EXPECT_EQ(h.Queue(2).size(), 4u);
  h.Fill(2, 513, 512);
  EXPECT_TRUE(notices.empty());
  h.Stop();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0],
            "Midi Tessarin Host Port 03 Queue Dropped 7 Messages!\n"
            "Use A Larger Host Port Queue Or Smaller Audio Buffers.");
  EXPECT_EQ(h.p.engine.playback.runDrops[2].load(), 7u);

  h.Start(600);  // nothing left to play: nothing dropped
  h.Fill(2, 600, 512);
  h.Stop();
  EXPECT_EQ(notices.size(), 1u);
  EXPECT_EQ(h.p.engine.playback.runDrops[2].load(), 0u);
}

// ---- Device path: jitter and jumps ----

// A sustained note with controllers every 200 samples from 2000 to 9600.
// Buffers of 512 frames. A report 10 samples behind the last one is jitter:
// the note keeps sounding and is not sent again. A locate forward to 10000
// (under a second, but past the next expected report) is a jump: the note
// is released and the controllers are chased to their value there instead
// of 38 messages at once.
TEST(DeviceJumps, JitterIsNoJumpAndAShortForwardLocateIsOne) {
  EngineHarness h;
  h.Route(5, 3, 0, 2);
  h.Open();
  h.Note(5, 100, 50000, 60);
  for (uint8_t i = 0; i < 39; ++i) h.Add(5, 2000u + i * 200u, kCc, 1, i);
  h.t.record().bufferBytes = 512 * 8;
  h.Start(0);
  h.ClearDevice(0);
  h.Position(512);
  h.Position(1024);
  h.Position(1014);  // 10 behind
  h.Position(1536);
  EXPECT_EQ(h.Bytes(0), "923C64");
  h.ClearDevice(0);
  h.Position(10000);
  // The note-off, the volume, controller 1 at its value at 10000 (the last
  // one, at 9600, is number 38).
  EXPECT_EQ(h.Bytes(0), "823C40" "B20764" "B20126");
}

// ---- Loops ----

// Controller 1 and the pitch bend change at 100 and again at 1000. A loop
// from 3072 back to 500 (more than a few buffers back: a jump on the device
// path too) chases both back to their values at 500, on the queue and on
// the device alike, as the start of play would.
TEST(Loops, EveryJumpChasesControllersAndBend) {
  EngineHarness h;
  h.Register(0);
  h.Route(0, 0, 100, 0);  // host port 0
  h.Route(5, 3, 0, 2);    // Windows device 0
  h.Open();
  for (int t : {0, 5}) {
    h.Add(t, 100, kCc, 1, 5);
    h.Add(t, 100, 0xE0, 0, 32);
    h.Add(t, 1000, kCc, 1, 100);
    h.Add(t, 1000, 0xE0, 0, 96);
  }
  h.t.record().bufferBytes = 512 * 8;
  h.Start(0);
  for (uint32_t at = 0; at <= 3072; at += 512) {
    h.Fill(0, at, 512);
    h.Position(at);
  }
  h.ClearDevice(0);
  h.Fill(0, 500, 400);  // the loop, as the host fills it: [500, 900]
  EXPECT_EQ(h.Queue(0), (std::vector<QMsg>{{500, 0xB0, 7, 100}, {500, 0xB0, 1, 5}, {500, 0xE0, 0, 32}}));
  h.Position(500);
  EXPECT_EQ(h.Bytes(0), "B20764" "B20105" "E20020");
}

// The host fills the same buffer again (a second pass over one window):
// nothing in it goes out twice, and the next window follows on.
TEST(Loops, AWindowFilledTwiceSendsItsEventsOnce) {
  EngineHarness h;
  h.Register(0);
  h.Route(0, 0, 100, 0);
  h.Add(0, 100, kCc, 1, 1);
  h.Add(0, 600, kCc, 1, 2);
  h.Start(0);
  h.Fill(0, 0, 512);
  EXPECT_EQ(h.Queue(0), (std::vector<QMsg>{{0, 0xB0, 7, 100}, {100, 0xB0, 1, 1}}));
  h.Fill(0, 0, 512);
  EXPECT_TRUE(h.Queue(0).empty());
  h.Fill(0, 512, 512);
  EXPECT_EQ(h.Queue(0), (std::vector<QMsg>{{600, 0xB0, 1, 2}}));
}

// ---- Session commands during a run ----

SeqEvent At(uint32_t sample, uint8_t status, uint8_t d1, uint8_t d2) {
  return SeqEvent{kEventKind, sample, 0, status, d1, d2, 0};
}

// A project load while the transport runs: a fill that comes while the load
// replaces the tracks reads none of them (here the fill comes from inside
// the load, as the host's engine thread could at any moment), and once the
// load is done the run goes on in the new session from where the queue
// was, chased there.
TEST(SessionDuringRun, ALoadIsNotReadMeanwhileAndPlaysOnFromWhereTheRunWas) {
  SavedProject project({At(50, kCc, 10, 77), At(520, kCc, 11, 1), At(540, kCc, 11, 2), At(560, kCc, 11, 3),
                        At(580, kCc, 11, 4), At(600, kCc, 11, 5), At(1100, kCc, 12, 1), At(1200, kOn, 60, 90),
                        At(1300, kOff, 60, 64)});
  EngineHarness h;
  h.Register(0);
  h.Route(0, 0, 100, 0);
  h.Note(0, 100, 200, 40);
  h.Start(0);
  h.Fill(0, 0, 512);
  EXPECT_EQ(h.Queue(0), (std::vector<QMsg>{{0, 0xB0, 7, 100}, {100, 0x90, 40, 100}, {200, 0x80, 40, 64}}));

  static EngineHarness* harness;
  static std::vector<QMsg> duringLoad;
  harness = &h;
  duringLoad.clear();
  h.p.ui.notices.redrawMultitrack = [](void*, Plugin&) {
    harness->Fill(0, 513, 512);
    duringLoad = harness->Queue(0);
  };
  project.LoadInto(h.t);
  h.p.ui.notices.redrawMultitrack = nullptr;
  ASSERT_EQ(h.t.record().cmdValue3, 0u);
  EXPECT_TRUE(duringLoad.empty());
  // The window filled during the load counts as played: the run goes on
  // after it, with the chase (volume, controllers 10 and 11) queued first.
  h.Fill(0, 1026, 512);
  EXPECT_EQ(h.Queue(0), (std::vector<QMsg>{{0, 0xB0, 7, 100},
                                           {0, 0xB0, 10, 77},
                                           {0, 0xB0, 11, 5},
                                           {1100, 0xB0, 12, 1},
                                           {1200, 0x90, 60, 90},
                                           {1300, 0x80, 60, 64}}));
}

// ---- Punch ranges ----

constexpr uint8_t kHeldNote = 50;

// The track before recording: a note from 500 to 4000 and a controller.
void OldTrack(RecordingRig& r) {
  AppendEvent(r.p.store, 0, SeqEvent{kEventKind, 500, 0, kOn, kHeldNote, 90, 0});
  AppendEvent(r.p.store, 0, SeqEvent{kEventKind, 2500, 0, kCc, 7, 1, 0});
  AppendEvent(r.p.store, 0, SeqEvent{kEventKind, 4000, 0, kOff, kHeldNote, 64, 0});
}
const std::vector<Ev> kOldTrack = {{500, kOn, kHeldNote, 90}, {2500, kCc, 7, 1}, {4000, kOff, kHeldNote, 64}};

TEST(PunchRange, APunchInAfterTheStopRecordsAndChangesNothing) {
  RecordingRig r;
  OldTrack(r);
  ArmTrack(r.p, 0, 0);
  r.Start(0);
  r.Report(1000);
  r.HostPunchIn(3000);  // set while at 1000: it punches in at once
  r.SendAt(1500, 0, kCc, 1, 1);
  r.Report(2000);
  r.Stop();  // no punch-out: it is where the transport stopped, before the punch-in
  r.Report(2000);
  EXPECT_EQ(Compact(r.Events(0)), kOldTrack);
  EXPECT_EQ(r.UndoLabels(kRecordUndoLabel), 0);
}

TEST(PunchRange, AStopInsideThePreRollRecordsAndChangesNothing) {
  RecordingRig r;
  OldTrack(r);
  ArmTrack(r.p, 0, 0);
  SetPunchArmed(r.p, true);
  r.Start(10000);  // punched in from the play start
  r.SendAt(8000, 0, kCc, 1, 1);  // the host reports its pre-roll
  r.Report(9000);
  r.Stop();
  r.Report(9000);
  EXPECT_EQ(Compact(r.Events(0)), kOldTrack);
}

TEST(PunchRange, TheRangeDeleteRefusesAnInvertedRange) {
  RecordingRig r;
  OldTrack(r);
  EXPECT_EQ(DeleteRange(r.p, 0, 3000, 2000), 1);
  EXPECT_EQ(Compact(r.Events(0)), kOldTrack);
}

// ---- Takes waiting for their posted merge ----

// A take recorded and stopped with a window layer: its merge is posted and
// has not run yet.
void WaitingTake(RecordingRig& r) {
  r.p.ui.draws.postMergeToWindowThread = [](void*, Plugin&) {};
  ArmTrack(r.p, 0, 0);
  SetPunchArmed(r.p, true);
  r.Start(0);
  r.SendAt(200, 0, kCc, 1, 1);
  r.Stop();
  r.Report(300);
  ASSERT_TRUE(r.p.recording.takePending.load());
}

TEST(WaitingTake, ASaveRightAfterTheStopSavesTheTake) {
  RecordingRig r;
  WaitingTake(r);
  EngineTempFolder folder;
  const std::string path = folder / "tune.edl";
  std::vector<uint8_t> block(kPresetBlockMaxBytes + 64, 0);
  r.t.record().cmdData = r.t.host.Address(block.data());
  r.t.record().cmdPath = r.t.host.Address(path.c_str());
  r.t.record().cmdValue3 = 1;
  r.t.Command(kCmdSaveProject);
  ASSERT_GT(r.t.record().cmdValue2, 0u);

  TestPlugin other;
  other.Init();
  other.record().cmdData = other.host.Address(block.data());
  other.record().cmdPath = other.host.Address(path.c_str());
  other.Command(kCmdLoadProject);
  ASSERT_EQ(other.record().cmdValue3, 0u);
  const EventArray& a = other.p.store.tracks[0];
  ASSERT_EQ(a.count, 1u);
  EXPECT_EQ(a.events[0].sample, 200u);
  EXPECT_EQ(a.events[0].status, kCc);
}

TEST(WaitingTake, AClearRightAfterTheStopLeavesNoSessionBehind) {
  RecordingRig r;
  WaitingTake(r);
  r.t.record().cmdValue2 = 0;
  r.t.Command(kCmdClearSession);
  EXPECT_FALSE(r.p.recording.takePending.load());
  MergePendingTake(r.p);  // the posted merge arrives after the clear
  EXPECT_FALSE(r.p.host.sessionPresent);
  EXPECT_EQ(r.Track(0).count, 0u);
  EXPECT_EQ(r.UndoLabels(kRecordUndoLabel), 1);  // the take was merged (and can be undone) first
}

// ---- Smaller rules ----

// A project the host loads is not a change of its project; an import is.
TEST(HostNotices, AProjectLoadSendsNoSessionChangeAndAnImportDoes) {
  SavedProject project({At(100, kOn, 60, 90), At(200, kOff, 60, 64)});
  TestPlugin t;
  t.Init();
  t.p.store.settings.program[0] = 3;
  project.LoadInto(t);
  ASSERT_EQ(t.record().cmdValue3, 0u);
  ASSERT_EQ(t.p.store.tracks[0].count, 2u);
  EXPECT_EQ(t.host.CountCalls(kSvcSessionChanged), 0);

  // A format-0 file, 480 ticks a quarter: a program change and one note.
  const std::vector<uint8_t> smf = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0,
                                    'M', 'T', 'r', 'k', 0, 0, 0, 15,
                                    0x00, 0xC0, 0x05,        // program 5
                                    0x00, 0x90, 0x3C, 0x64,  // note-on
                                    0x60, 0x80, 0x3C, 0x40,  // note-off
                                    0x00, 0xFF, 0x2F, 0x00};
  ASSERT_EQ(ImportMidiBytes(t.p, smf.data(), smf.size()), SessionLoadResult::kOk);
  EXPECT_GE(t.host.CountCalls(kSvcSessionChanged), 1);
}

// Unmuting sounds the held notes again as playback would have sent them:
// at the track's scaled velocity (100 at scale 32 is 50).
TEST(HostNotices, UnmutingResoundsHeldNotesScaled) {
  EngineHarness h;
  h.Register(0);
  h.Route(0, 0, 100, 0);  // host port 0
  h.Route(5, 3, 0, 2);    // Windows device 0
  h.Open();
  for (int t : {0, 5}) {
    h.p.store.settings.velocityScale[t] = 32;
    h.Note(t, 100, 50000, 60, 100);
  }
  h.Start(0);
  RequestMute(h.p, 0, true);
  RequestMute(h.p, 5, true);
  h.Position(50);  // the mutes apply
  h.Fill(0, 0, 512);
  h.Position(200);  // both notes held, neither sent
  h.ClearDevice(0);
  RequestMute(h.p, 0, false);
  RequestMute(h.p, 5, false);
  h.Position(300);
  EXPECT_EQ(h.Bytes(0), "923C32");
  h.Fill(0, 513, 512);
  EXPECT_EQ(h.Queue(0), (std::vector<QMsg>{{0, 0x90, 60, 50}}));
}

}  // namespace
