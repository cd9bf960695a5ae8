// The control panel's operations on the plug-in: what the engine's mute and
// solo counts become, what the session stores, what goes to the host and to
// a track's output.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine_test_util.h"
#include "files/session.h"
#include "host/host_services.h"
#include "ui/panel_actions.h"

namespace {

int32_t Mute(const EngineHarness& h, int track) { return h.p.store.settings.muteCount[track]; }

// The (code, value) pairs the host got, in order, for one service code.
std::vector<int32_t> ValuesOf(const FakeHost& host, int32_t code) {
  std::vector<int32_t> v;
  for (const FakeServiceCall& c : host.calls)
    if (c.code == code) v.push_back(c.value);
  return v;
}

TEST(PanelOpsMute, OwnAndGlobalMuteAreSeparateShares) {
  EngineHarness h(1, 0);
  // Tracks 2 and 3 have events, 5 and 7 have none.
  h.Note(2, 0, 100, 60);
  h.Note(3, 0, 100, 62);

  ToggleGlobalMute(h.p);
  EXPECT_TRUE(h.p.view.muteAll);
  EXPECT_EQ(Mute(h, 2), 1);
  EXPECT_EQ(Mute(h, 3), 1);
  EXPECT_EQ(Mute(h, 5), 0) << "a track without events is not muted by the global mute";

  ToggleTrackMute(h.p, 2);  // own mute on top of the global one
  EXPECT_EQ(Mute(h, 2), 2);
  ToggleTrackMute(h.p, 5);  // an event-less track muted by its own button
  EXPECT_EQ(Mute(h, 5), 1);

  h.Note(7, 0, 100, 64);  // gains events while the global mute is on
  ToggleGlobalMute(h.p);
  EXPECT_FALSE(h.p.view.muteAll);
  EXPECT_EQ(Mute(h, 2), 1) << "the own mute stays when the global mute goes";
  EXPECT_EQ(Mute(h, 3), 0);
  EXPECT_EQ(Mute(h, 5), 1);
  EXPECT_EQ(Mute(h, 7), 0) << "the global mute never muted it, so lifting it leaves no count";

  ToggleTrackMute(h.p, 2);
  ToggleTrackMute(h.p, 5);
  for (int t : {2, 3, 5, 7}) EXPECT_EQ(Mute(h, t), 0) << t;
}

TEST(PanelOpsMute, MuteRequestedWhilePlayingWaitsForTheDeviceStep) {
  EngineHarness h(1, 0);
  h.Register(0);
  h.Route(1, 0, kFirstVirtualDevice, 0);
  h.Note(1, 0, 44100, 60);
  h.Start(0);
  ToggleTrackMute(h.p, 1);
  EXPECT_EQ(Mute(h, 1), 0) << "the request waits for playback";
  h.Position(512);
  EXPECT_EQ(Mute(h, 1), 1);
  h.Stop();
}

TEST(PanelOpsMute, SessionStoresTheOwnMuteWhateverTheGlobalMute) {
  EngineHarness h(1, 0);
  h.Note(2, 0, 100, 60);
  h.Note(3, 0, 100, 62);
  ToggleGlobalMute(h.p);    // 2 and 3 carry the global share
  ToggleTrackMute(h.p, 2);  // 2: own + global = 2
  ToggleTrackMute(h.p, 5);  // 5: own only, no events = 1
  const PanelState& panel = h.p.view.panel;
  // Stored: the count without the global share.
  EXPECT_EQ(SavedMuteCount(panel, true, 2, Mute(h, 2)), 1);
  EXPECT_EQ(SavedMuteCount(panel, true, 3, Mute(h, 3)), 0);
  EXPECT_EQ(SavedMuteCount(panel, true, 5, Mute(h, 5)), 1) << "the event-less track's own mute is saved";
  EXPECT_EQ(SavedMuteCount(panel, true, 9, Mute(h, 9)), 0);

  const std::filesystem::path path = std::filesystem::temp_directory_path() / "smt_panel_mute.edl_qvx";
  ASSERT_EQ(SaveSession(h.p, path.string()), 0);
  EngineHarness back(1, 0);
  ASSERT_EQ(LoadSession(back.p, path.string()), 0);
  std::filesystem::remove(path);
  EXPECT_EQ(Mute(back, 2), 1);
  EXPECT_EQ(Mute(back, 3), 0);
  EXPECT_EQ(Mute(back, 5), 1);
  EXPECT_TRUE(back.p.view.panel.mute.ownMute[5]);
  // The loaded own mute is lifted by one press of its button.
  ToggleTrackMute(back.p, 5);
  EXPECT_EQ(Mute(back, 5), 0);
}

TEST(PanelOpsSolo, ExclusiveSoloAndAutoAudioMute) {
  EngineHarness h(1, 0);
  h.p.prefs.autoSolo = 1;
  h.p.store.currentRow = 4;  // row order is the identity: track 4
  const MuteSoloState& s = h.p.view.panel.mute;

  ToggleTrackSolo(h.p, 1, false);
  ToggleTrackSolo(h.p, 2, false);
  EXPECT_EQ(h.p.store.settings.soloCount[1], 1);
  EXPECT_EQ(h.p.engine.playback.soloedTracks.load(), 2);
  EXPECT_EQ(ValuesOf(h.t.host, kSvcMuteAudioTracks), (std::vector<int32_t>{1})) << "on with the first solo only";

  ToggleExclusiveSolo(h.p);  // two soloed: both cleared, stays off
  EXPECT_FALSE(s.exclusiveSolo);
  EXPECT_EQ(h.p.store.settings.soloCount[1], 0);
  EXPECT_EQ(h.p.store.settings.soloCount[2], 0);
  EXPECT_EQ(h.p.engine.playback.soloedTracks.load(), 0);
  EXPECT_EQ(ValuesOf(h.t.host, kSvcMuteAudioTracks), (std::vector<int32_t>{1, 0}));

  ToggleExclusiveSolo(h.p);  // none soloed: on, the current track soloed
  EXPECT_TRUE(s.exclusiveSolo);
  EXPECT_EQ(h.p.store.settings.soloCount[4], 1);
  ToggleTrackSolo(h.p, 6, false);  // ignored while exclusive solo is on
  EXPECT_EQ(h.p.store.settings.soloCount[6], 0);

  SoloFollowsTrack(h.p, 9);
  EXPECT_EQ(h.p.store.settings.soloCount[4], 0);
  EXPECT_EQ(h.p.store.settings.soloCount[9], 1);
  EXPECT_EQ(h.p.engine.playback.soloedTracks.load(), 1);
  EXPECT_EQ(ValuesOf(h.t.host, kSvcMuteAudioTracks), (std::vector<int32_t>{1, 0, 1}))
      << "a solo moving between tracks never passes through none";

  ToggleExclusiveSolo(h.p);
  EXPECT_EQ(h.p.store.settings.soloCount[9], 0);
  EXPECT_EQ(ValuesOf(h.t.host, kSvcMuteAudioTracks), (std::vector<int32_t>{1, 0, 1, 0}));

  ToggleAudioMute(h.p);
  EXPECT_EQ(ValuesOf(h.t.host, kSvcMuteAudioTracks).back(), 1);
}

TEST(PanelOpsSolo, CtrlOnASoloedTrackClearsEverySolo) {
  EngineHarness h(1, 0);
  ToggleTrackSolo(h.p, 1, false);
  ToggleTrackSolo(h.p, 2, false);
  ToggleTrackSolo(h.p, 3, true);  // not soloed: Ctrl makes no difference
  EXPECT_EQ(h.p.engine.playback.soloedTracks.load(), 3);
  ToggleTrackSolo(h.p, 2, true);
  for (int t : {1, 2, 3}) EXPECT_EQ(h.p.store.settings.soloCount[t], 0) << t;
  EXPECT_EQ(h.p.engine.playback.soloedTracks.load(), 0);
  EXPECT_EQ(h.t.host.CountCalls(kSvcMuteAudioTracks), 0) << "auto audio mute is off";
}

TEST(PanelOpsSliders, VolumeIsClampedStoredAndSentWhenStopped) {
  EngineHarness h(1, 0);
  h.Route(3, 0, 0, 2);  // Windows device 0, channel 3
  h.Open();
  h.ClearDevice(0);
  SetTrackVolume(h.p, 3, -5);
  EXPECT_EQ(h.p.store.settings.volume[3], 0);
  EXPECT_EQ(h.Bytes(0), "B20700") << "controller 7 with 0 on the track's channel";
  SetTrackVolume(h.p, 3, 300);
  EXPECT_EQ(h.p.store.settings.volume[3], 127);
  ResendVolume(h.p, 3);
  EXPECT_EQ(h.Bytes(0), "B20700B2077FB2077F");

  h.p.store.currentRow = 3;
  EXPECT_EQ(SliderReadoutText(h.p, ValueReadout::kVolume), "127");
  SetTrackVelocityScale(h.p, 3, 200);
  EXPECT_EQ(h.p.store.settings.velocityScale[3], 127);
  EXPECT_EQ(SliderReadoutText(h.p, ValueReadout::kVelocityScale), "+100%");  // 200 % at 127
  SetTrackVelocityScale(h.p, 3, 32);
  EXPECT_EQ(SliderReadoutText(h.p, ValueReadout::kVelocityScale), "-50%");  // 50 % at 32
  EXPECT_EQ(h.Bytes(0), "B20700B2077FB2077F") << "the velocity scale sends nothing";
}

TEST(PanelOpsSliders, VolumeWhilePlayingIsMadePendingForTheDeviceStep) {
  EngineHarness h(1, 0);
  h.Route(3, 0, 0, 0);
  h.Open();
  h.Note(3, 0, 88200, 60);
  h.Start(0);
  h.ClearDevice(0);
  SetTrackVolume(h.p, 3, 90);
  EXPECT_EQ(h.Bytes(0), "") << "nothing at once while playing";
  EXPECT_EQ(h.p.engine.playback.volumeResend[3].load(), 1);
  h.Stop();
}

TEST(PanelOpsGrid, LinkAndPickTellTheHost) {
  EngineHarness h(1, 0);
  FxRecord& r = h.t.record();
  h.p.edit.gridNote = 0;
  ToggleGridLink(h.p);  // on, but grid note 0 is no grid: told as off
  EXPECT_TRUE(h.p.edit.gridLink);
  EXPECT_EQ(ValuesOf(h.t.host, kSvcSetGridSnap), (std::vector<int32_t>{0}));
  EXPECT_EQ(r.svcValue1, -1);
  EXPECT_EQ(r.svcValue2, -1);

  PickGridCell(h.p, 12);  // row 1, column 5
  EXPECT_EQ(h.p.edit.gridNote, 12);
  EXPECT_EQ(ValuesOf(h.t.host, kSvcSetGridSnap), (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(r.svcValue1, 2);
  EXPECT_EQ(r.svcValue2, 12);

  PickGridCell(h.p, -1);  // a label or the title bar: the note stays, the host is told again
  EXPECT_EQ(h.p.edit.gridNote, 12);
  EXPECT_EQ(ValuesOf(h.t.host, kSvcSetGridSnap), (std::vector<int32_t>{0, 1, 1}));

  ToggleGridLink(h.p);
  EXPECT_EQ(ValuesOf(h.t.host, kSvcSetGridSnap), (std::vector<int32_t>{0, 1, 1, 0}));
  EXPECT_EQ(r.svcValue1, -1);
  PickGridCell(h.p, 3);  // link off: nothing told
  EXPECT_EQ(h.t.host.CountCalls(kSvcSetGridSnap), 4);
  EXPECT_EQ(h.p.edit.gridNote, 3);
}

TEST(PanelOpsKeys, APlayedKeySoundsOnTheCurrentTrackAndEnds) {
  EngineHarness h(1, 0);
  h.Route(6, 0, 0, 9);
  h.Open();
  h.p.store.currentRow = 6;
  h.ClearDevice(0);
  SoundPanelKey(h.p, 61, true);
  EXPECT_EQ(SoundingLevel(h.p, 6), 120);
  uint8_t notes[128];
  SoundingNotes(h.p, 6, notes);
  EXPECT_EQ(notes[61], 120);
  SoundPanelKey(h.p, 61, false);
  EXPECT_EQ(SoundingLevel(h.p, 6), 0);
  EXPECT_EQ(h.Bytes(0), "993D78893D00");
  SoundPanelKey(h.p, 128, true);  // no such key
  EXPECT_EQ(h.Bytes(0), "993D78893D00");
}

TEST(PanelOpsSelection, RowsPassedAreToggledSkippedOnesIncluded) {
  EngineHarness h(1, 0);
  std::swap(h.p.store.rowOrder[3], h.p.store.rowOrder[10]);  // row 3 shows track 10
  ToggleRowsPassed(h.p, -1, 2);  // a press on row 2
  ToggleRowsPassed(h.p, 2, 5);   // a fast move to row 5: rows 3, 4, 5
  for (int row : {2, 3, 4, 5}) EXPECT_TRUE(RowSelected(h.p, row)) << row;
  EXPECT_TRUE(h.p.view.panel.selected[10]);
  EXPECT_FALSE(h.p.view.panel.selected[3]);
  ToggleRowsPassed(h.p, 5, 3);  // back up: rows 4 and 3 toggle again
  EXPECT_FALSE(RowSelected(h.p, 3));
  EXPECT_FALSE(RowSelected(h.p, 4));
  EXPECT_TRUE(RowSelected(h.p, 5));
  SelectAllTracks(h.p);
  for (int row = 0; row < kTrackCount; ++row) EXPECT_TRUE(RowSelected(h.p, row)) << row;
  ClearTrackSelection(h.p);
  for (int row = 0; row < kTrackCount; ++row) EXPECT_FALSE(RowSelected(h.p, row)) << row;
}

TEST(PanelOpsMonitor, PortMenuAndChoice) {
  EngineHarness h(1, 2);
  h.Open();
  std::strcpy(h.p.engine.inputs[1].inLabel, "Keys");
  h.p.prefs.input.monitoringInput.store(1);
  const MenuList menu = MonitorPortMenu(h.p);
  ASSERT_EQ(menu.size(), 24u);
  EXPECT_EQ(menu[1].text, "Port 02: Keys");
  EXPECT_EQ(menu[1].id, 4001);
  EXPECT_TRUE(HasFlag(menu[1], kMenuChecked));
  EXPECT_EQ(menu[23].id, 4023);
  EXPECT_EQ(menu[23].text.rfind("Port 24: ", 0), 0u);
  EXPECT_TRUE(HasFlag(menu[23], kMenuGrayed)) << "no device on port 24";
  EXPECT_FALSE(ChooseMonitorPort(h.p, 4024));
  EXPECT_TRUE(ChooseMonitorPort(h.p, 4000));
  EXPECT_EQ(h.p.prefs.input.monitoringInput.load(), 0);
  EXPECT_FALSE(MonitoringIsOn(h.p)) << "choosing a port does not start monitoring";
}

}  // namespace

namespace {

TEST(PanelOpsKeys, NotesSoundingAtTheNowPosition) {
  EngineHarness h(1, 0);
  h.Note(4, 0, 1000, 60);     // its note-off at 1000 clears it
  h.Note(4, 500, 2000, 64);   // sounds across 1000
  h.Note(4, 1000, 1500, 67);  // starts exactly at 1000
  h.Add(4, 800, 0x90, 72, 90);
  h.Add(4, 900, 0x90, 72, 0);  // a note-on of velocity 0 ends it
  bool s[128];
  NotesSoundingAt(h.p, 4, 1000, s);
  for (int n = 0; n < 128; ++n) EXPECT_EQ(s[n], n == 64 || n == 67) << n;
  NotesSoundingAt(h.p, 4, 499, s);
  for (int n = 0; n < 128; ++n) EXPECT_EQ(s[n], n == 60) << n;
  NotesSoundingAt(h.p, 200, 1000, s);  // no such track
  for (int n = 0; n < 128; ++n) EXPECT_FALSE(s[n]) << n;
}

}  // namespace

namespace {

TEST(PanelOpsMute, AClearedSessionKeepsOnlyTheGlobalShare) {
  EngineHarness h(1, 0);
  h.Note(2, 0, 100, 60);
  ToggleGlobalMute(h.p);    // track 2 carries the share
  ToggleTrackMute(h.p, 2);  // and its own mute: 2
  ToggleTrackMute(h.p, 6);  // own mute only: 1
  ToggleTrackSolo(h.p, 4, false);
  ToggleRowsPassed(h.p, -1, 3);
  ClearSession(h.p, false);
  EXPECT_EQ(Mute(h, 2), 1) << "the global share stays while the switch is lit";
  EXPECT_EQ(Mute(h, 6), 0);
  EXPECT_EQ(h.p.store.settings.soloCount[4], 0);
  EXPECT_FALSE(RowSelected(h.p, 3));
  EXPECT_FALSE(h.p.view.panel.mute.ownMute[2]);
  ToggleGlobalMute(h.p);  // lifting it leaves no count behind
  EXPECT_EQ(Mute(h, 2), 0);
}

}  // namespace

namespace {

TEST(PanelOpsSliders, RightClickScalesTheTracksNoteOnVelocitiesOnlyWhenShown) {
  EngineHarness h(1, 0);
  h.Note(5, 0, 100, 60, 100);
  h.Note(5, 200, 300, 62, 51);
  h.p.store.currentRow = 5;
  SetTrackVelocityScale(h.p, 5, 32);  // 50 %
  const EventArray& a = h.p.store.tracks[5];
  EXPECT_FALSE(ApplyVelocityScaleToTrack(h.p)) << "the controller view is off";
  EXPECT_EQ(h.p.store.settings.velocityScale[5], 32);
  h.p.edit.controllerView.on = true;
  EXPECT_FALSE(ApplyVelocityScaleToTrack(h.p)) << "it does not show note-on velocities";
  h.p.edit.controllerView.showsNoteOnVelocity = true;
  ASSERT_TRUE(ApplyVelocityScaleToTrack(h.p));
  EXPECT_EQ(h.p.store.settings.velocityScale[5], kDefaultVelocityScale);
  // 100 x 50 / 100 = 50, 51 x 50 / 100 = 25 (integer); note-offs keep 64.
  std::vector<int> on, off;
  for (uint32_t i = 0; i < a.count; ++i) (a.events[i].status == 0x90 ? on : off).push_back(a.events[i].data2);
  EXPECT_EQ(on, (std::vector<int>{50, 25}));
  EXPECT_EQ(off, (std::vector<int>{64, 64}));
}

}  // namespace

namespace {

// Presses of a mute or solo button while playing, several before one device
// step: after the step the track is as the last press left it, and only a
// real change of state is heard.
enum class Press { kOwnMute, kGlobalMute, kSolo };

struct NetCase {
  const char* name;
  Press press;
  bool startMuted;  // own mute on before the run starts
  int presses;
  int32_t countAfter;       // the engine's mute (or solo) count after the step
  const char* atStep;       // bytes the step sends
  const char* atNextNote;   // bytes when the next note of the run is due
};

TEST(PanelOpsMute, PressesBeforeOneDeviceStepNetToTheLastState) {
  // Track 5: port 3 on device 0, channel 2 (status low nibble 2); track 1:
  // same device, channel 1. Note-on 9x nn 64 (velocity 100), release
  // 8x nn 40, sustain off Bx 40 00.
  const NetCase cases[] = {
      {"mute once", Press::kOwnMute, false, 1, 1, "823C40B24000", ""},
      {"mute twice", Press::kOwnMute, false, 2, 0, "", "923E64"},
      {"mute three times", Press::kOwnMute, false, 3, 1, "823C40B24000", ""},
      {"unmute once", Press::kOwnMute, true, 1, 0, "923C64", "923E64"},
      {"unmute twice", Press::kOwnMute, true, 2, 1, "", ""},
      {"unmute three times", Press::kOwnMute, true, 3, 0, "923C64", "923E64"},
      {"global once", Press::kGlobalMute, false, 1, 1, "823C40B24000", ""},
      {"global twice", Press::kGlobalMute, false, 2, 0, "", "923E64"},
      {"global three times", Press::kGlobalMute, false, 3, 1, "823C40B24000", ""},
      {"global three times over own", Press::kGlobalMute, true, 3, 2, "", ""},
      // Soloing track 5 silences track 1 (note 3C) and holds back its next.
      {"solo once", Press::kSolo, false, 1, 1, "813C40B14000", ""},
      {"solo twice", Press::kSolo, false, 2, 0, "", "913E64"},
      {"solo three times", Press::kSolo, false, 3, 1, "813C40B14000", ""},
  };
  for (const NetCase& c : cases) {
    SCOPED_TRACE(c.name);
    EngineHarness h(1, 0);
    const bool solo = c.press == Press::kSolo;
    const int sounding = solo ? 1 : 5;  // the track whose note is heard
    h.Route(5, 3, 0, 2);
    h.Route(1, 3, 0, 1);
    h.Open();
    h.Note(sounding, 100, 5000, 60);
    h.Note(sounding, 200, 5000, 62);
    if (solo) h.Note(5, 100, 5000, 70);  // the soloed track plays on untouched
    if (c.startMuted) ToggleTrackMute(h.p, 5);
    h.Start(0);
    h.Position(150);
    h.ClearDevice(0);
    for (int i = 0; i < c.presses; ++i) {
      switch (c.press) {
        case Press::kOwnMute: ToggleTrackMute(h.p, 5); break;
        case Press::kGlobalMute: ToggleGlobalMute(h.p); break;
        case Press::kSolo: ToggleTrackSolo(h.p, 5, false); break;
      }
    }
    h.Position(160);
    const TrackSettings& s = h.p.store.settings;
    EXPECT_EQ(solo ? s.soloCount[5] : s.muteCount[5], c.countAfter);
    if (solo) {
      EXPECT_EQ(h.p.engine.playback.soloedTracks.load(), c.countAfter);
    }
    EXPECT_FALSE(h.p.engine.playback.pending.any);
    EXPECT_EQ(h.Bytes(0), c.atStep);
    h.ClearDevice(0);
    h.Position(250);
    EXPECT_EQ(h.Bytes(0), c.atNextNote);
    h.Stop();
  }
}

}  // namespace
