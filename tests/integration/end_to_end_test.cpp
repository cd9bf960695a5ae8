// A session and preferences written natively with the core library, then
// loaded and played by the plug-in in the reference host under Wine: tracks
// routed to host virtual ports by the preferences beside the plug-in, the
// silent transport modes, a host tempo map taken while a session is loaded,
// and a routing that is not the identity.
#include <gtest/gtest.h>

#include <algorithm>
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
#include "timebase/tempo_map.h"
#include "timebase/tempo_refresh.h"

namespace {

// One track of a test session: channel (0-15), output port (0-based, shown
// as port + 1), and its notes as (on tick, off tick) pairs, note `note`,
// velocity 100 on, 64 off.
struct TrackSpec {
  int32_t channel = 0;
  int32_t outputPort = 0;
  uint8_t note = 60;
  std::vector<std::pair<uint32_t, uint32_t>> notes;
};

// A session built with the core's own save path, on the default map
// (120 BPM 4/4, 44100 Hz, 480 ticks per quarter note); the event samples
// come from their ticks.
std::string SessionWith(const std::vector<TrackSpec>& tracks) {
  auto p = std::make_unique<Plugin>();
  SetTrackDefaults(p->store);
  AllocateTrackStore(p->store);
  TrackSettings& s = p->store.settings;
  for (size_t t = 0; t < tracks.size(); ++t) {
    const TrackSpec& track = tracks[t];
    const int32_t i = static_cast<int32_t>(t);
    s.channel[i] = track.channel;
    s.outputPort[i] = track.outputPort;
    std::snprintf(s.name[i], 64, "Track %d", i + 1);
    for (const auto& [on, off] : track.notes) {
      AppendEvent(p->store, i, SeqEvent{kEventKind, 0, on, 0x90, track.note, 100, 0});
      AppendEvent(p->store, i, SeqEvent{kEventKind, 0, off, 0x80, track.note, 64, 0});
    }
  }
  RebuildAndRefresh(*p);
  SessionImage image;
  CaptureSession(*p, image);
  const std::vector<uint8_t> bytes = EncodeSession(image);
  FreeTrackStore(p->store);
  return std::string(bytes.begin(), bytes.end());
}

// Preferences that route output port k + 1 to host virtual port
// virtualPort[k] (1-16), every other output port to nothing.
std::string PreferencesRouting(const std::vector<int32_t>& virtualPort) {
  PreferenceValues v;
  for (uint32_t k = 0; k < kPrefPortCount; ++k)
    v.outDevice[k] = k < virtualPort.size() ? 100 + (virtualPort[k] - 1) : -1;
  return PreferencesFileBytes(v);
}

QelhostOptions SessionRun(const std::string& session, const std::string& preferences) {
  QelhostOptions options;
  options.files = {{"song.edl_qvx", session},
                   {"song.edl", PresetBlock("song.edl_qvx")},
                   {"bin/Studio_Midi_Tessarin.prf", preferences}};
  return options;
}

std::vector<PlayedMessage> NotesOf(const std::vector<PlayedMessage>& played) {
  std::vector<PlayedMessage> notes;
  for (const PlayedMessage& m : played)
    if ((m.status & 0xE0) == 0x80) notes.push_back(m);
  return notes;
}

std::string Show(const std::vector<PlayedMessage>& messages) {
  std::string out;
  for (const PlayedMessage& m : messages)
    out += std::to_string(m.port) + "," + std::to_string(m.sample) + "," + std::to_string(m.status) + "," +
           std::to_string(m.data1) + "," + std::to_string(m.data2) + "\n";
  return out;
}

// Output port 1 routed to host virtual port 1 (queue 0), one track on it
// (channel 1) with quarter notes at ticks 0, 480, 960, 1440, each an eighth
// long. In modes 6, 10 and 11 a fill adds no events: the queue ends up with
// only what was queued since the previous fill, and the write position is
// back at 0, so the terminator is the first thing in it. Mode 1 over the same
// range plays the notes.
TEST(EndToEnd, SilentModesWriteNoEventsIntoARoutedQueue) {
  const std::string session = SessionWith({{0, 0, 60, {{0, 240}, {480, 720}, {960, 1200}, {1440, 1680}}}});
  std::string script =
      "load\n"
      "queue 0 4096\n"
      "queue 1 4096\n"
      "load-project song.edl\n"
      "play 0 88200 frames=512 mode=6\n"
      "queue-dump 0\n"
      // Four messages queued outside a fill: the next fill must hand them
      // over and then start again from the queue's start.
      "controller-reset\n"
      "play 0 88200 frames=512 mode=10\n"
      "queue-dump 0\n"
      "play 0 88200 frames=512 mode=11\n"
      "queue-dump 0\n"
      "play 0 88200 frames=512 mode=1\n"
      "unload\n";
  const QelhostRun run = RunQelhost(script, SessionRun(session, PreferencesRouting({1})));
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  EXPECT_TRUE(LinesStartingWith(run, "msgbox").empty()) << Describe(run);

  // 88200 / 512 = 172.3: buffers at 0, 512, ..., 88064 are 173 fills, then
  // the stop's fill. What goes out in the silent modes was queued outside
  // the fills: the start-of-play preparation (modes 6 and 11, not 10) sends
  // the track's volume (controller 7, 100) once, and the controller reset
  // waits for the first fill of the mode-10 run. After each run the queue
  // holds only the terminator, at offset 0.
  int from = 0;
  for (const auto& [mode, messages] : std::vector<std::pair<int, int>>{{6, 1}, {10, 4}, {11, 1}}) {
    const int play = FindLine(run, "play 0 88200 frames=512 mode=" + std::to_string(mode), from);
    ASSERT_GE(play, from) << "mode " << mode << "\n" << Describe(run);
    const int end = FindLine(run, "play-end buffers=173 messages=" + std::to_string(messages), play);
    ASSERT_GT(end, play) << "mode " << mode << "\n" << Describe(run);
    ASSERT_LT(end + 1, static_cast<int>(run.log.size()));
    EXPECT_EQ(run.log[end + 1], "queue-dump 0 messages=0 terminator=0") << "mode " << mode << "\n" << Describe(run);
    from = end;
  }
  EXPECT_GT(FindLine(run, "play-end buffers=173 messages=9", from), from) << Describe(run);

  // Every pre-queued message carries sample 0. The controller reset for
  // channel 1: all notes off, sustain off, reset all controllers, pitch bend
  // centre (LSB 0, MSB 64). Mode 1: the volume, then the notes; at 120 BPM
  // and 44100 Hz a quarter note is 22050 samples, an eighth 11025.
  const PlayedMessage volume{0, 0, 0xB0, 7, 100};
  EXPECT_EQ(run.played, (std::vector<PlayedMessage>{volume,                                // mode 6
                                                    {0, 0, 0xB0, 123, 0},                  // mode 10
                                                    {0, 0, 0xB0, 64, 0},
                                                    {0, 0, 0xB0, 121, 0},
                                                    {0, 0, 0xE0, 0, 64},
                                                    volume,                                // mode 11
                                                    volume,                                // mode 1
                                                    {0, 0, 0x90, 60, 100},
                                                    {0, 11025, 0x80, 60, 64},
                                                    {0, 22050, 0x90, 60, 100},
                                                    {0, 33075, 0x80, 60, 64},
                                                    {0, 44100, 0x90, 60, 100},
                                                    {0, 55125, 0x80, 60, 64},
                                                    {0, 66150, 0x90, 60, 100},
                                                    {0, 77175, 0x80, 60, 64}}))
      << Show(run.played) << Describe(run);
}

// The host hands a three-row map with command 19 while a session is loaded:
// 120 BPM 4/4 for measure 0, 60 BPM 4/4 for measures 1 and 2, 240 BPM 4/4
// from measure 3. The first map after the session arrived with the project
// is not taken: the session's own map (120 BPM throughout) wins and is
// published back. The next one is taken, published back unchanged (at
// 44100 Hz and 480 ticks per quarter the host's positions are the
// plug-in's), and the session's events move to the new samples, which is
// where they play.
TEST(EndToEnd, HostTempoMapMovesTheLoadedSessionsEvents) {
  // Sample lengths of a quarter note (480 ticks) at 44100 Hz:
  //   120 BPM: 22050 (45.9375 a tick), measure 0 = 88200 samples;
  //    60 BPM: 44100 (91.875 a tick),  measures 1-2 = 352800 samples,
  //            so measure 3 starts at 88200 + 352800 = 441000;
  //   240 BPM: 11025 (22.96875 a tick).
  const char* const map =
      "# startSample measure beat tickInBeat tempoMilli num den measureOffset measureAnchor\n"
      "0      0 0 0 120000 4 4 0 0xFFFFFFFF\n"
      "88200  1 0 0  60000 4 4 0 0xFFFFFFFF\n"
      "441000 3 0 0 240000 4 4 0 0xFFFFFFFF\n"
      "0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF\n";
  // Notes in every segment; measure 1 starts at tick 1920, measure 3 at 5760.
  const std::string session =
      SessionWith({{0, 0, 60, {{0, 240}, {960, 1200}, {1920, 2160}, {4800, 5040}, {5760, 6240}, {6720, 7200}}}});
  QelhostOptions options = SessionRun(session, PreferencesRouting({1}));
  options.files.push_back({"map.txt", map});
  const QelhostRun run = RunQelhost(R"(
    load
    queue 0 8192
    load-project song.edl
    tempo-rows map.txt
    play 0 500000 frames=512 mode=1
    tempo-rows map.txt
    play 0 500000 frames=512 mode=1
    unload
  )", options);
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  EXPECT_TRUE(LinesStartingWith(run, "msgbox").empty()) << Describe(run);

  const std::string endRow =
      "tempo-row 4294967295 4294967295 4294967295 4294967295 4294967295 4294967295 4294967295 4294967295 "
      "4294967295";
  const int kept = FindLine(run, "tempo-rows \"map.txt\" rows=4");
  ASSERT_GE(kept, 0) << Describe(run);
  EXPECT_EQ(PublishedTempoRowsAfter(run, kept),
            (std::vector<std::string>{"tempo-map rows=2 ppq10=4800 offset=0",
                                      "tempo-row 0 0 0 0 120000 4 4 0 4294967295", endRow}))
      << Describe(run);
  const int taken = FindLine(run, "tempo-rows \"map.txt\" rows=4", kept + 1);
  ASSERT_GT(taken, kept) << Describe(run);
  EXPECT_EQ(PublishedTempoRowsAfter(run, taken),
            (std::vector<std::string>{
                "tempo-map rows=4 ppq10=4800 offset=0",
                "tempo-row 0 0 0 0 120000 4 4 0 4294967295",
                "tempo-row 88200 1 0 0 60000 4 4 0 4294967295",
                "tempo-row 441000 3 0 0 240000 4 4 0 4294967295",
                endRow,
            }))
      << Describe(run);

  auto note = [](uint32_t sample, bool on) {
    return on ? PlayedMessage{0, sample, 0x90, 60, 100} : PlayedMessage{0, sample, 0x80, 60, 64};
  };
  // Before: every tick at 120 BPM, 45.9375 samples a tick:
  //   0, 240, 960, 1200, 1920, 2160 -> 0, 11025, 44100, 55125, 88200, 99225
  //   4800, 5040, 5760, 6240, 6720, 7200 -> 220500, 231525, 264600, 286650, 308700, 330750
  // After, by segment:
  //   tick    0 ->      0            tick  240 ->  240 x 45.9375 = 11025
  //   tick  960 ->  44100            tick 1200 -> 1200 x 45.9375 = 55125
  //   tick 1920 ->  88200            tick 2160 -> 88200 +  240 x 91.875 = 110250
  //   tick 4800 -> 88200 + 2880 x 91.875 = 352800
  //   tick 5040 -> 88200 + 3120 x 91.875 = 374850
  //   tick 5760 -> 441000            tick 6240 -> 441000 +  480 x 22.96875 = 452025
  //   tick 6720 -> 441000 + 960 x 22.96875 = 463050
  //   tick 7200 -> 441000 + 1440 x 22.96875 = 474075
  const std::vector<PlayedMessage> expected = {
      note(0, true),      note(11025, false),  note(44100, true),  note(55125, false),
      note(88200, true),  note(99225, false),  note(220500, true), note(231525, false),
      note(264600, true), note(286650, false), note(308700, true), note(330750, false),
      note(0, true),      note(11025, false),  note(44100, true),  note(55125, false),
      note(88200, true),  note(110250, false), note(352800, true), note(374850, false),
      note(441000, true), note(452025, false), note(463050, true), note(474075, false)};
  const std::vector<PlayedMessage> notes = NotesOf(run.played);
  EXPECT_EQ(notes, expected) << Show(notes) << Describe(run);
}

// Start-up reads preferences routing output ports 1, 2, 3 to host virtual
// ports 3, 1, 2 (queues 2, 0, 1). Tracks on those ports (channels 1, 2, 3,
// notes 60, 61, 62, one quarter note each at ticks 0, 480, 960) play into
// the matching queues; queue 3 gets nothing.
TEST(EndToEnd, PreferencesRouteOutputPortsToTheirHostQueues) {
  const std::string session = SessionWith({{0, 0, 60, {{0, 240}}}, {1, 1, 61, {{480, 720}}}, {2, 2, 62, {{960, 1200}}}});
  const QelhostRun run = RunQelhost(R"(
    load
    queue 0 4096
    queue 1 4096
    queue 2 4096
    queue 3 4096
    load-project song.edl
    play 0 88200 frames=512 mode=1
    unload
  )", SessionRun(session, PreferencesRouting({3, 1, 2})));
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  EXPECT_TRUE(LinesStartingWith(run, "msgbox").empty()) << Describe(run);
  // Ticks 0, 240, 480, 720, 960, 1200 at 45.9375 samples a tick.
  const std::vector<PlayedMessage> notes = NotesOf(run.played);
  std::vector<PlayedMessage> sorted = notes;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const PlayedMessage& a, const PlayedMessage& b) { return a.sample < b.sample; });
  EXPECT_EQ(sorted, (std::vector<PlayedMessage>{{2, 0, 0x90, 60, 100},
                                                {2, 11025, 0x80, 60, 64},
                                                {0, 22050, 0x91, 61, 100},
                                                {0, 33075, 0x81, 61, 64},
                                                {1, 44100, 0x92, 62, 100},
                                                {1, 55125, 0x82, 62, 64}}))
      << Show(notes) << Describe(run);
  for (const PlayedMessage& m : run.played) EXPECT_NE(m.port, 3u) << Show(run.played);
}

}  // namespace
