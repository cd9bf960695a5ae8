// Recording under load: a producer thread plays the input driver and feeds
// the input callback as fast as it can, the input thread drains the rings,
// and the host thread starts and stops the transport over and over (with
// and without a position report between stop and start). Every message the
// callback accepted must end up accounted for: recorded into the track, or
// drained while not punched in. Also built alone under ThreadSanitizer
// (SMT_TSAN) and run by test.sh.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "recording_rig.h"

namespace {

constexpr uint32_t kMessages = 16000;  // below 2^14: each message's number fits its two data bytes
constexpr uint32_t kBurst = 1200;  // more than a ring holds: some bursts overflow it

// One round: the producer sends kMessages numbered messages while the host
// cycles the transport; returns the number of transport cycles.
uint32_t RunRound(RecordingRig& r, uint32_t& position) {
  std::atomic<bool> produced{false};
  std::atomic<uint32_t> stops{0};
  std::thread producer([&] {
    // Bursts at full speed; between bursts the producer waits (briefly) for
    // the host to stop once more, so bursts meet every part of a run.
    uint32_t seen = stops.load();
    for (uint32_t i = 0; i < kMessages; ++i) {
      r.Send(0, 0xB0, static_cast<uint8_t>(i >> 7), static_cast<uint8_t>(i & 0x7F));
      if (i % kBurst != kBurst - 1) continue;
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
      while (stops.load() == seen && std::chrono::steady_clock::now() < until) std::this_thread::yield();
      seen = stops.load();
    }
    produced.store(true);
  });
  uint32_t cycle = 0;
  do {
    SetPunchArmed(r.p, true);
    r.Start(position);
    for (int step = 0; step < 8; ++step) {
      position += 64;
      r.Report(position);
      std::this_thread::yield();
    }
    r.Stop();
    // Every third stop gets no position report before the next start.
    if (++cycle % 3 != 0) r.Report(position);
    position += 64;
    stops.fetch_add(1);
  } while (!produced.load());
  producer.join();
  SetPunchArmed(r.p, true);
  r.Start(position);
  r.Report(position + 64);
  r.Stop();
  r.Report(position + 128);
  position += 256;
  DrainInputs(r.p);  // whatever came after the last punch
  return cycle;
}

TEST(RecordingStress, EveryAcceptedMessageIsAccountedFor) {
  RecordingRig r(/*inputThread=*/true);
  uint32_t position = 1000;
  uint64_t drainedBefore = 0, recordedBefore = 0, droppedBefore = 0;
  uint32_t allCycles = 0;
  for (int32_t round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    // Each round records into its own track; the merge switch stays with the
    // input, so takes add up and nothing recorded is erased later.
    if (round > 0) DisarmTrack(r.p, round - 1);
    ASSERT_EQ(ArmTrack(r.p, round, 0), 0);
    if (round == 0) ToggleRecordSwitch(r.p, 0, kSwitchMerge);
    const uint32_t cycles = RunRound(r, position);

    const uint64_t dropped = r.p.engine.rings[0].dropped.load() - droppedBefore;
    const uint64_t drained = r.p.recording.entriesDrained.load() - drainedBefore;
    const uint64_t recorded = r.p.recording.entriesRecorded.load() - recordedBefore;
    droppedBefore += dropped;
    drainedBefore += drained;
    recordedBefore += recorded;
    EXPECT_EQ(drained + dropped, kMessages);
    EXPECT_EQ(r.p.recording.growthDrops.load(), 0u);
    EXPECT_EQ(r.Buffer(0).count, 0u);
    const EventArray& track = r.Track(round);
    ASSERT_EQ(track.count, recorded);
    allCycles += cycles;

    // Takes follow each other on the timeline and keep their arrival order,
    // so the message numbers rise along the track, each at most once.
    std::vector<bool> seen(kMessages, false);
    int64_t last = -1;
    for (uint32_t i = 0; i < track.count; ++i) {
      const SeqEvent& e = track.events[i];
      const int64_t n = (static_cast<int64_t>(e.data1) << 7) | e.data2;
      ASSERT_LT(n, int64_t{kMessages});
      ASSERT_FALSE(seen[static_cast<size_t>(n)]) << n;
      seen[static_cast<size_t>(n)] = true;
      ASSERT_GT(n, last) << "at " << i;
      last = n;
      if (i > 0) {
        ASSERT_LE(track.events[i - 1].sample, e.sample);
      }
    }
    RecordProperty("round" + std::to_string(round),
                   std::to_string(cycles) + " cycles, " + std::to_string(recorded) + " recorded, " +
                       std::to_string(drained - recorded) + " drained idle, " + std::to_string(dropped) + " dropped");
  }
  // The load did what it is for: runs came and went, and takes were recorded.
  EXPECT_GT(allCycles, 8u * 4);
  EXPECT_GT(recordedBefore, 0u);
}

}  // namespace
