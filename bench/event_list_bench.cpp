// SortTrack on a 1M-event track with 5% of its events moved, against
// std::stable_sort of the same data; RepairNotePairs at 250k, 500k and 1M
// events (linear in n).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "host/plugin.h"
#include "host/store_edits.h"
#include "model/event_list.h"
#include "model/track_store.h"

namespace {

constexpr uint32_t kSortEvents = 1000000;

struct Store {
  std::unique_ptr<Plugin> plugin = std::make_unique<Plugin>();
  Store() {
    AllocateTrackStore(plugin->store);
    ClearAllEvents(plugin->store);
  }
  ~Store() { FreeTrackStore(plugin->store); }
  void Load(const std::vector<SeqEvent>& v) {
    EventArray& a = plugin->store.tracks[0];
    EnsureCapacity(plugin->store, kListTrack, static_cast<uint32_t>(v.size()) + 1, 0, -1);
    std::memcpy(a.events, v.data(), v.size() * sizeof(SeqEvent));
    a.count = static_cast<uint32_t>(v.size());
    a.events[a.count] = kEndMarker;
  }
};

Store& TheStore() {
  static Store s;
  return s;
}

// A sorted controller stream with 5% of its events given new samples: either
// anywhere in the track (a selection moved about) or all appended at the end
// (a recording merged in, a paste).
std::vector<SeqEvent> MovedTrack(bool appended) {
  std::mt19937 rng(42);
  std::vector<SeqEvent> v(kSortEvents);
  for (uint32_t i = 0; i < kSortEvents; ++i) v[i] = SeqEvent{kEventKind, i * 40 + (i % 3), i, 0xB0, 1, 0, 0};
  const uint32_t last = v.back().sample;
  const uint32_t moved = kSortEvents / 20;
  if (appended) {
    for (uint32_t k = 0; k < moved; ++k) v[kSortEvents - moved + k].sample = rng() % last;
  } else {
    for (uint32_t k = 0; k < moved; ++k) v[rng() % kSortEvents].sample = rng() % last;
  }
  return v;
}

void BM_SortTrack(benchmark::State& state) {
  const std::vector<SeqEvent> input = MovedTrack(state.range(0) != 0);
  Store& s = TheStore();
  for (auto _ : state) {
    state.PauseTiming();
    s.Load(input);
    state.ResumeTiming();
    SortTrack(*s.plugin, 0);
    benchmark::ClobberMemory();
  }
  state.SetLabel(state.range(0) ? "5% appended" : "5% moved anywhere");
}
BENCHMARK(BM_SortTrack)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_StdStableSort(benchmark::State& state) {
  const std::vector<SeqEvent> input = MovedTrack(state.range(0) != 0);
  Store& s = TheStore();
  for (auto _ : state) {
    state.PauseTiming();
    s.Load(input);
    state.ResumeTiming();
    EventArray& a = s.plugin->store.tracks[0];
    std::stable_sort(a.events, a.events + a.count,
                     [](const SeqEvent& x, const SeqEvent& y) { return x.sample < y.sample; });
    benchmark::ClobberMemory();
  }
  state.SetLabel(state.range(0) ? "5% appended" : "5% moved anywhere");
}
BENCHMARK(BM_StdStableSort)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Notes on 16 pitches with controllers between them; every 20th note is
// re-struck without a note-off, every 50th doubled, every 97th note-off has
// no note-on: the repair inserts, swallows and removes throughout.
std::vector<SeqEvent> NoteTrack(uint32_t n) {
  std::vector<SeqEvent> v;
  v.reserve(n);
  uint32_t s = 0, k = 0;
  while (v.size() + 5 <= n) {
    const uint8_t note = static_cast<uint8_t>(48 + k % 16);
    v.push_back(SeqEvent{kEventKind, s, 0, 0x90, note, 100, 0});
    if (k % 50 == 0) v.push_back(SeqEvent{kEventKind, s, 0, 0x90, note, 100, 0});
    v.push_back(SeqEvent{kEventKind, s + 5, 0, 0xB0, 1, 64, 0});
    if (k % 20 == 0) v.push_back(SeqEvent{kEventKind, s + 100, 0, 0x90, note, 90, 0});
    v.push_back(SeqEvent{kEventKind, s + 200, 0, 0x80, note, 64, 0});
    if (k % 97 == 0) v.push_back(SeqEvent{kEventKind, s + 201, 0, 0x80, 30, 64, 0});
    s += 300;
    ++k;
  }
  return v;
}

void BM_RepairNotePairs(benchmark::State& state) {
  const std::vector<SeqEvent> input = NoteTrack(static_cast<uint32_t>(state.range(0)));
  Store& s = TheStore();
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    s.Load(input);
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    RepairNotePairs(*s.plugin, 0);
    benchmark::ClobberMemory();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  state.SetComplexityN(state.range(0));
  state.counters["ns_per_event"] =
      seconds * 1e9 / static_cast<double>(state.iterations()) / static_cast<double>(input.size());
}
BENCHMARK(BM_RepairNotePairs)->Arg(250000)->Arg(500000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

}  // namespace
