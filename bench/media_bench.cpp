// The figures of ./bench.sh for qvx's sound and pictures:
//  - rendering a played song to audio, as a ratio to the song's duration
//    (the whole render: synthesizer start, sound-font load, the blocks split
//    at every message and the tail), on a 60-second song that keeps all 16
//    host ports busy;
//  - drawing the dense 128 x 100k-event session at 1920 x 1080, as a ratio
//    to one pass that reads every event's sample, status and data, timed
//    in the same loop.
// With SMT_BENCH_SMOKE set the song lasts 2 seconds and the tracks hold 2000
// events.
#include <benchmark/benchmark.h>

#include <cairo.h>

#include <cstdint>
#include <string>
#include <vector>

#include "qvx_draw.h"
#include "qvx_render.h"
#include "suite/dense_session.h"
#include "suite/measure.h"

namespace {

// A song at 120 BPM on all 16 ports: ports 0-14 each play a line of quarter
// notes (two-note chords every other beat) with their own program; port 15
// plays a drum pattern on channel 10, eighth-note hats with kick and snare.
std::vector<PlayedMessage> BusySong(uint32_t rate, double seconds) {
  std::vector<PlayedMessage> m;
  const uint32_t beat = rate / 2;
  const auto beats = static_cast<uint32_t>(seconds * 2);
  for (uint8_t port = 0; port < 15; ++port) {
    m.push_back({0, port, 0xC0, static_cast<uint8_t>(port * 8), 0});
    for (uint32_t b = 0; b < beats; ++b) {
      const uint32_t at = b * beat + port * 7;
      const auto key = static_cast<uint8_t>(48 + (b * 5 + port * 3) % 24);
      m.push_back({at, port, 0x90, key, 90});
      if (b % 2 == 0) m.push_back({at, port, 0x90, static_cast<uint8_t>(key + 7), 80});
      m.push_back({at + beat * 9 / 10, port, 0x80, key, 64});
      if (b % 2 == 0) m.push_back({at + beat * 9 / 10, port, 0x80, static_cast<uint8_t>(key + 7), 64});
    }
  }
  for (uint32_t e = 0; e < beats * 2; ++e) {
    const uint32_t at = e * beat / 2;
    m.push_back({at, 15, 0x99, 42, 70});
    if (e % 4 == 0) m.push_back({at, 15, 0x99, 36, 110});
    if (e % 4 == 2) m.push_back({at, 15, 0x99, 38, 100});
    m.push_back({at + beat / 4, 15, 0x89, 42, 0});
    m.push_back({at + beat / 4, 15, 0x89, 36, 0});
    m.push_back({at + beat / 4, 15, 0x89, 38, 0});
  }
  ScheduleMessages(m);
  return m;
}

void BM_SuiteMediaAudio(benchmark::State& state) {
  constexpr uint32_t kRate = 44100;
  const double seconds = suite::Smoke() ? 2.0 : 60.0;
  const std::vector<PlayedMessage> song = BusySong(kRate, seconds);
  std::vector<double> renders;
  RenderedAudio audio;
  for (auto _ : state) {
    std::string error;
    const double t0 = suite::Now();
    const bool ok = RenderMessages(song, kDefaultSoundFont, kRate, audio, error);
    renders.push_back(suite::Now() - t0);
    if (!ok) {
      state.SkipWithError(error.c_str());
      return;
    }
    benchmark::DoNotOptimize(audio.peak);
  }
  const double render = suite::Median(renders);
  state.counters["render_s"] = render;
  state.counters["song_s"] = seconds;
  state.counters["audio_s"] = audio.Seconds();
  state.counters["messages"] = static_cast<double>(song.size());
  state.counters["ratio_to_duration"] = render / seconds;
}
BENCHMARK(BM_SuiteMediaAudio)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// One pass over every track that reads each event's sample, status and
// data, the least any drawing of all events must do.
uint64_t OnePass(const Plugin& p) {
  uint64_t sum = 0;
  for (int t = 0; t < kTrackCount; ++t) {
    const EventArray& a = p.store.tracks[t];
    for (uint32_t i = 0; i < a.count; ++i) {
      const SeqEvent& e = a.events[i];
      sum += e.sample ^ (static_cast<uint32_t>(e.status) << 16 | static_cast<uint32_t>(e.data1) << 8 | e.data2);
    }
  }
  return sum;
}

void BM_SuiteMediaDraw(benchmark::State& state) {
  const uint32_t events = suite::Smoke() ? 2000 : 100000;
  // Notes 441 samples (10 ms) apart: 1000 seconds of music on 128 tracks.
  auto dense = MakeDenseSession(events, 441, 4096, 0, 64);
  Plugin& p = dense->t.p;
  DrawOptions o;
  o.width = 1920;
  o.height = 1080;
  o.title = "dense";
  std::vector<double> draws, passes;
  for (auto _ : state) {
    double t0 = suite::Now();
    benchmark::DoNotOptimize(OnePass(p));
    passes.push_back(suite::Now() - t0);
    DrawLayout layout;
    std::string error;
    t0 = suite::Now();
    cairo_surface_t* surface = DrawSession(p, o, layout, error);
    draws.push_back(suite::Now() - t0);
    if (surface == nullptr) {
      state.SkipWithError(error.c_str());
      return;
    }
    cairo_surface_destroy(surface);
  }
  const double draw = suite::Median(draws), pass = suite::Median(passes);
  state.counters["draw_s"] = draw;
  state.counters["one_pass_s"] = pass;
  state.counters["events"] = static_cast<double>(events) * kTrackCount;
  state.counters["ratio_to_one_pass"] = draw / pass;
}
BENCHMARK(BM_SuiteMediaDraw)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace
