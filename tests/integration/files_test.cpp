// Session files with the host's project under Wine: command 10 loads the
// session named by the preset block from beside the project, 406 names it,
// 11 saves it again byte for byte; a project whose session does not load
// leaves nothing for a later save to overwrite.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <tuple>
#include <memory>
#include <string>
#include <vector>

#include "files/file_io.h"
#include "files/midi_export.h"
#include "files/preferences.h"
#include "files/session.h"
#include "files/session_format.h"
#include "host/plugin.h"
#include "model/track_store.h"
#include "qelhost_harness.h"
#include "timebase/tempo_map.h"
#include "timebase/tempo_refresh.h"

namespace {

namespace fs = std::filesystem;

// A session built with the core library natively: three tracks on channels
// 1, 2 and 10, two tempo entries, markers.
std::string SessionBytes() {
  auto p = std::make_unique<Plugin>();
  SetTrackDefaults(p->store);
  AllocateTrackStore(p->store);
  TrackSettings& s = p->store.settings;
  for (int t = 0; t < 3; ++t) {
    s.channel[t] = t == 2 ? 9 : t;
    s.outputPort[t] = t;
    s.program[t] = 10 * t;
    s.velocityScale[t] = t == 1 ? 32 : 64;  // track 2 plays at half velocity
    std::snprintf(s.name[t], 64, "Track %d", t + 1);
    for (uint32_t k = 0; k < 16; ++k) {
      AppendEvent(p->store, t, SeqEvent{kEventKind, 0, k * 480, 0x90, static_cast<uint8_t>(60 + t), 100, 0});
      AppendEvent(p->store, t, SeqEvent{kEventKind, 0, k * 480 + 240, 0x80, static_cast<uint8_t>(60 + t), 64, 0});
    }
  }
  TimeState& ts = p->time;
  ts.map.rows[1] = ts.map.rows[0];
  ts.map.rows[1].startTick = 3840;
  ts.map.rows[1].tempo = 90.0;
  TerminateTempoMap(ts.map, 2);
  RecordArray<Marker>& m = p->store.markers;
  Marker marker{kMarkerKind, 0, 3840, {}};
  std::strcpy(marker.text, "Slower");
  m.items[0] = marker;
  std::memset(&m.items[1], 0xFF, sizeof(Marker));
  m.count = 1;
  RebuildAndRefresh(*p);
  SessionImage image;
  CaptureSession(*p, image);
  const std::vector<uint8_t> bytes = EncodeSession(image);
  FreeTrackStore(p->store);
  return std::string(bytes.begin(), bytes.end());
}

// The notes a session's tracks play, as the played log writes them: host
// port (track port p routed to host port p), sample, status with the
// channel, note, velocity after the track's scale.
std::vector<PlayedMessage> ExpectedNotes(const std::string& sessionBytes) {
  SessionImage image;
  std::vector<PlayedMessage> notes;
  if (DecodeSession(reinterpret_cast<const uint8_t*>(sessionBytes.data()), sessionBytes.size(), image) !=
      SessionError::kOk)
    return notes;
  for (int t = 0; t < kTrackCount; ++t) {
    if (image.channel[t] < 0) continue;
    for (const SeqEvent& e : image.events[t]) {
      if (e.status != 0x90 && e.status != 0x80) continue;
      const uint8_t velocity = e.status == 0x90 ? ScaledVelocity(image.velocityScale[t], e.data2) : e.data2;
      notes.push_back({static_cast<uint32_t>(image.outputPort[t]), e.sample,
                       static_cast<uint32_t>(e.status | image.channel[t]), e.data1, velocity});
    }
  }
  return notes;
}

// Preferences routing output port p to host virtual port p.
std::string RoutingPreferences() {
  PreferenceValues v;
  for (uint32_t p = 0; p < kPrefPortCount; ++p) v.outDevice[p] = p < 16 ? static_cast<int32_t>(100 + p) : -1;
  return PreferencesFileBytes(v);
}

TEST(SessionFiles, ProjectLoadNameAndSaveUnderWine) {
  const std::string session = SessionBytes();
  QelhostOptions options;
  options.files = {{"song.edl_qvx", session}, {"song.edl", PresetBlock("C:\\elsewhere\\song.edl_qvx")}};
  const QelhostRun run = RunQelhost(R"(
    load
    load-project song.edl
    cmd 406
    save-project saved.edl
    cmd 406
    unload
    load
    load-project saved.edl
    save-project again.edl
    unload
  )", options);
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  EXPECT_TRUE(LinesStartingWith(run, "msgbox \"").empty()) << Describe(run);
  // 406 after a project load: the session stays the project's, named by the
  // host's project path + "_qvx"; after the save the written file is the
  // session path (the host passes path-restore 0).
  const std::vector<std::string> names = LinesStartingWith(run, "cmd-text");
  ASSERT_EQ(names.size(), 2u) << Describe(run);
  EXPECT_NE(names[0].find("song.edl_qvx\""), std::string::npos) << names[0];
  EXPECT_NE(names[1].find("saved.edl_qvx\""), std::string::npos) << names[1];
  const std::string saved = ReadWorkFile(run, "saved.edl_qvx");
  EXPECT_EQ(saved.size(), session.size());
  EXPECT_TRUE(saved == session) << "the saved session differs from the loaded one";
  EXPECT_TRUE(ReadWorkFile(run, "again.edl_qvx") == session);
  const std::string block = ReadWorkFile(run, "saved.edl");
  ASSERT_GT(block.size(), 53u);
  EXPECT_EQ(block.compare(0, 31, kPresetBlockMagic), 0);
  EXPECT_NE(block.find("saved.edl_qvx"), std::string::npos);
}

TEST(SessionFiles, FailedProjectLoadShowsTheMessageAndSavesNothing) {
  std::string damaged = SessionBytes();
  damaged[256] = 'x';  // the "SESSION FORMAT " tag
  QelhostOptions options;
  options.files = {{"bad.edl_qvx", damaged}, {"bad.edl", PresetBlock("bad.edl_qvx")},
                   {"gone.edl", PresetBlock("gone.edl_qvx")}};
  const QelhostRun run = RunQelhost(R"(
    load
    load-project bad.edl
    save-project bad.edl
    load-project gone.edl
    cmd 406
    unload
  )", options);
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  const std::vector<std::string> boxes = LinesStartingWith(run, "msgbox \"");
  ASSERT_EQ(boxes.size(), 2u) << Describe(run);
  EXPECT_EQ(boxes[0], "msgbox \"WARNING!\" " + Quoted("Midi Tessarin Incorrect File Format!"));
  EXPECT_EQ(boxes[1], "msgbox \"WARNING!\" " +
                          Quoted("Midi Tessarin Trouble Opening File!\n(File Possibly No Longer Exists)"));
  const std::vector<std::string> saves = LinesStartingWith(run, "project-saved");
  ASSERT_EQ(saves.size(), 1u) << Describe(run);
  EXPECT_EQ(saves[0].substr(saves[0].size() - 8), " bytes=0") << saves[0];
  // No preset block, and the damaged file is as it was.
  EXPECT_TRUE(ReadWorkFile(run, "bad.edl_qvx") == damaged);
  EXPECT_TRUE(LinesStartingWith(run, "cmd-text").empty()) << "406 answers an empty text\n" << Describe(run);
}

// Command 11 over a session file the system marks read-only: the save shows
// the write message, the old file stays byte for byte and read-only, and
// nothing is left beside it (no set-aside ".old", no temporary). A second
// save fails the same way, so no leftover of the first stands in its way;
// a save under another name writes the session whole.
TEST(SessionFiles, SaveOverAReadOnlySessionKeepsItAndLeavesNothingBehind) {
  const std::string session = SessionBytes();
  const std::string locked = "an older session the user protected";
  QelhostOptions options;
  options.files = {{"song.edl_qvx", session}, {"song.edl", PresetBlock("song.edl_qvx")},
                   {"locked.edl_qvx", locked}};
  options.readOnlyFiles = {"locked.edl_qvx"};
  const QelhostRun run = RunQelhost(R"(
    load
    load-project song.edl
    save-project locked.edl
    save-project locked.edl
    save-project free.edl
    unload
  )", options);
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  const std::string writeBox = "msgbox \"WARNING!\" " + Quoted(kTroubleWritingText);
  EXPECT_EQ(LinesStartingWith(run, "msgbox \""), (std::vector<std::string>{writeBox, writeBox})) << Describe(run);
  EXPECT_TRUE(ReadWorkFile(run, "locked.edl_qvx") == locked) << "the read-only session was changed";
  const fs::perms perms = fs::status(run.workDir / "locked.edl_qvx").permissions();
  EXPECT_EQ(perms & fs::perms::owner_write, fs::perms::none) << "the read-only session became writable";
  EXPECT_TRUE(ReadWorkFile(run, "free.edl_qvx") == session);
  // What the run wrote beside the sessions: the project files and the
  // host's own outputs, nothing else.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(run.workDir))
    if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  const std::vector<std::string> expected = {"free.edl",   "free.edl_qvx", "host.log",     "locked.edl",
                                             "locked.edl_qvx", "played.csv", "script.qhs", "song.edl",
                                             "song.edl_qvx",   "stderr.txt", "stdout.txt"};
  EXPECT_EQ(names, expected);
}

// Output ports 0-2 routed to host ports 0-2 by the preferences beside the
// plug-in: every note of the loaded session reaches its host queue with its
// exact sample, its channel in the status and its velocity after the
// track's scale.
TEST(SessionFiles, PlaysWhatTheLoadedSessionHolds) {
  const std::string session = SessionBytes();
  QelhostOptions options;
  options.files = {{"song.edl_qvx", session}, {"song.edl", PresetBlock("song.edl_qvx")},
                   {"bin/Studio_Midi_Tessarin.prf", RoutingPreferences()}};
  std::string script = "load\n";
  for (int i = 0; i < 16; ++i) script += "queue " + std::to_string(i) + " 65536\n";
  script += "load-project song.edl\nplay 0 400000 frames=512 mode=1\nunload\n";
  const QelhostRun run = RunQelhost(script, options);
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  std::vector<PlayedMessage> notes;
  for (const PlayedMessage& m : run.played)
    if ((m.status & 0xE0) == 0x80) notes.push_back(m);
  std::vector<PlayedMessage> expected = ExpectedNotes(session);
  auto order = [](const PlayedMessage& a, const PlayedMessage& b) {
    return std::tie(a.port, a.sample, a.status, a.data1) < std::tie(b.port, b.sample, b.status, b.data1);
  };
  std::sort(notes.begin(), notes.end(), order);
  std::sort(expected.begin(), expected.end(), order);
  ASSERT_EQ(notes.size(), expected.size()) << Describe(run);
  EXPECT_TRUE(notes == expected);
}

}  // namespace
