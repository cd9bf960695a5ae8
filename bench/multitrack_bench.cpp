// The multitrack window's model over a dense session: the note bars of 16
// visible rows and the ruler lines of a full-screen view (1920 pixels wide,
// 4096 samples per pixel), as the window builds them for one drawing, against
// one pass over the events in that view; and the build at 256 samples per
// pixel at three track lengths (10k, 31.6k and 100k events a track) with the
// same events in view, for the growth in the events outside it.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "suite/dense_session.h"
#include "suite/measure.h"
#include "ui/multitrack_model.h"
#include "ui/time_ruler.h"

namespace {

constexpr int32_t kVisibleRows = 16;
constexpr int32_t kTrackAreaLeft = 240;
constexpr int32_t kScreenWidth = 1920;
constexpr uint32_t kSpacing = 441;  // samples between events: 10 ms

struct ViewBuild {
  NoteSpanCache spans;
  std::vector<NoteBar> bars;
  RulerWalk ruler;
  size_t barCount = 0;
};

// What one drawing builds: the ruler walk and each visible row's bars.
void BuildView(const Plugin& p, uint32_t viewStart, uint32_t samplesPerPixel, ViewBuild& b) {
  WalkRuler(p.time, p.host.sequenceStartOffset, viewStart, samplesPerPixel, kTrackAreaLeft, kScreenWidth - 1,
            b.ruler);
  const uint32_t viewEnd = viewStart + static_cast<uint32_t>(kScreenWidth - kTrackAreaLeft) * samplesPerPixel;
  b.barCount = 0;
  for (int32_t row = 0; row < kVisibleRows; ++row) {
    const EventArray& a = p.store.tracks[p.store.rowOrder[row]];
    BuildNoteBars(a.events, a.count, viewStart, viewEnd, false, b.bars,
                  &b.spans.Spans(row, a.events, a.count, 1));
    b.barCount += b.bars.size();
  }
}

// One pass over the events the view shows on the visible rows.
uint64_t PassOverView(const Plugin& p, uint32_t viewStart, uint32_t viewEnd) {
  uint64_t sum = 0;
  for (int32_t row = 0; row < kVisibleRows; ++row) {
    const EventArray& a = p.store.tracks[p.store.rowOrder[row]];
    for (uint32_t i = FirstEventAtOrAfter(a.events, a.count, viewStart); i < a.count; ++i) {
      const SeqEvent& e = a.events[i];
      if (e.sample > viewEnd) break;
      sum += e.sample ^ (static_cast<uint32_t>(e.status) << 16 | static_cast<uint32_t>(e.data1) << 8 | e.data2);
    }
  }
  return sum;
}

void BM_SuiteMultitrackView(benchmark::State& state) {
  const bool smoke = suite::Smoke();
  const uint32_t sizes[3] = {smoke ? 2000u : 10000u, smoke ? 4000u : 31623u, smoke ? 8000u : 100000u};
  const int rounds = smoke ? 3 : 41;
  std::unique_ptr<DenseSession> sessions[3];
  ViewBuild views[3];
  for (int k = 0; k < 3; ++k) sessions[k] = MakeDenseSession(sizes[k], kSpacing, 4096, 0, 64);
  // Growth: at 256 samples per pixel (about 1000 events a row in view) at
  // the same place of every session, the middle of the shortest; the three
  // measured in turn, so that the machine's noise falls on each alike.
  const uint32_t growthStart = sessions[0]->songStart + sizes[0] * kSpacing / 2;
  std::vector<double> builds[3], full, passes;
  for (int k = 0; k < 3; ++k) BuildView(sessions[k]->t.p, growthStart, 256, views[k]);  // the spans, kept
  for (int r = 0; r < rounds; ++r) {
    for (int k = 0; k < 3; ++k) {
      const double t0 = suite::Now();
      BuildView(sessions[k]->t.p, growthStart, 256, views[k]);
      builds[k].push_back(suite::Now() - t0);
    }
  }
  // The full-screen view at 4096 samples per pixel in the middle of the
  // longest session, against one pass over what it shows.
  const Plugin& p = sessions[2]->t.p;
  ViewBuild& b = views[2];
  const uint32_t spp = 4096;
  const uint32_t width = static_cast<uint32_t>(kScreenWidth - kTrackAreaLeft) * spp;
  const uint32_t viewStart = sessions[2]->songStart + sizes[2] * kSpacing / 2 - width / 2;
  BuildView(p, viewStart, spp, b);
  for (int r = 0; r < rounds; ++r) {
    double t0 = suite::Now();
    BuildView(p, viewStart, spp, b);
    full.push_back(suite::Now() - t0);
    t0 = suite::Now();
    benchmark::DoNotOptimize(PassOverView(p, viewStart, viewStart + width));
    passes.push_back(suite::Now() - t0);
  }
  size_t inView = 0;
  for (int32_t row = 0; row < kVisibleRows; ++row) {
    const EventArray& a = p.store.tracks[row];
    inView += FirstEventAtOrAfter(a.events, a.count, viewStart + width + 1) -
              FirstEventAtOrAfter(a.events, a.count, viewStart);
  }
  const size_t bars = b.barCount;
  for (auto _ : state) benchmark::DoNotOptimize(bars);
  const double build = suite::Median(full), pass = suite::Median(passes);
  state.counters["build_s"] = build;
  state.counters["one_pass_s"] = pass;
  state.counters["ratio_to_one_pass"] = build / pass;
  state.counters["events_in_view"] = static_cast<double>(inView);
  state.counters["bars"] = static_cast<double>(bars);
  for (int k = 0; k < 3; ++k) {
    const std::string q = "_q" + std::to_string(1 << k);
    state.counters["events" + q] = sizes[k];
    state.counters["build_s" + q] = suite::Median(builds[k]);
  }
}
BENCHMARK(BM_SuiteMultitrackView)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
