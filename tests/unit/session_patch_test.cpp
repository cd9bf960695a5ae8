// What a session load and a MIDI file import send to the outputs: every
// track's bank and program in track order, the loaded settings kept as read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_test_util.h"
#include "files/midi_import.h"
#include "files/session.h"
#include "host/host_services.h"
#include "host/store_edits.h"
#include "model/event_list.h"
#include "files_test_util.h"

namespace {

// Ports 3 and 4 are the Windows devices "Out 0" and "Out 1".
struct PatchRig {
  EngineHarness h;
  TempFolder folder;
  std::string path = folder / "patches.edl_qvx";
  TrackSettings& s = h.p.store.settings;

  PatchRig() {
    h.p.engine.outputs[3].outDevice = 0;
    h.p.engine.outputs[4].outDevice = 1;
    h.Open();
  }
  void Patch(int track, int port, int channel, int32_t bank, int32_t program) {
    s.outputPort[track] = port;
    s.channel[track] = channel;
    s.bank[track] = bank;
    s.program[track] = program;
  }
  // Saves the session, then changes every setting the file carries so that
  // only the load can bring them back.
  void SaveAndScramble() {
    ASSERT_EQ(SaveSession(h.p, path), 0);
    for (int t = 0; t < kTrackCount; ++t) Patch(t, 0, kNoChannel, kNoBank, kNoProgram);
    h.ClearDevice(0);
    h.ClearDevice(1);
    h.t.host.calls.clear();
  }
};

TEST(SessionPatches, ALoadSendsEachTracksBankAndProgramInTrackOrder) {
  PatchRig r;
  r.Patch(9, 3, 2, 1, 3);         // bank 1: MSB 0, LSB 1; program 3
  r.Patch(2, 3, 4, kNoBank, 7);   // program only
  r.Patch(5, 3, 2, 300, 12);      // bank 300 = 2 x 128 + 44; same port and channel as track 9
  r.Patch(11, 4, 0, 129, kNoProgram);  // bank only, on the other device
  r.Patch(7, 3, kNoChannel, 5, 4);     // no channel: nothing
  r.Patch(8, 6, 1, 5, 4);              // port 6 has no device: nothing
  r.Patch(12, 3, 5, kNoBank, kNoProgram);  // nothing to send
  r.SaveAndScramble();

  ASSERT_EQ(LoadSession(r.h.p, r.path), 0);
  EXPECT_EQ(r.h.Bytes(0),
            "C407"                // track 2
            "B20002" "B2202C" "C20C"  // track 5
            "B20000" "B22001" "C203");  // track 9
  EXPECT_EQ(r.h.Bytes(1), "B00001" "B02001");  // track 11
  // Two tracks on one port and channel both keep what the file says.
  EXPECT_EQ(r.s.bank[5], 300);
  EXPECT_EQ(r.s.program[5], 12);
  EXPECT_EQ(r.s.bank[9], 1);
  EXPECT_EQ(r.s.program[9], 3);
  EXPECT_EQ(r.s.program[7], 4);
  EXPECT_TRUE(r.h.p.host.sessionPresent);
  EXPECT_EQ(r.h.t.host.CountCalls(kSvcSessionChanged), 1);
}

TEST(SessionPatches, ASessionWithoutRoutedTracksSendsNothing) {
  PatchRig r;
  r.Patch(0, 3, kNoChannel, 3, 4);
  r.SaveAndScramble();
  ASSERT_EQ(LoadSession(r.h.p, r.path), 0);
  EXPECT_EQ(r.h.Bytes(0), "");
  EXPECT_EQ(r.h.t.host.CountCalls(kSvcSessionChanged), 0);
}

TEST(SessionPatches, AFailedLoadSendsNothingAndKeepsTheSession) {
  PatchRig r;
  r.Patch(1, 3, 0, kNoBank, 9);
  ASSERT_EQ(SaveSession(r.h.p, r.path), 0);
  std::vector<uint8_t> bytes = ReadAll(r.path);
  bytes.resize(bytes.size() / 2);  // cut in the middle
  WriteAll(r.path, bytes);
  const std::string missing = r.folder / "missing.edl_qvx";
  for (const std::string& path : {r.path, missing}) {
    r.h.ClearDevice(0);
    EXPECT_EQ(LoadSession(r.h.p, path), 1) << path;
    EXPECT_EQ(r.h.Bytes(0), "") << path;
    EXPECT_EQ(r.s.program[1], 9) << path;
  }
}

TEST(SessionPatches, AMidiFileImportSendsThePatchesItRead) {
  PatchRig r;
  r.h.p.engine.outputs[0].outDevice = 0;  // imported tracks play on port 0
  r.h.Open();
  r.h.ClearDevice(0);
  // Format 1: a conductor and two chunks on channel 1, which land in
  // store tracks 0 and 1.
  std::vector<uint8_t> f = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 3, 0x01, 0xE0};
  auto chunk = [&f](std::vector<uint8_t> events) {
    const auto n = static_cast<uint32_t>(events.size());
    f.insert(f.end(), {'M', 'T', 'r', 'k', 0, 0, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
    f.insert(f.end(), events.begin(), events.end());
  };
  chunk({0x00, 0xFF, 0x2F, 0x00});
  chunk({0x00, 0xB0, 0x00, 0x01,   // bank MSB 1
         0x00, 0xB0, 0x20, 0x05,   // bank LSB 5: bank 133
         0x00, 0xC0, 0x0A,         // program 10
         0x00, 0x90, 0x3C, 0x64, 0x60, 0x80, 0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00});
  chunk({0x00, 0xC0, 0x14,         // program 20, same port and channel
         0x00, 0x90, 0x40, 0x64, 0x60, 0x80, 0x40, 0x40, 0x00, 0xFF, 0x2F, 0x00});
  ASSERT_EQ(ImportMidiBytes(r.h.p, f.data(), f.size()), SessionLoadResult::kOk);
  EXPECT_EQ(r.h.Bytes(0), "B00001" "B02005" "C00A" "C014");
  EXPECT_EQ(r.s.bank[0], 133);
  EXPECT_EQ(r.s.program[1], 20);

  // A file that does not parse sends nothing.
  r.h.ClearDevice(0);
  f[0] = 'X';
  EXPECT_EQ(ImportMidiBytes(r.h.p, f.data(), f.size()), SessionLoadResult::kFormat);
  EXPECT_EQ(r.h.Bytes(0), "");
}

// A load takes already paired tracks as they stand and repairs only the
// others; either way a track ends exactly as the repair leaves the stored
// events (with the temporary flag cleared).
struct PairCase {
  const char* name;
  std::vector<SeqEvent> events;
};

TEST(SessionLoadPairs, EveryTrackEndsAsTheRepairLeavesIt) {
  const std::vector<PairCase> cases = {
      {"paired, flags carried", {Ev(0, 0, 0x90, 60, 100, 2), Ev(10, 0, 0x80, 60, 64, 2), Ev(10, 0, 0xB0, 1, 5)}},
      {"note-off flags differ", {Ev(0, 0, 0x90, 60, 100, 2), Ev(10, 0, 0x80, 60, 64, 0)}},
      {"temporary flag", {Ev(0, 0, 0x90, 60, 100, 0x81), Ev(10, 0, 0x80, 60, 64, 0x81)}},
      {"re-strike", {Ev(0, 0, 0x90, 60, 100), Ev(5, 0, 0x90, 60, 90), Ev(10, 0, 0x80, 60, 64)}},
      {"re-strike at one sample", {Ev(0, 0, 0x90, 60, 100), Ev(0, 0, 0x90, 60, 90), Ev(10, 0, 0x80, 60, 64)}},
      {"orphan note-off", {Ev(0, 0, 0x80, 61, 64), Ev(3, 0, 0x90, 60, 100, 1), Ev(9, 0, 0x80, 60, 64)}},
      {"note left sounding", {Ev(0, 0, 0x90, 60, 100, 1), Ev(4, 0, 0xE0, 0, 64)}},
      {"break late", {Ev(0, 0, 0x90, 60, 100, 1), Ev(4, 0, 0x80, 60, 64, 0), Ev(6, 0, 0x80, 60, 64, 3),
                      Ev(8, 0, 0x90, 62, 100, 3), Ev(9, 0, 0x80, 62, 64, 0)}},
  };
  TestPlugin saved;
  saved.Init();
  TestPlugin expected;
  expected.Init();
  for (size_t c = 0; c < cases.size(); ++c) {
    const auto t = static_cast<int32_t>(c);
    for (TestPlugin* tp : {&saved, &expected}) {
      for (const SeqEvent& e : cases[c].events) ASSERT_EQ(AppendEvent(tp->p.store, t, e), 0);
    }
    EventArray& a = expected.p.store.tracks[t];
    for (uint32_t i = 0; i < a.count; ++i) a.events[i].flags &= static_cast<uint8_t>(~kFlagTemporary);
    RepairNotePairs(expected.p, t);
  }
  TempFolder folder;
  const std::string path = folder / "pairs.edl_qvx";
  ASSERT_EQ(SaveSession(saved.p, path), 0);
  TestPlugin loaded;
  loaded.Init();
  ASSERT_EQ(LoadSession(loaded.p, path), 0);
  for (size_t c = 0; c < cases.size(); ++c) {
    const EventArray& want = expected.p.store.tracks[c];
    const EventArray& got = loaded.p.store.tracks[c];
    ASSERT_EQ(got.count, want.count) << cases[c].name;
    for (uint32_t i = 0; i <= want.count; ++i)  // the end marker included
      EXPECT_EQ(std::memcmp(&got.events[i], &want.events[i], sizeof(SeqEvent)), 0) << cases[c].name << " event " << i;
  }
}

}  // namespace
