// The multitrack window's control panel and row buttons driven with real
// clicks in the reference host: mute, global mute and exclusive solo heard
// in what plays and kept in the saved session, the volume slider, the
// grid-note picker and the grid link (service 33), the transport buttons,
// and a piano key played in live mode.
//
// Coordinates are client coordinates of the multitrack window: the title
// bar is 20 pixels high and the panel 165 below it, so row 0 starts at
// y 185 and each row is 60 high. Panel points are the panel's rectangles
// shifted down by 20.
#include <gtest/gtest.h>

#include <cstdio>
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

// One track: channel, note, and its notes as (on tick, off tick), velocity
// 100 on, 64 off, on output port 1.
struct TrackSpec {
  int32_t channel = 0;
  uint8_t note = 60;
  std::vector<std::pair<uint32_t, uint32_t>> notes;
};

// A session through the core's own save path on the default map (120 BPM,
// 44100 Hz, 480 ticks per quarter: a quarter is 22050 samples).
std::string SessionWith(const std::vector<TrackSpec>& tracks) {
  auto p = std::make_unique<Plugin>();
  SetTrackDefaults(p->store);
  AllocateTrackStore(p->store);
  TrackSettings& s = p->store.settings;
  for (size_t t = 0; t < tracks.size(); ++t) {
    const int32_t i = static_cast<int32_t>(t);
    s.channel[i] = tracks[t].channel;
    s.outputPort[i] = 0;
    std::snprintf(s.name[i], 64, "Track %d", i + 1);
    for (const auto& [on, off] : tracks[t].notes) {
      AppendEvent(p->store, i, SeqEvent{kEventKind, 0, on, 0x90, tracks[t].note, 100, 0});
      AppendEvent(p->store, i, SeqEvent{kEventKind, 0, off, 0x80, tracks[t].note, 64, 0});
    }
  }
  RebuildAndRefresh(*p);
  SessionImage image;
  CaptureSession(*p, image);
  const std::vector<uint8_t> bytes = EncodeSession(image);
  FreeTrackStore(p->store);
  return std::string(bytes.begin(), bytes.end());
}

// Output port 1 on host virtual port 1 (queue 0).
std::string PortOneOnVirtualOne() {
  PreferenceValues v;
  for (uint32_t k = 0; k < kPrefPortCount; ++k) v.outDevice[k] = k == 0 ? 100 : -1;
  return PreferencesFileBytes(v);
}

// Three tracks on port 1: channel 1 note 60 and channel 2 note 62, a note
// each at ticks 0 and 480; the third (channel 3) has no events.
QelhostOptions ThreeTrackRun() {
  QelhostOptions options;
  options.files = {{"song.edl_qvx", SessionWith({{0, 60, {{0, 240}, {480, 720}}},
                                                 {1, 62, {{0, 240}, {480, 720}}},
                                                 {2, 64, {}}})},
                   {"song.edl", PresetBlock("song.edl_qvx")},
                   {"bin/Studio_Midi_Tessarin.prf", PortOneOnVirtualOne()}};
  return options;
}

constexpr const char* kStart = R"(
    load
    queue 0 8192
    load-project song.edl
    cmd 6
)";

// The note-ons of channel `channel` (0-15) played between log lines of two
// runs: the played file holds every run in order, each run's notes
// separated by the start of the next run's volume.
int CountNoteOns(const std::vector<PlayedMessage>& played, uint32_t channel) {
  int n = 0;
  for (const PlayedMessage& m : played) n += m.status == (0x90u | channel) ? 1 : 0;
  return n;
}

// The played messages of each play run: a run begins with the volumes of
// the routed tracks (controller 7) at sample 0.
std::vector<std::vector<PlayedMessage>> Runs(const std::vector<PlayedMessage>& played) {
  std::vector<std::vector<PlayedMessage>> runs;
  bool inVolumes = false;
  for (const PlayedMessage& m : played) {
    const bool volume = (m.status & 0xF0) == 0xB0 && m.data1 == 7 && m.sample == 0;
    if (volume && !inVolumes) runs.emplace_back();
    inVolumes = volume;
    if (!runs.empty()) runs.back().push_back(m);
  }
  return runs;
}

SessionImage SavedSession(const QelhostRun& run, const std::string& name) {
  const std::string bytes = ReadWorkFile(run, name);
  SessionImage image;
  EXPECT_EQ(DecodeSession(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), image), SessionError::kOk)
      << name;
  return image;
}

// The pixel at (x, y) of the multitrack window as its first three "pixel"
// lines saw it: a colour, another one (lit), the first again (out).
void ExpectLitThenOut(const QelhostRun& run, int x, int y, const char* what) {
  const char* const mt = "MIDI_TESSARIN_MULTITRACK";
  const int64_t out = PixelOf(run, mt, x, y, 0);
  ASSERT_GE(out, 0) << Describe(run);
  EXPECT_NE(PixelOf(run, mt, x, y, 1), out) << what << " lit";
  EXPECT_EQ(PixelOf(run, mt, x, y, 2), out) << what << " out again";
}

// Row 0's mute button (140..163, 34..51 in the row) lights and mutes track
// 1: the play that follows has no note-on on channel 1; the saved session
// holds the mute. A second click lifts it. The event-less track 3 muted by
// its own button is saved muted too.
TEST(PanelWindow, TrackMuteLightsSilencesAndIsSaved) {
  const QelhostRun run = RunQelhost(std::string(kStart) + R"(
    pixel MIDI_TESSARIN_MULTITRACK 151 227
    click MIDI_TESSARIN_MULTITRACK 151 227
    pixel MIDI_TESSARIN_MULTITRACK 151 227
    click MIDI_TESSARIN_MULTITRACK 151 347
    play 0 44100 mode=1
    save-project muted.edl
    click MIDI_TESSARIN_MULTITRACK 151 227
    pixel MIDI_TESSARIN_MULTITRACK 151 227
    pixel MIDI_TESSARIN_MULTITRACK 9 228
    play 0 44100 mode=1
    pixel MIDI_TESSARIN_MULTITRACK 9 228
    unload
  )", ThreeTrackRun());
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  ExpectLitThenOut(run, 151, 227, "the mute button");
  // Row 0's level meter (x 7..136 at y 40 of the row) is back at 0 after the
  // stop.
  EXPECT_EQ(PixelOf(run, "MIDI_TESSARIN_MULTITRACK", 9, 228, 1), PixelOf(run, "MIDI_TESSARIN_MULTITRACK", 9, 228, 0))
      << "the meter is cleared at the stop";

  const auto runs = Runs(run.played);
  ASSERT_EQ(runs.size(), 2u) << Describe(run);
  EXPECT_EQ(CountNoteOns(runs[0], 0), 0) << "track 1 muted";
  EXPECT_EQ(CountNoteOns(runs[0], 1), 2) << "track 2 plays its two notes";
  EXPECT_EQ(CountNoteOns(runs[1], 0), 2) << "unmuted again";

  const SessionImage saved = SavedSession(run, "muted.edl_qvx");
  EXPECT_EQ(saved.muteCount[0], 1);
  EXPECT_EQ(saved.muteCount[1], 0);
  EXPECT_EQ(saved.muteCount[2], 1) << "an event-less track muted by its own button is saved muted";
}

// Level meters: with the transport in mode 1 and positions reported (the
// device step runs and, every fourth step, asks for the meters), row 0's
// meter shows the velocity 100 of track 1's sounding note: its first pixel
// (x 9 of 7..136, y 40 of the row) is drawn from the "Meter" bitmap; at the
// stop it is back at 0.
TEST(PanelWindow, MeterFollowsPlaybackAndClearsAtTheStop) {
  const QelhostRun run = RunQelhost(std::string(kStart) + R"(
    pixel MIDI_TESSARIN_MULTITRACK 9 228
    transport 1
    locate 100
    locate 200
    locate 300
    locate 400
    wait 200
    pixel MIDI_TESSARIN_MULTITRACK 9 228
    transport 0
    locate 400
    wait 200
    pixel MIDI_TESSARIN_MULTITRACK 9 228
    unload
  )", ThreeTrackRun());
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  ExpectLitThenOut(run, 9, 228, "the meter (the note sounds, then the stop)");
}

// Global mute (panel 704..727, 82..99) silences the tracks with events; a
// track muted by its own button meanwhile stays muted when it goes off.
// Exclusive solo (750..773) solos the current track (row 0 after Down).
TEST(PanelWindow, GlobalMuteAndExclusiveSoloInWhatPlays) {
  const QelhostRun run = RunQelhost(std::string(kStart) + R"(
    click MIDI_TESSARIN_MULTITRACK 715 110
    play 0 44100 mode=1
    click MIDI_TESSARIN_MULTITRACK 151 287
    click MIDI_TESSARIN_MULTITRACK 715 110
    play 0 44100 mode=1
    click MIDI_TESSARIN_MULTITRACK 151 287
    key Down to=MIDI_TESSARIN_MULTITRACK
    click MIDI_TESSARIN_MULTITRACK 760 110
    play 0 44100 mode=1
    click MIDI_TESSARIN_MULTITRACK 760 110
    save-project after.edl
    unload
  )", ThreeTrackRun());
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  const auto runs = Runs(run.played);
  ASSERT_EQ(runs.size(), 3u) << Describe(run);
  EXPECT_EQ(CountNoteOns(runs[0], 0) + CountNoteOns(runs[0], 1), 0) << "global mute: nothing sounds";
  EXPECT_EQ(CountNoteOns(runs[1], 0), 2) << "global mute off: track 1 plays";
  EXPECT_EQ(CountNoteOns(runs[1], 1), 0) << "track 2's own mute stays";
  EXPECT_EQ(CountNoteOns(runs[2], 0), 2) << "exclusive solo on the current track";
  EXPECT_EQ(CountNoteOns(runs[2], 1), 0) << "the other track is soloed out";
  const SessionImage saved = SavedSession(run, "after.edl_qvx");
  for (int t = 0; t < 3; ++t) EXPECT_EQ(saved.muteCount[t], 0) << t;
}

// The grid link (266..289, 82..99) tells the host the grid note (index 3,
// a quarter: 480 ticks); the picker opens from the grid button (227..261,
// 81..112) beside it; its cell at row 1, column 5 is index 12, a dotted
// sixteenth: 120 x 1.5 = 180 ticks. A click in the picker's title bar
// closes it and tells nothing. The volume slider (821..839, 5..155) dragged
// 30 pixels down from its knob takes the current track's volume from 100
// to 70, which the saved session holds.
TEST(PanelWindow, GridLinkPickerAndVolumeSlider) {
  const QelhostRun run = RunQelhost(std::string(kStart) + R"(
    click MIDI_TESSARIN_MULTITRACK 277 110
    click MIDI_TESSARIN_MULTITRACK 240 115
    window MIDI_TESSARIN_MSG "Grid Note"
    click MIDI_TESSARIN_MSG 200 70
    window MIDI_TESSARIN_MSG "Grid Note"
    click MIDI_TESSARIN_MULTITRACK 240 115
    click MIDI_TESSARIN_MSG 100 10
    window MIDI_TESSARIN_MSG "Grid Note"
    click MIDI_TESSARIN_MULTITRACK 277 110
    key Down to=MIDI_TESSARIN_MULTITRACK
    drag MIDI_TESSARIN_MULTITRACK 827 70 827 100 steps=3
    save-project volume.edl
    unload
  )", ThreeTrackRun());
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  EXPECT_EQ(LinesStartingWith(run, "svc 33 "), (std::vector<std::string>{"svc 33 1", "svc 33 1", "svc 33 0"}))
      << Describe(run);
  EXPECT_EQ(LinesStartingWith(run, "grid "), (std::vector<std::string>{"grid on 480", "grid on 180", "grid off"}));
  const WindowLine open = WindowLineOf(run, "MIDI_TESSARIN_MSG", 0);
  EXPECT_TRUE(open.found && open.visible) << "the picker opened";
  EXPECT_FALSE(WindowLineOf(run, "MIDI_TESSARIN_MSG", 1).found) << "a picked cell closes it";
  EXPECT_FALSE(WindowLineOf(run, "MIDI_TESSARIN_MSG", 2).found) << "a title-bar click closes it";
  const SessionImage saved = SavedSession(run, "volume.edl_qvx");
  EXPECT_EQ(saved.volume[0], 70);
  EXPECT_EQ(saved.volume[1], 100);
}

// Output port 1 on host virtual port 1, input port 1 on the host's first
// virtual MIDI input.
std::string PortOneWithInput() {
  PreferenceValues v;
  for (uint32_t k = 0; k < kPrefPortCount; ++k) {
    v.outDevice[k] = k == 0 ? 100 : -1;
    v.inDevice[k] = k == 0 ? 0 : -1;
  }
  return PreferencesFileBytes(v);
}

// The three tracks with the host's first virtual MIDI input on input port 1.
QelhostOptions WithInputRun() {
  QelhostOptions options = ThreeTrackRun();
  options.files.back() = {"bin/Studio_Midi_Tessarin.prf", PortOneWithInput()};
  return options;
}

constexpr const char* kStartWithInput = R"(
    host midi-inputs=1
    load
    queue 0 8192
    load-project song.edl
    cmd 6
)";

// The global mute goes on while track 3 has no events, so it does not mute
// it; track 3, armed (its record-arm button, 202..225, 3..20 of row 2),
// records a note from the MIDI input (note 64 at sample 1000) and so gains
// events while the global mute is on. When the global mute goes off track 1
// sounds again and track 3 is not left muted: its recorded note plays.
TEST(PanelWindow, GlobalMuteLiftedLeavesATrackThatGainedEventsUnmuted) {
  const QelhostRun run = RunQelhost(std::string(kStartWithInput) + R"(
    click MIDI_TESSARIN_MULTITRACK 715 110
    click MIDI_TESSARIN_MULTITRACK 213 316
    click MIDI_TESSARIN_MULTITRACK 158 115
    midi-in 0 0x90 64 100 at=1000
    midi-in 0 0x80 64 0 at=20000
    play 0 44100 mode=1
    idle
    click MIDI_TESSARIN_MULTITRACK 213 316
    click MIDI_TESSARIN_MULTITRACK 715 110
    play 0 44100 mode=1
    save-project after.edl
    unload
  )", WithInputRun());
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  const auto runs = Runs(run.played);
  ASSERT_EQ(runs.size(), 2u) << Describe(run);
  EXPECT_EQ(CountNoteOns(runs[0], 0), 0) << "track 1 under the global mute";
  EXPECT_EQ(CountNoteOns(runs[1], 0), 2) << "track 1 after the global mute";
  EXPECT_EQ(CountNoteOns(runs[1], 2), 1) << "track 3's recorded note sounds: it was not left muted\n" << Describe(run);
  const SessionImage saved = SavedSession(run, "after.edl_qvx");
  EXPECT_EQ(saved.muteCount[0], 0);
  EXPECT_EQ(saved.muteCount[2], 0);
  EXPECT_GT(saved.events[2].size(), 0u) << "the take was merged into track 3";
}

// Monitoring on (the input monitor button, 597..620, 82..99) plays the MIDI
// input on the current track; the redraw worker lights the key of a note
// that comes in (note 60: octave 5, its lower image at x 376..384, y 55..76)
// and puts it out at the note-off.
TEST(PanelWindow, MonitoredInputLightsItsKey) {
  const QelhostRun run = RunQelhost(std::string(kStartWithInput) + R"(
    key Down to=MIDI_TESSARIN_MULTITRACK
    click MIDI_TESSARIN_MULTITRACK 608 110
    pixel MIDI_TESSARIN_MULTITRACK 380 88
    midi-in 0 0x90 60 100
    wait 200
    pixel MIDI_TESSARIN_MULTITRACK 380 88
    midi-in 0 0x80 60 0
    wait 200
    pixel MIDI_TESSARIN_MULTITRACK 380 88
    unload
  )", WithInputRun());
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  EXPECT_TRUE(LinesStartingWith(run, "msgbox").empty()) << Describe(run);
  ExpectLitThenOut(run, 380, 88, "the key of note 60");
}

// Track selection over the rows' number boxes (7..37, 8..29 of a row): a
// drag from row 0 to row 1 selects both (their boxes inverted), a quick right
// click on a number box clears the selection, Ctrl+Alt on one selects every
// row.
TEST(PanelWindow, TrackSelectionByDragClearAndAll) {
  const QelhostRun run = RunQelhost(std::string(kStart) + R"(
    pixel MIDI_TESSARIN_MULTITRACK 12 255
    pixel MIDI_TESSARIN_MULTITRACK 12 315
    drag MIDI_TESSARIN_MULTITRACK 20 205 20 265 steps=4
    pixel MIDI_TESSARIN_MULTITRACK 12 255
    pixel MIDI_TESSARIN_MULTITRACK 12 315
    click MIDI_TESSARIN_MULTITRACK 20 205 right
    pixel MIDI_TESSARIN_MULTITRACK 12 255
    click MIDI_TESSARIN_MULTITRACK 20 205 ctrl alt
    pixel MIDI_TESSARIN_MULTITRACK 12 315
    unload
  )", ThreeTrackRun());
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  const char* const mt = "MIDI_TESSARIN_MULTITRACK";
  const int64_t row1 = PixelOf(run, mt, 12, 255, 0), row2 = PixelOf(run, mt, 12, 315, 0);
  ASSERT_GE(row1, 0) << Describe(run);
  EXPECT_NE(PixelOf(run, mt, 12, 255, 1), row1) << "row 1 passed: selected";
  EXPECT_EQ(PixelOf(run, mt, 12, 315, 1), row2) << "row 2 not reached";
  EXPECT_EQ(PixelOf(run, mt, 12, 255, 2), row1) << "cleared";
  EXPECT_NE(PixelOf(run, mt, 12, 315, 2), row2) << "Ctrl+Alt selects every row";
}

// The time-signature button (550..578, 81..112) pops up the meter menu;
// "Set Default Time Signature" asks for the meter (service 40) and the map
// the plug-in publishes (service 54) is in 3/4 from its first row.
TEST(PanelWindow, TimeSignatureMenuSetsTheDefaultMeter) {
  const QelhostRun run = RunQelhost(std::string(kStart) + R"(
    popup-pick "Set Default Time Signature"
    answer 3/4
    click MIDI_TESSARIN_MULTITRACK 560 116
    unload
  )", ThreeTrackRun());
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  const int click = FindLine(run, "svc 40 0");
  ASSERT_GE(click, 0) << Describe(run);
  const std::vector<std::string> rows = PublishedTempoRowsAfter(run, click);
  ASSERT_GE(rows.size(), 2u) << Describe(run);
  EXPECT_NE(rows[1].find(" 3 4 "), std::string::npos) << rows[1];
}

// In live mode a click on the keyboard's lower band at x 380 (octave 5,
// white key 0: C, note 60) queues a note-on with velocity 120 and, at the
// release, a note-off on track 1's host port (queue 0, channel 1). The
// play button sends the start (service 19) while stopped.
TEST(PanelWindow, PianoKeyInLiveModeAndThePlayButton) {
  const QelhostRun run = RunQelhost(std::string(kStart) + R"(
    key Down to=MIDI_TESSARIN_MULTITRACK
    transport 6
    queue-dump 0
    click MIDI_TESSARIN_MULTITRACK 380 85
    queue-dump 0
    transport 0
    click MIDI_TESSARIN_MULTITRACK 120 115
    unload
  )", ThreeTrackRun());
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  const std::vector<std::string> dumps = LinesStartingWith(run, "queue-dump 0 ");
  ASSERT_EQ(dumps.size(), 2u) << Describe(run);
  const int first = FindLine(run, dumps[0]);
  const int second = FindLine(run, dumps[1], first + 1);
  ASSERT_GT(second, first) << Describe(run);
  // What the queue holds after the click, beyond what it held before: the
  // key's note-on and note-off at sample 0 (status 144 and 128, note 60).
  std::vector<std::string> messages;
  for (size_t i = static_cast<size_t>(second) + 1; i < run.log.size() && run.log[i].rfind("queue-message ", 0) == 0; ++i)
    messages.push_back(run.log[i]);
  const size_t before = static_cast<size_t>(second - first - 1);
  ASSERT_EQ(messages.size(), before + 2) << Describe(run);
  EXPECT_EQ(messages[before], "queue-message 0 144 60 120");
  EXPECT_EQ(messages[before + 1], "queue-message 0 128 60 0");
  const int release = FindLine(run, "transport 0");
  ASSERT_GT(release, 0);
  EXPECT_GT(FindLine(run, "svc 19 0", release), release) << Describe(run);
}

}  // namespace
