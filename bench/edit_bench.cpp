// Range quantize and transpose over 100k events, per event and as a ratio
// to one pass that reads and writes the same events (the target is within 20
// times), as the insert-measures benchmark measures; the ratios to a pass
// that only reads them and to one that converts every position are reported
// beside it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "../tests/unit/test_plugin.h"
#include "edit/edit_clock.h"
#include "edit/range_ops.h"
#include "host/edit_commands.h"
#include "host/host_services.h"
#include "timebase/tempo_map.h"
#include "timebase/tempo_refresh.h"

namespace {

constexpr uint32_t kEvents = 100000;

// 50k notes a little off an eighth-note grid, cycling through pitches.
struct RangeBench {
  TestPlugin t;
  Plugin& p = t.p;
  std::vector<SeqEvent> original;
  uint32_t rangeEnd = 0;

  RangeBench() {
    t.Init();
    for (int32_t r = 0; r < kTrackCount; ++r) p.store.rowOrder[r] = r;
    p.edit.gridNote = 4;  // eighth: 240 ticks
    for (uint32_t n = 0; n < kEvents / 2; ++n) {
      const uint32_t start = n * 240 + (n * 37) % 81;  // 0 .. 80 ticks late
      const uint8_t pitch = static_cast<uint8_t>(36 + n % 48);
      const uint32_t startTick = start, endTick = start + 150;
      original.push_back({kEventKind, EventSampleFromTick(p, startTick), startTick, 0x90, pitch, 100, 0});
      original.push_back({kEventKind, EventSampleFromTick(p, endTick), endTick, 0x80, pitch, 64, 0});
    }
    rangeEnd = original.back().sample + 1;
    Restore();
  }

  void Restore() {
    EventArray& a = p.store.tracks[0];
    EnsureCapacity(p.store, kListTrack, static_cast<uint32_t>(original.size()) + 1, 0, -1);
    std::memcpy(a.events, original.data(), original.size() * sizeof(SeqEvent));
    a.count = static_cast<uint32_t>(original.size());
    a.events[a.count] = kEndMarker;
  }

  enum class Pass { kRead, kReadWrite, kConvert };

  // One pass over the events that touches every record: kRead reads each
  // one; kReadWrite also writes both positions back, as the insert-measures
  // benchmark's pass does (the floor for any operation that moves events);
  // kConvert takes each event's tick from its sample, as every edit that
  // moves events must.
  double OnePassSeconds(Pass kind) {
    EventArray& a = p.store.tracks[0];
    const auto t0 = std::chrono::steady_clock::now();
    uint64_t sum = 0;
    {
      EditClockScope clock(p);
      for (uint32_t i = 0; i < a.count; ++i) {
        SeqEvent& e = a.events[i];
        if (kind == Pass::kRead) {
          sum += e.sample + e.data1;
        } else if (kind == Pass::kReadWrite) {
          e.tick += moveBy;
          e.sample += moveBy;
        } else {
          sum += EditTickFromSample(p, e.sample);
        }
      }
    }
    benchmark::DoNotOptimize(sum);
    benchmark::ClobberMemory();
    const auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(t1 - t0).count();
  }

  // Zero, but not known to the compiler, so the read-write pass is done.
  volatile uint32_t moveByStore = 0;
  uint32_t moveBy = moveByStore;
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

double Best(const std::vector<double>& v) { return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end()); }

// The reference passes run between the iterations, so that both sides see
// the same machine load; the ratios compare best with best and median with
// median (the machine may be shared).
template <typename Op>
void RunRangeBench(benchmark::State& state, Op op, bool restoreEachTime) {
  RangeBench b;
  std::vector<double> ops, passes, readPasses, convertingPasses;
  auto referencePasses = [&] {
    passes.push_back(b.OnePassSeconds(RangeBench::Pass::kReadWrite));
    readPasses.push_back(b.OnePassSeconds(RangeBench::Pass::kRead));
    convertingPasses.push_back(b.OnePassSeconds(RangeBench::Pass::kConvert));
  };
  for (int warm = 0; warm < 3; ++warm) referencePasses();
  double total = 0;
  for (auto _ : state) {
    if (restoreEachTime) b.Restore();
    const auto t0 = std::chrono::steady_clock::now();
    op(b);
    const auto t1 = std::chrono::steady_clock::now();
    const double s = std::chrono::duration<double>(t1 - t0).count();
    total += s;
    ops.push_back(s);
    state.SetIterationTime(s);
    state.PauseTiming();
    referencePasses();
    state.ResumeTiming();
  }
  const double perIteration = total / static_cast<double>(state.iterations());
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kEvents);
  state.counters["ns_per_event"] = perIteration * 1e9 / kEvents;
  state.counters["best_ns_per_event"] = Best(ops) * 1e9 / kEvents;
  state.counters["pass_ns_per_event"] = Best(passes) * 1e9 / kEvents;
  state.counters["x_one_pass"] = Best(ops) / Best(passes);
  state.counters["x_one_pass_median"] = Median(ops) / Median(passes);
  state.counters["x_read_pass"] = Best(ops) / Best(readPasses);
  state.counters["x_converting_pass"] = Best(ops) / Best(convertingPasses);
}

void BM_QuantizeRange100k(benchmark::State& state) {
  RunRangeBench(
      state,
      [](RangeBench& b) { QuantizeRange(b.p, 0, 0, b.rangeEnd, kSnapPlain, true, SnapToGridTicks); },
      true);
}

void BM_TransposeRange100k(benchmark::State& state) {
  int32_t direction = 1;
  RunRangeBench(
      state,
      [&](RangeBench& b) {
        TransposeRange(b.p, 0, 0, b.rangeEnd, direction);
        direction = -direction;
      },
      false);
}

}  // namespace

BENCHMARK(BM_QuantizeRange100k)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransposeRange100k)->UseManualTime()->Unit(benchmark::kMillisecond);
