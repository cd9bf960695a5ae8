// Rebuilding a 500-bar click track after a tempo change (the rebuild every
// tempo command runs), as a ratio to one pass that reads every row of the
// tempo map and reads and writes every event of the click track. Before each
// timed rebuild the tempo at bar 250 changes and every event's sample
// follows its tick (untimed), as after a tempo command, so each rebuild
// writes clicks that moved.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>

#include "../tests/unit/test_plugin.h"
#include "timebase/click_track.h"
#include "timebase/tempo_map.h"
#include "timebase/tempo_refresh.h"

namespace {

constexpr uint32_t kBars = 500;

struct ClickSession {
  TestPlugin t;
  ClickSession() {
    t.Init();
    Plugin& p = t.p;
    // A tempo entry every 10 bars, between 90 and 150 BPM.
    for (uint32_t k = 1; k < kBars / 10; ++k) {
      TempoCursor c = p.time.cursor;
      LoadSegment(p.time, 0, c);
      c.tempo = 90.0 + static_cast<double>((k * 37) % 61);
      SetTempoEntry(p.time, k * 10 * 1920, false, c);
    }
    for (int32_t r = 0; r < kTrackCount; ++r) p.store.rowOrder[r] = r;
    p.store.currentRow = 0;
    p.patches.click.device = kNoPatchDevice;
    p.host.nowPosition = EventSampleFromTick(p, kBars * 1920);
    BuildClickTrack(p, kClickCreate);
  }
};

// The tempo entry at bar 250 set to `tempo`, the event samples refreshed.
void ChangeTempo(Plugin& p, double tempo) {
  TempoCursor c = p.time.cursor;
  LoadSegment(p.time, 0, c);
  c.tempo = tempo;
  SetTempoEntry(p.time, 250 * 1920, false, c);
  RefreshEventSamples(p);
}

// Reads every tempo row and reads and writes every click event once.
void OnePass(Plugin& p, uint32_t delta) {
  double sum = 0;
  for (uint32_t i = 0; i < kTempoMapRows && !IsEndRow(p.time.map.rows[i]); ++i) sum += p.time.map.rows[i].tempo;
  benchmark::DoNotOptimize(sum);
  EventArray& a = p.store.tracks[p.view.clickTrack];
  for (uint32_t i = 0; i < a.count; ++i) {
    a.events[i].tick += delta;
    a.events[i].sample += delta;
  }
  benchmark::ClobberMemory();
}

void BM_ClickTrackRebuild500Bars(benchmark::State& state) {
  static std::unique_ptr<ClickSession> session;
  if (!session) session = std::make_unique<ClickSession>();
  Plugin& p = session->t.p;
  double rebuildSeconds = 0, passSeconds = 0;
  using Clock = std::chrono::steady_clock;
  volatile uint32_t zeroSource = 0;
  const uint32_t zero = zeroSource;
  bool faster = false;
  uint32_t lastSample = 0;
  uint32_t moved = 0;
  for (auto _ : state) {
    faster = !faster;
    ChangeTempo(p, faster ? 112.0 : 100.0);
    const auto a = Clock::now();
    BuildClickTrack(p, kClickKeepLength);
    const auto b = Clock::now();
    OnePass(p, zero);
    const auto c = Clock::now();
    const double rebuild = std::chrono::duration<double>(b - a).count();
    rebuildSeconds += rebuild;
    passSeconds += std::chrono::duration<double>(c - b).count();
    state.SetIterationTime(rebuild);
    // The clicks moved with the tempo (a rebuild that wrote nothing new
    // would not count).
    const EventArray& built = p.store.tracks[p.view.clickTrack];
    const uint32_t middle = built.count > 0 ? built.events[built.count / 2].sample : 0;
    moved += middle != lastSample ? 1u : 0u;
    lastSample = middle;
  }
  if (moved + 1 < static_cast<uint32_t>(state.iterations())) state.SkipWithError("the rebuild did not follow the tempo");
  state.counters["events"] = static_cast<double>(p.store.tracks[p.view.clickTrack].count);
  state.counters["ratio_to_one_pass"] = rebuildSeconds / passSeconds;
}
BENCHMARK(BM_ClickTrackRebuild500Bars)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(50);

}  // namespace
