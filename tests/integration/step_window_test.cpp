// Measure-map mode, the click track, step entry and step drawing in the
// multitrack window under Wine, driven through qelhost.exe with real mouse
// and keyboard input, and MIDI input fed through the host's virtual input
// device (host midi-inputs=N, midi-in).
//
// Geometry: the default skin's title bar is 20 pixels and the panel 165, so
// the rows start at y 185 and are 60 pixels high; the note area starts at
// x 240 (the 236-pixel row header and a 4-pixel gap). The default zoom is
// 4096 samples per pixel from sample 0, so x = 240 + sample / 4096 (rounded
// toward the left). Panel controls sit 20 pixels below their panel
// coordinates. In the default map (120 BPM, 4/4, 480 ticks per quarter,
// 44100 Hz) a tick is 45.9375 samples, a beat 22050 and a measure 88200.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "files/preferences.h"
#include "files/session.h"
#include "files/session_format.h"
#include "host/plugin.h"
#include "model/track_store.h"
#include "qelhost_harness.h"
#include "timebase/tempo_map.h"
#include "timebase/tempo_refresh.h"
#include "ui/note_editor_model.h"

namespace {

constexpr int kRowsTop = 185;
constexpr int kRowHeight = 60;
constexpr int kNoteAreaLeft = 240;
constexpr uint32_t kSamplesPerPixel = 4096;

// Panel controls (centres, client coordinates).
constexpr const char* kStepButton = "323 110";
constexpr const char* kDrawButton = "386 110";
constexpr const char* kTempoMenuButton = "528 116";
constexpr const char* kMonitorButton = "608 110";

// Preferences: output port 0 plays host virtual port 0; input port 0 is the
// host's first virtual input device, labelled "Keys".
std::string Preferences() {
  PreferenceValues v;
  for (uint32_t k = 0; k < kPrefPortCount; ++k) {
    v.outDevice[k] = k == 0 ? 100 : -1;
    v.inDevice[k] = k == 0 ? 0 : -1;
  }
  std::snprintf(v.inLabel[0], sizeof v.inLabel[0], "%s", "Keys");
  return PreferencesFileBytes(v);
}

// An empty session whose tracks 1 and 2 play port 0, channel 1, in the
// default map.
std::string EmptySession() {
  auto p = std::make_unique<Plugin>();
  SetTrackDefaults(p->store);
  AllocateTrackStore(p->store);
  for (int t = 0; t < 2; ++t) {
    p->store.settings.channel[t] = 0;
    p->store.settings.outputPort[t] = 0;
    std::snprintf(p->store.settings.name[t], 64, "Keys %d", t + 1);
  }
  RebuildAndRefresh(*p);
  SessionImage image;
  CaptureSession(*p, image);
  const std::vector<uint8_t> bytes = EncodeSession(image);
  FreeTrackStore(p->store);
  return std::string(bytes.begin(), bytes.end());
}

QelhostOptions Options() {
  QelhostOptions o;
  o.files = {{"bin/Studio_Midi_Tessarin.prf", Preferences()},
             {"song.edl_qvx", EmptySession()},
             {"song.edl", PresetBlock("song.edl_qvx")}};
  o.desktopAlone = true;
  return o;
}

// The saved session's events of a track, as (sample, tick, status, note,
// velocity), in array order.
using Ev = std::tuple<uint32_t, uint32_t, int, int, int>;
std::vector<Ev> SavedEvents(const QelhostRun& run, const std::string& file, int track) {
  const std::string bytes = ReadWorkFile(run, file);
  SessionImage image;
  std::vector<Ev> out;
  if (DecodeSession(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), image) != SessionError::kOk) {
    ADD_FAILURE() << "the saved session " << file << " does not read back";
    return out;
  }
  for (const SeqEvent& e : image.events[track]) out.emplace_back(e.sample, e.tick, e.status, e.data1, e.data2);
  return out;
}

TEST(StepWindowMidiInput, RecordsNotesFedToAnInputAndSavesThem) {
  // Track 1's row is made current with a click on its name (the label prompt is cancelled), then armed
  // on input port 1 through its record-arm box (a right
  // click opens the record-arm popup), Enter arms the punch, and the notes
  // come from the virtual device while the transport plays in buffers of
  // 512 frames. Each arrives right after the report of the buffer holding
  // its sample, all chosen on buffer starts: 22016 = 43 * 512, 44032,
  // 66048, 88064. Their ticks: 22016 / 45.9375 = 479.3 -> 479, 958.5 -> 959,
  // 1437.8 -> 1438, 1917.04 -> 1917.
  const QelhostRun run = RunQelhost(R"(
    host midi-inputs=1
    load
    queue 0 65536
    load-project song.edl
    cmd 6
    answer-cancel
    click MIDI_TESSARIN_MULTITRACK 120 203
    popup-pick "Port 01: Keys"
    click MIDI_TESSARIN_MULTITRACK 213 197 right
    key ENTER to=MIDI_TESSARIN_MULTITRACK
    midi-in 0 0x90 60 100 at=22016
    midi-in 0 0x80 60 0 at=44032
    midi-in 0 0x91 64 90 at=66048
    midi-in 0 0x91 64 0 at=88064
    play 0 110080
    save-project saved.edl
  )", Options());
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  ASSERT_TRUE(HasLine(run, "midi-in-open 0")) << Describe(run);
  bool armed = false;
  for (const std::string& l : LinesStartingWith(run, "popup-answer "))
    armed = armed || l.find("\"Port 01: Keys\"") != std::string::npos;
  ASSERT_TRUE(armed) << "the record-arm popup answered with port 1\n" << Describe(run);
  // Enter, stopped, with the track armed (the take below shows it was):
  // the punch is armed and the host is asked to start (19), once.
  EXPECT_EQ(LinesStartingWith(run, "svc 19 ").size(), 1u) << Describe(run);
  EXPECT_TRUE(HasLine(run, "midi-in 0 144 60 100 at=22016")) << Describe(run);
  EXPECT_TRUE(HasLine(run, "midi-in 0 145 64 0 at=88064")) << Describe(run);
  // The channel is cleared from the status; the merge makes the note-on at
  // velocity 0 a note-off at velocity 64.
  EXPECT_EQ(SavedEvents(run, "saved.edl_qvx", 0),
            (std::vector<Ev>{{22016, 479, 0x90, 60, 100},
                             {44032, 959, 0x80, 60, 0},
                             {66048, 1438, 0x90, 64, 90},
                             {88064, 1917, 0x80, 64, 64}}));
}

// Bad midi-in lines end the script with their line and say why.
TEST(StepWindowMidiInput, BadMidiInLinesEndTheScript) {
  const struct {
    const char* script;
    const char* error;
  } cases[] = {
      {"midi-in 0 0x90 60 100", "error line 1: no plug-in loaded for `midi-in`"},
      {"load\nmidi-in 0 0x90 60 100", "error line 2: no virtual MIDI input 0 (host midi-inputs=N offers them)"},
      {"host midi-inputs=2\nload\nmidi-in 2 0x90 60", "error line 3: no virtual MIDI input 2"},
      {"host midi-inputs=1\nload\nmidi-in 0 0x90 128 1", "error line 3: a MIDI byte out of range"},
      {"host midi-inputs=1\nload\nmidi-in 0 0x90 sixty", "error line 3: not a number: sixty"},
      {"host midi-inputs=1\nload\nmidi-in 0 0x90 60 1 at=soon", "error line 3: not a sample for at=: at=soon"},
      {"host midi-inputs=1\nload\nmidi-in 0", "error line 3: usage: midi-in DEVICE STATUS"},
  };
  for (const auto& c : cases) {
    const QelhostRun run = RunQelhost(c.script);
    EXPECT_EQ(run.exitCode, 2) << c.script << "\n" << Describe(run);
    const std::vector<std::string> errors = LinesStartingWith(run, "error line ");
    ASSERT_EQ(errors.size(), 1u) << c.script << "\n" << Describe(run);
    EXPECT_EQ(errors[0].rfind(c.error, 0), 0u) << errors[0];
  }
}

TEST(StepWindowMidiInput, StepEntryOfFedNotesLandsOnTheGridSteps) {
  // A click in track 1's name makes its row current (its label prompt is cancelled); monitoring on (that
  // track plays the monitored input 1),
  // step mode on with auto-advance (a right click on its button), a grid of
  // a quarter. A chord of 60 and 64 at the now position 0 gets two notes of
  // one grid length (480 ticks = 22050 samples); its last release moves the
  // now position to the next grid point, 22050, where 67 is entered and
  // lasts to tick 960 (44100).
  const QelhostRun run = RunQelhost(R"(
    host midi-inputs=1 grid=480
    load
    queue 0 65536
    load-project song.edl
    cmd 6
    answer-cancel
    click MIDI_TESSARIN_MULTITRACK 120 203
    click MIDI_TESSARIN_MULTITRACK )" + std::string(kMonitorButton) + R"(
    click MIDI_TESSARIN_MULTITRACK )" + kStepButton + R"(
    click MIDI_TESSARIN_MULTITRACK )" + kStepButton + R"( right
    midi-in 0 0x90 60 100
    midi-in 0 0x90 64 101
    midi-in 0 0x80 60 0
    midi-in 0 0x80 64 0
    midi-in 0 0x90 67 102
    midi-in 0 0x80 67 0
    screenshot MIDI_TESSARIN_MULTITRACK step_mode.png
    cursor
    save-project saved.edl
    play 44100 66150
    move MIDI_TESSARIN_MULTITRACK 600 300
    cursor
  )", Options());
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  EXPECT_TRUE(HasLine(run, "midi-in 0 144 60 100")) << Describe(run);
  const std::vector<std::string> cursors = LinesStartingWith(run, "cursor ");
  ASSERT_EQ(cursors.size(), 2u) << Describe(run);
  EXPECT_EQ(cursors[0], "cursor StepCursor");
  EXPECT_NE(cursors[1], "cursor StepCursor") << "a run ends step mode";
  std::vector<Ev> saved = SavedEvents(run, "saved.edl_qvx", 0);
  std::sort(saved.begin(), saved.end());
  EXPECT_EQ(saved, (std::vector<Ev>{{0, 0, 0x90, 60, 100},
                                    {0, 0, 0x90, 64, 101},
                                    {22050, 480, 0x80, 60, 0},
                                    {22050, 480, 0x80, 64, 0},
                                    {22050, 480, 0x90, 67, 102},
                                    {44100, 960, 0x80, 67, 0}}))
      << Describe(run);
  // The advance told the host.
  EXPECT_FALSE(LinesStartingWith(run, "locate 22050").empty()) << Describe(run);
}

TEST(StepWindowMidiInput, PanelKeysAreEnteredInStepMode) {
  // Track 1's row current (its label prompt cancelled), step mode with
  // auto-advance, a grid of a quarter: a click on the panel keyboard's key of
  // note 60 (x 380, y 85) sounds it (velocity 120) and enters it at the now
  // position 0 for one grid length, 480 ticks = 22050 samples; its release
  // moves the now position on to 22050.
  const QelhostRun run = RunQelhost(R"(
    host grid=480
    load
    queue 0 65536
    load-project song.edl
    cmd 6
    answer-cancel
    click MIDI_TESSARIN_MULTITRACK 120 203
    click MIDI_TESSARIN_MULTITRACK )" + std::string(kStepButton) + R"(
    click MIDI_TESSARIN_MULTITRACK )" + kStepButton + R"( right
    click MIDI_TESSARIN_MULTITRACK 380 85
    save-project saved.edl
  )", Options());
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  std::vector<Ev> saved = SavedEvents(run, "saved.edl_qvx", 0);
  std::sort(saved.begin(), saved.end());
  EXPECT_EQ(saved, (std::vector<Ev>{{0, 0, 0x90, 60, 120}, {22050, 480, 0x80, 60, 0}})) << Describe(run);
  EXPECT_FALSE(LinesStartingWith(run, "locate 22050").empty()) << Describe(run);
}

TEST(StepWindowMeasureMap, AltDragOfALineMovesThePublishedTempoMap) {
  // "Adjust Measure Map" from the tempo menu; the help window stays. An
  // Alt-drag from x 261 (sample 21 * 4096 = 86016, nearest the line of
  // measure 2 at 88200) to x 264 drops the line at 24 * 4096 = 98304: four
  // beats from the anchor 0 in 98304 samples, 2646000 * 4 / 98304 =
  // 107.666 BPM after the cut to 0.001.
  const QelhostRun run = RunQelhost(R"(
    load
    queue 0 65536
    load-project song.edl
    cmd 6
    popup-pick "Adjust Measure Map"
    click MIDI_TESSARIN_MULTITRACK )" + std::string(kTempoMenuButton) + R"(
    window MIDI_TESSARIN_MSG
    screenshot-all map_mode
    drag MIDI_TESSARIN_MULTITRACK 261 230 264 230 alt steps=3
    screenshot MIDI_TESSARIN_MULTITRACK map_after.png
    key ESCAPE to=MIDI_TESSARIN_MULTITRACK
    window MIDI_TESSARIN_MSG
    popup-pick "Adjust Measure Map"
    click MIDI_TESSARIN_MULTITRACK )" + std::string(kTempoMenuButton) + R"(
    popup-cancel
    click MIDI_TESSARIN_MULTITRACK )" + kTempoMenuButton + R"(
    cmd 7
    window MIDI_TESSARIN_MSG
  )", Options());
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  // The menu's item carries the check mark while the mode is on; hiding the
  // plug-in's windows (command 7) leaves the mode and closes its help.
  const std::vector<std::string> marks = LinesStartingWith(run, "popup-item 15 ");
  ASSERT_EQ(marks.size(), 3u) << Describe(run);
  EXPECT_EQ(marks[0].rfind("popup-item 15 checked=0", 0), 0u);
  EXPECT_EQ(marks[1].rfind("popup-item 15 checked=0", 0), 0u) << "Esc left the mode";
  EXPECT_EQ(marks[2].rfind("popup-item 15 checked=1", 0), 0u) << "entered again";
  EXPECT_FALSE(WindowLineOf(run, "MIDI_TESSARIN_MSG", 2).found) << "hiding the windows left the mode and its help";
  const WindowLine help = WindowLineOf(run, "MIDI_TESSARIN_MSG", 0);
  ASSERT_TRUE(help.found && help.visible) << Describe(run);
  EXPECT_EQ(help.right - help.left, 340);
  EXPECT_EQ(help.bottom - help.top, 150);
  EXPECT_FALSE(WindowLineOf(run, "MIDI_TESSARIN_MSG", 1).visible) << "Esc leaves the mode and closes the help";
  EXPECT_TRUE(HasLine(run, "undo \"_QVX-Measure-Map-Adj\"")) << Describe(run);
  const int undo = FindLine(run, "undo \"_QVX-Measure-Map-Adj\"");
  const std::vector<std::string> rows = PublishedTempoRowsAfter(run, undo);
  ASSERT_GE(rows.size(), 2u) << Describe(run);
  EXPECT_NE(rows[1].find(" 107666 "), std::string::npos) << rows[1];
}

TEST(StepWindowClickTrack, MadeToNowHasTheComputedClicksAndPlaysThem) {
  // The now position at 88200: five clicks at 0, 22050, 44100, 66150 and
  // 88200, the first and the last on a downbeat (note 64 at 120), the
  // others 63 at 100, each note-off 240 ticks (11025 samples) later. The
  // stored instrument device (0) has no port and channel set up, so the
  // track keeps its own output (port 0, channel 1) with the warning.
  const QelhostRun run = RunQelhost(R"(
    load
    queue 0 65536
    load-project song.edl
    cmd 6
    locate 88200
    popup-pick "Create Click/Conductor Track To Cursor Position"
    click MIDI_TESSARIN_MULTITRACK 120 203 right
    save-project saved.edl
    play 0 99840
  )", Options());
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  ASSERT_TRUE(HasLine(run, "popup-answer 4212 \"Create Click/Conductor Track To Cursor Position\"")) << Describe(run);
  EXPECT_EQ(SavedEvents(run, "saved.edl_qvx", 0),
            (std::vector<Ev>{{0, 0, 0x90, 64, 120},
                             {11025, 240, 0x80, 64, 120},
                             {22050, 480, 0x90, 63, 100},
                             {33075, 720, 0x80, 63, 100},
                             {44100, 960, 0x90, 63, 100},
                             {55125, 1200, 0x80, 63, 100},
                             {66150, 1440, 0x90, 63, 100},
                             {77175, 1680, 0x80, 63, 100},
                             {88200, 1920, 0x90, 64, 120},
                             {99225, 2160, 0x80, 64, 120}}));
  // Played: every note-on reaches host port 0 at its beat's sample.
  std::vector<uint32_t> ons;
  for (const PlayedMessage& m : run.played)
    if (m.port == 0 && m.status == 0x90 && m.data2 > 0) ons.push_back(m.sample);
  EXPECT_EQ(ons, (std::vector<uint32_t>{0, 22050, 44100, 66150, 88200})) << Describe(run);
}

TEST(StepWindowStepDrawing, ClickAddsTheHoverNoteAndRightClickDeletesIt) {
  // Track 1's row is made current by a click on its name (the label prompt
  // that opens is cancelled).
  // D turns step drawing on. Hovering in track 1's row at x 300 puts the
  // now position at 60 * 4096 = 245760 and sounds the pitch under the
  // mouse; the click inserts it at tick RoundHalfUp(245760 / 45.9375) =
  // 5350 (sample ceil(5350 * 45.9375) = 245766), lasting one quarter to
  // tick 5830 (267816). A second note at x 400: 160 * 4096 = 655360, tick
  // 14266.3 -> 14266, sample ceil(655344.4) = 655345; its end tick 14746
  // at ceil(677394.4) = 677395. A right click on the first deletes it.
  const int y = kRowsTop + 30;
  RowPitch pitch;
  pitch.rowTop = kRowsTop;
  pitch.rowHeight = kRowHeight;
  const int note = PitchAtY(pitch, y);
  ASSERT_GE(note, 0);
  const QelhostRun run = RunQelhost(R"(
    host midi-inputs=1
    load
    queue 0 65536
    load-project song.edl
    cmd 6
    answer-cancel
    click MIDI_TESSARIN_MULTITRACK 120 203
    key D to=MIDI_TESSARIN_MULTITRACK
    move MIDI_TESSARIN_MULTITRACK 299 )" + std::to_string(y) + R"(
    click MIDI_TESSARIN_MULTITRACK 300 )" + std::to_string(y) + R"(
    move MIDI_TESSARIN_MULTITRACK 399 )" + std::to_string(y) + R"(
    click MIDI_TESSARIN_MULTITRACK 400 )" + std::to_string(y) + R"(
    cursor
    screenshot MIDI_TESSARIN_MULTITRACK step_drawing.png
    save-project two.edl
    click MIDI_TESSARIN_MULTITRACK 302 )" + std::to_string(y) + R"( right
    save-project one.edl
    move MIDI_TESSARIN_MULTITRACK 499 )" + std::to_string(y) + R"(
    drag MIDI_TESSARIN_MULTITRACK 500 )" + std::to_string(y) + " 560 " + std::to_string(y) + R"( hold=400 steps=4
    save-project dragged.edl
  )", Options());
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  EXPECT_TRUE(HasLine(run, "cursor StepDrawCursor")) << Describe(run);
  EXPECT_TRUE(HasLine(run, "undo \"_QVX-Add-Step-Draw-Note\"")) << Describe(run);
  const std::vector<Ev> two = SavedEvents(run, "two.edl_qvx", 0);
  EXPECT_EQ(two, (std::vector<Ev>{{245766, 5350, 0x90, note, 100},
                                  {267816, 5830, 0x80, note, 64},
                                  {655345, 14266, 0x90, note, 100},
                                  {677395, 14746, 0x80, note, 64}}))
      << Describe(run);
  EXPECT_TRUE(HasLine(run, "undo \"_QVX-Delete-Step-Draw-Note\"")) << Describe(run);
  EXPECT_EQ(SavedEvents(run, "one.edl_qvx", 0),
            (std::vector<Ev>{{655345, 14266, 0x90, note, 100}, {677395, 14746, 0x80, note, 64}}));
  // A press held past 200 ms at x 500 (260 * 4096 = 1064960: tick
  // RoundHalfUp(23182.8) = 23183, sample ceil(1064969.06) = 1064970) drags
  // the note's end; released at x 560, the note-off lies at 320 * 4096 =
  // 1310720, tick RoundHalfUp(28532.9) = 28533.
  const std::vector<Ev> dragged = SavedEvents(run, "dragged.edl_qvx", 0);
  EXPECT_EQ(dragged, (std::vector<Ev>{{655345, 14266, 0x90, note, 100},
                                      {677395, 14746, 0x80, note, 64},
                                      {1064970, 23183, 0x90, note, 100},
                                      {1310720, 28533, 0x80, note, 64}}))
      << Describe(run);
}

}  // namespace
