// The patch library's operations on a started plug-in over fake devices:
// putting a patch on a track (the free pair, the bytes sent to the device,
// the messages), Ctrl and the marked tracks, the bank and program prompts,
// group assignment, the menus' columns and marks; the instrument setup's
// working copy and its placement on a small screen; the device setup's OK.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "engine_test_util.h"
#include "host/host_services.h"
#include "host/patch_commands.h"
#include "patches/patch_database.h"
#include "ui/commands.h"
#include "ui/device_setup_model.h"
#include "ui/menu_model.h"
#include "ui/multitrack_input.h"
#include "ui/patch_library_model.h"

namespace {

// Device 0 "Synth A": MSB-LSB, programs as stored. Device 1 "Rack B":
// MSB-ONLY, programs shown + 1. Patches: 0 Synth A (0, 0) "Grand";
// 1 Rack B (130, 5) "Warm"; 2 Rack B (1, 0) "Bell".
// The instrument setup gives Rack B to port 1, channels 1 to 3; port 1 is
// the fake Windows device "Out 0". Tracks 1 and 2 use port 1, channels 1
// and 2.
struct Library : ::testing::Test {
  EngineHarness h{2, 0};
  Plugin& p = h.p;
  std::deque<std::optional<std::string>> answers;
  std::vector<std::string> prompts;  // caption | hint | initial

  void SetUp() override {
    PatchDatabase db;
    db.deviceCount = 2;
    std::strcpy(db.devices[0].name, "Synth A");
    std::strcpy(db.devices[1].name, "Rack B");
    db.devices[1].bankFormat = kBankMsbOnly;
    db.devices[1].offsetFormat = kOffsetPlusOne;
    db.groupCount = 12;
    for (uint32_t g = 0; g < 12; ++g) std::snprintf(db.groups[g], 64, "G%u", g);
    Add(db, 0, 0, 0, "Grand");
    Add(db, 1, 130, 5, "Warm");
    Add(db, 1, 1, 0, "Bell");
    ASSERT_EQ(InstallPatchDatabase(p, db), 0);
    for (int c = 0; c < 3; ++c) p.patches.instrumentSetup[0][c] = 1;
    h.Route(0, 0, 0, 0);
    h.Route(1, 0, 0, 1);
    h.Open();
    h.ClearDevice(0);
    h.t.host.answerService = [this](FakeHost& host, int32_t code, int32_t) -> int32_t {
      FxRecord& r = host.record();
      if (code != kSvcPrompt) return 0;
      char* text = static_cast<char*>(host.Pointer(r.svcAddr4));
      prompts.push_back(std::string(static_cast<const char*>(host.Pointer(r.svcAddr2))) + " | " +
                        static_cast<const char*>(host.Pointer(r.svcAddr3)) + " | " + text);
      if (answers.empty() || !answers.front()) {
        if (!answers.empty()) answers.pop_front();
        return 0;
      }
      std::strncpy(text, answers.front()->c_str(), static_cast<size_t>(r.svcValue2));
      text[answers.front()->size()] = '\0';
      answers.pop_front();
      r.svcValue4 = 0;
      return 0;
    };
    h.t.host.boxes.clear();
  }
  static void Add(PatchDatabase& db, uint32_t device, uint32_t bank, uint32_t program, const char* name) {
    PatchRecord r{};
    r.kind = kPatchKind;
    r.device = device;
    r.bank = bank;
    r.program = program;
    std::memset(r.groups, kUnusedGroup, sizeof r.groups);
    std::strcpy(r.name, name);
    db.patches.push_back(r);
  }
  std::vector<std::string> Boxes() const {
    std::vector<std::string> texts;
    for (const FakeMessageBox& b : h.t.host.boxes) texts.push_back(b.title + ": " + b.text);
    return texts;
  }
  const TrackSettings& S() const { return p.store.settings; }
};

TEST_F(Library, AssigningAPatchTakesTheFirstFreeSetUpPairAndSendsBankAndProgram) {
  // Track 3 has no port: Rack B's first unused pair is port 1, channel 3.
  // Bank 130 in MSB-ONLY form is controller 0 = 130 % 128 = 2, 32 = 0.
  EXPECT_EQ(AssignPatchToTrack(p, 2, 1, false), PatchAssignKind::kAssign);
  EXPECT_EQ(S().outputPort[2], 0);
  EXPECT_EQ(S().channel[2], 2);
  EXPECT_EQ(S().bank[2], 130);
  EXPECT_EQ(S().program[2], 5);
  EXPECT_STREQ(S().instrumentName[2], "Rack B: Warm");
  EXPECT_EQ(h.Bytes(0), "B20002" "B22000" "C205");
  EXPECT_TRUE(Boxes().empty());
  // The current-track line shows the program one up (PLUS-1).
  EXPECT_EQ(TrackPatchLine(p.patches, S(), 2), "00130  006   Rack B: Warm");

  // The same patch again changes nothing; with Shift it names the track.
  h.ClearDevice(0);
  EXPECT_EQ(AssignPatchToTrack(p, 2, 1, true), PatchAssignKind::kAlreadyOn);
  EXPECT_STREQ(S().name[2], "Warm");
  EXPECT_EQ(h.Bytes(0), "");

  // Every set-up pair is used now: the next track gets the message and
  // keeps its settings.
  EXPECT_EQ(AssignPatchToTrack(p, 3, 2, false), PatchAssignKind::kNoFreePair);
  EXPECT_EQ(S().channel[3], -1);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{std::string("WARNING!: ") + kNoFreePairText}));
  // No row selected, and no current track: the selection message.
  EXPECT_EQ(AssignPatchToTrack(p, 3, -1, false), PatchAssignKind::kNoSelection);
  EXPECT_EQ(AssignPatchToTrack(p, -1, 1, false), PatchAssignKind::kNoSelection);
  EXPECT_EQ(Boxes().size(), 3u);
  EXPECT_EQ(Boxes()[2], std::string("WARNING!: ") + kNoSelectionText);
}

TEST_F(Library, WhilePlayingThePatchWaitsForTheNextDeviceStep) {
  h.Note(0, 100000, 200000, 60);  // something plays, so the step sends its batch
  h.Start(0);
  ASSERT_EQ(p.host.transportMode, static_cast<uint32_t>(kModePlaying));
  h.ClearDevice(0);
  EXPECT_EQ(AssignPatchToTrack(p, 2, 1, false), PatchAssignKind::kAssign);
  // The instrument name at once; port, channel, bank and program later.
  EXPECT_STREQ(S().instrumentName[2], "Rack B: Warm");
  EXPECT_EQ(S().channel[2], -1);
  EXPECT_EQ(p.engine.playback.pending.patchCount, 1u);
  DeviceStep(p);
  EXPECT_EQ(S().outputPort[2], 0);
  EXPECT_EQ(S().channel[2], 2);
  EXPECT_EQ(S().bank[2], 130);
  EXPECT_EQ(S().program[2], 5);
  EXPECT_NE(h.Bytes(0).find("B20002B22000C205"), std::string::npos) << h.Bytes(0);
  h.Stop();
}

TEST_F(Library, ApplyingPortAndChannelReachesCtrlAllTracksOrTheMarkedOnes) {
  // Marked tracks 4 and 7; channel 5 chosen on track 4 goes to both.
  p.store.settings.trackMarked[4] = 1;
  p.store.settings.trackMarked[7] = 1;
  ChooseTrackChannel(p, 4, 5, false);
  EXPECT_EQ(S().channel[4], 4);
  EXPECT_EQ(S().channel[7], 4);
  EXPECT_EQ(S().channel[5], -1);
  EXPECT_EQ(S().channel[0], 0);
  // Ctrl with port 3: every track, channels kept.
  ChooseTrackPort(p, 9, 3, true);
  for (int k = 0; k < kTrackCount; ++k) ASSERT_EQ(S().outputPort[k], 2) << "track " << k;
  EXPECT_EQ(S().channel[1], 1);
  // "None" clears channel, bank and program of this track only.
  p.store.settings.bank[1] = 3;
  p.store.settings.program[1] = 4;
  ChooseTrackChannel(p, 1, kChannelMenuNone, false);
  EXPECT_EQ(S().channel[1], -1);
  EXPECT_EQ(S().bank[1], -1);
  EXPECT_EQ(S().program[1], -1);
  EXPECT_EQ(TrackPatchLine(p.patches, S(), 1), kNoTrackPatchText);
  EXPECT_TRUE(p.host.sessionPresent);
}

TEST_F(Library, BankAndProgramPromptsOnAPlusOneDevice) {
  // Track 2 on port 1, channel 2 (Rack B, PLUS-1), program 5 shown as 6.
  p.store.settings.bank[1] = -1;
  p.store.settings.program[1] = 5;
  answers = {std::string("0"), std::string("200"), std::string(""), std::string("20000"), std::nullopt};
  const PromptPlace place{100, 100, 1024, 768};
  ASSERT_TRUE(EnterProgram(p, 1, place, false));
  EXPECT_EQ(S().program[1], 0) << "0 counts as 1 on a PLUS-1 device";
  EXPECT_EQ(S().bank[1], 0) << "the bank becomes 0 when the track had none";
  ASSERT_TRUE(EnterProgram(p, 1, place, false));
  EXPECT_EQ(S().program[1], 127);
  ASSERT_TRUE(EnterProgram(p, 1, place, false));
  EXPECT_EQ(S().program[1], -1);
  EXPECT_EQ(S().bank[1], -1);
  ASSERT_TRUE(EnterBank(p, 1, place, false));
  EXPECT_EQ(S().bank[1], 16383);
  EXPECT_FALSE(EnterBank(p, 1, place, false)) << "cancelled";
  EXPECT_EQ(S().bank[1], 16383);
  EXPECT_EQ(prompts, (std::vector<std::string>{
                         "Enter Prg Number... | (1 - 128) | 6", "Enter Prg Number... | (1 - 128) | 1",
                         "Enter Prg Number... | (1 - 128) | 128", "Enter Bank Number... | (0 - 16383) | 0",
                         "Enter Bank Number... | (0 - 16383) | 16383"}));
  // On a device shown as stored the hint is 0 - 127 (track 1 on Synth A).
  p.patches.instrumentSetup[0][0] = 0;
  answers = {std::nullopt};
  EXPECT_FALSE(EnterProgram(p, 0, place, false));
  EXPECT_EQ(prompts.back(), "Enter Prg Number... | (0 - 127) | ");
}

TEST_F(Library, GroupsAreTheFirstEightSelectedInAscendingOrder) {
  EXPECT_EQ(AssignGroups(p, 0, {}), GroupAssignResult::kNoGroups);
  EXPECT_EQ(AssignGroups(p, -1, {1}), GroupAssignResult::kNoPatch);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{std::string("WARNING!: ") + kNoSelectionText,
                                               std::string("WARNING!: ") + kNoSelectionText}));
  AssignGroups(p, 2, {9, 1, 4, 0, 11, 2, 3, 5, 6, 7});
  EXPECT_EQ(PatchGroups(p, 2), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
  AssignGroups(p, 2, {10, 3});
  const uint8_t* slots = p.store.patches.items[2].groups;
  EXPECT_EQ(std::vector<uint8_t>(slots, slots + 8), (std::vector<uint8_t>{3, 10, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(PatchGroups(p, 9), std::vector<int32_t>{});
}

TEST_F(Library, MenusMarkTheCurrentEntriesAndBreakIntoColumns) {
  PatchesState s;
  s.deviceCount = 40;
  s.groupCount = 45;
  const MenuList devices = DeviceFilterMenu(s, 34);  // device 33 (index 33)
  ASSERT_EQ(devices.size(), 42u);                    // "All Devices", separator, 40 devices
  EXPECT_EQ(devices[0].flags, 0u);
  EXPECT_EQ(devices[2 + 32].flags, static_cast<uint32_t>(kMenuNewColumn)) << "device 33 starts column 2";
  EXPECT_EQ(devices[2 + 33].flags, static_cast<uint32_t>(kMenuChecked));
  EXPECT_EQ(devices[2 + 33].id, kDeviceMenuBase + 34);
  const MenuList groups = GroupFilterMenu(s, 0);
  EXPECT_EQ(groups[2].flags, static_cast<uint32_t>(kMenuChecked)) << "All Patches";
  EXPECT_EQ(groups[4 + 20].flags, static_cast<uint32_t>(kMenuNewColumn));
  EXPECT_EQ(groups[4 + 40].flags, static_cast<uint32_t>(kMenuNewColumn));
  EXPECT_EQ(groups[4 + 19].flags, 0u);
  const MenuList bin = BinMenu(true, kGroupFilterBin);
  EXPECT_EQ(FindMenuItem(bin, kBinMenuLock)->flags, static_cast<uint32_t>(kMenuChecked));
  EXPECT_EQ(FindMenuItem(bin, kBinMenuRemove)->flags, 0u);
  EXPECT_EQ(FindMenuItem(BinMenu(false, 0), kBinMenuRemove)->flags, static_cast<uint32_t>(kMenuGrayed));

  // Port 1 is on a device, the others are not; channels used on track 1's
  // port carry " <>".
  const MenuList ports = OutputPortMenu(p, 0);
  ASSERT_EQ(ports.size(), 24u);
  EXPECT_EQ(ports[0].text, "Port 01: Port Out 01 ");
  EXPECT_EQ(ports[0].flags, static_cast<uint32_t>(kMenuChecked));
  EXPECT_EQ(ports[1].flags, static_cast<uint32_t>(kMenuGrayed));
  const MenuList channels = TrackChannelMenu(p, 0);
  ASSERT_EQ(channels.size(), 18u);
  EXPECT_EQ(channels[2].text, "Chan 01 <>");
  EXPECT_EQ(channels[2].flags, static_cast<uint32_t>(kMenuChecked));
  EXPECT_EQ(channels[3].text, "Chan 02 <>");
  EXPECT_EQ(channels[4].text, "Chan 03");
}

// The track menu's patch items take the port's label (as the port menu
// shows it) and the bank and program forms of the device the instrument
// setup puts on the track's port and channel.
TEST_F(Library, TrackMenuShowsThePortLabelAndTheDevicesForms) {
  std::strcpy(p.engine.outputs[0].outLabel, "Keys");
  p.patches.devices[0].bankFormat = kBankZero;
  p.patches.instrumentSetup[2][5] = 0;  // Synth A (ZERO, programs as stored) on port 3, channel 6
  TrackSettings& s = p.store.settings;
  struct Case {
    int32_t track, port, channel, bank, program;
    const char* portText;
    const char* bankText;
    const char* programText;
  };
  const Case cases[] = {
      // Rack B on port 1 channel 1: MSB-ONLY (no "(0)"), programs shown + 1.
      {0, 0, 0, 130, 5, "Select Port\t01: Keys", "Select Bank\t130", "Select Prg\t006: "},
      // Synth A on port 3 channel 6: ZERO; port 3 has no label.
      {2, 2, 5, 3, 7, "Select Port\t03: Port Out 03 ", "Select Bank\t003 (0)", "Select Prg\t007: "},
      // No device set up on port 2 channel 10: as stored.
      {3, 1, 9, 0, 0, "Select Port\t02: Port Out 02 ", "Select Bank\t000", "Select Prg\t000: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.track);
    s.outputPort[c.track] = c.port;
    s.channel[c.track] = c.channel;
    TrackPopupFacts f;
    f.port = c.port;
    f.channel = c.channel;
    f.bank = c.bank;
    f.programShown = c.program;
    FillTrackPatchFacts(p, c.track, f);
    const MenuList menu = TrackPopupMenu(f);
    EXPECT_EQ(FindMenuItem(menu, kPopupPort)->text, c.portText);
    EXPECT_EQ(FindMenuItem(menu, kPopupBank)->text, c.bankText);
    EXPECT_EQ(FindMenuItem(menu, kPopupProgram)->text, c.programText);
  }
}

TEST(BinRows, RemoveFindsTheEntryTheRowShows) {
  // Patches 0 and 2 on device 0, patch 1 on device 1; the bin holds 2, 9
  // (past the list), 1, 0.
  std::vector<PatchRecord> records(3);
  records[1].device = 1;
  const PatchList list{records.data(), 3};
  const std::vector<uint32_t> bin{2, 9, 1, 0};
  struct Case {
    int32_t deviceFilter, row, index;
  } cases[] = {
      {0, 0, 0}, {0, 1, 2}, {0, 2, 3}, {0, 3, -1},  // all devices: rows 2, 1, 0
      {1, 0, 0}, {1, 1, 3}, {1, 2, -1},             // device 0: rows 2, 0
      {2, 0, 2}, {2, 1, -1},                        // device 1: row 1
      {0, -1, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(BinIndexOfRow(list, bin, c.deviceFilter, c.row), c.index) << "filter " << c.deviceFilter << " row " << c.row;
  std::vector<uint32_t> removing = bin;
  ASSERT_EQ(RemoveRowFromBin(removing, BinIndexOfRow(list, removing, 1, 1)), BinResult::kDone);
  EXPECT_EQ(removing, (std::vector<uint32_t>{2, 9, 1}));
}

TEST(InstrumentSetupCopy, CtrlClearCancelAndOk) {
  PatchesState s;
  s.deviceCount = 2;
  std::strcpy(s.devices[1].name, "Rack B");
  s.instrumentSetup[3][0] = 1;
  s.instrumentSetup[0][2] = 7;  // past the device table
  InstrumentSetupCopy copy;
  CaptureInstrumentSetup(s, copy);
  EXPECT_EQ(copy.shownPort, 0);
  EXPECT_EQ(InstrumentChannelText(s, copy, 2), "Chan 03: No Assignment");
  ChooseInstrumentDevice(copy, 4, kInstrumentMenuDevice0 + 1, true);
  for (int c = 0; c < 16; ++c) ASSERT_EQ(copy.table[0][c], 1) << c;
  EXPECT_EQ(InstrumentChannelText(s, copy, 15), "Chan 16: Rack B");
  EXPECT_EQ(s.instrumentSetup[0][4], -1) << "the table waits for OK";
  copy.shownPort = 3;
  ClearInstrumentPort(copy);
  ChooseInstrumentDevice(copy, 1, kInstrumentMenuDevice0 + 1, false);
  ChooseInstrumentDevice(copy, 1, kInstrumentMenuNone, false);
  ChooseInstrumentDevice(copy, 2, kInstrumentMenuDevice0 + 1, false);
  CommitInstrumentSetup(copy, s);
  EXPECT_EQ(s.instrumentSetup[0][9], 1);
  EXPECT_EQ(s.instrumentSetup[3][0], -1);
  EXPECT_EQ(s.instrumentSetup[3][1], -1);
  EXPECT_EQ(s.instrumentSetup[3][2], 1);
  const MenuList menu = InstrumentDeviceMenu(s);
  ASSERT_EQ(menu.size(), 3u);
  EXPECT_EQ(menu[0].text, "None");
  EXPECT_EQ(menu[2].text, "Rack B");
}

TEST(InstrumentSetupPlacement, StaysOnTheScreenAndShrinksTheSpacingOnALowOne) {
  // Client 380 wide, title 20, frames 6 x 6: natural height 20 + 88 + 512 + 10 + 6 = 636.
  struct Case {
    const char* name;
    int32_t mouseX, mouseY, screenW, screenH;
    int32_t left, top, height, pitch;
  } cases[] = {
      {"room below the mouse", 10, 10, 1024, 768, 14, 14, 636, 32},
      {"moved up and left", 900, 700, 1024, 768, 1024 - 4 - 386, 768 - 4 - 636, 636, 32},
      // 600 high: (592 - 124) / 16 = 29.25 -> 29; 124 + 16 x 29 = 588, top 600 - 4 - 588.
      {"600 pixels", 500, 500, 800, 600, 800 - 4 - 386, 8, 588, 29},
      // 300 high: the spacing stops at 16 (124 + 256 = 380) and the top at 0.
      {"too low for any spacing", 5, 5, 800, 300, 9, 0, 380, 16},
  };
  for (const Case& c : cases) {
    const InstrumentSetupPlacement got = PlaceInstrumentSetup(c.mouseX, c.mouseY, c.screenW, c.screenH, 380, 20, 6, 6);
    EXPECT_EQ(got.left, c.left) << c.name;
    EXPECT_EQ(got.top, c.top) << c.name;
    EXPECT_EQ(got.widthPx, 386) << c.name;
    EXPECT_EQ(got.heightPx, c.height) << c.name;
    EXPECT_EQ(got.channelPitchPx, c.pitch) << c.name;
  }
  EXPECT_EQ(InstrumentButtonRect(-1, 380, 372, 20, 32), (Rect{4, 60, 375, 86}));
  EXPECT_EQ(InstrumentButtonRect(4, 380, 372, 20, 32), (Rect{4, 236, 375, 262}));
  EXPECT_EQ(InstrumentButtonRect(15, 380, 372, 20, 29), (Rect{4, 543, 375, 566}));
  EXPECT_EQ(HitInstrumentButton(Point{190, 250}, 380, 372, 20, 32), 4);
  EXPECT_EQ(HitInstrumentButton(Point{190, 86}, 380, 372, 20, 32), -1);
  EXPECT_EQ(HitInstrumentButton(Point{190, 263}, 380, 372, 20, 32), kNoInstrumentButton) << "between two buttons";
  EXPECT_EQ(HitInstrumentButton(Point{3, 250}, 380, 372, 20, 32), kNoInstrumentButton);
}

TEST(DeviceSetupOk, ReopensThePortsAndKeepsTheTracks) {
  EngineHarness h{2, 1};
  Plugin& p = h.p;
  h.Route(0, 0, 0, 0);
  h.Route(1, 1, kFirstVirtualDevice + 2, 3);
  h.Open();
  TrackSettings& s = p.store.settings;
  s.volume[0] = 50;
  s.velocityScale[0] = 32;
  s.muteCount[1] = 1;
  s.soloCount[0] = 1;
  s.disabled[1] = 1;
  DeviceSetupCopy copy;
  CaptureDeviceSetup(p.engine.outputs, p.engine.inputs, copy);
  ASSERT_EQ(PickSetupEntry(copy, 0, 2, 2), SetupPick::kStored);  // "Out 1"
  SetSetupLabel(copy, 0, "Keys");
  ApplyDeviceSetup(p, copy);
  EXPECT_EQ(p.engine.outputs[0].outDevice, 1);
  EXPECT_STREQ(p.engine.outputs[0].outLabel, "Keys");
  EXPECT_TRUE(h.midi.outputs[1].open);
  EXPECT_FALSE(h.midi.outputs[0].open);
  EXPECT_EQ(s.volume[0], 50);
  EXPECT_EQ(s.velocityScale[0], 32);
  EXPECT_EQ(s.muteCount[1], 1);
  EXPECT_EQ(s.soloCount[0], 1);
  EXPECT_EQ(s.disabled[1], 1);
  // Both tracks with a channel send their volume again.
  EXPECT_GT(p.engine.playback.volumeResend[0].load(), 0);
  EXPECT_GT(p.engine.playback.volumeResend[1].load(), 0);
  EXPECT_EQ(p.engine.playback.volumeResend[2].load(), 0);
  EXPECT_EQ(SetupDeviceNames(p, SetupKind::kOutputs), (std::vector<std::string>{"Out 0", "Out 1"}));
  EXPECT_EQ(SetupDeviceNames(p, SetupKind::kInputs), (std::vector<std::string>{"In 0"}));
}

TEST(SetupPlacement, AtTheMousePlusFourKeptOnTheScreen) {
  EXPECT_EQ(PlaceAtMouse(100, 50, 446, 458, 1024, 768), (Point{104, 54}));
  EXPECT_EQ(PlaceAtMouse(1000, 700, 446, 458, 1024, 768), (Point{1024 - 4 - 446, 768 - 4 - 458}));
  EXPECT_EQ(PlaceAtMouse(10, 10, 446, 700, 400, 600), (Point{0, 0}));
}

}  // namespace

namespace {

// "&Patch Library" is greyed while the library window could not be made,
// and otherwise checked as the window shows.
TEST(PatchLibraryMenuItem, GreyedWhenTheWindowCouldNotBeMade) {
  TestPlugin t;
  const auto flagsOf = [&t] { return FindMenuItem(BuildMainMenu(t.p), kCommandShowPatchLibrary)->flags; };
  EXPECT_EQ(flagsOf(), 0u);
  t.p.view.patchLibraryVisible = true;
  EXPECT_EQ(flagsOf(), static_cast<uint32_t>(kMenuChecked));
  t.p.view.patchLibraryUnavailable = true;
  EXPECT_EQ(flagsOf(), static_cast<uint32_t>(kMenuGrayed));
}

}  // namespace
