// The patch library, the instrument patch setup and the MIDI device setup
// driven through qelhost.exe under Wine as a user would: the library opened
// from the View menu puts a patch on the current track (the saved session
// holds port, channel, bank and program; the next run plays bank
// controllers 0 and 32 and the program change first), the bin travels in the
// session, the instrument setup's OK writes the preferences table at its
// offset and Cancel leaves it, the device setup maps ports to host virtual
// ports, refuses a duplicate and keeps the tracks' volumes and mutes on OK.
//
// Each run brings its own patch database text (a master file and one device
// file in the plug-in's configuration folder): the plug-in compiles it at
// start-up.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "files/preferences.h"
#include "files/session.h"
#include "files/session_format.h"
#include "host/plugin.h"
#include "model/track_store.h"
#include "qelhost_harness.h"
#include "timebase/tempo_refresh.h"

namespace {

constexpr const char* kLibrary = "MIDI_TESSARIN_PATCH_LIBRARY";
constexpr const char* kInstrumentSetup = "MIDI_TESSARIN_MIDI_PATCH_SETUP";
constexpr const char* kDeviceSetup = "MIDI_TESSARIN_MIDI_SETUP";
constexpr const char* kConfig = "bin/MidiTessarin_Configuration/";

// Two groups; one device, PLUS-1, with three patches: Grand (0, 0), Pad
// (128, 5) in group 1, Choir (128, 6) in both groups.
const char* kMaster =
    "[groups]\n"
    "0 \"Pianos\"\n"
    "1 \"Pads\"\n"
    "[ACTIVE DEVICES]\n"
    "\"synth_a.ini\"\n";
const char* kSynthA =
    "[DEVICE NAME]\n"
    "\"Synth A\"\n"
    "[BANK FORMAT]\n"
    "\"MSB-LSB\"\n"
    "[OFFSET FORMAT]\n"
    "\"PLUS-1\"\n"
    "[PATCHES]\n"
    "0 0 \"Grand\" 0\n"
    "128 5 \"Pad\" 1\n"
    "128 6 \"Choir\" 0 1\n";

// Preferences: output port p on host virtual port p (p < 16); the
// instrument setup gives device 0 to port 1, channels 3 to 5.
std::string Preferences(bool withInstrumentSetup) {
  PreferenceValues v;
  for (uint32_t p = 0; p < kPrefPortCount; ++p) v.outDevice[p] = p < 16 ? static_cast<int32_t>(100 + p) : -1;
  if (withInstrumentSetup)
    for (uint32_t c = 2; c <= 4; ++c) v.instrumentSetup[0][c] = 0;
  return PreferencesFileBytes(v);
}

// Two tracks with notes on port 1: track 1 on channel 1 without a patch,
// track 2 on channel 3. Track 1 has volume 50 and is muted.
std::string SessionBytes() {
  auto p = std::make_unique<Plugin>();
  SetTrackDefaults(p->store);
  AllocateTrackStore(p->store);
  TrackSettings& s = p->store.settings;
  for (int t = 0; t < 2; ++t) {
    s.outputPort[t] = 0;
    s.channel[t] = t == 0 ? 0 : 2;
    s.bank[t] = -1;
    s.program[t] = -1;
    std::snprintf(s.name[t], 64, "Track %d", t + 1);
    for (uint32_t k = 0; k < 8; ++k) {
      AppendEvent(p->store, t, SeqEvent{kEventKind, 0, k * 480, 0x90, static_cast<uint8_t>(60 + t), 100, 0});
      AppendEvent(p->store, t, SeqEvent{kEventKind, 0, k * 480 + 240, 0x80, static_cast<uint8_t>(60 + t), 64, 0});
    }
  }
  s.volume[0] = 50;
  s.muteCount[0] = 1;
  RebuildAndRefresh(*p);
  SessionImage image;
  CaptureSession(*p, image);
  const std::vector<uint8_t> bytes = EncodeSession(image);
  FreeTrackStore(p->store);
  return std::string(bytes.begin(), bytes.end());
}

QelhostOptions Options(bool withInstrumentSetup, bool withSession, const std::string& master = kMaster) {
  QelhostOptions o;
  o.files = {{std::string(kConfig) + "Studio_Midi_Tessarin_Patches.ini", master},
             {std::string(kConfig) + "synth_a.ini", kSynthA},
             {"bin/Studio_Midi_Tessarin.prf", Preferences(withInstrumentSetup)}};
  if (withSession) {
    o.files.push_back({"song.edl_qvx", SessionBytes()});
    o.files.push_back({"song.edl", PresetBlock("song.edl_qvx")});
  }
  return o;
}

bool Decode(const std::string& bytes, SessionImage& image) {
  return DecodeSession(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), image) == SessionError::kOk;
}

int32_t I32At(const std::string& file, size_t offset) {
  int32_t v = 0;
  if (file.size() >= offset + 4) std::memcpy(&v, file.data() + offset, 4);
  return v;
}

// The "list-item ID ..." lines of the `n`-th list-items dump of a control.
std::vector<std::string> ListDump(const QelhostRun& run, int id, int n) {
  std::vector<std::string> items;
  const std::string head = "list-items " + std::to_string(id) + " ";
  const std::string item = "list-item " + std::to_string(id) + " ";
  int seen = -1;
  for (const std::string& line : run.log) {
    if (line.rfind(head, 0) == 0) {
      ++seen;
      continue;
    }
    if (seen == n && line.rfind(item, 0) == 0) items.push_back(line.substr(item.size()));
  }
  return items;
}

std::string Item(int index, bool selected, const std::string& text) {
  return std::to_string(index) + " selected=" + (selected ? "1" : "0") + " text=" + Quoted(text);
}

TEST(PatchWindows, LibraryPutsAPatchOnTheTrackAndTheBinTravelsInTheSession) {
  // The library's bar: the bin menu button at (132, 2)-(191, 23), below the
  // 20-pixel title strip. A session load leaves no current row: the first
  // assignment is refused; a click in the first row's note area (the rows
  // begin below the 185-pixel title and panel) while the library is the
  // active window makes the row current and nothing else.
  const QelhostRun run = RunQelhost(R"(
    load
    load-project song.edl
    cmd 6
    menu 40019
    window MIDI_TESSARIN_PATCH_LIBRARY
    list-items MIDI_TESSARIN_PATCH_LIBRARY 1702
    list-items MIDI_TESSARIN_PATCH_LIBRARY 1701
    msgbox ok
    list-pick MIDI_TESSARIN_PATCH_LIBRARY 1702 "00128  006   Synth A: Pad" double
    click MIDI_TESSARIN_MULTITRACK 700 215
    list-pick MIDI_TESSARIN_PATCH_LIBRARY 1702 "00128  006   Synth A: Pad" double
    list-items MIDI_TESSARIN_PATCH_LIBRARY 1701
    list-pick MIDI_TESSARIN_PATCH_LIBRARY 1702 "00000  001   Synth A: Grand"
    list-pick MIDI_TESSARIN_PATCH_LIBRARY 1701 "00128  006   Synth A: Pad" double
    list-items MIDI_TESSARIN_PATCH_LIBRARY 1702
    popup-pick "Add Current Patch To Bin"
    click MIDI_TESSARIN_PATCH_LIBRARY 160 32
    popup-pick "Display Bin"
    click MIDI_TESSARIN_PATCH_LIBRARY 160 32
    list-items MIDI_TESSARIN_PATCH_LIBRARY 1702
    screenshot MIDI_TESSARIN_PATCH_LIBRARY library.png
    save-project saved.edl
    queue 0 8192
    play 0 8192
    menu-state 40019
    click MIDI_TESSARIN_PATCH_LIBRARY 344 10
    window MIDI_TESSARIN_PATCH_LIBRARY
    menu-state 40019
    unload
    load
    load-project saved.edl
    cmd 6
    menu 40019
    popup-pick "Display Bin"
    click MIDI_TESSARIN_PATCH_LIBRARY 160 32
    list-items MIDI_TESSARIN_PATCH_LIBRARY 1702
    popup-pick "Remove Current Patch From Bin"
    click MIDI_TESSARIN_PATCH_LIBRARY 160 32
    list-items MIDI_TESSARIN_PATCH_LIBRARY 1702
    unload
  )", Options(true, true));
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  EXPECT_EQ(LinesStartingWith(run, "msgbox \""),
            (std::vector<std::string>{"msgbox \"WARNING!\" " + Quoted("No Currently Selected Item(s)!")}))
      << Describe(run);
  EXPECT_TRUE(WindowLineOf(run, kLibrary).visible) << Describe(run);
  // Every patch, PLUS-1 programs shown one up; the first row selected.
  EXPECT_EQ(ListDump(run, 1702, 0),
            (std::vector<std::string>{Item(0, true, "00000  001   Synth A: Grand"),
                                      Item(1, false, "00128  006   Synth A: Pad"),
                                      Item(2, false, "00128  007   Synth A: Choir")}));
  EXPECT_EQ(ListDump(run, 1701, 0), (std::vector<std::string>{Item(0, false, "- - - - -   - - -     - - -")}));
  // Track 1 had no set-up pair: the first free one is port 1, channel 4
  // (channel 3 is track 2's).
  EXPECT_EQ(ListDump(run, 1701, 1), (std::vector<std::string>{Item(0, false, "00128  006   Synth A: Pad")}));
  // A double click on the current-track line selects the track's patch.
  EXPECT_EQ(ListDump(run, 1702, 1)[1], Item(1, true, "00128  006   Synth A: Pad"));
  // The bin shown: the one patch added.
  EXPECT_EQ(ListDump(run, 1702, 2), (std::vector<std::string>{Item(0, true, "00128  006   Synth A: Pad")}));

  SessionImage image;
  ASSERT_TRUE(Decode(ReadWorkFile(run, "saved.edl_qvx"), image)) << Describe(run);
  EXPECT_EQ(image.outputPort[0], 0);
  EXPECT_EQ(image.channel[0], 3);
  EXPECT_EQ(image.bank[0], 128);
  EXPECT_EQ(image.program[0], 5);
  EXPECT_STREQ(image.instrumentName[0], "Synth A: Pad");
  EXPECT_EQ(image.channel[1], 2);
  EXPECT_EQ(image.bin, (std::vector<uint32_t>{1}));

  // The title bar's close control (flush right) hides the library and
  // unchecks its View item.
  EXPECT_EQ(MenuStateOf(run, 40019, 0), std::make_pair(1, 0));
  EXPECT_FALSE(WindowLineOf(run, kLibrary, 1).visible);
  EXPECT_EQ(MenuStateOf(run, 40019, 1), std::make_pair(0, 0));
  // A second load brings the bin back with the session; its one entry is
  // then removed.
  EXPECT_EQ(ListDump(run, 1702, 3), (std::vector<std::string>{Item(0, true, "00128  006   Synth A: Pad")}));
  EXPECT_EQ(ListDump(run, 1702, 4), std::vector<std::string>{});

  // The run's start sends the patch: bank 128 = MSB 1, LSB 0, then program 5.
  std::vector<PlayedMessage> patch;
  for (const PlayedMessage& m : run.played)
    if (m.status == 0xB3 || m.status == 0xC3) patch.push_back(m);
  ASSERT_GE(patch.size(), 3u) << Describe(run);
  EXPECT_EQ(patch[0], (PlayedMessage{0, patch[0].sample, 0xB3, 0, 1}));
  EXPECT_EQ(patch[1], (PlayedMessage{0, patch[1].sample, 0xB3, 32, 0}));
  EXPECT_EQ(patch[2], (PlayedMessage{0, patch[2].sample, 0xC3, 5, 0}));
}

TEST(PatchWindows, TrackMenuSetsChannelAndProgram) {
  // A right click on the first row's name box (48, 8)-(191, 29) opens the
  // track menu; its channel and program items open the channel menu and
  // the program prompt. Track 1 then sits on port 1, channel 4 (set up for
  // Synth A, PLUS-1): the typed 1 is program 0 in bank 0, Grand.
  const QelhostRun run = RunQelhost(R"(
    load
    load-project song.edl
    cmd 6
    popup-pick "Select Chan"
    popup-pick "Chan 04"
    click MIDI_TESSARIN_MULTITRACK 100 200 right
    popup-pick "Select Prg"
    answer 1
    click MIDI_TESSARIN_MULTITRACK 100 200 right
    save-project saved.edl
    unload
  )", Options(true, true));
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  EXPECT_TRUE(HasLine(run, "popup-item 5 checked=0 grayed=0 text=\"Chan 03 <>\"")) << Describe(run);
  EXPECT_TRUE(HasLine(run, "prompt \"Enter Prg Number...\" \"(1 - 128)\" -> \"1\"")) << Describe(run);
  SessionImage image;
  ASSERT_TRUE(Decode(ReadWorkFile(run, "saved.edl_qvx"), image)) << Describe(run);
  EXPECT_EQ(image.channel[0], 3);
  EXPECT_EQ(image.program[0], 0);
  EXPECT_EQ(image.bank[0], 0);
  EXPECT_STREQ(image.instrumentName[0], "Synth A: Grand");
}

TEST(PatchWindows, GroupWindowMarksThePatchGroupsAndAssignsThem) {
  // The group menu button at (68, 2)-(127, 23) of the library's bar; in the
  // group window the list begins below the 20-pixel title and the 30-pixel
  // bar, whose assign button lies at (4, 2)-(96, 27).
  const QelhostRun run = RunQelhost(R"(
    load
    cmd 6
    menu 40019
    list-pick MIDI_TESSARIN_PATCH_LIBRARY 1702 "00128  007   Synth A: Choir"
    popup-pick "Assign Groups"
    click MIDI_TESSARIN_PATCH_LIBRARY 97 32
    window MIDI_TESSARIN_PATCH_LIBRARY
    window MIDI_TESSARIN_PATCH_LIBRARY_GRP
    list-items MIDI_TESSARIN_PATCH_LIBRARY_GRP 1703
    screenshot MIDI_TESSARIN_PATCH_LIBRARY_GRP group.png
    click MIDI_TESSARIN_PATCH_LIBRARY_GRP 60 70 right
    list-items MIDI_TESSARIN_PATCH_LIBRARY_GRP 1703
    list-pick MIDI_TESSARIN_PATCH_LIBRARY_GRP 1703 "Pads"
    click MIDI_TESSARIN_PATCH_LIBRARY_GRP 50 35
    popup-pick "Pianos"
    click MIDI_TESSARIN_PATCH_LIBRARY 97 32
    list-items MIDI_TESSARIN_PATCH_LIBRARY 1702
    unload
  )", Options(false, false));
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  EXPECT_TRUE(LinesStartingWith(run, "msgbox \"").empty()) << Describe(run);
  const WindowLine lib = WindowLineOf(run, kLibrary);
  const WindowLine group = WindowLineOf(run, "MIDI_TESSARIN_PATCH_LIBRARY_GRP");
  ASSERT_TRUE(group.visible) << Describe(run);
  // 304 pixels left of the library would leave the screen: 4 right of it.
  EXPECT_EQ(group.left, lib.right + 4);
  EXPECT_EQ(group.top, lib.top);
  EXPECT_EQ(group.right - group.left, 300);
  // Choir is in both groups; the right click clears the marks.
  EXPECT_EQ(ListDump(run, 1703, 0), (std::vector<std::string>{Item(0, true, "Pianos"), Item(1, true, "Pads")}));
  EXPECT_EQ(ListDump(run, 1703, 1), (std::vector<std::string>{Item(0, false, "Pianos"), Item(1, false, "Pads")}));
  // Assigned to Pads alone, Choir leaves the Pianos filter.
  EXPECT_EQ(ListDump(run, 1702, 0), (std::vector<std::string>{Item(0, true, "00000  001   Synth A: Grand")}));
}

TEST(PatchWindows, GroupListRefusesANinthSelection) {
  // Ten groups G0 to G9; the first is selected when the list is filled.
  std::string master = "[groups]\n";
  for (int g = 0; g < 10; ++g) master += std::to_string(g) + " \"G" + std::to_string(g) + "\"\n";
  master += "[ACTIVE DEVICES]\n\"synth_a.ini\"\n";
  std::string script = "load\ncmd 6\nmenu 40019\npopup-pick \"Assign Groups\"\nclick MIDI_TESSARIN_PATCH_LIBRARY 97 32\n";
  script += "click MIDI_TESSARIN_PATCH_LIBRARY_GRP 60 70 right\n";
  for (int g = 0; g < 9; ++g) script += "list-pick MIDI_TESSARIN_PATCH_LIBRARY_GRP 1703 \"G" + std::to_string(g) + "\"\n";
  script += "list-items MIDI_TESSARIN_PATCH_LIBRARY_GRP 1703\nunload\n";
  const QelhostRun run = RunQelhost(script, Options(false, false, master));
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  EXPECT_EQ(LinesStartingWith(run, "msgbox \""),
            (std::vector<std::string>{"msgbox \"WARNING!\" " + Quoted("Only 8 Selections Allowed!")}))
      << Describe(run);
  const std::vector<std::string> items = ListDump(run, 1703, 0);
  ASSERT_EQ(items.size(), 10u) << Describe(run);
  for (int g = 0; g < 10; ++g) EXPECT_EQ(items[g], Item(g, g < 8, "G" + std::to_string(g)));
}

TEST(PatchWindows, InstrumentSetupOkWritesThePreferencesTableAndCancelLeavesIt) {
  // Channel button 5 lies 88 + 4 x 32 pixels below the 20-pixel title strip;
  // the bar's clear, cancel and OK at x 191-251, 254-322, 325-362.
  const QelhostRun run = RunQelhost(R"(
    load
    cmd 6
    menu 40003
    window MIDI_TESSARIN_MIDI_PATCH_SETUP
    window MIDI_TESSARIN
    window MIDI_TESSARIN_MULTITRACK
    cmd 3
    menu 40002
    menu 40003
    menu 40016
    window MIDI_TESSARIN_MIDI_SETUP
    popup-pick "Synth A"
    click MIDI_TESSARIN_MIDI_PATCH_SETUP 190 250 ctrl
    screenshot MIDI_TESSARIN_MIDI_PATCH_SETUP instrument.png
    click MIDI_TESSARIN_MIDI_PATCH_SETUP 343 34
    window MIDI_TESSARIN_MIDI_PATCH_SETUP
    window MIDI_TESSARIN
    msgbox ok
    menu 40016
    cmd 3
    menu 40003
    click MIDI_TESSARIN_MIDI_PATCH_SETUP 221 34
    click MIDI_TESSARIN_MIDI_PATCH_SETUP 288 34
    window MIDI_TESSARIN_MIDI_PATCH_SETUP
    msgbox ok
    menu 40016
    unload
  )", Options(false, false));
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  const WindowLine open = WindowLineOf(run, kInstrumentSetup, 0);
  ASSERT_TRUE(open.visible) << Describe(run);
  // Modal: the main and multitrack windows are disabled; neither the device
  // setup nor a second instrument setup opens beside it, also after a
  // command 3, and a file command that still arrives is not run (the one
  // preferences notice is the save after OK).
  EXPECT_FALSE(WindowLineOf(run, "MIDI_TESSARIN", 0).enabled);
  EXPECT_FALSE(WindowLineOf(run, "MIDI_TESSARIN_MULTITRACK", 0).enabled);
  EXPECT_FALSE(WindowLineOf(run, kDeviceSetup, 0).found);
  EXPECT_FALSE(WindowLineOf(run, kInstrumentSetup, 1).found) << "OK closes the window";
  EXPECT_TRUE(WindowLineOf(run, "MIDI_TESSARIN", 1).enabled);
  EXPECT_FALSE(WindowLineOf(run, kInstrumentSetup, 2).found) << "Cancel closes the window";
  EXPECT_EQ(LinesStartingWith(run, "svc 51 1").size(), 2u) << Describe(run);  // the two windows opened
  EXPECT_EQ(LinesStartingWith(run, "msgbox \"INFORMATION\" " + Quoted("Preferences Have Been Saved")).size(), 2u)
      << Describe(run);
  EXPECT_EQ(LinesStartingWith(run, "svc 51 0").size(), 2u) << Describe(run);

  // Ctrl gave all 16 channels of port 1 device 0, the other ports none;
  // saved after the second window's clear and Cancel, the table is still so.
  const std::string prefs = ReadWorkFile(run, "bin/Studio_Midi_Tessarin.prf");
  ASSERT_EQ(prefs.size(), kPreferencesFileSize) << Describe(run);
  for (size_t c = 0; c < 16; ++c) EXPECT_EQ(I32At(prefs, kPrefOffInstrumentSetup + 4 * c), 0) << "channel " << c + 1;
  EXPECT_EQ(I32At(prefs, kPrefOffInstrumentSetup + 4 * 16), -1);
}

TEST(PatchWindows, DeviceSetupMapsPortsRefusesADuplicateAndKeepsTheTracks) {
  // The bar's page, kind, cancel and OK at x 4-74, 78-148, 290-360 and
  // 364-434; port 1's label box
  // 40 pixels below the 20-pixel title strip.
  const QelhostRun run = RunQelhost(R"(
    load
    load-project song.edl
    cmd 6
    menu 40002
    window MIDI_TESSARIN_MIDI_SETUP
    list-pick MIDI_TESSARIN_MIDI_SETUP 1102 "Not Assigned"
    list-pick MIDI_TESSARIN_MIDI_SETUP 1103 "Not Assigned"
    list-pick MIDI_TESSARIN_MIDI_SETUP 1100 "QVX Virtual Port Out 03"
    msgbox ok
    list-pick MIDI_TESSARIN_MIDI_SETUP 1101 "QVX Virtual Port Out 03"
    list-items MIDI_TESSARIN_MIDI_SETUP 1101
    screenshot MIDI_TESSARIN_MIDI_SETUP device.png
    answer Keys
    click MIDI_TESSARIN_MIDI_SETUP 50 73
    click MIDI_TESSARIN_MIDI_SETUP 399 34
    window MIDI_TESSARIN_MIDI_SETUP
    menu 40002
    list-pick MIDI_TESSARIN_MIDI_SETUP 1100 "Not Assigned"
    click MIDI_TESSARIN_MIDI_SETUP 39 34
    list-items MIDI_TESSARIN_MIDI_SETUP 1100
    click MIDI_TESSARIN_MIDI_SETUP 113 34
    list-items MIDI_TESSARIN_MIDI_SETUP 1100
    screenshot MIDI_TESSARIN_MIDI_SETUP inputs.png
    click MIDI_TESSARIN_MIDI_SETUP 325 34
    msgbox ok
    menu 40016
    save-project saved.edl
    unload
  )", Options(false, true));
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  ASSERT_TRUE(WindowLineOf(run, kDeviceSetup, 0).visible) << Describe(run);
  EXPECT_FALSE(WindowLineOf(run, kDeviceSetup, 1).found) << "OK closes the window";
  // The duplicate is refused and its list shows port 2's own entry again
  // (virtual port 2 is entry 2 with no Windows devices).
  const std::vector<std::string> boxes = LinesStartingWith(run, "msgbox \"");
  ASSERT_EQ(boxes.size(), 2u) << Describe(run);
  EXPECT_EQ(boxes[0], "msgbox \"WARNING!\" " + Quoted("You Can Not Select The Same Driver For Two Different Devices!"));
  const std::vector<std::string> port2 = ListDump(run, 1101, 0);
  ASSERT_EQ(port2.size(), 17u) << Describe(run);
  EXPECT_EQ(port2[2], Item(2, true, "QVX Virtual Port Out 02"));

  // The second page's first row is output port 13 (virtual port 13); the
  // inputs list has no Windows devices here.
  const std::vector<std::string> page2 = ListDump(run, 1100, 0);
  ASSERT_EQ(page2.size(), 17u) << Describe(run);
  EXPECT_EQ(page2[13], Item(13, true, "QVX Virtual Port Out 13"));
  EXPECT_EQ(ListDump(run, 1100, 1), (std::vector<std::string>{Item(0, true, "Not Assigned")}));

  const std::string prefs = ReadWorkFile(run, "bin/Studio_Midi_Tessarin.prf");
  ASSERT_EQ(prefs.size(), kPreferencesFileSize) << Describe(run);
  EXPECT_EQ(I32At(prefs, kPrefOffOutDevice + 0), 102) << "port 1 on virtual port 3; Cancel left it";
  EXPECT_EQ(I32At(prefs, kPrefOffOutDevice + 4), 101);
  EXPECT_EQ(I32At(prefs, kPrefOffOutDevice + 8), -1) << "two ports may be Not Assigned";
  EXPECT_EQ(I32At(prefs, kPrefOffOutDevice + 12), -1);
  EXPECT_EQ(I32At(prefs, kPrefOffOutDevice + 16), 104);
  // Port 1's label, typed into the host's prompt from its label box.
  EXPECT_TRUE(HasLine(run, "prompt \"Enter Port Out 1 Label...\" \"\" -> \"Keys\"")) << Describe(run);
  EXPECT_EQ(prefs.substr(kPrefOffOutLabel, 5), std::string("Keys\0", 5));

  // Reopening the ports kept the session's volume and mute.
  SessionImage image;
  ASSERT_TRUE(Decode(ReadWorkFile(run, "saved.edl_qvx"), image)) << Describe(run);
  EXPECT_EQ(image.volume[0], 50);
  EXPECT_EQ(image.muteCount[0], 1);
}

}  // namespace

namespace {

// The library's right button and Space end step mode and step drawing of
// the multitrack window before they start the transport: the step-mode
// button (312, 82)-(335, 99) and the step-drawing button (375, 82)-(398,
// 99) of the panel (20 pixels lower in the window) are lit and then out
// again, and service 19 follows each.
TEST(PatchWindows, LibrarySpaceAndRightButtonEndTheStepModesFirst) {
  const QelhostRun run = RunQelhost(R"(
    load
    load-project song.edl
    cmd 6
    click MIDI_TESSARIN_MULTITRACK 700 215
    pixel MIDI_TESSARIN_MULTITRACK 330 110
    click MIDI_TESSARIN_MULTITRACK 323 110
    pixel MIDI_TESSARIN_MULTITRACK 330 110
    menu 40019
    click MIDI_TESSARIN_PATCH_LIBRARY 200 60 right
    pixel MIDI_TESSARIN_MULTITRACK 330 110
    pixel MIDI_TESSARIN_MULTITRACK 393 110
    click MIDI_TESSARIN_MULTITRACK 386 110
    pixel MIDI_TESSARIN_MULTITRACK 393 110
    window MIDI_TESSARIN_PATCH_LIBRARY
    key SPACE to=MIDI_TESSARIN_PATCH_LIBRARY
    pixel MIDI_TESSARIN_MULTITRACK 393 110
    unload
  )", Options(true, true));
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  const char* const mt = "MIDI_TESSARIN_MULTITRACK";
  const int64_t stepOut = PixelOf(run, mt, 330, 110, 0);
  ASSERT_GE(stepOut, 0) << Describe(run);
  EXPECT_NE(PixelOf(run, mt, 330, 110, 1), stepOut) << "step mode lit";
  EXPECT_EQ(PixelOf(run, mt, 330, 110, 2), stepOut) << "step mode out after the right button";
  const int64_t drawOut = PixelOf(run, mt, 393, 110, 0);
  EXPECT_NE(PixelOf(run, mt, 393, 110, 1), drawOut) << "step drawing lit";
  EXPECT_EQ(PixelOf(run, mt, 393, 110, 2), drawOut) << "step drawing out after Space";
  EXPECT_EQ(LinesStartingWith(run, "svc 19 ").size(), 2u) << Describe(run);
}

}  // namespace
