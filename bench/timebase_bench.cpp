// RefreshEventSamples over a heavy session: 128 tracks of 100k events each
// under a 100-row tempo map, as nanoseconds per event and as a multiple of
// one memcpy pass over the same bytes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "host/plugin.h"
#include "model/track_store.h"
#include "timebase/tempo_map.h"
#include "timebase/tempo_refresh.h"

namespace {

// Times bulk and single tick/sample conversions against one large synthetic session that the
// benchmarks share. TheSession builds it on first use, ahead of the timed loop of whichever
// benchmark asks first, and later ones reuse it in the state earlier runs left it. The two refresh
// benchmarks keep their own clock totals to derive per-event counters; the random-access one
// relies on the library's timing alone.
constexpr uint32_t kEventsPerTrack = 100000;
constexpr uint32_t kMapRows = 100;

struct Session {
  std::unique_ptr<Plugin> plugin = std::make_unique<Plugin>();
  uint64_t events = 0;

  Session() {
    Plugin& p = *plugin;
    AllocateTrackStore(p.store);
    ClearAllEvents(p.store);
    // 100 rows two measures apart, tempos and meters varying.
    TempoCursor c = p.time.cursor;
    const uint32_t meters[3][2] = {{4, 4}, {3, 4}, {6, 8}};
    // Starts at 1, so the loop sets 99 entries and leaves tick 0 alone. For i = 6 the tempo is 60
    // + 222 % 200 + 0.75 = 82.75 and the meter is 4/4, since 6 % 3 = 0.
    for (uint32_t i = 1; i < kMapRows; ++i) {
      c.tempo = 60.0 + (i * 37 % 200) + 0.125 * (i % 7);
      c.numerator = meters[i % 3][0];
      c.denominator = meters[i % 3][1];
      SetTempoEntry(p.time, i * 3840, false, c);
    }
    // Events spread over the whole map and a little beyond its last row.
    const uint32_t span = kMapRows * 3840 + 20000;
    for (int t = 0; t < kTrackCount; ++t) {
      EventArray& a = p.store.tracks[t];
      // The extra slot holds the end marker written after the last event.
      EnsureCapacity(p.store, kListTrack, kEventsPerTrack + 1, t, -1);
      for (uint32_t i = 0; i < kEventsPerTrack; ++i) {
        // The product needs 64 bits: 99999 * 404000 is about 4.04e10. The division then gives
        // ticks from 0 to 403995 in rising order, and t % 5 shifts a whole track by up to 4 ticks.
        const uint32_t tick = static_cast<uint32_t>(static_cast<uint64_t>(i) * span / kEventsPerTrack) + (t % 5);
        a.events[i] = SeqEvent{kEventKind, 0, tick, 0xB0, 1, static_cast<uint8_t>(i & 0x7F), 0};
      }
      a.count = kEventsPerTrack;
      a.events[kEventsPerTrack] = kEndMarker;
      events += kEventsPerTrack;
    }
  }
  // Runs before the plugin member is destroyed, so the store still exists here.
  ~Session() { FreeTrackStore(plugin->store); }
};

Session& TheSession() {
  static Session s;
  return s;
}

// Seconds of one memcpy pass over every track's events (best of five).
double MemcpySeconds(Session& s) {
  // The vector zero-fills its elements, so the destination memory has been written before the
  // first timed round.
  std::vector<SeqEvent> scratch(s.events);
  double best = 1e9;
  for (int round = 0; round < 5; ++round) {
    const auto t0 = std::chrono::steady_clock::now();
    SeqEvent* out = scratch.data();
    for (int t = 0; t < kTrackCount; ++t) {
      const EventArray& a = s.plugin->store.tracks[t];
      std::memcpy(out, a.events, a.count * sizeof(SeqEvent));
      out += a.count;
    }
    benchmark::DoNotOptimize(scratch.data());
    benchmark::ClobberMemory();
    const double sec = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (sec < best) best = sec;
  }
  return best;
}

void BM_RefreshEventSamples(benchmark::State& state) {
  Session& s = TheSession();
  // Taken outside the loop, so the baseline does not enter the refresh total.
  const double memcpySec = MemcpySeconds(s);
  double total = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    RefreshEventSamples(*s.plugin);
    benchmark::ClobberMemory();
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  const double perPass = total / static_cast<double>(state.iterations());
  state.counters["events"] = static_cast<double>(s.events);
  state.counters["ns_per_event"] = perPass * 1e9 / static_cast<double>(s.events);
  state.counters["memcpy_ns_per_event"] = memcpySec * 1e9 / static_cast<double>(s.events);
  state.counters["ratio_to_memcpy"] = perPass / memcpySec;
}
BENCHMARK(BM_RefreshEventSamples)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_RefreshEventTicks(benchmark::State& state) {
  Session& s = TheSession();
  double seconds = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    RefreshEventTicks(*s.plugin, -1);
    benchmark::ClobberMemory();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  state.counters["ns_per_event"] =
      seconds * 1e9 / static_cast<double>(state.iterations()) / static_cast<double>(s.events);
}
BENCHMARK(BM_RefreshEventTicks)->Unit(benchmark::kMillisecond)->Iterations(5);

// Random-access conversions on the shared cursor (the per-event callers).
void BM_TickToSampleRandom(benchmark::State& state) {
  Session& s = TheSession();
  uint32_t x = 12345, sum = 0;
  for (auto _ : state) {
    // Unsigned wraparound keeps this generator well defined; the modulo below then yields ticks 0
    // to 383999, so lookups jump both ways across the map.
    x = x * 1664525u + 1013904223u;
    sum += TickToSample(s.plugin->time, x % (kMapRows * 3840));
  }
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_TickToSampleRandom);

}  // namespace
