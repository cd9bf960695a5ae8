// The recording merge at the stop: a 10k-event take merged into a track of
// 1M events, reported as a ratio to one pass over that track (a read of
// every event). Two variants: the punched range replaced, and merge mode.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/recording.h"
#include "host/plugin.h"

namespace {

constexpr uint32_t kTrackEvents = 1000000;
constexpr uint32_t kTakeEvents = 10000;
constexpr uint32_t kSpacing = 40;  // samples between events

// A track of notes and controllers, 40 samples apart: per four events a
// note-on, its note-off, and two controllers.
std::vector<SeqEvent> MakeTrack() {
  std::vector<SeqEvent> events(kTrackEvents);
  for (uint32_t i = 0; i < kTrackEvents; ++i) {
    const uint32_t sample = i * kSpacing;
    const uint8_t note = static_cast<uint8_t>(36 + (i / 4) % 48);
    switch (i % 4) {
      case 0: events[i] = SeqEvent{kEventKind, sample, 0, 0x90, note, 100, 0}; break;
      case 1: events[i] = SeqEvent{kEventKind, sample, 0, 0x80, note, 64, 0}; break;
      case 2: events[i] = SeqEvent{kEventKind, sample, 0, 0xB0, 1, static_cast<uint8_t>(i & 0x7F), 0}; break;
      default: events[i] = SeqEvent{kEventKind, sample, 0, 0xB0, 7, 100, 0}; break;
    }
  }
  return events;
}

// The take: notes in the middle of the track, recorded 20 samples apart.
std::vector<SeqEvent> MakeTake(uint32_t punchIn) {
  std::vector<SeqEvent> take(kTakeEvents);
  for (uint32_t i = 0; i < kTakeEvents; ++i) {
    const uint8_t note = static_cast<uint8_t>(60 + (i / 2) % 12);
    take[i] = SeqEvent{kEventKind, punchIn + 5 + i * 20, 0, static_cast<uint8_t>(i % 2 == 0 ? 0x90 : 0x80), note,
                       i % 2 == 0 ? uint8_t{90} : uint8_t{0}, 0};
  }
  return take;
}

void Load(Plugin& p, const std::vector<SeqEvent>& track, const std::vector<SeqEvent>& take, uint32_t punchIn,
          uint32_t punchOut, bool merge) {
  EventArray& a = p.store.tracks[0];
  EnsureCapacity(p.store, kListTrack, static_cast<uint32_t>(track.size() + take.size() + 64), 0, -1);
  std::memcpy(a.events, track.data(), track.size() * sizeof(SeqEvent));
  a.count = static_cast<uint32_t>(track.size());
  a.events[a.count] = kEndMarker;
  EventArray& b = p.store.recordBuffers[0];
  EnsureCapacity(p.store, kListRecordBuffer, static_cast<uint32_t>(take.size() + 2), -1, 0);
  std::memcpy(b.events, take.data(), take.size() * sizeof(SeqEvent));
  b.count = static_cast<uint32_t>(take.size());
  b.events[b.count] = kEndMarker;
  PendingTake& job = p.recording.take;
  job = PendingTake{};
  job.inputs[0] = TakeInput{true, 0, merge, false};
  job.punchIn = punchIn;
  job.punchOut = punchOut;
  p.recording.takePending.store(true);
}

// One pass over the track: every event read once.
uint64_t OnePass(const EventArray& a) {
  uint64_t sum = 0;
  for (uint32_t i = 0; i < a.count; ++i) sum += a.events[i].sample + a.events[i].status;
  return sum;
}

void BM_MergeTakeIntoLargeTrack(benchmark::State& state) {
  const bool merge = state.range(0) != 0;
  auto plugin = std::make_unique<Plugin>();
  Plugin& p = *plugin;
  SetTrackDefaults(p.store);
  AllocateTrackStore(p.store);
  const std::vector<SeqEvent> track = MakeTrack();
  const uint32_t punchIn = (kTrackEvents / 2) * kSpacing;
  const uint32_t punchOut = punchIn + kTakeEvents * 20 + 10;
  const std::vector<SeqEvent> take = MakeTake(punchIn);
  double mergeSeconds = 0, passSeconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Load(p, track, take, punchIn, punchOut, merge);
    auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(OnePass(p.store.tracks[0]));
    auto t1 = std::chrono::steady_clock::now();
    passSeconds += std::chrono::duration<double>(t1 - t0).count();
    state.ResumeTiming();
    t0 = std::chrono::steady_clock::now();
    MergePendingTake(p);
    t1 = std::chrono::steady_clock::now();
    mergeSeconds += std::chrono::duration<double>(t1 - t0).count();
    benchmark::DoNotOptimize(p.store.tracks[0].events);
  }
  state.counters["ratio_to_one_pass"] = passSeconds > 0 ? mergeSeconds / passSeconds : 0;
  state.counters["track_events"] = static_cast<double>(p.store.tracks[0].count);
  FreeTrackStore(p.store);
}
BENCHMARK(BM_MergeTakeIntoLargeTrack)->Arg(0)->Arg(1)->ArgNames({"merge"})->Unit(benchmark::kMillisecond);

}  // namespace
