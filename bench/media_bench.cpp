// The figures of ./bench.sh for qvx's sound and pictures:
//  - rendering a played song to audio, as a ratio to the song's duration
//    (the whole render: synthesizer start, sound-font load, the blocks split
//    at every message and the tail), on two 60-second songs: one like the
//    bundled demo song (4 ports), one that keeps all 16 host ports busy;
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

// A song like the bundled demo song at 120 BPM on 4 ports: a piano triad
// on every beat, a bass note on beats 1 and 4, a string note held through
// each bar with an expression swell, and drums (eighth-note hats, kick on
// 1, snare on 2 and 4).
std::vector<PlayedMessage> DemoLikeSong(uint32_t rate, double seconds) {
  std::vector<PlayedMessage> m = {{0, 0, 0xC0, 0, 0}, {0, 1, 0xC1, 33, 0}, {0, 2, 0xC2, 48, 0}};
  const uint32_t beat = rate / 2, bar = 4 * beat;
  const uint8_t roots[4] = {60, 57, 53, 55};
  const auto bars = static_cast<uint32_t>(seconds / 2);
  auto note = [&](uint8_t port, uint8_t channel, uint32_t at, uint32_t length, uint8_t key, uint8_t velocity) {
    m.push_back({at, port, static_cast<uint8_t>(0x90 | channel), key, velocity});
    m.push_back({at + length, port, static_cast<uint8_t>(0x80 | channel), key, 64});
  };
  for (uint32_t b = 0; b < bars; ++b) {
    const uint32_t start = b * bar;
    const uint8_t root = roots[b % 4];
    for (uint32_t k = 0; k < 4; ++k)
      for (int step : {0, 4, 7}) note(0, 0, start + k * beat, beat * 7 / 8, static_cast<uint8_t>(root + step), 80);
    note(1, 1, start, beat * 2 - beat / 12, static_cast<uint8_t>(root - 24), 96);
    note(1, 1, start + 3 * beat, beat - beat / 12, static_cast<uint8_t>(root - 17), 90);
    note(2, 2, start, bar - beat / 48, static_cast<uint8_t>(root + 12), 70);
    m.push_back({start, 2, 0xB2, 11, 64});
    m.push_back({start + bar / 2, 2, 0xB2, 11, 100});
    for (uint32_t e = 0; e < 8; ++e) note(3, 9, start + e * beat / 2, beat / 8, 42, e % 2 == 0 ? 90 : 60);
    note(3, 9, start, beat / 4, 36, 110);
    for (uint32_t k : {1u, 3u}) note(3, 9, start + k * beat, beat / 4, 38, 100);
  }
  ScheduleMessages(m);
  return m;
}

void RenderAudio(benchmark::State& state, const std::vector<PlayedMessage>& song, double seconds) {
  constexpr uint32_t kRate = 44100;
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

void BM_SuiteMediaAudioDemo(benchmark::State& state) {
  const double seconds = suite::Smoke() ? 2.0 : 60.0;
  RenderAudio(state, DemoLikeSong(44100, seconds), seconds);
}
BENCHMARK(BM_SuiteMediaAudioDemo)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_SuiteMediaAudioBusy(benchmark::State& state) {
  const double seconds = suite::Smoke() ? 2.0 : 60.0;
  RenderAudio(state, BusySong(44100, seconds), seconds);
}
BENCHMARK(BM_SuiteMediaAudioBusy)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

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
BENCHMARK(BM_SuiteMediaDraw)->Unit(benchmark::kMillisecond)->Iterations(9)->UseRealTime();

}  // namespace
