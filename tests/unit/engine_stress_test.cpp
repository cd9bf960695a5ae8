// Session commands against a running transport: the host's engine thread
// fills buffers and reports positions without pause while its window thread
// loads projects, clears the session, changes the sample rate and the
// resolution, and imports a MIDI file, all of which replace or rewrite the
// event arrays that playback reads. Nothing may race (also built alone
// under ThreadSanitizer, SMT_TSAN, and run by test.sh), every fill leaves a
// sorted, terminated queue, and the run plays the last session loaded.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "engine_saved_project.h"
#include "engine_test_util.h"
#include "files/midi_import.h"

namespace {

std::vector<SeqEvent> DenseTrack(uint32_t notes) {
  std::vector<SeqEvent> events;
  for (uint32_t i = 0; i < notes; ++i) {
    const uint32_t at = i * 97;
    events.push_back(SeqEvent{kEventKind, at, 0, 0xB0, 1, static_cast<uint8_t>(i & 0x7F), 0});
    events.push_back(SeqEvent{kEventKind, at + 1, 0, 0x90, static_cast<uint8_t>(36 + i % 48), 100, 0});
    events.push_back(SeqEvent{kEventKind, at + 90, 0, 0x80, static_cast<uint8_t>(36 + i % 48), 64, 0});
  }
  return events;
}

// A format-0 file, 480 ticks a quarter, with a few hundred notes.
std::vector<uint8_t> MidiFile() {
  std::vector<uint8_t> track;
  for (int i = 0; i < 300; ++i) {
    const uint8_t note = static_cast<uint8_t>(40 + i % 30);
    for (uint8_t b : {uint8_t{0x00}, uint8_t{0x90}, note, uint8_t{0x64}, uint8_t{0x30}, uint8_t{0x80}, note,
                      uint8_t{0x40}})
      track.push_back(b);
  }
  for (uint8_t b : {uint8_t{0x00}, uint8_t{0xFF}, uint8_t{0x2F}, uint8_t{0x00}}) track.push_back(b);
  std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k'};
  const auto n = static_cast<uint32_t>(track.size());
  for (int shift : {24, 16, 8, 0}) file.push_back(static_cast<uint8_t>(n >> shift));
  file.insert(file.end(), track.begin(), track.end());
  return file;
}

TEST(SessionStress, CommandsThatRewriteTheSessionNeverRaceTheEngineThread) {
  SavedProject small(DenseTrack(40), 2);
  SavedProject large(DenseTrack(3000), 8);
  const std::vector<uint8_t> smf = MidiFile();
  EngineHarness h;
  h.Register(0, 8192);
  h.Register(1, 8192);
  h.p.engine.outputs[0].outDevice = kFirstVirtualDevice;      // output port 0: host port 0
  h.p.engine.outputs[1].outDevice = kFirstVirtualDevice + 1;  // output port 1: host port 1
  small.LoadInto(h.t);
  ASSERT_EQ(h.t.record().cmdValue3, 0u);
  h.Start(0);

  std::atomic<bool> done{false};
  std::atomic<uint32_t> fills{0};
  std::atomic<uint32_t> unsorted{0};
  std::thread engine([&] {
    uint32_t position = 0;
    while (!done.load()) {
      for (int port : {0, 1}) {
        // The queue is read as the fill left it: the plug-in may queue
        // between fills (publishing each message whole for a host that reads
        // meanwhile), so the read is made under its queue lock.
        std::vector<QMsg> q;
        {
          LockGuard queue(h.p.locks.queue);
          h.Fill(port, position, 256);
          q = h.Queue(port);
        }
        for (size_t i = 1; i < q.size(); ++i) unsorted += q[i - 1].sample > q[i].sample;
      }
      h.Position(position);
      position = (position + 257) % 200000;  // with a loop back now and then
      fills.fetch_add(1);
    }
  });
  for (int round = 0; round < 12; ++round) {
    (round % 2 == 0 ? large : small).LoadInto(h.t);
    EXPECT_EQ(h.t.record().cmdValue3, 0u);
    h.t.record().cmdValue1 = round % 2 == 0 ? 48000 : 44100;
    h.t.Command(kCmdSampleRate);
    h.t.record().hostPpqTimes10 = round % 2 == 0 ? 9600 : 4800;
    h.t.Command(kCmdHostTimeBase);
    if (round % 3 == 0) {
      EXPECT_EQ(ImportMidiBytes(h.p, smf.data(), smf.size()), SessionLoadResult::kOk);
    }
    if (round % 4 == 1) {
      h.t.record().cmdValue2 = 0;
      h.t.Command(kCmdClearSession);
    }
  }
  large.LoadInto(h.t);
  const uint32_t before = fills.load();
  while (fills.load() < before + 50) std::this_thread::yield();
  done.store(true);
  engine.join();
  EXPECT_EQ(unsorted.load(), 0u);

  // The run plays the session loaded last: its first track's notes come on
  // port 0 (channel 0) at the positions filled from here.
  h.Fill(0, 5000, 512);
  bool noteOn = false;
  for (const QMsg& m : h.Queue(0)) noteOn = noteOn || (m.status == 0x90 && m.sample >= 5000);
  EXPECT_TRUE(noteOn);
  h.Stop();
}

}  // namespace
