// Insert measures over a heavy session: 128 tracks x 100k events on a
// 100-row tempo map, every event at or after the insertion point moved (one
// note per track held across it, so the stable merge runs), reported per
// event and as a ratio to one read-modify-write pass over the same events.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>

#include "../tests/unit/test_plugin.h"
#include "model/track_store.h"
#include "timebase/meter_commands.h"
#include "timebase/tempo_map.h"
#include "timebase/tempo_refresh.h"

namespace {

constexpr uint32_t kEventsPerTrack = 100000;
constexpr uint32_t kTickStep = 12;  // 100k events span 1.2M ticks, 625 measures

struct Session {
  TestPlugin t;
  Session() {
    t.Init();
    Plugin& p = t.p;
    // 99 tempo entries, one every 6 measures, between 90 and 150 BPM.
    for (uint32_t k = 1; k < 100; ++k) {
      TempoCursor c = p.time.cursor;
      LoadSegment(p.time, 0, c);
      c.tempo = 90.0 + static_cast<double>((k * 37) % 61);
      SetTempoEntry(p.time, k * 6 * 1920, false, c);
    }
    for (int track = 0; track < kTrackCount; ++track) {
      EnsureCapacity(p.store, kListTrack, kEventsPerTrack + 2, track, 0);
      EventArray& a = p.store.tracks[track];
      uint32_t n = 0;
      auto add = [&](uint32_t tick, uint8_t status, uint8_t d1, uint8_t d2) {
        a.events[n++] = SeqEvent{kEventKind, EventSampleFromTick(p, tick), tick, status, d1, d2, 0};
      };
      // A pad held from tick 0 across the insertion point (measure 1).
      add(0, 0x90, 36, 90);
      for (uint32_t i = 1; n + 1 < kEventsPerTrack; ++i) {
        const uint32_t tick = i * kTickStep;
        if (tick == 40000) add(tick, 0x80, 36, 64);
        switch (i % 4) {
          case 0: add(tick, 0x90, static_cast<uint8_t>(48 + i % 24), 100); break;
          case 2: add(tick, 0x80, static_cast<uint8_t>(48 + (i - 2) % 24), 64); break;
          default: add(tick, 0xB0, 1, static_cast<uint8_t>(i % 128)); break;
        }
      }
      a.count = n;
      a.events[n] = kEndMarker;
    }
    p.host.nowPosition = 100000;  // measure 1
  }
};

// One pass that reads and writes every event (the floor for any operation
// that moves them all).
void OnePass(Plugin& p, uint32_t deltaTicks) {
  for (int track = 0; track < kTrackCount; ++track) {
    EventArray& a = p.store.tracks[track];
    for (uint32_t i = 0; i < a.count; ++i) {
      a.events[i].tick += deltaTicks;
      a.events[i].sample += deltaTicks;
    }
  }
  benchmark::ClobberMemory();
}

void BM_InsertMeasures128x100k(benchmark::State& state) {
  static std::unique_ptr<Session> session;
  if (!session) session = std::make_unique<Session>();
  Plugin& p = session->t.p;
  const double events = static_cast<double>(kTrackCount) * kEventsPerTrack;
  double insertSeconds = 0, passSeconds = 0;
  using Clock = std::chrono::steady_clock;
  volatile uint32_t zeroSource = 0;
  const uint32_t zero = zeroSource;
  for (auto _ : state) {
    const auto a = Clock::now();
    InsertMeasuresBefore(p, 1);
    const auto b = Clock::now();
    OnePass(p, zero);
    const auto c = Clock::now();
    const double insert = std::chrono::duration<double>(b - a).count();
    insertSeconds += insert;
    passSeconds += std::chrono::duration<double>(c - b).count();
    state.SetIterationTime(insert);
  }
  state.counters["ns_per_event"] = insertSeconds * 1e9 / (events * static_cast<double>(state.iterations()));
  state.counters["ratio_to_one_pass"] = insertSeconds / passSeconds;
  state.counters["pass_ns_per_event"] = passSeconds * 1e9 / (events * static_cast<double>(state.iterations()));
}
BENCHMARK(BM_InsertMeasures128x100k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
