// The note editor's hit test (NoteAtMouse) and the bar list of one row
// (BuildNoteBars) over a 100k-event track, as ratios to one pass over the
// events in view, with the view at the track's start, middle and end: the
// hit test costs what the view holds, not what lies before it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "model/seq_event.h"
#include "ui/multitrack_model.h"
#include "ui/note_editor_model.h"

namespace {

constexpr uint32_t kNotes = 50000;   // 100k events
constexpr uint32_t kSpacing = 2205;  // a tenth of a beat at 120 BPM, 44100 Hz
constexpr uint32_t kLength = 1500;
constexpr uint32_t kZoom = 256;
constexpr int32_t kWidthPx = 1000;

std::vector<SeqEvent> Track() {
  std::vector<SeqEvent> e;
  e.reserve(2 * kNotes);
  for (uint32_t k = 0; k < kNotes; ++k) {
    const uint8_t note = static_cast<uint8_t>(48 + (k * 7) % 24);
    e.push_back({kEventKind, k * kSpacing, 0, 0x90, note, 100, 0});
    e.push_back({kEventKind, k * kSpacing + kLength, 0, 0x80, note, 64, 0});
  }
  return e;
}

// Reads every event of the view once.
uint32_t OnePassOverView(const std::vector<SeqEvent>& e, uint32_t from, uint32_t to) {
  const auto first = std::lower_bound(e.begin(), e.end(), from, [](const SeqEvent& a, uint32_t s) { return a.sample < s; });
  uint32_t sum = 0;
  for (auto i = first; i != e.end() && i->sample < to; ++i) sum += i->data1 + i->data2 + i->flags;
  return sum;
}

void BM_NoteAtMouse100kTrack(benchmark::State& state) {
  static const std::vector<SeqEvent> events = Track();
  const uint32_t span = kZoom * kWidthPx;
  const uint32_t last = events.back().sample;
  const uint32_t viewStart = state.range(0) == 0 ? 0 : (state.range(0) == 1 ? last / 2 : last - span);
  RowTime time{240, viewStart, kZoom};
  RowPitch pitch{185, 60, 32, 40};
  // The mouse in the middle of the view, on the bar of a note sounding there.
  const uint32_t k = (viewStart + span / 2) / kSpacing;
  const int32_t x = 240 + static_cast<int32_t>((k * kSpacing + kLength / 2 - viewStart) / kZoom);
  const int32_t note = 48 + static_cast<int32_t>((k * 7) % 24);
  const int32_t y = BarOfNote(pitch, note).bottom;
  std::vector<NoteBar> bars;
  // The window keeps each track's sounding spans between paints (they are
  // measured again only when the track changes), so the bar list is timed
  // with them at hand.
  static const SoundingSpans spans = MeasureSoundingSpans(events.data(), static_cast<uint32_t>(events.size()));
  double hitSeconds = 0, barSeconds = 0, passSeconds = 0;
  int32_t found = -1;
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    const auto a = Clock::now();
    const NoteHit h = NoteAtMouse(events.data(), static_cast<uint32_t>(events.size()), pitch, time, x, y);
    benchmark::DoNotOptimize(h);
    const auto b = Clock::now();
    BuildNoteBars(events.data(), static_cast<uint32_t>(events.size()), viewStart, viewStart + span, false, bars, &spans);
    benchmark::DoNotOptimize(bars.data());
    const auto c = Clock::now();
    benchmark::DoNotOptimize(OnePassOverView(events, viewStart, viewStart + span));
    const auto d = Clock::now();
    hitSeconds += std::chrono::duration<double>(b - a).count();
    barSeconds += std::chrono::duration<double>(c - b).count();
    passSeconds += std::chrono::duration<double>(d - c).count();
    state.SetIterationTime(std::chrono::duration<double>(b - a).count());
    found = h.note;
  }
  state.counters["events"] = static_cast<double>(events.size());
  state.counters["hit_note_ok"] = found == note ? 1 : 0;
  state.counters["hit_ratio_to_view_pass"] = hitSeconds / passSeconds;
  state.counters["bars_ratio_to_view_pass"] = barSeconds / passSeconds;
}
// 0: the view at the start, 1: the middle, 2: the end.
BENCHMARK(BM_NoteAtMouse100kTrack)->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);

}  // namespace
